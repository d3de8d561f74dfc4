// Launching without a shell (POSIX): which file a name means, and how the
// child reaches it. Portable: the POSIX seam calls it, the tests a fake.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace platform {

/// Where open descriptors show, one a number.
inline constexpr char kHandleDirectory[] = "/proc/self/fd/";

/// A program to start, as the route settled it.
struct StartRequest {
  const char* path;  // relative ones from our working directory
  const char* const* argv;
  const char* directory;      // none when empty
  bool through_here = false;  // by a handle of ours, left open in the child
  bool detach_input = false;  // standard input from /dev/null, if it opens
};

/// The two things the route asks of the system.
class DirectSystem {
 public:
  virtual PathInfo LookAt(const char* path) = 0;
  /// Starts the program in a session of its own, with the signals as our
  /// caller left them, without waiting for it.
  virtual OsError Start(const StartRequest& request) = 0;

 protected:
  ~DirectSystem() = default;
};

struct Surroundings {
  const char* working_directory = nullptr;  // null when it cannot be told
  const char* path_variable = nullptr;      // PATH, null when unset
  std::size_t argument_space = 0;  // bytes the OS takes for argv and env
  bool input_is_terminal = false;
};

/// Whether `name` reads as an address for the desktop opener: a scheme (a
/// letter, then letters, digits, '+', '-' or '.') before "://", or a
/// "mailto:" address.
bool LooksLikeUrl(std::string_view name);

/// Web addresses and documents go to the desktop opener (xdg-open); a
/// program named with a '/' or found on PATH is started with `params` split
/// the Windows way. A relative name means the file in our directory.
OsError LaunchDirectly(DirectSystem& os, const Surroundings& here,
                       const char* name, const char* params,
                       const char* directory);

}  // namespace platform
