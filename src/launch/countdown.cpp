#include "launch/countdown.h"

#include <iterator>

#include "console/console_out.h"

namespace {

// Sleeps of at most a second let a resume show within one.
constexpr std::uint64_t kLongestSleep = 1000;

// The words for each reason, in ErrorKind's order: the tests name each.
// "error N" for a code without words of its own.
constexpr std::string_view kReasons[] = {
    "error",  // kNone, never written
    "file not found",
    "path not found",
    "access denied",
    "not a valid program",
    "interpreter not found",
    "out of memory",
    "no program is associated with this file",
    "sharing violation",
    "argument list too long",
    "file name too long",
    "too many levels of symbolic links",
    "invalid argument",
    "error",  // kOther, and its code
};
static_assert(std::size(kReasons) ==
              static_cast<std::size_t>(platform::ErrorKind::kOther) + 1);

}  // namespace

void WriteLaunchFailure(const platform::OsError& error) {
  ConsoleOutput& out = ConsoleOut();
  out.Write("Launch failed: ");
  out.Write(kReasons[static_cast<std::size_t>(error.kind)]);
  if (error.kind == platform::ErrorKind::kOther) {
    out.Write(' ');
    out.Write(static_cast<std::int32_t>(error.code));
  }
  out.Write('!');
}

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

platform::OsError CountDownAndLaunch(std::int32_t delay, const Bytes& name,
                                     const Bytes& params,
                                     const Bytes& directory) {
  ConsoleOutput& out = ConsoleOut();
  out.Write("Launch ");
  out.WriteValue(name);
  out.Write(' ');
  out.WriteValue(params);
  out.WriteLine();
  if (!directory.empty()) {
    out.Write("in ");
    out.WriteValue(directory);
    out.Write("\r\n");
    out.WriteLine();
  }

  // Each line and the launch are due by the clock from the start: time
  // spent writing, overshoot or a stop delay no later one, and a program
  // that fell behind writes the lines it owes at once.
  const std::uint64_t start = platform::Os().ClockMs();
  const auto seconds = static_cast<std::uint64_t>(delay);
  for (std::uint64_t remaining = seconds; remaining >= 1; --remaining) {
    WaitUntil(start, (seconds - remaining) * 1000);
    out.Write(static_cast<std::int32_t>(remaining));
    out.Write(" second remain...");
    out.WriteLine();
  }
  WaitUntil(start, seconds * 1000);
  out.Write("       ...execution!");
  out.WriteLine();
  // On a file or a pipe too: the program may share our output, and a fault
  // in the shell must not take the line.
  out.FlushAlways();
  const std::size_t limit = platform::Os().LaunchLimit();
  if (name.size() > limit || directory.size() > limit) {
    return {platform::ErrorKind::kNameTooLong, 0};
  }
  if (params.size() > limit) return {platform::ErrorKind::kArgumentsTooLong, 0};
  // The OS takes each string up to its first NUL: what ran would not be
  // what was shown.
  for (const Bytes* value : {&name, &params, &directory}) {
    if (value->view().find('\0') != std::string_view::npos) {
      return {platform::ErrorKind::kInvalidArgument, 0};
    }
  }
  return platform::Os().Launch(name.c_str(), params.c_str(), directory.c_str());
}
