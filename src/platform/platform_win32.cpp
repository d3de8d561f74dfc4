// Win32 calls only; no decisions here.
#include <windows.h>
// These need windows.h first.
#include <objbase.h>
#include <shellapi.h>

#include "platform/native_platform.h"
#include "support/command_line_split.h"
#include "support/digits.h"
#include "support/view.h"

namespace platform {
namespace {

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

OsError FromShellResult(INT_PTR code) {
  if (code > 32) return {};
  switch (code) {
    case 0:
    case 8:
      return {ErrorKind::kOutOfMemory, static_cast<long>(code)};
    case ERROR_FILE_NOT_FOUND:
      return {ErrorKind::kFileNotFound, static_cast<long>(code)};
    case ERROR_PATH_NOT_FOUND:
      return {ErrorKind::kPathNotFound, static_cast<long>(code)};
    case SE_ERR_ACCESSDENIED:
      return {ErrorKind::kAccessDenied, static_cast<long>(code)};
    case ERROR_BAD_FORMAT:
      return {ErrorKind::kNotValidProgram, static_cast<long>(code)};
    case SE_ERR_SHARE:
      return {ErrorKind::kSharingViolation, static_cast<long>(code)};
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return {ErrorKind::kNoAssociation, static_cast<long>(code)};
    default:
      return {ErrorKind::kOther, static_cast<long>(code)};
  }
}

ReadResult ReadHandle(HANDLE handle, char* buffer, std::size_t size) {
  DWORD count = 0;
  if (ReadFile(handle, buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return {count, false};
  }
  if (GetLastError() == ERROR_BROKEN_PIPE) return {};
  return {0, true};
}

}  // namespace

void IgnoreFailedWriteSignals() {}

namespace {

// Where `address` lies in the exe, from its load address.
std::uint32_t OffsetInExe(const void* address) {
  auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    base);
}

// Runs in whatever state the fault left: no allocation, no console channel
// (its buffer may be half written, and what it holds is lost as after
// Ctrl-C), one WriteFile of a line made on the stack. A fault in here comes
// back to this filter, which then ends the process at once.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
  static volatile LONG entered = 0;
  DWORD code = fault->ExceptionRecord->ExceptionCode;
  if (InterlockedExchange(&entered, 1) == 0) {
    char line[] = "\r\nFault XXXXXXXX at XXXXXXXX.\r\n";
    WriteHex8(code, line + 8);
    WriteHex8(OffsetInExe(fault->ExceptionRecord->ExceptionAddress), line + 20);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written,
              nullptr);
  }
  // ExitProcess would run DLL detach code in a process that is no longer
  // sound.
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void EndFaultsWithoutDialog() { SetUnhandledExceptionFilter(EndOnFault); }

// The runtime's argv follows other quoting rules: the raw line is split by
// the program's own.
NativePlatform::NativePlatform(int, char**) {}

ArgumentList NativePlatform::Arguments() {
  if (!arguments_.values) {  // not split yet
    // Kept until the process ends, as the OS keeps the raw line.
    std::string_view line = GetCommandLineA();
    TokenCount count = SplitCommandLine(line, nullptr);
    arguments_ = SplitArguments(
        line, static_cast<char*>(AllocateOrReport(count.bytes + 1, 1)),
        static_cast<const char**>(
            AllocateOrReport(count.tokens + 1, sizeof(const char*))));
  }
  return arguments_;
}

OutputKind NativePlatform::StdoutKind() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE)
    return OutputKind::kUnusable;
  DWORD type = GetFileType(out);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    return OutputKind::kUnusable;
  }
  return type == FILE_TYPE_CHAR ? OutputKind::kCharDevice : OutputKind::kOther;
}

// One call, and a short count is taken as all written: a console under
// code page 65001 (Windows 7) counts characters, not bytes, and a second
// call would write the tail again.
bool NativePlatform::WriteStdout(const char* data, std::size_t size) {
  DWORD written = 0;
  return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), data,
                   static_cast<DWORD>(size), &written, nullptr);
}

ReadResult NativePlatform::ReadStdin(char* buffer, std::size_t size) {
  ReadResult result = ReadHandle(GetStdHandle(STD_INPUT_HANDLE), buffer, size);
  return {result.count, false};
}

bool NativePlatform::LineFeedEndsInput() { return false; }

// A link may lead the name to a device, whose reads may never end: only a
// disk file counts as a settings file, as on POSIX.
File NativePlatform::OpenSettingsFile(const char* name) {
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return File();
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return File();
  }
  return File(*this, reinterpret_cast<FileHandle>(file));
}

ReadResult NativePlatform::ReadFromFile(FileHandle file, char* buffer,
                                        std::size_t size) {
  return ReadHandle(ToHandle(file), buffer, size);
}

bool NativePlatform::RewindFile(FileHandle file) {
  return SetFilePointer(ToHandle(file), 0, nullptr, FILE_BEGIN) == 0;
}

void NativePlatform::CloseFile(FileHandle file) { CloseHandle(ToHandle(file)); }

// The performance counter is fine-grained and does not wrap, but on some
// multi-processor machines and chipsets it steps back or leaps; GetTickCount
// is the steady one to hold it to (XP has no GetTickCount64). The counter's
// product is split so that it cannot overflow.
ClockReading NativePlatform::ReadClocks() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&count);
  DWORD ticks = GetTickCount();
  QueryPerformanceFrequency(&frequency);
  auto counted = static_cast<std::uint64_t>(count.QuadPart);
  auto per_second = static_cast<std::uint64_t>(frequency.QuadPart);
  return {
      counted / per_second * 1000 + counted % per_second * 1000 / per_second,
      static_cast<std::uint32_t>(ticks)};
}

void NativePlatform::SleepMilliseconds(unsigned milliseconds) {
  Sleep(milliseconds);
}

namespace {

class WindowsShell final : public Shell {
 public:
  // The shell wants COM in a single-threaded apartment: documents and
  // addresses whose handler is a shell extension or a DDE association fail
  // without it.
  OsError Execute(const char* name, const char* params,
                  const char* directory) override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    HINSTANCE result =
        ShellExecuteA(nullptr, nullptr, name, params, directory, SW_SHOWNORMAL);
    return FromShellResult(reinterpret_cast<INT_PTR>(result));
  }
};

WindowsShell g_shell;

}  // namespace

Shell* NativePlatform::GetShell() { return &g_shell; }

Spawner* NativePlatform::GetSpawner() { return nullptr; }

std::string_view NativePlatform::ModuleFileName() {
  // Static, not on the stack: the report that asks may be short of both
  // memory and stack. Room for the longest path Windows has. In .bss by
  // name, as with -fdata-sections MinGW puts zero-filled data in .data,
  // where the 32 KiB would be in the exe.
  [[gnu::section(".bss")]] static char path[32768];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return {};  // cut short
  return BaseName(std::string_view(path, length), "\\/:");
}

std::uint32_t NativePlatform::CodeOffset(const void* address) {
  return OffsetInExe(address);
}

void NativePlatform::Exit(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace platform
