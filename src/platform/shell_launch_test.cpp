/*
 * Drives LaunchThroughShell against FakeShell, an in-memory ShellSystem whose maps stand for
 * registered commands, environment variables, shortcuts and directories, and which records each
 * Execute call and each key whose command was asked for. The fixture fills those maps once per
 * test, and its Launch helper turns a parameter count into a string of that many 'p's, so each
 * test states sizes, not texts. The tests cover where the line's limit falls, that the directory
 * check comes before anything else, which key is looked up, and how each shell result maps to an
 * ErrorKind.
 */
#include "platform/shell_launch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::ErrorKind;
using platform::FileKind;
using platform::OsError;
using platform::PathInfo;

// A Windows of a few names: associations as registered, the environment's
// variables, shortcuts, directories, and the shell's calls, recorded.
class FakeShell final : public platform::ShellSystem {
 public:
  // Only the size of the parameters is kept, because the tests compare counts and never the text.
  struct Executed {
    std::string name;
    std::size_t params_size;
    std::string directory;
  };

  std::map<std::string, std::string> commands;   // by key
  std::map<std::string, std::string> variables;  // by name, without the %s
  std::map<std::string, std::pair<std::string, std::string>> shortcuts;
  std::map<std::string, PathInfo> directories;
  std::intptr_t result = 42;  // the shell's: above 32 a success
  std::vector<Executed> executed;
  std::vector<std::string> keys;  // whose command was asked for
  // Holds the last expansion, so the view that AssociationCommand returns stays valid until the
  // next call, which is enough because LineFits asks at most once per launch.
  std::string expanded;

  // As Windows gives it: expanded.
  std::string_view AssociationCommand(std::string_view key) override {
    // The key is recorded before the lookup, so keys that have no command still show up in the key
    // test.
    keys.emplace_back(key);
    auto found = commands.find(std::string(key));
    if (found == commands.end()) return {};
    expanded = found->second;
    for (const auto& [name, value] : variables) {
      const std::string variable = "%" + name + "%";
      // Each variable is replaced until none is left, so a command that names the same variable
      // twice is fully expanded.
      for (std::size_t at;
           (at = expanded.find(variable)) != std::string::npos;) {
        expanded.replace(at, variable.size(), value);
      }
    }
    return expanded;
  }
  void ReadShortcut(const char* path, std::string_view& target,
                    std::size_t& arguments_size) override {
    auto found = shortcuts.find(path);
    // An unknown shortcut leaves both outputs as the caller set them, which is how an unreadable
    // shortcut keeps LineFits' default of 1024 argument bytes and an empty target.
    if (found == shortcuts.end()) return;
    target = found->second.first;
    arguments_size = found->second.second.size();
  }
  PathInfo LookAtDirectory(const char* directory) override {
    auto found = directories.find(directory);
    if (found != directories.end()) return found->second;
    // Any directory not listed comes back as missing, with code 2, as from GetFileAttributes.
    PathInfo missing;
    missing.error = {ErrorKind::kFileNotFound, 2};
    return missing;
  }
  std::intptr_t Execute(const char* name, const char* params,
                        const char* directory) override {
    executed.push_back({name, std::strlen(params), directory});
    return result;
  }
};

PathInfo Kind(FileKind kind) {
  PathInfo info;
  info.kind = kind;
  return info;
}

class ShellLaunchTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kLimit = platform::kLongestCommandLine;

  ShellLaunchTest() {
    os_.commands[".txt"] = "\"C:\\Ed\\ed.exe\" \"%1\"";
    os_.commands[".doc"] = "\"C:\\Ed\\ed.exe\" /open \"%1\"";
    os_.commands[".p2"] = "ed.exe \"%1\" %2";
    os_.commands[".bare"] = "ed.exe";
    os_.commands[".lcl"] = "ed.exe %L";
    os_.commands[".exp"] = "\"%Tools%\\ed.exe\" \"%1\" %*";
    os_.variables["Tools"] = std::string(300, 'T');
    os_.shortcuts["C:\\docs\\t.lnk"] = {"C:\\with space\\prog.exe",
                                        "--link-args"};
    os_.shortcuts["C:\\docs\\b.LNK"] = {"C:\\b\\run.bat", ""};
    os_.directories["C:\\Work"] = Kind(FileKind::kDirectory);
    os_.directories["C:\\notes.txt"] = Kind(FileKind::kRegular);
    // Set only through the error field, so the kind stays at PathInfo's default.
    os_.directories["C:\\Deep"].error = {ErrorKind::kNameTooLong, 0};
  }

  OsError Launch(const std::string& name, std::size_t params_size,
                 const char* directory = "", std::size_t limit = kLimit) {
    const std::string params(params_size, 'p');
    return platform::LaunchThroughShell(os_, limit, name.c_str(),
                                        params.c_str(), directory);
  }

  FakeShell os_;
};

