#include "ostrel/src/widgets/flanger_comb.hpp"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <numbers>

#include "dravik/src/check.hpp"
#include "dravik/src/effects/chorus.hpp"
#include "dravik/src/effects/delay.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"

namespace ostrel {
namespace {

constexpr float kDbFloorMagnitude = 1e-6f;

// The log-axis curves share their vertical scale: +6 dB at the top, −36 dB at the bottom.
std::vector<ui::Point> log_axis_curve(const ui::Rect& plot, const std::function<float(float)>& db_at,
                                      uint32_t begin, uint32_t end, uint32_t step) {
  TOLVAR_CHECK(step > 0, "curve step must be positive");
  std::vector<ui::Point> points;
  if (end > begin) points.reserve((end - begin + step - 1) / step);
  for (uint32_t px = begin; px < end; px += step) {
    const float u = plot.width > 0.0f ? std::clamp(static_cast<float>(px) / plot.width, 0.0f, 1.0f) : 0.0f;
    const float db = db_at(log_axis_frequency(u));
    const float y = plot.y + std::clamp((6.0f - db) / 42.0f, 0.0f, 1.0f) * plot.height;
    points.push_back({plot.x + static_cast<float>(px), y});
    if (end - px <= step) break;  // no wrap past the largest offset
  }
  return points;
}

float level_db(float magnitude) { return 20.0f * std::log10(std::max(magnitude, kDbFloorMagnitude)); }

// Comb delay for a modulator value: never below 2 samples.
float comb_delay(float x) { return std::max(x, 1.0f) + 1.0f; }

}  // namespace

float fx_modulator(float phase, bool triangle) {
  // Reduced to one cycle first: the display's phases grow with time and the sine wants small ones.
  const float u = phase - std::floor(phase);
  return triangle ? dravik::fx_lfo_triangle(u) : dravik::fx_lfo_sine(u);
}

namespace {

// The comb's parts at one frequency that do not depend on the delay: ω and the feedback filter L.
struct CombAt {
  double w = 0.0;
  std::complex<double> loop_filter{1.0, 0.0};
};

// The feedback low-pass's pole, or none (0) when the damping is open.
double damping_pole(const CombSettings& comb) {
  if (!(comb.damping < 20000.0f)) return 0.0;
  const double cutoff = std::max(static_cast<double>(comb.damping), 10.0);
  return std::exp(-2.0 * std::numbers::pi * cutoff / static_cast<double>(kDisplayRate));
}

CombAt comb_at(float f, double pole, const CombSettings& comb) {
  using C = std::complex<double>;
  CombAt at;
  at.w = 2.0 * std::numbers::pi * static_cast<double>(f) / static_cast<double>(kDisplayRate);
  if (comb.damping < 20000.0f) {
    const C z_inv = std::polar(1.0, -at.w);
    at.loop_filter = (1.0 - pole) / (1.0 - pole * z_inv);
  }
  return at;
}

float comb_db(const CombAt& at, float delay, const CombSettings& comb) {
  using C = std::complex<double>;
  const C z_delay = std::polar(1.0, -at.w * static_cast<double>(delay));
  const double mix = comb.mix;
  const C h = (1.0 - mix) + mix * z_delay / (1.0 - static_cast<double>(comb.feedback) * at.loop_filter * z_delay);
  return static_cast<float>(20.0 * std::log10(std::max(std::abs(h), 0.001)));
}

// The pixel offsets first, first + step, ... up to last inclusive, with the comb's delay-free
// parts at each: the curves of one frame share them.
struct CombAxis {
  ui::Rect plot;
  CombSettings comb;
  std::vector<uint32_t> offsets;
  std::vector<CombAt> at;
};

CombAxis comb_axis(const ui::Rect& plot, const CombSettings& comb, uint32_t first, uint32_t last, uint32_t step) {
  TOLVAR_CHECK(step > 0, "curve step must be positive");
  CombAxis axis{plot, comb, {}, {}};
  if (last < first) return axis;
  const size_t n = (last - first) / step + 1;
  axis.offsets.reserve(n);
  axis.at.reserve(n);
  const double pole = damping_pole(comb);
  for (uint32_t px = first;; px += step) {
    axis.offsets.push_back(px);
    axis.at.push_back(comb_at(10000.0f * static_cast<float>(px) / plot.width, pole, comb));
    if (last - px < step) break;
  }
  return axis;
}

std::vector<ui::Point> comb_points(const CombAxis& axis, float delay) {
  std::vector<ui::Point> points;
  points.reserve(axis.offsets.size());
  const ui::Rect& plot = axis.plot;
  for (size_t i = 0; i < axis.offsets.size(); ++i) {
    const float db = comb_db(axis.at[i], delay, axis.comb);
    const float y = plot.y + std::clamp((18.0f - db) / 54.0f, 0.0f, 1.0f) * plot.height;
    points.push_back({plot.x + static_cast<float>(axis.offsets[i]), y});
  }
  return points;
}

}  // namespace

float comb_response_db(float f, float delay, const CombSettings& comb) {
  return comb_db(comb_at(f, damping_pole(comb), comb), delay, comb);
}

std::vector<ui::Point> comb_curve(const ui::Rect& plot, const CombSettings& comb, float delay,
                                  uint32_t first, uint32_t last, uint32_t step) {
  return comb_points(comb_axis(plot, comb, first, last, step), delay);
}

std::vector<ui::Point> response_curve(const ui::Rect& plot, const std::function<float(float)>& magnitude,
                                      uint32_t begin, uint32_t end, uint32_t step) {
  return log_axis_curve(plot, [&](float f) { return level_db(magnitude(f)); }, begin, end, step);
}

std::vector<ui::Point> loop_filter_curve(const ui::Rect& plot, float passes, std::pair<float, float> coeffs,
                                         uint32_t begin, uint32_t end) {
  return log_axis_curve(
      plot, [&](float f) { return passes * level_db(dravik::cut_pair_magnitude(coeffs, f, kDisplayRate)); },
      begin, end, 1);
}

std::vector<ui::Point> chorus_traces(float t, const ui::Rect& plot, const ChorusSweep& sweep, uint32_t voice,
                                     uint32_t first, uint32_t last) {
  std::vector<ui::Point> points;
  if (last < first) return points;
  points.reserve(last - first + 1);
  for (uint32_t i = first;; ++i) {
    const float x_offset = 3.0f * static_cast<float>(i);
    const float age = plot.width > 0.0f ? (1.0f - x_offset / plot.width) * 3.0f : 0.0f;
    const float phase = static_cast<float>(voice) * sweep.phase_offset + (t - age) * sweep.rate;
    const float delay = sweep.base + sweep.depth * fx_modulator(phase, sweep.triangle);
    points.push_back({plot.x + x_offset, plot.y + (1.0f - delay / 40.0f) * plot.height});
    if (i == last) break;
  }
  return points;
}

namespace {

// Where the sweep stands at one moment: both channels' modulator values, and the depth and centre
// delay in samples.
struct Sweep {
  float m_left = 0.0f, m_right = 0.0f;
  float d = 0.0f, c = 0.0f;
};

Sweep sweep_at(const FlangerComb& comb, float t) {
  const float phi = t * comb.rate;
  return {fx_modulator(phi, comb.triangle), fx_modulator(phi + comb.phase, comb.triangle), comb.depth * 48.0f,
          comb.delay * 48.0f};  // ms at 48 kHz
}

ui::Rect flanger_plot(const ui::Rect& bounds) {
  const float ix = bounds.x + 8.0f, iy = bounds.y + 8.0f;
  const float w0 = std::max(bounds.width - 16.0f, 1.0f), h0 = std::max(bounds.height - 16.0f, 1.0f);
  return {ix + 30.0f, iy + 14.0f, std::max(w0 - 34.0f, 1.0f), std::max(h0 - 30.0f, 1.0f)};
}

// The comb's points at every second pixel of the plot, with the comb's settings.
CombAxis flanger_axis(const FlangerComb& comb, const ui::Rect& plot) {
  const uint32_t last = static_cast<uint32_t>(plot.width);  // plot width ≥ 1
  return comb_axis(plot, CombSettings{comb.feedback, comb.mix, comb.damping}, 0, last, 2);
}

std::string flanger_caption(const FlangerComb& comb, const Sweep& s) {
  if (!(comb.mix > 0.001f)) return "mix 0: dry, no comb";
  const float spacing = kDisplayRate / comb_delay(s.m_left * s.d + s.c);
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, spacing, std::chars_format::fixed, 0);
  return "notches every " + std::string(buf, r.ptr) + " Hz";
}

}  // namespace

