#include "console/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/console_out.h"
#include "fake_platform.h"
#include "screen_texts.h"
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
    WriteReport({class_name, message, nullptr});
    ConsoleOut().FlushAlways();
    EXPECT_GE(fake.output.size(), 2u);
    EXPECT_EQ(fake.output.substr(fake.output.size() - 2), "\r\n");
    return fake.output.substr(0, fake.output.size() - 2);
  }
};

const std::string kHead =
    ReportHead("EConvertError", "tolvarin.exe", "1234ABCD");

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
    EXPECT_EQ(Report("E", "x", row.offset),
              ReportHead("E", "tolvarin.exe", row.expected) + "x.");
  }
}

TEST_F(ReportUnhandledErrorTest, CutToFirst1024Bytes) {
  const std::size_t head = kHead.size();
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

// The report continues the open line, and the process ends there with
// exit code 1, all of it written out, with no Enter prompt.
TEST_F(ReportUnhandledErrorTest, ContinuesLineEndsWithExitCodeOne) {
  FakePlatform& fake = NewFake();
  fake.input = "\r\n";
  ConsoleOut().Write(kReading);
  const std::string message = ConvertMessage("");
  EXPECT_EXIT(ReportUnhandledError({"EConvertError", message, nullptr}),
              ::testing::ExitedWithCode(1),
              ::testing::Eq(kReading + kHead + message + ".\r\n"));
}

// Quoting the settings file, the message shows control bytes as '?' on a
// character device, and so does the program's own name, which its caller
// chose; a file or pipe gets them as they are.
TEST_F(ReportUnhandledErrorTest, ControlBytesOfTheMessageAreShownSafely) {
  struct Row {
    platform::OutputKind kind;
    platform::Charset charset;
    std::string name, message;
  };
  const Row rows[] = {
      {platform::OutputKind::kCharDevice, platform::Charset::kEightBit,
       "?[31mX?", "'?[2K??\xC2?'"},
      {platform::OutputKind::kCharDevice, platform::Charset::kUtf8,
       "?[31mX\x9B",
       "'?[2K?"
       "?"
       "?'"},
      {platform::OutputKind::kOther, platform::Charset::kEightBit,
       "\x1B[31mX\x9B", "'\x1B[2K\t\x7F\xC2\x9D'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.stdout_kind = row.kind;
    fake.charset = row.charset;
    fake.module_name = "\x1B[31mX\x9B";
    WriteReport({"EConvertError", "'\x1B[2K\t\x7F\xC2\x9D'", nullptr});
    ConsoleOut().FlushAlways();
    EXPECT_EQ(fake.output, ReportHead("EConvertError", row.name, "1234ABCD") +
                               row.message + ".\r\n");
  }
}

// Memory that cannot be had, however it is asked for, ends in the same
// report, made without asking for more; a module without a known file name
// is named all the same.
TEST_F(ReportUnhandledErrorTest, OutOfMemoryHasItsOwnMessage) {
  struct Row {
    const char* name;
    void (*way)();
    std::string module;
  };
  const Row rows[] = {
      {"the handler", [] { ReportOutOfMemory(nullptr); }, "tolvarin"},
      {"a size that overflows", [] { AllocateOrReport(SIZE_MAX / 2, 4); },
       "tolvarin"},
      // Without the check, 4 bytes would be given for 2^62 + 1 objects.
      {"a size that wraps to a small one",
       [] { AllocateOrReport(SIZE_MAX / 4 + 2, 4); }, "tolvarin"},
      {"file name unknown", [] { ReportOutOfMemory(nullptr); }, ""},
  };
  OutOfMemoryHandler previous = SetOutOfMemoryHandler(ReportOutOfMemory);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.module_name = row.module;
    EXPECT_EXIT(
        row.way(), ::testing::ExitedWithCode(1),
        ::testing::Eq(ReportHead("EOutOfMemory", "tolvarin", "1234ABCD") +
                      kOutOfMemory + ".\r\n"));
  }
  SetOutOfMemoryHandler(previous);
}

}  // namespace
