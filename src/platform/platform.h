// The one seam between the program and the operating system. It includes
// nothing above it; what to do with a result is decided by the callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/byte_source.h"
#include "support/bytes.h"
#include "support/command_line_split.h"

namespace platform {

enum class OutputKind {
  kUnusable,    // no handle: every write is dropped
  kCharDevice,  // a console or the null device
  kOther,       // a disk file or a pipe
};

using ::ArgumentList;

/// What went wrong in a call to the OS, mapped once by the seam.
enum class ErrorKind {
  kNone,
  kFileNotFound,
  kPathNotFound,
  kAccessDenied,
  kNotValidProgram,
  kOutOfMemory,
  kNoAssociation,
  kSharingViolation,
  kArgumentsTooLong,
  kNameTooLong,  // a path longer than the OS takes
  kOther,        // see `code`
};

struct OsError {
  ErrorKind kind = ErrorKind::kNone;
  long code = 0;  // the OS's own code, for kOther
};

enum class FileKind { kMissing, kRegular, kDirectory, kOther };

struct FileInfo {
  FileKind kind = FileKind::kMissing;
  bool executable = false;
  OsError error;  // why the path could not be looked at, for kMissing
};

using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

/// The OS's two clocks, read together, in milliseconds from any start.
struct ClockReading {
  /// Fine, and counts time the machine was suspended; on some hardware it
  /// steps back or leaps (the performance counter, CLOCK_BOOTTIME).
  std::uint64_t fine = 0;
  /// Coarse (about 16 ms) and steady; counts suspended time and wraps every
  /// 49.7 days (GetTickCount). On POSIX the fine clock's low 32 bits.
  std::uint32_t ticks = 0;
};

class Platform;

/// A file opened for reading, read on from where the last read ended, and
/// closed when the object goes.
class File final : public ByteSource {
 public:
  File() = default;
  File(Platform& os, FileHandle handle) : os_(&os), handle_(handle) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const { return handle_ != kNoFile; }
  /// The OS's own handle, for the seam's tests.
  FileHandle Handle() const { return handle_; }
  /// A broken pipe counts as the end of the file.
  ReadResult Read(char* buffer, std::size_t size) override;
  /// Goes back to the start of the file; false when it cannot.
  bool Rewind();

 private:
  Platform* os_ = nullptr;
  FileHandle handle_ = kNoFile;
};

/// A shell that takes a program, its parameters and a directory whole, and
/// runs, opens or finds what they name (Windows).
class Shell {
 public:
  /// Hands the three strings over without waiting for the program.
  virtual OsError Execute(const char* name, const char* params,
                          const char* directory) = 0;

 protected:
  ~Shell() = default;
};

/// Finding and starting programs directly, on an OS without such a shell
/// (POSIX).
class Spawner {
 public:
  /// What is at `path`, following links.
  virtual FileInfo LookAt(const char* path) = 0;
  /// The process's working directory; false when it cannot be told.
  virtual bool CurrentDirectory(Bytes& path) = 0;
  /// An environment variable, or null.
  virtual const char* Environment(const char* name) = 0;
  /// Bytes the OS takes for a new program's arguments and environment.
  virtual std::size_t ArgumentSpace() = 0;
  /// Starts `path` with `argv` in `directory` (none when empty), in a
  /// session of its own, with default signal handling; not waited for. A
  /// relative `path` is taken from our working directory, not `directory`.
  virtual OsError Spawn(const char* path, char* const* argv,
                        const char* directory) = 0;

 protected:
  ~Spawner() = default;
};

class Platform {
 public:
  /// Alive as long as the platform.
  virtual ArgumentList Arguments() = 0;

  /// Asked once, when the console channel opens.
  virtual OutputKind StdoutKind() = 0;
  /// Writes the bytes; false when a write failed (the rest is not retried).
  /// POSIX finishes a partial write; Windows takes a short count as all
  /// written, as a console may count characters for bytes.
  virtual bool WriteStdout(const char* data, std::size_t size) = 0;
  /// End of input, a broken pipe and a failure all come back as count 0.
  virtual ReadResult ReadStdin(char* buffer, std::size_t size) = 0;
  /// Whether a bare LF ends a line typed at the Enter prompt.
  virtual bool LineFeedEndsInput() = 0;

  /// Opens an existing regular file read-only, others may read but not
  /// write it; on POSIX the exact name first, then the first regular file
  /// whose name matches in another letter case. Not open on any failure.
  virtual File OpenSettingsFile(const char* name) = 0;

  /// Reads both clocks, one right after the other.
  virtual ClockReading ReadClocks() = 0;
  /// May sleep longer; on some OSes the time suspended does not count.
  virtual void SleepMilliseconds(unsigned milliseconds) = 0;

  /// The OS's shell, or null where it has none.
  virtual Shell* GetShell() = 0;
  /// Starting programs directly, or null where the shell does it.
  virtual Spawner* GetSpawner() = 0;

  /// The file name of the running executable, without its directory; empty
  /// when it cannot be told. Alive as long as the platform. Asks for no
  /// memory and little stack: the out-of-memory report names it.
  virtual std::string_view ModuleFileName() = 0;
  /// Offset of a code address from the executable's load address.
  virtual std::uint32_t CodeOffset(const void* address) = 0;

  /// Ends the process at once; nothing is written out here.
  [[noreturn]] virtual void Exit(int code) = 0;

 protected:
  ~Platform() = default;

 private:
  friend class File;
  virtual ReadResult ReadFromFile(FileHandle file, char* buffer,
                                  std::size_t size) = 0;
  virtual bool RewindFile(FileHandle file) = 0;
  virtual void CloseFile(FileHandle file) = 0;
};

/// The installed platform. main installs the real one; tests install fakes.
Platform& Os();
/// Installs `os` (nullptr for none); returns the one it replaces.
Platform* Install(Platform* os);

}  // namespace platform
