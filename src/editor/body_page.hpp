#pragma once
// The Body page: the body filter that colours every voice (type, Amount, Size, Damping, Track)
// and the feedback loop that returns the output into the exciter (polarity, mode, Amount with its
// modulation ring, High pass, Low pass, Drive, Delay or Ratio, Comb) with its frequency shifter
// (Shift, Time, Lower), side by side in one row 180 high at every UI scale.
//
// The body knobs are dimmed and inert while the body is Off, the loop and shift knobs (all but
// Amount) while the loop amount is 0; the fifth loop knob is Delay in Free mode and Ratio in
// Lock mode, in the same place. Everything is read from the parameters at each build.
// Hovering the Body cell sends HoverEnter / HoverLeave with the Body section.
//
// Test names: "body_cell", "loop_cell", "body_type", "loop_polarity", "loop_mode", the knobs
// "body_knob_<i>" (0..3), "loop_knob_<i>" (0..5), "shift_knob_<i>" (0..2).
#include <array>
#include <string_view>

#include "src/editor/messages.hpp"
#include "ui/widget.hpp"

namespace tolvar {

// The segmented controls' options, in the parameters' order.
inline constexpr std::array<std::string_view, 6> kBodyTypeOptions{"Off", "Wood", "Metal", "Glass", "Card", "Tube"};
inline constexpr std::array<std::string_view, 2> kLoopPolarityOptions{"+", "\u2212"};
inline constexpr std::array<std::string_view, 2> kLoopModeOptions{"Free", "Lock to pitch"};

struct TolvarGui;
class TolvarParams;

// The body type is Off (or a value outside the types).
bool body_is_off(const TolvarParams& params);
// The loop amount is at most 0.000001.
bool loop_is_off(const TolvarParams& params);

ui::Element<GuiMessage> body_page(const TolvarGui& gui);

}  // namespace tolvar
