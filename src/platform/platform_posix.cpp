// POSIX calls only; the rules they serve are portable code.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/direct_launch.h"
#include "support/text.h"

extern char** environ;

namespace platform {

const bool kLineFeedEndsInput = true;

namespace {

OsError FromErrno(int error) {
  static constexpr Meaning kMeanings[] = {
      {0, ErrorKind::kNone},
      {ENOENT, ErrorKind::kFileNotFound},
      {ENAMETOOLONG, ErrorKind::kNameTooLong},
      {ELOOP, ErrorKind::kLinkLoop},
      {ENOTDIR, ErrorKind::kPathNotFound},
      {EACCES, ErrorKind::kAccessDenied},
      {EPERM, ErrorKind::kAccessDenied},
      {ENOEXEC, ErrorKind::kNotValidProgram},
      {ENOMEM, ErrorKind::kOutOfMemory},
      {E2BIG, ErrorKind::kArgumentsTooLong},
      {ETXTBSY, ErrorKind::kSharingViolation},
  };
  return Lookup(error, kMeanings);
}

// Descriptors 0 to 2 may be closed when we start: a file that took one
// would be read by the Enter prompt or written by the console.
int KeepOffStandardStreams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// After a call failed with `errno`: whether to try it again, once a
// descriptor left non-blocking by our caller is ready for `events`.
bool TryAgain(int fd, short events) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd ready{fd, events, 0};
  return poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

ReadResult ReadFrom(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t count = read(fd, buffer, size);
    if (count >= 0) return {static_cast<std::size_t>(count), false};
    if (TryAgain(fd, POLLIN)) continue;
    return {0, errno != EPIPE};
  }
}

class PosixFile final : public File {
 public:
  void Attach(int fd) { fd_ = fd; }
  ReadResult Read(char* buffer, std::size_t size) override {
    return ReadFrom(fd_, buffer, size);
  }
  bool Rewind() override { return lseek(fd_, 0, SEEK_SET) == 0; }
  void Close() override { close(fd_); }

 private:
  int fd_ = -1;
};

class NativePlatform final : public Platform, public DirectSystem {
 public:
  const char* name = nullptr;  // argv[0]
  std::size_t launch_limit = 0;
  sigset_t caller_mask;  // as we were started, for the programs we start

  OutputKind StdoutKind() override {
    struct stat info;
    if (fstat(STDOUT_FILENO, &info) != 0) return OutputKind::kUnusable;
    return S_ISCHR(info.st_mode) ? OutputKind::kCharDevice : OutputKind::kOther;
  }

  // The locale as the C library takes it: the first of these set.
  Charset StdoutCharset() override {
    const char* locale = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      locale = std::getenv(variable);
      if (locale && *locale) break;
    }
    bool utf8 = locale && isatty(STDOUT_FILENO) == 1 &&
                (strcasestr(locale, "utf-8") || strcasestr(locale, "utf8"));
    return utf8 ? Charset::kUtf8 : Charset::kEightBit;
  }

