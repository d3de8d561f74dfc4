#include "console/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "console/console_out.h"
#include "fake_platform.h"
#include "support/bytes.h"

namespace {

using namespace std::string_literals;

class ReportUnhandledErrorTest : public FakeOsTest {
 protected:
  // The report's text as written, its final line end checked and left off.
  std::string Report(std::string_view class_name, std::string_view message,
                     std::uint32_t offset = 0x1234ABCD) {
    FakePlatform& fake = NewFake();
    fake.code_offset = offset;
    EXPECT_EQ(ExitCodeOf([&] {
                ReportUnhandledError({class_name, message, nullptr});
              }),
              1);
    EXPECT_GE(fake.output.size(), 2u);
    EXPECT_EQ(fake.output.substr(fake.output.size() - 2), "\r\n");
    return fake.output.substr(0, fake.output.size() - 2);
  }
};

constexpr char kHead[] =
    "Exception EConvertError in module tolvarin.exe at 1234ABCD.\n";

TEST_F(ReportUnhandledErrorTest, MessageGetsOnePeriodUnlessItHasOne) {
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
    EXPECT_EQ(Report("EConvertError", row.message), kHead + row.expected_tail);
  }
}

TEST_F(ReportUnhandledErrorTest, OffsetInEightUppercaseHexDigits) {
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
    EXPECT_EQ(
        Report("E", "x", row.offset),
        "Exception E in module tolvarin.exe at "s + row.expected + ".\nx.");
  }
}

TEST_F(ReportUnhandledErrorTest, CutToFirst1024Bytes) {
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
    std::string text =
        Report("EConvertError", std::string(row.message_size, 'm'));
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
// report, made without asking for more; a module without a known file name
// is named all the same.
TEST_F(ReportUnhandledErrorTest, OutOfMemoryHasItsOwnMessage) {
  struct Row {
    const char* name;
    std::function<void()> way;
    std::string module;
  };
  const Row rows[] = {
      {"reported", [] { ReportUnhandledError(EOutOfMemory(nullptr)); },
       "tolvarin"},
      {"the handler", [] { ReportOutOfMemory(nullptr); }, "tolvarin"},
      {"a size that overflows", [] { AllocateOrReport(SIZE_MAX / 2, 4); },
       "tolvarin"},
      {"file name unknown", [] { ReportOutOfMemory(nullptr); }, ""},
  };
  OutOfMemoryHandler previous = SetOutOfMemoryHandler(ReportOutOfMemory);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.module_name = row.module;
    EXPECT_EQ(ExitCodeOf(row.way), 1);
    EXPECT_EQ(fake.output,
              "Exception EOutOfMemory in module tolvarin at 1234ABCD.\n"
              "Out of memory.\r\n");
  }
  SetOutOfMemoryHandler(previous);
}

}  // namespace
