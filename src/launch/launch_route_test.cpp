#include "launch/launch_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"

namespace {

using platform::ErrorKind;
using platform::FileInfo;
using platform::FileKind;

FileInfo Program() { return {FileKind::kRegular, true, {}}; }
FileInfo Document() { return {FileKind::kRegular, false, {}}; }
FileInfo Directory() { return {FileKind::kDirectory, false, {}}; }

// A machine without a shell: a working directory, a PATH with a relative
// and an empty entry, the desktop opener, and a few files.
class PosixRoute : public FakeOsTest {
 protected:
  PosixRoute() : fake_(NewFake()) {
    fake_.has_shell = false;
    fake_.cwd = "/work";
    fake_.environment["PATH"] = "bin::/usr/bin";
    fake_.paths = {
        // On PATH, the relative entries taken from /work.
        {"/usr/bin/xdg-open", Program()},
        {"/usr/bin/cp", Program()},
        {"/work/bin/tool", Program()},
        {"/work/./here", Program()},
        // Named by a path, or here.
        {"/work/./run-me", Program()},
        {"/work/notes.txt", Document()},
        {"/work/./notes.txt", Document()},
        // Another directory.
        {"/srv", Directory()},
        {"/srv/tool", Program()},
    };
  }

  platform::OsError Launch(const char* name, const char* params = "",
                           const char* directory = "") {
    return LaunchProgram(name, params, directory);
  }

  FakePlatform& fake_;
};

TEST_F(PosixRoute, EachNameTakesItsRoute) {
  using Argv = std::vector<std::string>;
  struct Row {
    const char* name;
    const char* program;
    const char* params;
    const char* directory;
    std::string path;  // what is started
    Argv argv;
  };
  const Row rows[] = {
      {"found on PATH",
       "cp",
       "-r \"My Files\" /b",
       "",
       "/usr/bin/cp",
       {"cp", "-r", "My Files", "/b"}},
      // Found relative to our directory, so started by its absolute path:
      // the child's change to /srv must not make it /srv/tool.
      {"relative PATH entry", "tool", "", "/srv", "/work/bin/tool", {"tool"}},
      {"empty PATH entry", "here", "", "/srv", "/work/./here", {"here"}},
      {"name with a slash",
       "./run-me",
       "a",
       "/srv",
       "/work/./run-me",
       {"./run-me", "a"}},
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
    fake_.spawns.clear();
    EXPECT_EQ(Launch(row.program, row.params, row.directory).kind,
              ErrorKind::kNone);
    ASSERT_EQ(fake_.spawns.size(), 1u);
    EXPECT_EQ(fake_.spawns[0].path, row.path);
    EXPECT_EQ(fake_.spawns[0].argv, row.argv);
    EXPECT_EQ(fake_.spawns[0].directory, row.directory);
  }
}

TEST_F(PosixRoute, FailuresComeBackWithoutStartingAnything) {
  struct Row {
    const char* name;
    const char* program;
    const char* directory;
    ErrorKind error;
  };
  const Row rows[] = {
      {"empty name", "", "", ErrorKind::kFileNotFound},
      {"nowhere on PATH", "no-such-tool", "", ErrorKind::kFileNotFound},
      {"missing file by path", "./gone", "", ErrorKind::kFileNotFound},
      {"missing directory", "cp", "/nowhere", ErrorKind::kPathNotFound},
      {"directory is a file", "cp", "/work/notes.txt",
       ErrorKind::kPathNotFound},
      // A scheme starts with a letter: these are names, and not found.
      {"option-like scheme", "--help://x", "", ErrorKind::kFileNotFound},
      {"digit scheme", "1abc://x", "", ErrorKind::kFileNotFound},
      {"directory not ours to enter", "cp", "/locked",
       ErrorKind::kAccessDenied},
  };
  fake_.paths["/work/notes.txt"] = Document();
  fake_.paths["/locked"] = {
      FileKind::kMissing, false, {ErrorKind::kAccessDenied, 13}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Launch(row.program, "", row.directory).kind, row.error);
  }
  EXPECT_TRUE(fake_.spawns.empty());
}

// Without PATH the shells' default list is searched, and it has no entry
// for the working directory; nor does a PATH without an empty entry. A
// program there is then not started but handed to the opener, as a shell
// would not run it either.
TEST_F(PosixRoute, PathDecidesWhatIsStartedFromWhere) {
  using Argv = std::vector<std::string>;
  struct Row {
    const char* name;
    const char* path_variable;  // unset when null
    const char* program;
    std::string path;  // what is started
    Argv argv;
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
  fake_.paths["/usr/local/bin/both"] = Program();
  fake_.paths["/bin/both"] = Program();
  fake_.paths["/bin/old"] = Program();
  fake_.paths["/work/run-me"] = Program();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake_.spawns.clear();
    fake_.environment.erase("PATH");
    if (row.path_variable) fake_.environment["PATH"] = row.path_variable;
    EXPECT_EQ(Launch(row.program).kind, ErrorKind::kNone);
    ASSERT_EQ(fake_.spawns.size(), 1u);
    EXPECT_EQ(fake_.spawns[0].path, row.path);
    EXPECT_EQ(fake_.spawns[0].argv, row.argv);
  }
}

