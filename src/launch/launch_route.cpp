#include "launch/launch_route.h"

#include <cstring>
#include <string_view>

#include "support/bytes.h"
#include "support/command_line_split.h"
#include "support/url.h"
#include "support/view.h"

namespace {

using platform::ErrorKind;
using platform::FileInfo;
using platform::FileKind;
using platform::OsError;
using platform::Shell;
using platform::Spawner;

constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

// Looks at `name` (a path, absolute or from our working directory) and
// sets `path` to the name a child is to be given for it: the absolute path
// where the OS takes one that long, so that a script's interpreter or the
// opener gets a name that holds anywhere; otherwise `name` as it is, for a
// working directory deeper than the OS's longest path.
FileInfo Locate(Spawner& os, std::string_view name, Bytes& path) {
  path.Clear();
  if (name.empty() || name[0] != '/') {
    if (os.CurrentDirectory(path)) {
      path.Append('/');
      path.Append(name);
      FileInfo file = os.LookAt(path.c_str());
      if (file.error.kind != ErrorKind::kNameTooLong) return file;
    }
    path.Clear();
  }
  path.Append(name);
  return os.LookAt(path.c_str());
}

bool IsProgram(const FileInfo& file) {
  return file.kind == FileKind::kRegular && file.executable;
}

// An empty PATH entry means the working directory, as in the shells.
bool FindOnPath(Spawner& os, std::string_view name, Bytes& found) {
  const char* variable = os.Environment("PATH");
  std::string_view entries = variable ? variable : kDefaultPath;
  Bytes candidate;
  for (;;) {
    std::size_t colon = entries.find(':');
    std::string_view entry = Head(entries, colon);
    candidate.Clear();
    candidate.Append(entry.empty() ? std::string_view(".") : entry);
    candidate.Append('/');
    candidate.Append(name);
    if (IsProgram(Locate(os, candidate, found))) return true;
    if (colon == std::string_view::npos) return false;
    entries = After(entries, colon + 1);
  }
}

// The arguments are measured before they are made, so that a line the OS
// would refuse anyway costs no memory; then they take one block for the
// strings and one for the pointers.
OsError Start(Spawner& os, const char* path, std::string_view name,
              const char* params, const char* directory) {
  TokenCount count = SplitCommandLine(params, nullptr);
  std::size_t string_bytes = name.size() + 1 + count.bytes;
  std::size_t pointers = count.tokens + 2;
  if (count.tokens > os.ArgumentSpace() / sizeof(char*) ||
      string_bytes + pointers * sizeof(char*) > os.ArgumentSpace()) {
    return {ErrorKind::kArgumentsTooLong, 0};
  }
  Array<char> strings(string_bytes);
  Array<char*> argv(pointers);
  std::memcpy(strings.data(), name.data(), name.size());
  strings[name.size()] = '\0';
  SplitCommandLine(params, strings.data() + name.size() + 1);
  const char* at = strings.data();
  for (std::size_t i = 0; i + 1 < pointers; ++i) {
    argv[i] = const_cast<char*>(NextToken(at).data());
  }
  argv[pointers - 1] = nullptr;
  return os.Spawn(path, argv.data(), directory);
}

OsError Open(Spawner& os, const char* target, const char* directory) {
  Bytes opener;
  if (!FindOnPath(os, "xdg-open", opener)) {
    return {ErrorKind::kNoAssociation, 0};
  }
  char opener_name[] = "xdg-open";
  char* argv[] = {opener_name, const_cast<char*>(target), nullptr};
  return os.Spawn(opener.c_str(), argv, directory);
}

// The opener is handed a name, not a file: one relative to our directory
// would mean another file in `directory`.
OsError OpenFile(Spawner& os, const Bytes& path, const char* directory) {
  if (path.view()[0] != '/' && directory[0] != '\0') {
    return {ErrorKind::kNameTooLong, 0};
  }
  return Open(os, path.c_str(), directory);
}

OsError CheckDirectory(Spawner& os, const char* directory) {
  if (directory[0] == '\0') return {};
  FileInfo info = os.LookAt(directory);
  if (info.kind == FileKind::kDirectory) return {};
  if (info.error.kind == ErrorKind::kAccessDenied ||
      info.error.kind == ErrorKind::kNameTooLong) {
    return info.error;
  }
  return {ErrorKind::kPathNotFound, info.error.code};
}

OsError LaunchDirectly(Spawner& os, const char* name, const char* params,
                       const char* directory) {
  std::string_view program(name);
  if (program.empty()) return {ErrorKind::kFileNotFound, 0};
  OsError directory_check = CheckDirectory(os, directory);
  if (directory_check.kind != ErrorKind::kNone) return directory_check;
  if (LooksLikeUrl(program)) return Open(os, name, directory);

  Bytes path;
  if (program.find('/') != std::string_view::npos) {
    FileInfo file = Locate(os, program, path);
    if (file.kind == FileKind::kMissing) return file.error;
    if (IsProgram(file)) {
      return Start(os, path.c_str(), program, params, directory);
    }
    return OpenFile(os, path, directory);
  }
  if (FindOnPath(os, program, path)) {
    return Start(os, path.c_str(), program, params, directory);
  }
  // Not on PATH: whatever is here by that name, an executable file too,
  // goes to the opener. Like a shell, we start nothing from the working
  // directory unless PATH has it.
  if (Locate(os, program, path).kind != FileKind::kMissing) {
    return OpenFile(os, path, directory);
  }
  return {ErrorKind::kFileNotFound, 0};
}

}  // namespace

OsError LaunchProgram(const char* name, const char* params,
                      const char* directory) {
  // No length limit of our own for the shell: names past MAX_PATH without
  // "://" (magnet:?, search-ms:) and addresses past 2,083 bytes are valid,
  // and only the shell knows what it takes.
  if (Shell* shell = platform::Os().GetShell()) {
    return shell->Execute(name, params, directory);
  }
  return LaunchDirectly(*platform::Os().GetSpawner(), name, params, directory);
}
