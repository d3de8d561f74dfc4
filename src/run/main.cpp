#include "console/console_out.h"
#include "console/report.h"
#include "platform/platform.h"
#include "run/launcher_main.h"
#include "support/bytes.h"

// The one way out, but for the last-resort report and what can strike
// anywhere (memory running out, a fault).
int main(int argc, char** argv) {
  SetOutOfMemoryHandler(ReportOutOfMemory);
  int exit_code = LauncherMain(platform::InstallNative(argc, argv));
  ConsoleOut().FlushAlways();
  return exit_code;
}
