#include "platform/direct_launch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::ErrorKind;
using platform::FileKind;
using platform::OsError;
using platform::PathInfo;
using Words = std::vector<std::string>;

// Files by the exact path they are looked at by, relative ones from our
// working directory; the same file by two names shares its inode.
class FakeSystem final : public platform::DirectSystem {
 public:
  struct Started {
    std::string path;
    Words argv;
    std::string directory;
    bool through_here;
    bool detach_input;
  };

  std::map<std::string, PathInfo> paths;
  std::size_t longest_path = 4095;  // longer ones are refused
  OsError start_result;
  std::vector<Started> started;

  PathInfo LookAt(const char* path) override {
    PathInfo missing;
    if (std::strlen(path) > longest_path) {
      missing.error = {ErrorKind::kNameTooLong, 36};
      return missing;
    }
    auto found = paths.find(path);
    if (found != paths.end()) return found->second;
    missing.error = {ErrorKind::kFileNotFound, 2};
    return missing;
  }

  OsError Start(const platform::StartRequest& request) override {
    Started start{request.path,
                  {},
                  request.directory,
                  request.through_here,
                  request.detach_input};
    for (const char* const* arg = request.argv; *arg; ++arg) {
      start.argv.emplace_back(*arg);
    }
    started.push_back(start);
    return start_result;
  }
};

PathInfo File(FileKind kind, bool executable, std::uint64_t inode) {
  PathInfo info;
  info.kind = kind;
  info.executable = executable;
  info.inode = inode;
  return info;
}
PathInfo Missing(ErrorKind why, long code) {
  PathInfo info;
  info.error = {why, code};
  return info;
}

// A machine without a shell: the working directory /work, a PATH with a
// relative and an empty entry, the desktop opener, and a few files.
class DirectLaunchTest : public ::testing::Test {
 protected:
  DirectLaunchTest() {
    here_.working_directory = "/work";
    here_.path_variable = "bin::/usr/bin";
    here_.argument_space = 2 << 20;
    AddHere("bin/tool", File(FileKind::kRegular, true, 10));
    AddHere("./here", File(FileKind::kRegular, true, 11));
    AddHere("./run-me", File(FileKind::kRegular, true, 12));
    AddHere("./script", File(FileKind::kRegular, true, 13));
    AddHere("notes.txt", File(FileKind::kRegular, false, 14));
    AddHere("./notes.txt", File(FileKind::kRegular, false, 14));
    os_.paths["/usr/bin/xdg-open"] = File(FileKind::kRegular, true, 20);
    os_.paths["/usr/bin/cp"] = File(FileKind::kRegular, true, 21);
    os_.paths["/srv"] = File(FileKind::kDirectory, false, 30);
    os_.paths[platform::kHandleDirectory] =
        File(FileKind::kDirectory, false, 40);
  }

  // A file of our working directory, by its relative and absolute names.
  void AddHere(const std::string& name, PathInfo info) {
    os_.paths[name] = info;
    os_.paths["/work/" + name] = info;
  }

  OsError Launch(const std::string& name, const char* params = "",
                 const char* directory = "") {
    return LaunchDirectly(os_, here_, name.c_str(), params, directory);
  }

  FakeSystem os_;
  platform::Surroundings here_;
};

