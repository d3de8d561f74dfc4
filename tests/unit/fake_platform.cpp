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

platform::Opened FakePlatform::OpenFile(const char* name) {
  opened.push_back(name);
  auto found = files.find(name);
  if (found == files.end()) {
    auto why = refused.find(name);
    return {nullptr, why == refused.end() ? platform::ErrorKind::kFileNotFound
                                          : why->second};
  }
  open_files_.push_back(std::make_unique<FakeFile>(*this, found->second));
  return {open_files_.back().get(), platform::ErrorKind::kNone};
}

bool FakePlatform::ListNames(Bytes& names) {
  for (const auto& file : files) names.Append(file.first + '\0');
  for (const auto& name : refused) names.Append(name.first + '\0');
  return true;
}

ReadResult FakePlatform::FakeFile::Read(char* buffer, std::size_t size) {
  std::size_t count = std::min(size, text_.size() - at_);
  if (os_.file_read_limit > 0) count = std::min(count, os_.file_read_limit);
  std::copy_n(text_.data() + at_, count, buffer);
  at_ += count;
  os_.bytes_read += count;
  if (closed_) ++os_.reads_after_close;
  return {count, false};
}

bool FakePlatform::FakeFile::Rewind() {
  if (os_.rewind_fails) return false;
  at_ = 0;
  return true;
}

std::uint64_t FakePlatform::ClockMs() {
  std::uint64_t now = clock_ms + static_cast<std::uint64_t>(clock_error_ms);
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

platform::OsError FakePlatform::Launch(const char* name, const char* params,
                                       const char* directory) {
  launches.push_back({name, params, directory, output});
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
