/*
 * Draws the basic shapes, surfaces and texts of the interface through a ui::Renderer, keeping
 * nothing between calls. Fills all end in quad(), while strokes collect a Box around their points
 * and go through stroke_in_frame(), which records the path in a frame just large enough for it.
 * Composite surfaces layer several quads, so the order of their calls decides what lies on top.
 * Coordinates are in pixels with y growing downwards, and some surfaces also paint one pixel row
 * below the rectangle they are given.
 */
#include "ostrel/src/draw.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dravik/src/effects/chorus.hpp"

namespace ostrel {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr double kTwoPiD = 6.28318530717958647692;
// One ring step is 360 / 48 = 7.5 degrees. draw_shape_icon uses the same number for its segments.
constexpr int kRingSteps = 48;
constexpr ui::Color kTransparentBlack{0, 0, 0, 0};

// Unsnapped, so that half-pixel coordinates land where the callers put them.
void quad(ui::Renderer& r, const ui::Rect& rect, float radius, const ui::Background& bg, ui::Shadow shadow = {},
          ui::Border border = {}) {
  // Replaces any radius in the border passed in, so the fill and its border share the same
  // corners.
  border.radius = ui::Radius(radius);
  r.fill_quad(ui::Quad(rect, border, shadow, false), bg);
}

// Stop offsets are limited to 0..1 before they are added.
ui::AngleGradient gradient(float angle, std::span<const ui::ColorStop> stops) {
  ui::AngleGradient g(angle);
  for (const ui::ColorStop& s : stops) g.add_stop(std::clamp(s.offset, 0.0f, 1.0f), s.color);
  return g;
}

// The points' box, leaving out coordinates that are not numbers.
struct Box {
  // The box starts inside out, so the first real coordinate sets both ends. If none arrives the
  // extent is not finite, which stroke_in_frame turns into size 0.
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
  float x1 = -std::numeric_limits<float>::infinity(), y1 = x1;
  void add(ui::Point p) {
    if (!std::isnan(p.x)) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    if (!std::isnan(p.y)) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
};

// Strokes the path through a frame sized to the box grown by the stroke's reach. The frame
// records the path in its own coordinates, so the box's corner is taken off and put back.
void stroke_in_frame(ui::Renderer& r, const Box& box, float width,
                     const std::function<void(ui::Frame&, ui::Vector)>& record) {
  // Half the stroke lies on each side of the path, plus one pixel of margin. With width 2 the
  // reach is 2: points from x 10 to 20 give a frame at 8 that is 14 wide, and x 10 is recorded as
  // 2.
  float reach = std::isfinite(width) ? std::abs(width) / 2 + 1 : 1;
  float ox = std::isfinite(box.x0) ? box.x0 - reach : 0, oy = std::isfinite(box.y0) ? box.y0 - reach : 0;
  float w = std::isfinite(box.x1 - box.x0) ? box.x1 - box.x0 + 2 * reach : 0;
  float h = std::isfinite(box.y1 - box.y0) ? box.y1 - box.y0 + 2 * reach : 0;
  ui::Frame frame({w, h});
  record(frame, {ox, oy});
  r.draw_frame(frame, {ox, oy});
}

ui::Stroke round_stroke(float width, ui::Color color) {
  return ui::Stroke(color, width).with_cap(ui::LineCap::Round).with_join(ui::LineJoin::Round);
}

// An empty list must stop here because the path starts from points[0].
void stroke_points(ui::Renderer& r, std::span<const ui::Point> points, float width, ui::Color color) {
  if (points.empty()) return;
  Box box;
  for (ui::Point p : points) box.add(p);
  stroke_in_frame(r, box, width, [&](ui::Frame& f, ui::Vector o) {
    ui::PathBuilder b;
    b.move_to(points[0] - o);
    for (size_t i = 1; i < points.size(); ++i) b.line_to(points[i] - o);
    f.stroke(b.build(), round_stroke(width, color));
  });
}

// The shade inside the top of a surface: black at `alpha` fading to transparent 3 pixels down,
// never lower than half the height. Below that the gradient is transparent, so only a band at the
// top is composited: the same pixels for a fraction of the work on a large surface.
void fill_top_shade(ui::Renderer& r, const ui::Rect& rc, float radius, float alpha) {
  // The stop is 3 pixels as a share of the height: 0.03 for height 100, with a band of 4. A height
  // of 4 would give 0.75 and is held at 0.5.
  float stop = std::min(3.0f / std::max(rc.height, 1.0f), 0.5f);
  ui::AngleGradient shade = vertical_gradient({{0.0f, ui::Color{0, 0, 0, alpha}}, {stop, kTransparentBlack}});
  float band = stop * rc.height + 1;
  // A band as tall as the surface saves nothing, so it is filled directly: height 2 gives a band
  // of 2. The negated test also sends a NaN height this way.
  if (!(band < rc.height)) {
    quad(r, rc, radius, shade);
    return;
  }
  // The layer only clips; the quad keeps its full rectangle so that corners and gradient do not
  // change. One extra pixel at the left, right and top leaves room for soft edges.
  r.with_layer(ui::Rect(rc.x - 1, rc.y - 1, rc.width + 2, band + 1), [&] { quad(r, rc, radius, shade); });
}

}  // namespace

// --- Plain fills -------------------------------------------------------------------------------

void fill_rect(ui::Renderer& r, const ui::Rect& rect, ui::Color color) { quad(r, rect, 0, color); }

void fill_rounded_rect(ui::Renderer& r, const ui::Rect& rect, float radius, ui::Color color) {
  quad(r, rect, radius, color);
}

// A square whose corner radius is half its side is a circle.
void fill_circle(ui::Renderer& r, float cx, float cy, float radius, ui::Color color) {
  quad(r, ui::Rect(cx - radius, cy - radius, 2 * radius, 2 * radius), radius, color);
}

// y is the middle of the line: y 10 covers 9.5 to 10.5, so a half-pixel y such as 10.5 fills
// exactly one pixel row.
void fill_hline(ui::Renderer& r, float x, float y, float width, ui::Color color) {
  quad(r, ui::Rect(x, y - 0.5f, width, 1), 0, color);
}

// x is the middle of the line, but y is its upper end.
void fill_vline(ui::Renderer& r, float x, float y, float height, ui::Color color) {
  quad(r, ui::Rect(x - 0.5f, y, 1, height), 0, color);
}

// --- Strokes -----------------------------------------------------------------------------------

void stroke_line(ui::Renderer& r, float x0, float y0, float x1, float y1, float width, ui::Color color) {
  const ui::Point points[2] = {{x0, y0}, {x1, y1}};
  stroke_points(r, points, width, color);
}

// Takes over the caller's points and frees them on return; use stroke_point_list to keep them.
void stroke_polyline(ui::Renderer& r, std::vector<ui::Point>&& points, float width, ui::Color color) {
  std::vector<ui::Point> owned = std::move(points);
  stroke_points(r, owned, width, color);
}

void stroke_point_list(ui::Renderer& r, std::span<const ui::Point> points, float width, ui::Color color) {
  stroke_points(r, points, width, color);
}

// Draws the steps first to last, both included, clockwise from 3 o'clock. Step 12 is at the
// bottom, and 0 to 48 closes the circle because step 48 falls on step 0.
void stroke_ring(ui::Renderer& r, int first, int last, float cx, float cy, float radius, float width,
                 ui::Color color) {
  if (last < first) return;
  std::vector<ui::Point> points;
  // The 64-bit arithmetic keeps the count from overflowing, and the 64-bit loop counter can pass a
  // last equal to the largest int.
  points.reserve(static_cast<size_t>(static_cast<int64_t>(last) - first + 1));
  for (int64_t k = first; k <= last; ++k) {
    double a = kTwoPiD * static_cast<double>(k) / kRingSteps;
    points.push_back({cx + radius * static_cast<float>(std::cos(a)), cy + radius * static_cast<float>(std::sin(a))});
  }
  stroke_points(r, points, width, color);
}

// Angles are in radians and may come in either order. From 0 to pi/2 becomes -pi/2 to 0 for the
// path: the quarter from the top to the right.
ui::Path arc_path(float cx, float cy, float radius, float a, float b) {
  // The path's angles run clockwise from 3 o'clock; ours from 12 o'clock.
  float lo = std::min(a, b), hi = std::max(a, b);
  return ui::PathBuilder().arc({cx, cy}, radius, lo - kPi / 2, hi - kPi / 2).build();
}

void stroke_arc(ui::Renderer& r, float cx, float cy, float radius, float a, float b, float width, ui::Color color) {
  // The whole circle's box is used whatever the angles, which bounds any arc without working out
  // its extremes.
  Box box;
  box.add({cx - radius, cy - radius});
  box.add({cx + radius, cy + radius});
  stroke_in_frame(r, box, width, [&](ui::Frame& f, ui::Vector o) {
    f.stroke(arc_path(cx - o.x, cy - o.y, radius, a, b), round_stroke(width, color));
  });
}

// Plots a one-pole low-pass response with one point per pixel column, for i from first up to but
// not including end. n is the number of columns for the full frequency range, so part of the curve
// can be drawn at the same scale.
void stroke_lowpass_curve(ui::Renderer& r, int first, int end, int n, float cutoff, float left, float top,
                          float height, float width, ui::Color color) {
  if (end <= first || n <= 0) return;
  constexpr float kRate = 48000.0f;
  std::vector<ui::Point> points;
  points.reserve(static_cast<size_t>(static_cast<int64_t>(end) - first));
  for (int64_t i = first; i < end; ++i) {
    // Logarithmic axis: i = 0 is 100 Hz, i = n/2 about 1414 Hz and i = n 20000 Hz.
    float f = 100.0f * std::pow(200.0f, static_cast<float>(i) / static_cast<float>(n));
    float m = dravik::one_pole_lowpass_magnitude(cutoff, f, kRate);
    // Attenuation as a share of 24 dB: magnitude 1 gives 0, 0.5 about 0.25, and 24 dB or more
    // gives 1. The lower limit on m keeps the logarithm finite at magnitude 0.
    float a = std::clamp(-20.0f * std::log10(std::max(m, 0.000001f)) / 24.0f, 0.0f, 1.0f);
    // No attenuation lies 8 below the top, full attenuation 14 above the bottom.
    points.push_back({left + 6 + static_cast<float>(i), top + 8 + a * (height - 22)});
  }
  stroke_points(r, points, width, color);
}

void draw_shape_icon(ui::Renderer& r, float cx, float cy, float w, float h, const std::function<float(float)>& shape,
                     ui::Color color) {
  // Calling an empty std::function would throw.
  if (!shape) return;
  constexpr float kWidth = 1.5f;
  float x0 = cx - w / 2;
  // Shape values outside -1..1 are cut off, and the sign is turned so that +1 is at the top of the
  // icon.
  auto v = [&](float t) { return cy - (h / 2) * std::clamp(shape(t), -1.0f, 1.0f); };
  ui::Point pts[kRingSteps + 1];
  pts[0] = {x0, v(0.0f)};
  Box box;
  box.add(pts[0]);
  for (int i = 1; i <= kRingSteps; ++i) {
    float t = static_cast<float>(i) / kRingSteps;
    // The last sample is taken just short of 1, so a shape that wraps there shows its end value
    // instead of jumping back to its start. Its x still reaches the right edge.
    pts[i] = {x0 + t * w, v(std::min(t, 0.9999f))};
    box.add(pts[i]);
  }
  stroke_in_frame(r, box, kWidth, [&](ui::Frame& f, ui::Vector o) {
    // Each segment is a stroke of its own; the round caps cover the joints.
    for (int i = 1; i <= kRingSteps; ++i)
      f.stroke(ui::Path::line(pts[i - 1] - o, pts[i] - o), round_stroke(kWidth, color));
  });
}

// --- Gradients and colours ---------------------------------------------------------------------

ui::AngleGradient horizontal_gradient(std::span<const ui::ColorStop> stops) { return gradient(kPi / 2, stops); }
// The span views the list's temporary array, which is enough because gradient() adds the stops
// before it returns.
ui::AngleGradient horizontal_gradient(std::initializer_list<ui::ColorStop> stops) {
  return gradient(kPi / 2, std::span<const ui::ColorStop>(stops.begin(), stops.size()));
}
// Offset 0 is at the top and 1 at the bottom; the surfaces below rely on this direction.
ui::AngleGradient vertical_gradient(std::span<const ui::ColorStop> stops) { return gradient(kPi, stops); }
ui::AngleGradient vertical_gradient(std::initializer_list<ui::ColorStop> stops) {
  return gradient(kPi, std::span<const ui::ColorStop>(stops.begin(), stops.size()));
}

// Blends alpha like the colour channels: 0.2 to 0.6 at t 0.25 gives 0.3. A t outside 0..1 gives
// the nearer end.
ui::Color lerp_color(ui::Color a, ui::Color b, float t) {
  t = std::fmin(std::fmax(t, 0.0f), 1.0f);  // fmax: a NaN t becomes 0
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// --- Composite surfaces ------------------------------------------------------------------------

void draw_display_well(ui::Renderer& r, const ui::Rect& rc) {
  const ui::Color fill = ui::Color::rgb8(10, 11, 13), edge = ui::Color::rgb8(5, 5, 6);
  quad(r, rc, 4, fill, {}, ui::Border{edge, 1, {}});
  float ih = std::max(rc.height - 2, 0.0f);
  // The shade stays inside the 1-pixel border, hence the inset of 1 and the radius of 3 instead of
  // 4.
  fill_top_shade(r, ui::Rect(rc.x + 1, rc.y + 1, std::max(rc.width - 2, 0.0f), ih), 3, 0.55f);
  // A faint light line just below the well, outside rc, shortened by the corner radius at both
  // ends: a well 100 wide gets a line of 92.
  quad(r, ui::Rect(rc.x + 4, rc.y + rc.height, std::max(rc.width - 8, 0.0f), 1), 0, ui::Color{1, 1, 1, 0.07f});
}

// o scales the alpha of every layer, so the panel fades as a whole.
void draw_raised_panel(ui::Renderer& r, const ui::Rect& rc, float radius, float o) {
  quad(r, rc, radius, ui::Color::rgb8(14, 15, 17, o));
  fill_top_shade(r, rc, radius, 0.55f * o);
  // The light line below skips the rounded corners: radius 8 on width 100 leaves 84. Limiting k to
  // half the width keeps its start within a narrow panel.
  float k = std::min(radius, rc.width / 2);
  quad(r, ui::Rect(rc.x + k, rc.y + rc.height, std::max(rc.width - 2 * k, 0.0f), 1), 0,
       ui::Color{1, 1, 1, 0.07f * o});
}

// Two quads on the same rectangle: the coloured body with its drop shadow, then an overlay that
// lightens the top edge and darkens the bottom one.
void draw_gradient_pill(ui::Renderer& r, const ui::Rect& rc, float radius, ui::Color top, ui::Color bottom,
                        float o) {
  quad(r, rc, radius, vertical_gradient({{0, top.with_alpha(top.a * o)}, {1, bottom.with_alpha(bottom.a * o)}}),
       ui::Shadow{ui::Color{0, 0, 0, 0.45f * o}, {0, 1}, 2});
  // One pixel as a share of the height: 0.05 for height 20, so the overlay's stops are 0, 0.05,
  // 0.95 and 1. Counting the height as at least 2 keeps d at 0.5 or less, so the inner stops
  // cannot cross.
  float d = 1 / std::max(rc.height, 2.0f);
  // Each transparent stop keeps its neighbour's colour, so that a renderer interpolating straight
  // (not premultiplied) colours fades the highlight out instead of greying it.
  quad(r, rc, radius,
       vertical_gradient({{0, ui::Color{1, 1, 1, 0.07f * o}},
                          {std::min(1.0f, d), ui::Color{1, 1, 1, 0}},
                          {std::clamp(1 - d, 0.0f, 1.0f), kTransparentBlack},
                          {1, ui::Color{0, 0, 0, 0.28f * o}}}));
}

// Takes the bottom colour before the top one, the reverse of draw_gradient_pill; swapped arguments
// would still compile.
void draw_lit_cap(ui::Renderer& r, const ui::Rect& rc, float radius, ui::Color bottom, ui::Color top, float o) {
  quad(r, rc, radius, vertical_gradient({{0, top.with_alpha(top.a * o)}, {1, bottom.with_alpha(bottom.a * o)}}));
  fill_top_shade(r, rc, radius, 0.55f * o);
}

// The discs overlap, so the centre is stronger than the rim: 1 - 0.95 * 0.92, about 0.13 against
// 0.05. Both are cut off at clip.
void draw_puck_halo(ui::Renderer& r, const ui::Rect& clip, float x, float y, bool active, ui::Color color) {
  r.with_layer(clip, [&] {
    fill_circle(r, x, y, active ? 39.0f : 30.0f, color.with_alpha(0.05f));
    fill_circle(r, x, y, active ? 26.0f : 20.0f, color.with_alpha(0.08f));
  });
}

// --- Text --------------------------------------------------------------------------------------

void draw_text(ui::Renderer& r, std::string_view text, const ui::Font& font, float size, float x, float y,
               ui::HAlign align, ui::Color color, const ui::Rect& clip) {
  ui::TextRun run;
  run.content = text;  // the renderer lays it out before returning: no copy needed
  run.font = font;
  run.size = size;
  run.line_height = 1.3f;
  // The box is slightly taller than the line, 14 against 13 at size 10. Centring vertically makes
  // y the middle of the text, not its baseline.
  run.bounds = {400, 1.4f * size};
  run.align_x = align;
  run.align_y = ui::VAlign::Center;
  run.wrapping = ui::Wrapping::None;  // always one line
  r.fill_text(run, {x, y}, color, clip);
}

// Counts UTF-8 characters at 0.6 of the size each, without asking the font: "abé" is 4 bytes but 3
// characters, so 18 at size 10. Good for rough layout, not for exact fitting.
float text_width_estimate(std::string_view text, float size) {
  size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;  // continuation bytes belong to a character
  return static_cast<float>(chars) * size * 0.6f;
}

}  // namespace ostrel
