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
#include "platform/platform.h"
#include "run/command_line.h"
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
  std::vector<std::string> tokens;
  const char* at = out.data();
  for (std::size_t i = 0; i < count.tokens; ++i)
    tokens.emplace_back(NextToken(at));
  Check(at == out.data() + out.size(), "tokens do not fill what was counted");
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

  platform::CommandLine raw;
  raw.is_raw = true;
  raw.raw = line;
  Bytes first = FirstArgument(raw);
  Check(first.view() == (tokens.size() > 1 ? tokens[1] : std::string()),
        "FirstArgument differs from the second token");

  // The same tokens handed over already split must give the same answer.
  std::vector<char*> argv;
  argv.reserve(tokens.size() + 1);
  for (std::string& token : tokens) argv.push_back(token.data());
  argv.push_back(nullptr);
  platform::CommandLine split;
  split.argc = static_cast<int>(tokens.size());
  split.argv = argv.data();
  Check(FirstArgument(split).view() == first.view(),
        "split and raw command lines differ");

  // Quoting every token and joining them with blanks must split back into
  // those tokens.
  std::string joined;
  for (const std::string& token : tokens)
    joined.append(" \"").append(token).append("\"");
  Check(Split(joined) == tokens, "quoted tokens do not round-trip");
  return 0;
}
