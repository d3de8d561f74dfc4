#include "console/console_out.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace {

class ConsoleOutTest : public FakeOsTest {};

using platform::Charset;
using platform::OutputKind;
using namespace std::string_literals;

std::vector<std::size_t> Sizes(const std::vector<std::string>& pieces) {
  std::vector<std::size_t> sizes;
  sizes.reserve(pieces.size());
  for (const std::string& piece : pieces) sizes.push_back(piece.size());
  return sizes;
}

// Distinct bytes, so a piece out of place shows.
std::string Numbered(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i)
    text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

// A full buffer goes out at once, without waiting for more; the rest when
// the process ends.
TEST_F(ConsoleOutTest, GoesOutIn128BytePieces) {
  struct Row {
    const char* name;
    std::function<void(ConsoleOutput&)> write;
    std::string text;
    std::vector<std::size_t> before_end;
    std::vector<std::size_t> after_end;
  };
  const Row rows[] = {
      {"long text",
       [](ConsoleOutput& out) { out.Write(Numbered(300)); },
       Numbered(300),
       {128, 128},
       {128, 128, 44}},
      {"exactly two buffers",
       [](ConsoleOutput& out) { out.Write(Numbered(256)); },
       Numbered(256),
       {128, 128},
       {128, 128}},
      {"small writes collect",
       [](ConsoleOutput& out) {
         for (int i = 0; i < 130; ++i) out.Write('x');
       },
       std::string(130, 'x'),
       {128},
       {128, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    ConsoleOutput out(OutputKind::kOther, Charset::kEightBit);
    row.write(out);
    EXPECT_EQ(Sizes(fake.writes), row.before_end);
    out.FlushAlways();
    EXPECT_EQ(Sizes(fake.writes), row.after_end);
    EXPECT_EQ(fake.output, row.text);
  }
}

TEST_F(ConsoleOutTest, LineEndsFlushOnCharacterDeviceOnly) {
  struct Row {
    const char* name;
    OutputKind kind;
    std::vector<std::string> after_flush;
    std::vector<std::string> after_line;
  };
  const Row rows[] = {
      {"console", OutputKind::kCharDevice, {"abc"}, {"abc", "de\r\n"}},
      {"pipe", OutputKind::kOther, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    ConsoleOutput out(row.kind, Charset::kEightBit);
    out.Write("abc");
    out.Flush();
    EXPECT_EQ(fake.writes, row.after_flush);
    out.Write("de");
    out.WriteLine();
    EXPECT_EQ(fake.writes, row.after_line);
    out.FlushAlways();
    EXPECT_EQ(fake.output, "abcde\r\n");
  }
}

TEST_F(ConsoleOutTest, FlushOfEmptyBufferWritesNothing) {
  FakePlatform& fake = NewFake();
  ConsoleOutput out(OutputKind::kCharDevice, Charset::kEightBit);
  out.Flush();
  out.FlushAlways();
  EXPECT_EQ(fake.write_calls, 0);
}

// A settings value cannot move the cursor or clear the line on a terminal:
// each control byte shows as '?', a C1 one (CSI, OSC, ...) as the terminal
// reads it: 0x80 to 0x9F on an 8-bit terminal, C2 and such a byte in UTF-8.
// A Windows console's code page has letters there. Printable UTF-8 and
// Latin-1 stay; a file or a pipe gets the bytes.
TEST_F(ConsoleOutTest, ValuesShowControlBytesAsQuestionMarksOnATerminal) {
  const std::string value =
      "\x1B[2K\rLaunch\t\0\x1F\x7F ~|\x9B|\xC2\x9D|\xC3\xA9\xE9|\xC2\xA0|"
      "\xC2\xC2\x85|\xC2\x7F|\x80\x9F\xA0"s;
  const std::string c0 = "?[2K?Launch???? ~|";
  struct Row {
    const char* name;
    OutputKind kind;
    Charset charset;
    std::string expected;
  };
  const Row rows[] = {
      {"8-bit terminal", OutputKind::kCharDevice, Charset::kEightBit,
       c0 + "?|\xC2?|\xC3\xA9\xE9|\xC2\xA0|\xC2\xC2?|\xC2?|??\xA0"},
      {"UTF-8 terminal", OutputKind::kCharDevice, Charset::kUtf8,
       c0 + "\x9B|?|\xC3\xA9\xE9|\xC2\xA0|\xC2?|\xC2?|\x80\x9F\xA0"},
      {"OEM console", OutputKind::kCharDevice, Charset::kOem,
       c0 + "\x9B|\xC2\x9D|\xC3\xA9\xE9|\xC2\xA0|\xC2\xC2\x85|\xC2?|"
            "\x80\x9F\xA0"},
      {"pipe", OutputKind::kOther, Charset::kEightBit, value},
      {"pipe, UTF-8 locale", OutputKind::kOther, Charset::kUtf8, value},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    ConsoleOutput out(row.kind, row.charset);
    out.WriteValue(value);
    out.FlushAlways();
    EXPECT_EQ(fake.output, row.expected);
  }
}

// A value may come in pieces (a long delay line does): a C2 that ends one
// and a C1 byte that starts the next are one control all the same. A C2
// that ends a value is written as it is, before whatever follows.
TEST_F(ConsoleOutTest, AUtf8ControlSplitBetweenPiecesIsHiddenToo) {
  struct Row {
    const char* name;
    std::function<void(ConsoleOutput&)> write;
    std::string expected;
  };
  const Row rows[] = {
      {"a control split",
       [](ConsoleOutput& out) {
         out.WriteValue("a\xC2");
         out.WriteValue(
             "\x9B"
             "b");
       },
       "a?b"},
      {"a letter split",
       [](ConsoleOutput& out) {
         out.WriteValue("a\xC2");
         out.WriteValue("\xA9");
       },
       "a\xC2\xA9"},
      {"then text",
       [](ConsoleOutput& out) {
         out.WriteValue("a\xC2");
         out.Write(" \x9B");
       },
       "a\xC2 \x9B"},
      {"then a number",
       [](ConsoleOutput& out) {
         out.WriteValue("\xC2");
         out.Write(5);
       },
       "\xC2"
       "5"},
      {"then a line end",
       [](ConsoleOutput& out) {
         out.WriteValue("\xC2");
         out.WriteLine();
       },
       "\xC2\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    ConsoleOutput out(OutputKind::kCharDevice, Charset::kUtf8);
    row.write(out);
    out.FlushAlways();
    EXPECT_EQ(fake.output, row.expected);
  }
}

TEST_F(ConsoleOutTest, IntegersInPlainDecimal) {
  struct Row {
    std::int32_t value;
    std::string expected;
  };
  const Row rows[] = {
      {10, "10"},
      {-5, "-5"},
      {0, "0"},
      {INT32_MAX, "2147483647"},
      {-INT32_MAX, "-2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    FakePlatform& fake = NewFake();
    ConsoleOutput out(OutputKind::kOther, Charset::kEightBit);
    out.Write(row.value);
    out.FlushAlways();
    EXPECT_EQ(fake.output, row.expected);
  }
}

TEST_F(ConsoleOutTest, BytesPassUnchanged) {
  FakePlatform& fake = NewFake();
  ConsoleOutput out(OutputKind::kOther, Charset::kEightBit);
  const std::string bytes("a\0b\n\xFF", 5);
  out.Write('\xB3');
  out.Write(bytes);
  out.FlushAlways();
  EXPECT_EQ(fake.output, '\xB3' + bytes);
}

TEST_F(ConsoleOutTest, FailedWriteDropsBufferAndRestOfText) {
  FakePlatform& fake = NewFake();
  fake.failing_writes = {1};
  ConsoleOutput out(OutputKind::kOther, Charset::kEightBit);
  out.Write(std::string(100, 'a'));
  // Fills the buffer, whose write fails: its 72 remaining bytes go too.
  out.Write(std::string(100, 'b'));
  out.Write("after");
  out.FlushAlways();
  EXPECT_EQ(fake.write_calls, 2);
  EXPECT_EQ(fake.output, "after");
}

TEST_F(ConsoleOutTest, FailedFlushIsNotRetried) {
  FakePlatform& fake = NewFake();
  fake.failing_writes = {1};
  ConsoleOutput out(OutputKind::kCharDevice, Charset::kEightBit);
  out.Write("lost");
  out.WriteLine();
  out.Write("kept");
  out.WriteLine();
  EXPECT_EQ(fake.writes, (std::vector<std::string>{"kept\r\n"}));
}

TEST_F(ConsoleOutTest, UnusableOutputDropsEverything) {
  FakePlatform& fake = NewFake();
  ConsoleOutput out(OutputKind::kUnusable, Charset::kEightBit);
  out.Write(Numbered(300));
  out.Write(42);
  out.Write('x');
  out.WriteLine();
  out.Flush();
  out.FlushAlways();
  EXPECT_EQ(fake.write_calls, 0);
}

// Counts how often the device kind is asked.
class KindCountingPlatform : public FakePlatform {
 public:
  int kind_asked = 0;
  platform::OutputKind StdoutKind() override {
    ++kind_asked;
    return FakePlatform::StdoutKind();
  }
};

TEST_F(ConsoleOutTest, OpensOnFirstUseAndAsksDeviceKindOnce) {
  KindCountingPlatform& fake = NewFake<KindCountingPlatform>();
  fake.stdout_kind = OutputKind::kCharDevice;
  EXPECT_EQ(fake.kind_asked, 0);
  ConsoleOut().Write("a");
  ConsoleOut().WriteLine();
  ConsoleOut().Write("b");
  ConsoleOut().Flush();
  EXPECT_EQ(fake.kind_asked, 1);
  EXPECT_EQ(fake.writes, (std::vector<std::string>{"a\r\n", "b"}));
}

}  // namespace
