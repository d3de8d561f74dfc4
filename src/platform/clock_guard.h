// One steady clock from Windows' two: portable, so that Linux tests reach it.
#pragma once

#include <cstdint>

namespace platform {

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
  std::uint64_t Elapsed(ClockReading now) {
    if (!started_) {
      started_ = true;
      fine_origin_ = now.fine;
      last_ticks_ = now.ticks;
    }
    // The difference taken as a signed 32-bit step is right across a wrap
    // of the tick count, and reads a step back as one: not as 49.7 days
    // gone by, and a return after it does not count twice.
    ticks_ += static_cast<std::int32_t>(now.ticks - last_ticks_);
    last_ticks_ = now.ticks;
    // Fine readings are taken from a fixed origin rather than added up step
    // by step: a reading that steps back and one that returns then cancel
    // out, instead of counting the return twice.
    auto fine = static_cast<std::int64_t>(now.fine - fine_origin_);
    if (fine < ticks_ - kSlackMs || fine > ticks_ + kSlackMs) {
      fine_origin_ = now.fine - static_cast<std::uint64_t>(ticks_);
      fine = ticks_;
    }
    if (fine > elapsed_) elapsed_ = fine;
    return static_cast<std::uint64_t>(elapsed_);
  }

 private:
  bool started_ = false;
  std::uint64_t fine_origin_ = 0;  // the fine reading that counts as 0
  std::uint32_t last_ticks_ = 0;
  std::int64_t ticks_ = 0;  // since the start, wraps counted
  std::int64_t elapsed_ = 0;
};

}  // namespace platform
