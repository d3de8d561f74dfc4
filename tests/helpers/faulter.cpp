// Test helper (Windows): sets the process up as tolvarin.exe does, then
// faults in the way its argument names, so a test can see how a fault ends.
#include <windows.h>

#include <cstring>
#include <string_view>

#include "platform/native_platform.h"

namespace {

const char kLongText[] = "0123456789abcdef0123456789abcdef0123456789abcdef";

// The stack check runs on the way out and finds its guard overwritten.
__attribute__((noinline)) void OverrunStack(std::size_t size) {
  char buffer[8];
  std::memcpy(buffer, kLongText, size);
  asm volatile("" : : "r"(buffer) : "memory");
}

}  // namespace

int main(int argc, char** argv) {
  platform::NativePlatform os(argc, argv);
  std::string_view how = argc > 1 ? argv[1] : "";
  if (how == "access-violation") {
    // Not address 0, which Wine maps.
    auto* page = static_cast<int volatile*>(
        VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
    *page = 1;
  } else if (how == "trap") {
    __builtin_trap();
  } else if (how == "stack-check") {
    volatile std::size_t size = sizeof kLongText;
    OverrunStack(size);
  }
  return 2;  // no such fault, or it did not fault
}
