// Splitting a command line into arguments, the Windows way.
#pragma once

#include <cstddef>
#include <string_view>

struct TokenCount {
  std::size_t tokens = 0;
  std::size_t bytes = 0;  // written to `out`, a NUL after each token
};

/// Splits `line` up to a NUL: bytes 0x01-0x20 separate, double quotes
/// group, no escapes, and an empty token is none. Writes each token and a
/// NUL to `out` (line.size() + 1 bytes), or only counts when it is null.
TokenCount SplitCommandLine(std::string_view line, char* out);

/// A program's arguments, its own name first, each a NUL-terminated string.
struct ArgumentList {
  int count = 0;
  const char* const* values = nullptr;
};

/// Splits `line` into `strings` (the bytes counted) and points `values`
/// (a null after the tokens counted) at the arguments.
ArgumentList SplitArguments(std::string_view line, char* strings,
                            const char** values);
