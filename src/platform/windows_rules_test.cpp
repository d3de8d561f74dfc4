#include "platform/windows_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

namespace {

using platform::ClockGuard;
using platform::ClockReading;

// Readings come at uneven steps for 20 s of true time; the tick count
// moves in 16 ms steps, as Windows' does, from just before its wrap. Each
// row bends the fine clock: however it does, the count never goes down and
// keeps within the slack of the true time (a tick step more below it).
TEST(ClockGuardTest, KeepsToTheTicksWhateverTheFineClockDoes) {
  struct Row {
    const char* name;
    // How far the fine clock is off at true time `t`, reading `i`.
    std::function<std::int64_t(std::int64_t t, int i)> error;
    bool exact;  // the count is the true time, to the millisecond
  };
  constexpr std::int64_t kHour = std::int64_t{3600} * 1000;
  const Row rows[] = {
      {"steady", [](std::int64_t, int) { return 0; }, true},
      {"two processors 60 ms apart",
       [](std::int64_t, int i) { return i % 2 ? -60 : 0; }, false},
      {"two processors 300 ms apart",
       [](std::int64_t, int i) { return i % 2 ? 300 : 0; }, false},
      {"runs a tenth fast", [](std::int64_t t, int) { return t / 10; }, false},
      {"runs at half speed", [](std::int64_t t, int) { return -t / 2; }, false},
      {"stands still", [](std::int64_t t, int) { return -t; }, false},
      {"leaps an hour now and then",
       [=](std::int64_t, int i) { return i % 7 == 3 ? kHour : 0; }, false},
      {"an hour ahead from the second reading",
       [=](std::int64_t, int i) { return i >= 1 ? kHour : 0; }, false},
  };
  constexpr std::uint32_t kTicksAtStart = UINT32_MAX - 5000;
  constexpr std::uint64_t kFineAtStart = 123456789;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClockGuard clock;
    std::uint64_t last = 0;
    int i = 1;
    for (std::int64_t t = 0; t <= 20000; t += 1 + (i * 37) % 120, ++i) {
      ClockReading now{
          kFineAtStart + static_cast<std::uint64_t>(t + row.error(t, i)),
          kTicksAtStart + static_cast<std::uint32_t>(t / 16 * 16)};
      std::uint64_t elapsed = clock.Elapsed(now);
      ASSERT_GE(elapsed, last) << "at " << t;
      last = elapsed;
      auto count = static_cast<std::int64_t>(elapsed);
      if (row.exact) {
        ASSERT_EQ(count, t);
      } else {
        ASSERT_LE(count, t + ClockGuard::kSlackMs) << "at " << t;
        ASSERT_GE(count, t - 16 - ClockGuard::kSlackMs) << "at " << t;
      }
    }
  }
}

// Both clocks read off together, as when one clock stands for both: a step
// back of the tick count is no wrap (49.7 days gone by), and however it
// steps, the count never runs ahead of the true time by more than the
// slack. It may fall behind by the steps back.
TEST(ClockGuardTest, ClocksThatStepBackTogetherNeverRunAhead) {
  struct Row {
    const char* name;
    std::function<std::int64_t(std::int64_t t)> error;
  };
  const Row rows[] = {
      {"300 ms back after the first second",
       [](std::int64_t t) { return t >= 1000 ? -300 : 0; }},
      {"back and forth",
       [](std::int64_t t) { return (t / 700) % 2 ? -250 : 0; }},
      {"back 2 s, twice",
       [](std::int64_t t) {
         return t >= 5000 ? (t >= 9000 ? -4000 : -2000) : 0;
       }},
  };
  constexpr std::uint64_t kStart = 4294967000;  // the low 32 bits wrap soon
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClockGuard clock;
    std::uint64_t last = 0;
    std::int64_t lost = 0;
    for (std::int64_t t = 0; t <= 20000; t += 50) {
      auto reading = kStart + static_cast<std::uint64_t>(t + row.error(t));
      std::uint64_t elapsed =
          clock.Elapsed({reading, static_cast<std::uint32_t>(reading)});
      ASSERT_GE(elapsed, last) << "at " << t;
      last = elapsed;
      ASSERT_LE(static_cast<std::int64_t>(elapsed), t + ClockGuard::kSlackMs)
          << "at " << t;
      lost = t - static_cast<std::int64_t>(elapsed);
    }
    EXPECT_LE(lost, 4000 + 50 + ClockGuard::kSlackMs);
  }
}

}  // namespace
