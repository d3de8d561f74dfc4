#include "console/report.h"

#include <cstring>

#include "console/console_out.h"
#include "console/screens.h"
#include "platform/platform.h"
#include "support/view.h"

namespace {

void Add(ReportText& text, std::string_view piece) {
  std::size_t room = kReportLimit - text.size;
  std::size_t size = piece.size() < room ? piece.size() : room;
  std::memcpy(text.bytes + text.size, piece.data(), size);
  text.size += size;
}

}  // namespace

ReportText FormatReport(std::string_view class_name, std::string_view module,
                        std::uint32_t offset, std::string_view message) {
  message = Head(message, message.find('\0'));
  // By hand: a printf engine would more than double the Windows exe.
  char address[8];
  for (int i = 7; i >= 0; --i, offset >>= 4) {
    address[i] = "0123456789ABCDEF"[offset & 0xF];
  }
  ReportText text;
  Add(text, "Exception ");
  Add(text, class_name);
  Add(text, " in module ");
  Add(text, module);
  Add(text, " at ");
  Add(text, std::string_view(address, sizeof address));
  Add(text, ".\n");
  Add(text, message);
  if (!message.empty() && message.back() != '.') Add(text, ".");
  return text;
}

std::string_view BaseName(std::string_view path, std::string_view separators) {
  std::size_t last = path.find_last_of(separators);
  return last == std::string_view::npos ? path : After(path, last + 1);
}

void ReportUnhandledError(const Exception& error) {
  platform::Platform& os = platform::Os();
  // On the stack: this report also tells that memory has run out.
  char path[32768];
  std::size_t length = os.ModulePath(path, sizeof path);
  std::string_view module =
      length > 0 ? BaseName(std::string_view(path, length), os.PathSeparators())
                 : std::string_view("tolvarin");
  ConsoleOut().Write(FormatReport(error.ClassName(), module,
                                  os.CodeOffset(error.RaisedAt()),
                                  error.Message())
                         .view());
  ConsoleOut().WriteLine();
  EndProcess(1);
}

void ReportOutOfMemory(const void* raised_at) {
  ReportUnhandledError(EOutOfMemory(raised_at));
}

const void* CallerAddress() { return __builtin_return_address(0); }
