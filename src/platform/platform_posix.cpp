// POSIX calls only; no decisions here.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/native_platform.h"
#include "support/digits.h"
#include "support/view.h"

extern char** environ;

namespace platform {
namespace {

OsError FromErrno(int error) {
  switch (error) {
    case 0:
      return {};
    case ENOENT:
      return {ErrorKind::kFileNotFound, error};
    case ENAMETOOLONG:
      return {ErrorKind::kNameTooLong, error};
    case ENOTDIR:
      return {ErrorKind::kPathNotFound, error};
    case EACCES:
    case EPERM:
      return {ErrorKind::kAccessDenied, error};
    case ENOEXEC:
      return {ErrorKind::kNotValidProgram, error};
    case ENOMEM:
      return {ErrorKind::kOutOfMemory, error};
    case E2BIG:
      return {ErrorKind::kArgumentsTooLong, error};
    default:
      return {ErrorKind::kOther, error};
  }
}

bool IsRegularFile(const char* name) {
  struct stat info;
  return stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

// Descriptors 0 to 2 may be closed when we start; a file that took one of
// them would be read by the Enter prompt or written by the console.
int KeepOffStandardStreams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// Looks at the kind before opening, since opening some devices has side
// effects (a serial line hangs up, a tape rewinds), and again after, since
// the name may point elsewhere by then. O_NONBLOCK: a FIFO swapped in
// cannot hang the open.
int OpenRegular(const char* name) {
  struct stat info;
  if (stat(name, &info) != 0) return -1;
  if (!S_ISREG(info.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return KeepOffStandardStreams(fd);
}

// The first name in byte order that matches `name` in any ASCII case and
// is a regular file.
bool FindRegularIgnoringCase(const char* name, Bytes& best) {
  DIR* dir = opendir(".");
  if (!dir) return false;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name) == 0 &&
        (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0) &&
        IsRegularFile(entry->d_name)) {
      best.Clear();
      best.Append(entry->d_name);
    }
  }
  closedir(dir);
  return !best.empty();
}

ReadResult ReadFrom(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t count = read(fd, buffer, size);
    if (count >= 0) return {static_cast<std::size_t>(count), false};
    if (errno == EINTR) continue;
    if (errno == EPIPE) return {};
    return {0, true};
  }
}

}  // namespace

void IgnoreFailedWriteSignals() {
  // Nothing to do if it fails: a failed write would then end the process,
  // as it did before.
  (void)signal(SIGPIPE, SIG_IGN);
  (void)signal(SIGXFSZ, SIG_IGN);
}

void EndFaultsWithoutDialog() {}

NativePlatform::NativePlatform(int argc, char** argv)
    : arguments_{argc, argv} {}

ArgumentList NativePlatform::Arguments() { return arguments_; }

OutputKind NativePlatform::StdoutKind() {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0) return OutputKind::kUnusable;
  return S_ISCHR(info.st_mode) ? OutputKind::kCharDevice : OutputKind::kOther;
}

// A pipe or terminal may take part of a write, and counts what it took in
// bytes: the rest follows, a failure is not retried.
bool NativePlatform::WriteStdout(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

ReadResult NativePlatform::ReadStdin(char* buffer, std::size_t size) {
  return ReadFrom(STDIN_FILENO, buffer, size);
}

bool NativePlatform::LineFeedEndsInput() { return true; }

File NativePlatform::OpenSettingsFile(const char* name) {
  int fd = OpenRegular(name);
  if (fd < 0 && errno == ENOENT) {
    Bytes other;
    if (FindRegularIgnoringCase(name, other)) fd = OpenRegular(other.c_str());
  }
  if (fd < 0) return File();
  return File(*this, fd);
}

ReadResult NativePlatform::ReadFromFile(FileHandle file, char* buffer,
                                        std::size_t size) {
  return ReadFrom(static_cast<int>(file), buffer, size);
}

bool NativePlatform::RewindFile(FileHandle file) {
  return lseek(static_cast<int>(file), 0, SEEK_SET) == 0;
}

void NativePlatform::CloseFile(FileHandle file) {
  close(static_cast<int>(file));
}

// CLOCK_BOOTTIME goes on while the machine is suspended, as the Windows
// clocks do; CLOCK_MONOTONIC stops. Kernels before 2.6.39 lack it.
ClockReading NativePlatform::ReadClocks() {
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
    clock_gettime(CLOCK_MONOTONIC, &now);
  }
  std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                     static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  return {ms, static_cast<std::uint32_t>(ms)};
}

