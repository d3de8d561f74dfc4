#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "console/console_out.h"

void FakePlatform::SetRawCommandLine(std::string line) {
  raw_ = true;
  raw_line_ = std::move(line);
}

void FakePlatform::SetArgv(std::vector<std::string> argv) {
  raw_ = false;
  argv_ = std::move(argv);
  argv_pointers_.clear();
  for (std::string& arg : argv_) argv_pointers_.push_back(arg.data());
  argv_pointers_.push_back(nullptr);
}

platform::CommandLine FakePlatform::Arguments() {
  platform::CommandLine line;
  line.is_raw = raw_;
  line.raw = raw_line_;
  line.argc = static_cast<int>(argv_.size());
  line.argv = argv_pointers_.data();
  return line;
}

bool FakePlatform::WriteStdout(const char* data, std::size_t size) {
  writes.emplace_back(data, size);
  output.append(data, size);
  if (on_write) on_write(*this);
  return true;
}

platform::ReadResult FakePlatform::ReadStdin(char* buffer, std::size_t size) {
  std::size_t count = std::min(size, input.size() - input_taken);
  std::memcpy(buffer, input.data() + input_taken, count);
  input_taken += count;
  return {count, false};
}

platform::FileHandle FakePlatform::OpenSettingsFile(const char* name) {
  opened.push_back(name);
  auto found = files.find(name);
  if (found == files.end()) return platform::kNoFile;
  open_files_.emplace_back(found->second, 0);
  return static_cast<platform::FileHandle>(open_files_.size() - 1);
}

platform::ReadResult FakePlatform::ReadFromFile(platform::FileHandle file,
                                                char* buffer,
                                                std::size_t size) {
  auto& [content, at] = open_files_.at(static_cast<std::size_t>(file));
  std::size_t count = std::min(size, content.size() - at);
  if (file_read_limit > 0) count = std::min(count, file_read_limit);
  std::copy_n(content.data() + at, count, buffer);
  at += count;
  return {count, false};
}

bool FakePlatform::RewindFile(platform::FileHandle file) {
  open_files_.at(static_cast<std::size_t>(file)).second = 0;
  return true;
}

void FakePlatform::SleepMilliseconds(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  output_at_sleep.push_back(output.size());
  clock_ms += milliseconds + sleep_overshoot_ms;
}

platform::LaunchResult FakePlatform::LaunchThroughShell(const char* name,
                                                        const char* params,
                                                        const char* directory) {
  launches.push_back({name, params, directory});
  launched_at = clock_ms;
  return launch_result;
}

platform::FileInfo FakePlatform::LookAt(const char* path) {
  auto found = paths.find(path);
  if (found != paths.end()) return found->second;
  platform::FileInfo missing;
  missing.error = {platform::LaunchError::kFileNotFound, 2};
  return missing;
}

bool FakePlatform::CurrentDirectory(Bytes& path) {
  if (cwd.empty()) return false;
  path.Append(cwd);
  return true;
}

const char* FakePlatform::Environment(const char* name) {
  auto found = environment.find(name);
  return found == environment.end() ? nullptr : found->second.c_str();
}

platform::LaunchResult FakePlatform::Spawn(const char* path, char* const* argv,
                                           const char* directory) {
  Spawned spawned{path, {}, directory};
  for (char* const* arg = argv; *arg; ++arg) spawned.argv.emplace_back(*arg);
  spawns.push_back(std::move(spawned));
  launched_at = clock_ms;
  return launch_result;
}

std::size_t FakePlatform::ModulePath(char* buffer, std::size_t size) {
  if (module_path.size() >= size) return 0;
  std::memcpy(buffer, module_path.data(), module_path.size());
  return module_path.size();
}

ScopedFakePlatform::ScopedFakePlatform(FakePlatform& fake)
    : previous_(platform::Install(&fake)) {
  ResetConsoleOutForTesting();
}

ScopedFakePlatform::~ScopedFakePlatform() {
  ResetConsoleOutForTesting();
  platform::Install(previous_);
}

std::optional<int> ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ExitCalled& exit) {
    return exit.code;
  }
  return std::nullopt;
}
