/*
 * Translates host events into voice events while tracking controller and pedal state. Each call to
 * handle_event updates that state at once and returns a small cursor, which the caller drains with
 * next() before passing in the following event. Note-offs go through the member release_range,
 * which either emits them or parks them in sustained_notes while the pedal is down. Lifting the
 * pedal hands the parked notes to the cursor and empties the mask. Chokes and controllers 120 and
 * 123 bypass that parking.
 */
#include "src/lib/midi_input.hpp"

#include <algorithm>
#include <bit>

namespace tolvar {

namespace {

// Subtracts the bits below lo from the bits up to hi: lo 2 and hi 4 give 31 & ~3 = 28. A hi of 63
// is handled apart because shifting a 64-bit value by 64 is undefined.
uint64_t range_bits(uint32_t lo, uint32_t hi) {
  // Bits lo..hi of one word, 0 <= lo <= hi <= 63.
  const uint64_t upto_hi = hi >= 63 ? ~uint64_t{0} : (uint64_t{1} << (hi + 1)) - 1;
  const uint64_t below_lo = (uint64_t{1} << lo) - 1;
  return upto_hi & ~below_lo;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// Clips the range to each word in turn: 60..70 sets bits 60..63 of word 0 and bits 0..6 of word 1.
// A reversed range sets nothing.
void NoteMask::set_range(uint8_t lowest, uint8_t highest) {
  for (uint32_t w = 0; w < 2; ++w) {
    const uint32_t lo = std::max<uint32_t>(lowest, w * 64);
    const uint32_t hi = std::min<uint32_t>(std::min<uint32_t>(highest, 127), w * 64 + 63);
    if (lo <= hi) words[w] |= range_bits(lo - w * 64, hi - w * 64);
  }
}

void NoteMask::clear_range(uint8_t lowest, uint8_t highest) {
  for (uint32_t w = 0; w < 2; ++w) {
    const uint32_t lo = std::max<uint32_t>(lowest, w * 64);
    const uint32_t hi = std::min<uint32_t>(std::min<uint32_t>(highest, 127), w * 64 + 63);
    if (lo <= hi) words[w] &= ~range_bits(lo - w * 64, hi - w * 64);
  }
}

VoiceEvents VoiceEvents::single(VoiceEvent e) {
  VoiceEvents r;
  r.shape_ = Shape::Single;
  r.has_single_ = true;
  r.single_ = e;
  return r;
}

VoiceEvents VoiceEvents::release_range(uint8_t lowest, uint8_t highest) {
  VoiceEvents r;
  r.shape_ = Shape::ReleaseRange;
  r.next_note_ = lowest;
  r.highest_ = highest;
  return r;
}

// Walks the same cursor as a release range; only the shape, and so the kind of event next()
// yields, differs.
VoiceEvents VoiceEvents::choke_range(uint8_t lowest, uint8_t highest) {
  VoiceEvents r = release_range(lowest, highest);
  r.shape_ = Shape::ChokeRange;
  return r;
}

VoiceEvents VoiceEvents::pedal_release(NoteMask mask) {
  VoiceEvents r;
  r.shape_ = Shape::PedalRelease;
  r.mask_ = mask;
  return r;
}

// Each call consumes what it returns, so a result can be walked only once.
std::optional<VoiceEvent> VoiceEvents::next() {
  switch (shape_) {
    case Shape::Single:
      if (!has_single_) return std::nullopt;
      has_single_ = false;
      return single_;
    case Shape::ReleaseRange:
    case Shape::ChokeRange: {
      if (next_note_ > highest_) return std::nullopt;
      // The 16-bit counter can step past the highest note, which ends the run even where an 8-bit
      // one would wrap to 0.
      const auto note = static_cast<uint8_t>(next_note_++);
      return VoiceEvent{shape_ == Shape::ReleaseRange ? VoiceEventKind::NoteOff : VoiceEventKind::Choke, note, 0.0f};
    }
    case Shape::PedalRelease: {
      if (!pedal_sent_) {
        pedal_sent_ = true;
        return VoiceEvent{VoiceEventKind::Pedal, 0, 0.0f};
      }
      for (uint32_t w = 0; w < 2; ++w) {
        if (mask_.words[w] == 0) continue;
        const auto bit = static_cast<uint32_t>(std::countr_zero(mask_.words[w]));
        // Drops the lowest set bit, the one just read: 0b10100 yields bit 2 and leaves 0b10000 for
        // the next call.
        mask_.words[w] &= mask_.words[w] - 1;
        return VoiceEvent{VoiceEventKind::NoteOff, static_cast<uint8_t>(w * 64 + bit), 0.0f};
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Parked note-offs are dropped without being sent, so the voices have to be silenced separately,
// as the plug-in's reset does first.
void MidiInputState::reset() {
  sustained_notes = NoteMask{};
  pedal_down = false;
  pedal_latch = false;
}

// Parking sets bits, so repeated note-offs for one note merge into a single later release.
VoiceEvents MidiInputState::release_range(uint8_t lowest, uint8_t highest) {
  if (pedal_down) {
    sustained_notes.set_range(lowest, highest);
    return VoiceEvents::none();
  }
  return VoiceEvents::release_range(lowest, highest);
}

VoiceEvents MidiInputState::handle_event(const host::NoteEvent& event) {
  using host::NoteEventKind;
  // Only notes 0..127 are played; "no note" widens a note-off or choke to every note, and any
  // other number outside the masks is ignored.
  const bool no_note = event.note == host::kNoNote;
  const bool valid_note = NoteMask::valid(event.note);
  switch (event.kind) {
    case NoteEventKind::NoteOn: {
      if (!valid_note) return VoiceEvents::none();
      const float v = event.value;
      if (v > 0.0f) {
        // A note struck again under the pedal forgets its earlier note-off; otherwise lifting the
        // pedal would release it while its key is still held.
        sustained_notes.clear(event.note);
        return VoiceEvents::single({VoiceEventKind::NoteOn, event.note, v});
      }
      return release_range(event.note, event.note);  // velocity 0 or not a number
    }
    case NoteEventKind::NoteOff:
      if (no_note) return release_range(0, 127);
      if (!valid_note) return VoiceEvents::none();
      return release_range(event.note, event.note);
    case NoteEventKind::Choke: {
      if (!no_note && !valid_note) return VoiceEvents::none();
      const uint8_t lo = no_note ? 0 : event.note;
      const uint8_t hi = no_note ? 127 : event.note;
      // A choked note needs no later release, so its parked note-off goes too.
      sustained_notes.clear_range(lo, hi);
      return VoiceEvents::choke_range(lo, hi);
    }
    case NoteEventKind::ChannelPressure:
      pressure = clamp01(event.value);
      return VoiceEvents::none();
    case NoteEventKind::PitchBend:
      // Maps 0..1 to -1..1 with 0.5 as the centre.
      pitch_bend = std::clamp(2.0f * event.value - 1.0f, -1.0f, 1.0f);
      return VoiceEvents::none();
    case NoteEventKind::Controller:
      switch (event.controller) {
        case 1: mod_wheel = clamp01(event.value); break;
        case 2: breath = clamp01(event.value); break;
        case 11: expression = clamp01(event.value); break;
        case 64: {
          const bool down = event.value >= 0.5f;
          // Only the step from up to down toggles the latch; repeated values while the pedal stays
          // down leave it alone.
          if (!pedal_down) {
            if (down) pedal_latch = !pedal_latch;
            pedal_down = down;
            return VoiceEvents::single({VoiceEventKind::Pedal, 0, 0.0f});
          }
          if (down) return VoiceEvents::single({VoiceEventKind::Pedal, 0, 0.0f});
          pedal_down = false;
          // Copied before the mask is emptied, so the next press starts with nothing parked.
          const NoteMask held = sustained_notes;
          sustained_notes = NoteMask{};
          return VoiceEvents::pedal_release(held);
        }
        case 120:
          // Chokes every note whatever the pedal does, and leaves pedal_down as it was.
          sustained_notes = NoteMask{};
          return VoiceEvents::choke_range(0, 127);
        case 123:
          sustained_notes = NoteMask{};
          // The static VoiceEvents function is called here, not the member, so these note-offs go
          // out even while the pedal is down.
          return VoiceEvents::release_range(0, 127);
        default: break;
      }
      return VoiceEvents::none();
  }
  return VoiceEvents::none();
}

}  // namespace tolvar
