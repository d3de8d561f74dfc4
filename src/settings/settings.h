// The settings file: four positional lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "settings/line_reader.h"
#include "support/bytes.h"

struct LaunchSettings {
  std::int32_t Delay = 0;  // seconds, 0 or more once read
  Bytes ProgName;
  Bytes ProgParams;
  Bytes ProgDirectory;
};

inline constexpr char kSettingsFileName[] = "Tolvarin.ini";

enum class SettingsOutcome { kRead, kNotFound, kNotAnInteger, kNegativeDelay };

/// What reading the settings file came to.
struct SettingsRead {
  SettingsOutcome outcome = SettingsOutcome::kRead;
  LaunchSettings settings;  // when kRead
  /// kNotAnInteger: the EConvertError's message, raised at `raised_at`.
  /// kNegativeDelay: line 1, or its first 4,066 bytes.
  Bytes message;
  const void* raised_at = nullptr;
  /// Open after kNegativeDelay, as the process holds it until it ends.
  platform::File* file = nullptr;
};

/// Reads the settings file. Lines 2 to 4 are kept up to one byte past the
/// platform's LaunchLimit(): a longer line costs no more, and is refused
/// at launch as that one byte already is.
SettingsRead ReadSettings();

/// Writes line 1 of a read that found the delay negative, as the file
/// holds it: read again, or as kept where the file cannot go back.
void WriteDelayLine(const SettingsRead& read);

/// The working directory's settings file by its exact name or, when that is
/// missing or no file, the first in byte order in another letter case.
platform::File* OpenSettingsFile();

/// The message of the EConvertError for a delay line that does not
/// convert; `line` may be cut anywhere past the longest line it can quote.
void ConvertErrorMessage(std::string_view line, Bytes& message);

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
