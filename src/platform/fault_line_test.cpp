/*
 * Checks DescribeFault against a table: an address in [kImage, kImage + kSize) is given as its
 * offset from kImage in eight uppercase hex digits, any other as outside the exe, each line framed
 * by CRLF. Rows hit both ends and one byte past each side.
 */
#include "platform/fault_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(FaultLineTest, SaysWhereInTheExeOrThatItWasOutside) {
  constexpr std::uintptr_t kImage = 0x400000;
  constexpr std::size_t kSize = 0x12000;
  struct Row {
    const char* name;
    std::uint32_t code;
    std::uintptr_t address;
    const char* expected;
  };
  const Row rows[] = {
      {"in the exe", 0xC0000005, kImage + 0x1A2B,
       "\r\nFault C0000005 at 00001A2B.\r\n"},
      {"its first byte", 0x80000003, kImage,
       "\r\nFault 80000003 at 00000000.\r\n"},
      {"its last byte", 0xC0000409, kImage + kSize - 1,
       "\r\nFault C0000409 at 00011FFF.\r\n"},
      {"just past it", 0xC0000005, kImage + kSize,
       "\r\nFault C0000005 outside the exe.\r\n"},
      {"below it", 0xC0000005, kImage - 1,
       "\r\nFault C0000005 outside the exe.\r\n"},
      {"in the name's own bytes", 0xC0000005, 0x00210061,
       "\r\nFault C0000005 outside the exe.\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::FaultLine line =
        platform::DescribeFault(row.code, row.address, kImage, kSize);
    // Text and size become one string, so a stray or missing byte fails.
    EXPECT_EQ(std::string(line.text, line.size), row.expected);
  }
}

}  // namespace
