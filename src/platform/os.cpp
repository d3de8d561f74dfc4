// The installed platform, and the file object that reads through it.
#include <cassert>

#include "platform/platform.h"

namespace platform {
namespace {
Platform* g_os = nullptr;
}  // namespace

Platform& Os() {
  assert(g_os && "main installs the platform before anything runs");
  return *g_os;
}

Platform* Install(Platform* os) {
  Platform* previous = g_os;
  g_os = os;
  return previous;
}

File::~File() {
  if (IsOpen()) os_->CloseFile(handle_);
}

ReadResult File::Read(char* buffer, std::size_t size) {
  if (!IsOpen()) return {0, true};
  return os_->ReadFromFile(handle_, buffer, size);
}

bool File::Rewind() { return IsOpen() && os_->RewindFile(handle_); }

}  // namespace platform
