#include "settings/settings.h"

#include <string.h>

#include <cstdlib>
#include <cstring>

#include "console/console_out.h"
#include "console/report.h"
#include "settings/int_conversion.h"
#include "support/text.h"

namespace {

constexpr std::size_t kMessageLimit = 4096;
constexpr std::string_view kConvertTail = "' is not a valid integer value";
// The message is a quote, the line and the tail, in at most 4,096 bytes:
// its words decide how long a line it can quote.
static_assert(kLongestQuotedLine == kMessageLimit - 1 - kConvertTail.size(),
              "kLongestQuotedLine (settings.h) must be 4096 - 1 - the tail's "
              "size: change it with the message's words, then the copy in "
              "tests/unit/screen_texts.h and the docs that name 4,065 and "
              "4,066");

}  // namespace

// Keeps no more of the line than a message can quote: any delay line
// costs a few KiB.
DelayLine ReadDelayLine(LineReader& reader) {
  DelayLine line;
  IntegerScanner scanner;
  std::string_view piece;
  while (reader.NextPiece(piece)) {
    scanner.Feed(piece);
    std::size_t room = kLongestQuotedLine + 1 - line.head.size();
    if (piece.size() > room) {
      line.whole = false;
      piece = Head(piece, room);
    }
    line.head.Append(piece);
    // The message is settled, and no later line will be read.
    if (!line.whole && scanner.Settled() && !scanner.Result()) break;
  }
  line.value = scanner.Result();
  return line;
}

void ConvertErrorMessage(std::string_view line, Bytes& message) {
  if (line.size() > kLongestQuotedLine) {
    message.Append("Format result longer than 4096 characters");
    return;
  }
  message.Append("'");
  message.Append(line);
  message.Append(kConvertTail);
}

platform::File* OpenSettingsFile() {
  platform::Platform& os = platform::Os();
  if (platform::File* file = os.OpenFile(kSettingsFileName)) return file;
  Bytes names;
  if (!os.ListNames(names)) return nullptr;
  // One pass gathers the other spellings, each with its NUL: records of one
  // size, which one sort orders.
  constexpr std::size_t kSize = sizeof kSettingsFileName;
  Array<char> spellings(names.size());
  std::size_t count = 0;
  for (std::string_view rest = names; !rest.empty();) {
    std::string_view name(rest.data());
    rest = After(rest, name.size() + 1);
    if (name != kSettingsFileName &&
        strcasecmp(name.data(), kSettingsFileName) == 0) {
      std::memcpy(&spellings[count++ * kSize], name.data(), kSize);
    }
  }
  std::qsort(spellings.data(), count, kSize, [](const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a),
                       static_cast<const char*>(b));
  });
  for (std::size_t i = 0; i < count; ++i) {
    if (platform::File* file = os.OpenFile(&spellings[i * kSize])) return file;
  }
  return nullptr;
}

SettingsRead ReadSettings() {
  SettingsRead read;
  read.file = OpenSettingsFile();
  if (!read.file) {
    read.outcome = SettingsOutcome::kNotFound;
    return read;
  }
  // On the error paths below the file stays open until the process ends.
  LineReader reader(*read.file);
  DelayLine delay = ReadDelayLine(reader);
  if (!delay.value) {
    read.outcome = SettingsOutcome::kNotAnInteger;
    ConvertErrorMessage(delay.head, read.message);
    read.raised_at = CallerAddress();
    return read;
  }
  if (*delay.value < 0) {
    read.outcome = SettingsOutcome::kNegativeDelay;
    read.message = static_cast<Bytes&&>(delay.head);
    return read;
  }
  LaunchSettings& settings = read.settings;
  settings.Delay = *delay.value;
  const std::size_t kept = platform::Os().LaunchLimit() + 1;
  reader.ReadLine(settings.ProgName, kept);
  reader.ReadLine(settings.ProgParams, kept);
  reader.ReadLine(settings.ProgDirectory, kept);
  read.file->Close();
  return read;
}

void WriteDelayLine(const SettingsRead& read) {
  if (!read.file->Rewind()) {
    ConsoleOut().WriteValue(read.message);
    return;
  }
  LineReader reader(*read.file);
  std::string_view piece;
  while (reader.NextPiece(piece)) ConsoleOut().WriteValue(piece);
}
