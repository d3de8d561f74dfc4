// The buffered standard-output channel all program text goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

class ConsoleOutput {
 public:
  static constexpr std::size_t kBufferSize = 128;

  /// A channel on standard output, as the platform told what it is.
  ConsoleOutput(platform::OutputKind kind, platform::Charset charset)
      : kind_(kind), charset_(charset) {}

  void Write(std::string_view text);
  void Write(std::int32_t value);
  void Write(char byte);
  /// A settings value: on a character device a control byte shows as '?'.
  void WriteValue(std::string_view text);
  /// CR LF, then Flush().
  void WriteLine();
  /// Writes the buffer out on a character device only: a file or a pipe
  /// gets it when it is full.
  void Flush();
  /// Writes the buffer out whatever standard output is; false when that
  /// failed.
  bool FlushAlways();

 private:
  void Append(const char* data, std::size_t size);

  platform::OutputKind kind_;
  platform::Charset charset_;
  bool lead_held_ = false;  // a C2 that may begin a C1 control, not yet put
  char buffer_[kBufferSize];
  std::size_t used_ = 0;
};

/// The process-wide channel on standard output, opened on first use.
ConsoleOutput& ConsoleOut();
/// Forgets the channel so the next ConsoleOut() opens it again.
void ResetConsoleOutForTesting();
