#pragma once
// A lock the audio thread only ever tries, and releases with a plain atomic store: no system call,
// no waking of waiters, nothing that can block inside process (a std::mutex's unlock may enter the
// kernel to wake a waiter). Other threads wait for it by yielding, then sleeping briefly; the
// audio thread holds it for at most one block. It serialises the calls into one plug-in, and
// guards the queues the editor fills for the engine.

#include <atomic>
#include <chrono>
#include <thread>

namespace host {

class RealtimeLock {
 public:
  bool try_lock() noexcept {
    return !held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire);
  }
  void lock() noexcept {
    for (int attempt = 0; !try_lock(); ++attempt) {
      if (attempt < 64) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    }
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

}  // namespace host
