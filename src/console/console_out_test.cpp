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
    ConsoleOutput out(OutputKind::kOther);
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
    ConsoleOutput out(row.kind);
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
  ConsoleOutput out(OutputKind::kCharDevice);
  out.Flush();
  out.FlushAlways();
  EXPECT_EQ(fake.write_calls, 0);
}

// A settings value cannot move the cursor or clear the line on a terminal:
// each control byte shows as '?'. A file or a pipe gets the bytes.
TEST_F(ConsoleOutTest, ValuesShowControlBytesAsQuestionMarksOnATerminal) {
  const std::string value = "\x1B[2K\rLaunch\t\0\x1F\x7F\x80\xFF ~"s;
  struct Row {
    OutputKind kind;
    std::string expected;
  };
  const Row rows[] = {
      {OutputKind::kCharDevice, "?[2K?Launch????\x80\xFF ~"},
      {OutputKind::kOther, value},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    FakePlatform& fake = NewFake();
    ConsoleOutput out(row.kind);
    out.WriteValue(value);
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
    ConsoleOutput out(OutputKind::kOther);
    out.Write(row.value);
    out.FlushAlways();
    EXPECT_EQ(fake.output, row.expected);
  }
}

TEST_F(ConsoleOutTest, BytesPassUnchanged) {
  FakePlatform& fake = NewFake();
  ConsoleOutput out(OutputKind::kOther);
  const std::string bytes("a\0b\n\xFF", 5);
  out.Write('\xB3');
  out.Write(bytes);
  out.FlushAlways();
  EXPECT_EQ(fake.output, '\xB3' + bytes);
}

TEST_F(ConsoleOutTest, FailedWriteDropsBufferAndRestOfText) {
  FakePlatform& fake = NewFake();
  fake.failing_writes = {1};
  ConsoleOutput out(OutputKind::kOther);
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
  ConsoleOutput out(OutputKind::kCharDevice);
  out.Write("lost");
  out.WriteLine();
  out.Write("kept");
  out.WriteLine();
  EXPECT_EQ(fake.writes, (std::vector<std::string>{"kept\r\n"}));
}

TEST_F(ConsoleOutTest, UnusableOutputDropsEverything) {
  FakePlatform& fake = NewFake();
  ConsoleOutput out(OutputKind::kUnusable);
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
