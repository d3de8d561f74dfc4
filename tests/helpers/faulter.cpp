// Test helper (Windows): sets the process up as tolvarin.exe does, then
// faults in the way its argument names, so a test can see how a fault ends;
// "guard" prints the stack guard instead, as start-up seeded it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

extern "C" std::uintptr_t __stack_chk_guard;

namespace {

const char kLongText[] = "0123456789abcdef0123456789abcdef0123456789abcdef";

// The stack check runs on the way out and finds its guard overwritten.
__attribute__((noinline)) void OverrunStack(std::size_t size) {
  char buffer[8];
  std::memcpy(buffer, kLongText, size);
  asm volatile("" : : "r"(buffer) : "memory");
}

// Each frame keeps a page of its own, so the guard page is met soon.
__attribute__((noinline)) int Recurse(int depth) {
  if (depth < 0) return 0;  // never: it keeps the compiler from warning
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + page[0];
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallNative(argc, argv);
  std::string_view how = argc > 1 ? argv[1] : "";
  if (how == "access-violation") {
    // Not address 0, which Wine maps.
    auto* page = static_cast<int volatile*>(
        VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
    *page = 1;
  } else if (how == "outside") {
    // A call into a page that cannot run, far from the exe's image: the
    // fault's address is that page.
    void* page =
        VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    reinterpret_cast<void (*)()>(page)();
  } else if (how == "stack-overflow") {
    return Recurse(0);
  } else if (how == "trap") {
    __builtin_trap();
  } else if (how == "guard") {
    std::printf("%llx", static_cast<unsigned long long>(__stack_chk_guard));
    return 0;
  } else if (how == "stack-check") {
    volatile std::size_t size = sizeof kLongText;
    OverrunStack(size);
  }
  return 2;  // no such fault, or it did not fault
}
