#pragma once
// The editor panels of the modulation sources that have parameters of their own, as the Mod
// page's source tiles hold them, and the small pieces other panels share with them.
//
//   envelope_panel(env, colour, 44, 36)   the envelope editor above Attack, Decay, Sustain, Release
//   lfo_panel(lfo, colour)                the LFO preview above the shape picker, Rate (with Sync)
//                                         and Delay
//   lfo_rate_row(lfo, sync, label, d)     an LFO's rate knob (the division knob while synced) and
//                                         its "Sync" toggle
//   sync_rate_control(sync)               the "Sync" toggle of any tempo-syncable rate: "Hz" <-> "1/4"
//   lfo_shape_icons(first, end)           the shape picker's icon options
//   lfo_shape_value, shape_preview_wave   the icons' waveforms (LFO shapes; the effects' sine and
//                                         triangle switch)
//
// Every control publishes ParamMessages. The panels keep nothing: the synced look (division knob,
// lit toggle) and the preview's rate are read from the parameters at each build. The sink given
// to a panel receives the End of a drag open in it when it goes away (page changed, window
// closed); pass the editor's.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "dravik/src/params/env.hpp"
#include "dravik/src/params/lfo.hpp"
#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/widgets/segmented.hpp"
#include "ui/widget.hpp"

namespace ostrel {

inline constexpr float kSourceEditorHeight = 44.0f;
inline constexpr float kSourceKnobDiameter = 36.0f;
// The division the "Sync" toggle turns a free rate into ("1/4").
inline constexpr uint8_t kSyncToggleDivision = 5;

using PanelElement = ui::Element<dravik::ParamMessage>;

// A column (spacing ui_px_12): the envelope editor (fill × editor height, in the colour) above a
// row of the four knobs (diameter d, in the accent) spread over the width.
PanelElement envelope_panel(dravik::EnvParams& env, ui::Color colour, float editor_height, float knob_diameter,
                            const GoneSink& end_when_gone = {});
// The Mod page's sizes: editor 44 high, knobs of 36.
PanelElement envelope_panel_shim(dravik::EnvParams& env, ui::Color colour, const GoneSink& end_when_gone = {});

// A column (spacing ui_px_12): the preview (fill × 44) at the effective rate (the division's at 120
// beats per minute while synced, else the rate), above a row (spacing ui_px_12, centred) of the
// shape picker (three columns, rows of 20), the rate row and, when the group has one, Delay.
PanelElement lfo_panel(dravik::LfoParams& lfo, ui::Color colour, const GoneSink& end_when_gone = {});
// The rate the preview of an LFO shows, Hz.
float lfo_effective_rate(const dravik::LfoParams& lfo);

// The rate knob (the division knob while `sync` holds a division 1..12) with the label; with a sync
// parameter, beside it (spacing 2) the toggle, lowered by d / 2 − 11 to line up with the knob's face.
PanelElement lfo_rate_row(dravik::LfoParams& lfo, host::EnumParam* sync, std::string_view label, float diameter,
                          const GoneSink& end_when_gone = {});

// Whether the toggle shows synced: the unmodulated division is 1..12.
bool sync_toggle_on(const host::EnumParam& sync);
// "Sync" in Geist Mono 9.5, lit while synced; a press publishes one SetOnce to "Hz" when synced,
// else to "1/4".
PanelElement sync_rate_control(host::EnumParam& sync);

// Options for shapes first .. end − 1 (none when end <= first); a shape of 6 or more is shape 0.
std::vector<SegmentOption> lfo_shape_icons(uint8_t first, uint8_t end);
// Shape 0 Sine, 1 Tri, 2 Saw, 3 Rsaw, 4 Square, 5 S&H (steps 0.6, −0.4, 0.9, −0.8) at phase t
// (0..1); another shape is the sine.
float lfo_shape_value(uint8_t shape, float t);
// The effects' shape switch: 1 a triangle (0 up to 1 at a quarter, −1 at three quarters, back to 0),
// anything else sin(2πx); periodic in x.
float shape_preview_wave(uint8_t shape, float x);

}  // namespace ostrel
