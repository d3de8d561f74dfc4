// The last-resort report of an error nothing else handled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t kReportLimit = 1024;

/// An error that ends the run in the report: its class name, its message
/// and the code address it was raised from. The code that finds such an
/// error reports it at once; nothing is thrown.
class Exception {
 public:
  Exception(const char* class_name, std::string_view message,
            const void* raised_at)
      : class_name_(class_name), message_(message), raised_at_(raised_at) {}

  const char* ClassName() const { return class_name_; }
  std::string_view Message() const { return message_; }
  const void* RaisedAt() const { return raised_at_; }

 private:
  const char* class_name_;
  std::string_view message_;
  const void* raised_at_;
};

/// A delay line that is not an integer.
class EConvertError : public Exception {
 public:
  EConvertError(std::string_view message, const void* raised_at)
      : Exception("EConvertError", message, raised_at) {}
};

class EOutOfMemory : public Exception {
 public:
  explicit EOutOfMemory(const void* raised_at)
      : Exception("EOutOfMemory", "Out of memory", raised_at) {}
};

/// The code address this call returns to: where an error is raised.
[[gnu::noinline]] const void* CallerAddress();

/// Room for the report's text, so that it can be made when memory has run
/// out.
struct ReportText {
  char bytes[kReportLimit];
  std::size_t size = 0;
  std::string_view view() const { return std::string_view(bytes, size); }
};

/// The report's text, without its final line end, cut to 1,024 bytes, into
/// `text`.
void FormatReport(std::string_view class_name, std::string_view module,
                  std::uint32_t offset, std::string_view message,
                  ReportText& text);

/// Writes the report and ends the process with exit code 1.
[[noreturn]] void ReportUnhandledError(const Exception& error);

/// The out-of-memory handler main installs: the report of an EOutOfMemory
/// raised at `raised_at`.
[[noreturn]] void ReportOutOfMemory(const void* raised_at);
