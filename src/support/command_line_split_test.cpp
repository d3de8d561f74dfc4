#include "support/command_line_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Tokens = std::vector<std::string>;

// Splits into a buffer of exactly the counted size, so an overrun shows
// under the sanitizers.
Tokens Split(const std::string& line) {
  TokenCount count = SplitCommandLine(line, nullptr);
  std::vector<char> out(count.bytes);
  TokenCount written = SplitCommandLine(line, out.data());
  EXPECT_EQ(written.tokens, count.tokens);
  EXPECT_EQ(written.bytes, count.bytes);
  std::vector<const char*> values(count.tokens + 1);
  ArgumentList list = SplitArguments(line, out.data(), values.data());
  EXPECT_EQ(values[count.tokens], nullptr);
  Tokens tokens(list.values, list.values + list.count);
  // The tokens fill what was counted, a NUL after each.
  std::size_t filled = 0;
  for (const std::string& token : tokens) filled += token.size() + 1;
  EXPECT_EQ(filled, out.size());
  return tokens;
}

TEST(SplitCommandLineTest, SplitsLikeTheWindowsRuntime) {
  struct Row {
    const char* name;
    std::string line;
    Tokens expected;
  };
  const std::string long_token(300, 'L');
  const Row rows[] = {
      {"blank runs", "a  b   c", {"a", "b", "c"}},
      {"control bytes separate", "a\x01z\x1Fy\x7Fx", {"a", "z", "y\x7Fx"}},
      {"tab, CR, LF separate", "a\tb\r\nc", {"a", "b", "c"}},
      {"high bytes ordinary", "\x80\xFF \xB3x", {"\x80\xFF", "\xB3x"}},
      {"quoted stretch mid-token", "a\"b c\"d", {"ab cd"}},
      {"quoted stretch at start", "\"a b\"c d", {"a bc", "d"}},
      {"unterminated quote runs to end", "a \"b c  d", {"a", "b c  d"}},
      // An empty quoted argument never counts, closed or not.
      {"unclosed empty quote", "a \"", {"a"}},
      {"lone quote", "\"", {}},
      {"quotes only", "\"\"\"", {}},
      {"backslashes ordinary",
       "C:\\dir\\ \\\"x y\\\"",
       {"C:\\dir\\", "\\x y\\"}},
      {"doubled quote is no quote", "\"a\"\"b c\"", {"ab c"}},
      {"empty pair mid-token is dropped", "a\"\"b", {"ab"}},
      {"empty pairs before token", "\"\" \"\"x y", {"x", "y"}},
      {"empty pairs only", "\"\" \"\"  \"\"", {}},
      {"text ends at NUL", "a b\0c d"s, {"a", "b"}},
      {"long token kept whole",
       "p " + long_token + " z",
       {"p", long_token, "z"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Split(row.line), row.expected);
  }
}

}  // namespace
