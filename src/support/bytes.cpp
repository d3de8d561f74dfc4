#include "support/bytes.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {
OutOfMemoryHandler g_out_of_memory = nullptr;

void* ReallocateOrReport(void* memory, std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) OutOfMemory();
  void* resized = std::realloc(memory, count * size > 0 ? count * size : 1);
  if (!resized) OutOfMemory();
  return resized;
}
}  // namespace

OutOfMemoryHandler SetOutOfMemoryHandler(OutOfMemoryHandler handler) {
  return std::exchange(g_out_of_memory, handler);
}

void OutOfMemory() {
  if (g_out_of_memory) g_out_of_memory(__builtin_return_address(0));
  std::abort();  // no handler, or one that returned
}

void* AllocateOrReport(std::size_t count, std::size_t size) {
  return ReallocateOrReport(nullptr, count, size);
}

void Release(void* memory) { std::free(memory); }

// What was ours goes with `other`.
Bytes& Bytes::operator=(Bytes&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

void Bytes::Grow(std::string_view text) {
  if (text.empty()) return;
  if (text.size() > SIZE_MAX - 1 - size_) OutOfMemory();
  std::size_t needed = size_ + text.size();
  if (needed > capacity_) {
    // Doubling keeps a line read in many pieces linear; past half the
    // address space it grows by what is needed only.
    std::size_t grown = capacity_ < SIZE_MAX / 4 ? capacity_ * 2 : needed;
    std::size_t capacity = needed > grown ? needed : grown;
    if (capacity < 64) capacity = 64;
    data_ = static_cast<char*>(ReallocateOrReport(data_, capacity + 1, 1));
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ = needed;
  data_[size_] = '\0';
}
