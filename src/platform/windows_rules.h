// The Windows seam's rules: portable, so that Linux tests reach them.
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
/// association's `command` for `name` (found in a folder of the longest
/// path when relative) and parameters; either counts where it has no
/// place.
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

/// Two clocks read together, in milliseconds from any start, suspended
/// time included.
struct ClockReading {
  std::uint64_t fine = 0;   // may step back or leap (the performance counter)
  std::uint32_t ticks = 0;  // coarse, steady, wraps in 49.7 days
};

/// One steady count from both: the fine clock's while it keeps within
/// kSlackMs of the ticks, else on from the ticks; it never goes down.
class ClockGuard {
 public:
  static constexpr std::int64_t kSlackMs = 100;

  /// Milliseconds since the first reading; the ticks must be read at least
  /// once in 24.8 days.
  std::uint64_t Elapsed(ClockReading now);

 private:
  bool started_ = false;
  std::uint64_t fine_origin_ = 0;  // the fine reading that counts as 0
  std::uint32_t last_ticks_ = 0;
  std::int64_t ticks_ = 0;  // since the start, wraps counted
  std::int64_t elapsed_ = 0;
};

}  // namespace platform