  // A pipe or terminal may take part of a write: the rest follows. One
  // left non-blocking is waited on; a failure is not retried.
  bool WriteStdout(const char* data, std::size_t size) override {
    while (size > 0) {
      ssize_t written = write(STDOUT_FILENO, data, size);
      if (written < 0 && TryAgain(STDOUT_FILENO, POLLOUT)) continue;
      if (written <= 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  std::size_t ReadStdin(char* buffer, std::size_t size) override {
    return ReadFrom(STDIN_FILENO, buffer, size).count;
  }

  // The kind is looked at before opening, as opening some devices has
  // effects (a serial line hangs up), and after, as the name may point
  // elsewhere by then; a FIFO swapped in cannot hang a non-blocking open.
  File* OpenFile(const char* name) override {
    struct stat info;
    if (stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd = KeepOffStandardStreams(fd);
    if (fd < 0) return nullptr;
    file_.Attach(fd);
    return &file_;
  }

  bool ListNames(Bytes& names) override {
    DIR* dir = opendir(".");
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
      names.Append(entry->d_name);
      names.Append('\0');
    }
    closedir(dir);
    return true;
  }

  // CLOCK_BOOTTIME counts a suspend; CLOCK_MONOTONIC (before Linux 2.6.39)
  // does not.
  std::uint64_t ClockMs() override {
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
      clock_gettime(CLOCK_MONOTONIC, &now);
    }
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  }

  void SleepMilliseconds(unsigned milliseconds) override {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  std::size_t LaunchLimit() override { return launch_limit; }

  OsError Launch(const char* name, const char* params,
                 const char* directory) override {
    // Allocated to fit however deep (glibc and musl); null when unknown.
    char* working_directory = getcwd(nullptr, 0);
    Surroundings here{working_directory, std::getenv("PATH"), launch_limit,
                      isatty(STDIN_FILENO) == 1};
    OsError result = LaunchDirectly(*this, here, name, params, directory);
    std::free(working_directory);
    return result;
  }

  // The name it was started by, as POSIX programs name themselves. Not
  // /proc/self/exe, which gains " (deleted)" with the file, or is missing.
  std::string_view ModuleFileName() override {
    return name ? BaseName(name, "/") : std::string_view();
  }

  std::uint32_t CodeOffset(const void* address) override {
    auto code = reinterpret_cast<std::uintptr_t>(address);
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
      return static_cast<std::uint32_t>(code);
    }
    return static_cast<std::uint32_t>(
        code - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
  }

  void Exit(int code) override { std::exit(code); }

  PathInfo LookAt(const char* path) override {
    PathInfo file;
    struct stat info;
    if (stat(path, &info) != 0) {
      file.error = FromErrno(errno);
      return file;
    }
    file.device = info.st_dev;
    file.inode = info.st_ino;
    bool regular = S_ISREG(info.st_mode);
    file.kind = regular                 ? FileKind::kRegular
                : S_ISDIR(info.st_mode) ? FileKind::kDirectory
                                        : FileKind::kOther;
    file.executable = regular && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
    return file;
  }

  // Every set-up call counts: without one, the child would start in our
  // directory or session, and be reported as started all the same.
  OsError Start(const StartRequest& request) override {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    int error = posix_spawnattr_init(&attr);
    if (error != 0) return FromErrno(error);
    error = posix_spawn_file_actions_init(&actions);
    if (error == 0) {
      error = Spawn(attr, actions, request);
      posix_spawn_file_actions_destroy(&actions);
    }
    posix_spawnattr_destroy(&attr);
    return FromErrno(error);
  }

 private:
  int Spawn(posix_spawnattr_t& attr, posix_spawn_file_actions_t& actions,
            const StartRequest& request) const {
    // The child changes directory before the exec: a path relative to ours
    // goes through a handle of it.
    int here = -1;
    char handle[32] = "";
    if (request.through_here) {
      here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (here >= 0) here = KeepOffStandardStreams(here);
      if (here < 0) return errno;
      (void)std::snprintf(handle, sizeof handle, "%s%d/", kHandleDirectory,
                          here);
    }
    Bytes through(handle);
    through.Append(request.path);
    int error = posix_spawnattr_setsigmask(&attr, &caller_mask);
    if (error == 0) {
      error = posix_spawnattr_setflags(
          &attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    }
    if (error == 0 && request.directory[0] != '\0') {
      error = posix_spawn_file_actions_addchdir_np(&actions, request.directory);
    }
    // Onto itself, to clear close-on-exec in the child: what runs the
    // program (#!, binfmt_misc) opens it again by that name.
    if (error == 0 && here >= 0) {
      error = posix_spawn_file_actions_adddup2(&actions, here, here);
    }
    // Opened here: a system without it starts the program all the same.
    int null =
        request.detach_input ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    if (error == 0 && null >= 0) {
      error = posix_spawn_file_actions_adddup2(&actions, null, STDIN_FILENO);
    }
    pid_t child;
    if (error == 0) {
      error = posix_spawn(&child, through.c_str(), &actions, &attr,
                          const_cast<char* const*>(request.argv), environ);
    }
    if (here >= 0) close(here);
    if (null >= 0) close(null);
    return error;
  }

  PosixFile file_;
};

NativePlatform g_native;

}  // namespace

ArgumentList InstallNative(int argc, char** argv) {
  // A write to a closed pipe or past a file-size limit fails instead of
  // ending us. Blocked, not ignored: the programs we start get the signals
  // as our caller left them.
  sigset_t ours;
  sigemptyset(&ours);
  sigaddset(&ours, SIGPIPE);
  sigaddset(&ours, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &ours, &g_native.caller_mask);
  // Read once: a line kept to the limit is launched against it too.
  long space = sysconf(_SC_ARG_MAX);
  g_native.launch_limit =
      space > 0 ? static_cast<std::size_t>(space) : std::size_t{1} << 17;
  g_native.name = argc > 0 ? argv[0] : nullptr;
  Install(&g_native);
  return {argc, argv};
}

}  // namespace platform
