// Numbers written without printf, which would double the Windows exe; no
// allocation, so the last-resort report and the fault line can use them.
#pragma once

#include <cstdint>

/// Writes `value` as eight uppercase hexadecimal digits at `out`.
inline void WriteHex8(std::uint32_t value, char* out) {
  for (int i = 7; i >= 0; --i, value >>= 4) {
    out[i] = "0123456789ABCDEF"[value & 0xF];
  }
}

/// Writes `value` in decimal so that it ends just before `end`, which must
/// have ten bytes of room before it; returns where the digits start.
inline char* WriteDecimalBefore(std::uint32_t value, char* end) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  return end;
}
