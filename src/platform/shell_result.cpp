#include "platform/shell_result.h"

namespace platform {

bool FitsOneCommandLine(std::string_view name, std::string_view params) {
  // Two quotes, the blank and the NUL. The sum cannot overflow: both
  // strings are in memory at once.
  return name.size() + params.size() + 4 <= kLongestCommandLine;
}

OsError FromShellResult(std::intptr_t code) {
  if (code > 32) return {};
  ErrorKind kind = ErrorKind::kOther;
  switch (code) {
    case 0:  // the system is out of memory or resources
    case 8:  // SE_ERR_OOM
      kind = ErrorKind::kOutOfMemory;
      break;
    case 2:  // ERROR_FILE_NOT_FOUND
      kind = ErrorKind::kFileNotFound;
      break;
    case 3:  // ERROR_PATH_NOT_FOUND
      kind = ErrorKind::kPathNotFound;
      break;
    case 5:  // SE_ERR_ACCESSDENIED
      kind = ErrorKind::kAccessDenied;
      break;
    case 11:  // ERROR_BAD_FORMAT
      kind = ErrorKind::kNotValidProgram;
      break;
    case 26:  // SE_ERR_SHARE
      kind = ErrorKind::kSharingViolation;
      break;
    case 27:  // SE_ERR_ASSOCINCOMPLETE
    case 31:  // SE_ERR_NOASSOC
      kind = ErrorKind::kNoAssociation;
      break;
    default:
      break;
  }
  return {kind, static_cast<long>(code)};
}

}  // namespace platform
