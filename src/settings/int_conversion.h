// Converting the delay line to an integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// Converts text fed in pieces: leading blanks, then a decimal in
/// -2147483647..2147483647 or "$" and up to eight significant hex digits
/// (two's complement), and nothing after up to a NUL.
class IntegerScanner {
 public:
  void Feed(std::string_view piece);
  /// Whether no further bytes can change the result.
  bool Settled() const { return ended_ || state_ == State::kRejected; }
  /// The value of everything fed so far, or empty if it does not convert.
  std::optional<std::int32_t> Result() const;

 private:
  enum class State { kBlanks, kSign, kDecimal, kDollar, kHex, kRejected };
  bool FeedByte(char byte);

  State state_ = State::kBlanks;
  bool negative_ = false;
  bool ended_ = false;  // a NUL was seen
  std::uint32_t value_ = 0;
  int hex_digits_ = 0;  // significant ones
};

/// The value of `text` by the rules of IntegerScanner, or empty.
std::optional<std::int32_t> ConvertInteger(std::string_view text);
