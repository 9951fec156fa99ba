#pragma once
// The controller front end: turns one host note or controller event into a short run of voice
// events, keeping the controller values, the sustain pedal and the notes it holds back.
//
//   MidiInputState::handle_event   one host event -> VoiceEvents (and controller state)
//   MidiInputState::release_range  note-offs, deferred while the pedal is down
//   VoiceEvents::next              walks the result without allocating
#include <array>
#include <cstdint>
#include <optional>

#include "host/process.hpp"

namespace tolvar {

// 128 notes in two words: notes 0-63 in word 0, 64-127 in word 1.
struct NoteMask {
  std::array<uint64_t, 2> words{};

  static constexpr bool valid(uint32_t note) { return note < 128; }
  bool test(uint32_t note) const { return valid(note) && ((words[note >> 6] >> (note & 63)) & 1u) != 0; }
  void set(uint32_t note) {
    if (valid(note)) words[note >> 6] |= uint64_t{1} << (note & 63);
  }
  void clear(uint32_t note) {
    if (valid(note)) words[note >> 6] &= ~(uint64_t{1} << (note & 63));
  }
  // Clears notes lowest..highest (both below 128).
  void clear_range(uint8_t lowest, uint8_t highest);
  void set_range(uint8_t lowest, uint8_t highest);
  bool empty() const { return words[0] == 0 && words[1] == 0; }
};

enum class VoiceEventKind : uint8_t { NoteOn, NoteOff, Choke, Pedal };

struct VoiceEvent {
  VoiceEventKind kind = VoiceEventKind::NoteOn;
  uint8_t note = 0;
  float velocity = 0.0f;
};

// What one host event becomes: one event or none, a run of note-offs or chokes over a note range,
// or a pedal release (one Pedal event, then a note-off per note the pedal held, ascending).
class VoiceEvents {
 public:
  enum class Shape : uint8_t { Single, ReleaseRange, ChokeRange, PedalRelease };

  static VoiceEvents none() { return VoiceEvents{}; }
  static VoiceEvents single(VoiceEvent e);
  static VoiceEvents release_range(uint8_t lowest, uint8_t highest);
  static VoiceEvents choke_range(uint8_t lowest, uint8_t highest);
  static VoiceEvents pedal_release(NoteMask mask);

  std::optional<VoiceEvent> next();
  Shape shape() const { return shape_; }

 private:
  Shape shape_ = Shape::Single;
  bool has_single_ = false;
  bool pedal_sent_ = false;
  VoiceEvent single_{};
  uint16_t next_note_ = 0;  // next note of a range or mask
  uint16_t highest_ = 0;
  NoteMask mask_{};
};

struct MidiInputState {
  NoteMask sustained_notes{};  // note-offs that arrived while the pedal was down
  float pitch_bend = 0.0f;     // -1..1
  float mod_wheel = 0.0f;      // controller 1
  float pressure = 0.0f;       // channel pressure
  float breath = 0.0f;         // controller 2
  float expression = 1.0f;     // controller 11
  bool pedal_down = false;     // controller 64
  bool pedal_latch = false;    // toggles on every press

  // The sustained notes and both pedal flags; the controller values stay.
  void reset();
  VoiceEvents handle_event(const host::NoteEvent& event);
  VoiceEvents release_range(uint8_t lowest, uint8_t highest);
};

}  // namespace tolvar
