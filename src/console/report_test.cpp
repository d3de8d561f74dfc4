#include "console/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "console/console_out.h"
#include "fake_platform.h"
#include "support/bytes.h"

namespace {

class ReportUnhandledErrorTest : public FakeOsTest {};

using namespace std::string_literals;

constexpr char kHead[] =
    "Exception EConvertError in module tolvarin.exe at 1234ABCD.\n";

std::string Format(std::string_view class_name, std::string_view module,
                   std::uint32_t offset, std::string_view message) {
  ReportText text;
  text.size = 7;  // a previous text is replaced
  FormatReport(class_name, module, offset, message, text);
  return std::string(text.view());
}

TEST(FormatReportTest, NamesClassModuleAndOffset) {
  EXPECT_EQ(Format("EConvertError", "tolvarin.exe", 0x1234ABCD,
                   "'abc' is not a valid integer value"),
            "Exception EConvertError in module tolvarin.exe at 1234ABCD.\n"
            "'abc' is not a valid integer value.");
}

TEST(FormatReportTest, MessageGetsOnePeriodUnlessItHasOne) {
  struct Row {
    const char* name;
    std::string message;
    std::string expected_tail;
  };
  const Row rows[] = {
      {"one letter", "x", "x."},
      {"ends with period", "done.", "done."},
      {"ends with two periods", "done..", "done.."},
      {"empty", "", ""},
      {"period inside", "a.b", "a.b."},
      {"NUL cuts message", "ab\0cd."s, "ab."},
      {"period before NUL", "ab.\0cd"s, "ab."},
      {"NUL first", "\0cd"s, ""},
      {"line feed kept", "a\nb"s, "a\nb."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Format("EConvertError", "tolvarin.exe", 0x1234ABCD, row.message),
              kHead + row.expected_tail);
  }
}

TEST(FormatReportTest, OffsetInEightUppercaseHexDigits) {
  struct Row {
    std::uint32_t offset;
    const char* expected;
  };
  const Row rows[] = {
      {0, "00000000"},
      {0x1a, "0000001A"},
      {0xabcdef, "00ABCDEF"},
      {0xFFFFFFFF, "FFFFFFFF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(Format("E", "m", row.offset, "x"),
              "Exception E in module m at "s + row.expected + ".\nx.");
  }
}

TEST(FormatReportTest, CutToFirst1024Bytes) {
  const std::size_t head = std::string(kHead).size();
  struct Row {
    const char* name;
    std::size_t message_size;
    char last;
  };
  const Row rows[] = {
      {"period just fits", 1023 - head, '.'},
      {"period cut off", 1024 - head, 'm'},
      {"long message", 5000, 'm'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = Format("EConvertError", "tolvarin.exe", 0x1234ABCD,
                              std::string(row.message_size, 'm'));
    ASSERT_EQ(text.size(), 1024u);
    EXPECT_EQ(text.substr(0, head), kHead);
    EXPECT_EQ(text.back(), row.last);
  }
}

TEST_F(ReportUnhandledErrorTest, ContinuesLineEndsWithExitCodeOne) {
  FakePlatform& fake = NewFake();
  fake.input = "\r\n";
  ConsoleOut().Write("reading ini...");
  EXPECT_EQ(ExitCodeOf([] {
              ReportUnhandledError(
                  EConvertError("'' is not a valid integer value", nullptr));
            }),
            1);
  EXPECT_EQ(fake.output,
            "reading ini...Exception EConvertError in module tolvarin.exe at "
            "1234ABCD.\n'' is not a valid integer value.\r\n");
  EXPECT_EQ(fake.input_taken, 0u);  // no Enter prompt
}

// Memory that cannot be had, however it is asked for, ends in the same
// report, made without asking for more.
TEST_F(ReportUnhandledErrorTest, OutOfMemoryHasItsOwnMessage) {
  const std::function<void()> ways[] = {
      [] { ReportUnhandledError(EOutOfMemory(nullptr)); },
      [] { ReportOutOfMemory(nullptr); },
      [] { AllocateOrReport(SIZE_MAX / 2, 4); },  // the size overflows
  };
  OutOfMemoryHandler previous = SetOutOfMemoryHandler(ReportOutOfMemory);
  for (const auto& way : ways) {
    FakePlatform& fake = NewFake();
    fake.module_name = "tolvarin";
    EXPECT_EQ(ExitCodeOf(way), 1);
    EXPECT_EQ(fake.output,
              "Exception EOutOfMemory in module tolvarin at 1234ABCD.\n"
              "Out of memory.\r\n");
  }
  SetOutOfMemoryHandler(previous);
}

TEST_F(ReportUnhandledErrorTest, NamesTheProgramWhenItsFileNameIsUnknown) {
  FakePlatform& fake = NewFake();
  fake.module_name = "";
  EXPECT_EQ(ExitCodeOf([] { ReportUnhandledError(EOutOfMemory(nullptr)); }), 1);
  EXPECT_EQ(fake.output,
            "Exception EOutOfMemory in module tolvarin at 1234ABCD.\n"
            "Out of memory.\r\n");
}

}  // namespace