TEST_F(DirectLaunchTest, EachNameTakesItsRoute) {
  struct Row {
    const char* name;
    const char* program;
    const char* params;
    const char* directory;
    std::string path;  // what is started
    Words argv;
  };
  const Row rows[] = {
      {"found on PATH",
       "cp",
       "-r \"My Files\" /b",
       "",
       "/usr/bin/cp",
       {"cp", "-r", "My Files", "/b"}},
      // The child stays here: the relative name means the same file.
      {"relative PATH entry", "tool", "", "", "bin/tool", {"tool"}},
      {"name with a slash", "./run-me", "a", "", "./run-me", {"./run-me", "a"}},
      // The child changes to /srv first: the absolute path must not make
      // it /srv/tool.
      {"relative PATH entry, elsewhere",
       "tool",
       "",
       "/srv",
       "/work/bin/tool",
       {"tool"}},
      {"empty PATH entry, elsewhere",
       "here",
       "",
       "/srv",
       "/work/./here",
       {"here"}},
      {"name with a slash, elsewhere",
       "./run-me",
       "a",
       "/srv",
       "/work/./run-me",
       {"./run-me", "a"}},
      // The opener may hand a name on to a program that runs elsewhere.
      {"document by path",
       "./notes.txt",
       "ignored",
       "",
       "/usr/bin/xdg-open",
       {"xdg-open", "/work/./notes.txt"}},
      {"document here",
       "notes.txt",
       "ignored",
       "",
       "/usr/bin/xdg-open",
       {"xdg-open", "/work/notes.txt"}},
      {"web address",
       "https://example.invalid/x",
       "ignored",
       "",
       "/usr/bin/xdg-open",
       {"xdg-open", "https://example.invalid/x"}},
      {"mail address",
       "mailto:a@example.invalid",
       "",
       "",
       "/usr/bin/xdg-open",
       {"xdg-open", "mailto:a@example.invalid"}},
      {"unclosed quote makes no empty argument",
       "cp",
       "a \"",
       "",
       "/usr/bin/cp",
       {"cp", "a"}},
      {"lone quote makes no argument", "cp", "\"", "", "/usr/bin/cp", {"cp"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    os_.started.clear();
    EXPECT_EQ(Launch(row.program, row.params, row.directory).kind,
              ErrorKind::kNone);
    ASSERT_EQ(os_.started.size(), 1u);
    EXPECT_EQ(os_.started[0].path, row.path);
    EXPECT_EQ(os_.started[0].argv, row.argv);
    EXPECT_EQ(os_.started[0].directory, row.directory);
    EXPECT_FALSE(os_.started[0].through_here);
  }
}

// One cause, one reason, on every route: bare names and names with a
// slash alike.
TEST_F(DirectLaunchTest, FailuresComeBackWithoutStartingAnything) {
  const std::string long_name(300, 'n');
  os_.paths["loop1"] = os_.paths["./loop1"] = Missing(ErrorKind::kLinkLoop, 40);
  os_.paths[long_name] = os_.paths["./" + long_name] =
      Missing(ErrorKind::kNameTooLong, 36);
  os_.paths["/locked"] = Missing(ErrorKind::kAccessDenied, 13);
  os_.paths["/looped"] = Missing(ErrorKind::kLinkLoop, 40);
  struct Row {
    const char* name;
    std::string program;
    const char* directory;
    ErrorKind error;
  };
  const Row rows[] = {
      {"empty name", "", "", ErrorKind::kFileNotFound},
      {"nowhere on PATH", "no-such-tool", "", ErrorKind::kFileNotFound},
      {"missing file by path", "./gone", "", ErrorKind::kFileNotFound},
      {"link loop, bare", "loop1", "", ErrorKind::kLinkLoop},
      {"link loop, by path", "./loop1", "", ErrorKind::kLinkLoop},
      {"name too long, bare", long_name, "", ErrorKind::kNameTooLong},
      {"name too long, by path", "./" + long_name, "", ErrorKind::kNameTooLong},
      {"missing directory", "cp", "/nowhere", ErrorKind::kPathNotFound},
      // The directory first, on both systems.
      {"empty name, missing directory", "", "/nowhere",
       ErrorKind::kPathNotFound},
      {"directory is a file", "cp", "/work/notes.txt",
       ErrorKind::kPathNotFound},
      {"directory not ours to enter", "cp", "/locked",
       ErrorKind::kAccessDenied},
      {"directory in a link loop", "cp", "/looped", ErrorKind::kLinkLoop},
      // A scheme starts with a letter: these are names, and not found.
      {"option-like scheme", "--help://x", "", ErrorKind::kFileNotFound},
      {"digit scheme", "1abc://x", "", ErrorKind::kFileNotFound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Launch(row.program, "", row.directory).kind, row.error);
  }
  EXPECT_TRUE(os_.started.empty());
}

// Without PATH the shells' default list is searched, and it has no entry
// for the working directory; nor does a PATH without an empty entry. A
// program there is then not started but handed to the opener, as a shell
// would not run it either.
TEST_F(DirectLaunchTest, PathDecidesWhatIsStartedFromWhere) {
  struct Row {
    const char* name;
    const char* path_variable;  // unset when null
    const char* program;
    std::string path;  // what is started
    Words argv;
  };
  const Row rows[] = {
      {"unset: /usr/local/bin first",
       nullptr,
       "both",
       "/usr/local/bin/both",
       {"both"}},
      {"unset: /bin last", nullptr, "old", "/bin/old", {"old"}},
      {"unset: not the working directory",
       nullptr,
       "run-me",
       "/usr/bin/xdg-open",
       {"xdg-open", "/work/run-me"}},
      {"no empty entry: a program here is opened",
       "/usr/bin",
       "run-me",
       "/usr/bin/xdg-open",
       {"xdg-open", "/work/run-me"}},
  };
  os_.paths["/usr/local/bin/both"] = File(FileKind::kRegular, true, 40);
  os_.paths["/bin/both"] = File(FileKind::kRegular, true, 41);
  os_.paths["/bin/old"] = File(FileKind::kRegular, true, 42);
  os_.paths["/bin/xdg-open"] = File(FileKind::kRegular, true, 20);
  AddHere("run-me", File(FileKind::kRegular, true, 12));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    os_.started.clear();
    here_.path_variable = row.path_variable;
    EXPECT_EQ(Launch(row.program).kind, ErrorKind::kNone);
    ASSERT_EQ(os_.started.size(), 1u);
    EXPECT_EQ(os_.started[0].path, row.path);
    EXPECT_EQ(os_.started[0].argv, row.argv);
  }
}

// Where the absolute path does not lead to the file here (a working
// directory deeper than the OS takes, a mount over its path, or one that
// cannot be told), the child reaches it through a handle of our directory,
// which it keeps: whatever runs the program may open it again by that name.
TEST_F(DirectLaunchTest, RelativeNamesMeanTheFileHere) {
  struct Row {
    const char* name;
    std::string working_directory;  // empty: cannot be told
    std::string program;
  };
  const std::string deep = std::string("/").append(4600, 'd');
  const Row rows[] = {
      {"deep directory", deep, "./run-me"},
      {"deep directory, empty PATH entry", deep, "here"},
      {"a mount hides our directory", "/hidden", "./run-me"},
      {"behind the mount, the same inode on another device", "/other",
       "./run-me"},
      {"working directory unknown", "", "./script"},
  };
  // The path of the directory behind the mount leads to another file.
  os_.paths["/hidden/./run-me"] = File(FileKind::kRegular, true, 99);
  os_.paths["/other/./run-me"] = File(FileKind::kRegular, true, 12);
  os_.paths["/other/./run-me"].device = 7;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    os_.started.clear();
    here_.working_directory =
        row.working_directory.empty() ? nullptr : row.working_directory.c_str();
    EXPECT_EQ(Launch(row.program, "", "/srv").kind, ErrorKind::kNone);
    ASSERT_EQ(os_.started.size(), 1u);
    EXPECT_EQ(os_.started[0].path,
              row.program[0] == '.' ? row.program : "./" + row.program);
    EXPECT_TRUE(os_.started[0].through_here);
    EXPECT_EQ(os_.started[0].directory, "/srv");
  }
}

