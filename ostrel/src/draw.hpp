// Drawing operations shared by the widgets, displays and styles, on the toolkit's renderer.
// Coordinates are logical pixels (x right, y down); angles are radians; the renderer applies the
// device scale. Nothing is cached: every call builds its quads and paths anew.
//
//   plain fills ......... fill_rect, fill_rounded_rect, fill_circle, fill_hline, fill_vline
//   strokes ............. stroke_line, stroke_polyline, stroke_point_list, stroke_ring, arc_path,
//                         stroke_arc, stroke_lowpass_curve, draw_shape_icon
//   gradients, colours .. horizontal_gradient, vertical_gradient, lerp_color
//   surfaces ............ draw_display_well, draw_raised_panel, draw_gradient_pill, draw_lit_cap,
//                         draw_puck_halo
//   text ................ draw_text, text_width_estimate
//
// Quads are not snapped to device pixels, so a one-pixel line centred on y = 10 covers 9.5 to 10.5
// at every scale. Strokes have round caps and joins. Some surfaces draw one pixel below the given
// rectangle (the highlight line of the well and the raised panel).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "ui/renderer.hpp"

namespace ostrel {

// --- Plain fills -------------------------------------------------------------------------------

void fill_rect(ui::Renderer& r, const ui::Rect& rect, ui::Color color);
void fill_rounded_rect(ui::Renderer& r, const ui::Rect& rect, float radius, ui::Color color);
// The square (cx − radius, cy − radius, 2 radius, 2 radius) rounded into a disc.
void fill_circle(ui::Renderer& r, float cx, float cy, float radius, ui::Color color);
// The rectangle (x, y − 0.5, width, 1): a one-pixel line centred on y.
void fill_hline(ui::Renderer& r, float x, float y, float width, ui::Color color);
// The rectangle (x − 0.5, y, 1, height): a one-pixel line centred on x.
void fill_vline(ui::Renderer& r, float x, float y, float height, ui::Color color);

// --- Strokes (an empty input draws nothing) ----------------------------------------------------

void stroke_line(ui::Renderer& r, float x0, float y0, float x1, float y1, float width, ui::Color color);
// Move to the first point, line to each following one. Takes the list so that callers build
// their points in one pass without a copy.
void stroke_polyline(ui::Renderer& r, std::vector<ui::Point>&& points, float width, ui::Color color);
// The same for points the caller keeps.
void stroke_point_list(ui::Renderer& r, std::span<const ui::Point> points, float width, ui::Color color);
// The polyline through (cx + radius cos(2πk/48), cy + radius sin(2πk/48)) for k = first .. last
// (inclusive; nothing when last < first). Steps 0..48 close the circle; 0..24 is the lower half,
// from the rightmost point through the bottom.
void stroke_ring(ui::Renderer& r, int first, int last, float cx, float cy, float radius, float width,
                 ui::Color color);
// One circular arc from min(a, b) to max(a, b), both measured clockwise from 12 o'clock; the
// order of a and b does not matter. Returned, not drawn.
ui::Path arc_path(float cx, float cy, float radius, float a, float b);
void stroke_arc(ui::Renderer& r, float cx, float cy, float radius, float a, float b, float width, ui::Color color);
// The attenuation of a one-pole low-pass (at 48 kHz) over n points from 100 Hz (index 0) to
// 20 kHz (index n), for indices first .. end − 1: point i sits at (left + 6 + i,
// top + 8 + a (height − 22)) with a the attenuation / 24 dB clamped to 0..1.
void stroke_lowpass_curve(ui::Renderer& r, int first, int end, int n, float cutoff, float left, float top,
                          float height, float width, ui::Color color);
// A waveform icon: the shape (phase 0..1 to value −1..1, never asked for phase 1 exactly) over a
// box of w × h centred on (cx, cy), as 48 separate segments of width 1.5.
void draw_shape_icon(ui::Renderer& r, float cx, float cy, float w, float h, const std::function<float(float)>& shape,
                     ui::Color color);

// --- Gradients and colours ---------------------------------------------------------------------

// Left (offset 0) to right (offset 1); stops in order, offsets clamped to 0..1, at most eight.
ui::AngleGradient horizontal_gradient(std::span<const ui::ColorStop> stops);
ui::AngleGradient horizontal_gradient(std::initializer_list<ui::ColorStop> stops);
// Top (offset 0) to bottom (offset 1).
ui::AngleGradient vertical_gradient(std::span<const ui::ColorStop> stops);
ui::AngleGradient vertical_gradient(std::initializer_list<ui::ColorStop> stops);
// a + (b − a) × clamp(t, 0, 1) per channel, alpha included; a t that is not a number gives a.
ui::Color lerp_color(ui::Color a, ui::Color b, float t);

// --- Composite surfaces ------------------------------------------------------------------------

// The dark inset background of a display: a radius-4 fill with a 1 px edge, a 3 px shade inside
// its top, and a faint highlight line one pixel below the bottom edge, inset 4 at both ends.
void draw_display_well(ui::Renderer& r, const ui::Rect& rect);
// A dark raised panel at opacity o with a shaded top and a highlight line below it.
void draw_raised_panel(ui::Renderer& r, const ui::Rect& rect, float radius, float opacity);
// A pill from the top colour to the bottom colour with a drop shadow, a one-pixel highlight at the
// top edge and a one-pixel shade at the bottom edge.
void draw_gradient_pill(ui::Renderer& r, const ui::Rect& rect, float radius, ui::Color top, ui::Color bottom,
                        float opacity);
// A lit cap: note the bottom colour comes first.
void draw_lit_cap(ui::Renderer& r, const ui::Rect& rect, float radius, ui::Color bottom, ui::Color top,
                  float opacity);
// Two faint discs about a pad's puck (larger while active), clipped to the pad.
void draw_puck_halo(ui::Renderer& r, const ui::Rect& clip, float x, float y, bool active, ui::Color color);

// --- Text --------------------------------------------------------------------------------------

// One line of text, line height 1.3 × size, its line box centred vertically on y; x is its left
// end, centre or right end by the alignment. The clip may be infinite (no clip).
void draw_text(ui::Renderer& r, std::string_view text, const ui::Font& font, float size, float x, float y,
               ui::HAlign align, ui::Color color, const ui::Rect& clip);
// Characters (Unicode scalar values, not bytes) × size × 0.6: texts are never measured.
float text_width_estimate(std::string_view text, float size);

}  // namespace ostrel
