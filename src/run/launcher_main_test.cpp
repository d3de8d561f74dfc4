#include "run/launcher_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "screen_texts.h"

namespace {

class LauncherMainTest : public FakeOsTest {};

// What followed the banner; fails the test unless the output opens with it.
std::string AfterBanner(const std::string& output) {
  EXPECT_EQ(output.substr(0, kBanner.size()), kBanner);
  return output.substr(std::min(kBanner.size(), output.size()));
}

// Which arguments ask for help is the command line's business; here only
// that help never needs the settings file, and anything else reads it.
TEST_F(LauncherMainTest, HelpSwitchShowsHelpWithoutReadingSettings) {
  struct Row {
    const char* name;
    std::string argument;
    bool help;
  };
  const Row rows[] = {
      {"help: the settings file is never opened", "/?", true},
      {"otherwise: it is opened", "/h", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.SetArgv({"tolvarin.exe", row.argument});
    EXPECT_EQ(ExitCodeOf([] { LauncherMain(); }), 0);
    std::string rest = AfterBanner(fake.output);
    if (row.help) {
      EXPECT_EQ(
          rest.rfind("\b\b\b\b\b\b\b\bThis version needed Tolvarin.ini", 0), 0u)
          << rest;
      EXPECT_TRUE(fake.opened.empty());
    } else {
      EXPECT_EQ(rest,
                "reading ini..." + ErrorScreen("Tolvarin.ini not found!"));
      EXPECT_EQ(fake.opened, (std::vector<std::string>{"Tolvarin.ini"}));
    }
  }
}

TEST_F(LauncherMainTest, TypicalRunLaunchesAndEndsWithZero) {
  FakePlatform& fake = NewFake();
  fake.SetArgv({"tolvarin.exe"});
  fake.files["Tolvarin.ini"] =
      "3\r\nRunDLL32.exe\r\nuser,ExitWindows\r\nC:\\WINDOWS\r\n";
  fake.input = "\r\n";
  EXPECT_EQ(ExitCodeOf([] { LauncherMain(); }), 0);
  // Written to a pipe: all of it goes out when the process ends.
  EXPECT_EQ(AfterBanner(fake.output),
            "reading ini...  ...done!\r\n"
            "Launch RunDLL32.exe user,ExitWindows\r\n"
            "in C:\\WINDOWS\r\n"
            "\r\n"
            "3 second remain...\r\n"
            "2 second remain...\r\n"
            "1 second remain...\r\n"
            "       ...execution!\r\n");
  ASSERT_EQ(fake.launches.size(), 1u);
  EXPECT_EQ(fake.launches[0].name, "RunDLL32.exe");
  EXPECT_EQ(fake.launches[0].params, "user,ExitWindows");
  EXPECT_EQ(fake.launches[0].directory, "C:\\WINDOWS");
  EXPECT_EQ(fake.sleeps, (std::vector<unsigned>{1000, 1000, 1000}));
  EXPECT_EQ(fake.input_taken, 0u);  // no Enter prompt
}

TEST_F(LauncherMainTest, BadDelayEndsInReportWithOne) {
  FakePlatform& fake = NewFake();
  fake.SetArgv({"tolvarin.exe"});
  fake.files["Tolvarin.ini"] = "abc\r\nprog\r\n";
  fake.input = "\r\n";
  EXPECT_EQ(ExitCodeOf([] { LauncherMain(); }), 1);
  EXPECT_EQ(AfterBanner(fake.output),
            "reading ini...Exception EConvertError in module tolvarin.exe at "
            "1234ABCD.\n'abc' is not a valid integer value.\r\n");
  EXPECT_TRUE(fake.launches.empty());
  EXPECT_EQ(fake.input_taken, 0u);
}

TEST_F(LauncherMainTest, NegativeDelayEndsOnErrorScreenWithZero) {
  FakePlatform& fake = NewFake();
  fake.SetArgv({"tolvarin"});
  fake.files["Tolvarin.ini"] = "-1\r\nprog\r\n";
  EXPECT_EQ(ExitCodeOf([] { LauncherMain(); }), 0);
  EXPECT_EQ(AfterBanner(fake.output),
            "reading ini..." + ErrorScreen("-1 is not positive value!"));
  EXPECT_TRUE(fake.launches.empty());
}

}  // namespace