// Where no name reaches the file, the reason says why: a path too long,
// or one that leads elsewhere (a mount over our directory's path, or no
// path known). The opener, handed a name, never goes through a handle;
// without /proc, nothing does.
TEST_F(DirectLaunchTest, WhereNoNameReachesTheFileTheReasonSaysWhy) {
  const std::string deep = std::string("/").append(4600, 'd');
  struct Row {
    const char* name;
    std::string cwd;  // empty: cannot be told
    std::string program;
    std::string directory;
    ErrorKind error;
    bool proc;
  };
  const Row rows[] = {
      {"absolute name", "/work", deep + "/go", "", ErrorKind::kNameTooLong,
       true},
      {"directory", "/work", "cp", deep, ErrorKind::kNameTooLong, true},
      {"document here, deep", deep, "notes.txt", "/srv",
       ErrorKind::kNameTooLong, true},
      {"document here, behind a mount", "/hidden", "notes.txt", "/srv",
       ErrorKind::kPathNotFound, true},
      {"document here, directory unknown", "", "notes.txt", "/srv",
       ErrorKind::kPathNotFound, true},
      {"program, deep, no /proc", deep, "./run-me", "/srv",
       ErrorKind::kNameTooLong, false},
      {"program behind a mount, no /proc", "/hidden", "./run-me", "/srv",
       ErrorKind::kPathNotFound, false},
  };
  // The path of the directory behind the mount leads to another file.
  os_.paths["/hidden/./run-me"] = File(FileKind::kRegular, true, 99);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    here_.working_directory = row.cwd.empty() ? nullptr : row.cwd.c_str();
    if (!row.proc) os_.paths.erase(platform::kHandleDirectory);
    EXPECT_EQ(Launch(row.program, "", row.directory.c_str()).kind, row.error);
  }
  EXPECT_TRUE(os_.started.empty());
}

