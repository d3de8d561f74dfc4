#include "settings/settings.h"

#include <string.h>

#include "console/console_out.h"
#include "console/report.h"
#include "console/screens.h"
#include "platform/platform.h"
#include "settings/delay_line.h"
#include "settings/int_conversion.h"
#include "settings/line_reader.h"
#include "support/view.h"

namespace {

constexpr std::size_t kMessageLimit = 4096;
constexpr std::string_view kConvertTail = "' is not a valid integer value";
static_assert(kLongestQuotedLine == kMessageLimit - 1 - kConvertTail.size());

}  // namespace

// Keeps no more of the line than a message can quote, so that any delay
// line costs a few KiB; converting it takes a pass over what decides the
// value. A line that cannot convert is read only until its message is
// settled.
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
    if (!line.whole && scanner.Settled() && !scanner.Result()) {
      // "Format result longer than 4096 characters", whatever follows; no
      // later line will be read.
      break;
    }
  }
  line.value = scanner.Result();
  return line;
}

namespace {

// A negative delay is shown as read. When the line was too long to keep,
// it is read again from the file, piece by piece; a file that cannot go
// back to its start shows the part that was kept, its first 4,066 bytes.
[[noreturn]] void ShowNegativeDelay(const DelayLine& line, platform::File& file,
                                    LineReader& reader) {
  constexpr std::string_view kNotPositive = " is not positive value!";
  if (line.whole || !file.Rewind()) {
    BeginErrorScreen();
    ConsoleOut().Write(line.head);
  } else {
    reader.Restart();
    BeginErrorScreen();
    std::string_view piece;
    while (reader.NextPiece(piece)) ConsoleOut().Write(piece);
  }
  ConsoleOut().Write(kNotPositive);
  FinishErrorScreen();
}

}  // namespace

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
  using platform::ErrorKind;
  platform::Platform& os = platform::Os();
  platform::Opened exact = os.OpenFile(kSettingsFileName);
  if (exact.error != ErrorKind::kFileNotFound &&
      exact.error != ErrorKind::kNotAFile) {
    return exact.file;
  }
  Bytes names;
  if (!os.ListNames(names)) return nullptr;
  // The other spellings in byte order, each tried in turn.
  for (std::string_view tried;;) {
    std::string_view next;
    for (std::string_view rest = names; !rest.empty();) {
      std::string_view name(rest.data());
      rest = After(rest, name.size() + 1);
      if (name > tried && (next.empty() || name < next) &&
          name != kSettingsFileName &&
          strcasecmp(name.data(), kSettingsFileName) == 0) {
        next = name;
      }
    }
    if (next.empty()) return nullptr;
    if (platform::File* file = os.OpenFile(next.data()).file) return file;
    tried = next;
  }
}

LaunchSettings ReadSettings() {
  ConsoleOut().Write("reading ini...");
  ConsoleOut().Flush();
  platform::File* file = OpenSettingsFile();
  if (!file) ShowError("Tolvarin.ini not found!");
  // On the error paths below the file stays open until the process ends.
  LineReader reader(*file);
  DelayLine delay = ReadDelayLine(reader);
  if (!delay.value) {
    Bytes message;
    ConvertErrorMessage(delay.head, message);
    ReportUnhandledError(EConvertError(message, CallerAddress()));
  }
  if (*delay.value < 0) ShowNegativeDelay(delay, *file, reader);

  LaunchSettings settings;
  settings.Delay = *delay.value;
  reader.ReadLine(settings.ProgName);
  reader.ReadLine(settings.ProgParams);
  reader.ReadLine(settings.ProgDirectory);
  file->Close();
  return settings;
}
