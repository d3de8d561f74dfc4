#include "run/launcher_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_line_split.h"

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
    EXPECT_EQ(IsHelpSwitch(first), row.help);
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
