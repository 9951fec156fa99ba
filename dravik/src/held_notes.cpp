/*
 * Packs note messages into single words and hands them from editor to engine through a locked
 * queue. The held mask travels the other way in relaxed atomics, without the lock. Nothing orders
 * the two routes against each other, so the mask says nothing about what is still queued.
 */
#include "dravik/src/held_notes.hpp"

#include <bit>

namespace dravik {

GuiNote GuiNote::note_on(uint8_t note, float velocity) {
  // Note 60 at velocity 1.0 packs to 0x3F80000000003C00.
  return GuiNote{(static_cast<uint64_t>(std::bit_cast<uint32_t>(velocity)) << 32) |
                 (static_cast<uint64_t>(note) << 8)};
}

GuiNote GuiNote::note_off(uint8_t note) { return GuiNote{(static_cast<uint64_t>(note) << 8) | 1u}; }

float GuiNote::velocity() const { return std::bit_cast<float>(static_cast<uint32_t>(bits >> 32)); }

HeldNotes::HeldNotes() {
  queue_.reserve(kReserved);
  held_[0].store(0, std::memory_order_relaxed);
  held_[1].store(0, std::memory_order_relaxed);
}

void HeldNotes::push_gui_note(GuiNote note) {
  std::lock_guard<host::RealtimeLock> lock(mutex_);
  if (broken_) return;
  try {
    // Past the reserved entries this may allocate, and a failure must not escape to the caller.
    queue_.push_back(note);
  } catch (...) {
    broken_ = true;
  }
}

std::array<bool, 128> HeldNotes::held_flags() const {
  std::array<bool, 128> out{};
  for (std::size_t w = 0; w < 2; ++w) {
    // One load per word: each half is consistent in itself, but the two may date from different
    // moments.
    const uint64_t bits = held_[w].load(std::memory_order_relaxed);
    for (std::size_t k = 0; k < 64; ++k) out[w * 64 + k] = ((bits >> k) & 1u) != 0;
  }
  return out;
}

void HeldNotes::set_held(uint32_t note) noexcept {
  // Note 69 is bit 5 of word 1.
  if (note < 128) held_[note >> 6].fetch_or(uint64_t{1} << (note & 63), std::memory_order_relaxed);
}

void HeldNotes::clear_held(uint32_t note) noexcept {
  if (note < 128) held_[note >> 6].fetch_and(~(uint64_t{1} << (note & 63)), std::memory_order_relaxed);
}

void HeldNotes::clear_all_held() noexcept {
  held_[0].store(0, std::memory_order_relaxed);
  held_[1].store(0, std::memory_order_relaxed);
}

bool HeldNotes::broken() const {
  std::lock_guard<host::RealtimeLock> lock(mutex_);
  return broken_;
}

std::size_t HeldNotes::queued() const {
  std::lock_guard<host::RealtimeLock> lock(mutex_);
  return queue_.size();
}

}  // namespace dravik
