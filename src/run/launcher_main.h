#pragma once

#include <string_view>

#include "platform/platform.h"

/// The first argument after the program's name, or empty when there is
/// none. An empty entry is an empty quoted argument, which never counts.
std::string_view FirstArgument(const ArgumentList& arguments);

enum class Switch { kNone, kHelp, kVersion };

/// What `argument` asks for: "/?" and "?" the help, and under the GNU rule
/// "--help" too and "--version"; inline, so no other build carries those.
inline Switch ReadSwitch(std::string_view argument, bool gnu_rule) {
  if (argument == "/?" || argument == "?") return Switch::kHelp;
  if (gnu_rule && argument == "--help") return Switch::kHelp;
  return gnu_rule && argument == "--version" ? Switch::kVersion : Switch::kNone;
}

/// The whole run, with the screen each ending calls for; the exit code.
int LauncherMain(const ArgumentList& arguments);
