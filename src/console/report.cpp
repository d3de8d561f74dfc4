#include "console/report.h"

#include "console/console_out.h"
#include "console/screens.h"
#include "platform/platform.h"
#include "support/digits.h"
#include "support/view.h"

namespace {

// Writes through the channel what is left of the report's room.
class CutText {
 public:
  void Write(std::string_view piece) {
    piece = Head(piece, left_);
    left_ -= piece.size();
    ConsoleOut().Write(piece);
  }

 private:
  std::size_t left_ = kReportLimit;
};

}  // namespace

void ReportUnhandledError(const Exception& error) {
  platform::Platform& os = platform::Os();
  std::string_view module = os.ModuleFileName();
  if (module.empty()) module = "tolvarin";
  char offset[8];
  WriteHex8(os.CodeOffset(error.raised_at), offset);
  std::string_view message = Head(error.message, error.message.find('\0'));

  CutText text;
  text.Write("Exception ");
  text.Write(error.class_name);
  text.Write(" in module ");
  text.Write(module);
  text.Write(" at ");
  text.Write(std::string_view(offset, sizeof offset));
  text.Write(".\n");
  text.Write(message);
  if (!message.empty() && message.back() != '.') text.Write(".");
  ConsoleOut().WriteLine();
  EndProcess(1);
}

void ReportOutOfMemory(const void* raised_at) {
  ReportUnhandledError(EOutOfMemory(raised_at));
}

const void* CallerAddress() { return __builtin_return_address(0); }
