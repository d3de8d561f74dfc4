// Test helper: appends how it was started (arguments, or on Windows the raw
// command line, and the working directory) to a file beside itself, named
// after it with ".record" added, so a test can see what was launched. On
// POSIX it also tells what its standard input is, how much its standard
// output file held when it started, which file it is and which signals it
// was started with ignored and blocked. On both it writes down when it
// started, in nanoseconds of the wall clock since 1970.
#ifdef _WIN32
#include "windows_clock.h"
#endif
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#ifndef _WIN32
namespace {

// Taken before anything else, so that the other lines cannot change it.
std::string StdinKind() {
  struct stat info;
  if (fstat(STDIN_FILENO, &info) != 0) return "closed";
  if (S_ISFIFO(info.st_mode)) return "pipe";
  if (S_ISREG(info.st_mode)) return "file";
  if (isatty(STDIN_FILENO)) return "tty";
  char target[64];
  ssize_t size = readlink("/proc/self/fd/0", target, sizeof target - 1);
  if (size > 0 &&
      std::string(target, static_cast<std::size_t>(size)) == "/dev/null") {
    return "/dev/null";
  }
  return "other";
}

// The masks of ignored and blocked signals, in hexadecimal as /proc shows
// them ("sigign MASK" and "sigblk MASK").
std::string SignalMasks() {
  std::string masks;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return masks;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    std::string text(line);
    const char* const kKeys[][2] = {{"SigIgn:", "sigign "},
                                    {"SigBlk:", "sigblk "}};
    for (const auto& key : kKeys) {
      if (text.rfind(key[0], 0) != 0) continue;
      std::string mask = text.substr(std::strlen(key[0]));
      masks += key[1] + mask.substr(mask.find_first_not_of(" \t"));
    }
  }
  (void)std::fclose(status);  // read only: nothing to lose
  return masks;
}

long long StdoutSize() {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  std::string self;
  std::string text;
#ifdef _WIN32
  unsigned long long started = WallClockNanoseconds();
  (void)argc;
  (void)argv;
  char buffer[32768];
  DWORD size = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  self.assign(buffer, size);
  text += "cmdline ";
  text += GetCommandLineA();
  text += "\n";
  size = GetCurrentDirectoryA(sizeof buffer, buffer);
  text += "cwd " + std::string(buffer, size) + "\n";
  text += "realtime " + std::to_string(started) + "\n";
#else
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::string stdin_kind = StdinKind();
  std::string signal_masks = SignalMasks();
  // A soft file-size limit the program was tested under would cut the
  // record.
  rlimit file_size;
  if (getrlimit(RLIMIT_FSIZE, &file_size) == 0) {
    file_size.rlim_cur = file_size.rlim_max;
    setrlimit(RLIMIT_FSIZE, &file_size);
  }
  long long stdout_size = StdoutSize();
  char buffer[65536];
  ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (size <= 0) return 2;
  self.assign(buffer, static_cast<std::size_t>(size));
  for (int i = 1; i < argc; ++i) text += std::string("arg ") + argv[i] + "\n";
  if (!getcwd(buffer, sizeof buffer)) return 2;
  text += std::string("cwd ") + buffer + "\n";
  text += "stdin " + stdin_kind + "\n";
  text += "stdout-size " + std::to_string(stdout_size) + "\n";
  text += signal_masks;
  // Which file runs, whatever its path now leads to.
  struct stat exe;
  if (stat("/proc/self/exe", &exe) != 0) return 2;
  text += "exe " + std::to_string(exe.st_dev) + ":" +
          std::to_string(exe.st_ino) + "\n";
  text += "realtime " +
          std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL +
                         now.tv_nsec) +
          "\n";
#endif
  text += "end\n";
  std::FILE* record = std::fopen((self + ".record").c_str(), "ab");
  if (!record) return 2;
  bool written =
      std::fwrite(text.data(), 1, text.size(), record) == text.size();
  return std::fclose(record) == 0 && written ? 0 : 2;
}
