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

// No length limit of our own: names past MAX_PATH without "://" (magnet:?,
// search-ms:) and addresses past 2,083 bytes are valid, and only the shell
// knows what it takes.
OsError LaunchWithShell(Shell& shell, const char* name, const char* params,
                        const char* directory) {
  return shell.Execute(name, params, directory);
}

bool MakeAbsolute(Spawner& os, std::string_view path, Bytes& absolute) {
  absolute.Clear();
  if (path.empty() || path[0] != '/') {
    if (!os.CurrentDirectory(absolute)) return false;
    absolute.Append('/');
  }
  absolute.Append(path);
  return true;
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
    if (IsProgram(os.LookAt(candidate.c_str())) &&
        MakeAbsolute(os, candidate, found)) {
      return true;
    }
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

OsError CheckDirectory(Spawner& os, const char* directory) {
  if (directory[0] == '\0') return {};
  FileInfo info = os.LookAt(directory);
  if (info.kind == FileKind::kDirectory) return {};
  if (info.error.kind == ErrorKind::kAccessDenied) return info.error;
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
    if (!MakeAbsolute(os, program, path)) {
      return {ErrorKind::kPathNotFound, 0};
    }
    FileInfo file = os.LookAt(path.c_str());
    if (file.kind == FileKind::kMissing) return file.error;
    if (IsProgram(file)) {
      return Start(os, path.c_str(), program, params, directory);
    }
    return Open(os, path.c_str(), directory);
  }
  if (FindOnPath(os, program, path)) {
    return Start(os, path.c_str(), program, params, directory);
  }
  // Not a program: a document or directory here is opened.
  if (os.LookAt(name).kind != FileKind::kMissing &&
      MakeAbsolute(os, program, path)) {
    return Open(os, path.c_str(), directory);
  }
  return {ErrorKind::kFileNotFound, 0};
}

}  // namespace

OsError LaunchProgram(const char* name, const char* params,
                      const char* directory) {
  if (Shell* shell = platform::Os().GetShell()) {
    return LaunchWithShell(*shell, name, params, directory);
  }
  return LaunchDirectly(*platform::Os().GetSpawner(), name, params, directory);
}
