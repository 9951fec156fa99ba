/*
 * Ranks voices by a small key of pending restart, gate, energy and age, and picks the one to steal
 * in a single pass over the list. steal_key takes the snapshot, steal_before compares two of them,
 * and quietest_voice carries the best key so far through the scan. oldest_voice is a separate scan
 * that looks at the trigger serial alone.
 */
#include "src/lib/voice_alloc.hpp"

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"

namespace tolvar {

StealKey steal_key(const Voice& voice, uint8_t index) {
  return StealKey{voice.pending_restart.has_value(), voice.gate, voice_energy(voice), voice.trigger_serial, index};
}

bool steal_before(const StealKey& a, const StealKey& b) {
  if (a.pending != b.pending) return !a.pending;
  if (a.gate != b.gate) return !a.gate;
  // Held voices are ranked by age alone; released ones by how much they still ring.
  if (!a.gate && !b.gate) {
    // Asked both ways round: when neither energy is less, the two are equal in the total order and
    // age decides.
    if (dravik::total_less(a.energy, b.energy)) return true;
    if (dravik::total_less(b.energy, a.energy)) return false;
  }
  return a.serial < b.serial;
}

StealKey quietest_voice(std::span<const Voice> voices, std::size_t first, StealKey best) {
  for (std::size_t i = first; i < voices.size(); ++i) {
    const StealKey key = steal_key(voices[i], static_cast<uint8_t>(i));
    // A strict comparison, so a full tie leaves the earlier index in place.
    if (steal_before(key, best)) best = key;
  }
  return best;
}

uint8_t steal_quietest_voice(std::span<const Voice> voices) {
  if (voices.empty()) return 0;
  // The index is narrowed to uint8_t in the scan, so a longer list would wrap it to the wrong
  // voice.
  TOLVAR_CHECK(voices.size() <= 255, "voice list longer than an 8-bit index");
  return quietest_voice(voices, 1, steal_key(voices[0], 0)).index;
}

std::pair<uint64_t, uint8_t> oldest_voice(std::span<const Voice> voices, std::size_t first, uint64_t best_serial,
                                          uint8_t best_index) {
  for (std::size_t i = first; i < voices.size(); ++i) {
    // Strictly smaller, so equal serials keep the caller's best or the earlier voice.
    if (voices[i].trigger_serial < best_serial) {
      best_serial = voices[i].trigger_serial;
      best_index = static_cast<uint8_t>(i);
    }
  }
  return {best_serial, best_index};
}

}  // namespace tolvar
