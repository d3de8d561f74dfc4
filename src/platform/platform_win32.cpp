// Win32 calls only; no decisions here.
#include <windows.h>
// These need windows.h first.
#include <ntsecapi.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/clock_guard.h"
#include "platform/native_platform.h"
#include "platform/windows_rules.h"
#include "support/command_line_split.h"
#include "support/view.h"

namespace platform {

const bool kLineFeedEndsInput = false;

namespace {

ReadResult ReadHandle(HANDLE handle, char* buffer, std::size_t size) {
  DWORD count = 0;
  if (ReadFile(handle, buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return {count, false};
  }
  if (GetLastError() == ERROR_BROKEN_PIPE) return {};
  return {0, true};
}

class WindowsFile final : public File {
 public:
  void Attach(HANDLE handle) { handle_ = handle; }
  ReadResult Read(char* buffer, std::size_t size) override {
    return ReadHandle(handle_, buffer, size);
  }
  bool Rewind() override {
    return SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == 0;
  }
  void Close() override { CloseHandle(handle_); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

WindowsFile g_file;
ClockGuard g_clock;

// Runs in whatever state the fault left: no allocation, no console channel
// (its buffer may be half written, and what it holds is lost as after
// Ctrl-C), one WriteFile of a line made on the stack. A fault in here comes
// back to this filter, which then ends the process at once.
[[noreturn]] void EndWithFault(DWORD code, const void* address) {
  static volatile LONG entered = 0;
  if (InterlockedExchange(&entered, 1) == 0) {
    auto image = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    auto* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    FaultLine line =
        DescribeFault(code, reinterpret_cast<std::uintptr_t>(address), image,
                      headers->OptionalHeader.SizeOfImage);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.text,
              static_cast<DWORD>(line.size), &written, nullptr);
  }
  // ExitProcess would run DLL detach code in a process that is no longer
  // sound.
  TerminateProcess(GetCurrentProcess(), code);
  for (;;) {
  }
}

LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
  EndWithFault(fault->ExceptionRecord->ExceptionCode,
               fault->ExceptionRecord->ExceptionAddress);
}

}  // namespace

// Our own stack guard keeps libssp's console message out: a failed check is
// a fault. Seeded before main; unseeded, libssp's value (NUL, LF, 0xFF).
extern "C" {
std::uintptr_t __stack_chk_guard;
[[noreturn]] void __stack_chk_fail() {
  EndWithFault(STATUS_STACK_BUFFER_OVERRUN, __builtin_return_address(0));
}
}
[[gnu::constructor]] static void SeedStackGuard() {
  RtlGenRandom(&__stack_chk_guard, sizeof __stack_chk_guard);
  __stack_chk_guard ^= 0xFF0A0000;
}

// The runtime's argv follows other quoting rules: the raw line is split by
// the program's own, on first use.
NativePlatform::NativePlatform(int, char**) {
  SetUnhandledExceptionFilter(EndOnFault);
}

ArgumentList NativePlatform::Arguments() {
  if (!arguments_.values) {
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

// A name that cannot be looked at counts as missing. A link may lead it to
// a device, whose reads may never end: only a disk file counts.
Opened NativePlatform::OpenFile(const char* name) {
  DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return {nullptr, ErrorKind::kFileNotFound};
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return {nullptr, ErrorKind::kNotAFile};
  }
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {nullptr, ErrorKind::kOther};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return {nullptr, ErrorKind::kNotAFile};
  }
  g_file.Attach(file);
  return {&g_file, ErrorKind::kNone};
}

bool NativePlatform::ListNames(Bytes& names) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("*", &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    names.Append(found.cFileName);
    names.Append('\0');
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

// The performance counter is fine-grained and does not wrap, but on some
// multi-processor machines and chipsets it steps back or leaps; GetTickCount
// is the steady one to hold it to (XP has no GetTickCount64). The counter's
// product is split so that it cannot overflow.
std::uint64_t NativePlatform::ClockMs() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&count);
  DWORD ticks = GetTickCount();
  QueryPerformanceFrequency(&frequency);
  auto counted = static_cast<std::uint64_t>(count.QuadPart);
  auto per_second = static_cast<std::uint64_t>(frequency.QuadPart);
  return g_clock.Elapsed(
      {counted / per_second * 1000 + counted % per_second * 1000 / per_second,
       static_cast<std::uint32_t>(ticks)});
}

void NativePlatform::SleepMilliseconds(unsigned milliseconds) {
  Sleep(milliseconds);
}

// The shell starts a program in our own folder when `directory` is missing,
// and cuts parameters that do not fit: both are refused first. It wants COM
// in a single-threaded apartment: documents and addresses whose handler is
// a shell extension or a DDE association fail without it.
OsError NativePlatform::Launch(const char* name, const char* params,
                               const char* directory) {
  if (!FitsOneCommandLine(name, params)) {
    return {ErrorKind::kArgumentsTooLong, 0};
  }
  if (directory[0] != '\0') {
    DWORD attributes = GetFileAttributesA(directory);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return {ErrorKind::kPathNotFound, 0};
    }
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  HINSTANCE result =
      ShellExecuteA(nullptr, nullptr, name, params, directory, SW_SHOWNORMAL);
  return FromShellResult(reinterpret_cast<INT_PTR>(result));
}

std::string_view NativePlatform::ModuleFileName() {
  // Static: the report that asks may be short of memory and stack. In .bss
  // by name, or MinGW's -fdata-sections would put the 32 KiB in the exe.
  [[gnu::section(".bss")]] static char path[32768];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return {};  // cut short
  return BaseName(std::string_view(path, length), "\\/:");
}

std::uint32_t NativePlatform::CodeOffset(const void* address) {
  auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    base);
}

void NativePlatform::Exit(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace platform
