// Announcing, counting down and launching.
#pragma once

#include <cstdint>
#include <string_view>

#include "launch/clock_guard.h"
#include "platform/platform.h"
#include "settings/settings.h"

/// Announces the launch, counts `Delay` seconds down one line a second, so
/// that the launch comes `Delay` seconds after the countdown began however
/// long the writes took, suspended time included, and no clock that steps
/// back or leaps brings it forward (ClockGuard), and hands the program to
/// the OS. Ends on the error screen when the launch fails; returns after a
/// launch.
void CountDownAndLaunch(const LaunchSettings& settings);

/// Sleeps until `clock` counts `offset` milliseconds; returns at once when
/// that time has passed.
void WaitUntil(ClockGuard& clock, std::uint64_t offset);

/// The words the error screen uses for a failed launch ("error" for an
/// OS code without words of its own).
std::string_view LaunchFailureReason(platform::ErrorKind error);
