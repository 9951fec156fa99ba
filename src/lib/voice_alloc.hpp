#pragma once
// Choosing a voice to steal when all 16 are busy. The ranking key, compared field by field:
// no pending restart first, then gate off first, then (both gates off) the smaller energy under
// the IEEE total order, then the older note; a full tie keeps the lower index.
#include <cstdint>
#include <span>
#include <utility>

#include "src/engine/voice.hpp"

namespace tolvar {

struct StealKey {
  bool pending = false;
  bool gate = false;
  float energy = 0.0f;
  uint64_t serial = 0;
  uint8_t index = 0;
};

StealKey steal_key(const Voice& voice, uint8_t index);
// Whether a ranks strictly before b.
bool steal_before(const StealKey& a, const StealKey& b);

// The best key among voices[first..] and `best`, visiting in index order.
StealKey quietest_voice(std::span<const Voice> voices, std::size_t first, StealKey best);
// Index of the voice to steal; 0 for an empty list.
uint8_t steal_quietest_voice(std::span<const Voice> voices);
// (serial, index) of the voice with the smallest trigger serial; ties keep the lower index.
std::pair<uint64_t, uint8_t> oldest_voice(std::span<const Voice> voices, std::size_t first, uint64_t best_serial,
                                          uint8_t best_index);

}  // namespace tolvar
