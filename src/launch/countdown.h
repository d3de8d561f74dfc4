// Announcing, counting down and launching.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "settings/settings.h"

/// Announces the launch, counts `Delay` seconds down one line a second, and
/// hands the program to the OS `Delay` seconds after the countdown began,
/// never sooner, with all output written out. Ends on the error screen
/// when the launch fails.
void CountDownAndLaunch(const LaunchSettings& settings);

/// Sleeps until the clock reads `offset` milliseconds after `start`; a
/// reading before `start` counts as `start`.
void WaitUntil(std::uint64_t start, std::uint64_t offset);
