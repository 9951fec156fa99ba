/*
 * Turns key presses into note-ons and note-offs through one slot per table key: key_down stores
 * the started note there, and key_up and release_all send that stored note and clear the held
 * flag, so each start is ended once.
 */
#include "dravik/src/computer_keyboard/computer_keyboard.hpp"

namespace dravik {
namespace {

std::optional<std::size_t> slot_of(uint32_t character) {
  for (std::size_t i = 0; i < kComputerKeyCount; ++i)
    if (static_cast<uint32_t>(static_cast<unsigned char>(kComputerKeyTable[i])) == character) return i;
  return std::nullopt;
}

}  // namespace

std::optional<GuiNote> ComputerKeyboard::key_down(uint32_t character) {
  if (character == 'x') {
    // Stopping at octave 8 keeps the highest slot's note at 8 * 12 + 17 + 12 = 125, within MIDI's
    // 0..127.
    if (octave_ < kTopOctave) ++octave_;
    return std::nullopt;
  }
  if (character == 'z') {
    if (octave_ > 0) --octave_;
    return std::nullopt;
  }
  const auto slot = slot_of(character);
  // A repeated key-down of a held key must not restart the note or overwrite the stored one, which
  // the octave may have left behind.
  if (!slot || slots_[*slot].held) return std::nullopt;
  slots_[*slot] = {true, note_of(*slot)};
  return GuiNote::note_on(slots_[*slot].note, velocity_);
}

std::optional<GuiNote> ComputerKeyboard::key_up(uint32_t character) {
  const auto slot = slot_of(character);
  if (!slot) return std::nullopt;
  const bool was_held = slots_[*slot].held;
  slots_[*slot].held = false;
  if (!was_held) return std::nullopt;
  return GuiNote::note_off(slots_[*slot].note);
}

std::vector<GuiNote> ComputerKeyboard::release_all() {
  std::vector<GuiNote> out;
  for (Slot& s : slots_) {
    if (!s.held) continue;
    s.held = false;
    out.push_back(GuiNote::note_off(s.note));
  }
  return out;
}

std::vector<std::pair<uint8_t, char>> ComputerKeyboard::key_labels() const {
  std::vector<std::pair<uint8_t, char>> out;
  out.reserve(kComputerKeyCount);
  for (std::size_t i = 0; i < kComputerKeyCount; ++i) {
    const char c = kComputerKeyTable[i];
    out.emplace_back(note_of(i), c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

}  // namespace dravik
