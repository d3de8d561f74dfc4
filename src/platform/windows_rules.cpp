#include "platform/windows_rules.h"

#include <cstring>

#include "support/digits.h"

namespace platform {

bool FitsOneCommandLine(std::string_view name, std::string_view params) {
  // Two quotes, the blank and the NUL. The sum cannot overflow: both
  // strings are in memory at once.
  return name.size() + params.size() + 4 <= kLongestCommandLine;
}

OsError FromShellResult(std::intptr_t code) {
  struct Meaning {
    std::intptr_t code;
    ErrorKind kind;
  };
  static constexpr Meaning kMeanings[] = {
      {0, ErrorKind::kOutOfMemory},        // out of memory or resources
      {2, ErrorKind::kFileNotFound},       // ERROR_FILE_NOT_FOUND
      {3, ErrorKind::kPathNotFound},       // ERROR_PATH_NOT_FOUND
      {5, ErrorKind::kAccessDenied},       // SE_ERR_ACCESSDENIED
      {8, ErrorKind::kOutOfMemory},        // SE_ERR_OOM
      {11, ErrorKind::kNotValidProgram},   // ERROR_BAD_FORMAT
      {26, ErrorKind::kSharingViolation},  // SE_ERR_SHARE
      {27, ErrorKind::kNoAssociation},     // SE_ERR_ASSOCINCOMPLETE
      {31, ErrorKind::kNoAssociation},     // SE_ERR_NOASSOC
  };
  if (code > 32) return {};
  for (const Meaning& meaning : kMeanings) {
    if (meaning.code == code) return {meaning.kind, static_cast<long>(code)};
  }
  return {ErrorKind::kOther, static_cast<long>(code)};
}

FaultLine DescribeFault(std::uint32_t code, std::uintptr_t address,
                        std::uintptr_t image, std::size_t image_size) {
  FaultLine line;
  auto add = [&line](std::string_view text) {
    std::memcpy(line.text + line.size, text.data(), text.size());
    line.size += text.size();
  };
  auto add_hex = [&line](std::uint32_t value) {
    WriteHex8(value, line.text + line.size);
    line.size += 8;
  };
  add("\r\nFault ");
  add_hex(code);
  // An offset from the exe of an address elsewhere would mean nothing.
  if (address - image < image_size) {
    add(" at ");
    add_hex(static_cast<std::uint32_t>(address - image));
    add(".\r\n");
  } else {
    add(" outside the exe.\r\n");
  }
  return line;
}

}  // namespace platform
