// Reading line 1, the delay, no further than its outcome needs. Defined in
// settings.cpp; declared here for its unit test and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "settings/line_reader.h"
#include "support/bytes.h"

/// The longest delay line the EConvertError's message quotes; a longer one
/// makes a message over 4,096 characters, which is replaced by a fixed one.
inline constexpr std::size_t kLongestQuotedLine = 4065;

struct DelayLine {
  Bytes head;         // the line, or its first kLongestQuotedLine + 1 bytes
  bool whole = true;  // head holds all of it
  std::optional<std::int32_t> value;
};

/// Reads the current line of `reader` and converts it: `value` is what the
/// whole line converts to, and a line that does not convert has the same
/// message made from `head` as from the whole line. Stops inside a line too
/// long to quote once it is settled not to convert; otherwise leaves the
/// reader at the start of the next line.
DelayLine ReadDelayLine(LineReader& reader);
