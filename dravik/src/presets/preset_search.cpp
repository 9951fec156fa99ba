/*
 * Joins a preset's name, type name and set tags into one text and tests a query against it. Query
 * and text go through the same lower-casing, so words can be compared byte for byte.
 */
#include "dravik/src/presets/preset_search.hpp"

#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_character.hpp"
#include "dravik/src/presets/unicode_text.hpp"

namespace dravik {
namespace {

std::string search_text(uint8_t index, uint16_t characters) {
  std::string text(preset_name(index));
  text += ' ';
  text += preset_type_name(preset_type(index));
  for (std::size_t b = 0; b < kPresetCharacterCount; ++b) {
    if (characters & (1u << b)) {
      text += ' ';
      text += kPresetCharacterNames[b];
    }
  }
  return text;
}

}  // namespace

std::string preset_search_text(uint8_t index) { return search_text(index, preset_characters(index)); }

bool preset_matches(std::string_view search, uint16_t character_mask, uint8_t index) {
  const uint16_t characters = preset_characters(index);
  // Required 0b101 against tags 0b001 leaves 0b100, so the preset fails before any string is
  // built.
  if ((character_mask & ~characters) != 0) return false;
  const std::string haystack = lower_case_utf8(search_text(index, characters));
  const std::string needle = lower_case_utf8(search);
  // The words are views into needle, so it has to outlive the loop.
  for (const std::string_view word : split_white_space(needle))
    if (haystack.find(word) == std::string::npos) return false;
  return true;
}

}  // namespace dravik
