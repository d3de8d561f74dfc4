// The real platform of this build. platform_posix.cpp or platform_win32.cpp
// defines it, whichever CMake picks; both keep to this one declaration.
#pragma once

#include "platform/platform.h"

namespace platform {

/// Makes a failed write to a closed pipe or past a file-size limit come
/// back as an error instead of ending the process (POSIX signals); the
/// programs launched get the default handling back. Nothing on Windows.
void IgnoreFailedWriteSignals();

/// Makes a fault that nothing handles (a failed stack check, an access
/// violation) end the process with the fault's code after one line on
/// standard output, instead of opening the system's crash dialog or a
/// debugger (Windows). Nothing on POSIX, where a fault opens no window.
void EndFaultsWithoutDialog();

class NativePlatform final : public Platform {
 public:
  /// Takes main's arguments as they are on POSIX; Windows splits its raw
  /// command line instead, by the program's own rules. Allocates nothing.
  NativePlatform(int argc, char** argv);

  ArgumentList Arguments() override;
  OutputKind StdoutKind() override;
  bool WriteStdout(const char* data, std::size_t size) override;
  ReadResult ReadStdin(char* buffer, std::size_t size) override;
  bool LineFeedEndsInput() override;
  File OpenSettingsFile(const char* name) override;
  ClockReading ReadClocks() override;
  void SleepMilliseconds(unsigned milliseconds) override;
  Shell* GetShell() override;
  Spawner* GetSpawner() override;
  std::string_view ModuleFileName() override;
  std::uint32_t CodeOffset(const void* address) override;
  [[noreturn]] void Exit(int code) override;

 private:
  ReadResult ReadFromFile(FileHandle file, char* buffer,
                          std::size_t size) override;
  bool RewindFile(FileHandle file) override;
  void CloseFile(FileHandle file) override;

  ArgumentList arguments_;
};

}  // namespace platform
