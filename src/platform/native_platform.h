// The real platform, defined by platform_posix.cpp or platform_win32.cpp.
#pragma once

#include "platform/platform.h"

namespace platform {

class NativePlatform final : public Platform {
 public:
  /// Takes main's arguments (Windows splits its raw line instead), and sets
  /// the process up: a failed write comes back as an error, not a signal
  /// (POSIX); a fault ends with one line, not a crash dialog (Windows).
  NativePlatform(int argc, char** argv);

  ArgumentList Arguments() override;
  OutputKind StdoutKind() override;
  bool WriteStdout(const char* data, std::size_t size) override;
  ReadResult ReadStdin(char* buffer, std::size_t size) override;
  Opened OpenFile(const char* name) override;
  bool ListNames(Bytes& names) override;
  std::uint64_t ClockMs() override;
  void SleepMilliseconds(unsigned milliseconds) override;
  OsError Launch(const char* name, const char* params,
                 const char* directory) override;
  std::string_view ModuleFileName() override;
  std::uint32_t CodeOffset(const void* address) override;
  [[noreturn]] void Exit(int code) override;

 private:
  ArgumentList arguments_;
};

}  // namespace platform
