// Byte views cut without substr, which throws; nothing here allocates.
#pragma once

#include <cstddef>
#include <string_view>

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
