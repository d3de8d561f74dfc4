#include "platform/direct_launch.h"

#include <cstring>

#include "platform/directory_check.h"
#include "support/bytes.h"
#include "support/command_line_split.h"
#include "support/text.h"

namespace platform {
namespace {

constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
constexpr std::string_view kSchemeBytes =
    "+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool IsLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// A file as found, and the name the child is to be given for it.
struct Located {
  PathInfo file;
  Bytes path;
  bool through_here = false;
};

class Route {
 public:
  Route(DirectSystem& os, const Surroundings& here, const char* directory)
      : os_(os), here_(here), directory_(directory) {}

  OsError Launch(std::string_view name, const char* params) {
    if (Moving()) {
      OsError directory_check = CheckDirectory(os_.LookAt(directory_));
      if (directory_check.kind != ErrorKind::kNone) return directory_check;
    }
    if (name.empty()) return {ErrorKind::kFileNotFound, 0};
    if (LooksLikeUrl(name)) return Open(name.data());

    // A bare name not on PATH is looked at here all the same, to say why it
    // is missing. As a shell, we start nothing from the working directory
    // that PATH does not name: it goes to the opener.
    Located found;
    bool by_path = name.find('/') != std::string_view::npos;
    if (!by_path && FindOnPath(name, found)) return Start(found, name, params);
    LookAt(name, found);
    if (found.file.kind == FileKind::kMissing) return found.file.error;
    if (by_path && IsProgram(found.file)) return Start(found, name, params);
    OsError reachable = MakeReachable(found, true);
    return reachable.kind == ErrorKind::kNone ? Open(found.path.c_str())
                                              : reachable;
  }

 private:
  // A file with an execute bit is a program even where it cannot run (a
  // noexec mount): refused as a shell refuses it, never opened.
  static bool IsProgram(const PathInfo& file) {
    return file.kind == FileKind::kRegular && file.executable;
  }

  bool Moving() const { return directory_[0] != '\0'; }

  // Looks at `name` from our working directory.
  void LookAt(std::string_view name, Located& found) {
    found.path.Clear();
    found.path.Append(name);
    found.through_here = false;
    found.file = os_.LookAt(found.path.c_str());
  }

  // A relative name that must hold elsewhere (in the child's directory, or
  // anywhere, for the opener) becomes absolute where that leads to the same
  // file. Elsewhere (deeper than the longest path, a mount over it) a
  // program goes through a handle of our directory, if /proc shows them.
  OsError MakeReachable(Located& found, bool for_opener) {
    if (found.path.view()[0] == '/' || (!Moving() && !for_opener)) return {};
    OsError why{ErrorKind::kPathNotFound, 0};
    if (here_.working_directory) {
      Bytes absolute(here_.working_directory);
      absolute.Append('/');
      absolute.Append(found.path);
      PathInfo there = os_.LookAt(absolute.c_str());
      if (there.kind != FileKind::kMissing &&
          there.device == found.file.device &&
          there.inode == found.file.inode) {
        found.path = static_cast<Bytes&&>(absolute);
        return {};
      }
      if (there.error.kind == ErrorKind::kNameTooLong) why = there.error;
    }
    if (for_opener ||
        os_.LookAt(kHandleDirectory).kind != FileKind::kDirectory) {
      return why;
    }
    found.through_here = true;
    return {};
  }

  // An empty PATH entry means the working directory, as in the shells.
  bool FindOnPath(std::string_view name, Located& found) {
    std::string_view entries =
        here_.path_variable ? here_.path_variable : kDefaultPath;
    Bytes candidate;
    for (;;) {
      std::size_t colon = entries.find(':');
      std::string_view entry = Head(entries, colon);
      candidate.Clear();
      candidate.Append(entry.empty() ? std::string_view(".") : entry);
      candidate.Append('/');
      candidate.Append(name);
      LookAt(candidate, found);
      if (IsProgram(found.file)) return true;
      if (colon == std::string_view::npos) return false;
      entries = After(entries, colon + 1);
    }
  }

  // Measured before they are made: a line the OS would refuse costs no
  // memory.
  OsError Start(Located& program, std::string_view name, const char* params) {
    TokenCount count = SplitCommandLine(params, nullptr);
    std::size_t string_bytes = name.size() + 1 + count.bytes;
    std::size_t pointers = count.tokens + 2;
    if (count.tokens > here_.argument_space / sizeof(char*) ||
        string_bytes + pointers * sizeof(char*) > here_.argument_space) {
      return {ErrorKind::kArgumentsTooLong, 0};
    }
    Array<char> strings(string_bytes);
    Array<const char*> argv(pointers);
    std::memcpy(strings.data(), name.data(), name.size());
    strings[name.size()] = '\0';
    argv[0] = strings.data();
    SplitArguments(params, strings.data() + name.size() + 1, argv.data() + 1);
    return Start(program, argv.data());
  }

  OsError Start(Located& program, const char* const* argv) {
    OsError reachable = MakeReachable(program, false);
    if (reachable.kind != ErrorKind::kNone) return reachable;
    // As with nohup, a program left running does not read our terminal.
    OsError result = os_.Start({program.path.c_str(), argv, directory_,
                                program.through_here, here_.input_is_terminal});
    // The file is there: what is missing is what runs it (#!, ELF loader).
    if (result.kind == ErrorKind::kFileNotFound &&
        os_.LookAt(program.path.c_str()).kind == FileKind::kRegular) {
      return {ErrorKind::kNoInterpreter, result.code};
    }
    return result;
  }

  OsError Open(const char* target) {
    Located opener;
    if (!FindOnPath("xdg-open", opener)) return {ErrorKind::kNoAssociation, 0};
    const char* argv[] = {"xdg-open", target, nullptr};
    return Start(opener, argv);
  }

  DirectSystem& os_;
  const Surroundings& here_;
  const char* directory_;
};

}  // namespace

bool LooksLikeUrl(std::string_view name) {
  if (Head(name, 7) == "mailto:") return true;
  std::size_t separator = name.find("://");
  // A scheme starts with a letter: "--help://x" is no option to the opener.
  return separator != std::string_view::npos && IsLetter(name[0]) &&
         Head(name, separator).find_first_not_of(kSchemeBytes) ==
             std::string_view::npos;
}

OsError LaunchDirectly(DirectSystem& os, const Surroundings& here,
                       const char* name, const char* params,
                       const char* directory) {
  return Route(os, here, directory).Launch(name, params);
}

}  // namespace platform
