#include "run/launcher_main.h"

#include "console/console_out.h"
#include "console/report.h"
#include "console/screens.h"
#include "launch/countdown.h"
#include "settings/settings.h"

std::string_view FirstArgument(const ArgumentList& arguments) {
  for (int i = 1; i < arguments.count; ++i) {
    std::string_view argument(arguments.values[i]);
    if (!argument.empty()) return argument;
  }
  return {};
}

int LauncherMain(const ArgumentList& arguments) {
  ConsoleOutput& out = ConsoleOut();
  Switch asked = ReadSwitch(FirstArgument(arguments), TOLVARIN_GNU_RULE);
  if (asked == Switch::kVersion) {
    out.Write("tolvarin " TOLVARIN_VERSION "\n");  // LF: a line for scripts
    return 0;
  }
  WriteBanner();
  if (asked == Switch::kHelp) {
    ShowHelp();
    return 0;
  }
  out.Write("reading ini...");
  out.Flush();  // on the console while the file is opened
  SettingsRead read = ReadSettings();
  switch (read.outcome) {
    case SettingsOutcome::kNotFound:
      BeginErrorScreen();
      out.Write("Tolvarin.ini not found!");
      FinishErrorScreen();
      return 0;
    case SettingsOutcome::kNotAnInteger:
      ReportUnhandledError({"EConvertError", read.message, read.raised_at});
    case SettingsOutcome::kNegativeDelay:
      BeginErrorScreen();
      WriteDelayLine(read);
      out.Write(" is not positive value!");
      FinishErrorScreen();
      return 0;
    case SettingsOutcome::kRead:
      break;
  }
  out.Write("  ...done!\r\n");
  const LaunchSettings& settings = read.settings;
  platform::OsError launch =
      CountDownAndLaunch(settings.Delay, settings.ProgName, settings.ProgParams,
                         settings.ProgDirectory);
  if (launch.kind != platform::ErrorKind::kNone) {
    BeginErrorScreen();
    WriteLaunchFailure(launch);
    FinishErrorScreen();
  }
  return 0;
}
