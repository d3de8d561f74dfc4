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

// Records every piece handed to standard output; can refuse chosen calls.
struct RecordingSink final : ConsoleOutput::Sink {
  std::vector<std::string> pieces;
  std::vector<int> failing_calls;  // 1-based
  int calls = 0;

  bool Write(const char* data, std::size_t size) override {
    ++calls;
    for (int failing : failing_calls) {
      if (failing == calls) return false;
    }
    pieces.emplace_back(data, size);
    return true;
  }
  std::string Text() const {
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
  }
};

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
TEST(ConsoleOutputTest, GoesOutIn128BytePieces) {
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
    RecordingSink sink;
    ConsoleOutput out(OutputKind::kOther, sink);
    row.write(out);
    EXPECT_EQ(Sizes(sink.pieces), row.before_end);
    out.WriteOut();
    EXPECT_EQ(Sizes(sink.pieces), row.after_end);
    EXPECT_EQ(sink.Text(), row.text);
  }
}

TEST(ConsoleOutputTest, LineEndsWriteOutOnCharacterDeviceOnly) {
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
    RecordingSink sink;
    ConsoleOutput out(row.kind, sink);
    out.Write("abc");
    out.Flush();
    EXPECT_EQ(sink.pieces, row.after_flush);
    out.Write("de");
    out.WriteLine();
    EXPECT_EQ(sink.pieces, row.after_line);
    out.WriteOut();
    EXPECT_EQ(sink.Text(), "abcde\r\n");
  }
}

TEST(ConsoleOutputTest, FlushOfEmptyBufferWritesNothing) {
  RecordingSink sink;
  ConsoleOutput out(OutputKind::kCharDevice, sink);
  out.Flush();
  out.WriteOut();
  EXPECT_EQ(sink.calls, 0);
}

// A settings value cannot move the cursor or clear the line on a terminal:
// each control byte shows as '?'. A file or a pipe gets the bytes.
TEST(ConsoleOutputTest, ValuesShowControlBytesAsQuestionMarksOnATerminal) {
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
    RecordingSink sink;
    ConsoleOutput out(row.kind, sink);
    out.WriteValue(value);
    out.WriteOut();
    EXPECT_EQ(sink.Text(), row.expected);
  }
}

TEST(ConsoleOutputTest, IntegersInPlainDecimal) {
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
    RecordingSink sink;
    ConsoleOutput out(OutputKind::kOther, sink);
    out.Write(row.value);
    out.WriteOut();
    EXPECT_EQ(sink.Text(), row.expected);
  }
}

TEST(ConsoleOutputTest, BytesPassUnchanged) {
  RecordingSink sink;
  ConsoleOutput out(OutputKind::kOther, sink);
  const std::string bytes("a\0b\n\xFF", 5);
  out.Write('\xB3');
  out.Write(bytes);
  out.WriteOut();
  EXPECT_EQ(sink.Text(), '\xB3' + bytes);
}

TEST(ConsoleOutputTest, FailedWriteDropsBufferAndRestOfText) {
  RecordingSink sink;
  sink.failing_calls = {1};
  ConsoleOutput out(OutputKind::kOther, sink);
  out.Write(std::string(100, 'a'));
  // Fills the buffer, whose write fails: its 72 remaining bytes go too.
  out.Write(std::string(100, 'b'));
  out.Write("after");
  out.WriteOut();
  EXPECT_EQ(sink.calls, 2);
  EXPECT_EQ(sink.Text(), "after");
}

TEST(ConsoleOutputTest, FailedFlushIsNotRetried) {
  RecordingSink sink;
  sink.failing_calls = {1};
  ConsoleOutput out(OutputKind::kCharDevice, sink);
  out.Write("lost");
  out.WriteLine();
  out.Write("kept");
  out.WriteLine();
  EXPECT_EQ(sink.pieces, (std::vector<std::string>{"kept\r\n"}));
}

TEST(ConsoleOutputTest, UnusableOutputDropsEverything) {
  RecordingSink sink;
  ConsoleOutput out(OutputKind::kUnusable, sink);
  out.Write(Numbered(300));
  out.Write(42);
  out.Write('x');
  out.WriteLine();
  out.Flush();
  out.WriteOut();
  EXPECT_EQ(sink.calls, 0);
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
