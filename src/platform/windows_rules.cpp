#include "platform/windows_rules.h"

#include <cstring>

#include "support/digits.h"
#include "support/view.h"

namespace platform {

std::string_view AssociationKey(std::string_view name) {
  std::size_t colon = name.find(':');
  std::size_t folder = name.find_last_of("\\/");
  // A drive letter is no scheme.
  if (colon != std::string_view::npos && colon > 1 && colon < folder) {
    return Head(name, colon);
  }
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos ||
      (folder != std::string_view::npos && dot < folder)) {
    return {};
  }
  return After(name, dot);
}

// The sums cannot overflow: the strings are all in memory at once.
std::size_t ShellLineSize(std::string_view command, std::string_view name,
                          std::size_t params_size) {
  bool absolute = name.find(":\\") == 1 || name.find("\\\\") == 0;
  std::size_t path_size = name.size() + (absolute ? 0 : 260);  // MAX_PATH
  std::size_t size = 1;
  bool path_placed = false;
  bool params_placed = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    char next = i + 1 < command.size() ? command[i + 1] : '\0';
    if (command[i] == '%' && (next == '1' || next == 'L' || next == 'l')) {
      size += path_size;
      path_placed = true;
      ++i;
    } else if (command[i] == '%' &&
               (next == '*' || (next >= '2' && next <= '9'))) {
      size += params_size;
      params_placed = true;
      ++i;
    } else {
      ++size;
    }
  }
  if (!path_placed) size += path_size + 3;  // a blank and two quotes
  if (!params_placed) size += params_size + 1;
  return size;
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

std::uint64_t ClockGuard::Elapsed(ClockReading now) {
  if (!started_) {
    started_ = true;
    fine_origin_ = now.fine;
    last_ticks_ = now.ticks;
  }
  // The difference taken as a signed 32-bit step is right across a wrap of
  // the tick count, and reads a step back as one: not as 49.7 days gone by,
  // and a return after it does not count twice.
  ticks_ += static_cast<std::int32_t>(now.ticks - last_ticks_);
  last_ticks_ = now.ticks;
  // Fine readings are taken from a fixed origin rather than added up step
  // by step: a reading that steps back and one that returns then cancel
  // out, instead of counting the return twice.
  auto fine = static_cast<std::int64_t>(now.fine - fine_origin_);
  if (fine < ticks_ - kSlackMs || fine > ticks_ + kSlackMs) {
    fine_origin_ = now.fine - static_cast<std::uint64_t>(ticks_);
    fine = ticks_;
  }
  if (fine > elapsed_) elapsed_ = fine;
  return static_cast<std::uint64_t>(elapsed_);
}

}  // namespace platform
