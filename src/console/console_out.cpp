#include "console/console_out.h"

#include <cstring>
#include <optional>
#include <utility>

#include "support/text.h"

void ConsoleOutput::Write(std::string_view text) {
  Append(text.data(), text.size());
}

void ConsoleOutput::Write(std::int32_t value) {
  char digits[11];
  // Works on the magnitude as unsigned so the lowest value has one too.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  char* start = WriteDecimalBefore(magnitude, digits + sizeof digits);
  if (value < 0) *--start = '-';
  Append(start, static_cast<std::size_t>(digits + sizeof digits - start));
}

void ConsoleOutput::Write(char byte) { Append(&byte, 1); }

// C1 is 0x80 to 0x9F, in UTF-8 after a C2, which at a piece's end waits.
void ConsoleOutput::WriteValue(std::string_view text) {
  const bool terminal = kind_ == platform::OutputKind::kCharDevice;
  const bool utf8 = terminal && charset_ == platform::Charset::kUtf8;
  for (const char& byte : text) {
    auto code = static_cast<unsigned char>(byte);
    bool c1 = code >= 0x80 && code <= 0x9F;
    bool lead = std::exchange(lead_held_, false);
    if (lead && !c1) Append("\xC2", 1);
    lead_held_ = utf8 && code == 0xC2;
    if (lead_held_) continue;
    bool hidden =
        code < 0x20 || code == 0x7F ||
        (c1 && (utf8 ? lead : charset_ == platform::Charset::kEightBit));
    Append(terminal && hidden ? "?" : &byte, 1);
  }
}

void ConsoleOutput::WriteLine() {
  Append("\r\n", 2);
  Flush();
}

void ConsoleOutput::Flush() {
  if (kind_ == platform::OutputKind::kCharDevice) FlushAlways();
}

void ConsoleOutput::Append(const char* data, std::size_t size) {
  if (std::exchange(lead_held_, false)) Append("\xC2", 1);
  if (kind_ == platform::OutputKind::kUnusable) return;
  while (size > 0) {
    std::size_t piece = size < kBufferSize - used_ ? size : kBufferSize - used_;
    std::memcpy(buffer_ + used_, data, piece);
    used_ += piece;
    data += piece;
    size -= piece;
    // A full buffer goes out; after a failed write the rest is dropped.
    if (used_ == kBufferSize && !FlushAlways()) return;
  }
}

bool ConsoleOutput::FlushAlways() {
  if (used_ == 0) return true;
  bool written = platform::Os().WriteStdout(buffer_, used_);
  used_ = 0;  // a failed write drops what was buffered
  return written;
}

namespace {
std::optional<ConsoleOutput> g_console;
}  // namespace

ConsoleOutput& ConsoleOut() {
  platform::Platform& os = platform::Os();
  if (!g_console) g_console.emplace(os.StdoutKind(), os.StdoutCharset());
  return *g_console;
}

void ResetConsoleOutForTesting() { g_console.reset(); }
