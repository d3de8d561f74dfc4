#include "run/command_line.h"

std::string_view FirstArgument(const platform::ArgumentList& arguments) {
  for (int i = 1; i < arguments.count; ++i) {
    std::string_view argument(arguments.values[i]);
    if (!argument.empty()) return argument;
  }
  return {};
}

bool IsHelpSwitch(std::string_view argument) {
  return argument == "/?" || argument == "?";
}
