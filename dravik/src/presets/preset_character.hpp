#pragma once
// Character tags of the factory presets, derived from each record by fixed threshold rules (they
// are not stored), for the preset browser's character chips and filter.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "dravik/src/presets/preset.hpp"

namespace dravik {

enum class PresetCharacter : uint16_t {
  Bright = 1,
  Dark = 2,
  Short = 4,
  Sustained = 8,
  Evolving = 16,
  Wide = 32,
  Inharmonic = 64,  // no rule sets it
};
inline constexpr std::size_t kPresetCharacterCount = 7;
inline constexpr uint16_t kPresetCharacterBits = 0x7F;

// Bit n's display name at index n.
inline constexpr std::array<std::string_view, kPresetCharacterCount> kPresetCharacterNames{
    "Bright", "Dark", "Short", "Sustained", "Evolving", "Wide", "Inharmonic"};

// The tags of one record; comparisons with a value that is not a number fail.
uint16_t record_characters(const Preset& p);
// The tags of a factory preset, from its stored record (its default routes play no part).
uint16_t preset_characters(uint8_t index);
// start OR-ed with the tags of every listed preset; 0 for an empty list and no start.
uint16_t characters_in_list(std::span<const uint8_t> presets, uint16_t start = 0);

}  // namespace dravik
