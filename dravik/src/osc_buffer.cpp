#include "dravik/src/osc_buffer.hpp"

#include <algorithm>

namespace dravik {

OscBuffer::OscBuffer() {
  for (auto& s : samples_) s.store(0.0f, std::memory_order_relaxed);
}

// After the sample at i is stored: a pending trigger whose 1024 samples are complete becomes the
// shown window; else, free running, a window the next write would overtake moves to the newest
// samples.
void OscBuffer::move_window(uint32_t i, int32_t& t, uint32_t& start) noexcept {
  constexpr uint32_t kMask = kSize - 1;
  if (t != -1 && ((i + 1 - static_cast<uint32_t>(t)) & kMask) >= kWindow) {
    start = static_cast<uint32_t>(t);
    t = -1;
  } else if (start == ((i + 2) & kMask)) {
    start = (i + kWindow + 1) & kMask;
  }
}

void OscBuffer::push(float x) noexcept { push_block(&x, 1); }

void OscBuffer::push_block(const float* x, uint32_t n) noexcept {
  constexpr uint32_t kMask = kSize - 1;
  // Each sample arms a trigger on a rising crossing, completes a pending window or moves the
  // free-running one; the cells are held in locals and stored once.
  uint32_t i = write_pos_.load(std::memory_order_relaxed);
  int32_t t = pending_trigger_.load(std::memory_order_relaxed);
  uint32_t start = display_start_.load(std::memory_order_relaxed);
  float previous = previous_.load(std::memory_order_relaxed);
  for (uint32_t k = 0; k < n; ++k) {
    const float v = x[k];
    if (t == -1 && previous <= 0.0f && v > kTriggerLevel) t = static_cast<int32_t>(i);
    previous = v;
    samples_[i].store(v, std::memory_order_relaxed);
    move_window(i, t, start);
    i = (i + 1) & kMask;
  }
  previous_.store(previous, std::memory_order_relaxed);
  display_start_.store(start, std::memory_order_relaxed);
  pending_trigger_.store(t, std::memory_order_relaxed);
  write_pos_.store(i, std::memory_order_relaxed);
}

void OscBuffer::push_silence(uint32_t n) noexcept {
  constexpr uint32_t kMask = kSize - 1;
  // push(0) with the cells in locals: silence never arms a trigger, so only a pending one can
  // complete and the free-running window can move.
  uint32_t i = write_pos_.load(std::memory_order_relaxed);
  int32_t t = pending_trigger_.load(std::memory_order_relaxed);
  uint32_t start = display_start_.load(std::memory_order_relaxed);
  uint32_t k = 0;
  while (k < n) {
    // Samples up to the next one at which push would move the window (a pending trigger whose
    // window completes, or the free-running window about to be overtaken) are stores alone.
    uint32_t quiet = (start - 2 - i) & kMask;
    if (t != -1) quiet = std::min(quiet, (static_cast<uint32_t>(t) + kWindow - 1 - i) & kMask);
    quiet = std::min(quiet, n - k);
    for (uint32_t q = 0; q < quiet; ++q) samples_[(i + q) & kMask].store(0.0f, std::memory_order_relaxed);
    i = (i + quiet) & kMask;
    k += quiet;
    if (k == n) break;
    samples_[i].store(0.0f, std::memory_order_relaxed);
    move_window(i, t, start);
    i = (i + 1) & kMask;
    ++k;
  }
  if (n > 0) previous_.store(0.0f, std::memory_order_relaxed);
  display_start_.store(start, std::memory_order_relaxed);
  pending_trigger_.store(t, std::memory_order_relaxed);
  write_pos_.store(i, std::memory_order_relaxed);
}

std::array<float, OscBuffer::kWindow> OscBuffer::snapshot() const noexcept {
  std::array<float, kWindow> out{};
  const uint32_t start = display_start_.load(std::memory_order_relaxed);
  for (uint32_t k = 0; k < kWindow; ++k) {
    out[k] = samples_[(start + k) & (kSize - 1)].load(std::memory_order_relaxed);
  }
  return out;
}

}  // namespace dravik
