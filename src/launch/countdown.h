// Announcing, counting down and launching.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "support/bytes.h"

/// Announces the launch, counts `delay` seconds down one line a second, and
/// hands the program to the OS `delay` seconds after the countdown began,
/// never sooner, with all output written out. A string longer than the
/// platform's LaunchLimit() is refused, never cut. Returns what the launch
/// came to.
platform::OsError CountDownAndLaunch(std::int32_t delay, const Bytes& name,
                                     const Bytes& params,
                                     const Bytes& directory);

/// Writes "Launch failed: ", the reason for `error` and "!".
void WriteLaunchFailure(const platform::OsError& error);

/// Sleeps until the clock reads `offset` milliseconds after `start`; a
/// reading before `start` counts as `start`.
void WaitUntil(std::uint64_t start, std::uint64_t offset);
