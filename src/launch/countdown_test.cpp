#include "launch/countdown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console_out.h"
#include "fake_platform.h"
#include "screen_texts.h"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using platform::ErrorKind;

// The four values the stage takes.
struct Values {
  std::int32_t delay;
  Bytes name, params, directory;
};

Values Settings(std::int32_t delay, std::string_view name,
                std::string_view params, std::string_view directory) {
  return {delay, Bytes(name), Bytes(params), Bytes(directory)};
}

platform::OsError CountDownAndLaunch(const Values& values) {
  return CountDownAndLaunch(values.delay, values.name, values.params,
                            values.directory);
}

class CountDownTest : public FakeOsTest {};

// Runs the stage on a console and returns all it wrote.
std::string RunOnConsole(FakePlatform& fake, const Values& values) {
  fake.stdout_kind = platform::OutputKind::kCharDevice;
  EXPECT_EQ(CountDownAndLaunch(values).kind, ErrorKind::kNone);
  ConsoleOut().FlushAlways();
  return fake.output;
}

// What is announced is what the shell gets: the three strings, empty ones
// as empty strings.
TEST_F(CountDownTest, AnnouncesWhatItLaunches) {
  struct Row {
    const char* name;
    Values settings;
    std::string expected;
  };
  const Row rows[] = {
      {"with directory",
       Settings(0, "RunDLL32.exe", "user,ExitWindows", "C:\\WINDOWS"),
       LaunchLine("RunDLL32.exe", "user,ExitWindows") +
           InDirectory("C:\\WINDOWS") + kExecution},
      {"no directory", Settings(0, "RunDLL32.exe", "user,ExitWindows", ""),
       LaunchLine("RunDLL32.exe", "user,ExitWindows") + kExecution},
      {"no params keeps the blank", Settings(0, "notepad.exe", "", ""),
       LaunchLine("notepad.exe", "") + kExecution},
      {"all empty", Settings(0, "", "", ""), LaunchLine("", "") + kExecution},
      {"blank directory is not empty", Settings(0, "a", "b", " "),
       LaunchLine("a", "b") + InDirectory(" ") + kExecution},
      // None can clear the line or move the cursor to show something else.
      {"control bytes show as '?'",
       Settings(0, "a\x1B[2K\rb", "\t-rf\x7F",
                "\x01"
                "d\n"),
       LaunchLine("a?[2K?b", "?-rf?") + InDirectory("?d?") + kExecution},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    EXPECT_EQ(RunOnConsole(fake, row.settings), row.expected);
    EXPECT_TRUE(fake.sleeps.empty());
    ASSERT_EQ(fake.launches.size(), 1u);
    EXPECT_EQ(fake.launches[0].name, row.settings.name.view());
    EXPECT_EQ(fake.launches[0].params, row.settings.params.view());
    EXPECT_EQ(fake.launches[0].directory, row.settings.directory.view());
  }
}

TEST_F(CountDownTest, CountsDownOneLineASecond) {
  for (int delay : {0, 1, 3, 10}) {
    SCOPED_TRACE(delay);
    FakePlatform& fake = NewFake();
    EXPECT_EQ(RunOnConsole(fake, Settings(delay, "RunDLL32.exe",
                                          "user,ExitWindows", "C:\\WINDOWS")),
              LaunchLine("RunDLL32.exe", "user,ExitWindows") +
                  InDirectory("C:\\WINDOWS") + Countdown(delay) + kExecution);
    EXPECT_EQ(fake.sleeps, std::vector<unsigned>(delay, 1000));
  }
}

TEST_F(CountDownTest, EachLineIsOnConsoleBeforeItsSecond) {
  FakePlatform& fake = NewFake();
  std::string output = RunOnConsole(fake, Settings(3, "prog", "", ""));
  ASSERT_EQ(fake.output_at_sleep.size(), 3u);
  const std::string lines[] = {CountdownLine(3), CountdownLine(2),
                               CountdownLine(1)};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(lines[i]);
    std::string before = output.substr(0, fake.output_at_sleep[i]);
    ASSERT_GE(before.size(), lines[i].size());
    EXPECT_EQ(before.substr(before.size() - lines[i].size()), lines[i]);
  }
}

