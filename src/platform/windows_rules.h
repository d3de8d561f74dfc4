// What the Windows seam's answers mean, what it cannot be handed, and its
// clock: portable, so that Linux tests reach every rule.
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

// The performance counter is fine-grained but on some machines steps back
// or leaps; the tick count is steady and coarse. One count from both:
/// Two clocks read together, in milliseconds from any start; both count
/// time the machine was suspended.
struct ClockReading {
  std::uint64_t fine = 0;   // may step back or leap (the performance counter)
  std::uint32_t ticks = 0;  // coarse, steady, wraps in 49.7 days
};

/// Milliseconds since the first reading: the fine clock's while it keeps
/// within kSlackMs of the ticks, else on from the ticks. It never goes
/// down, so no reading brings a moment forward by more than kSlackMs.
class ClockGuard {
 public:
  static constexpr std::int64_t kSlackMs = 100;

  /// Never less than the last call returned. The ticks must be read at
  /// least once in each 24.8 days.
  std::uint64_t Elapsed(ClockReading now);

 private:
  bool started_ = false;
  std::uint64_t fine_origin_ = 0;  // the fine reading that counts as 0
  std::uint32_t last_ticks_ = 0;
  std::int64_t ticks_ = 0;  // since the start, wraps counted
  std::int64_t elapsed_ = 0;
};

}  // namespace platform
