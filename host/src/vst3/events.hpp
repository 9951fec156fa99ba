#pragma once
// Host events and parameter points of one VST3 process call, turned into the host layer's timed
// events. Pure functions: no allocation, safe on the audio thread.
#include <cstdint>
#include <optional>

#include "host/process.hpp"
#include "vst3/abi.hpp"

namespace host::vst3 {

// A host sample offset placed inside a block of n samples: 0..n-1 (0 for an empty block). Hosts
// occasionally send offsets past the block or below 0; such an event still lands in this block.
uint32_t clamp_offset(int32_t offset, int32_t block_samples);

// The note event an Event on event bus 0 stands for: note-on (velocity 0 or not a number counts as
// note-off) and note-off of pitches 0..127. Every other kind, bus or pitch gives none.
std::optional<NoteEvent> note_event_from(const Event& e, int32_t block_samples);

}  // namespace host::vst3
