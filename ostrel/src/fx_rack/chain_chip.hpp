#pragma once
// One chip of the effect chain on the FX page: the drag handle, the effect's On toggle, its name,
// its Mix knob and the mix value, in a frame that shows the selected effect and the drop target.
// A press on the chip (not one the toggle or the knob takes) grabs the effect; entering and
// leaving the chip move the drop position; the toggle's and knob's gestures pass through as
// FxRackMessage::Param. A Mix drag still open when the chip leaves the view sends its End to
// `end_when_gone`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dravik/src/params/fx.hpp"
#include "ostrel/src/fx_rack/rack_state.hpp"
#include "ostrel/src/gestures.hpp"
#include "ui/ui.hpp"

namespace ostrel {

// By FxKind.
inline constexpr std::array<std::string_view, 8> kFxChipNames{"Filter", "Distortion", "Chorus", "Flanger",
                                                              "Delay",  "Reverb", "EQ", "Rotary"};

// The effect's Mix parameter.
host::FloatParam& fx_mix_param(dravik::FxParams& fx, dravik::FxKind kind);

// The chip of `slot` (0..7), holding `effect`. Its parts are named for tests: "fx_chip_<slot>"
// (the frame), and inside it "fx_chip_handle", "fx_chip_toggle", "fx_chip_name", "fx_chip_knob",
// "fx_chip_value".
ui::Element<FxRackMessage> fx_chain_chip(const FxRackState& state, std::size_t slot, uint8_t effect,
                                         dravik::FxParams& fx, const GoneSink& end_when_gone = {});

}  // namespace ostrel
