#pragma once
// The Main page: everything that shapes one note. A top row of Excite (exciter, excitation
// preview, the exciter's knobs, strike and pickup), the Modes card (the modes plot under the
// Modes header) and Out (spread, pickup mix, gain, the output's clip chip), over a bottom row of
// Resonator (shape, form, material, count, stiffness, tone, detune), Loud hits (crash and glide)
// and Ring (the ring graph, the decay and attack knobs). Pointer areas around the knobs of one
// group tell the editor which group is hovered; the modes plot, its caption and the ring graph
// show it.
//
//   main_page_view(gui)        the page, rebuilt from the parameters and the editor on every pass
//   exciter_choice(params)     the exciter index the page shows (8 and above read as Impulse)
//   first_exciter_label(i)     the label of the first Excite knob, which follows the exciter
//   main_page_disabled(params) which knobs are dimmed and deaf to the pointer
//
// Test names: the sections "excite_section", "modes_card", "out_section", "resonator_section",
// "loud_hits_section", "ring_section"; the rows "top_row", "bottom_row"; each knob "knob_<id>"
// by its parameter's identifier ("knob_hardness", "knob_mode_count", ...); the drop-downs
// "pick_exciter", "pick_shape", "pick_material"; the displays "excite_graph",
// "strike_pickup_graph", "ring_graph", "modes_plot"; the clip chips "clip_voices", "clip_output";
// the pointer areas "hover_<what they hold>": strike, pickup, pickup_mix, shape, count,
// stiffness, tone, detune, crash, decay, attack.
#include <cstdint>
#include <string_view>

#include "src/editor/messages.hpp"
#include "ui/ui.hpp"

namespace tolvar {

class TolvarParams;
struct TolvarGui;

// The exciter index as the page reads it: the current value, 8 and above counting as 0.
uint8_t exciter_choice(const TolvarParams& params);

// "Hardness", "Hardness", "Pick", "Pressure", "Rough", "Reed", "Breath", "Length" by exciter index;
// any other index reads as Impulse's.
std::string_view first_exciter_label(uint8_t exciter);

struct MainPageDisabled {
  bool vel_hardness = false;     // Pluck, Bow, Scrape, Reed, Air
  bool mass_and_flam = false;    // every exciter but Mallet
  bool colour = false;           // Mallet, Pluck, Bow, Scrape, Reed
  bool crash_threshold = false;  // while "crash" is at most 1e-6
  bool glide_time = false;       // while "glide" is at most 1e-6
  friend bool operator==(const MainPageDisabled&, const MainPageDisabled&) = default;
};
MainPageDisabled main_page_disabled(const TolvarParams& params);

// The page; reads the editor, writes nothing.
ui::Element<GuiMessage> main_page_view(const TolvarGui& gui);

}  // namespace tolvar
