// The launch route on the real POSIX platform, in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "launch/launch_route.h"
#include "temp_dir.h"

namespace {

using platform::ErrorKind;

using RealLaunchRouteTest = TempDirTest;

// The real launcher end to end: PATH entries relative to our directory
// (an empty one too) find the program here, and it runs in the directory
// it was given, started by the path that was looked at.
TEST_F(RealLaunchRouteTest, FindsOnPathAndStartsInItsDirectory) {
  mkdir("bin", 0755);
  mkdir("work", 0755);
  mkdir("work/bin", 0755);
  const std::string script =
      "#!/bin/sh\necho \"$0|$PWD|$*\" > " + dir_ + "/out\n";
  Write("bin/tool", script, 0755);
  Write("here", script, 0755);
  // Same names under the directory: never to be started.
  Write("work/bin/tool", "#!/bin/sh\necho wrong > " + dir_ + "/out\n", 0755);
  Write("work/here", "#!/bin/sh\necho wrong > " + dir_ + "/out\n", 0755);
  struct Row {
    const char* name;
    const char* path_variable;
    const char* program;
    std::string expected;
  };
  const Row rows[] = {
      {"relative entry", "bin:/usr/bin", "tool",
       dir_ + "/bin/tool|" + dir_ + "/work|a b\n"},
      {"empty entry", "/usr/bin::", "here",
       dir_ + "/./here|" + dir_ + "/work|a b\n"},
  };
  const char* path = std::getenv("PATH");
  const std::string saved_path = path ? path : "/usr/bin:/bin";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    unlink("out");
    setenv("PATH", row.path_variable, 1);
    platform::OsError result =
        LaunchProgram(row.program, "a \"b\"", (dir_ + "/work").c_str());
    EXPECT_EQ(result.kind, ErrorKind::kNone);
    EXPECT_EQ(WaitForLine(dir_ + "/out"), row.expected);
  }
  setenv("PATH", saved_path.c_str(), 1);
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace
