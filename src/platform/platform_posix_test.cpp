// The real POSIX seam, in a temporary directory of its own.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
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

class PosixPlatformTest : public TempDirTest {
 protected:
  // Ends every child of earlier tests, so that none is left to be seen.
  static void ReapChildren() {
    while (waitpid(-1, nullptr, 0) > 0) {
    }
  }

  // Makes the working directory deeper than the longest path the OS takes;
  // `dir_` stays reachable by its absolute path.
  void EnterDeepDirectory() {
    const std::string part(200, 'd');
    for (int i = 0; i < 25; ++i) {
      ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
      ASSERT_EQ(chdir(part.c_str()), 0);
    }
  }
};

// Opening some files has effects of its own: opening a FIFO releases a
// writer waiting for a reader (as opening a serial line hangs it up). The
// kind is looked at first, so nothing but a regular file is ever opened.
TEST_F(PosixPlatformTest, NeverOpensWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(symlink("fifo", "Tolvarin.ini"), 0);
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, "fifo", IN_OPEN), 0);
  EXPECT_EQ(os_.OpenFile("Tolvarin.ini"), nullptr);
  char event[sizeof(inotify_event) + 256];
  EXPECT_EQ(read(watch, event, sizeof event), -1) << "the FIFO was opened";
  EXPECT_EQ(errno, EAGAIN);
  close(watch);
}

// With a standard stream closed, the settings file must not take its
// descriptor: the Enter prompt would read the rest of the file as typed
// input, or the console write over it.
TEST_F(PosixPlatformTest, SettingsFileKeepsOffStandardStreams) {
  Write("Tolvarin.ini", "0\r\n");
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    SCOPED_TRACE(stream);
    int saved = dup(stream);
    close(stream);
    platform::File* opened = os_.OpenFile("Tolvarin.ini");
    bool took_it = fcntl(stream, F_GETFD) != -1;
    dup2(saved, stream);
    close(saved);
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(took_it);
    // The file's descriptor is not handed to the programs we start.
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (std::filesystem::read_symlink(fd.path(), error) ==
          std::filesystem::path(dir_) / "Tolvarin.ini") {
        int number = std::stoi(fd.path().filename().string());
        EXPECT_NE(fcntl(number, F_GETFD) & FD_CLOEXEC, 0);
      }
    }
    opened->Close();
  }
}

// A pipe takes part of a large write: the rest follows, where it left off,
// into a pipe left non-blocking and drained slowly.
TEST_F(PosixPlatformTest, LargeWriteReachesASlowPipeWhole) {
  std::string text(1 << 20, '\0');
  std::uint32_t state = 12345;
  for (char& byte : text) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t count;
    while ((count = read(ends[0], buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<std::size_t>(count));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  int saved = dup(STDOUT_FILENO);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
  bool written = os_.WriteStdout(text.data(), text.size());
  dup2(saved, STDOUT_FILENO);
  close(saved);
  reader.join();
  close(ends[0]);
  EXPECT_TRUE(written);
  EXPECT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text) << "the bytes differ";
}

// The launch limit is read once: a line kept to it is checked against the
// same value at launch, however the stack limit changes in between.
TEST_F(PosixPlatformTest, LaunchLimitIsReadOnce) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
  const std::size_t limit = os_.LaunchLimit();
  rlimit changed = saved;
  changed.rlim_cur = saved.rlim_cur == (16u << 20) ? 32u << 20 : 16u << 20;
  if (setrlimit(RLIMIT_STACK, &changed) != 0) {
    GTEST_SKIP() << "the stack limit cannot be changed here";
  }
  std::size_t later = os_.LaunchLimit();
  setrlimit(RLIMIT_STACK, &saved);
  EXPECT_EQ(later, limit);
}

// The name the program was started by, whatever became of its file since;
// none to tell for an empty or missing argv[0].
TEST_F(PosixPlatformTest, ModuleFileNameIsTheBaseNameOfTheFirstArgument) {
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
    platform::InstallNative(static_cast<int>(row.argv.size()), argv.data());
    EXPECT_EQ(platform::Os().ModuleFileName(), row.expected);
  }
}

// The OS's reasons, one for each cause, mapped once.
TEST_F(PosixPlatformTest, LaunchTellsWhyNothingStarted) {
  Write("junk",
        "\x7f"
        "ELF not really",
        0755);
  Write("doc.txt", "text");
  // Saved with CR LF line ends: the interpreter is "/bin/sh\r".
  Write("crlf.sh", "#!/bin/sh\r\necho hi\r\n", 0755);
  ASSERT_EQ(symlink("loop2", "loop1"), 0);
  ASSERT_EQ(symlink("loop1", "loop2"), 0);
  const std::string long_name(300, 'n');
  struct Row {
    std::string program;
    std::string directory;
    ErrorKind error;
  };
  const Row rows[] = {
      {dir_ + "/missing", "", ErrorKind::kFileNotFound},
      {dir_ + "/doc.txt/inside", "", ErrorKind::kPathNotFound},
      {dir_ + "/junk", "", ErrorKind::kNotValidProgram},
      {dir_ + "/crlf.sh", "", ErrorKind::kNoInterpreter},
      {"./loop1", "", ErrorKind::kLinkLoop},
      {"loop1", "", ErrorKind::kLinkLoop},
      {"./" + long_name, "", ErrorKind::kNameTooLong},
      {long_name, "", ErrorKind::kNameTooLong},
      {"/bin/sh", dir_ + "/missing", ErrorKind::kPathNotFound},
      {"/bin/sh", dir_ + "/doc.txt", ErrorKind::kPathNotFound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program.substr(0, 40));
    EXPECT_EQ(os_.Launch(row.program.c_str(), "", row.directory.c_str()).kind,
              row.error);
  }
}

// The real launcher end to end: a program found on PATH (an entry relative
// to our directory, an empty one too) or named by a path runs in the
// directory it was given, by the file that was looked at here.
TEST_F(PosixPlatformTest, StartsWhatItFoundHereInTheDirectoryGiven) {
  mkdir("bin", 0755);
  mkdir("work", 0755);
  mkdir("work/bin", 0755);
  const std::string script = "#!/bin/sh\necho \"$0|$PWD|$*\" > " + dir_ +
                             "/out.tmp; mv " + dir_ + "/out.tmp " + dir_ +
                             "/out\n";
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
      {"a path", "/usr/bin", "./here",
       dir_ + "/./here|" + dir_ + "/work|a b\n"},
  };
  const char* path = std::getenv("PATH");
  const std::string saved_path = path ? path : "/usr/bin:/bin";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    unlink("out");
    setenv("PATH", row.path_variable, 1);
    platform::OsError result =
        os_.Launch(row.program, "a \"b\"", (dir_ + "/work").c_str());
    EXPECT_EQ(result.kind, ErrorKind::kNone);
    EXPECT_EQ(WaitForLine(dir_ + "/out"), row.expected);
  }
  setenv("PATH", saved_path.c_str(), 1);
  ReapChildren();
}

// From a directory deeper than the longest path, a relative name goes
// through our directory's handle, which the child keeps: a script's
// interpreter, or a binfmt_misc handler, opens the path it is handed after
// the exec. What is missing there is said as such, not as a long name.
TEST_F(PosixPlatformTest, DeepDirectoryReachesTheFileThroughItsHandle) {
  mkdir("work", 0755);
  const std::string work = dir_ + "/work";
  EnterDeepDirectory();
  // The handle takes the lowest free descriptor.
  int free_fd = open("/dev/null", O_RDONLY);
  close(free_fd);
  const std::string handle = std::to_string(free_fd);
  const std::string report = "[ -e /proc/$$/fd/" + handle +
                             " ] && h=yes || h=no; echo \"$0|$PWD|$h\" > " +
                             dir_ + "/out.tmp; mv " + dir_ + "/out.tmp " +
                             dir_ + "/out\n";
  Write("script", "#!/bin/sh\n" + report, 0755);
  ASSERT_EQ(symlink("/bin/sh", "shell"), 0);
  Write("orphan", "#!/nowhere/sh\n", 0755);
  EXPECT_EQ(os_.Launch("./orphan", "", work.c_str()).kind,
            ErrorKind::kNoInterpreter);
  EXPECT_EQ(os_.Launch("./missing", "", work.c_str()).kind,
            ErrorKind::kFileNotFound);
  struct Row {
    const char* program;
    std::string expected;
  };
  const Row rows[] = {
      {"./script", "/proc/self/fd/" + handle + "/./script|" + work + "|yes\n"},
      {"./shell", "./shell|" + work + "|yes\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    std::filesystem::remove(dir_ + "/out");
    // The shell reads its commands from its standard input, here a pipe.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(write(input[1], report.data(), report.size()),
              static_cast<ssize_t>(report.size()));
    close(input[1]);
    int saved = dup(STDIN_FILENO);
    dup2(input[0], STDIN_FILENO);
    close(input[0]);
    platform::OsError result = os_.Launch(row.program, "", work.c_str());
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_EQ(result.kind, ErrorKind::kNone);
    EXPECT_EQ(WaitForLine(dir_ + "/out"), row.expected);
  }
  ReapChildren();
}