// "Not found" from the start of a file that is there means what runs it is
// missing (a #! line saved with CR LF, an ELF loader), through our
// directory's handle too.
TEST_F(DirectLaunchTest, NotFoundAtTheStartIsTheInterpreter) {
  const std::string deep = std::string("/").append(4600, 'd');
  os_.start_result = {ErrorKind::kFileNotFound, 2};
  for (const std::string& cwd : {std::string("/work"), deep}) {
    SCOPED_TRACE(cwd.substr(0, 10));
    here_.working_directory = cwd.c_str();
    EXPECT_EQ(Launch("./script", "", "/srv").kind, ErrorKind::kNoInterpreter);
  }
}

TEST_F(DirectLaunchTest, DocumentWithoutOpenerHasNoAssociation) {
  os_.paths.erase("/usr/bin/xdg-open");
  EXPECT_EQ(Launch("notes.txt").kind, ErrorKind::kNoAssociation);
  EXPECT_TRUE(os_.started.empty());
}

// Arguments the OS would refuse are refused before memory is spent on
// them; a huge line of tiny tokens would otherwise cost many times itself.
TEST_F(DirectLaunchTest, ArgumentsPastTheSystemLimitAreRefusedEarly) {
  here_.argument_space = 4096;
  std::string params;
  for (int i = 0; i < 1000; ++i) params += "a ";
  EXPECT_EQ(Launch("cp", params.c_str()).kind, ErrorKind::kArgumentsTooLong);
  EXPECT_TRUE(os_.started.empty());
  here_.argument_space = 1 << 20;
  EXPECT_EQ(Launch("cp", params.c_str()).kind, ErrorKind::kNone);
  ASSERT_EQ(os_.started.size(), 1u);
  EXPECT_EQ(os_.started[0].argv.size(), 1001u);
}

// The space counts each string with its NUL and a pointer for each, the
// null after them too: "cp", "ab" and "c" take 3 + 3 + 2 bytes and four
// pointers. They fit exactly; a byte less is too little.
TEST_F(DirectLaunchTest, ArgumentSpaceHoldsToTheByte) {
  const std::size_t exact = 3 + 3 + 2 + 4 * sizeof(char*);
  struct Row {
    std::size_t space;
    ErrorKind expected;
  };
  const Row rows[] = {{exact + 1, ErrorKind::kNone},
                      {exact, ErrorKind::kNone},
                      {exact - 1, ErrorKind::kArgumentsTooLong},
                      {0, ErrorKind::kArgumentsTooLong}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.space);
    os_.started.clear();
    here_.argument_space = row.space;
    EXPECT_EQ(Launch("cp", "ab c").kind, row.expected);
    EXPECT_EQ(os_.started.size(), row.expected == ErrorKind::kNone ? 1u : 0u);
  }
}

// As nohup: a program left running must not read the terminal the user's
// shell reads. Input from elsewhere is handed on.
TEST_F(DirectLaunchTest, InputIsDetachedFromATerminalOnly) {
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    os_.started.clear();
    here_.input_is_terminal = terminal;
    for (const char* program : {"cp", "notes.txt"}) {
      EXPECT_EQ(Launch(program).kind, ErrorKind::kNone);
    }
    ASSERT_EQ(os_.started.size(), 2u);
    for (const auto& start : os_.started) {
      EXPECT_EQ(start.detach_input, terminal);
    }
  }
}

TEST(LooksLikeUrlTest, SchemeBeforeSlashesOrMailto) {
  struct Row {
    std::string_view name;
    bool expected;
  };
  const Row rows[] = {
      {"http://example.org", true},
      {"svn+ssh://host/repo", true},
      {"mailto:someone@example.org", true},
      {"://nothing", false},
      {"C:\\WINDOWS\\notepad.exe", false},
      {"two words://x", false},
      {"notes.txt", false},
      {"", false},
      // A scheme starts with a letter (so no opener sees an option).
      {"--help://x", false},
      {"1abc://x", false},
      {"+x://y", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::LooksLikeUrl(row.name), row.expected);
  }
}

}  // namespace
