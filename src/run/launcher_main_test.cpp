#include "run/launcher_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_out.h"
#include "fake_platform.h"
#include "screen_texts.h"
#include "support/command_line_split.h"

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
    EXPECT_EQ(LauncherMain(Argv{"tolvarin.exe", row.argument}), 0);
    std::string rest = AfterBanner(fake.output);
    if (row.help) {
      EXPECT_EQ(rest.rfind(kHelp, 0), 0u) << rest;
      EXPECT_TRUE(fake.opened.empty());
    } else {
      EXPECT_EQ(rest, kReading + ErrorScreen(kNotFound));
      EXPECT_EQ(fake.opened, (std::vector<std::string>{"Tolvarin.ini"}));
    }
  }
}

// Notes what had reached standard output when the file was opened.
class WatchingPlatform : public FakePlatform {
 public:
  std::string output_at_open;

  platform::File* OpenFile(const char* name) override {
    output_at_open = output;
    return FakePlatform::OpenFile(name);
  }
};

// On a console the progress text is there while the file is opened, and
// "  ...done!" completes its line.
TEST_F(LauncherMainTest, ProgressTextIsOutBeforeTheFileOpens) {
  for (auto kind :
       {platform::OutputKind::kCharDevice, platform::OutputKind::kOther}) {
    SCOPED_TRACE(static_cast<int>(kind));
    WatchingPlatform& fake = NewFake<WatchingPlatform>();
    fake.stdout_kind = kind;
    fake.files["Tolvarin.ini"] = "0\r\nprog\r\n";
    EXPECT_EQ(LauncherMain(Argv{"tolvarin"}), 0);
    // A pipe gets it with the rest, in 128-byte pieces.
    EXPECT_EQ(fake.output_at_open == kBanner + kReading,
              kind == platform::OutputKind::kCharDevice);
    EXPECT_EQ(AfterBanner(fake.output).rfind(kReading + kDone, 0), 0u);
  }
}

// Each ending that returns: its last screen, whether it launched and
// whether it waited for Enter. The exit code is 0 for all of them.
TEST_F(LauncherMainTest, EachEndingShowsItsScreen) {
  struct Row {
    const char* name;
    std::string settings;
    platform::OsError launch_result;
    std::string after_banner;
    bool launched;
  };
  const std::string typical =
      kReading + kDone + LaunchLine("RunDLL32.exe", "user,ExitWindows") +
      InDirectory("C:\\WINDOWS") + Countdown(3) + kExecution;
  const std::string settings =
      "3\r\nRunDLL32.exe\r\nuser,ExitWindows\r\nC:\\WINDOWS\r\n";
  const Row rows[] = {
      {"typical run", settings, {}, typical, true},
      {"launch failed",
       settings,
       {platform::ErrorKind::kFileNotFound, 2},
       typical + ErrorScreen(LaunchFailed(kFileNotFoundReason)),
       true},
      {"negative delay",
       "-1\r\nprog\r\n",
       {},
       kReading + ErrorScreen(NotPositive("-1")),
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.files["Tolvarin.ini"] = row.settings;
    fake.launch_result = row.launch_result;
    fake.input = "\r\n";
    EXPECT_EQ(LauncherMain(Argv{"tolvarin.exe"}), 0);
    EXPECT_EQ(AfterBanner(fake.output), row.after_banner);
    ASSERT_EQ(fake.launches.size(), row.launched ? 1u : 0u);
    if (row.launched) {
      EXPECT_EQ(fake.launches[0].name, "RunDLL32.exe");
      EXPECT_EQ(fake.launches[0].params, "user,ExitWindows");
      EXPECT_EQ(fake.launches[0].directory, "C:\\WINDOWS");
      EXPECT_EQ(fake.sleeps, (std::vector<unsigned>{1000, 1000, 1000}));
    }
    // Only the error screens wait for Enter.
    EXPECT_EQ(
        fake.input_taken,
        row.after_banner.find(kEnterPrompt) != std::string::npos ? 2u : 0u);
  }
}

// The GNU rule, this build's: --help is the help as "?" is, --version one
// line, no banner and no prompt. Neither needs the settings file, and any
// other first argument is ignored still.
TEST_F(LauncherMainTest, HelpAndVersionNeverStartTheJob) {
  struct Row {
    std::string argument;
    Switch asks;
  };
  const Row rows[] = {
      {"--help", Switch::kHelp},    {"--version", Switch::kVersion},
      {"--Version", Switch::kNone}, {"--version=1", Switch::kNone},
      {"-version", Switch::kNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.argument);
    FakePlatform& fake = NewFake();
    fake.files["Tolvarin.ini"] = "0\r\nprog\r\n";
    EXPECT_EQ(LauncherMain(Argv{"tolvarin", row.argument, "x"}), 0);
    ConsoleOut().FlushAlways();  // as main does
    EXPECT_EQ(fake.launches.size(), row.asks == Switch::kNone ? 1u : 0u);
    EXPECT_EQ(fake.opened.empty(), row.asks != Switch::kNone);
    if (row.asks == Switch::kVersion) {
      EXPECT_EQ(fake.output, kVersionLine);
    } else if (row.asks == Switch::kHelp) {
      EXPECT_EQ(AfterBanner(fake.output).rfind(kHelp, 0), 0u);
    }
  }
}

// A delay that is no integer ends the process in the report, exit code 1,
// with no Enter prompt and nothing launched.
TEST_F(LauncherMainTest, DelayThatIsNoIntegerEndsInTheReport) {
  FakePlatform& fake = NewFake();
  fake.files["Tolvarin.ini"] = "abc\r\nprog\r\n";
  EXPECT_EXIT(
      LauncherMain(Argv{"tolvarin.exe"}), ::testing::ExitedWithCode(1),
      ::testing::Eq(kBanner + kReading +
                    ReportHead("EConvertError", "tolvarin.exe", "1234ABCD") +
                    ConvertMessage("abc") + ".\r\n"));
}

}  // namespace

