// Win32 calls and what they cannot take; the rules they serve are
// portable code.
#include <windows.h>
// These need windows.h first.
#include <ntsecapi.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>

#include "platform/clock_guard.h"
#include "platform/fault_line.h"
#include "platform/shell_launch.h"
#include "support/command_line_split.h"
#include "support/text.h"

namespace platform {

const bool kLineFeedEndsInput = false;

namespace {

ReadResult ReadHandle(HANDLE handle, char* buffer, std::size_t size) {
  DWORD count = 0;
  if (ReadFile(handle, buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return {count, false};
  }
  return {0, GetLastError() != ERROR_BROKEN_PIPE};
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

// Runs in whatever state the fault left: no allocation and no console
// channel (what it holds is lost, as after Ctrl-C), one WriteFile of a line
// on the stack. A fault in here comes back and ends the process at once.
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
  // ExitProcess would run DLL detach code in a process no longer sound.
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
// a fault. Seeded before main from the system's random source and, should
// that fail, from what differs between runs anyway.
extern "C" {
std::uintptr_t __stack_chk_guard;
void __stack_chk_fail() {
  EndWithFault(STATUS_STACK_BUFFER_OVERRUN, __builtin_return_address(0));
}
}
// No guard of its own: it changes the guard.
[[gnu::constructor, gnu::no_stack_protector]] static void SeedStackGuard() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  RtlGenRandom(&__stack_chk_guard, sizeof __stack_chk_guard);
  __stack_chk_guard ^= static_cast<std::uintptr_t>(count.QuadPart) ^
                       GetCurrentProcessId() << 16 ^
                       reinterpret_cast<std::uintptr_t>(&count);
}

namespace {

class NativePlatform final : public Platform, public ShellSystem {
 public:
  OutputKind StdoutKind() override {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
      return OutputKind::kUnusable;
    }
    DWORD type = GetFileType(out);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
      return OutputKind::kUnusable;
    }
    return type == FILE_TYPE_CHAR ? OutputKind::kCharDevice
                                  : OutputKind::kOther;
  }

  // Only a console has a mode, and an output code page to go with it.
  Charset StdoutCharset() override {
    DWORD mode;
    bool utf8 = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
                GetConsoleOutputCP() == CP_UTF8;
    return utf8 ? Charset::kUtf8 : Charset::kOem;
  }

  // One call: a console under code page 65001 (Windows 7) counts
  // characters, not bytes, and a second call would write the tail again.
  bool WriteStdout(const char* data, std::size_t size) override {
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), data,
                     static_cast<DWORD>(size), &written, nullptr);
  }

  std::size_t ReadStdin(char* buffer, std::size_t size) override {
    return ReadHandle(GetStdHandle(STD_INPUT_HANDLE), buffer, size).count;
  }

