// The program's screen texts as the tests expect them, typed out on their
// own: a message the program changes is changed here, once for every test.
#pragma once

#include <cstddef>
#include <string>

inline const std::string kBanner =
    "\r\n\r\n\r\n\r\n\r\n\r\n"
    "Tolvarin delayed launcher (c) 2026 the Tolvarin developers\r\n"
    "version 2 - extended functions...\r\n"
    "any program launched now with delay!\r\n"
    "\r\n\r\n";

inline const std::string kVersionLine = "tolvarin " TOLVARIN_VERSION "\n";

inline const std::string kHelp =
    "\b\b\b\b\b\b\b\b"
    "This version needed Tolvarin.ini with FOUR lines:\r\n"
    "1 - delay (positive integer value)\r\n"
    "2 - ProgName (ex., RunDLL32.exe - required anywhere)\r\n"
    "3 - ProgParams (ex., user,ExitWindows - optional)\r\n"
    "4 - ProgDirectory (ex., C:\\WINDOWS - optional)\r\n";

inline const std::string kEnterPrompt =
    "\r\n\r\n\r\n"
    "      \xDA\xC4\xC4\xC4\xC4\xC4\xBF\r\n"
    "Press \xB3"
    "Enter\xB3 to close this window...\r\n"
    "      \xC0\xC4\xC4\xC4\xC4\xC4\xD9\r\n"
    "\r\n";

// The same box for a terminal that takes UTF-8.
inline const std::string kEnterPromptUtf8 =
    "\r\n\r\n\r\n"
    "      \u250C\u2500\u2500\u2500\u2500\u2500\u2510\r\n"
    "Press \u2502Enter\u2502 to close this window...\r\n"
    "      \u2514\u2500\u2500\u2500\u2500\u2500\u2518\r\n"
    "\r\n";

inline std::string ErrorScreen(const std::string& message) {
  return "\r\nERROR:  " + message + "\r\n\r\n\r\n /? or ? to help.\r\n" +
         kEnterPrompt;
}

inline const std::string kReading = "reading ini...";
inline const std::string kDone = "  ...done!\r\n";
inline const std::string kNotFound = "Tolvarin.ini not found!";

inline std::string NotPositive(const std::string& line) {
  return line + " is not positive value!";
}

inline std::string LaunchLine(const std::string& name,
                              const std::string& params) {
  return "Launch " + name + " " + params + "\r\n";
}

// Follows the launch line where a directory is set.
inline std::string InDirectory(const std::string& directory) {
  return "in " + directory + "\r\n\r\n";
}

inline std::string CountdownLine(int seconds) {
  return std::to_string(seconds) + " second remain...\r\n";
}

// The lines from `from` seconds down to 1.
inline std::string Countdown(int from) {
  std::string lines;
  for (int n = from; n >= 1; --n) lines += CountdownLine(n);
  return lines;
}

inline const std::string kExecution = "       ...execution!\r\n";

inline std::string LaunchFailed(const std::string& reason) {
  return "Launch failed: " + reason + "!";
}

// The one reason named outside the countdown's table of reasons.
inline const std::string kFileNotFoundReason = "file not found";

// The report's first line.
inline std::string ReportHead(const std::string& class_name,
                              const std::string& module,
                              const std::string& offset) {
  return "Exception " + class_name + " in module " + module + " at " + offset +
         ".\n";
}

inline const std::string kOutOfMemory = "Out of memory";

// The message for a delay line that is no integer.
inline std::string ConvertMessage(const std::string& line) {
  return "'" + line + "' is not a valid integer value";
}

inline const std::string kFormatTooLong =
    "Format result longer than 4096 characters";

// The longest line quoted, its message then 4096 characters; a longer line
// gets kFormatTooLong.
inline const std::size_t kLongestQuoted = 4096 - ConvertMessage("").size();
