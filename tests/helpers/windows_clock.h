// The wall clock as Windows tells it, for the helpers that stamp when they
// started. Wine answers from the host's clock, the one the tests and the
// bench read. Include it first: it picks the Windows API level.
#pragma once

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0602  // GetSystemTimePreciseAsFileTime
#endif
#include <windows.h>

/// Nanoseconds since 1970.
inline unsigned long long WallClockNanoseconds() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  const unsigned long long kEpochTicks = 116444736000000000ULL;  // 1601 to 1970
  return (ticks.QuadPart - kEpochTicks) * 100;
}
