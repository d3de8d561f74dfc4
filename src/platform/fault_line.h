// The one line a fault ends the Windows exe with. Portable, so that Linux
// tests reach it; the Windows seam's fault filter writes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

/// "\r\nFault CCCCCCCC at OOOOOOOO.\r\n", with the offset of `address` in
/// the exe that spans `image_size` bytes from `image`, or "\r\nFault
/// CCCCCCCC outside the exe.\r\n". Asks for no memory.
struct FaultLine {
  char text[40];
  std::size_t size = 0;
};
FaultLine DescribeFault(std::uint32_t code, std::uintptr_t address,
                        std::uintptr_t image, std::size_t image_size);

}  // namespace platform
