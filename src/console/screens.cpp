#include "console/screens.h"

#include "console/console_out.h"
#include "platform/platform.h"
#include "support/text.h"

namespace {

constexpr std::string_view kBanner =
    "\r\n\r\n\r\n\r\n\r\n\r\n"
    "Tolvarin delayed launcher (c) 2026 the Tolvarin developers\r\n"
    "version 2 - extended functions...\r\n"
    "any program launched now with delay!\r\n"
    "\r\n";

constexpr std::string_view kHelp =
    "\b\b\b\b\b\b\b\b"
    "This version needed Tolvarin.ini with FOUR lines:\r\n"
    "1 - delay (positive integer value)\r\n"
    "2 - ProgName (ex., RunDLL32.exe - required anywhere)\r\n"
    "3 - ProgParams (ex., user,ExitWindows - optional)\r\n"
    "4 - ProgDirectory (ex., C:\\WINDOWS - optional)";

// The box bytes are OEM code page characters (437 and 866 agree on them),
// which a UTF-8 terminal cannot show: it gets the same box in UTF-8.
constexpr std::string_view kEnterPrompt =
    "\r\n\r\n\r\n"
    "      \xDA\xC4\xC4\xC4\xC4\xC4\xBF\r\n"
    "Press \xB3"
    "Enter\xB3 to close this window...\r\n"
    "      \xC0\xC4\xC4\xC4\xC4\xC4\xD9\r\n";
constexpr std::string_view kEnterPromptUtf8 =
    "\r\n\r\n\r\n"
    "      \u250C\u2500\u2500\u2500\u2500\u2500\u2510\r\n"
    "Press \u2502Enter\u2502 to close this window...\r\n"
    "      \u2514\u2500\u2500\u2500\u2500\u2500\u2518\r\n";

}  // namespace

void WriteBanner() {
  ConsoleOut().Write(kBanner);
  ConsoleOut().WriteLine();
}

void ShowHelp() {
  ConsoleOut().Write(kHelp);
  ConsoleOut().WriteLine();
  PressEnter();
}

void BeginErrorScreen() { ConsoleOut().Write("\r\nERROR:  "); }

void FinishErrorScreen() {
  ConsoleOut().Write("\r\n\r\n\r\n /? or ? to help.");
  ConsoleOut().WriteLine();
  PressEnter();
}

// Written out on a file or a pipe too: the user is to see what is asked.
void PressEnter() {
  bool utf8 = platform::Os().StdoutCharset() == platform::Charset::kUtf8;
  ConsoleOut().Write(utf8 ? kEnterPromptUtf8 : kEnterPrompt);
  ConsoleOut().WriteLine();
  ConsoleOut().FlushAlways();
  DiscardInputLine(platform::kLineFeedEndsInput);
}

void DiscardInputLine(bool line_feed_ends) {
  platform::Platform& os = platform::Os();
  char buffer[128];
  std::size_t size = 0;
  std::size_t next = 0;
  auto read_byte = [&]() -> int {
    if (next == size) {
      size = os.ReadStdin(buffer, sizeof buffer);
      if (size == 0) return -1;
      next = 0;
    }
    return static_cast<unsigned char>(buffer[next++]);
  };
  for (;;) {
    int byte = read_byte();
    if (byte < 0 || byte == kCtrlZ) return;
    if (byte == '\r') {
      read_byte();  // an LF after the CR belongs to the same Enter
      return;
    }
    if (byte == '\n' && line_feed_ends) return;
  }
}