void NativePlatform::SleepMilliseconds(unsigned milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace {

class PosixSpawner final : public Spawner {
 public:
  FileInfo LookAt(const char* path) override {
    FileInfo file;
    struct stat info;
    if (stat(path, &info) != 0) {
      file.error = FromErrno(errno);
      return file;
    }
    if (S_ISREG(info.st_mode)) {
      file.kind = FileKind::kRegular;
      file.executable = access(path, X_OK) == 0;
    } else {
      file.kind =
          S_ISDIR(info.st_mode) ? FileKind::kDirectory : FileKind::kOther;
    }
    return file;
  }

  bool CurrentDirectory(Bytes& path) override {
    char small[4096];
    if (getcwd(small, sizeof small)) {
      path.Append(small);
      return true;
    }
    for (std::size_t size = 2 * sizeof small; errno == ERANGE; size *= 2) {
      Array<char> large(size);
      if (getcwd(large.data(), size)) {
        path.Append(large.data());
        return true;
      }
    }
    return false;
  }

  const char* Environment(const char* name) override {
    return std::getenv(name);
  }

  std::size_t ArgumentSpace() override {
    long space = sysconf(_SC_ARG_MAX);
    return space > 0 ? static_cast<std::size_t>(space)
                     : static_cast<std::size_t>(-1);
  }

  OsError Spawn(const char* path, char* const* argv,
                const char* directory) override {
    // The child changes to `directory` before it starts the program, so a
    // relative path goes through a handle of our directory, which execve
    // resolves before the handle closes on exec.
    Handle here;
    Bytes through;
    if (path[0] != '/' && directory[0] != '\0') {
      int fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return FromErrno(errno);
      here.fd = KeepOffStandardStreams(fd);
      if (here.fd < 0) return FromErrno(errno);
      char number[10];
      char* digits = WriteDecimalBefore(static_cast<std::uint32_t>(here.fd),
                                        number + sizeof number);
      through.Append("/proc/self/fd/");
      through.Append(std::string_view(
          digits, static_cast<std::size_t>(number + sizeof number - digits)));
      through.Append('/');
      through.Append(path);
      path = through.c_str();
    }
    posix_spawnattr_t attr;
    int error = posix_spawnattr_init(&attr);
    if (error != 0) return FromErrno(error);
    posix_spawn_file_actions_t actions;
    error = posix_spawn_file_actions_init(&actions);
    if (error == 0) {
      // A script's interpreter opens the path it is given after the exec:
      // for it the handle stays open, as fexecve leaves it for scripts.
      int keep = here.fd >= 0 && IsScript(path) ? here.fd : -1;
      error = PrepareSpawn(attr, actions, directory, keep);
      pid_t child;
      if (error == 0) {
        error = posix_spawn(&child, path, &actions, &attr, argv, environ);
      }
      posix_spawn_file_actions_destroy(&actions);
    }
    posix_spawnattr_destroy(&attr);
    return FromErrno(error);
  }

 private:
  struct Handle {
    int fd = -1;
    ~Handle() {
      if (fd >= 0) close(fd);
    }
  };

  static bool IsScript(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    char start[2];
    bool script = read(fd, start, 2) == 2 && start[0] == '#' && start[1] == '!';
    close(fd);
    return script;
  }

  // Every set-up call counts: without one, the child would start in our
  // directory or in our session, and be reported as started all the same.
  static int PrepareSpawn(posix_spawnattr_t& attr,
                          posix_spawn_file_actions_t& actions,
                          const char* directory, int keep_open) {
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t ignored_here;
    sigemptyset(&ignored_here);
    sigaddset(&ignored_here, SIGPIPE);
    sigaddset(&ignored_here, SIGXFSZ);
    int error = posix_spawnattr_setsigmask(&attr, &no_signals);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attr, &ignored_here);
    if (error == 0) {
      error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID |
                                                  POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETSIGDEF);
    }
    if (error == 0 && directory[0] != '\0') {
      error = posix_spawn_file_actions_addchdir_np(&actions, directory);
    }
    // Onto itself: clears close-on-exec in the child only.
    if (error == 0 && keep_open >= 0) {
      error = posix_spawn_file_actions_adddup2(&actions, keep_open, keep_open);
    }
    return error;
  }
};

PosixSpawner g_spawner;

}  // namespace

Shell* NativePlatform::GetShell() { return nullptr; }

Spawner* NativePlatform::GetSpawner() { return &g_spawner; }

// The name it was started by, as POSIX programs name themselves in their
// messages. Not /proc/self/exe: that link gains " (deleted)" once the file
// is removed during the run, needs a buffer, and is missing without /proc.
std::string_view NativePlatform::ModuleFileName() {
  if (arguments_.count < 1) return {};
  return BaseName(arguments_.values[0], "/");
}

std::uint32_t NativePlatform::CodeOffset(const void* address) {
  auto code = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
    return static_cast<std::uint32_t>(code);
  }
  return static_cast<std::uint32_t>(
      code - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
}

void NativePlatform::Exit(int code) { std::exit(code); }

}  // namespace platform
