#pragma once
// The Mod page: the four sources with editors of their own (Env 1 and Env 2 with their envelope
// editors, LFO 1 and LFO 2 with their previews, sync and delay) in a row of tiles, and under them
// the routing tile: "{n} / 8 slots", "+ Add" (disabled at 8 routes), the routing list in two
// columns of four rows (always the height of four rows) and the "Play" group (Bend, Vel sens,
// Vel curve). Every message is a ModulationMessage sent as GuiMessage::Modulation; the knobs'
// gestures travel as its Param.
//
// Test names: "source_tiles", "routing_tile", "route_count", "add_route", "routing_list",
// "play_group", "play_knob_<i>" (0..2); the panels' and the routing list's own names inside.
#include <cstddef>
#include <string>

#include "src/editor/messages.hpp"
#include "ui/widget.hpp"

namespace tolvar {

struct TolvarGui;

// "{n} / 8 slots".
std::string route_count_text(std::size_t active);

ui::Element<GuiMessage> mod_page(const TolvarGui& gui);

}  // namespace tolvar
