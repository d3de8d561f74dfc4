#include "run/launcher_main.h"

#include "console/screens.h"
#include "launch/countdown.h"
#include "platform/platform.h"
#include "run/command_line.h"
#include "settings/settings.h"

void LauncherMain() {
  WriteBanner();
  if (IsHelpSwitch(FirstArgument(platform::Os().Arguments()))) ShowHelp();
  // Errors end the run where they are found: the settings stage shows its
  // error screens and reports a bad delay, a failed launch its own screen,
  // and memory running out elsewhere ends in the out-of-memory report.
  LaunchSettings settings = ReadSettings();
  CountDownAndLaunch(settings);
  EndProcess(0);
}
