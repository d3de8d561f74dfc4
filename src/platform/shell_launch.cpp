#include "platform/shell_launch.h"

#include <algorithm>
#include <cstring>

#include "platform/directory_check.h"
#include "support/text.h"

namespace platform {

namespace {

// The program's own command for a file type without one of its own.
constexpr char kProgramCommand[] = "\"%1\" %*";

// The key whose command the shell runs for `name`: an address's scheme
// ("https"), a file's extension (".txt"), or empty for neither.
std::string_view AssociationKey(std::string_view name) {
  std::size_t colon = name.find(':');
  std::size_t folder = name.find_last_of("\\/");
  // A drive letter is no scheme.
  if (colon != std::string_view::npos && colon > 1 && colon < folder) {
    return Head(name, colon);
  }
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos ||
      (folder != std::string_view::npos && dot < folder)) {
    return {};
  }
  return After(name, dot);
}

// The size, NUL included, of the line the shell builds from `command` for
// `name` (found in a folder of the longest path when relative) and the
// parameters; either counts where it has no place. The sums cannot
// overflow: the strings are all in memory at once.
std::size_t ShellLineSize(std::string_view command, std::string_view name,
                          std::size_t params_size) {
  bool absolute = After(name, 1).starts_with(":\\") || name.starts_with("\\\\");
  std::size_t path_size = name.size() + (absolute ? 0 : 260);  // MAX_PATH
  std::size_t size = 1;
  bool path_placed = false;
  bool params_placed = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    char next = i + 1 < command.size() ? command[i + 1] : '\0';
    if (command[i] == '%' && (next == '1' || next == 'L' || next == 'l')) {
      size += path_size;
      path_placed = true;
      ++i;
    } else if (command[i] == '%' &&
               (next == '*' || (next >= '2' && next <= '9'))) {
      size += params_size;
      params_placed = true;
      ++i;
    } else {
      ++size;
    }
  }
  if (!path_placed) size += path_size + 3;  // a blank and two quotes
  if (!params_placed) size += params_size + 1;
  return size;
}

// ShellExecute's result: above 32 a success, else an error code.
OsError FromShellResult(std::intptr_t code) {
  static constexpr Meaning kMeanings[] = {
      {0, ErrorKind::kOutOfMemory},        // out of memory or resources
      {2, ErrorKind::kFileNotFound},       // ERROR_FILE_NOT_FOUND
      {3, ErrorKind::kPathNotFound},       // ERROR_PATH_NOT_FOUND
      {5, ErrorKind::kAccessDenied},       // SE_ERR_ACCESSDENIED
      {8, ErrorKind::kOutOfMemory},        // SE_ERR_OOM
      {11, ErrorKind::kNotValidProgram},   // ERROR_BAD_FORMAT
      {26, ErrorKind::kSharingViolation},  // SE_ERR_SHARE
      {27, ErrorKind::kNoAssociation},     // SE_ERR_ASSOCINCOMPLETE
      {31, ErrorKind::kNoAssociation},     // SE_ERR_NOASSOC
  };
  return code > 32 ? OsError{} : Lookup(static_cast<long>(code), kMeanings);
}

constexpr std::size_t kLongestBatchLine = 8192;  // cmd.exe's, with the NUL
constexpr std::size_t kLongestShortcutArguments = 1024;  // as the shell reads

// Whether `key` is `lower` (a dot and lower-case letters) in any case.
bool IsKey(std::string_view key, std::string_view lower) {
  return std::equal(key.begin(), key.end(), lower.begin(), lower.end(),
                    [](char a, char b) { return (a | 0x20) == b; });
}

// The shell's line for `name` is its type's command, expanded; a
// shortcut's, its target's with the shortcut's arguments and a blank first.
bool LineFits(ShellSystem& os, std::string_view name, std::size_t params_size,
              std::size_t limit) {
  if (IsKey(AssociationKey(name), ".lnk")) {
    // Unread, it may hold the longest: a program by the longest path.
    std::string_view target;
    std::size_t arguments_size = kLongestShortcutArguments;
    os.ReadShortcut(name.data(), target, arguments_size);
    name = target;
    params_size += arguments_size + 1;
  }
  std::string_view key = AssociationKey(name);
  if (IsKey(key, ".bat") || IsKey(key, ".cmd")) {
    limit = std::min(limit, kLongestBatchLine);
  }
  std::string_view command;
  if (!key.empty()) command = os.AssociationCommand(key);
  return ShellLineSize(command.empty() ? kProgramCommand : command, name,
                       params_size) <= limit;
}

}  // namespace

// The shell would start the program in our folder when `directory` is
// missing, and cut a line that does not fit: both are refused first.
OsError LaunchThroughShell(ShellSystem& os, std::size_t limit, const char* name,
                           const char* params, const char* directory) {
  if (directory[0] != '\0') {
    OsError directory_check = CheckDirectory(os.LookAtDirectory(directory));
    if (directory_check.kind != ErrorKind::kNone) return directory_check;
  }
  if (!LineFits(os, name, std::strlen(params), limit)) {
    return {ErrorKind::kArgumentsTooLong, 0};
  }
  return FromShellResult(os.Execute(name, params, directory));
}

}  // namespace platform
