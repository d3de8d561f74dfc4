#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "console/console_out.h"

void FakePlatform::SetArgv(std::vector<std::string> argv) {
  argv_ = std::move(argv);
  argv_pointers_.clear();
  for (const std::string& arg : argv_) argv_pointers_.push_back(arg.c_str());
  argv_pointers_.push_back(nullptr);
}

platform::ArgumentList FakePlatform::Arguments() {
  return {static_cast<int>(argv_.size()), argv_pointers_.data()};
}

bool FakePlatform::WriteStdout(const char* data, std::size_t size) {
  writes.emplace_back(data, size);
  output.append(data, size);
  if (on_write) on_write(*this);
  return true;
}

ReadResult FakePlatform::ReadStdin(char* buffer, std::size_t size) {
  std::size_t count = std::min(size, input.size() - input_taken);
  std::memcpy(buffer, input.data() + input_taken, count);
  input_taken += count;
  return {count, false};
}

platform::File FakePlatform::OpenSettingsFile(const char* name) {
  opened.push_back(name);
  auto found = files.find(name);
  if (found == files.end()) return platform::File();
  open_files_.emplace_back(found->second, 0);
  return platform::File(
      *this, static_cast<platform::FileHandle>(open_files_.size() - 1));
}

ReadResult FakePlatform::ReadFromFile(platform::FileHandle file, char* buffer,
                                      std::size_t size) {
  auto& [content, at] = open_files_.at(static_cast<std::size_t>(file));
  std::size_t count = std::min(size, content.size() - at);
  if (file_read_limit > 0) count = std::min(count, file_read_limit);
  std::copy_n(content.data() + at, count, buffer);
  at += count;
  return {count, false};
}

bool FakePlatform::RewindFile(platform::FileHandle file) {
  if (rewind_fails) return false;
  open_files_.at(static_cast<std::size_t>(file)).second = 0;
  return true;
}

platform::ClockReading FakePlatform::ReadClocks() {
  platform::ClockReading now{
      clock_ms + static_cast<std::uint64_t>(fine_error_ms),
      static_cast<std::uint32_t>(clock_ms) + tick_offset_ms};
  ++clock_reads;
  if (on_clock_read) on_clock_read(*this);
  return now;
}

void FakePlatform::SleepMilliseconds(unsigned milliseconds) {
  // A wait that never ends fails its test instead of hanging it.
  if (sleeps.size() >= kMostSleeps) {
    ADD_FAILURE() << "still sleeping after " << kMostSleeps << " sleeps";
    throw EndlessWait{};
  }
  sleeps.push_back(milliseconds);
  output_at_sleep.push_back(output.size());
  clock_ms += milliseconds + sleep_overshoot_ms;
}

platform::OsError FakePlatform::Execute(const char* name, const char* params,
                                        const char* directory) {
  launches.push_back({name, params, directory});
  launched_at = clock_ms;
  return launch_result;
}

platform::FileInfo FakePlatform::LookAt(const char* path) {
  platform::FileInfo missing;
  if (std::strlen(path) > longest_path) {
    missing.error = {platform::ErrorKind::kNameTooLong, 36};
    return missing;
  }
  auto found = paths.find(path);
  if (found != paths.end()) return found->second;
  missing.error = {platform::ErrorKind::kFileNotFound, 2};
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

platform::OsError FakePlatform::Spawn(const char* path, char* const* argv,
                                      const char* directory) {
  Spawned spawned{path, {}, directory};
  for (char* const* arg = argv; *arg; ++arg) spawned.argv.emplace_back(*arg);
  spawns.push_back(std::move(spawned));
  launched_at = clock_ms;
  return launch_result;
}

FakeOsTest::FakeOsTest()
    : fake_(std::make_unique<FakePlatform>()),
      previous_(platform::Install(fake_.get())) {
  ResetConsoleOutForTesting();
}

FakeOsTest::~FakeOsTest() {
  ResetConsoleOutForTesting();
  platform::Install(previous_);
}

void FakeOsTest::Use(std::unique_ptr<FakePlatform> fake) {
  platform::Install(fake.get());
  fake_ = std::move(fake);
  ResetConsoleOutForTesting();
}

std::optional<int> ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ExitCalled& exit) {
    return exit.code;
  }
  return std::nullopt;
}
