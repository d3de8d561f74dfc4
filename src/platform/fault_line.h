// The line a fault ends the Windows program with: portable, so that Linux
// tests reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/text.h"

namespace platform {

struct FaultLine {
  char text[40];
  std::size_t size = 0;
};

/// "\r\nFault CCCCCCCC at OOOOOOOO.\r\n", with the offset of `address` in
/// the exe that spans `image_size` bytes from `image`, or "\r\nFault
/// CCCCCCCC outside the exe.\r\n". Asks for no memory.
inline FaultLine DescribeFault(std::uint32_t code, std::uintptr_t address,
                               std::uintptr_t image, std::size_t image_size) {
  // An offset from the exe of an address elsewhere would mean nothing.
  const bool inside = address - image < image_size;
  std::string_view text = inside ? "\r\nFault CCCCCCCC at OOOOOOOO.\r\n"
                                 : "\r\nFault CCCCCCCC outside the exe.\r\n";
  FaultLine line;
  std::memcpy(line.text, text.data(), text.size());
  line.size = text.size();
  WriteHex8(code, line.text + 8);
  if (inside)
    WriteHex8(static_cast<std::uint32_t>(address - image), line.text + 20);
  return line;
}

}  // namespace platform
