#pragma once
// A fixed-length array of float cells with one writer and lock-free readers. Each cell is stored
// and loaded whole; a reader may see cells from different writes. An index past the end reads 0
// and is ignored when written.
#include <atomic>
#include <cstddef>
#include <memory>

namespace dravik {

class SharedFloats {
 public:
  explicit SharedFloats(std::size_t size) : size_(size), cells_(std::make_unique<std::atomic<float>[]>(size)) {
    for (std::size_t i = 0; i < size_; ++i) cells_[i].store(0.0f, std::memory_order_relaxed);
  }
  SharedFloats(const SharedFloats&) = delete;
  SharedFloats& operator=(const SharedFloats&) = delete;

  std::size_t size() const noexcept { return size_; }
  float get(std::size_t index) const noexcept {
    return index < size_ ? cells_[index].load(std::memory_order_relaxed) : 0.0f;
  }
  void set(std::size_t index, float value) noexcept {
    if (index < size_) cells_[index].store(value, std::memory_order_relaxed);
  }

 private:
  std::size_t size_;
  std::unique_ptr<std::atomic<float>[]> cells_;
};

}  // namespace dravik
