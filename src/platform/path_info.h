// What is at a path, and the rule for a working directory: portable, so
// both seams share it and Linux tests reach it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

enum class FileKind { kMissing, kRegular, kDirectory, kOther };

/// What is at a path, links followed.
struct PathInfo {
  FileKind kind = FileKind::kMissing;
  bool executable = false;  // a regular file with an execute bit
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  OsError error;  // why the path could not be looked at, for kMissing
};

/// Whether a program can be started in the directory `info` describes:
/// a directory, or why not. Only a reason that says more than "path not
/// found" is passed on.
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
