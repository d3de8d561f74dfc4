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

// Each way a run ends: its last screen, its exit code, whether it launched
// and whether it waited for Enter.
TEST_F(LauncherMainTest, EachEndingHasItsExitCode) {
  struct Row {
    const char* name;
    std::string settings;
    int exit_code;
    std::string after_banner;
    bool launched;
  };
  const Row rows[] = {
      {"typical run",
       "3\r\nRunDLL32.exe\r\nuser,ExitWindows\r\nC:\\WINDOWS\r\n", 0,
       // Written to a pipe: all of it goes out when the process ends.
       "reading ini...  ...done!\r\n"
       "Launch RunDLL32.exe user,ExitWindows\r\n"
       "in C:\\WINDOWS\r\n"
       "\r\n"
       "3 second remain...\r\n"
       "2 second remain...\r\n"
       "1 second remain...\r\n"
       "       ...execution!\r\n",
       true},
      {"delay no integer", "abc\r\nprog\r\n", 1,
       "reading ini...Exception EConvertError in module tolvarin.exe at "
       "1234ABCD.\n'abc' is not a valid integer value.\r\n",
       false},
      {"negative delay", "-1\r\nprog\r\n", 0,
       "reading ini..." + ErrorScreen("-1 is not positive value!"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.SetArgv({"tolvarin.exe"});
    fake.files["Tolvarin.ini"] = row.settings;
    fake.input = "\r\n";
    EXPECT_EQ(ExitCodeOf([] { LauncherMain(); }), row.exit_code);
    EXPECT_EQ(AfterBanner(fake.output), row.after_banner);
    ASSERT_EQ(fake.launches.size(), row.launched ? 1u : 0u);
    if (row.launched) {
      EXPECT_EQ(fake.launches[0].name, "RunDLL32.exe");
      EXPECT_EQ(fake.launches[0].params, "user,ExitWindows");
      EXPECT_EQ(fake.launches[0].directory, "C:\\WINDOWS");
      EXPECT_EQ(fake.sleeps, (std::vector<unsigned>{1000, 1000, 1000}));
    }
    // Only the error screen waits for Enter.
    EXPECT_EQ(fake.input_taken,
              row.after_banner.find("ERROR:") != std::string::npos ? 2u : 0u);
  }
}

}  // namespace
