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
  /// Left open on an error, as the process holds it until it ends.
  platform::File* file = nullptr;
};

/// Reads the settings file. Lines 2 to 4 keep one byte past LaunchLimit():
/// a longer line costs no more, and is refused at launch.
SettingsRead ReadSettings();

/// Writes a negative delay's line as the file holds it, read again.
void WriteDelayLine(const SettingsRead& read);

/// The settings file by its exact name or, when that does not open, the
/// first in byte order in another letter case that does.
platform::File* OpenSettingsFile();

/// The message of the EConvertError for a delay line that does not
/// convert; `line` may be cut anywhere past the longest line it can quote.
void ConvertErrorMessage(std::string_view line, Bytes& message);

/// The longest delay line the EConvertError's message quotes.
inline constexpr std::size_t kLongestQuotedLine = 4065;

struct DelayLine {
  Bytes head;         // the line, or its first kLongestQuotedLine + 1 bytes
  bool whole = true;  // head holds all of it
  std::optional<std::int32_t> value;
};

/// Reads and converts the current line, keeping its head; stops inside a
/// line too long to quote once it cannot convert.
DelayLine ReadDelayLine(LineReader& reader);
