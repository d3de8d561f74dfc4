// The real POSIX seam, in a temporary directory of its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace {

// The spawn set-up call to fail, and with which error; none when null.
const char* g_failing_call = nullptr;
int g_failure = 0;

bool Fails(const char* call) {
  return g_failing_call && std::strcmp(g_failing_call, call) == 0;
}

}  // namespace

// These come before the C library's in this binary, so a test can make any
// set-up call fail as it would when memory runs out.
#define NEXT(call) reinterpret_cast<decltype(&(call))>(dlsym(RTLD_NEXT, #call))

extern "C" int posix_spawnattr_setsigmask(posix_spawnattr_t* attr,
                                          const sigset_t* mask) noexcept {
  if (Fails("setsigmask")) return g_failure;
  return NEXT(posix_spawnattr_setsigmask)(attr, mask);
}

extern "C" int posix_spawnattr_setsigdefault(posix_spawnattr_t* attr,
                                             const sigset_t* mask) noexcept {
  if (Fails("setsigdefault")) return g_failure;
  return NEXT(posix_spawnattr_setsigdefault)(attr, mask);
}

extern "C" int posix_spawnattr_setflags(posix_spawnattr_t* attr,
                                        short flags) noexcept {
  if (Fails("setflags")) return g_failure;
  return NEXT(posix_spawnattr_setflags)(attr, flags);
}

extern "C" int posix_spawn_file_actions_addchdir_np(
    posix_spawn_file_actions_t* actions, const char* path) noexcept {
  if (Fails("addchdir")) return g_failure;
  return NEXT(posix_spawn_file_actions_addchdir_np)(actions, path);
}

extern "C" int posix_spawn_file_actions_adddup2(
    posix_spawn_file_actions_t* actions, int fd, int new_fd) noexcept {
  if (Fails("adddup2")) return g_failure;
  return NEXT(posix_spawn_file_actions_adddup2)(actions, fd, new_fd);
}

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

// A relative path names a file from our directory even when the child is
// to run elsewhere, as it does when our own path is too long to spell out.
// A script's interpreter is handed a path through our directory's handle,
// so it keeps the handle; a program does not.
TEST_F(PosixPlatformTest, RelativePathIsTakenFromOurDirectory) {
  mkdir("work", 0755);
  const std::string report =
      "h=no; for f in /proc/$$/fd/*; do"
      " [ \"$(readlink \"$f\")\" = " +
      dir_ + " ] && h=yes; done; echo \"$PWD|$h\" > " + dir_ + "/out.tmp; mv " +
      dir_ + "/out.tmp " + dir_ + "/out\n";
  Write("script", "#!/bin/sh\n" + report, 0755);
  ASSERT_EQ(symlink("/bin/sh", "shell"), 0);
  for (const char* name : {"work/script", "work/shell"}) {
    Write(name, "#!/bin/sh\necho wrong > " + dir_ + "/out\n", 0755);
  }
  char sh[] = "sh";
  char c[] = "-c";
  std::string command = report;
  struct Row {
    const char* path;
    std::vector<char*> argv;
    std::string expected;
  };
  const Row rows[] = {
      {"script", {sh, nullptr}, dir_ + "/work|yes\n"},
      {"shell", {sh, c, command.data(), nullptr}, dir_ + "/work|no\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    unlink("out");
    EXPECT_EQ(os_.GetSpawner()
                  ->Spawn(row.path, row.argv.data(), (dir_ + "/work").c_str())
                  .kind,
              ErrorKind::kNone);
    EXPECT_EQ(WaitForLine(dir_ + "/out"), row.expected);
  }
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

// A set-up call that fails must fail the launch: otherwise the program
// would start in our directory, or tied to our session, as if all was well.
TEST_F(PosixPlatformTest, FailedSpawnSetUpStartsNothing) {
  mkdir("work", 0755);
  struct Row {
    const char* call;
    int error;
    ErrorKind kind;
    long code;
  };
  const Row rows[] = {
      {"setsigmask", EINVAL, ErrorKind::kOther, EINVAL},
      {"setsigdefault", EINVAL, ErrorKind::kOther, EINVAL},
      {"setflags", EINVAL, ErrorKind::kOther, EINVAL},
      {"addchdir", ENOMEM, ErrorKind::kOutOfMemory, ENOMEM},
      {"adddup2", ENOMEM, ErrorKind::kOutOfMemory, ENOMEM},
  };
  // A script by a relative path, run elsewhere: every set-up call is made.
  Write("script", "#!/bin/sh\necho started > " + dir_ + "/out\n", 0755);
  char* argv[] = {argv0_, nullptr};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    g_failing_call = row.call;
    g_failure = row.error;
    platform::OsError result =
        os_.GetSpawner()->Spawn("script", argv, (dir_ + "/work").c_str());
    g_failing_call = nullptr;
    EXPECT_EQ(result.kind, row.kind);
    EXPECT_EQ(result.code, row.code);
  }
  // Anything started would have written by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists("out"));
  // With nothing failing, the same script runs.
  EXPECT_EQ(
      os_.GetSpawner()->Spawn("script", argv, (dir_ + "/work").c_str()).kind,
      ErrorKind::kNone);
  EXPECT_EQ(WaitForLine(dir_ + "/out"), "started\n");
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// The launched program is on its own: a session of its own, so that our
// terminal's hang-up or job control does not reach it, and the default
// handling of the signals we ignore or block.
TEST_F(PosixPlatformTest, SpawnedProgramHasItsOwnSessionAndDefaultSignals) {
  struct sigaction saved_pipe, saved_size;
  sigaction(SIGPIPE, nullptr, &saved_pipe);
  sigaction(SIGXFSZ, nullptr, &saved_size);
  platform::IgnoreFailedWriteSignals();
  sigset_t blocked, saved_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask);

  char sh[] = "sh";
  char c[] = "-c";
  // Read by the shell's builtins: a child it forks would show the mask the
  // shell holds while forking.
  std::string command =
      "{ read -r s < /proc/self/stat; echo \"$s\";"
      " while IFS= read -r l; do echo \"$l\"; done < /proc/self/status; } > " +
      dir_ + "/out.tmp; mv " + dir_ + "/out.tmp " + dir_ + "/out";
  char* argv[] = {sh, c, command.data(), nullptr};
  platform::OsError result = os_.GetSpawner()->Spawn("/bin/sh", argv, "");

  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  sigaction(SIGPIPE, &saved_pipe, nullptr);
  sigaction(SIGXFSZ, &saved_size, nullptr);
  ASSERT_EQ(result.kind, ErrorKind::kNone);

  std::istringstream report(WaitForLine(dir_ + "/out"));
  // /proc/PID/stat: pid (comm) state ppid pgrp session ...
  long pid = 0, parent = 0, group = 0, session = 0;
  std::string comm, state;
  report >> pid >> comm >> state >> parent >> group >> session;
  EXPECT_NE(pid, 0);
  EXPECT_EQ(session, pid);
  unsigned long long ignored = ~0ull, blocked_there = ~0ull;
  for (std::string line; std::getline(report, line);) {
    if (line.rfind("SigIgn:", 0) == 0)
      ignored = std::stoull(line.substr(7), nullptr, 16);
    if (line.rfind("SigBlk:", 0) == 0)
      blocked_there = std::stoull(line.substr(7), nullptr, 16);
  }
  auto bit = [](int signal) { return 1ull << (signal - 1); };
  EXPECT_EQ(ignored & (bit(SIGPIPE) | bit(SIGXFSZ)), 0u);
  EXPECT_EQ(blocked_there, 0u);
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace
