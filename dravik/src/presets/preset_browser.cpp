/*
 * Keeps the preset browser's filters and open state, and decides which preset each user action
 * should load. Every message goes through preset_browser_update, which changes the state in place
 * and returns a result; an empty result means load nothing and leave the focus alone. Stepping and
 * keeping both work on the list that passes the current filters, rebuilt from the state's ids on
 * each call, so display order carries through.
 */
#include "dravik/src/presets/preset_browser.hpp"

#include <algorithm>

#include "dravik/src/overload.hpp"
#include "dravik/src/presets/preset_character.hpp"
#include "dravik/src/presets/preset_search.hpp"
#include "dravik/src/presets/unicode_text.hpp"

namespace dravik {
namespace {

PresetBrowserResult load(uint8_t preset) { return {preset, std::nullopt}; }

std::vector<uint8_t> filtered(const PresetBrowserState& state, bool by_type) {
  std::vector<uint8_t> out;
  for (const uint8_t p : state.ids) {
    // The type is the cheap test; the text is built only for presets that pass it.
    if (by_type && state.type_filter != kAllTypes && preset_type(p) != state.type_filter) continue;
    if (preset_matches(state.search, state.character_mask, p)) out.push_back(p);
  }
  return out;
}

// Moves to the neighbour of c in the filtered list, or in the full list when the filters match
// nothing. If c is not listed, either direction gives the first entry. A list holding only c
// answers c again.
PresetBrowserResult step(const PresetBrowserState& state, bool forward, uint8_t c) {
  std::vector<uint8_t> list = filter_presets(state);
  if (list.empty()) list = state.ids;
  if (list.empty()) return {};
  const auto it = std::find(list.begin(), list.end(), c);
  if (it == list.end()) return load(list.front());
  const std::size_t i = static_cast<std::size_t>(it - list.begin());
  const std::size_t n = list.size();
  // Both directions wrap. Adding n before subtracting 1 keeps the unsigned index from going below
  // zero: with 5 entries, back from 0 is (0 + 5 - 1) % 5 = 4.
  return load(forward ? list[(i + 1) % n] : list[(i + n - 1) % n]);
}

}  // namespace

PresetBrowserState::PresetBrowserState(std::vector<uint8_t> presets) : ids(collect_preset_ids(presets)) {}

bool PresetBrowserState::is_unfiltered() const {
  return trim_white_space(search).empty() && type_filter == kAllTypes && character_mask == 0;
}

PresetBrowserResult preset_browser_update(PresetBrowserState& state, const PresetBrowserMessage& message, uint8_t c) {
  using M = PresetBrowserMessage;
  return std::visit(
      Overload{
          [&](const M::Toggle& m) -> PresetBrowserResult {
            if (state.open) {
              // Closing this way leaves the auditioned preset in place; only Escape goes back.
              state.open = false;
              return {};
            }
            state.open = true;
            state.preset_at_open = m.preset_at_open;
            return {kNoPreset, kPresetSearchInputId};
          },
          [&](const M::Escape&) -> PresetBrowserResult {
            // Read before it is cleared below, which makes a second Escape load nothing. If the
            // sound was edited before opening, this is already kNoPreset and there is no preset to
            // return to.
            const uint8_t q = state.preset_at_open;
            state.open = false;
            state.preset_at_open = kNoPreset;
            return load(q != c ? q : kNoPreset);
          },
          [&](const M::SetSearch& m) -> PresetBrowserResult {
            state.search = m.text;
            return {};
          },
          [&](const M::Keep&) -> PresetBrowserResult {
            if (!state.open) return {};
            state.open = false;
            const std::vector<uint8_t> list = filter_presets(state);
            // The current preset stays if it passes the filters; otherwise the first match
            // replaces it, so typing a search and keeping takes the top hit.
            if (list.empty() || std::find(list.begin(), list.end(), c) != list.end()) return {};
            return load(list.front());
          },
          [&](const M::Select& m) { return load(m.preset); },
          [&](const M::Step& m) { return step(state, m.forward, c); },
          [&](const M::SetType& m) -> PresetBrowserResult {
            state.type_filter = m.type;
            return {};
          },
          [&](const M::ToggleCharacter& m) -> PresetBrowserResult {
            // Checked before the shift: a bit past the character tags would shift out of the mask.
            if (m.bit < kPresetCharacterCount) state.character_mask ^= static_cast<uint16_t>(1u << m.bit);
            return {};
          },
          [&](const M::ClearFilters&) -> PresetBrowserResult {
            state.search.clear();
            state.character_mask = 0;
            state.type_filter = kAllTypes;
            return {};
          },
      },
      message.v);
}

// Sorting first makes the pass for each type pick its indices in ascending order. Duplicates in
// the input are kept.
std::vector<uint8_t> collect_preset_ids(const std::vector<uint8_t>& presets) {
  std::vector<uint8_t> sorted = presets;
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint8_t> out;
  out.reserve(sorted.size());
  for (uint8_t t = 0; t < kPresetTypeCount; ++t)
    for (const uint8_t p : sorted)
      if (preset_type(p) == t) out.push_back(p);
  return out;
}

std::vector<uint8_t> filter_presets(const PresetBrowserState& state) { return filtered(state, true); }
std::vector<uint8_t> filter_presets_any_type(const PresetBrowserState& state) { return filtered(state, false); }

PresetType preset_type_of(uint8_t index) { return static_cast<PresetType>(preset_type(index)); }

std::vector<std::string_view> character_names(uint16_t mask) {
  std::vector<std::string_view> out;
  // Stops at the last named tag, so higher bits are ignored. A mask of 9 gives Bright and
  // Sustained.
  for (std::size_t b = 0; b < kPresetCharacterCount; ++b)
    if (mask & (1u << b)) out.push_back(kPresetCharacterNames[b]);
  return out;
}

}  // namespace dravik
