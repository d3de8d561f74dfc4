// One steady count from two clocks: a fine one, held to a steady coarse one.
#pragma once

#include <cstdint>

namespace platform {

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
