#include "console/report.h"

#include <cstdlib>

#include "console/console_out.h"
#include "platform/platform.h"
#include "support/text.h"

void WriteReport(const Exception& error) {
  platform::Platform& os = platform::Os();
  std::string_view module = os.ModuleFileName();
  if (module.empty()) module = "tolvarin";
  char offset[8];
  WriteHex8(os.CodeOffset(error.raised_at), offset);
  std::string_view message = Head(error.message, error.message.find('\0'));

  std::size_t room = kReportLimit;
  auto write = [&room](std::string_view piece, bool value = false) {
    piece = Head(piece, room);
    room -= piece.size();
    value ? ConsoleOut().WriteValue(piece) : ConsoleOut().Write(piece);
  };
  write("Exception ");
  write(error.class_name);
  write(" in module ");
  write(module, true);  // argv[0], which the caller chose
  write(" at ");
  write(std::string_view(offset, sizeof offset));
  write(".\n");
  write(message, true);  // it may quote the settings file
  if (!message.empty() && message.back() != '.') write(".");
  ConsoleOut().WriteLine();
}

void ReportUnhandledError(const Exception& error) {
  WriteReport(error);
  ConsoleOut().FlushAlways();
  platform::Os().Exit(1);
  std::abort();  // Exit never returns; the compiler cannot see that
}

void ReportOutOfMemory(const void* raised_at) {
  ReportUnhandledError({"EOutOfMemory", "Out of memory", raised_at});
}

const void* CallerAddress() { return __builtin_return_address(0); }