FlangerScene flanger_scene(const FlangerComb& comb, const ui::Rect& bounds, float t) {
  FlangerScene scene;
  scene.plot = flanger_plot(bounds);
  const Sweep s = sweep_at(comb, t);
  const CombAxis axis = flanger_axis(comb, scene.plot);
  scene.shortest = comb_points(axis, comb_delay(s.c - s.d));
  scene.longest = comb_points(axis, comb_delay(s.c + s.d));
  scene.right = comb_points(axis, comb_delay(s.m_right * s.d + s.c));
  scene.left = comb_points(axis, comb_delay(s.m_left * s.d + s.c));
  scene.caption = flanger_caption(comb, s);
  return scene;
}

ui::LayoutNode FlangerComb::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width, height, {0, 0}));
}

bool FlangerComb::moves() const { return mix > 0.001f && depth != 0.0f && rate != 0.0f; }

std::unique_ptr<ui::StateBase> FlangerComb::state() const {
  return ui::make_state<FlangerCombState>(FlangerCombState{ui::clock::now()});
}

namespace {

// What stays put while the sweep moves: the well, the grids with their labels and the sweep's two
// extreme combs. It depends on the size and the comb's settings alone.
void draw_flanger_frame(ui::Renderer& r, const FlangerComb& comb, const ui::Rect& bounds) {
  const ui::Rect plot = flanger_plot(bounds);
  const float bottom = plot.y + plot.height;
  const auto label = [&](std::string_view text, float x, float y, ui::HAlign align, ui::Color colour) {
    draw_display_label(r, text, x, y, align, colour, bounds);
  };
  draw_display_well(r, bounds);
  // Frequency grid, linear 0 to 10 kHz.
  static constexpr const char* kHz[] = {"0", "2k", "4k", "6k", "8k", "10k"};
  for (int k = 0; k <= 5; ++k) {
    const float x = plot.x + static_cast<float>(k) / 5.0f * plot.width;
    fill_vline(r, x, plot.y, plot.height, DISPLAY_GRID);
    label(kHz[k], x, bottom + 10.0f, ui::HAlign::Center, DISPLAY_LABEL);
  }
  // Level grid, +18 dB at the top to −36 dB at the bottom; 0 dB stronger.
  static constexpr const char* kDb[] = {"18", "0", "-18", "-36"};
  for (int k = 0; k <= 3; ++k) {
    const float y = plot.y + static_cast<float>(k) * plot.height / 3.0f;
    fill_hline(r, plot.x, y, plot.width, k == 1 ? DISPLAY_GRID_STRONG : DISPLAY_GRID);
    label(kDb[k], plot.x - 6.0f, y, ui::HAlign::Right, DISPLAY_LABEL);
  }
  const Sweep s = sweep_at(comb, 0.0f);
  const CombAxis axis = flanger_axis(comb, plot);
  r.set_coarse_antialiasing(true);
  stroke_polyline(r, comb_points(axis, comb_delay(s.c - s.d)), 1.0f, DISPLAY_FAINT);
  stroke_polyline(r, comb_points(axis, comb_delay(s.c + s.d)), 1.0f, DISPLAY_FAINT);
  r.set_coarse_antialiasing(false);
}

// Everything that decides the still part's pixels but its place.
uint64_t frame_key(const FlangerComb& comb, const ui::Rect& bounds) {
  uint64_t h = 14695981039346656037ull;
  const auto add = [&](auto v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof v; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  };
  add(uint32_t{0x466c616e});  // the flanger's still part
  for (float v : {bounds.width, bounds.height, comb.depth, comb.delay, comb.feedback, comb.mix, comb.damping}) add(v);
  return h;
}

// Device pixels far beyond any window, within cairo's fixed-point range.
constexpr double kFar = 1 << 20;

// Draws `fn` with cairo clipped to the device pixels [x0, x1) × [y0, y1), or to all but those.
void in_device_box(cairo_t* cr, double x0, double y0, double x1, double y1, bool outside,
                   const std::function<void()>& fn) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  if (outside) cairo_rectangle(cr, -kFar, -kFar, 2 * kFar, 2 * kFar);
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
  cairo_set_matrix(cr, &m);
  fn();
  cairo_restore(cr);
}

