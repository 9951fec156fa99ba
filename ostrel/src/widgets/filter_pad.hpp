#pragma once
// The Filter effect's display: the filter's magnitude over the logarithmic 20 Hz..20 kHz axis
// (+12 dB at the top, −48 dB at the bottom) with one handle on the curve at the cutoff. Dragging
// the handle sideways sets the cutoff (absolutely, following the pointer); dragging it up or down
// changes the resonance relative to the press, 160 px for the whole range. A double click resets
// both. The handle is kept inside the pad, so a notch or a strongly resonant filter, whose level
// at the cutoff lies far off the scale, can still be grabbed.
#include <cstdint>
#include <vector>

#include "ui/geometry.hpp"

namespace ostrel {

// The plot inside the pad's well: 8 px in from every side, at least 1 px each way.
struct FilterPadArea {
  float left = 0, top = 0, width = 1, height = 1;
  float bottom() const { return top + height; }
};

FilterPadArea filter_pad_area(const ui::Rect& bounds);

// The display's model of the filter: linear magnitude at frequency f (Hz) for the mode
// (0 low-pass, 1 high-pass, 2 band-pass, 3 notch; others as low-pass), cutoff (Hz, at least 20)
// and resonance (0..1, Q from 0.5 to 20).
float filter_magnitude(uint8_t mode, float cutoff, float resonance, float f);

// Its level in dB, floored at −180 dB.
float filter_level_db(uint8_t mode, float cutoff, float resonance, float f);

// Vertical position of a level in the area, not clamped.
float filter_level_y(const FilterPadArea& area, float db);

// Horizontal position of a frequency in the area (clamped to its edges).
float filter_frequency_x(const FilterPadArea& area, float f);

// The curve: one point per pixel column, levels clamped to the area.
std::vector<ui::Point> filter_curve(const FilterPadArea& area, uint8_t mode, float cutoff, float resonance);

// The handle: on the curve at the cutoff, its height clamped into the area.
ui::Point filter_handle_point(const FilterPadArea& area, uint8_t mode, float cutoff, float resonance);

// What a drag to pointer position p sets, as normalised-range inputs: the cutoff in Hz from the
// pointer's x, and the resonance (0..1) from the press's y and resonance.
float filter_drag_cutoff(const FilterPadArea& area, ui::Point p);
float filter_drag_resonance(float start_y, float start_resonance, ui::Point p);

}  // namespace ostrel
