// Test helper (POSIX): a library a test preloads into the program
// (LD_PRELOAD) to put it where the machine rarely goes by itself.
//
// TOLVARIN_CLOCK_BACK_MS=N: from half a second after its first call on,
// clock_gettime reads CLOCK_BOOTTIME and CLOCK_MONOTONIC N milliseconds
// back, as a clock that steps back during the countdown would. By time, not
// by calls: a sanitizer's runtime reads the clock too before the program.
//
// TOLVARIN_SPAWN_LOG=PATH: each posix_spawn, posix_spawnp or exec call first
// appends "spawn PID stdout-size N" to PATH, N being the size of standard
// output when that is a regular file (else -1): what the program had
// written out at the moment it started another.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int clock_gettime(clockid_t clock, struct timespec* now) {
  static int (*real)(clockid_t, struct timespec*);
  static long long first_call_ns;
  if (!real) {
    real =
        (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  }
  int result = real(clock, now);
  const char* back = getenv("TOLVARIN_CLOCK_BACK_MS");
  if (result != 0 || !back ||
      (clock != CLOCK_BOOTTIME && clock != CLOCK_MONOTONIC)) {
    return result;
  }
  struct timespec since;
  real(CLOCK_MONOTONIC, &since);
  long long since_ns = (long long)since.tv_sec * 1000000000LL + since.tv_nsec;
  long long unset = 0;
  __atomic_compare_exchange_n(&first_call_ns, &unset, since_ns, 0,
                              __ATOMIC_RELAXED, __ATOMIC_RELAXED);
  if (since_ns - first_call_ns < 500000000LL) return result;
  long long ns = (long long)now->tv_sec * 1000000000LL + now->tv_nsec -
                 strtoll(back, NULL, 10) * 1000000LL;
  if (ns < 0) ns = 0;
  now->tv_sec = (time_t)(ns / 1000000000LL);
  now->tv_nsec = (long)(ns % 1000000000LL);
  return result;
}

static void LogSpawn(void) {
  const char* log = getenv("TOLVARIN_SPAWN_LOG");
  if (!log) return;
  struct stat info;
  long long size = -1;
  if (fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
    size = (long long)info.st_size;
  }
  char line[96];
  int length = snprintf(line, sizeof line, "spawn %ld stdout-size %lld\n",
                        (long)getpid(), size);
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)length) != length) {
    // Nothing to do: the test then finds no line and says so.
  }
  close(fd);
}

#define NEXT(name) ((__typeof__(&(name)))dlsym(RTLD_NEXT, #name))

int posix_spawn(pid_t* pid, const char* path,
                const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attr, char* const argv[],
                char* const envp[]) {
  LogSpawn();
  return NEXT(posix_spawn)(pid, path, actions, attr, argv, envp);
}

int posix_spawnp(pid_t* pid, const char* file,
                 const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attr, char* const argv[],
                 char* const envp[]) {
  LogSpawn();
  return NEXT(posix_spawnp)(pid, file, actions, attr, argv, envp);
}

int execve(const char* path, char* const argv[], char* const envp[]) {
  LogSpawn();
  return NEXT(execve)(path, argv, envp);
}

int execv(const char* path, char* const argv[]) {
  LogSpawn();
  return NEXT(execv)(path, argv);
}

int execvp(const char* file, char* const argv[]) {
  LogSpawn();
  return NEXT(execvp)(file, argv);
}

int execvpe(const char* file, char* const argv[], char* const envp[]) {
  LogSpawn();
  return NEXT(execvpe)(file, argv, envp);
}

int fexecve(int fd, char* const argv[], char* const envp[]) {
  LogSpawn();
  return NEXT(fexecve)(fd, argv, envp);
}
