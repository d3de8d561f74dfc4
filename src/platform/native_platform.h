// The real platform of this build. platform_posix.cpp or platform_win32.cpp
// defines it, whichever CMake picks; both keep to this one declaration.
#pragma once

#include "platform/platform.h"

namespace platform {

class NativePlatform final : public Platform {
 public:
  /// Takes main's arguments as they are on POSIX; Windows splits its raw
  /// command line instead, by the program's own rules. Sets the process up
  /// first: a failed write to a closed pipe or past a file-size limit comes
  /// back as an error instead of a signal (POSIX), and a fault nothing
  /// handles ends the process with one line instead of a crash dialog
  /// (Windows). Allocates nothing.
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
