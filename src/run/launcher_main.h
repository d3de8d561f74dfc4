#pragma once

#include <string_view>

#include "platform/platform.h"

/// The first argument after the program's name, or empty when there is
/// none. An empty entry is an empty quoted argument, which never counts.
std::string_view FirstArgument(const platform::ArgumentList& arguments);

/// Whether `argument` asks for the help screen.
bool IsHelpSwitch(std::string_view argument);

/// The whole run, with the screen each ending calls for; the exit code.
int LauncherMain(const platform::ArgumentList& arguments);
