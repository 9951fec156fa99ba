/*
 * Turns host events into NoteEvent values for the process call. Offsets are clamped into the block
 * rather than refused, while a wrong bus, pitch or type yields nothing.
 */
#include "vst3/events.hpp"

#include <cmath>

namespace host::vst3 {

uint32_t clamp_offset(int32_t offset, int32_t block_samples) {
  if (offset <= 0 || block_samples <= 0) return 0;
  // In a block of 64 samples, offset 64 or 500 becomes 63, the last sample.
  if (offset >= block_samples) return static_cast<uint32_t>(block_samples - 1);
  return static_cast<uint32_t>(offset);
}

std::optional<NoteEvent> note_event_from(const Event& e, int32_t block_samples) {
  if (e.busIndex != 0) return std::nullopt;
  NoteEvent out;
  out.offset = clamp_offset(e.sampleOffset, block_samples);
  if (e.type == Event::kNoteOnEvent) {
    // The range check must come before the cast to uint8_t, where 256 would wrap to note 0.
    if (e.noteOn.pitch < 0 || e.noteOn.pitch > 127) return std::nullopt;
    out.note = static_cast<uint8_t>(e.noteOn.pitch);
    const float v = e.noteOn.velocity;
    // A note-on turned into a note-off leaves value at its default, as there is no release
    // velocity to pass on.
    if (std::isnan(v) || v <= 0.0f) {
      out.kind = NoteEventKind::NoteOff;
    } else {
      out.kind = NoteEventKind::NoteOn;
      out.value = v;
    }
    return out;
  }
  if (e.type == Event::kNoteOffEvent) {
    if (e.noteOff.pitch < 0 || e.noteOff.pitch > 127) return std::nullopt;
    out.note = static_cast<uint8_t>(e.noteOff.pitch);
    out.kind = NoteEventKind::NoteOff;
    out.value = std::isnan(e.noteOff.velocity) ? 0.0f : e.noteOff.velocity;
    return out;
  }
  return std::nullopt;
}

}  // namespace host::vst3
