/*
 * Passes tasks between threads through a fixed ring, without locks. A push claims a position,
 * writes the task into that cell and then publishes it through the cell's sequence number; a pop
 * copies the task out and hands the cell on to the next lap. When the ring is full or empty the
 * call returns false at once.
 */
#include "host/tasks.hpp"

namespace host {

// Each cell's sequence number says whose turn it is: == position for a producer, == position + 1
// for the consumer. Producers claim a position with a CAS; nobody waits on anybody.
MainThreadTaskQueue::MainThreadTaskQueue() noexcept {
  for (size_t i = 0; i < kCapacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
}

bool MainThreadTaskQueue::push(MainThreadTask task) noexcept {
  size_t pos = enqueue_pos_.load(std::memory_order_relaxed);
  for (;;) {
    // The mask acts as a modulo only while kCapacity is a power of two.
    Cell& cell = cells_[pos & (kCapacity - 1)];
    const size_t seq = cell.sequence.load(std::memory_order_acquire);
    const intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos);
    if (diff == 0) {
      // A failed exchange reloads pos with the current position, so the loop retries without
      // another load.
      if (enqueue_pos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        cell.task = task;
        // Release makes the task visible to the pop whose acquire load sees this number, so it
        // must follow the write.
        cell.sequence.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;  // full
    } else {
      pos = enqueue_pos_.load(std::memory_order_relaxed);
    }
  }
}

bool MainThreadTaskQueue::pop(MainThreadTask& out) noexcept {
  size_t pos = dequeue_pos_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[pos & (kCapacity - 1)];
    const size_t seq = cell.sequence.load(std::memory_order_acquire);
    const intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos + 1);
    if (diff == 0) {
      if (dequeue_pos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        out = cell.task;
        // Frees the cell for the push one lap later. With a capacity of 8, the cell of position 3
        // goes 3, 4, then 11.
        cell.sequence.store(pos + kCapacity, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;  // empty
    } else {
      pos = dequeue_pos_.load(std::memory_order_relaxed);
    }
  }
}

// A snapshot only: a position claimed but not yet published still counts as empty.
bool MainThreadTaskQueue::empty() const noexcept {
  const size_t pos = dequeue_pos_.load(std::memory_order_acquire);
  const Cell& cell = cells_[pos & (kCapacity - 1)];
  return cell.sequence.load(std::memory_order_acquire) != pos + 1;
}

}  // namespace host
