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

constexpr char kExecution[] = "       ...execution!\r\n";

LaunchSettings Settings(std::int32_t delay, std::string_view name,
                        std::string_view params, std::string_view directory) {
  LaunchSettings settings;
  settings.Delay = delay;
  settings.ProgName.Append(name);
  settings.ProgParams.Append(params);
  settings.ProgDirectory.Append(directory);
  return settings;
}

class CountDownTest : public FakeOsTest {};

// Runs the stage on a console and returns all it wrote.
std::string RunOnConsole(FakePlatform& fake, const LaunchSettings& settings) {
  fake.stdout_kind = platform::OutputKind::kCharDevice;
  CountDownAndLaunch(settings);
  ConsoleOut().WriteOut();
  return fake.output;
}

std::string Countdown(int from) {
  std::string lines;
  for (int n = from; n >= 1; --n)
    lines += std::to_string(n) + " second remain...\r\n";
  return lines;
}

// What is announced is what the shell gets: the three strings, empty ones
// as empty strings.
TEST_F(CountDownTest, AnnouncesWhatItLaunches) {
  struct Row {
    const char* name;
    LaunchSettings settings;
    std::string expected;
  };
  const Row rows[] = {
      {"with directory",
       Settings(0, "RunDLL32.exe", "user,ExitWindows", "C:\\WINDOWS"),
       "  ...done!\r\nLaunch RunDLL32.exe user,ExitWindows\r\n"
       "in C:\\WINDOWS\r\n\r\n"s +
           kExecution},
      {"no directory", Settings(0, "RunDLL32.exe", "user,ExitWindows", ""),
       "  ...done!\r\nLaunch RunDLL32.exe user,ExitWindows\r\n"s + kExecution},
      {"no params keeps the blank", Settings(0, "notepad.exe", "", ""),
       "  ...done!\r\nLaunch notepad.exe \r\n"s + kExecution},
      {"all empty", Settings(0, "", "", ""),
       "  ...done!\r\nLaunch  \r\n"s + kExecution},
      {"blank directory is not empty", Settings(0, "a", "b", " "),
       "  ...done!\r\nLaunch a b\r\nin  \r\n\r\n"s + kExecution},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    EXPECT_EQ(RunOnConsole(fake, row.settings), row.expected);
    EXPECT_TRUE(fake.sleeps.empty());
    ASSERT_EQ(fake.launches.size(), 1u);
    EXPECT_EQ(fake.launches[0].name, row.settings.ProgName.view());
    EXPECT_EQ(fake.launches[0].params, row.settings.ProgParams.view());
    EXPECT_EQ(fake.launches[0].directory, row.settings.ProgDirectory.view());
  }
}

TEST_F(CountDownTest, CountsDownOneLineASecond) {
  const std::string announcement =
      "  ...done!\r\nLaunch RunDLL32.exe user,ExitWindows\r\nin "
      "C:\\WINDOWS\r\n\r\n";
  for (int delay : {0, 1, 3, 10}) {
    SCOPED_TRACE(delay);
    FakePlatform& fake = NewFake();
    EXPECT_EQ(RunOnConsole(fake, Settings(delay, "RunDLL32.exe",
                                          "user,ExitWindows", "C:\\WINDOWS")),
              announcement + Countdown(delay) + kExecution);
    EXPECT_EQ(fake.sleeps, std::vector<unsigned>(delay, 1000));
  }
}

TEST_F(CountDownTest, EachLineIsOnConsoleBeforeItsSecond) {
  FakePlatform& fake = NewFake();
  std::string output = RunOnConsole(fake, Settings(3, "prog", "", ""));
  ASSERT_EQ(fake.output_at_sleep.size(), 3u);
  const std::string lines[] = {"3 second remain...\r\n",
                               "2 second remain...\r\n",
                               "1 second remain...\r\n"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(lines[i]);
    std::string before = output.substr(0, fake.output_at_sleep[i]);
    ASSERT_GE(before.size(), lines[i].size());
    EXPECT_EQ(before.substr(before.size() - lines[i].size()), lines[i]);
  }
}

