// Splitting a command line into arguments, the Windows way. Both the
// launcher and the help switch need it; nothing here touches the OS.
#pragma once

#include <cstddef>
#include <string_view>

struct TokenCount {
  std::size_t tokens = 0;
  std::size_t bytes = 0;  // written to `out`, a NUL after each token
};

/// Splits `line`: bytes 0x01-0x20 separate, double quotes group, there are
/// no escapes, and a token that comes out empty ("" or an unclosed ") is
/// no argument. The text ends at its first NUL. Writes each token and a NUL
/// after it to `out`, which must hold line.size() + 1 bytes, or only counts
/// when `out` is null.
TokenCount SplitCommandLine(std::string_view line, char* out);

/// A program's arguments, its own name first, each a NUL-terminated string.
struct ArgumentList {
  int count = 0;
  const char* const* values = nullptr;
};

/// Splits `line` as SplitCommandLine does into `strings`, which must hold
/// the bytes it counts, and points `values`, which must hold one entry
/// more than the tokens it counts, at the arguments; the last is null.
ArgumentList SplitArguments(std::string_view line, char* strings,
                            const char** values);
