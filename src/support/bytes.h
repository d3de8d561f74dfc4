// Byte storage that never throws: a failed allocation ends the run through
// the out-of-memory handler, so no standard container is needed.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

/// Ends the run when memory has run out, asked for at `raised_at`.
using OutOfMemoryHandler = void (*)(const void* raised_at);

/// Installs the handler, returning the one it replaces (none: abort).
OutOfMemoryHandler SetOutOfMemoryHandler(OutOfMemoryHandler handler);

/// Calls the installed handler with the caller's address; never returns.
[[noreturn, gnu::noinline]] void OutOfMemory();

/// Memory for `count` objects of `size` bytes, or the out-of-memory report.
void* AllocateOrReport(std::size_t count, std::size_t size);
void Release(void* memory);

/// A growable byte string, always followed by a NUL so c_str() is free.
class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string_view text) { Append(text); }
  Bytes(Bytes&& other) noexcept { *this = static_cast<Bytes&&>(other); }
  Bytes& operator=(Bytes&& other) noexcept;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { Release(data_); }

  void Append(std::string_view text) {
    // Inline while it fits: a reader appends a piece or two a line.
    if (text.size() <= capacity_ - size_ && data_) {
      std::memcpy(data_ + size_, text.data(), text.size());
      size_ += text.size();
      data_[size_] = '\0';
      return;
    }
    Grow(text);
  }
  void Append(char byte) { Append(std::string_view(&byte, 1)); }
  void Clear() {
    size_ = 0;
    if (data_) data_[0] = '\0';
  }

  const char* data() const { return data_ ? data_ : ""; }
  const char* c_str() const { return data(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return std::string_view(data(), size_); }
  operator std::string_view() const { return view(); }

 private:
  /// Appends `text` to storage that must grow first.
  void Grow(std::string_view text);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // not counting the NUL
};

/// One read: `count` bytes, or end of input (count 0), or a failure.
struct ReadResult {
  std::size_t count = 0;
  bool failed = false;
};

/// Where bytes are read from: the settings file, or a test's text.
class ByteSource {
 public:
  virtual ReadResult Read(char* buffer, std::size_t size) = 0;

 protected:
  ~ByteSource() = default;
};

/// A fixed number of objects of a trivial type, in memory of its own.
template <typename T>
class Array {
 public:
  explicit Array(std::size_t count)
      : items_(static_cast<T*>(AllocateOrReport(count, sizeof(T)))),
        count_(count) {}
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  ~Array() { Release(items_); }

  T* data() { return items_; }
  T& operator[](std::size_t i) { return items_[i]; }
  std::size_t size() const { return count_; }

 private:
  T* items_;
  std::size_t count_;
};
