#include "platform/clock_guard.h"

namespace platform {

std::uint64_t ClockGuard::Elapsed(ClockReading now) {
  if (!started_) {
    started_ = true;
    fine_origin_ = now.fine;
    last_ticks_ = now.ticks;
  }
  // The difference taken as a signed 32-bit step is right across a wrap of
  // the tick count, and reads a step back as one: not as 49.7 days gone by,
  // and a return after it does not count twice.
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

}  // namespace platform
