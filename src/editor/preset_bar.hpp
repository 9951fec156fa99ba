#pragma once
// The preset bar of the header: the shown preset's name, a "*" while the sound is edited, its type
// and place in the browser's current list, and the arrows that step through that list. A press on
// the name opens or closes the browser. It publishes PresetBrowserMessage; the caller wraps them.
//
// Test names of its three buttons: "preset_bar_back", "preset_bar_open", "preset_bar_forward".
#include <cstddef>
#include <cstdint>
#include <string>

#include "dravik/src/presets/preset_browser.hpp"
#include "ui/widgets/container.hpp"

namespace tolvar {

inline constexpr float kPresetBarHeight = 32.0f;

struct PresetPosition {
  std::size_t position = 0;  // 1-based; 0 when the preset is in neither list
  std::size_t total = 0;
};

// The preset's place in the filtered list when it is there, else in the whole list.
PresetPosition preset_position(const dravik::PresetBrowserState& state, uint8_t preset);
// "{type} · {position}/{total}".
std::string preset_position_text(const dravik::PresetBrowserState& state, uint8_t preset);

// preset: the one to show (the held browser choice, else the current preset); modified: the sound
// differs from it, so opening the browser offers no preset to go back to. The bar fills the width
// its caller gives it.
ui::Container<dravik::PresetBrowserMessage> preset_bar(const dravik::PresetBrowserState& state, uint8_t preset,
                                                       bool modified);

}  // namespace tolvar
