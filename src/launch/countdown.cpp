#include "launch/countdown.h"

#include <iterator>

#include "console/console_out.h"
#include "console/screens.h"

namespace {

// The OS's sleep may stop while the machine is suspended: sleeps of at most
// a second let a resume show within one.
constexpr std::uint64_t kLongestSleep = 1000;

std::string_view LaunchFailureReason(platform::ErrorKind error) {
  // In the order of ErrorKind, from kNone; "error" for one without words
  // of its own.
  static constexpr std::string_view kReasons[] = {
      "",
      "file not found",
      "path not found",
      "access denied",
      "not a valid program",
      "out of memory",
      "no program is associated with this file",
      "sharing violation",
      "argument list too long",
      "file name too long",
      "too many levels of symbolic links",
  };
  static_assert(std::size(kReasons) ==
                static_cast<std::size_t>(platform::ErrorKind::kNotAFile));
  auto index = static_cast<std::size_t>(error);
  return index < std::size(kReasons) ? kReasons[index] : "error";
}

[[noreturn]] void ShowLaunchFailure(const platform::OsError& result) {
  BeginErrorScreen();
  ConsoleOutput& out = ConsoleOut();
  out.Write("Launch failed: ");
  out.Write(LaunchFailureReason(result.kind));
  if (result.kind == platform::ErrorKind::kOther) {
    out.Write(' ');
    out.Write(static_cast<std::int32_t>(result.code));
  }
  out.Write('!');
  FinishErrorScreen();
}

}  // namespace

void WaitUntil(std::uint64_t start, std::uint64_t offset) {
  for (;;) {
    std::uint64_t now = platform::Os().ClockMs();
    std::uint64_t elapsed = now > start ? now - start : 0;
    if (elapsed >= offset) return;
    std::uint64_t left = offset - elapsed;
    platform::Os().SleepMilliseconds(
        static_cast<unsigned>(left < kLongestSleep ? left : kLongestSleep));
  }
}

void CountDownAndLaunch(const LaunchSettings& settings) {
  ConsoleOutput& out = ConsoleOut();
  out.Write("  ...done!\r\nLaunch ");
  out.Write(settings.ProgName);
  out.Write(' ');
  out.Write(settings.ProgParams);
  out.WriteLine();
  if (!settings.ProgDirectory.empty()) {
    out.Write("in ");
    out.Write(settings.ProgDirectory);
    out.Write("\r\n");
    out.WriteLine();
  }

  // The line for k seconds remaining is due when Delay - k seconds have
  // passed, and the launch when Delay have: time spent writing, timer
  // overshoot or a stopped process delay no later line. A program that
  // fell behind writes the lines it owes at once.
  const std::uint64_t start = platform::Os().ClockMs();
  const auto delay = static_cast<std::uint64_t>(settings.Delay);
  for (std::uint64_t remaining = delay; remaining >= 1; --remaining) {
    WaitUntil(start, (delay - remaining) * 1000);
    out.Write(static_cast<std::int32_t>(remaining));
    out.Write(" second remain...");
    out.WriteLine();
  }
  WaitUntil(start, delay * 1000);
  out.Write("...execution!", 20);
  out.WriteLine();
  // On a file or a pipe too: the program may share our output, and a
  // launch that ends us (a fault in the shell) must not take the line.
  out.WriteOut();
  platform::OsError result = platform::Os().Launch(
      settings.ProgName.c_str(), settings.ProgParams.c_str(),
      settings.ProgDirectory.c_str());
  if (result.kind != platform::ErrorKind::kNone) ShowLaunchFailure(result);
}