// A working directory deeper than the longest path the OS takes: what is
// found relative to it is started by that relative name, which the seam
// takes from our directory even when the child is to run elsewhere.
TEST_F(PosixRoute, DeepWorkingDirectoryStartsByTheRelativeName) {
  using Argv = std::vector<std::string>;
  fake_.cwd = "/" + std::string(4600, 'd');
  fake_.paths["./go"] = Program();
  fake_.paths["bin/tool"] = Program();
  fake_.paths["notes.txt"] = Document();
  struct Row {
    const char* name;
    const char* program;
    const char* directory;
    const char* path;  // what is started
    Argv argv;
  };
  const Row rows[] = {
      {"name with a slash", "./go", "", "./go", {"./go"}},
      {"name with a slash, elsewhere", "./go", "/srv", "./go", {"./go"}},
      {"empty PATH entry", "go", "", "./go", {"go"}},
      {"empty PATH entry, elsewhere", "go", "/srv", "./go", {"go"}},
      {"relative PATH entry, elsewhere", "tool", "/srv", "bin/tool", {"tool"}},
      {"document",
       "notes.txt",
       "",
       "/usr/bin/xdg-open",
       {"xdg-open", "notes.txt"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake_.spawns.clear();
    EXPECT_EQ(Launch(row.program, "", row.directory).kind, ErrorKind::kNone);
    ASSERT_EQ(fake_.spawns.size(), 1u);
    EXPECT_EQ(fake_.spawns[0].path, row.path);
    EXPECT_EQ(fake_.spawns[0].argv, row.argv);
    EXPECT_EQ(fake_.spawns[0].directory, row.directory);
  }
}

// Where no name the OS takes reaches the file, the OS's reason is told.
TEST_F(PosixRoute, PathsPastTheLimitAreTooLong) {
  const std::string deep = "/" + std::string(4600, 'd');
  struct Row {
    const char* name;
    std::string cwd;
    std::string program;
    std::string directory;
  };
  const Row rows[] = {
      {"absolute name", "/work", deep + "/go", ""},
      {"directory", "/work", "cp", deep},
      // The opener gets a name, not a file: relative to us, it would mean
      // another file in its directory.
      {"document here, opened elsewhere", deep, "notes.txt", "/srv"},
  };
  fake_.paths["notes.txt"] = Document();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake_.cwd = row.cwd;
    EXPECT_EQ(Launch(row.program.c_str(), "", row.directory.c_str()).kind,
              ErrorKind::kNameTooLong);
  }
  EXPECT_TRUE(fake_.spawns.empty());
}

TEST_F(PosixRoute, DocumentWithoutOpenerHasNoAssociation) {
  fake_.paths.erase("/usr/bin/xdg-open");
  EXPECT_EQ(Launch("notes.txt").kind, ErrorKind::kNoAssociation);
  EXPECT_TRUE(fake_.spawns.empty());
}

// Arguments the OS would refuse are refused before memory is spent on
// them; a huge line of tiny tokens would otherwise cost many times itself.
TEST_F(PosixRoute, ArgumentsPastTheSystemLimitAreRefusedEarly) {
  fake_.argument_space = 4096;
  std::string params;
  for (int i = 0; i < 1000; ++i) params += "a ";
  EXPECT_EQ(Launch("cp", params.c_str()).kind, ErrorKind::kArgumentsTooLong);
  EXPECT_TRUE(fake_.spawns.empty());
  fake_.argument_space = 1 << 20;
  EXPECT_EQ(Launch("cp", params.c_str()).kind, ErrorKind::kNone);
  ASSERT_EQ(fake_.spawns.size(), 1u);
  EXPECT_EQ(fake_.spawns[0].argv.size(), 1001u);
}

using ShellRouteTest = FakeOsTest;

// Whatever the length, the shell gets the bytes and gives the answer.
TEST_F(ShellRouteTest, HandsTheStringsOverWhole) {
  struct Row {
    const char* name;
    std::string program;
  };
  const Row rows[] = {
      {"program", "RunDLL32.exe"},
      {"path past MAX_PATH", std::string(1000, 'p')},
      {"magnet link past MAX_PATH",
       "magnet:?xt=urn:btih:" + std::string(300, 'a')},
      {"search past MAX_PATH", "search-ms:query=" + std::string(300, 'q')},
      {"address past 2,083 bytes", "http://" + std::string(5000, 'u')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.launch_result = {ErrorKind::kOther, 1234};
    platform::OsError result =
        LaunchProgram(row.program.c_str(), "a \"b\"", "C:\\dir");
    EXPECT_EQ(result.kind, ErrorKind::kOther);
    EXPECT_EQ(result.code, 1234);
    ASSERT_EQ(fake.launches.size(), 1u);
    EXPECT_EQ(fake.launches[0].name, row.program);
    EXPECT_EQ(fake.launches[0].params, "a \"b\"");
    EXPECT_EQ(fake.launches[0].directory, "C:\\dir");
  }
}

}  // namespace
