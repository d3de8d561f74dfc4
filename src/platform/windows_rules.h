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

/// The program's own command for a file type without one of its own.
inline constexpr char kProgramCommand[] = "\"%1\" %*";

/// The key whose command the shell runs for `name`: an address's scheme
/// ("https"), a file's extension (".txt"), or empty for neither.
std::string_view AssociationKey(std::string_view name);

/// The size, NUL included, of the command line the shell builds from an
/// association's `command` for `name` and `params`. A relative name counts
/// as found in a folder of the longest path; a file or parameters the
/// command has no place for count as added.
std::size_t ShellLineSize(std::string_view command, std::string_view name,
                          std::size_t params_size);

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
