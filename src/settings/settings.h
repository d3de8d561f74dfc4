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

/// Reads the settings file. Ends the run on the error screen when it does
/// not open or the delay is negative, in the report when the delay is no
/// integer.
LaunchSettings ReadSettings();

/// The working directory's settings file by its exact name or, when that is
/// missing or no file, the first in byte order in another letter case.
platform::File* OpenSettingsFile();

/// The message of the EConvertError for a delay line that does not
/// convert; `line` may be cut anywhere past the longest line it can quote.
void ConvertErrorMessage(std::string_view line, Bytes& message);
