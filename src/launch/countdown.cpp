#include "launch/countdown.h"

#include "console/console_out.h"
#include "console/screens.h"

namespace {

// The OS's sleep may stop while the machine is suspended: sleeps of at most
// a second let a resume show within one.
constexpr std::uint64_t kLongestSleep = 1000;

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

std::string_view LaunchFailureReason(platform::ErrorKind error) {
  using platform::ErrorKind;
  switch (error) {
    case ErrorKind::kNone:
      return "";
    case ErrorKind::kFileNotFound:
      return "file not found";
    case ErrorKind::kPathNotFound:
      return "path not found";
    case ErrorKind::kAccessDenied:
      return "access denied";
    case ErrorKind::kNotValidProgram:
      return "not a valid program";
    case ErrorKind::kOutOfMemory:
      return "out of memory";
    case ErrorKind::kNoAssociation:
      return "no program is associated with this file";
    case ErrorKind::kSharingViolation:
      return "sharing violation";
    case ErrorKind::kArgumentsTooLong:
      return "argument list too long";
    case ErrorKind::kNameTooLong:
      return "file name too long";
    case ErrorKind::kLinkLoop:
      return "too many levels of symbolic links";
    case ErrorKind::kNotAFile:  // never met by a launch
    case ErrorKind::kOther:
      break;
  }
  return "error";
}

std::uint64_t CountdownClock::Elapsed() {
  std::uint64_t now = platform::Os().ClockMs();
  if (now > start_ && now - start_ > elapsed_) elapsed_ = now - start_;
  return elapsed_;
}

void WaitUntil(CountdownClock& clock, std::uint64_t offset) {
  for (;;) {
    std::uint64_t elapsed = clock.Elapsed();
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
  CountdownClock clock;
  const auto delay = static_cast<std::uint64_t>(settings.Delay);
  for (std::uint64_t remaining = delay; remaining >= 1; --remaining) {
    WaitUntil(clock, (delay - remaining) * 1000);
    out.Write(static_cast<std::int32_t>(remaining));
    out.Write(" second remain...");
    out.WriteLine();
  }
  WaitUntil(clock, delay * 1000);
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
