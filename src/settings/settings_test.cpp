#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "console/console_out.h"
#include "console/report.h"
#include "fake_platform.h"
#include "screen_texts.h"
#include "settings/delay_line.h"

namespace {

class ReadSettingsTest : public FakeOsTest {};

using namespace std::string_literals;

const std::string kByteOrderMark = "\xEF\xBB\xBF";

// Notes what had reached standard output when the file was opened.
class WatchingPlatform : public FakePlatform {
 public:
  std::string output_at_open;

  platform::Opened OpenFile(const char* name) override {
    output_at_open = output;
    return FakePlatform::OpenFile(name);
  }
};

// Reads the given settings file; fails the test if the run ends.
LaunchSettings ReadFrom(FakePlatform& fake, const std::string& content) {
  fake.files["Tolvarin.ini"] = content;
  LaunchSettings settings;
  EXPECT_EQ(ExitCodeOf([&] { settings = ReadSettings(); }), std::nullopt);
  ConsoleOut().WriteOut();
  return settings;
}

// The message of the EConvertError the file ends in, taken from the
// report; fails the test unless the run ends there with exit code 1.
std::string ConvertErrorOf(FakePlatform& fake, const std::string& content) {
  fake.files["Tolvarin.ini"] = content;
  EXPECT_EQ(ExitCodeOf([] { ReadSettings(); }), 1);
  const std::string head =
      "reading ini...Exception EConvertError in module tolvarin.exe at "
      "1234ABCD.\n";
  EXPECT_EQ(fake.output.rfind(head, 0), 0u) << fake.output;
  EXPECT_EQ(fake.output.substr(fake.output.size() - 2), "\r\n");
  return fake.output.substr(head.size(), fake.output.size() - head.size() - 2);
}

TEST_F(ReadSettingsTest, ProgressTextIsOutBeforeFileOpens) {
  struct Row {
    const char* name;
    platform::OutputKind kind;
    std::string at_open;
  };
  const Row rows[] = {
      {"console", platform::OutputKind::kCharDevice, "reading ini..."},
      {"pipe", platform::OutputKind::kOther, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WatchingPlatform& fake = NewFake<WatchingPlatform>();
    fake.stdout_kind = row.kind;
    ReadFrom(fake, "0\r\n");
    EXPECT_EQ(fake.output_at_open, row.at_open);
    EXPECT_EQ(fake.opened, (std::vector<std::string>{"Tolvarin.ini"}));
    // The line stays open for the next stage to complete.
    EXPECT_EQ(fake.output, "reading ini...");
  }
}

TEST_F(ReadSettingsTest, ReadsFourPositionalLines) {
  struct Row {
    const char* name;
    std::string content;
    std::int32_t delay;
    std::string prog_name, prog_params, prog_directory;
  };
  const Row rows[] = {
      {"typical", "10\r\nRunDLL32.exe\r\nuser,ExitWindows\r\n\r\n", 10,
       "RunDLL32.exe", "user,ExitWindows", ""},
      {"all four", "3\r\nprog\r\nparams\r\nC:\\WINDOWS\r\n", 3, "prog",
       "params", "C:\\WINDOWS"},
      {"extra lines ignored", "1\r\na\r\nb\r\nc\r\nd\r\ne\r\n", 1, "a", "b",
       "c"},
      {"CR only", "1\ra\rb\rc", 1, "a", "b", "c"},
      {"only the delay", "5", 5, "", "", ""},
      {"only the delay line", "5\r\n", 5, "", "", ""},
      {"zero delay", "0\r\np", 0, "p", "", ""},
      {"leading blank in delay", " 10\r\np", 10, "p", "", ""},
      {"hex delay", "$0A\r\np", 10, "p", "", ""},
      {"lines kept as read", "1\r\n  a b\t\r\n\t\r\n c ", 1, "  a b\t", "\t",
       " c "},
      {"NUL in delay and lines", "7\0x\r\na\0b"s, 7, "a\0b"s, "", ""},
      {"Ctrl-Z at start of line 3", "1\r\nprog\r\n\x1Aparams\r\ndir\r\n", 1,
       "prog", "", ""},
      {"CR CR LF shifts lines", "1\r\r\nprog\r\nparams\r\n", 1, "", "prog",
       "params"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WatchingPlatform& fake = NewFake<WatchingPlatform>();
    fake.file_read_limit = 2;  // lines cross reads
    LaunchSettings settings = ReadFrom(fake, row.content);
    EXPECT_EQ(settings.Delay, row.delay);
    EXPECT_EQ(settings.ProgName, row.prog_name);
    EXPECT_EQ(settings.ProgParams, row.prog_params);
    EXPECT_EQ(settings.ProgDirectory, row.prog_directory);
    EXPECT_EQ(fake.closed, 1u);
    EXPECT_EQ(fake.reads_after_close, 0u);
  }
}

TEST_F(ReadSettingsTest, MissingFileShowsError) {
  FakePlatform& fake = NewFake();
  fake.input = "\r\n";
  EXPECT_EQ(ExitCodeOf([] { ReadSettings(); }), 0);
  EXPECT_EQ(fake.opened, (std::vector<std::string>{"Tolvarin.ini"}));
  EXPECT_EQ(fake.output,
            "reading ini..." + ErrorScreen("Tolvarin.ini not found!"));
  EXPECT_EQ(fake.input_taken, 2u);
}

TEST_F(ReadSettingsTest, NegativeDelayShowsLineAsRead) {
  const std::string lines[] = {"-1",        " -1",         "$FFFFFFFF",
                               "$80000000", "-2147483647", "-0001"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    FakePlatform& fake = NewFake();
    fake.files["Tolvarin.ini"] = line + "\r\nprog\r\n";
    EXPECT_EQ(ExitCodeOf([] { ReadSettings(); }), 0);
    EXPECT_EQ(fake.output,
              "reading ini..." + ErrorScreen(line + " is not positive value!"));
    EXPECT_EQ(fake.closed, 0u);  // held open until the process ends
  }
}

TEST_F(ReadSettingsTest, DelayThatIsNoIntegerEndsInReport) {
  struct Row {
    const char* name;
    std::string content;
    std::string reported;  // the report's message, as shown
  };
  const Row rows[] = {
      {"letters", "abc\r\nprog", "'abc' is not a valid integer value."},
      {"empty file", "", "'' is not a valid integer value."},
      {"trailing blank", "10 \r\n", "'10 ' is not a valid integer value."},
      {"LF line ends", "10\nprog\n",
       "'10\nprog\n' is not a valid integer value."},
      {"LF line ends up to Ctrl-Z", "10\nprog\n\x1Ajunk",
       "'10\nprog\n' is not a valid integer value."},
      {"byte-order mark", kByteOrderMark + "10\r\n",
       "'" + kByteOrderMark + "10' is not a valid integer value."},
      {"too large", "2147483648", "'2147483648' is not a valid integer value."},
      {"int32 minimum", "-2147483648",
       "'-2147483648' is not a valid integer value."},
      // The report shows the message up to its NUL.
      {"NUL first", "\0 5\r\n"s, "'."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    EXPECT_EQ(ConvertErrorOf(fake, row.content), row.reported);
    EXPECT_EQ(fake.closed, 0u);
  }
}

TEST(ConvertErrorMessageTest, QuotesLinesUpTo4065Bytes) {
  struct Row {
    std::size_t length;
    std::string message;
  };
  const Row rows[] = {
      {0, "'' is not a valid integer value"},
      {4065, "'" + std::string(4065, 'x') + "' is not a valid integer value"},
      {4066, "Format result longer than 4096 characters"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    Bytes message;
    ConvertErrorMessage(std::string(row.length, 'x'), message);
    EXPECT_EQ(message, row.message);
  }
}

// Text in memory, handed out a few bytes a read, that tells how much of it
// was taken.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(std::string text) : text_(std::move(text)) {}

  ReadResult Read(char* buffer, std::size_t size) override {
    std::size_t count = std::min({size, text_.size() - taken_, kPerRead});
    std::memcpy(buffer, text_.data() + taken_, count);
    taken_ += count;
    return {count, false};
  }
  std::size_t taken() const { return taken_; }

 private:
  static constexpr std::size_t kPerRead = 100;
  std::string text_;
  std::size_t taken_ = 0;
};

// The kept head and the value are those of the whole line; a line whose
// outcome needs all of it leaves the reader at line 2.
TEST(ReadDelayLineTest, KeepsTheHeadAndStopsOnlyWhenSettled) {
  const std::string kept_head(kLongestQuotedLine + 1, 'x');
  const std::string letters(100000, 'x');
  struct Row {
    const char* name;
    std::string line;
    std::optional<std::int32_t> value;
    bool read_to_end;  // otherwise reading stopped soon after the head
  };
  const Row rows[] = {
      {"short", "12", 12, true},
      {"4,066 letters, kept whole", kept_head, std::nullopt, true},
      {"long, converts", std::string(5000, '0') + "7", 7, true},
      {"long, negative", std::string(5000, ' ') + "-5", -5, true},
      {"a NUL, then long", "5\0"s + letters, 5, true},
      {"long letters", letters, std::nullopt, false},
      {"long NULs", std::string(100000, '\0'), std::nullopt, false},
  };
  constexpr std::size_t kBlock = 256;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CountingSource source(row.line + "\r\nnext\r\n");
    LineReader reader(source, kBlock);
    DelayLine line = ReadDelayLine(reader);
    EXPECT_EQ(line.head, row.line.substr(0, kLongestQuotedLine + 1));
    EXPECT_EQ(line.whole, row.line.size() <= kLongestQuotedLine + 1);
    EXPECT_EQ(line.value, row.value);
    if (row.read_to_end) {
      Bytes next;
      reader.ReadLine(next);
      EXPECT_EQ(next, "next");
    } else {
      EXPECT_LE(source.taken(), kLongestQuotedLine + 1 + kBlock);
    }
  }
}

// A delay line costs no more memory than its message can quote, whatever
// it holds; one that cannot convert is read only until that is settled.
TEST_F(ReadSettingsTest, LongDelayLineIsReadOnlyAsFarAsNeeded) {
  const std::string quoted_head = "'" + std::string(963, 'x');
  const std::string fixed = "Format result longer than 4096 characters.";
  struct Row {
    const char* name;
    std::string line;
    std::string reported;
    bool read_to_end;
  };
  const Row rows[] = {
      {"4,065 bytes", std::string(4065, 'x'), quoted_head, true},
      {"4,066 bytes", std::string(4066, 'x'), fixed, true},
      {"1 MiB of letters", std::string(1 << 20, 'x'), fixed, false},
      {"1 MiB of NULs", std::string(1 << 20, '\0'), fixed, false},
      {"blanks, then a letter", std::string(1 << 20, ' ') + "x", fixed, true},
      {"zeros, then a letter", std::string(1 << 20, '0') + "x", fixed, true},
  };
  // Small reads too, so the line arrives in many pieces.
  for (std::size_t read_limit : {0, 7}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", reads of " +
                   std::to_string(read_limit));
      WatchingPlatform& fake = NewFake<WatchingPlatform>();
      fake.file_read_limit = read_limit;
      EXPECT_EQ(ConvertErrorOf(fake, row.line + "\r\nprog\r\n"), row.reported);
      // Reading stops within a block of where the outcome was settled.
      if (!row.read_to_end) {
        EXPECT_LT(fake.bytes_read, 200u * 1024);
      }
    }
  }
}

// A negative line too long to keep is shown whole, read again from the
// file; a file that cannot go back to its start (a pipe, say) shows the
// part that was kept, its first 4,066 bytes.
TEST_F(ReadSettingsTest, HugeNegativeDelayLineIsShownAsFarAsTheFileAllows) {
  const std::string blanks = std::string(100000, ' ') + "-5";
  struct Row {
    const char* name;
    std::string line;
    bool rewind_fails;
    std::string shown;
  };
  const Row rows[] = {
      {"blanks first", blanks, false, blanks},
      {"a NUL, then more", "-5\0"s + std::string(100000, 'j'), false,
       "-5\0"s + std::string(100000, 'j')},
      {"zeros first", "-" + std::string(100000, '0') + "5", false,
       "-" + std::string(100000, '0') + "5"},
      {"cannot rewind", blanks, true, blanks.substr(0, 4066)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.file_read_limit = 1000;
    fake.rewind_fails = row.rewind_fails;
    fake.files["Tolvarin.ini"] = row.line + "\r\nprog\r\n";
    EXPECT_EQ(ExitCodeOf([] { ReadSettings(); }), 0);
    EXPECT_EQ(
        fake.output,
        "reading ini..." + ErrorScreen(row.shown + " is not positive value!"));
  }
}

// The exact name first; another letter case only where it is missing or is
// no file, and then the first that opens, in byte order.
TEST_F(ReadSettingsTest,
       OpensTheFileInAnotherLetterCaseWhereTheExactOneIsNoFile) {
  using platform::ErrorKind;
  struct Row {
    const char* name;
    std::map<std::string, std::string> files;
    std::map<std::string, ErrorKind> refused;
    std::string read;  // its first line, or "" when none opens
  };
  const Row rows[] = {
      {"exact name", {{"Tolvarin.ini", "1"}, {"tolvarin.ini", "2"}}, {}, "1"},
      {"another case", {{"TOLVARIN.INI", "2"}}, {}, "2"},
      {"the exact one a directory",
       {{"tolvarin.ini", "2"}},
       {{"Tolvarin.ini", ErrorKind::kNotAFile}},
       "2"},
      {"the exact one locked: not passed over",
       {{"tolvarin.ini", "2"}},
       {{"Tolvarin.ini", ErrorKind::kSharingViolation}},
       ""},
      {"first in byte order",
       {{"tolvarin.ini", "3"}, {"TOLVARIN.ini", "2"}},
       {},
       "2"},
      {"the first is no file",
       {{"tolvarin.ini", "3"}},
       {{"TOLVARIN.ini", ErrorKind::kNotAFile}},
       "3"},
      {"other names",
       {{"Tolvarin.ini.bak", "4"}, {"olvarin.ini", "5"}},
       {},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.files = row.files;
    fake.refused = row.refused;
    platform::File* file = OpenSettingsFile();
    ASSERT_EQ(file != nullptr, !row.read.empty());
    if (!file) continue;
    char first;
    ASSERT_EQ(file->Read(&first, 1).count, 1u);
    EXPECT_EQ(std::string(1, first), row.read);
  }
}

}  // namespace
