// The seam between the program and the OS: a call for each job, its body
// picked by the build (platform_posix.cpp or platform_win32.cpp). What to do
// with a result is decided above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/byte_source.h"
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
  kNotAFile,  // a directory, a FIFO or a device where a file was wanted
  kOther,     // see `code`
};

struct OsError {
  ErrorKind kind = ErrorKind::kNone;
  long code = 0;  // the OS's own code, for kOther
};

enum class OutputKind {
  kUnusable,    // no handle: every write is dropped
  kCharDevice,  // a console or the null device
  kOther,       // a disk file or a pipe
};

using ::ArgumentList;

/// Whether a bare LF ends a line typed at the Enter prompt: POSIX terminals
/// send LF for Enter, a Windows console sends CR LF.
extern const bool kLineFeedEndsInput;

/// A file opened for reading, read on from where the last read ended. A
/// broken pipe counts as its end.
class File : public ByteSource {
 public:
  /// Goes back to the start of the file; false when it cannot.
  virtual bool Rewind() = 0;
  virtual void Close() = 0;

 protected:
  ~File() = default;
};

/// An opened file, or why there is none.
struct Opened {
  File* file = nullptr;
  ErrorKind error = ErrorKind::kNone;
};

class Platform {
 public:
  /// Asked once, when the console channel opens.
  virtual OutputKind StdoutKind() = 0;
  /// Whether standard output is a terminal that shows UTF-8: by the locale
  /// on POSIX, a console on code page 65001 on Windows.
  virtual bool StdoutTakesUtf8() = 0;
  /// Writes the bytes; false when a write failed (not retried). Windows
  /// takes a short count as all written: a console may count characters.
  virtual bool WriteStdout(const char* data, std::size_t size) = 0;
  /// The bytes read; 0 at the end of input, on a broken pipe or a failure.
  /// Input left non-blocking is waited on.
  virtual std::size_t ReadStdin(char* buffer, std::size_t size) = 0;

  /// Opens an existing regular file of that exact name read-only, others
  /// may read but not write it; kNotAFile for a directory, a FIFO, a
  /// device. One file is open at a time.
  virtual Opened OpenFile(const char* name) = 0;
  /// Appends the names in the working directory to `names`, a NUL after
  /// each; false when they cannot be listed.
  virtual bool ListNames(Bytes& names) = 0;

  /// Milliseconds from any start; never goes down, and counts time the
  /// machine was suspended.
  virtual std::uint64_t ClockMs() = 0;
  /// May sleep longer; on some OSes the time suspended does not count.
  virtual void SleepMilliseconds(unsigned milliseconds) = 0;

  /// The most bytes any launch here can take in one of its strings; a longer
  /// one is refused.
  virtual std::size_t LaunchLimit() = 0;
  /// Hands a program, document or address over with its parameters, to run
  /// in `directory` (ours when empty), without waiting for it. The strings
  /// end at their first NUL.
  virtual OsError Launch(const char* name, const char* params,
                         const char* directory) = 0;

  /// The running executable's file name, empty when unknown; alive as long
  /// as the platform. Asks for no memory: the out-of-memory report names it.
  virtual std::string_view ModuleFileName() = 0;
  /// Offset of a code address from the executable's load address.
  virtual std::uint32_t CodeOffset(const void* address) = 0;

  /// Ends the process at once; nothing is written out here.
  [[noreturn]] virtual void Exit(int code) = 0;

 protected:
  ~Platform() = default;
};

/// The installed platform. main installs the real one; tests install fakes.
Platform& Os();
/// Installs `os` (nullptr for none); returns the one it replaces.
Platform* Install(Platform* os);
/// Sets the process up, installs the real platform and returns the
/// program's arguments, its name first (Windows splits its raw line).
ArgumentList InstallNative(int argc, char** argv);

}  // namespace platform
