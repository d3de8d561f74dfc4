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
