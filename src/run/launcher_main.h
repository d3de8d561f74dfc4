#pragma once

#include "platform/platform.h"

/// The whole run: banner, help switch, settings, countdown and launch, with
/// the screen each ending calls for. Returns the exit code.
int LauncherMain(const platform::ArgumentList& arguments);
