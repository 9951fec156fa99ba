#pragma once
// The lock that serialises the calls into one plug-in. The audio thread only ever tries it and
// releases it with a plain atomic store: no system call, no waking of waiters, nothing that can
// block or be preempted inside process. The other callers (activation, deactivation, start of
// processing, reset) wait for it by yielding, then sleeping briefly; they wait at most one block.

#include <atomic>
#include <chrono>
#include <thread>

namespace host {

class InstanceLock {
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
