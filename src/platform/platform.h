// The seam between the program and the OS: a call for each job, its body
// picked by the build. What to do with a result is decided above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "support/bytes.h"
#include "support/command_line_split.h"

namespace platform {

/// What went wrong in a call to the OS; each OS code is mapped once.
enum class ErrorKind {
  kNone,
  kFileNotFound,
  kPathNotFound,
  kAccessDenied,
  kNotValidProgram,
  kNoInterpreter,  // the program is there; what runs it is not
  kOutOfMemory,
  kNoAssociation,
  kSharingViolation,
  kArgumentsTooLong,
  kNameTooLong,  // a path longer than the OS takes, or none it can reach
  kLinkLoop,
  kInvalidArgument,  // a NUL inside a string the OS takes up to the first
  kOther,            // see `code`
};

struct OsError {
  ErrorKind kind = ErrorKind::kNone;
  long code = 0;  // the OS's own code, for kOther
};

/// An OS code and the kind it is mapped to.
struct Meaning {
  long code;
  ErrorKind kind;
};

/// The error `code` means by `meanings`: kOther for one not there.
template <std::size_t N>
OsError Lookup(long code, const Meaning (&meanings)[N]) {
  for (const Meaning& meaning : meanings) {
    if (meaning.code == code) return {meaning.kind, code};
  }
  return {ErrorKind::kOther, code};
}

enum class OutputKind {
  kUnusable,    // no handle: every write is dropped
  kCharDevice,  // a console or the null device
  kOther,       // a disk file or a pipe
};

/// What a terminal makes of 0x80 to 0x9F: C1 controls, letters (a Windows
/// console's code page), or controls after a C2 (UTF-8).
enum class Charset { kEightBit, kOem, kUtf8 };

enum class FileKind { kMissing, kRegular, kDirectory, kOther };

/// What is at a path, links followed.
struct PathInfo {
  FileKind kind = FileKind::kMissing;
  bool executable = false;  // a regular file with an execute bit
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  OsError error;  // why the path could not be looked at, for kMissing
};

/// Whether a bare LF ends a line typed at the Enter prompt (POSIX Enter).
extern const bool kLineFeedEndsInput;

/// A file opened for reading; a broken pipe counts as its end.
class File : public ByteSource {
 public:
  /// Goes back to the start of the file; false when it cannot.
  virtual bool Rewind() = 0;
  virtual void Close() = 0;

 protected:
  ~File() = default;
};

class Platform {
 public:
  /// Asked once, when the console channel opens.
  virtual OutputKind StdoutKind() = 0;
  /// How a terminal on standard output reads bytes; kUtf8 only there.
  virtual Charset StdoutCharset() = 0;
  /// Writes the bytes; false when a write failed (not retried).
  virtual bool WriteStdout(const char* data, std::size_t size) = 0;
  /// The bytes read, waiting for some; 0 at the end of input or a failure.
  virtual std::size_t ReadStdin(char* buffer, std::size_t size) = 0;

  /// Opens an existing regular file read-only, others may read but not
  /// write it; null for anything else. One file is open at a time.
  virtual File* OpenFile(const char* name) = 0;
  /// Appends the working directory's names, a NUL after each; false when
  /// they cannot be listed.
  virtual bool ListNames(Bytes& names) = 0;

  /// Milliseconds from any start, suspended time too; never goes down.
  virtual std::uint64_t ClockMs() = 0;
  /// May sleep longer; on some OSes the time suspended does not count.
  virtual void SleepMilliseconds(unsigned milliseconds) = 0;

  /// The most bytes a launch takes in any of its strings; one value a run.
  virtual std::size_t LaunchLimit() = 0;
  /// Hands a program, document or address over with its parameters, to run
  /// in `directory` (ours when empty), and does not wait for it.
  virtual OsError Launch(const char* name, const char* params,
                         const char* directory) = 0;

  /// The executable's file name, or empty; asks for no memory.
  virtual std::string_view ModuleFileName() = 0;
  /// Offset of a code address from the executable's load address.
  virtual std::uint32_t CodeOffset(const void* address) = 0;

  /// Ends the process at once; nothing is written out here.
  [[noreturn]] virtual void Exit(int code) = 0;

 protected:
  ~Platform() = default;
};

inline Platform* g_os = nullptr;
/// The installed platform: the real one, or a test's fake.
inline Platform& Os() { return *g_os; }
/// Installs `os`; returns the one it replaces.
inline Platform* Install(Platform* os) { return std::exchange(g_os, os); }
/// Sets the process up, installs the real platform and returns the
/// program's arguments, its name first.
ArgumentList InstallNative(int argc, char** argv);

}  // namespace platform