// The still part inside the well's rim painted from its kept raster, the rim itself (rounded
// corners, edge and top shade, which a raster would composite a level apart) drawn as it is.
// False when the well has no inside to keep.
bool draw_kept_frame(ui::Renderer& r, const FlangerComb& comb, const ui::Rect& bounds) {
  constexpr float kRim = 5.0f;  // the corner radius, the edge and the top shade's three pixels
  cairo_t* cr = r.cairo();
  double x0 = bounds.x + kRim, y0 = bounds.y + kRim, x1 = bounds.right() - kRim, y1 = bounds.bottom() - kRim;
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  for (double v : {x0, y0, x1, y1})
    if (!(std::abs(v) < kFar / 2)) return false;
  x0 = std::ceil(x0), y0 = std::ceil(y0), x1 = std::floor(x1), y1 = std::floor(y1);
  if (!(x1 > x0 && y1 > y0)) return false;
  in_device_box(cr, x0, y0, x1, y1, false, [&] {
    r.draw_kept(frame_key(comb, bounds), {bounds.x - 2.0f, bounds.y - 2.0f, bounds.width + 4.0f, bounds.height + 4.0f},
                [&](ui::Renderer& still) { draw_flanger_frame(still, comb, bounds); });
  });
  // A frame drawn only where the display moves (inside the plot) has nothing to draw on the rim.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  cairo_set_matrix(cr, &m);
  const bool within = cx0 >= x0 && cy0 >= y0 && cx1 <= x1 && cy1 <= y1;
  if (!within) in_device_box(cr, x0, y0, x1, y1, true, [&] { draw_flanger_frame(r, comb, bounds); });
  return true;
}

}  // namespace

