// What the Windows seam's answers mean, and what it cannot be handed.
// Portable, so that Linux tests reach every rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace platform {

/// The longest command line, counting its NUL.
inline constexpr std::size_t kLongestCommandLine = 32767;

/// Whether `name`, quoted, a blank and `params` fit in one command line
/// (32,767 characters with its NUL), which the shell would cut.
bool FitsOneCommandLine(std::string_view name, std::string_view params);

/// ShellExecute's result: above 32 a success, else an error code.
OsError FromShellResult(std::intptr_t code);

/// "\r\nFault CCCCCCCC at OOOOOOOO.\r\n", with the offset of `address` in
/// the exe that spans `image_size` bytes from `image`, or "\r\nFault
/// CCCCCCCC outside the exe.\r\n". Asks for no memory.
struct FaultLine {
  char text[40];
  std::size_t size = 0;
};
FaultLine DescribeFault(std::uint32_t code, std::uintptr_t address,
                        std::uintptr_t image, std::size_t image_size);

}  // namespace platform
