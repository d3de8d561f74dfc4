// Launching through the Windows shell: the line it would build, counted
// before it is called. Portable: the Windows seam calls it, the tests a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace platform {

/// The longest command line, counting its NUL.
inline constexpr std::size_t kLongestCommandLine = 32767;

/// What the route asks of Windows. The text it gives ends in a NUL and
/// holds for the run.
class ShellSystem {
 public:
  /// The command registered for `key` (".txt", "https"), its %VARIABLES%
  /// in place, or empty.
  virtual std::string_view AssociationCommand(std::string_view key) = 0;
  /// A shortcut's target and the size of its arguments; both left as they
  /// are when it cannot be read.
  virtual void ReadShortcut(const char* path, std::string_view& target,
                            std::size_t& arguments_size) = 0;
  /// What is at `directory`; kNameTooLong past a process's longest one.
  virtual PathInfo LookAtDirectory(const char* directory) = 0;
  /// The shell's default action on `name`, not waited for: its result,
  /// above 32 a success, else an error code.
  virtual std::intptr_t Execute(const char* name, const char* params,
                                const char* directory) = 0;

 protected:
  ~ShellSystem() = default;
};

/// Refuses a `directory` that is no directory, then a line the shell would
/// cut (past `limit`, or cmd.exe's for a batch file); hands the rest over.
OsError LaunchThroughShell(ShellSystem& os, std::size_t limit, const char* name,
                           const char* params, const char* directory);

}  // namespace platform
