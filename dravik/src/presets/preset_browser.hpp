#pragma once
// The preset browser's state and its handler: which presets it lists, the search, type and
// character filters, opening and closing, auditioning, stepping and keeping a choice. The handler
// loads nothing itself; it answers with the preset to load (255 for none) and, on opening, asks
// for the search field to take the keyboard focus.
//
// Map:
//   PresetBrowserState       the list in display order, the filters, open flag, preset at opening
//   PresetBrowserMessage     what the browser page, the preset bar and the browser keys send
//   preset_browser_update    one message against the current preset
//   collect_preset_ids       indices grouped by type (the display order)
//   filter_presets(_any_type) the listed presets that pass the filters
//   character_names          names of the set character bits
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dravik/src/presets/preset.hpp"

namespace dravik {

inline constexpr uint8_t kNoPreset = 255;
inline constexpr uint8_t kAllTypes = 255;
// Widget id of the browser's search field, which takes the focus when the browser opens.
inline constexpr std::string_view kPresetSearchInputId = "preset-browser-search";

struct PresetBrowserState {
  std::vector<uint8_t> ids;      // every preset the browser can show, in display order
  std::string search;            // exactly as typed
  uint16_t character_mask = 0;   // bit n = PresetCharacter n; only bits 0..6
  uint8_t type_filter = kAllTypes;
  bool open = false;
  uint8_t preset_at_open = kNoPreset;

  PresetBrowserState() = default;
  // Lists the given presets grouped by type, with no filter, closed.
  explicit PresetBrowserState(std::vector<uint8_t> presets);

  // No search words (white space only counts as none), all types, no character.
  bool is_unfiltered() const;
};

struct PresetBrowserMessage {
  struct Toggle { uint8_t preset_at_open = kNoPreset; };  // 255: the current sound was edited
  struct Escape {};
  struct SetSearch { std::string text; };
  struct Keep {};
  struct Select { uint8_t preset = 0; };
  struct Step { bool forward = true; };
  struct SetType { uint8_t type = kAllTypes; };
  struct ToggleCharacter { uint8_t bit = 0; };
  struct ClearFilters {};

  using Variant = std::variant<Toggle, Escape, SetSearch, Keep, Select, Step, SetType, ToggleCharacter, ClearFilters>;
  Variant v;

  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  PresetBrowserMessage(T&& m) : v(std::forward<T>(m)) {}
};

struct PresetBrowserResult {
  uint8_t preset = kNoPreset;            // to load; 255 = nothing
  std::optional<std::string_view> focus;  // widget id to focus (only when the browser opens)
};

// c is the current preset: the one still waiting to be applied, else the "preset" parameter's.
PresetBrowserResult preset_browser_update(PresetBrowserState& state, const PresetBrowserMessage& message, uint8_t c);

// For each type in type order, the given indices of that type in ascending order.
std::vector<uint8_t> collect_preset_ids(const std::vector<uint8_t>& presets);
// The listed presets of the chosen type (all when 255) that match the search and characters.
std::vector<uint8_t> filter_presets(const PresetBrowserState& state);
// The same whatever the type filter says (for the counts on the type chips).
std::vector<uint8_t> filter_presets_any_type(const PresetBrowserState& state);

// The type of any index; 153 and above answer Init.
PresetType preset_type_of(uint8_t index);
// Names of the set bits among 0..6, in bit order.
std::vector<std::string_view> character_names(uint16_t mask);

}  // namespace dravik
