// Announcing, counting down and launching.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "support/bytes.h"

/// Announces the launch, counts `delay` seconds down one line a second, and
/// with all output written out hands the program to the OS `delay` seconds
/// after the countdown began, never sooner; a string past the platform's
/// LaunchLimit() or with a NUL in it is refused. Returns what the launch
/// came to.
platform::OsError CountDownAndLaunch(std::int32_t delay, const Bytes& name,
                                     const Bytes& params,
                                     const Bytes& directory);

/// Writes "Launch failed: ", the reason for `error` and "!".
void WriteLaunchFailure(const platform::OsError& error);

/// Sleeps until `offset` ms after `start`; a reading before it counts as it.
void WaitUntil(std::uint64_t start, std::uint64_t offset);
