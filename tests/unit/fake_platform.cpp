#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console_out.h"

bool FakePlatform::WriteStdout(const char* data, std::size_t size) {
  ++write_calls;
  for (int failing : failing_writes) {
    if (failing == write_calls) return false;
  }
  writes.emplace_back(data, size);
  output.append(data, size);
  if (on_write) on_write(*this);
  return true;
}

std::size_t FakePlatform::ReadStdin(char* buffer, std::size_t size) {
  std::size_t count = std::min(size, input.size() - input_taken);
  std::memcpy(buffer, input.data() + input_taken, count);
  input_taken += count;
  return count;
}

platform::File* FakePlatform::OpenFile(const char* name) {
  opened.push_back(name);
  auto found = files.find(name);
  if (found == files.end()) return nullptr;
  open_files_.push_back(std::make_unique<FakeFile>(*this, found->second));
  return open_files_.back().get();
}

bool FakePlatform::ListNames(Bytes& names) {
  for (const auto& file : files) names.Append(file.first + '\0');
  for (const auto& name : refused) names.Append(name + '\0');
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
    std::abort();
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

void FakePlatform::Exit(int code) {
  std::fwrite(output.data(), 1, output.size(), stderr);
  std::fflush(stderr);
  std::_Exit(code);
}

Argv::Argv(std::initializer_list<std::string> arguments) : strings_(arguments) {
  for (const std::string& argument : strings_) {
    values_.push_back(argument.c_str());
  }
  values_.push_back(nullptr);
}

Argv::operator ArgumentList() const {
  return {static_cast<int>(strings_.size()), values_.data()};
}

::testing::AssertionResult SameBytes(std::string_view actual,
                                     std::string_view expected) {
  auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(),
                              expected.end());
  if (parted.first == actual.end() && parted.second == expected.end()) {
    return ::testing::AssertionSuccess();
  }
  constexpr std::size_t kAround = 40;
  auto at = static_cast<std::size_t>(parted.first - actual.begin());
  std::size_t from = at > kAround ? at - kAround : 0;
  auto window = [&](std::string_view text) {
    text.remove_prefix(std::min(from, text.size()));
    return ::testing::PrintToString(std::string(text.substr(0, 2 * kAround)));
  };
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size()
         << " were expected; they part at byte " << at << ". From byte " << from
         << ", actual " << window(actual) << "\n  expected "
         << window(expected);
}
