// Splits arbitrary bytes as a raw command line and checks what must hold
// for every input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "run/launcher_main.h"
#include "support/command_line_split.h"

namespace {

// Splitting only drops bytes (separators, quotes), never adds or reorders.
bool IsSubsequence(const std::vector<std::string>& tokens,
                   std::string_view line) {
  std::size_t at = 0;
  for (const std::string& token : tokens) {
    for (char byte : token) {
      while (at < line.size() && line[at] != byte) ++at;
      if (at == line.size()) return false;
      ++at;
    }
  }
  return true;
}

}  // namespace

// Splits into a buffer of exactly the counted size, so an overrun shows.
std::vector<std::string> Split(std::string_view line) {
  TokenCount count = SplitCommandLine(line, nullptr);
  Check(count.bytes <= line.size() + 1, "more bytes than the line allows");
  std::vector<char> out(count.bytes);
  TokenCount written = SplitCommandLine(line, out.data());
  Check(written.tokens == count.tokens && written.bytes == count.bytes,
        "counting and splitting disagree");
  std::vector<const char*> values(count.tokens + 1);
  ArgumentList list = SplitArguments(line, out.data(), values.data());
  std::vector<std::string> tokens(list.values, list.values + list.count);
  std::size_t filled = 0;
  for (const std::string& token : tokens) filled += token.size() + 1;
  Check(filled == out.size(), "tokens do not fill what was counted");
  return tokens;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> tokens = Split(line);

  std::size_t total = 0;
  for (const std::string& token : tokens) {
    Check(token.find('"') == std::string::npos, "a token holds a quote");
    Check(token.find('\0') == std::string::npos, "a token holds a NUL");
    // An empty quoted argument never counts as an argument.
    Check(!token.empty(), "an empty token");
    total += token.size();
  }
  Check(total <= size, "tokens longer than the line");
  Check(IsSubsequence(tokens, line.substr(0, line.find('\0'))),
        "tokens are not taken from the line before its NUL");

  // The argument list the Windows seam makes of the line: its first
  // argument is the second token.
  std::vector<char> strings(SplitCommandLine(line, nullptr).bytes);
  std::vector<const char*> values(tokens.size() + 1);
  ArgumentList arguments = SplitArguments(line, strings.data(), values.data());
  Check(arguments.count == static_cast<int>(tokens.size()) &&
            arguments.values[tokens.size()] == nullptr,
        "the argument list does not hold the tokens");
  Check(FirstArgument(arguments) ==
            (tokens.size() > 1 ? tokens[1] : std::string()),
        "FirstArgument differs from the second token");

  // Quoting every token and joining them with blanks must split back into
  // those tokens.
  std::string joined;
  for (const std::string& token : tokens)
    joined.append(" \"").append(token).append("\"");
  Check(Split(joined) == tokens, "quoted tokens do not round-trip");
  return 0;
}
