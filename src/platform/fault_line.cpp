/*
 * Builds the line a fault ends the Windows program with into a fixed 40-byte buffer, asking for no
 * memory: the fault code as eight hex digits, then its offset in the exe or a note that it lies
 * outside.
 */
#include "platform/fault_line.h"

#include <cstring>
#include <string_view>

#include "support/digits.h"

namespace platform {

FaultLine DescribeFault(std::uint32_t code, std::uintptr_t address,
                        std::uintptr_t image, std::size_t image_size) {
  FaultLine line;
  auto add = [&line](std::string_view text) {
    std::memcpy(line.text + line.size, text.data(), text.size());
    line.size += text.size();
  };
  add("\r\nFault ");
  WriteHex8(code, line.text + line.size);
  line.size += 8;
  // An offset from the exe of an address elsewhere would mean nothing.
  if (address - image < image_size) {
    // Reached only for addresses from `image` up to `image + image_size`: an address below `image`
    // wraps the unsigned difference to a huge value, so one comparison checks both ends.
    add(" at ");
    WriteHex8(static_cast<std::uint32_t>(address - image),
              line.text + line.size);
    line.size += 8;
    add(".\r\n");
  } else {
    add(" outside the exe.\r\n");
  }
  return line;
}

}  // namespace platform
