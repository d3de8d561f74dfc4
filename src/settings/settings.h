// The settings file: four positional lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "support/bytes.h"

struct LaunchSettings {
  std::int32_t Delay = 0;  // seconds, 0 or more once read
  Bytes ProgName;
  Bytes ProgParams;
  Bytes ProgDirectory;
};

inline constexpr char kSettingsFileName[] = "Tolvarin.ini";

/// Reads the settings file of the working directory. Ends
/// the run on the error screen when the file cannot be opened or the delay
/// is negative, and in the last-resort report when the delay is not an
/// integer.
LaunchSettings ReadSettings();

/// Opens the settings file of the working directory: its exact name, or
/// when that is missing or no file (a directory, a FIFO, a device), the
/// first regular file in byte order whose name matches in another letter
/// case. Null when none opens.
platform::File* OpenSettingsFile();

/// The message of the EConvertError for a delay line that does not
/// convert; `line` may be cut anywhere past the longest line it can quote.
void ConvertErrorMessage(std::string_view line, Bytes& message);
