// Text without the standard library's throwing or allocating calls: byte
// views cut without substr, and numbers written without printf, which
// would double the Windows exe. The last-resort report and the fault line
// use them when memory may be gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/// DOS's end of text, in a file and typed at a prompt alike.
constexpr char kCtrlZ = 0x1A;

/// The first `count` bytes of `text`, or all of it when it is shorter.
inline std::string_view Head(std::string_view text, std::size_t count) {
  return std::string_view(text.data(),
                          count < text.size() ? count : text.size());
}

/// What follows the first `count` bytes of `text`; empty when it is shorter.
inline std::string_view After(std::string_view text, std::size_t count) {
  return count < text.size()
             ? std::string_view(text.data() + count, text.size() - count)
             : std::string_view();
}

/// The file name of `path`: what follows the last of `separators`, all of
/// it when it has none.
inline std::string_view BaseName(std::string_view path,
                                 std::string_view separators) {
  std::size_t last = path.find_last_of(separators);
  return last == std::string_view::npos ? path : After(path, last + 1);
}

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
