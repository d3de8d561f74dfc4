// Announcing, counting down and launching.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "settings/settings.h"

/// Announces the launch, counts `Delay` seconds down one line a second, so
/// that the launch comes `Delay` seconds after the countdown began however
/// long the writes took, suspended time included, and no step back of the
/// clock brings it forward, and hands the program to the OS with all output
/// written out. Ends on the error screen when the launch fails; returns
/// after a launch.
void CountDownAndLaunch(const LaunchSettings& settings);

/// Milliseconds since it was made, on the platform's clock, never fewer
/// than the last call returned: a clock that steps back holds the count.
class CountdownClock {
 public:
  CountdownClock() : start_(platform::Os().ClockMs()) {}
  std::uint64_t Elapsed();

 private:
  std::uint64_t start_;
  std::uint64_t elapsed_ = 0;
};

/// Sleeps until `clock` counts `offset` milliseconds; returns at once when
/// that time has passed.
void WaitUntil(CountdownClock& clock, std::uint64_t offset);

/// The words the error screen uses for a failed launch ("error" for an
/// OS code without words of its own).
std::string_view LaunchFailureReason(platform::ErrorKind error);
