#pragma once
// A fixed-length array of float cells with one writer and lock-free readers. Each cell is stored
// and loaded whole; a reader may see cells from different writes. An index past the end reads 0
// and is ignored when written.
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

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
  // Every cell is written: values[i] for i < count, 0 for the rest.
  void store(const float* values, std::size_t count) noexcept {
    for (std::size_t i = 0; i < size_; ++i) {
      cells_[i].store(i < count ? values[i] : 0.0f, std::memory_order_relaxed);
    }
  }
  // All cells in order (allocates: editor side only).
  std::vector<float> to_vec() const {
    std::vector<float> out(size_);
    for (std::size_t i = 0; i < size_; ++i) out[i] = cells_[i].load(std::memory_order_relaxed);
    return out;
  }

 private:
  std::size_t size_;
  std::unique_ptr<std::atomic<float>[]> cells_;
};

}  // namespace dravik
