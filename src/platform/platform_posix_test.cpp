// The real POSIX seam, in a temporary directory of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace {

using platform::ErrorKind;
using platform::FileKind;

class PosixPlatformTest : public TempDirTest {
 protected:
  // What the settings file that opens holds, or "(none)".
  std::string OpenedText() {
    platform::File file = os_.OpenSettingsFile("Tolvarin.ini");
    if (!file.IsOpen()) return "(none)";
    char buffer[64];
    ReadResult read = file.Read(buffer, sizeof buffer);
    return std::string(buffer, read.count);
  }
};

TEST_F(PosixPlatformTest, OpensTheSettingsFileByItsRules) {
  struct Row {
    const char* name;
    void (*make)();
    std::string expected;
  };
  const Row rows[] = {
      {"exact name", [] { Write("Tolvarin.ini", "exact"); }, "exact"},
      {"another letter case", [] { Write("tOLVARIN.INI", "other"); }, "other"},
      {"exact name before another case",
       [] {
         Write("TOLVARIN.INI", "upper");
         Write("Tolvarin.ini", "exact");
       },
       "exact"},
      {"first match in byte order",
       [] {
         Write("tolvarin.ini", "lower");
         Write("TOLVARIN.ini", "upper");
       },
       "upper"},
      {"a directory in another case does not hide a file",
       [] {
         mkdir("TOLVARIN.INI", 0755);
         Write("tolvarin.ini", "file");
       },
       "file"},
      {"a directory", [] { mkdir("Tolvarin.ini", 0755); }, "(none)"},
      {"a FIFO, not waited on", [] { mkfifo("Tolvarin.ini", 0644); }, "(none)"},
      {"a dangling link",
       [] { EXPECT_EQ(symlink("nowhere", "Tolvarin.ini"), 0); }, "(none)"},
      {"a link to a device",
       [] { EXPECT_EQ(symlink("/dev/null", "Tolvarin.ini"), 0); }, "(none)"},
      {"a link to a file",
       [] {
         Write("real.ini", "linked");
         EXPECT_EQ(symlink("real.ini", "Tolvarin.ini"), 0);
       },
       "linked"},
      {"nothing", [] {}, "(none)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    row.make();
    EXPECT_EQ(OpenedText(), row.expected);
  }
}

// Opening some files has effects of its own: opening a FIFO releases a
// writer waiting for a reader (as opening a serial line hangs it up). The
// kind is looked at first, so nothing but a regular file is ever opened.
TEST_F(PosixPlatformTest, NeverOpensWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(symlink("fifo", "Tolvarin.ini"), 0);
  std::atomic<bool> writer_opened{false};
  std::thread writer([&] {
    int fd = open("fifo", O_WRONLY);  // waits for a reader
    writer_opened = true;
    if (fd >= 0) close(fd);
  });
  EXPECT_FALSE(os_.OpenSettingsFile("Tolvarin.ini").IsOpen());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(writer_opened);
  int reader = open("fifo", O_RDONLY);  // lets the writer go
  writer.join();
  close(reader);
}

// With standard input closed, the settings file must not become it: the
// Enter prompt would read the rest of the file as typed input.
TEST_F(PosixPlatformTest, SettingsFileKeepsOffStandardStreams) {
  Write("Tolvarin.ini", "0\r\n");
  int saved = dup(STDIN_FILENO);
  close(STDIN_FILENO);
  platform::File file = os_.OpenSettingsFile("Tolvarin.ini");
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_GT(file.Handle(), 2);
  EXPECT_NE(fcntl(static_cast<int>(file.Handle()), F_GETFD) & FD_CLOEXEC, 0);
}

// The name the program was started by, whatever became of its file since;
// none to tell for an empty or missing argv[0].
TEST(PosixModuleFileNameTest, IsTheBaseNameOfTheFirstArgument) {
  struct Row {
    const char* name;
    std::vector<const char*> argv;
    std::string_view expected;
  };
  const Row rows[] = {
      {"a path", {"/usr/local/bin/tolvarin", "x"}, "tolvarin"},
      {"relative", {"./tol:va\\r"}, "tol:va\\r"},
      {"a file removed since", {"/nowhere/gone"}, "gone"},
      {"bare name", {"delay"}, "delay"},
      {"empty", {""}, ""},
      {"ends in a slash", {"dir/"}, ""},
      {"no arguments at all", {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<char*> argv;
    for (const char* arg : row.argv) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    platform::NativePlatform os(static_cast<int>(row.argv.size()), argv.data());
    EXPECT_EQ(os.ModuleFileName(), row.expected);
  }
}

TEST_F(PosixPlatformTest, LooksAtFilesAndTellsWhy) {
  Write("doc.txt", "text");
  Write("tool", "#!/bin/sh\n", 0755);
  mkdir("sub", 0755);
  struct Row {
    const char* path;
    FileKind kind;
    bool executable;
    ErrorKind error;
  };
  const Row rows[] = {
      {"doc.txt", FileKind::kRegular, false, ErrorKind::kNone},
      {"tool", FileKind::kRegular, true, ErrorKind::kNone},
      {"sub", FileKind::kDirectory, false, ErrorKind::kNone},
      {"/dev/null", FileKind::kOther, false, ErrorKind::kNone},
      {"missing", FileKind::kMissing, false, ErrorKind::kFileNotFound},
      {"doc.txt/inside", FileKind::kMissing, false, ErrorKind::kPathNotFound},
      {"", FileKind::kMissing, false, ErrorKind::kFileNotFound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    platform::FileInfo info = os_.GetSpawner()->LookAt(row.path);
    EXPECT_EQ(info.kind, row.kind);
    EXPECT_EQ(info.executable, row.executable);
    EXPECT_EQ(info.error.kind, row.error);
  }
}

TEST_F(PosixPlatformTest, SpawnStartsInTheDirectoryGiven) {
  mkdir("work", 0755);
  char sh[] = "sh";
  char c[] = "-c";
  std::string command = "echo \"$PWD|$0|$1\" > " + dir_ + "/out";
  char* argv[] = {sh, c, command.data(), argv0_, nullptr};
  EXPECT_EQ(
      os_.GetSpawner()->Spawn("/bin/sh", argv, (dir_ + "/work").c_str()).kind,
      ErrorKind::kNone);
  EXPECT_EQ(WaitForLine(dir_ + "/out"), dir_ + "/work|tolvarin|\n");
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

TEST_F(PosixPlatformTest, SpawnTellsWhyAProgramDidNotStart) {
  Write("plain", "#!/bin/sh\n", 0644);
  Write("junk",
        "\x7f"
        "ELF not really",
        0755);
  char* argv[] = {argv0_, nullptr};
  struct Row {
    const char* path;
    ErrorKind error;
  };
  const Row rows[] = {
      {"missing", ErrorKind::kFileNotFound},
      {"plain", ErrorKind::kAccessDenied},
      {"junk", ErrorKind::kNotValidProgram},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(
        os_.GetSpawner()->Spawn((dir_ + "/" + row.path).c_str(), argv, "").kind,
        row.error);
  }
}

}  // namespace
