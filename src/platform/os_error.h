// What went wrong in a call to the OS, in the program's own terms.
#pragma once

namespace platform {

/// Each OS error code is mapped to one of these once, by the seam.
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
  kNameTooLong,  // a path longer than the OS takes, or none it can reach
  kLinkLoop,
  kNotAFile,  // a directory, a FIFO or a device where a file was wanted
  kOther,     // see `code`
};

struct OsError {
  ErrorKind kind = ErrorKind::kNone;
  long code = 0;  // the OS's own code, for kOther
};

}  // namespace platform
