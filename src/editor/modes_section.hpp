#pragma once
// The header of the modes display and the target chips of the two modulation destinations that
// have no knob: the note's pitch and its stereo position. A chip shows one stripe per route that
// reaches it, in the route's source colour; a click toggles the armed source's route, and it
// lights up like the ring-wrapped knobs.
//
//   modes_section(gui)        "MODES", the Pitch chip and "{count} modes · ↑ rings longer · → higher"
//   modes_controls(gui, t)    the chip of destination t (1 Pitch, 8 Pan; any other: no label)
//
// Test names: "modes_chip_<t>" (the chip box), "modes_stripe_<t>" (each stripe, in route order),
// "modes_label_<t>" (its label), "modes_caption".
#include <cstdint>
#include <string>

#include "src/editor/messages.hpp"
#include "ui/ui.hpp"

namespace tolvar {

struct TolvarGui;

// The caption of the modes header for a "mode_count" value.
std::string modes_caption(int32_t mode_count);

ui::Element<GuiMessage> modes_section(const TolvarGui& gui);
ui::Element<GuiMessage> modes_controls(const TolvarGui& gui, uint8_t destination);

}  // namespace tolvar
