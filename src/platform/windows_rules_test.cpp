#include "platform/windows_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ErrorKind;

TEST(WindowsRulesTest, EachCodeHasItsKind) {
  struct Row {
    std::intptr_t code;
    ErrorKind kind;
  };
  const Row rows[] = {
      {33, ErrorKind::kNone},
      {42, ErrorKind::kNone},
      {0, ErrorKind::kOutOfMemory},
      {8, ErrorKind::kOutOfMemory},
      {2, ErrorKind::kFileNotFound},
      {3, ErrorKind::kPathNotFound},
      {5, ErrorKind::kAccessDenied},
      {11, ErrorKind::kNotValidProgram},
      {26, ErrorKind::kSharingViolation},
      {27, ErrorKind::kNoAssociation},
      {31, ErrorKind::kNoAssociation},
      {28, ErrorKind::kOther},  // a DDE time-out: shown by its number
      {32, ErrorKind::kOther},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    platform::OsError error = platform::FromShellResult(row.code);
    EXPECT_EQ(error.kind, row.kind);
    if (row.kind != ErrorKind::kNone) {
      EXPECT_EQ(error.code, row.code);
    }
  }
}

// "NAME" PARAMS and the NUL in 32,767 characters, or refused.
TEST(WindowsRulesTest, NameAndParamsFitOneCommandLine) {
  struct Row {
    const char* name;
    std::size_t name_size;
    std::size_t params_size;
    bool fits;
  };
  const Row rows[] = {
      {"short", 12, 20, true},
      // No cap of our own below the command line's: names past MAX_PATH
      // (magnet:?, search-ms:) and addresses past 2,083 bytes are valid.
      {"a name past MAX_PATH", 1000, 5, true},
      {"an address past 2,083 bytes", 5000, 0, true},
      {"just fits", 100, 32763 - 100, true},
      {"one over", 100, 32764 - 100, false},
      {"33,000 bytes of params", 12, 33000, false},
      {"70,000 bytes of params", 12, 70000, false},
      {"a long name alone", 32764, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::FitsOneCommandLine(std::string(row.name_size, 'n'),
                                           std::string(row.params_size, 'p')),
              row.fits);
  }
}

TEST(WindowsRulesTest, SaysWhereInTheExeOrThatItWasOutside) {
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
    EXPECT_EQ(std::string(line.text, line.size), row.expected);
  }
}

}  // namespace
