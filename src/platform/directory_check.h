// Where a launched program is to run: both routes' rule.
#pragma once

#include "platform/platform.h"

namespace platform {

/// Why a program cannot be started in the directory `info` describes:
/// "path not found" but for a reason that says more.
inline OsError CheckDirectory(const PathInfo& info) {
  if (info.kind == FileKind::kDirectory) return {};
  ErrorKind why = info.error.kind;
  if (why == ErrorKind::kAccessDenied || why == ErrorKind::kNameTooLong ||
      why == ErrorKind::kLinkLoop) {
    return info.error;
  }
  return {ErrorKind::kPathNotFound, info.error.code};
}

}  // namespace platform