  // A name that cannot be looked at counts as missing. Only a disk file
  // counts: a link may lead to a device, whose reads may never end.
  File* OpenFile(const char* name) override {
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return nullptr;
    }
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      return nullptr;
    }
    file_.Attach(file);
    return &file_;
  }

  bool ListNames(Bytes& names) override {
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

  // XP has no GetTickCount64. The counter's product cannot overflow a
  // double, which also keeps 64-bit division routines out of the exe.
  std::uint64_t ClockMs() override {
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    DWORD ticks = GetTickCount();
    QueryPerformanceFrequency(&frequency);
    auto counted =
        static_cast<std::int64_t>(static_cast<double>(count.QuadPart) * 1000 /
                                  static_cast<double>(frequency.QuadPart));
    return clock_.Elapsed({static_cast<std::uint64_t>(counted),
                           static_cast<std::uint32_t>(ticks)});
  }

  void SleepMilliseconds(unsigned milliseconds) override {
    Sleep(milliseconds);
  }

  std::size_t LaunchLimit() override { return kLongestCommandLine; }

  // The shell wants COM in a single-threaded apartment for shell extensions
  // and DDE, and so do shortcuts.
  OsError Launch(const char* name, const char* params,
                 const char* directory) override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    return LaunchThroughShell(*this, LaunchLimit(), name, params, directory);
  }

  // What the shell's calls give back is static, in .bss by name (or
  // -fdata-sections would put it in the exe): no stack, held for the run.
  // ExpandEnvironmentStringsA gives 32K characters at most.
  std::string_view AssociationCommand(std::string_view key) override {
    [[gnu::section(".bss")]] static char command[4096];
    [[gnu::section(".bss")]] static char expanded[32768];
    char name[MAX_PATH] = {};
    DWORD size = sizeof command;
    if (key.size() >= sizeof name) return {};
    std::memcpy(name, key.data(), key.size());
    if (AssocQueryStringA(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, name, nullptr,
                          command, &size) != S_OK) {
      return {};
    }
    size = ExpandEnvironmentStringsA(command, expanded, sizeof expanded);
    return size > 0 && size <= sizeof expanded ? expanded : command;
  }

  void ReadShortcut(const char* path, std::string_view& target,
                    std::size_t& arguments_size) override {
    [[gnu::section(".bss")]] static char found[MAX_PATH];
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    wchar_t wide[MAX_PATH];
    char arguments[INFOTIPSIZE + 1];  // the most a shortcut holds, whole
    bool read = MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) > 0 &&
                CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)) == S_OK &&
                link->QueryInterface(IID_IPersistFile,
                                     reinterpret_cast<void**>(&file)) == S_OK &&
                file->Load(wide, STGM_READ) == S_OK &&
                link->GetPath(found, MAX_PATH, nullptr, 0) == S_OK &&
                link->GetArguments(arguments, sizeof arguments) == S_OK;
    if (file) file->Release();
    if (link) link->Release();
    if (read) {
      target = found;
      arguments_size = std::strlen(arguments);
    }
  }

  // A process's working directory holds at most MAX_PATH - 2 characters.
  PathInfo LookAtDirectory(const char* directory) override {
    PathInfo info;
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(directory, sizeof full, full, nullptr);
    if (length > 0 && length < sizeof full && full[length - 1] == '\\') {
      --length;
    }
    if (length == 0 || length > MAX_PATH - 2) {
      info.error = {ErrorKind::kNameTooLong, 0};
      return info;
    }
    DWORD attributes = GetFileAttributesA(directory);
    if (attributes == INVALID_FILE_ATTRIBUTES) return info;
    info.kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::kDirectory
                                                      : FileKind::kRegular;
    return info;
  }

  std::intptr_t Execute(const char* name, const char* params,
                        const char* directory) override {
    return reinterpret_cast<INT_PTR>(ShellExecuteA(
        nullptr, nullptr, name, params, directory, SW_SHOWNORMAL));
  }

  std::string_view ModuleFileName() override {
    // Static: the report may be short of memory and stack. In .bss by
    // name, or -fdata-sections would put the 32 KiB in the exe.
    [[gnu::section(".bss")]] static char path[32768];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return {};  // cut short
    return BaseName(std::string_view(path, length), "\\/:");
  }

  std::uint32_t CodeOffset(const void* address) override {
    auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
    return static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(address) - base);
  }

  void Exit(int code) override { ExitProcess(static_cast<UINT>(code)); }

 private:
  WindowsFile file_;
  ClockGuard clock_;
};

NativePlatform g_native;

}  // namespace

// The runtime's argv follows other quoting rules than ours. Kept until the
// process ends, as the raw line is.
ArgumentList InstallNative(int, char**) {
  SetUnhandledExceptionFilter(EndOnFault);
  Install(&g_native);
  std::string_view line = GetCommandLineA();
  TokenCount count = SplitCommandLine(line, nullptr);
  return SplitArguments(
      line, static_cast<char*>(AllocateOrReport(count.bytes + 1, 1)),
      static_cast<const char**>(
          AllocateOrReport(count.tokens + 1, sizeof(const char*))));
}

}  // namespace platform
