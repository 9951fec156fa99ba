#pragma once
// The oscilloscope ring: the engine pushes every mono output sample, the editor copies a window of
// 1024 samples that starts at a rising crossing when there is one (else the newest samples).
// Every field is its own atomic cell; a snapshot may mix two samples' worth of writes.
#include <array>
#include <atomic>
#include <cstdint>

namespace dravik {

class OscBuffer {
 public:
  static constexpr uint32_t kSize = 2048;
  static constexpr uint32_t kWindow = 1024;
  static constexpr float kTriggerLevel = 0.01f;

  OscBuffer();
  OscBuffer(const OscBuffer&) = delete;
  OscBuffer& operator=(const OscBuffer&) = delete;

  // Audio thread: one sample (a block of one).
  void push(float x) noexcept;
  // Audio thread: n samples, as n calls of push leave the ring (its cells are stored once, at the end).
  void push_block(const float* x, uint32_t n) noexcept;
  // Audio thread: n samples of +0, as n calls of push(0) leave the ring.
  void push_silence(uint32_t n) noexcept;
  // Editor: the window of 1024 samples from display_start on.
  std::array<float, kWindow> snapshot() const noexcept;

  uint32_t write_pos() const noexcept { return write_pos_.load(std::memory_order_relaxed); }
  uint32_t display_start() const noexcept { return display_start_.load(std::memory_order_relaxed); }
  int32_t pending_trigger() const noexcept { return pending_trigger_.load(std::memory_order_relaxed); }

 private:
  // The window's move after a sample at i (kept in locals by the pushes).
  static void move_window(uint32_t i, int32_t& t, uint32_t& start) noexcept;

  std::array<std::atomic<float>, kSize> samples_;
  std::atomic<uint32_t> write_pos_{0};
  std::atomic<uint32_t> display_start_{0};
  std::atomic<int32_t> pending_trigger_{-1};
  std::atomic<float> previous_{0.0f};
};

}  // namespace dravik