// The launch is due Delay seconds after the countdown began, on the clock,
// whatever the writes and sleeps cost on the way.
TEST_F(CountDownTest, KeepsItsDeadline) {
  struct Row {
    const char* name;
    std::uint64_t start;
    std::uint64_t overshoot;  // every sleep lasts this much longer
    std::string stall_after;  // the clock jumps once this is on screen
    std::uint64_t stall;
    std::vector<unsigned> sleeps;
    std::uint64_t launch_after;  // how long after the start
  };
  const Row rows[] = {
      {"on time", 5000, 0, "", 0, {1000, 1000, 1000}, 3000},
      {"overshoot is not added up", 5000, 30, "", 0, {1000, 970, 970}, 3030},
      {"stopped mid-way: lines owed come at once",
       5000,
       0,
       "3 second remain",
       1500,
       {500, 1000},
       3000},
      {"stopped past the deadline: launches at once",
       5000,
       0,
       "3 second remain",
       7000,
       {},
       7000},
      {"clock wraps during the countdown",
       UINT64_MAX - 1500,
       0,
       "",
       0,
       {1000, 1000, 1000},
       3000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.clock_ms = row.start;
    fake.sleep_overshoot_ms = row.overshoot;
    bool stalled = false;
    fake.on_write = [&](FakePlatform& self) {
      if (!stalled && !row.stall_after.empty() &&
          self.output.find(row.stall_after) != std::string::npos) {
        stalled = true;
        self.clock_ms += row.stall;
      }
    };
    std::string output = RunOnConsole(fake, Settings(3, "prog", "", ""));
    EXPECT_EQ(output,
              "  ...done!\r\nLaunch prog \r\n" + Countdown(3) + kExecution);
    EXPECT_EQ(fake.sleeps, row.sleeps);
    ASSERT_TRUE(fake.launched_at.has_value());
    EXPECT_EQ(*fake.launched_at - row.start, row.launch_after);
  }
}

TEST_F(CountDownTest, LargestDelayNeitherOverflowsNorSleepsForever) {
  FakePlatform& fake = NewFake();
  fake.clock_ms = UINT64_MAX - 10;
  const std::uint64_t largest = 2147483647ull * 1000;
  WaitUntil(fake.clock_ms, largest);
  EXPECT_EQ(fake.clock_ms - (UINT64_MAX - 10), largest);
  for (unsigned sleep : fake.sleeps) EXPECT_LE(sleep, 3600u * 1000);
}

TEST_F(CountDownTest, NulShowsWholeStringButLaunchStopsThere) {
  FakePlatform& fake = NewFake();
  std::string output =
      RunOnConsole(fake, Settings(0, "prog\0tail"sv, "p\0q"sv, "\0dir"sv));
  EXPECT_EQ(
      output,
      "  ...done!\r\nLaunch prog\0tail p\0q\r\nin \0dir\r\n\r\n"s + kExecution);
  ASSERT_EQ(fake.launches.size(), 1u);
  EXPECT_EQ(fake.launches[0].name, "prog");
  EXPECT_EQ(fake.launches[0].params, "p");
  EXPECT_EQ(fake.launches[0].directory, "");
}

TEST_F(CountDownTest, FailedLaunchShowsReasonOnErrorScreen) {
  struct Row {
    platform::OsError result;
    std::string message;
  };
  const Row rows[] = {
      {{ErrorKind::kFileNotFound, 2}, "Launch failed: file not found!"},
      {{ErrorKind::kPathNotFound, 3}, "Launch failed: path not found!"},
      {{ErrorKind::kAccessDenied, 5}, "Launch failed: access denied!"},
      {{ErrorKind::kNotValidProgram, 11},
       "Launch failed: not a valid program!"},
      {{ErrorKind::kOutOfMemory, 8}, "Launch failed: out of memory!"},
      {{ErrorKind::kNoAssociation, 31},
       "Launch failed: no program is associated with this file!"},
      {{ErrorKind::kSharingViolation, 32}, "Launch failed: sharing violation!"},
      {{ErrorKind::kArgumentsTooLong, 7},
       "Launch failed: argument list too long!"},
      {{ErrorKind::kNameTooLong, 36}, "Launch failed: file name too long!"},
      {{ErrorKind::kOther, 42}, "Launch failed: error 42!"},
      {{ErrorKind::kOther, -7}, "Launch failed: error -7!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    FakePlatform& fake = NewFake();
    fake.launch_result = row.result;
    EXPECT_EQ(ExitCodeOf([] { CountDownAndLaunch(Settings(0, "x", "", "")); }),
              0);
    EXPECT_EQ(fake.output, "  ...done!\r\nLaunch x \r\n"s + kExecution +
                               ErrorScreen(row.message));
  }
}

}  // namespace
