#pragma once
// What the preset browser's and preset bar's tests share: the browser state of a fresh editor,
// messages as text for tables, colour checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <variant>
#include <vector>

#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_browser.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace browser_test {

using Msg = dravik::PresetBrowserMessage;

// All factory presets, no filter, closed: the state a new editor window starts with.
inline dravik::PresetBrowserState fresh_state() {
  std::vector<uint8_t> ids(dravik::kPresetCount);
  std::iota(ids.begin(), ids.end(), uint8_t{0});
  return dravik::PresetBrowserState(ids);
}

inline std::string show(const Msg& m) {
  using M = Msg;
  if (const auto* t = std::get_if<M::Toggle>(&m.v)) return "Toggle " + std::to_string(t->preset_at_open);
  if (std::holds_alternative<M::Escape>(m.v)) return "Escape";
  if (const auto* s = std::get_if<M::SetSearch>(&m.v)) return "SetSearch '" + s->text + "'";
  if (std::holds_alternative<M::Keep>(m.v)) return "Keep";
  if (const auto* s = std::get_if<M::Select>(&m.v)) return "Select " + std::to_string(s->preset);
  if (const auto* s = std::get_if<M::Step>(&m.v)) return s->forward ? "Step forward" : "Step back";
  if (const auto* t = std::get_if<M::SetType>(&m.v)) return "SetType " + std::to_string(t->type);
  if (const auto* c = std::get_if<M::ToggleCharacter>(&m.v)) return "ToggleCharacter " + std::to_string(c->bit);
  if (std::holds_alternative<M::ClearFilters>(m.v)) return "ClearFilters";
  return "?";
}
inline std::vector<std::string> shown(const std::vector<Msg>& messages) {
  std::vector<std::string> out;
  for (const Msg& m : messages) out.push_back(show(m));
  return out;
}

// Within `tolerance` per channel of the colour (8-bit, opaque).
inline ::testing::AssertionResult near_colour(editor_support::Rgba8 got, ui::Color want, int tolerance = 12) {
  const int r = static_cast<int>(want.r * 255.0f + 0.5f), g = static_cast<int>(want.g * 255.0f + 0.5f),
            b = static_cast<int>(want.b * 255.0f + 0.5f);
  if (std::abs(got.r - r) <= tolerance && std::abs(got.g - g) <= tolerance && std::abs(got.b - b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                       << ") is not near (" << r << ", " << g << ", " << b << ")";
}

}  // namespace browser_test