void draw_flanger_comb(ui::Renderer& r, const FlangerComb& comb, const ui::Rect& bounds, float t, bool keep_frame) {
  const ui::Rect plot = flanger_plot(bounds);
  const float bottom = plot.y + plot.height;
  // The well, the grids, their labels and the extreme combs stay put while the sweep moves: they
  // are painted from a raster kept by their size and settings.
  if (!keep_frame || !draw_kept_frame(r, comb, bounds)) draw_flanger_frame(r, comb, bounds);
  const bool moving = comb.moves();
  // The moving combs, their shade and the caption stay within the plot (the curves clamped to it),
  // but for half a stroke, a pixel of antialiasing and the shade's 2 px past the right end.
  if (moving) r.moves_within({plot.x - 2.0f, plot.y - 2.0f, plot.width + 4.0f, plot.height + 4.0f});

  // The channels' combs and the shade are drawn again in every frame while they move: a raster
  // kept for each would be drawn, used once and evict rasters that do last. Their edges are
  // smoothed on the coarser grid, and the shade's columns are filled as one shape.
  const Sweep s = sweep_at(comb, t);
  const CombAxis axis = flanger_axis(comb, plot);
  std::vector<ui::Point> left = comb_points(axis, comb_delay(s.m_left * s.d + s.c));
  const bool kept = r.kept_rasters();
  if (moving) r.set_kept_rasters(false);
  r.set_coarse_antialiasing(true);
  stroke_polyline(r, comb_points(axis, comb_delay(s.m_right * s.d + s.c)), 1.2f, comb.right_colour.with_alpha(0.85f));
  std::vector<ui::Rect> columns;
  columns.reserve(left.size());
  for (const ui::Point p : left)
    if (bottom - p.y > 0.5f) columns.emplace_back(p.x, p.y, 2.0f, bottom - p.y);
  fill_rects(r, columns, comb.left_colour.with_alpha(0.12f));
  stroke_polyline(r, std::move(left), 1.8f, comb.left_colour);
  r.set_coarse_antialiasing(false);
  r.set_kept_rasters(kept);

  draw_display_label(r, "left orange, right cyan", plot.x + 8.0f, plot.y + 8.0f, ui::HAlign::Left, DISPLAY_NEUTRAL,
                     bounds);
  draw_display_label(r, flanger_caption(comb, s), plot.x + plot.width - 4.0f, plot.y + 8.0f, ui::HAlign::Right,
                     DISPLAY_NEUTRAL, bounds);
}

void FlangerComb::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                       const ui::Rect&) const {
  draw_flanger_comb(r, *this, layout.bounds(), seconds_since(tree.state_as<FlangerCombState>().start), true);
}

}  // namespace ostrel
