#pragma once
// What the effect displays share besides the point handles:
//
//   kDisplayRate ............ the rate at which a display evaluates an effect's response
//   log_axis_frequency/_position  the logarithmic 20 Hz..20 kHz axis ("100", "1k" and "10k" at
//                             0.23299, 0.56632 and 0.89966 of the width)
//   seconds_since ........... an animated display's time since its state was made
//   draw_display_label ...... a display's single line of text (Geist Mono 9)
#include <algorithm>
#include <cmath>
#include <string_view>

#include "ui/clock.hpp"
#include "ui/geometry.hpp"
#include "ui/renderer.hpp"

namespace ostrel {

inline constexpr float kDisplayRate = 48000.0f;

inline constexpr float kLogAxisLowHz = 20.0f;

// Frequency at position u (not clamped): 20 × 1000^u.
inline float log_axis_frequency(float u) { return kLogAxisLowHz * std::pow(1000.0f, u); }

// Position 0..1 of a frequency; below 20 Hz gives 0, above 20 kHz gives 1.
inline float log_axis_position(float f) {
  const float u = (std::log(std::max(f, kLogAxisLowHz)) - std::log(kLogAxisLowHz)) / std::log(1000.0f);
  return std::clamp(u, 0.0f, 1.0f);
}

// Whole seconds plus nanoseconds / 10^9 from start to the clock's now, as a float; 0 when the
// clock reads earlier than start.
float seconds_since(ui::Instant start);

// One line of "Geist Mono" at size 9, centred vertically on y and aligned on x, clipped to clip.
void draw_display_label(ui::Renderer& r, std::string_view text, float x, float y, ui::HAlign align,
                        ui::Color colour, const ui::Rect& clip);

}  // namespace ostrel