// A set-up call that fails must fail the launch: otherwise the program
// would start in our directory, or tied to our session, as if all was well.
TEST_F(PosixPlatformTest, FailedSpawnSetUpStartsNothing) {
  mkdir("work", 0755);
  const std::string work = dir_ + "/work";
  struct Row {
    const char* call;
    int error;
    ErrorKind kind;
    long code;
  };
  const Row rows[] = {
      {"setsigmask", EINVAL, ErrorKind::kOther, EINVAL},
      {"setflags", EINVAL, ErrorKind::kOther, EINVAL},
      {"addchdir", ENOMEM, ErrorKind::kOutOfMemory, ENOMEM},
      {"adddup2", ENOMEM, ErrorKind::kOutOfMemory, ENOMEM},
  };
  ReapChildren();
  // A script by a relative name from a deep directory, run elsewhere: every
  // set-up call is made.
  EnterDeepDirectory();
  Write("script", "#!/bin/sh\necho started > " + dir_ + "/out\n", 0755);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    g_failing_call = row.call;
    g_failure = row.error;
    platform::OsError result = os_.Launch("./script", "", work.c_str());
    g_failing_call = nullptr;
    EXPECT_EQ(result.kind, row.kind);
    EXPECT_EQ(result.code, row.code);
  }
  // Nothing was started: we have no child at all.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // With nothing failing, the same script runs.
  EXPECT_EQ(os_.Launch("./script", "", work.c_str()).kind, ErrorKind::kNone);
  EXPECT_EQ(WaitForLine(dir_ + "/out"), "started\n");
  ReapChildren();
}

