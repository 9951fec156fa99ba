#pragma once
// What the effect displays share besides the point handles:
//
//   kDisplayRate ............ the rate at which a display evaluates an effect's response
//   log_axis_frequency/_position  the logarithmic 20 Hz..20 kHz axis ("100", "1k" and "10k" at
//                             0.23299, 0.56632 and 0.89966 of the width)
//   seconds_since ........... an animated display's time since its state was made
//   draw_display_label ...... a display's single line of text (Geist Mono 9)
//   DisplayLabel ............ such a line kept in a display's scene, drawn by draw_display_labels
//   thin_curve .............. a one-point-per-pixel curve with the points a stroke does not need
//   fill_rects .............. many rectangles (a curve's shade columns) filled as one shape
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// One line of a display's text as its scene keeps it, so that tests read what is drawn where.
struct DisplayLabel {
  std::string text;
  ui::Point at;  // the left end, centre or right end of the line (by align), centred vertically
  ui::HAlign align = ui::HAlign::Left;
  ui::Color colour;
  friend bool operator==(const DisplayLabel&, const DisplayLabel&) = default;
};

void draw_display_labels(ui::Renderer& r, std::span<const DisplayLabel> labels, const ui::Rect& clip);

// A stroke costs in proportion to its segments, and a display's curves have one point per pixel
// or two. This keeps the first and last points and every point that the straight line between
// its kept neighbours would miss by more than `tolerance` (logical pixels, measured vertically),
// so the stroke looks the same with far fewer segments. The x coordinates should grow from point
// to point; a point where they do not (or that is not a number) is kept, as is the one before it.
inline constexpr float kThinCurveTolerance = 0.05f;
std::vector<ui::Point> thin_curve(std::span<const ui::Point> points, float tolerance = kThinCurveTolerance);

// The rectangles filled in one colour as one shape (rectangles that touch side by side outlined
// together): one rasterisation for all of them, and no seams where neighbours touch.
void fill_rects(ui::Renderer& r, std::span<const ui::Rect> rects, ui::Color colour);

}  // namespace ostrel
