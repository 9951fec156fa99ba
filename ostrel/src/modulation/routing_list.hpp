#pragma once
// The routing list of the Mod page: one editable row per route (bypass badge, source, destination
// and via pickers, amount slider and text, polarity toggle, remove button) in columns of fixed
// height. Everything is sent as ModulationMessage: one-shot gestures as Param, the slider's own
// Begin/Set/End, RemoveRoute, HoverRow and UnhoverRow. Rows are read from the slot parameters on
// every build and named by slot index ("routing_row_<k>"), not by position.
//
//   routing_rows(4, state, slots, {0, 1, 3, 5})   one column of rows
//   routing_columns(state, slots)                 the active slots in two such columns, or a hint
//   routing_row_look(slot)                        what a row shows, as data
//   target_choices / via_choices                  the pickers' option lists
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/src/gestures.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "ui/widget.hpp"

namespace ostrel {

inline constexpr float kRoutingRowHeight = 24.0f;

// What one row shows, from its slot's parameters (out-of-range values read as for a snapshot).
struct RoutingRowLook {
  uint8_t source = 0;
  uint8_t destination = 0;         // 0: the slot is free
  uint8_t via = 0;                 // a ModVia value: 0 none, v source v - 1
  float amount = 0.0f;
  bool flip = false;
  bool bypass = false;
  bool both_ways = false;          // the source is bipolar XOR flip
  ui::Color colour;                // the source's colour, HINT_GREY while bypassed
  ui::Color code_colour;           // HINT_GREY while bypassed, else TEXT_DIM
  ui::Color amount_colour;         // HINT_GREY while bypassed, else TEXT
  std::string_view code;           // "E1" … "PL"
  std::string amount_text;         // format_route_amount
  std::string_view polarity;       // "±" or "+"
  std::string_view bypass_hint;    // the badge's tooltip
  std::string_view polarity_hint;  // the polarity toggle's tooltip
};
RoutingRowLook routing_row_look(const dravik::ModSlotParams& slot);

// The integers of [start, end) in 1..32, ascending.
std::vector<uint8_t> target_choices(uint8_t start, uint8_t end);
// The ModVia values of [start, end), ascending: 0 (none) and those whose source v - 1 is listed.
std::vector<uint8_t> via_choices(std::span<const uint8_t> sources, uint8_t start, uint8_t end);

// A column of full width and the fixed height of `rows_per_column` rows, one row per slot index
// (each below 8). `end_when_gone` receives the End of an amount drag whose row goes away.
ui::Element<ModulationMessage> routing_rows(std::size_t rows_per_column, const ModulationUiState& state,
                                            ModSlots& slots, std::span<const std::size_t> indices,
                                            GoneSink end_when_gone = {});

// The Mod page's routing list: the active slots, the first four in one routing_rows column and the
// rest in a second, a vertical rule between them (spacing ui_px_12); with no route, the text that
// says how to make one, in the same height. Test names "routing_column_0/1", "routing_empty".
ui::Element<ModulationMessage> routing_columns(const ModulationUiState& state, ModSlots& slots,
                                               GoneSink end_when_gone = {});

}  // namespace ostrel
