// The installed platform.
#include <cassert>
#include <utility>

#include "platform/platform.h"

namespace platform {
namespace {
// Null until Install runs; Os asserts on that.
Platform* g_os = nullptr;
}  // namespace

Platform& Os() {
  assert(g_os && "main installs the platform before anything runs");
  return *g_os;
}

// Gives back the one replaced, for a test to restore.
Platform* Install(Platform* os) { return std::exchange(g_os, os); }

}  // namespace platform
