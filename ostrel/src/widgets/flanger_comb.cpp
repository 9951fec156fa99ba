#include "ostrel/src/widgets/flanger_comb.hpp"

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

float comb_response_db(float f, float delay, const CombSettings& comb) {
  using C = std::complex<double>;
  const double w = 2.0 * std::numbers::pi * static_cast<double>(f) / static_cast<double>(kDisplayRate);
  const C z_inv = std::polar(1.0, -w);
  C loop_filter(1.0, 0.0);
  if (comb.damping < 20000.0f) {
    const double cutoff = std::max(static_cast<double>(comb.damping), 10.0);
    const double p = std::exp(-2.0 * std::numbers::pi * cutoff / static_cast<double>(kDisplayRate));
    loop_filter = (1.0 - p) / (1.0 - p * z_inv);
  }
  const C z_delay = std::polar(1.0, -w * static_cast<double>(delay));
  const double mix = comb.mix;
  const C h = (1.0 - mix) + mix * z_delay / (1.0 - static_cast<double>(comb.feedback) * loop_filter * z_delay);
  return static_cast<float>(20.0 * std::log10(std::max(std::abs(h), 0.001)));
}

std::vector<ui::Point> comb_curve(const ui::Rect& plot, const CombSettings& comb, float delay,
                                  uint32_t first, uint32_t last, uint32_t step) {
  TOLVAR_CHECK(step > 0, "curve step must be positive");
  std::vector<ui::Point> points;
  if (last < first) return points;
  points.reserve((last - first) / step + 1);
  for (uint32_t px = first;; px += step) {
    const float f = 10000.0f * static_cast<float>(px) / plot.width;
    const float db = comb_response_db(f, delay, comb);
    const float y = plot.y + std::clamp((18.0f - db) / 54.0f, 0.0f, 1.0f) * plot.height;
    points.push_back({plot.x + static_cast<float>(px), y});
    if (last - px < step) break;
  }
  return points;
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

FlangerScene flanger_scene(const FlangerComb& comb, const ui::Rect& bounds, float t) {
  const float ix = bounds.x + 8.0f, iy = bounds.y + 8.0f;
  const float w0 = std::max(bounds.width - 16.0f, 1.0f), h0 = std::max(bounds.height - 16.0f, 1.0f);
  FlangerScene scene;
  scene.plot = {ix + 30.0f, iy + 14.0f, std::max(w0 - 34.0f, 1.0f), std::max(h0 - 30.0f, 1.0f)};

  const float phi = t * comb.rate;
  const float m_left = fx_modulator(phi, comb.triangle);
  const float m_right = fx_modulator(phi + comb.phase, comb.triangle);
  const float d = comb.depth * 48.0f, c = comb.delay * 48.0f;  // ms at 48 kHz
  const CombSettings settings{comb.feedback, comb.mix, comb.damping};
  const uint32_t last = static_cast<uint32_t>(scene.plot.width);  // plot width ≥ 1
  const auto curve = [&](float x) { return comb_curve(scene.plot, settings, comb_delay(x), 0, last, 2); };
  scene.shortest = curve(c - d);
  scene.longest = curve(c + d);
  scene.right = curve(m_right * d + c);
  scene.left = curve(m_left * d + c);

  if (comb.mix > 0.001f) {
    const float spacing = kDisplayRate / comb_delay(m_left * d + c);
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, spacing, std::chars_format::fixed, 0);
    scene.caption = "notches every " + std::string(buf, r.ptr) + " Hz";
  } else {
    scene.caption = "mix 0: dry, no comb";
  }
  return scene;
}

ui::LayoutNode FlangerComb::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width, height, {0, 0}));
}

bool FlangerComb::moves() const { return mix > 0.001f && depth != 0.0f && rate != 0.0f; }

std::unique_ptr<ui::StateBase> FlangerComb::state() const {
  return ui::make_state<FlangerCombState>(FlangerCombState{ui::clock::now()});
}

void FlangerComb::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                       const ui::Rect&) const {
  const ui::Rect bounds = layout.bounds();
  FlangerScene scene = flanger_scene(*this, bounds, seconds_since(tree.state_as<FlangerCombState>().start));
  const ui::Rect& plot = scene.plot;
  const float bottom = plot.y + plot.height;
  const auto label = [&](std::string_view text, float x, float y, ui::HAlign align, ui::Color colour) {
    draw_display_label(r, text, x, y, align, colour, bounds);
  };
  draw_display_well(r, bounds);
  // The moving combs, their shade and the caption stay within the plot (the curves clamped to it),
  // but for half a stroke, a pixel of antialiasing and the shade's 2 px past the right end.
  if (moves()) r.moves_within({plot.x - 2.0f, plot.y - 2.0f, plot.width + 4.0f, plot.height + 4.0f});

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

  // The combs and the shade are drawn again in every frame while they move: their edges are
  // smoothed on the coarser grid, and the shade's columns are filled as one shape, which takes
  // most of the cost of such a frame off.
  r.set_coarse_antialiasing(true);
  stroke_polyline(r, std::move(scene.shortest), 1.0f, DISPLAY_FAINT);
  stroke_polyline(r, std::move(scene.longest), 1.0f, DISPLAY_FAINT);
  stroke_polyline(r, std::move(scene.right), 1.2f, right_colour.with_alpha(0.85f));
  std::vector<ui::Rect> columns;
  columns.reserve(scene.left.size());
  for (const ui::Point p : scene.left)
    if (bottom - p.y > 0.5f) columns.emplace_back(p.x, p.y, 2.0f, bottom - p.y);
  fill_rects(r, columns, left_colour.with_alpha(0.12f));
  stroke_polyline(r, std::move(scene.left), 1.8f, left_colour);
  r.set_coarse_antialiasing(false);

  label("left orange, right cyan", plot.x + 8.0f, plot.y + 8.0f, ui::HAlign::Left, DISPLAY_NEUTRAL);
  label(scene.caption, plot.x + plot.width - 4.0f, plot.y + 8.0f, ui::HAlign::Right, DISPLAY_NEUTRAL);
}

}  // namespace ostrel
