#pragma once
// Notes from the computer keyboard: 18 keys play the semitones from C of the current octave, "z"
// and "x" move the octave within 0..8. A key remembers the note it started, so its release ends
// that note even after an octave change. Only the standalone build has one; the plug-in formats
// never create it.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "dravik/src/held_notes.hpp"

namespace dravik {

// kind: 0 key down, 1 key up, 2 release all (no character); character: a Unicode code point.
struct ComputerKeyEvent {
  static constexpr uint32_t kKeyDown = 0;
  static constexpr uint32_t kKeyUp = 1;
  static constexpr uint32_t kReleaseAll = 2;

  uint32_t kind = kKeyDown;
  uint32_t character = 0;

  friend bool operator==(const ComputerKeyEvent&, const ComputerKeyEvent&) = default;
};

inline constexpr std::size_t kComputerKeyCount = 18;
// Slot n plays semitone n.
inline constexpr std::array<char, kComputerKeyCount> kComputerKeyTable{'a', 'w', 's', 'e', 'd', 'f', 't', 'g', 'y',
                                                                       'h', 'u', 'j', 'k', 'o', 'l', 'p', ';', '\''};

class ComputerKeyboard {
 public:
  struct Slot {
    bool held = false;
    uint8_t note = 0;  // the note the key started
  };

  static constexpr float kVelocity = 0.7f;
  static constexpr uint8_t kStartOctave = 4;
  static constexpr uint8_t kTopOctave = 8;

  // A note-on for a free note key; "x" and "z" move the octave and play nothing.
  std::optional<GuiNote> key_down(uint32_t character);
  // The note-off of the note the key started, when it was held.
  std::optional<GuiNote> key_up(uint32_t character);
  // Note-offs of every held key, in slot order.
  std::vector<GuiNote> release_all();
  // (note, label) of every key at the current octave, in table order; letters in upper case.
  std::vector<std::pair<uint8_t, char>> key_labels() const;

  uint8_t octave() const { return octave_; }
  float velocity() const { return velocity_; }
  const std::array<Slot, kComputerKeyCount>& slots() const { return slots_; }

 private:
  uint8_t note_of(std::size_t slot) const { return static_cast<uint8_t>(octave_ * 12 + slot + 12); }

  std::array<Slot, kComputerKeyCount> slots_{};
  float velocity_ = kVelocity;
  uint8_t octave_ = kStartOctave;
};

}  // namespace dravik