// The most parameters each name takes: the shell is called with them as
// they are, and one more is refused before it.
TEST_F(ShellLaunchTest, EachLineIsCountedAsTheShellBuildsIt) {
  struct Row {
    const char* label;
    std::string name;
    std::size_t most;
    std::size_t limit = kLimit;
  };
  // Each row's most is the limit less every byte but the parameters. For "C:\\go.exe", no command
  // is registered, so "\"%1\" %*" is used: 2 quotes, 9 bytes of path, a blank and the NUL, which
  // leaves kLimit - 13. A relative name adds 260 for the folder it may be found in.
  const Row rows[] = {
      {"a program by its path", "C:\\go.exe", kLimit - (2 + 9 + 1 + 1)},
      {"a UNC path", "\\\\host\\go.exe", kLimit - (2 + 13 + 1 + 1)},
      {"a bare name, found in a folder", "go.exe",
       kLimit - (2 + 6 + 260 + 1 + 1)},
      {"a relative path", "sub\\go.exe", kLimit - (2 + 10 + 260 + 1 + 1)},
      {"a document, the path placed", "C:\\Tools\\go.doc",
       kLimit - (23 + 15 + 1 + 1)},
      {"the parameters placed in %2", "C:\\Tools\\go.p2",
       kLimit - (7 + 16 + 1 + 1)},
      {"no place for the path or the parameters", "C:\\Tools\\go.bare",
       kLimit - (6 + 19 + 1 + 1)},
      {"%L like %1", "C:\\Tools\\go.lcl", kLimit - (7 + 15 + 1 + 1)},
      {"the limit it is given", "C:\\go.exe", 1000 - (2 + 9 + 1 + 1), 1000},
      {"a document, by its type's command", "C:\\d\\notes.txt",
       kLimit - (17 + 14 + 1 + 1)},
      {"a command with a variable, expanded", "C:\\d\\a.exp",
       kLimit - (2 + 300 + 7 + 1 + 2 + 10 + 1 + 1)},
      {"a shortcut, by its target and its arguments", "C:\\docs\\t.lnk",
       kLimit - (2 + 22 + 1 + 11 + 1 + 1)},
      {"a shortcut that cannot be read, by the longest it holds",
       "C:\\docs\\gone.lnk", kLimit - (2 + 260 + 1 + 1024 + 1 + 1)},
      {"a batch file, by cmd.exe's line", "C:\\b\\run.bat",
       8192 - (2 + 12 + 1 + 1)},
      {"a batch file in capitals", "C:\\b\\RUN.CMD", 8192 - (2 + 12 + 1 + 1)},
      {"a shortcut to a batch file", "C:\\docs\\b.LNK",
       8192 - (2 + 12 + 1 + 0 + 1 + 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Cleared for each row, so the size checks below count only this row's calls.
    os_.executed.clear();
    EXPECT_EQ(Launch(row.name, row.most, "", row.limit).kind, ErrorKind::kNone);
    ASSERT_EQ(os_.executed.size(), 1u);
    EXPECT_EQ(os_.executed[0].name, row.name);
    EXPECT_EQ(os_.executed[0].params_size, row.most);
    // One byte over must be refused before Execute, which is why the count of calls stays at 1.
    EXPECT_EQ(Launch(row.name, row.most + 1, "", row.limit).kind,
              ErrorKind::kArgumentsTooLong);
    EXPECT_EQ(os_.executed.size(), 1u);
  }
}

// The shell would run the program in our folder instead: the directory is
// checked first, before the name and the line.
TEST_F(ShellLaunchTest, ADirectoryThatIsNoneIsRefusedFirst) {
  struct Row {
    const char* label;
    std::string name;
    std::size_t params_size;
    const char* directory;
    ErrorKind kind;
  };
  // The first three rows show the directory is refused even when the name is empty or the line too
  // long. A regular file fails as a missing one would.
  const Row rows[] = {
      {"missing", "C:\\go.exe", 0, "C:\\Nowhere", ErrorKind::kPathNotFound},
      {"missing, with an empty name", "", 0, "C:\\Nowhere",
       ErrorKind::kPathNotFound},
      {"missing, with a line too long", "C:\\go.exe", kLimit, "C:\\Nowhere",
       ErrorKind::kPathNotFound},
      {"a file", "C:\\go.exe", 0, "C:\\notes.txt", ErrorKind::kPathNotFound},
      {"too long for a process", "C:\\go.exe", 0, "C:\\Deep",
       ErrorKind::kNameTooLong},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Launch(row.name, row.params_size, row.directory).kind, row.kind);
  }
  // Any refusal here has to come before Execute.
  EXPECT_TRUE(os_.executed.empty());

  // With a directory that passes, the shell's own failure comes through with its raw code kept.
  os_.result = 31;
  OsError result = Launch("C:\\go.exe", 3, "C:\\Work");
  EXPECT_EQ(result.kind, ErrorKind::kNoAssociation);
  EXPECT_EQ(result.code, 31);
  ASSERT_EQ(os_.executed.size(), 1u);
  EXPECT_EQ(os_.executed[0].directory, "C:\\Work");
}

// Which key's command counts: an address's scheme, else the extension.
TEST_F(ShellLaunchTest, TheCommandIsTheSchemesOrTheExtensions) {
  struct Row {
    const char* name;
    std::vector<std::string> keys;
  };
  // Only names with a key cause AssociationCommand to be asked. A dot before the last folder
  // separator, or no dot at all, gives no key.
  const Row rows[] = {
      {"https://example.org/a.html", {"https"}},
      {"mailto:someone@example.org", {"mailto"}},
      {"tolvarin-test:aaaa", {"tolvarin-test"}},
      {"C:\\Docs\\notes.txt", {".txt"}},
      {"notepad.exe", {".exe"}},
      {"archive.tar.gz", {".gz"}},
      {"C:\\dir.d\\file", {}},
      {"sub/dir.d/file", {}},
      {"shutdown", {}},
      {"", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    os_.keys.clear();
    // With no parameters each line fits, so only the key lookup is under test here.
    Launch(row.name, 0);
    EXPECT_EQ(os_.keys, row.keys);
  }
}

TEST_F(ShellLaunchTest, EachResultHasItsKind) {
  struct Row {
    std::intptr_t code;
    ErrorKind kind;
  };
  const Row rows[] = {
      {33, ErrorKind::kNone},
      {42, ErrorKind::kNone},
      {0, ErrorKind::kOutOfMemory},
      {8, ErrorKind::kOutOfMemory},
      {2, ErrorKind::kFileNotFound},
      {3, ErrorKind::kPathNotFound},
      {5, ErrorKind::kAccessDenied},
      {11, ErrorKind::kNotValidProgram},
      {26, ErrorKind::kSharingViolation},
      {27, ErrorKind::kNoAssociation},
      {31, ErrorKind::kNoAssociation},
      {28, ErrorKind::kOther},  // a DDE time-out: shown by its number
      {32, ErrorKind::kOther},
  };
  // Every code goes through the same launch. Only Execute's return value changes from row to row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    os_.result = row.code;
    OsError error = Launch("C:\\go.exe", 0);
    EXPECT_EQ(error.kind, row.kind);
    // Codes above 32 carry no error, so only failures are checked for the number they keep.
    if (row.kind != ErrorKind::kNone) {
      EXPECT_EQ(error.code, row.code);
    }
  }
}

}  // namespace
