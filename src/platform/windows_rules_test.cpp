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

TEST(WindowsRulesTest, AssociationKeyIsTheSchemeOrTheExtension) {
  struct Row {
    std::string_view name;
    std::string_view key;
  };
  const Row rows[] = {
      {"https://example.org/a.html", "https"},
      {"mailto:someone@example.org", "mailto"},
      {"tolvarin-test:aaaa", "tolvarin-test"},
      {"C:\\Docs\\notes.txt", ".txt"},
      {"notepad.exe", ".exe"},
      {"archive.tar.gz", ".gz"},
      {"C:\\dir.d\\file", ""},
      {"sub/dir.d/file", ""},
      {"shutdown", ""},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::AssociationKey(row.name), row.key);
  }
}

// The line the shell builds, counted before it is built: the association's
// command with the path and the parameters in place, and the NUL. A name
// the shell looks for in its folders may come out as long as the longest
// path; what the command has no place for is counted as added.
TEST(WindowsRulesTest, ShellLineIsCountedAsTheShellBuildsIt) {
  const std::string absolute = "C:\\Tools\\go.exe";  // 15 bytes
  struct Row {
    const char* name;
    std::string_view command;
    std::string program;
    std::size_t params_size;
    std::size_t size;
  };
  const Row rows[] = {
      {"a program by its path", platform::kProgramCommand, absolute, 20,
       2 + 15 + 1 + 20 + 1},
      {"a UNC path", platform::kProgramCommand, "\\\\host\\go.exe", 0,
       2 + 13 + 1 + 1},
      {"a bare name, found in a folder", platform::kProgramCommand, "go.exe",
       20, 2 + 6 + 260 + 1 + 20 + 1},
      {"a relative path", platform::kProgramCommand, "sub\\go.exe", 0,
       2 + 10 + 260 + 1 + 1},
      {"a document's command", "\"C:\\Ed\\ed.exe\" /open \"%1\"", absolute, 0,
       24 + 15 + 1},
      {"its parameters in %2", "ed.exe \"%1\" %2", absolute, 5,
       7 + 17 + 1 + 5 + 1},
      {"no place for the path or the parameters", "ed.exe", absolute, 5,
       6 + 18 + 6 + 1},
      {"%L like %1", "ed.exe %L", absolute, 0, 7 + 15 + 1 + 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(
        platform::ShellLineSize(row.command, row.program, row.params_size),
        row.size);
  }
  // One over the limit is refused, whatever the parameters: the shell
  // would cut them.
  const std::size_t fits = platform::kLongestCommandLine - (2 + 15 + 1 + 1);
  EXPECT_EQ(platform::ShellLineSize(platform::kProgramCommand, absolute, fits),
            platform::kLongestCommandLine);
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
