// What the Windows shell's answers mean, and what it cannot be handed.
// Portable, so that Linux tests reach every row; the Windows seam uses it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/os_error.h"

namespace platform {

/// The longest command line Windows starts a program with, in characters,
/// its final NUL included.
inline constexpr std::size_t kLongestCommandLine = 32767;

/// Whether `name`, quoted, a blank and `params` fit in one command line:
/// the shell cuts what does not, and the program would start with less
/// than it was given.
bool FitsOneCommandLine(std::string_view name, std::string_view params);

/// ShellExecute's result: above 32 a success, else an error code.
OsError FromShellResult(std::intptr_t code);

}  // namespace platform
