#include "console/report.h"

#include <cstring>

#include "console/console_out.h"
#include "console/screens.h"
#include "platform/platform.h"
#include "support/digits.h"
#include "support/view.h"

namespace {

void Add(ReportText& text, std::string_view piece) {
  std::size_t room = kReportLimit - text.size;
  std::size_t size = piece.size() < room ? piece.size() : room;
  std::memcpy(text.bytes + text.size, piece.data(), size);
  text.size += size;
}

}  // namespace

void FormatReport(std::string_view class_name, std::string_view module,
                  std::uint32_t offset, std::string_view message,
                  ReportText& text) {
  message = Head(message, message.find('\0'));
  char address[8];
  WriteHex8(offset, address);
  text.size = 0;
  Add(text, "Exception ");
  Add(text, class_name);
  Add(text, " in module ");
  Add(text, module);
  Add(text, " at ");
  Add(text, std::string_view(address, sizeof address));
  Add(text, ".\n");
  Add(text, message);
  if (!message.empty() && message.back() != '.') Add(text, ".");
}

void ReportUnhandledError(const Exception& error) {
  platform::Platform& os = platform::Os();
  std::string_view module = os.ModuleFileName();
  if (module.empty()) module = "tolvarin";
  // Not on the stack: the report must come out when a small stack has
  // little room left, as it must when memory has run out. Constant
  // initialised, so no guard code, which would bring in the runtime's
  // exception support; in .bss by name, or MinGW's -fdata-sections would
  // put a zero-filled KiB in the exe.
  [[gnu::section(".bss")]] static constinit ReportText text{};
  FormatReport(error.ClassName(), module, os.CodeOffset(error.RaisedAt()),
               error.Message(), text);
  ConsoleOut().Write(text.view());
  ConsoleOut().WriteLine();
  EndProcess(1);
}

void ReportOutOfMemory(const void* raised_at) {
  ReportUnhandledError(EOutOfMemory(raised_at));
}

const void* CallerAddress() { return __builtin_return_address(0); }