// The launch is due Delay seconds after the countdown began, on the clock,
// whatever the writes and sleeps cost on the way, and never before that
// whatever the clock does. Times are true times.
TEST_F(CountDownTest, KeepsItsDeadline) {
  // Once `after` is on screen, or right after the countdown's first reading
  // of the clock when it is empty, the machine stops for `stall` (the clock
  // goes on) and the clock alone moves by `step`.
  struct Bend {
    std::string after;
    std::uint64_t stall;
    std::int64_t step;
  };
  struct Row {
    const char* name;
    std::uint64_t overshoot;  // every sleep lasts this much longer
    std::vector<Bend> bends;
    std::vector<unsigned> sleeps;
    std::uint64_t launch_after;  // how long after the start
  };
  constexpr std::int64_t kHour = std::int64_t{3600} * 1000;
  const Row rows[] = {
      {"on time", 0, {}, {1000, 1000, 1000}, 3000},
      {"overshoot is not added up", 30, {}, {1000, 970, 970}, 3030},
      {"stopped mid-way: lines owed come at once",
       0,
       {{CountdownLine(3), 1500, 0}},
       {500, 1000},
       3000},
      {"stopped past the deadline: launches at once",
       0,
       {{CountdownLine(3), 7000, 0}},
       {},
       7000},
      // A clock that steps back (as one read through a shim, or a faulty
      // one) holds the count: the launch comes late by the step, not early.
      {"clock steps back at the start",
       0,
       {{"", 0, -300}},
       {1000, 300, 1000, 1000},
       3300},
      {"clock steps back mid-way",
       0,
       {{CountdownLine(2), 0, -300}},
       {1000, 1000, 300, 1000},
       3300},
      // One clock that leaps cannot be told from a suspend: the time counts.
      {"clock leaps an hour: taken as time gone by",
       0,
       {{CountdownLine(2), 0, kHour}},
       {1000},
       1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    const std::uint64_t start = fake.clock_ms;
    fake.sleep_overshoot_ms = row.overshoot;
    std::vector<bool> done(row.bends.size());
    auto bend = [&](FakePlatform& self) {
      for (std::size_t i = 0; i < row.bends.size(); ++i) {
        const Bend& next = row.bends[i];
        bool due = next.after.empty()
                       ? self.clock_reads >= 1
                       : self.output.find(next.after) != std::string::npos;
        if (done[i] || !due) continue;
        done[i] = true;
        self.clock_ms += next.stall;
        self.clock_error_ms += next.step;
      }
    };
    fake.on_write = bend;
    fake.on_clock_read = bend;
    std::string output = RunOnConsole(fake, Settings(3, "prog", "", ""));
    EXPECT_EQ(output, LaunchLine("prog", "") + Countdown(3) + kExecution);
    EXPECT_EQ(fake.sleeps, row.sleeps);
    ASSERT_TRUE(fake.launched_at.has_value());
    EXPECT_EQ(*fake.launched_at - start, row.launch_after);
  }
}

// Each sleep here lasts 2^31 ms longer, so the largest delay is over in
// about a thousand sleeps.
TEST_F(CountDownTest, LargestDelayNeitherOverflowsNorSleepsLong) {
  FakePlatform& fake = NewFake();
  const std::uint64_t start = fake.clock_ms;
  fake.sleep_overshoot_ms = std::uint64_t{1} << 31;
  const std::uint64_t largest = 2147483647ull * 1000;
  WaitUntil(fake.ClockMs(), largest);
  EXPECT_GE(fake.clock_ms - start, largest);
  EXPECT_LT(fake.clock_ms - start, largest + fake.sleep_overshoot_ms + 1000);
  for (unsigned sleep : fake.sleeps) ASSERT_LE(sleep, 1000u);
}

// Written out before the launch, on a pipe too: the launched program may
// share the output.
TEST_F(CountDownTest, OutputIsWrittenOutBeforeTheLaunch) {
  FakePlatform& fake = NewFake();
  fake.stdout_kind = platform::OutputKind::kOther;
  CountDownAndLaunch(Settings(0, "prog", "", ""));
  ASSERT_EQ(fake.launches.size(), 1u);
  EXPECT_EQ(fake.launches[0].output, LaunchLine("prog", "") + kExecution);
}

// A file or a pipe gets the settings' bytes as they are, a NUL and what
// follows it too.
TEST_F(CountDownTest, FileGetsWholeStrings) {
  FakePlatform& fake = NewFake();
  CountDownAndLaunch(Settings(0, "prog\0tail"sv, "p\0q\x1B[2K"sv, "\0dir\r"sv));
  ConsoleOut().FlushAlways();
  EXPECT_EQ(fake.output, LaunchLine("prog\0tail"s, "p\0q\x1B[2K"s) +
                             InDirectory("\0dir\r"s) + kExecution);
}

// A string the OS would take short is refused after the countdown, never
// handed on: one longer than any launch takes (a line kept only in part),
// or one with a NUL, where the OS would stop reading it.
TEST_F(CountDownTest, StringsTheOsWouldTakeShortAreRefused) {
  const std::string fits(10, 'f');
  const std::string past(11, 'p');
  struct Row {
    const char* name;
    Values values;
    ErrorKind refused;
  };
  const Row rows[] = {
      {"all at the limit", Settings(1, fits, fits, fits), ErrorKind::kNone},
      {"name", Settings(1, past, "", ""), ErrorKind::kNameTooLong},
      {"directory", Settings(1, "n", "", past), ErrorKind::kNameTooLong},
      {"parameters", Settings(1, "n", past, ""), ErrorKind::kArgumentsTooLong},
      {"NUL in the name", Settings(1, "prog\0/x"sv, "", ""),
       ErrorKind::kInvalidArgument},
      {"NUL in the parameters", Settings(1, "prog", "A\0B"sv, ""),
       ErrorKind::kInvalidArgument},
      {"NUL in the directory", Settings(1, "prog", "", "/t\0/none"sv),
       ErrorKind::kInvalidArgument},
      {"NUL last", Settings(1, "prog", "", "d\0"sv),
       ErrorKind::kInvalidArgument},
      {"cut, NULs and all", Settings(1, std::string(11, '\0'), "", ""),
       ErrorKind::kNameTooLong},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.launch_limit = 10;
    EXPECT_EQ(CountDownAndLaunch(row.values).kind, row.refused);
    EXPECT_EQ(fake.sleeps, std::vector<unsigned>{1000});  // after the countdown
    EXPECT_EQ(fake.launches.size(), row.refused == ErrorKind::kNone ? 1u : 0u);
  }
}

TEST_F(CountDownTest, FailedLaunchIsToldWithItsReason) {
  struct Row {
    platform::OsError result;
    std::string reason;
  };
  const Row rows[] = {
      {{ErrorKind::kFileNotFound, 2}, kFileNotFoundReason},
      {{ErrorKind::kPathNotFound, 3}, "path not found"},
      {{ErrorKind::kAccessDenied, 5}, "access denied"},
      {{ErrorKind::kNotValidProgram, 11}, "not a valid program"},
      {{ErrorKind::kNoInterpreter, 2}, "interpreter not found"},
      {{ErrorKind::kOutOfMemory, 8}, "out of memory"},
      {{ErrorKind::kNoAssociation, 31},
       "no program is associated with this file"},
      {{ErrorKind::kSharingViolation, 32}, "sharing violation"},
      {{ErrorKind::kArgumentsTooLong, 7}, "argument list too long"},
      {{ErrorKind::kNameTooLong, 36}, "file name too long"},
      {{ErrorKind::kLinkLoop, 40}, "too many levels of symbolic links"},
      {{ErrorKind::kInvalidArgument, 0}, "invalid argument"},
      {{ErrorKind::kOther, 42}, "error 42"},
      {{ErrorKind::kOther, -7}, "error -7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    FakePlatform& fake = NewFake();
    WriteLaunchFailure(row.result);
    ConsoleOut().FlushAlways();
    EXPECT_EQ(fake.output, LaunchFailed(row.reason));
  }
}

}  // namespace
