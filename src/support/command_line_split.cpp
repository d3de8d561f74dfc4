#include "support/command_line_split.h"

#include <algorithm>
#include <cstring>

#include "support/text.h"

namespace {

bool IsSeparator(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

}  // namespace

TokenCount SplitCommandLine(std::string_view line, char* out) {
  const std::size_t end = Head(line, line.find('\0')).size();
  TokenCount count;
  std::size_t at = 0;
  while (at < end) {
    if (IsSeparator(line[at])) {
      ++at;
      continue;
    }
    std::size_t token_size = 0;
    while (at < end && !IsSeparator(line[at])) {
      if (line[at] == '"') {
        std::size_t close = std::min(line.find('"', at + 1), end);
        std::size_t stretch = close - at - 1;
        if (out)
          std::memcpy(out + count.bytes + token_size, &line[at + 1], stretch);
        token_size += stretch;
        at = close < end ? close + 1 : end;
      } else {
        if (out) out[count.bytes + token_size] = line[at];
        ++token_size;
        ++at;
      }
    }
    if (token_size == 0) continue;  // only quotes: no argument
    if (out) out[count.bytes + token_size] = '\0';
    count.bytes += token_size + 1;
    ++count.tokens;
  }
  return count;
}

ArgumentList SplitArguments(std::string_view line, char* strings,
                            const char** values) {
  TokenCount count = SplitCommandLine(line, strings);
  const char* at = strings;
  for (std::size_t i = 0; i < count.tokens; ++i) {
    values[i] = at;
    at += std::strlen(at) + 1;
  }
  values[count.tokens] = nullptr;
  return {static_cast<int>(count.tokens), values};
}
