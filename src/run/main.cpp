#include "console/report.h"
#include "platform/native_platform.h"
#include "run/launcher_main.h"
#include "support/bytes.h"

int main(int argc, char** argv) {
  platform::NativePlatform os(argc, argv);
  SetOutOfMemoryHandler(ReportOutOfMemory);
  platform::Install(&os);
  LauncherMain();
}