// The launched program is on its own, in a session of its own, so that our
// terminal's hang-up or job control does not reach it; and it gets the
// signals as our caller left them, whatever changed since.
TEST_F(PosixPlatformTest, StartedProgramHasItsOwnSessionAndTheCallersSignals) {
  struct sigaction saved_pipe, saved_size;
  sigaction(SIGPIPE, nullptr, &saved_pipe);
  sigaction(SIGXFSZ, nullptr, &saved_size);
  sigset_t saved_mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &saved_mask);
  // Read by the shell's builtins: a child it forks would show the mask the
  // shell holds while forking.
  Write(
      "status",
      "#!/bin/sh\n{ read -r s < /proc/self/stat; echo \"$s\";"
      " while IFS= read -r l; do echo \"$l\"; done < /proc/self/status; } > " +
          dir_ + "/out.tmp; mv " + dir_ + "/out.tmp " + dir_ + "/out\n",
      0755);
  auto bit = [](int signal) { return 1ull << (signal - 1); };
  struct Row {
    const char* name;
    bool changed;  // SIGPIPE and SIGXFSZ ignored, SIGUSR1 blocked
  };
  for (const Row& row : {Row{"defaults", false}, Row{"changed", true}}) {
    SCOPED_TRACE(row.name);
    for (int signal : {SIGPIPE, SIGXFSZ}) {
      (void)::signal(signal, row.changed ? SIG_IGN : SIG_DFL);
    }
    sigset_t mask;
    sigemptyset(&mask);
    if (row.changed) sigaddset(&mask, SIGUSR1);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    platform::InstallNative(1, &argv0_);  // ignores SIGPIPE and SIGXFSZ
    sigaddset(&mask, SIGUSR2);            // blocked after the start
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    std::filesystem::remove(dir_ + "/out");
    platform::OsError result = os_.Launch((dir_ + "/status").c_str(), "", "");
    pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
    ASSERT_EQ(result.kind, ErrorKind::kNone);

    std::istringstream report(WaitForLine(dir_ + "/out"));
    // /proc/PID/stat: pid (comm) state ppid pgrp session ...
    long pid = 0, parent = 0, group = 0, session = 0;
    std::string comm, state;
    report >> pid >> comm >> state >> parent >> group >> session;
    EXPECT_NE(pid, 0);
    EXPECT_EQ(session, pid);
    unsigned long long ignored = ~0ull, blocked = ~0ull;
    for (std::string line; std::getline(report, line);) {
      if (line.rfind("SigIgn:", 0) == 0)
        ignored = std::stoull(line.substr(7), nullptr, 16);
      if (line.rfind("SigBlk:", 0) == 0)
        blocked = std::stoull(line.substr(7), nullptr, 16);
    }
    EXPECT_EQ(ignored & (bit(SIGPIPE) | bit(SIGXFSZ)),
              row.changed ? bit(SIGPIPE) | bit(SIGXFSZ) : 0u);
    EXPECT_EQ(blocked, row.changed ? bit(SIGUSR1) : 0u);
  }
  sigaction(SIGPIPE, &saved_pipe, nullptr);
  sigaction(SIGXFSZ, &saved_size, nullptr);
  platform::InstallNative(1, &argv0_);
  ReapChildren();
}

// Any execute bit makes a program, whoever's it is: never handed to the
// opener as a document (here there is none), whether it runs for us or not.
TEST_F(PosixPlatformTest, AnyExecuteBitMakesAProgram) {
  struct Row {
    mode_t mode;
    bool program;
  };
  const Row rows[] = {
      {0755, true}, {0744, true}, {0654, true}, {0645, true}, {0644, false}};
  const char* path = std::getenv("PATH");
  const std::string saved_path = path ? path : "/usr/bin:/bin";
  setenv("PATH", "/nowhere", 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    Write("prog", "#!/bin/sh\nexit 0\n", row.mode);
    ErrorKind kind = os_.Launch("./prog", "", "").kind;
    EXPECT_EQ(kind == ErrorKind::kNoAssociation, !row.program)
        << static_cast<int>(kind);
  }
  setenv("PATH", saved_path.c_str(), 1);
  ReapChildren();
}

// Input left non-blocking by whoever started us is waited on: the Enter
// prompt must not take "nothing yet" for the end of input.
TEST_F(PosixPlatformTest, NonBlockingInputIsWaitedOn) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  fcntl(input[0], F_SETFL, fcntl(input[0], F_GETFL) | O_NONBLOCK);
  int saved = dup(STDIN_FILENO);
  dup2(input[0], STDIN_FILENO);
  close(input[0]);
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(input[1], "\r\n", 2), 2);
  });
  char buffer[8];
  std::size_t count = os_.ReadStdin(buffer, sizeof buffer);
  typist.join();
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(input[1]);
  EXPECT_EQ(count, 2u);
}

