// The countdown's clock: the OS's fine clock, held to its steady one.
#pragma once

#include <cstdint>

#include "platform/platform.h"

/// Milliseconds since a start, from readings of the OS's two clocks. The
/// count follows the fine clock while it keeps within kSlackMs of the
/// ticks; when it steps back or leaps further, the count goes on from the
/// ticks instead. The count never goes down, so no reading brings a moment
/// forward by more than kSlackMs of the ticks, and none holds it back for
/// longer than that.
class ClockGuard {
 public:
  static constexpr std::int64_t kSlackMs = 100;

  explicit ClockGuard(platform::ClockReading start)
      : fine_origin_(start.fine), last_ticks_(start.ticks) {}

  /// Takes in a new reading; the milliseconds since the start, never fewer
  /// than the last call returned. The ticks must be read at least once in
  /// each 49.7 days, their wrap.
  std::uint64_t Elapsed(platform::ClockReading now);

 private:
  std::uint64_t fine_origin_;  // the fine reading that counts as 0
  std::uint32_t last_ticks_;
  std::int64_t ticks_ = 0;  // since the start, wraps counted
  std::int64_t elapsed_ = 0;
};
