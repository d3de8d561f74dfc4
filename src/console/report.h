// The last-resort report of an error nothing else handled.
#pragma once

#include <cstddef>
#include <string_view>

/// The report's text is cut to this many bytes, before its line end.
inline constexpr std::size_t kReportLimit = 1024;

/// An error for the report; nothing is thrown.
struct Exception {
  std::string_view class_name;
  std::string_view message;
  const void* raised_at;
};

/// The code address this call returns to: where an error is raised.
[[gnu::noinline]] const void* CallerAddress();

/// Writes "Exception CLASS in module MODULE at OFFSET.", an LF and the
/// message with a period, cut to kReportLimit bytes, then a line end.
void WriteReport(const Exception& error);
/// Writes the report and all that is buffered; ends with exit code 1.
[[noreturn]] void ReportUnhandledError(const Exception& error);

/// The out-of-memory handler main installs: an EOutOfMemory report.
void ReportOutOfMemory(const void* raised_at);
