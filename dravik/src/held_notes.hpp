#pragma once
// Notes from the on-screen keyboard and the mask of notes held down.
//
// The editor appends GuiNote messages under a lock (it may wait); the engine takes them all once
// per block with a single try of that lock, so it never waits and never allocates (room is
// reserved up front, and taking the entries keeps it). The held mask is two atomic words that
// only the engine changes (atomic or/and, cleared whole when it silences every voice) and the
// editor reads on every tick: it holds the notes that sound.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/realtime_lock.hpp"

namespace dravik {

// One note message in 64 bits: bit 0 note-off, bits 8-15 the note, bits 32-63 the velocity as a
// 32-bit float. A note-off carries velocity 0.
struct GuiNote {
  uint64_t bits = 0;

  static GuiNote note_on(uint8_t note, float velocity);
  static GuiNote note_off(uint8_t note);

  bool is_note_off() const { return (bits & 1u) != 0; }
  uint8_t note() const { return static_cast<uint8_t>(bits >> 8); }
  float velocity() const;
};

class HeldNotes {
 public:
  static constexpr std::size_t kReserved = 64;

  HeldNotes();
  HeldNotes(const HeldNotes&) = delete;
  HeldNotes& operator=(const HeldNotes&) = delete;

  // Editor: waits for the lock; the note is dropped once the queue is broken.
  void push_gui_note(GuiNote note);
  // Editor: entry k is whether note k is held.
  std::array<bool, 128> held_flags() const;

  // Engine, once per block: one try of the lock; when it is free and the queue is sound, calls
  // replay(note) for every queued note in push order and empties the queue. Returns whether the
  // queue was drained.
  template <typename Replay>
  bool drain(Replay&& replay) {
    std::unique_lock<host::RealtimeLock> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || broken_) return false;
    for (const GuiNote& n : queue_) replay(n);
    queue_.clear();
    return true;
  }

  // Engine: held bits of notes below 128 (others are ignored).
  void set_held(uint32_t note) noexcept;
  void clear_held(uint32_t note) noexcept;
  // Engine: every bit cleared, when the voices are silenced and no note sounds any more.
  void clear_all_held() noexcept;
  uint64_t held_word(std::size_t word) const noexcept {
    return held_[word & 1].load(std::memory_order_relaxed);
  }

  bool broken() const;
  std::size_t queued() const;

 protected:
  // Protected so a test can hold the lock as the editor would, or break the queue.
  mutable host::RealtimeLock mutex_;
  // Set when an append fails while the lock is held; from then on notes are dropped and the engine
  // leaves the queue alone.
  bool broken_ = false;

 private:
  std::vector<GuiNote> queue_;
  std::array<std::atomic<uint64_t>, 2> held_{};
};

}  // namespace dravik
