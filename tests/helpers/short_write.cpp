// Test helper (Windows): the seam's WriteStdout against a WriteFile that
// takes only part of what it is given, as a console under code page 65001
// does on some Windows versions (it counts characters, not bytes). The
// seam must call it once and not send the "rest" again. Exits 0 when it
// does, 1 otherwise, saying why on standard output.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace {

using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD,
                                        LPOVERLAPPED);

int g_calls = 0;

WriteFileFunction RealWriteFile() {
  return reinterpret_cast<WriteFileFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteFile")));
}

// Writes the first half only, and says so.
BOOL WINAPI ShortWriteFile(HANDLE file, LPCVOID data, DWORD size,
                           LPDWORD written, LPOVERLAPPED overlapped) {
  ++g_calls;
  return RealWriteFile()(file, data, size / 2, written, overlapped);
}

void Say(const char* text) {
  DWORD written = 0;
  RealWriteFile()(GetStdHandle(STD_OUTPUT_HANDLE), text,
                  static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

}  // namespace

// The import the program's code calls through, pointed at the fake: the
// linker takes this definition and leaves kernel32's out.
#ifdef _WIN64
extern "C" WriteFileFunction import_write_file asm("__imp_WriteFile");
#else
extern "C" WriteFileFunction import_write_file asm("__imp__WriteFile@20");
#endif
WriteFileFunction import_write_file = ShortWriteFile;

int main() {
  platform::InstallNative(0, nullptr);
  platform::Os().WriteStdout("0123456789\r\n", 12);
  if (g_calls != 1) {
    Say(g_calls == 0 ? "\r\nthe fake WriteFile was not called\r\n"
                     : "\r\na short write was written again\r\n");
    return 1;
  }
  Say("\r\none WriteFile for one chunk\r\n");
  return 0;
}
