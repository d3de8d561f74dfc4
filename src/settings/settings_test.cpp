#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "console/console_out.h"
#include "fake_platform.h"
#include "screen_texts.h"
#include "temp_dir.h"

namespace {

class ReadSettingsTest : public FakeOsTest {};

using namespace std::string_literals;

const std::string kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Reads the given settings file; fails the test unless it reads whole.
LaunchSettings ReadFrom(FakePlatform& fake, const std::string& content) {
  fake.files["Tolvarin.ini"] = content;
  SettingsRead read = ReadSettings();
  EXPECT_EQ(read.outcome, SettingsOutcome::kRead);
  EXPECT_EQ(fake.output, "");  // the stage itself writes nothing
  return static_cast<LaunchSettings&&>(read.settings);
}

// The message of the EConvertError the file ends in; fails the test unless
// that is how reading it ends.
std::string ConvertErrorOf(FakePlatform& fake, const std::string& content) {
  fake.files["Tolvarin.ini"] = content;
  SettingsRead read = ReadSettings();
  EXPECT_EQ(read.outcome, SettingsOutcome::kNotAnInteger);
  EXPECT_NE(read.raised_at, nullptr);
  return std::string(read.message.view());
}

// Line 1 as the negative-delay screen shows it; fails the test unless that
// is how reading it ends.
std::string NegativeDelayOf(FakePlatform& fake, const std::string& content) {
  fake.files["Tolvarin.ini"] = content;
  SettingsRead read = ReadSettings();
  EXPECT_EQ(read.outcome, SettingsOutcome::kNegativeDelay);
  if (read.outcome != SettingsOutcome::kNegativeDelay) return "";
  WriteDelayLine(read);
  ConsoleOut().FlushAlways();
  return fake.output;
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
    FakePlatform& fake = NewFake();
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

TEST_F(ReadSettingsTest, MissingFileIsNotFound) {
  FakePlatform& fake = NewFake();
  EXPECT_EQ(ReadSettings().outcome, SettingsOutcome::kNotFound);
  EXPECT_EQ(fake.opened, (std::vector<std::string>{"Tolvarin.ini"}));
}

TEST_F(ReadSettingsTest, NegativeDelayIsShownAsRead) {
  const std::string lines[] = {"-1",        " -1",         "$FFFFFFFF",
                               "$80000000", "-2147483647", "-0001"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    FakePlatform& fake = NewFake();
    EXPECT_EQ(NegativeDelayOf(fake, line + "\r\nprog\r\n"), line);
    EXPECT_EQ(fake.closed, 0u);  // held open until the process ends
  }
}

TEST_F(ReadSettingsTest, DelayThatIsNoIntegerIsAConvertError) {
  struct Row {
    const char* name;
    std::string content;
    std::string message;
  };
  const Row rows[] = {
      {"letters", "abc\r\nprog", ConvertMessage("abc")},
      {"empty file", "", ConvertMessage("")},
      {"trailing blank", "10 \r\n", ConvertMessage("10 ")},
      {"LF line ends", "10\nprog\n", ConvertMessage("10\nprog\n")},
      {"LF line ends up to Ctrl-Z", "10\nprog\n\x1Ajunk",
       ConvertMessage("10\nprog\n")},
      {"byte-order mark", kUtf8ByteOrderMark + "10\r\n",
       ConvertMessage(kUtf8ByteOrderMark + "10")},
      {"too large", "2147483648", ConvertMessage("2147483648")},
      {"int32 minimum", "-2147483648", ConvertMessage("-2147483648")},
      {"NUL first", "\0 5\r\n"s, ConvertMessage("\0 5"s)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    EXPECT_EQ(ConvertErrorOf(fake, row.content), row.message);
    EXPECT_EQ(fake.closed, 0u);
  }
}

TEST(ConvertErrorMessageTest, QuotesLinesThatFit) {
  struct Row {
    std::size_t length;
    std::string message;
  };
  const Row rows[] = {
      {0, ConvertMessage("")},
      {kLongestQuoted, ConvertMessage(std::string(kLongestQuoted, 'x'))},
      {kLongestQuoted + 1, kFormatTooLong},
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
      {"letters as long as the head, kept whole", kept_head, std::nullopt,
       true},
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
      reader.ReadLine(next, SIZE_MAX);
      EXPECT_EQ(next, "next");
    } else {
      EXPECT_LE(source.taken(), kLongestQuotedLine + 1 + kBlock);
    }
  }
}

// A delay line costs no more memory than its message can quote, whatever
// it holds; one that cannot convert is read only until that is settled.
TEST_F(ReadSettingsTest, LongDelayLineIsReadOnlyAsFarAsNeeded) {
  const std::string longest(kLongestQuoted, 'x');
  struct Row {
    const char* name;
    std::string line;
    std::string message;
    bool read_to_end;
  };
  const Row rows[] = {
      {"the longest quoted", longest, ConvertMessage(longest), true},
      {"a byte longer", longest + "x", kFormatTooLong, true},
      {"1 MiB of letters", std::string(1 << 20, 'x'), kFormatTooLong, false},
      {"1 MiB of NULs", std::string(1 << 20, '\0'), kFormatTooLong, false},
      {"blanks, then a letter", std::string(1 << 20, ' ') + "x", kFormatTooLong,
       true},
      {"zeros, then a letter", std::string(1 << 20, '0') + "x", kFormatTooLong,
       true},
  };
  // Small reads too, so the line arrives in many pieces.
  for (std::size_t read_limit : {0, 7}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", reads of " +
                   std::to_string(read_limit));
      FakePlatform& fake = NewFake();
      fake.file_read_limit = read_limit;
      EXPECT_TRUE(SameBytes(ConvertErrorOf(fake, row.line + "\r\nprog\r\n"),
                            row.message));
      // Reading stops within a block of where the outcome was settled.
      if (!row.read_to_end) {
        EXPECT_LT(fake.bytes_read, 200u * 1024);
      }
    }
  }
}