// A terminal is UTF-8 where its locale names UTF-8 in any spelling, as
// the C library reads the locale from the environment; any other terminal
// reads bytes as 8-bit characters, C1 controls among them.
TEST_F(PosixPlatformTest, TakesUtf8OnATerminalWhoseLocaleSaysSo) {
  struct Row {
    const char* name;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool terminal;
    bool utf8;
  };
  const Row rows[] = {
      {"LANG", nullptr, nullptr, "C.UTF-8", true, true},
      {"another spelling, a modifier", nullptr, nullptr, "de_DE.utf8@euro",
       true, true},
      {"LC_CTYPE before LANG", nullptr, "en_US.UTF-8", "C", true, true},
      {"LC_ALL before both", "C", "en_US.UTF-8", "en_US.UTF-8", true, false},
      {"an empty one is passed over", "", nullptr, "C.UTF-8", true, true},
      {"another character set", nullptr, nullptr, "ru_RU.KOI8-R", true, false},
      {"UTF-8 alone, as ssh brings it", nullptr, "UTF-8", "C", true, true},
      {"any letter case", nullptr, nullptr, "C.uTf-8", true, true},
      {"a modifier after UTF-8", nullptr, nullptr, "en_US.UTF-8@euro", true,
       true},
      {"another UTF", nullptr, nullptr, "en_US.UTF-16", true, false},
      {"none at all", nullptr, nullptr, nullptr, true, false},
      {"a pipe", nullptr, nullptr, "C.UTF-8", false, false},
  };
  int leader = -1;
  int follower = -1;
  ASSERT_EQ(openpty(&leader, &follower, nullptr, nullptr, nullptr), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved_values[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* value = std::getenv(names[i]);
    had[i] = value != nullptr;
    if (value) saved_values[i] = value;
  }
  int saved = dup(STDOUT_FILENO);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const char* values[] = {row.lc_all, row.lc_ctype, row.lang};
    for (int i = 0; i < 3; ++i) {
      values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    }
    dup2(row.terminal ? follower : pipe_ends[1], STDOUT_FILENO);
    platform::Charset charset = os_.StdoutCharset();
    dup2(saved, STDOUT_FILENO);
    EXPECT_EQ(charset, row.utf8 ? platform::Charset::kUtf8
                                : platform::Charset::kEightBit);
  }
  for (int i = 0; i < 3; ++i) {
    had[i] ? setenv(names[i], saved_values[i].c_str(), 1) : unsetenv(names[i]);
  }
  for (int fd : {saved, leader, follower, pipe_ends[0], pipe_ends[1]}) {
    close(fd);
  }
}

// Runs `body` in a child with a mount namespace of its own (and a user
// namespace where we are not root), so that it may mount over what it
// likes; its exit code, or -1 when no namespace could be had.
int InMountNamespace(const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) {
    int flags = CLONE_NEWNS | (geteuid() == 0 ? 0 : CLONE_NEWUSER);
    if (unshare(flags) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      _exit(125);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return -2;
  return WEXITSTATUS(status) == 125 ? -1 : WEXITSTATUS(status);
}

// A program on a noexec mount is refused as a shell refuses it; it is not
// handed to the opener as a document.
TEST_F(PosixPlatformTest, ProgramOnANoexecMountIsRefused) {
  mkdir("noexec", 0755);
  int code = InMountNamespace([&] {
    if (mount("none", "noexec", "tmpfs", MS_NOEXEC, nullptr) != 0) return 125;
    Write("noexec/prog", "#!/bin/sh\nexit 0\n", 0755);
    setenv("PATH", "/nowhere", 1);  // no opener to be handed it
    platform::OsError result = os_.Launch("./noexec/prog", "", "");
    return result.kind == ErrorKind::kAccessDenied ? 0 : 1;
  });
  if (code == -1) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(code, 0);
}

// Without a /dev/null (a chroot, a container without /dev), a program
// started from a terminal keeps the input it has instead of failing.
TEST_F(PosixPlatformTest, StartsWithoutDevNull) {
  int leader = -1;
  int follower = -1;
  ASSERT_EQ(openpty(&leader, &follower, nullptr, nullptr, nullptr), 0);
  const std::string out = dir_ + "/out";
  int code = InMountNamespace([&] {
    if (mount("none", "/dev", "tmpfs", 0, nullptr) != 0) return 125;
    dup2(follower, STDIN_FILENO);
    Write("prog", "#!/bin/sh\necho started > " + out + "\n", 0755);
    platform::OsError result = os_.Launch("./prog", "", "");
    return result.kind == ErrorKind::kNone && WaitForLine(out) == "started\n"
               ? 0
               : 1;
  });
  close(leader);
  close(follower);
  if (code == -1) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(code, 0);
}

}  // namespace
