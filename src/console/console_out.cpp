#include "console/console_out.h"

#include <cstring>
#include <optional>

#include "support/digits.h"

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

void ConsoleOutput::WriteValue(std::string_view text) {
  for (const char& byte : text) {
    bool hidden = kind_ == platform::OutputKind::kCharDevice &&
                  (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F);
    Append(hidden ? "?" : &byte, 1);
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
  if (!g_console) g_console.emplace(platform::Os().StdoutKind());
  return *g_console;
}

void ResetConsoleOutForTesting() { g_console.reset(); }