// A negative line too long to keep is shown whole, read again from the
// file; a file that cannot go back to its start (a pipe, say) shows the
// part that was kept: one byte more than the longest line quoted.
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
      {"cannot rewind", blanks, true, blanks.substr(0, kLongestQuoted + 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.file_read_limit = 1000;
    fake.rewind_fails = row.rewind_fails;
    EXPECT_TRUE(
        SameBytes(NegativeDelayOf(fake, row.line + "\r\nprog\r\n"), row.shown));
  }
}

// The exact name first; where it does not open, whatever the reason, the
// first in another letter case that opens, in byte order.
TEST_F(ReadSettingsTest,
       OpensTheFileInAnotherLetterCaseWhereTheExactOneIsNoFile) {
  struct Row {
    const char* name;
    std::map<std::string, std::string> files;
    std::set<std::string> refused;  // there, but they do not open
    std::string read;               // its first line, or "" when none opens
  };
  const Row rows[] = {
      {"exact name", {{"Tolvarin.ini", "1"}, {"tolvarin.ini", "2"}}, {}, "1"},
      {"another case", {{"TOLVARIN.INI", "2"}}, {}, "2"},
      // A directory, a loop, a link through a file or to a name too long,
      // a file locked or not ours to read: whatever the reason.
      {"the exact one does not open",
       {{"tolvarin.ini", "2"}},
       {"Tolvarin.ini"},
       "2"},
      {"first in byte order",
       {{"tolvarin.ini", "3"}, {"TOLVARIN.ini", "2"}},
       {},
       "2"},
      {"the first does not open",
       {{"tolvarin.ini", "3"}},
       {"TOLVARIN.ini"},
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

// Lines 2 to 4 keep one byte past the longest a launch takes, however long
// they are: that byte is enough for the launch to refuse the line, and the
// lines after it are read as ever.
TEST_F(ReadSettingsTest, LinesPastTheLaunchLimitKeepOneByteMore) {
  const std::string huge(100000, 'h');
  struct Row {
    const char* name;
    std::string content;
    std::string prog_name, prog_params, prog_directory;
  };
  const Row rows[] = {
      {"at the limit", "0\r\n0123456789\r\np\r\nd\r\n", "0123456789", "p", "d"},
      {"line 2", "0\r\n" + huge + "\r\np\r\nd\r\n", huge.substr(0, 11), "p",
       "d"},
      {"line 3", "0\r\nn\r\n" + huge + "\r\nd\r\n", "n", huge.substr(0, 11),
       "d"},
      {"line 4, no line end", "0\r\nn\r\np\r\n" + huge, "n", "p",
       huge.substr(0, 11)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform& fake = NewFake();
    fake.launch_limit = 10;
    LaunchSettings settings = ReadFrom(fake, row.content);
    EXPECT_EQ(settings.ProgName, row.prog_name);
    EXPECT_EQ(settings.ProgParams, row.prog_params);
    EXPECT_EQ(settings.ProgDirectory, row.prog_directory);
  }
}

// The real seam, in a directory of the test's own: which file is taken.
class SettingsFileOnDiskTest : public TempDirTest {
 protected:
  // What the settings file that opens holds, or "(none)".
  static std::string OpenedText() {
    platform::File* file = OpenSettingsFile();
    if (!file) return "(none)";
    char buffer[64];
    ReadResult read = file->Read(buffer, sizeof buffer);
    file->Close();
    return std::string(buffer, read.count);
  }
};

TEST_F(SettingsFileOnDiskTest, OpensTheSettingsFileByItsRules) {
  struct Row {
    const char* name;
    void (*make)();
    std::string expected;
  };
  const Row rows[] = {
      {"exact name", [] { Write("Tolvarin.ini", "exact"); }, "exact"},
      {"another letter case", [] { Write("tOLVARIN.INI", "other"); }, "other"},
      {"exact name before another case",
       [] {
         Write("TOLVARIN.INI", "upper");
         Write("Tolvarin.ini", "exact");
       },
       "exact"},
      {"first match in byte order",
       [] {
         Write("tolvarin.ini", "lower");
         Write("TOLVARIN.ini", "upper");
       },
       "upper"},
      {"a directory in another case does not hide a file",
       [] {
         mkdir("TOLVARIN.INI", 0755);
         Write("tolvarin.ini", "file");
       },
       "file"},
      {"the exact name a directory, a file in another case",
       [] {
         mkdir("Tolvarin.ini", 0755);
         Write("tolvarin.ini", "file");
       },
       "file"},
      {"the exact name a FIFO, a file in another case",
       [] {
         mkfifo("Tolvarin.ini", 0644);
         Write("tolvarin.ini", "file");
       },
       "file"},
      {"the exact name a link loop, a file in another case",
       [] {
         EXPECT_EQ(symlink("Tolvarin.ini", "Tolvarin.ini"), 0);
         Write("tolvarin.ini", "file");
       },
       "file"},
      {"the exact name a link through a file, a file in another case",
       [] {
         Write("plain", "not a directory");
         EXPECT_EQ(symlink("plain/x", "Tolvarin.ini"), 0);
         Write("tolvarin.ini", "file");
       },
       "file"},
      {"the exact name a link to a name too long, a file in another case",
       [] {
         EXPECT_EQ(symlink(std::string(300, 'n').c_str(), "Tolvarin.ini"), 0);
         Write("tolvarin.ini", "file");
       },
       "file"},
      {"a directory", [] { mkdir("Tolvarin.ini", 0755); }, "(none)"},
      {"a FIFO, not waited on", [] { mkfifo("Tolvarin.ini", 0644); }, "(none)"},
      {"a dangling link",
       [] { EXPECT_EQ(symlink("nowhere", "Tolvarin.ini"), 0); }, "(none)"},
      {"a link to a device",
       [] { EXPECT_EQ(symlink("/dev/null", "Tolvarin.ini"), 0); }, "(none)"},
      {"a link to a file",
       [] {
         Write("real.ini", "linked");
         EXPECT_EQ(symlink("real.ini", "Tolvarin.ini"), 0);
       },
       "linked"},
      {"nothing", [] {}, "(none)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    row.make();
    EXPECT_EQ(OpenedText(), row.expected);
  }
}

}  // namespace
