// Launched by the program in the countdown bench: appends the wall-clock
// time it started at, in nanoseconds since 1970, to a file beside itself
// named after it with ".stamp" added. The bench compares that with the time
// "...execution!" showed on its terminal: how long the OS took to start the
// launched program. Built for Linux and, by hand, for Windows.
#ifdef _WIN32
#include "../tests/helpers/windows_clock.h"
#endif
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

int main() {
  std::string self;
  unsigned long long now;
#ifdef _WIN32
  now = WallClockNanoseconds();
  char buffer[32768];
  DWORD size = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  self.assign(buffer, size);
#else
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  now = static_cast<unsigned long long>(ts.tv_sec) * 1000000000ULL +
        static_cast<unsigned long long>(ts.tv_nsec);
  char buffer[65536];
  ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (size <= 0) return 2;
  self.assign(buffer, static_cast<std::size_t>(size));
#endif
  std::FILE* stamp = std::fopen((self + ".stamp").c_str(), "ab");
  if (!stamp) return 2;
  bool written = std::fprintf(stamp, "%llu\n", now) > 0;
  return std::fclose(stamp) == 0 && written ? 0 : 2;
}
