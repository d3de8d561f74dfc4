// Where bytes are read from: the settings file, or a test's text.
#pragma once

#include <cstddef>

/// One read: `count` bytes, or end of input (count 0), or a failure.
struct ReadResult {
  std::size_t count = 0;
  bool failed = false;
};

class ByteSource {
 public:
  /// Fills up to `size` bytes: a count, end of input (0), or a failure.
  virtual ReadResult Read(char* buffer, std::size_t size) = 0;

 protected:
  ~ByteSource() = default;
};
