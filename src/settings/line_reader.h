// Reading the settings text line by line.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/bytes.h"

/// Splits a byte stream into lines: CR ends a line with one LF after it;
/// the text ends at its end or first Ctrl-Z, and then lines read empty.
class LineReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = std::size_t{64} * 1024;

  explicit LineReader(ByteSource& source,
                      std::size_t block_size = kDefaultBlockSize);

  /// The next piece of the current line: false when it has ended, and the
  /// next call starts the next line. A failed read ends the line.
  bool NextPiece(std::string_view& piece);
  /// The next line into `line`, whose storage is reused: its first `most`
  /// bytes, the rest read past.
  void ReadLine(Bytes& line, std::size_t most);

 private:
  bool FillBlock();

  ByteSource& source_;
  Array<char> block_;
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  std::size_t text_end_ = 0;  // in the block: its size, or its first Ctrl-Z
  bool ended_ = false;
  bool skip_lf_ = false;    // the last line ended at a CR
  bool line_done_ = false;  // the current line's CR has been passed
};
