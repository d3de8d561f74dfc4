// Drives the console channel with operations decoded from the input and
// checks what reaches standard output: the same bytes in the same order, in
// pieces no larger than the buffer, handed out only when the buffer is
// full or, on a character device, at a flush.
//
// Input: byte 0 picks the device kind; then each operation is a byte
// followed by its operands.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console_out.h"
#include "fuzz_check.h"
#include "platform/platform.h"

namespace {

using platform::OutputKind;
constexpr std::size_t kBuffer = ConsoleOutput::kBufferSize;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  bool Empty() const { return at_ == size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view Bytes(std::size_t count) {
    count = std::min(count, size_ - at_);
    std::string_view bytes(reinterpret_cast<const char*>(data_) + at_, count);
    at_ += count;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Plain digit-by-digit formatting, wide enough for the lowest value.
std::string Decimal(std::int32_t value) {
  std::int64_t rest = value;
  bool negative = rest < 0;
  if (negative) rest = -rest;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + rest % 10));
    rest /= 10;
  } while (rest != 0);
  return negative ? "-" + digits : digits;
}

// A platform that only takes standard output, and checks each piece.
struct Recorder final : platform::Platform {
  explicit Recorder(OutputKind device) : kind(device) {}

  OutputKind kind;
  std::string written;           // everything handed to the channel so far
  std::size_t sunk = 0;          // how much of it reached the sink
  int short_pieces_allowed = 0;  // in the operation under way

  OutputKind StdoutKind() override { return kind; }
  // 0x80 to 0x9F are letters: only C0 controls and DEL are hidden.
  platform::Charset StdoutCharset() override { return platform::Charset::kOem; }
  std::size_t ReadStdin(char*, std::size_t) override { return 0; }
  platform::File* OpenFile(const char*) override { return nullptr; }
  bool ListNames(::Bytes&) override { return false; }
  std::uint64_t ClockMs() override { return 0; }
  void SleepMilliseconds(unsigned) override {}
  std::size_t LaunchLimit() override { return 0; }
  platform::OsError Launch(const char*, const char*, const char*) override {
    return {};
  }
  std::string_view ModuleFileName() override { return {}; }
  std::uint32_t CodeOffset(const void*) override { return 0; }
  void Exit(int code) override { std::exit(code); }

  bool WriteStdout(const char* data, std::size_t size) override {
    Check(kind != OutputKind::kUnusable, "an unusable channel wrote");
    Check(size <= kBuffer, "a piece larger than the buffer");
    if (size < kBuffer) {
      Check(short_pieces_allowed > 0,
            "a short piece while the buffer was not full");
      --short_pieces_allowed;
    }
    Check(sunk + size <= written.size() &&
              written.compare(sunk, size, data, size) == 0,
          "the sink got bytes that were not written next");
    sunk += size;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Input input(data, size);
  constexpr OutputKind kKinds[] = {OutputKind::kCharDevice, OutputKind::kOther,
                                   OutputKind::kUnusable};
  Recorder recorder(kKinds[input.Byte() % 3]);
  platform::Platform* previous = platform::Install(&recorder);
  ConsoleOutput out(recorder.kind, platform::Charset::kOem);
  const bool char_device = recorder.kind == OutputKind::kCharDevice;

  while (!input.Empty()) {
    std::uint8_t op = input.Byte() % 5;
    std::size_t sunk_before = recorder.sunk;
    recorder.short_pieces_allowed = 0;
    // The bytes are recorded first, so the sink can check each piece.
    switch (op) {
      case 0: {
        // A settings value: control bytes as '?' on a character device.
        std::string_view text = input.Bytes(input.Byte());
        for (char byte : text) {
          bool control =
              static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F;
          recorder.written.push_back(char_device && control ? '?' : byte);
        }
        out.WriteValue(text);
        break;
      }
      case 1: {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | input.Byte();
        std::int32_t value = static_cast<std::int32_t>(bits);
        recorder.written.append(Decimal(value));
        out.Write(value);
        break;
      }
      case 2: {
        char byte = static_cast<char>(input.Byte());
        recorder.written.push_back(byte);
        out.Write(byte);
        break;
      }
      case 3:
        recorder.written.append("\r\n");
        recorder.short_pieces_allowed = char_device ? 1 : 0;
        out.WriteLine();
        break;
      case 4:
        recorder.short_pieces_allowed = char_device ? 1 : 0;
        out.Flush();
        Check(char_device || recorder.sunk == sunk_before,
              "Flush wrote on a disk file or pipe");
        break;
    }
    if (recorder.kind == OutputKind::kUnusable) continue;
    std::size_t pending = recorder.written.size() - recorder.sunk;
    Check(pending < kBuffer, "a full buffer was held back");
    Check(!char_device || op < 3 || pending == 0,
          "a line end or flush on a character device left bytes behind");
  }

  recorder.short_pieces_allowed = 1;
  out.FlushAlways();
  if (recorder.kind != OutputKind::kUnusable) {
    Check(recorder.sunk == recorder.written.size(),
          "not everything written reached the sink");
  }
  platform::Install(previous);
  return 0;
}