namespace {

using namespace std::string_literals;
using Tokens = std::vector<std::string>;

// The first argument of a raw command line, split as the Windows seam
// splits it.
std::string FirstOfRawLine(const std::string& line) {
  std::vector<char> strings(SplitCommandLine(line, nullptr).bytes + 1);
  std::vector<const char*> values(line.size() + 2);
  return std::string(
      FirstArgument(SplitArguments(line, strings.data(), values.data())));
}

TEST(CommandLineTest, FirstArgumentOfRawLineDecidesHelp) {
  struct Row {
    const char* name;
    std::string raw;
    std::string first;
    bool help;
  };
  const Row rows[] = {
      {"slash question", "prog /?", "/?", true},
      {"question", "prog ?", "?", true},
      {"quoted", "prog \"/?\"", "/?", true},
      {"after empty pair", "prog \"\" /?", "/?", true},
      {"after two empty pairs", "prog \"\" \"\" ?", "?", true},
      {"empty pair glued on", "prog \"\"/?", "/?", true},
      {"quoted program name", "\"C:\\Program Files\\t.exe\" /?", "/?", true},
      {"quote opens mid-token", "prog /\"?\"", "/?", true},
      {"tab separates", "prog\t/?", "/?", true},
      {"trailing blanks", "prog   /?   ", "/?", true},
      {"name glued to quotes", "\"prog\"/?", "", false},
      {"no argument", "prog", "", false},
      {"only blanks after name", "prog   ", "", false},
      {"only empty pair", "prog \"\"", "", false},
      {"empty line", "", "", false},
      {"longer switch", "prog /?x", "/?x", false},
      {"doubled", "prog /??", "/??", false},
      {"question then x", "prog ?x", "?x", false},
      {"slash h", "prog /h", "/h", false},
      {"slash H", "prog /H", "/H", false},
      {"dash", "prog -?", "-?", false},
      {"second argument", "prog x /?", "x", false},
      {"blank inside quotes", "prog \"/? \"", "/? ", false},
      {"unterminated quote", "prog \"/?", "/?", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string first = FirstOfRawLine(row.raw);
    EXPECT_EQ(first, row.first);
    EXPECT_EQ(ReadSwitch(first, false) == Switch::kHelp, row.help);
  }
}

// Both builds take /? and ?; the GNU rule adds --help and --version, byte
// for byte, and the Windows one leaves them to run the job.
TEST(CommandLineTest, EachBuildHasItsSwitches) {
  struct Row {
    std::string argument;
    Switch gnu, windows;
  };
  const Row rows[] = {
      {"/?", Switch::kHelp, Switch::kHelp},
      {"?", Switch::kHelp, Switch::kHelp},
      {"--help", Switch::kHelp, Switch::kNone},
      {"--version", Switch::kVersion, Switch::kNone},
      {"--HELP", Switch::kNone, Switch::kNone},
      {"--help ", Switch::kNone, Switch::kNone},
      {"-help", Switch::kNone, Switch::kNone},
      {"--versio", Switch::kNone, Switch::kNone},
      {"-v", Switch::kNone, Switch::kNone},
      {"/version", Switch::kNone, Switch::kNone},
      {"", Switch::kNone, Switch::kNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.argument);
    EXPECT_EQ(ReadSwitch(row.argument, true), row.gnu);
    EXPECT_EQ(ReadSwitch(row.argument, false), row.windows);
  }
}

TEST(CommandLineTest, LongFirstArgumentKeptWhole) {
  const std::string long_arg = "/?" + std::string(300, 'x');
  EXPECT_EQ(FirstOfRawLine(std::string(300, 'p') + " " + long_arg), long_arg);
}

TEST(CommandLineTest, SplitArgvSkipsEmptyEntries) {
  struct Row {
    const char* name;
    Tokens argv;
    std::string first;
  };
  const Row rows[] = {
      {"plain", {"prog", "/?"}, "/?"},
      {"empty entries skipped", {"prog", "", "", "?"}, "?"},
      {"second not looked at", {"prog", "x", "/?"}, "x"},
      {"name only", {"prog"}, ""},
      {"empty entries only", {"prog", ""}, ""},
      {"nothing at all", {}, ""},
      {"argument kept as given", {"prog", "a b"}, "a b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<const char*> values;
    for (const std::string& arg : row.argv) values.push_back(arg.c_str());
    values.push_back(nullptr);
    EXPECT_EQ(FirstArgument({static_cast<int>(row.argv.size()), values.data()}),
              row.first);
  }
}

}  // namespace
