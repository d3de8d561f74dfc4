#include "settings/line_reader.h"

#include <algorithm>
#include <utility>

#include "support/text.h"

LineReader::LineReader(ByteSource& source, std::size_t block_size)
    : source_(source), block_(block_size > 0 ? block_size : 1) {}

// False at the end of the text and on a failed read.
bool LineReader::FillBlock() {
  ReadResult result = source_.Read(block_.data(), block_.size());
  if (result.failed) return false;
  if (result.count == 0) {
    ended_ = true;
    return false;
  }
  next_ = 0;
  size_ = result.count;
  // Looked for once a block rather than once a line.
  std::string_view block(block_.data(), size_);
  text_end_ = Head(block, block.find(kCtrlZ)).size();
  return true;
}

bool LineReader::NextPiece(std::string_view& piece) {
  while (!line_done_ && !ended_) {
    if (next_ == size_ && !FillBlock()) break;
    if (next_ == text_end_) {  // the Ctrl-Z
      ended_ = true;
      break;
    }
    if (std::exchange(skip_lf_, false) && block_[next_] == '\n') {
      ++next_;
      continue;
    }
    std::string_view text(block_.data(), text_end_);
    std::size_t stop = std::min(text.find('\r', next_), text_end_);
    piece = std::string_view(text.data() + next_, stop - next_);
    line_done_ = skip_lf_ = stop < text_end_;
    next_ = line_done_ ? stop + 1 : stop;
    if (!piece.empty()) return true;
  }
  line_done_ = false;
  return false;
}

void LineReader::ReadLine(Bytes& line, std::size_t most) {
  line.Clear();
  std::string_view piece;
  while (NextPiece(piece)) line.Append(Head(piece, most - line.size()));
}
