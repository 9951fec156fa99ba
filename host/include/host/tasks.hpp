#pragma once
// Work the audio thread hands to the main thread. A fixed-capacity ring: push never allocates or
// blocks and may run on any thread; drain runs on the main thread.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host {

enum class MainThreadTaskKind : uint8_t {
  LatencyChanged,     // arg: new latency in samples
  ParamValueChanged,  // arg: numeric parameter id
  RequestFlush,       // the host should flush parameters while not processing
  Custom,             // arg: meaning agreed by pusher and drainer
};

struct MainThreadTask {
  MainThreadTaskKind kind = MainThreadTaskKind::Custom;
  uint32_t arg = 0;
};

// Bounded multi-producer queue (sequence-numbered cells). Capacity is a power of two.
class MainThreadTaskQueue {
 public:
  static constexpr size_t kCapacity = 256;

  MainThreadTaskQueue() noexcept;
  MainThreadTaskQueue(const MainThreadTaskQueue&) = delete;
  MainThreadTaskQueue& operator=(const MainThreadTaskQueue&) = delete;

  // False when the queue is full (the task is dropped).
  bool push(MainThreadTask task) noexcept;
  // Takes the oldest task; false when empty.
  bool pop(MainThreadTask& out) noexcept;
  // Pops every task present and calls f(task) for each; returns how many ran.
  template <typename F>
  size_t drain(F&& f) {
    size_t n = 0;
    MainThreadTask t;
    while (pop(t)) {
      f(t);
      ++n;
    }
    return n;
  }
  bool empty() const noexcept;

 private:
  struct Cell {
    std::atomic<size_t> sequence;
    MainThreadTask task;
  };
  static_assert((kCapacity & (kCapacity - 1)) == 0);
  std::array<Cell, kCapacity> cells_;
  alignas(64) std::atomic<size_t> enqueue_pos_{0};
  alignas(64) std::atomic<size_t> dequeue_pos_{0};
};

}  // namespace host
