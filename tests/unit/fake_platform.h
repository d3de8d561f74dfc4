// A platform that records what the program asks of the OS, and the fixture
// that puts one in place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/bytes.h"

class FakePlatform : public platform::Platform {
 public:
  struct Launched {
    std::string name;
    std::string params;
    std::string directory;
    std::string output;  // written out by then
  };

  /// A test that sleeps more often than this fails and ends at once.
  static constexpr std::size_t kMostSleeps = 100000;

  virtual ~FakePlatform() = default;

  // What the program sees.
  platform::OutputKind stdout_kind = platform::OutputKind::kOther;
  platform::Charset charset = platform::Charset::kEightBit;
  std::string input;
  std::map<std::string, std::string> files;  // by name
  /// Names that are there but do not open as files.
  std::set<std::string> refused;
  std::vector<int> failing_writes;  // which writes fail, from 1
  std::size_t file_read_limit = 0;  // 0: as much as asked
  bool rewind_fails = false;
  /// The true time: sleeps and launches are timed by it.
  std::uint64_t clock_ms = 5000;
  std::uint64_t sleep_overshoot_ms = 0;  // each sleep lasts this much longer
  /// How far the clock reads off the true time (a step back, a leap).
  std::int64_t clock_error_ms = 0;
  /// Called after each reading of the clock, e.g. to bend it.
  std::function<void(FakePlatform&)> on_clock_read;
  /// Called after each write to standard output, e.g. to move the clock.
  std::function<void(FakePlatform&)> on_write;
  std::size_t launch_limit = 32767;
  platform::OsError launch_result;
  std::string module_name = "tolvarin.exe";
  std::uint32_t code_offset = 0x1234ABCD;

  // What the program did.
  std::string output;
  std::vector<std::string> writes;  // those that did not fail
  int write_calls = 0;
  std::size_t input_taken = 0;
  std::vector<std::string> opened;
  std::size_t closed = 0;  // files the program closed
  std::size_t bytes_read = 0;
  std::size_t reads_after_close = 0;
  std::size_t clock_reads = 0;
  std::vector<unsigned> sleeps;
  std::vector<Launched> launches;
  /// output's length when each sleep began.
  std::vector<std::size_t> output_at_sleep;
  /// The true time when the program was launched.
  std::optional<std::uint64_t> launched_at;

  platform::OutputKind StdoutKind() override { return stdout_kind; }
  platform::Charset StdoutCharset() override { return charset; }
  bool WriteStdout(const char* data, std::size_t size) override;
  std::size_t ReadStdin(char* buffer, std::size_t size) override;
  platform::File* OpenFile(const char* name) override;
  bool ListNames(Bytes& names) override;
  std::uint64_t ClockMs() override;
  void SleepMilliseconds(unsigned milliseconds) override;
  std::size_t LaunchLimit() override { return launch_limit; }
  platform::OsError Launch(const char* name, const char* params,
                           const char* directory) override;
  std::string_view ModuleFileName() override { return module_name; }
  std::uint32_t CodeOffset(const void*) override { return code_offset; }
  /// Writes what the program wrote to standard error, for a death test to
  /// match, and ends the process.
  [[noreturn]] void Exit(int code) override;

 private:
  class FakeFile final : public platform::File {
   public:
    FakeFile(FakePlatform& os, std::string text)
        : os_(os), text_(std::move(text)) {}
    ReadResult Read(char* buffer, std::size_t size) override;
    bool Rewind() override;
    void Close() override {
      ++os_.closed;
      closed_ = true;
    }

   private:
    FakePlatform& os_;
    std::string text_;
    std::size_t at_ = 0;
    bool closed_ = false;
  };

  std::vector<std::unique_ptr<FakeFile>> open_files_;
};

/// Puts a FakePlatform in place, with a fresh console channel, for each
/// test; tables take a fresh one for each row with NewFake().
class FakeOsTest : public ::testing::Test {
 protected:
  FakeOsTest();
  ~FakeOsTest() override;

  /// Replaces the fake in place, and the console channel, by fresh ones;
  /// `Fake` may be a FakePlatform made to watch or vary one thing.
  template <typename Fake = FakePlatform>
  Fake& NewFake() {
    auto fresh = std::make_unique<Fake>();
    Fake& made = *fresh;
    Use(std::move(fresh));
    return made;
  }

 private:
  void Use(std::unique_ptr<FakePlatform> fake);

  std::unique_ptr<FakePlatform> fake_;
  platform::Platform* previous_;
};

/// An argument list as the OS hands it over, the program's name first.
class Argv {
 public:
  Argv(std::initializer_list<std::string> arguments);
  operator ArgumentList() const;

 private:
  std::vector<std::string> strings_;
  std::vector<const char*> values_;
};

/// Whether two byte strings are equal; if not, says where they part, with
/// a few bytes on each side, not the whole of either.
::testing::AssertionResult SameBytes(std::string_view actual,
                                     std::string_view expected);

/// Lets tests compare and print Bytes as text.
inline bool operator==(const Bytes& bytes, std::string_view text) {
  return bytes.view() == text;
}
inline void PrintTo(const Bytes& bytes, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(bytes.view()));
}
