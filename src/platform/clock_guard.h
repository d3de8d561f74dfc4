// One steady count from two clocks: a fine one, held to a steady coarse one.
#pragma once

#include <cstdint>

namespace platform {

/// Two clocks read together, in milliseconds from any start.
struct ClockReading {
  /// Fine, and counts time the machine was suspended; on some hardware it
  /// steps back or leaps (the performance counter).
  std::uint64_t fine = 0;
  /// Coarse (about 16 ms) and steady; counts suspended time and wraps every
  /// 49.7 days (GetTickCount).
  std::uint32_t ticks = 0;
};

/// Milliseconds since the first reading. The count follows the fine clock
/// while it keeps within kSlackMs of the ticks; when it steps back or leaps
/// further, the count goes on from the ticks instead. The count never goes
/// down, so no reading brings a moment forward by more than kSlackMs of the
/// ticks, whatever the ticks do.
class ClockGuard {
 public:
  static constexpr std::int64_t kSlackMs = 100;

  /// Takes in a new reading; never less than the last call returned. The
  /// ticks must be read at least once in each 24.8 days.
  std::uint64_t Elapsed(ClockReading now);

 private:
  bool started_ = false;
  std::uint64_t fine_origin_ = 0;  // the fine reading that counts as 0
  std::uint32_t last_ticks_ = 0;
  std::int64_t ticks_ = 0;  // since the start, wraps counted
  std::int64_t elapsed_ = 0;
};

}  // namespace platform
