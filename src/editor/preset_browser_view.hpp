#pragma once
// The preset browser page, shown in place of the editor page while the browser is open: the
// "TYPE" card (type chips with counts, "Clear") beside the "PRESETS" card (search field, character
// chips, the list of presets with the shown one marked, key hints). It is a pure function of the
// browser state and the shown preset and publishes PresetBrowserMessage; the caller wraps them.
//
// Test names: "browser_type_card", "browser_presets_card", "browser_clear", "browser_count",
// "browser_search", "browser_characters", "browser_list", "browser_key_hints", and per item
// "type_chip_<type>" (255 for "All"), "character_chip_<bit>", "preset_row_<index>".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/src/presets/preset_browser.hpp"
#include "ui/style.hpp"
#include "ui/widget.hpp"

namespace tolvar {

inline constexpr float kTypeCardWidth = 176.0f;
inline constexpr float kPresetRowHeight = 26.0f;
inline constexpr std::string_view kSearchPlaceholder = "Search name, type or character\u2026";
inline constexpr std::string_view kNoPresetsText = "No presets match. Clear the filters to see them all.";

// preset: the one whose row is marked (the held browser choice, else the current preset).
ui::Element<dravik::PresetBrowserMessage> preset_browser_view(const dravik::PresetBrowserState& state,
                                                              uint8_t preset);

// One chip of the type list; chip_type 0..12, or 255 for "All". An empty type that is not the
// selected one cannot be pressed.
ui::Element<dravik::PresetBrowserMessage> type_chip(uint8_t selected, std::string label, std::size_t count,
                                                    uint8_t chip_type);
// A 5 × 5 round dot.
ui::Element<dravik::PresetBrowserMessage> dot_swatch(ui::Color colour);
// Key caps followed by what the keys do.
ui::Element<dravik::PresetBrowserMessage> key_hint_row(const std::vector<std::string>& keys, std::string label);
ui::TextInputStyle search_input_style(ui::TextInputStatus status);

// "{shown} of {listed}".
std::string preset_count_text(std::size_t shown, std::size_t listed);

}  // namespace tolvar
