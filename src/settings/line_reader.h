// Reading the settings text line by line.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/bytes.h"

/// Splits a byte stream into lines: CR ends a line and swallows one LF
/// right after it; any other LF is data; the text ends at the end of the
/// input or its first Ctrl-Z, after which every line reads empty.
class LineReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = std::size_t{64} * 1024;

  explicit LineReader(ByteSource& source,
                      std::size_t block_size = kDefaultBlockSize);

  /// The next piece of the current line, without its end: false when the
  /// line has ended, and the call after that starts the next line. So the
  /// caller decides what to keep, and may stop reading a line early. A
  /// failed read ends the line with what was read so far; the next line
  /// reads again.
  bool NextPiece(std::string_view& piece);
  /// The next line into `line`, whose storage is reused: its first `most`
  /// bytes, the rest read past.
  void ReadLine(Bytes& line, std::size_t most);

 private:
  bool FillBlock();
  bool Scan(std::string_view& piece);

  ByteSource& source_;
  Array<char> block_;
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  std::size_t text_end_ = 0;  // in the block: its size, or its first Ctrl-Z
  bool ended_ = false;
  bool skip_lf_ = false;    // the last line ended at a CR
  bool line_done_ = false;  // the current line's CR has been passed
};
