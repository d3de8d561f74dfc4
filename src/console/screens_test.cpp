#include "console/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "console/console_out.h"
#include "fake_platform.h"
#include "screen_texts.h"

namespace {

class DiscardInputLineTest : public FakeOsTest {};
class ScreensTest : public FakeOsTest {};

// Hands out input in reads of at most `per_read` bytes and notes what had
// been written out when input was first asked for.
class TypingPlatform : public FakePlatform {
 public:
  std::size_t per_read = 128;
  std::string output_at_first_read;
  int reads = 0;

  std::size_t ReadStdin(char* buffer, std::size_t size) override {
    if (reads++ == 0) output_at_first_read = output;
    return FakePlatform::ReadStdin(buffer, std::min(size, per_read));
  }
};

TEST_F(ScreensTest, BannerIsSixEmptyLinesTitleAndTwoTextLines) {
  FakePlatform& fake = NewFake();
  fake.stdout_kind = platform::OutputKind::kCharDevice;
  WriteBanner();
  EXPECT_EQ(fake.output, kBanner);  // written out by the line end
}

TEST_F(ScreensTest, HelpShowsFileFormatThenWaitsForEnter) {
  FakePlatform& fake = NewFake();
  fake.input = "\r\n";
  ShowHelp();
  EXPECT_EQ(fake.output, kHelp + kEnterPrompt);
  EXPECT_EQ(fake.input_taken, 2u);
}

TEST_F(ScreensTest, ErrorContinuesOpenLineThenWaitsForEnter) {
  FakePlatform& fake = NewFake();
  fake.input = "\r\n";
  ConsoleOut().Write(kReading);
  BeginErrorScreen();
  ConsoleOut().Write(kNotFound);
  FinishErrorScreen();
  EXPECT_EQ(fake.output, kReading + ErrorScreen(kNotFound));
  EXPECT_EQ(fake.input_taken, 2u);
}

TEST_F(ScreensTest, ErrorMessageBytesPassUnchanged) {
  FakePlatform& fake = NewFake();
  const std::string message("\xFF\0\x1A", 3);
  BeginErrorScreen();
  ConsoleOut().Write(message);
  FinishErrorScreen();
  EXPECT_EQ(fake.output, ErrorScreen(message));
}

// Whatever standard output is, the whole prompt is out before the program
// waits: on a pipe to a log, a prompt still in the buffer would wait for an
// answer the user cannot know is asked for.
TEST_F(ScreensTest, PromptIsOutBeforeInputIsRead) {
  for (auto kind :
       {platform::OutputKind::kCharDevice, platform::OutputKind::kOther}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TypingPlatform& fake = NewFake<TypingPlatform>();
    fake.stdout_kind = kind;
    fake.input = "\r\n";
    ConsoleOut().Write(std::string(300, 'x'));  // more than a buffer
    PressEnter();
    EXPECT_EQ(fake.output_at_first_read, std::string(300, 'x') + kEnterPrompt);
  }
}

TEST_F(ScreensTest, EndOfInputEndsPromptAtOnce) {
  FakePlatform& fake = NewFake();
  PressEnter();
  EXPECT_EQ(fake.output, kEnterPrompt);
}

// A UTF-8 terminal cannot show the box's code-page bytes: it gets the same
// box in UTF-8. Elsewhere the bytes are the program's own.
TEST_F(ScreensTest, BoxIsInUtf8OnAUtf8Terminal) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8);
    FakePlatform& fake = NewFake();
    fake.charset =
        utf8 ? platform::Charset::kUtf8 : platform::Charset::kEightBit;
    PressEnter();
    EXPECT_EQ(fake.output, utf8 ? kEnterPromptUtf8 : kEnterPrompt);
  }
}

TEST_F(DiscardInputLineTest, TakesOneLine) {
  struct Row {
    const char* name;
    std::string input;
    bool lf_ends_input;
    std::size_t per_read;
    std::size_t expected_taken;
  };
  const std::string a127(127, 'a');
  const std::string a200(200, 'a');
  const std::string rest(200, 'z');
  const Row rows[] = {
      {"CR LF", "ab\r\nrest", true, 1, 4},
      {"CR at end of input", "ab\r", true, 1, 3},
      {"CR first", "\r\nrest", true, 1, 2},
      {"LF ends when allowed", "ab\nrest", true, 1, 3},
      {"LF is data otherwise", "ab\nrest", false, 1, 7},
      {"LF then CR LF", "ab\ncd\r\nrest", false, 1, 7},
      {"Ctrl-Z", "ab\x1Arest", true, 1, 3},
      {"Ctrl-Z before CR", "\x1A\r\n", true, 1, 1},
      {"no line end", "abc", true, 1, 3},
      {"empty input", "", true, 1, 0},
      {"one read holds the line", "ab\r\n" + rest, true, 128, 128},
      {"line over two reads", a200 + "\r\n" + rest, true, 128, 256},
      {"LF in next read", a127 + "\r\n" + rest, true, 128, 256},
      {"LF-only input read to end", "ab\n" + rest, false, 128, 203},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TypingPlatform& fake = NewFake<TypingPlatform>();
    fake.input = row.input;
    fake.per_read = row.per_read;
    DiscardInputLine(row.lf_ends_input);
    EXPECT_EQ(fake.input_taken, row.expected_taken);
  }
}

}  // namespace
