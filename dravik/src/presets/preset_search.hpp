#pragma once
// The preset browser's search: a preset matches when it carries every required character tag and
// every word of the search text occurs in its name, type name or tag names, case ignored.
#include <cstdint>
#include <string>
#include <string_view>

namespace dravik {

// "<name> <type name>" followed by " <tag>" for each tag in bit order, as typed (not lower-cased).
std::string preset_search_text(uint8_t index);

// Required tags first; then each white-space-separated word of the search must be a substring of
// the lower-cased search text of the preset. No words match every preset.
bool preset_matches(std::string_view search, uint16_t character_mask, uint8_t index);

}  // namespace dravik
