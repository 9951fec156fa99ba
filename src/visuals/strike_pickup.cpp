/*
 * Draws the three lowest mode curves along the resonator's positions, with markers for the
 * pickup's two edges and the strike point. The parameters are first sampled into a graph object of
 * plain curves and positions; drawing then reads only that object, and its key covers the same
 * data so that the kept raster follows changes. Markers read their heights from the sampled curves
 * by interpolation, which puts their dots on the drawn lines. The strike marker comes last and
 * covers whatever it crosses.
 */
#include "src/visuals/strike_pickup.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "src/params/params.hpp"
#include "src/visuals/oscilloscope.hpp"

namespace tolvar {

namespace {

constexpr uint32_t kCurveSteps = 64;
constexpr std::size_t kCurveModes = 3;

}  // namespace

std::vector<std::vector<float>> strike_pickup_curves(const TolvarParams& params) {
  const ResonatorShape shape = shape_model(params.shape.index());
  const float form = params.form.value();
  const ModeTable table = build_mode_table(shape, form);
  const PositionFamily family = position_family(shape, form);
  // 64 steps need 65 values, because both ends of the position range are included.
  std::vector<std::vector<float>> curves(kCurveModes, std::vector<float>(kCurveSteps + 1));
  for (std::size_t m = 0; m < kCurveModes; ++m) {
    for (uint32_t k = 0; k <= kCurveSteps; ++k) curves[m][k] = position_curve_point(family, table, m, k, kCurveSteps);
  }
  return curves;
}

float curve_value_at(const std::vector<float>& curve, float p) {
  const std::size_t n = curve.size();
  const float f = static_cast<float>(n - 1) * std::clamp(p, 0.0f, 1.0f);
  const std::size_t i = f > 0.0f ? std::min(static_cast<std::size_t>(f), n - 2) : 0;
  const float t = f - static_cast<float>(i);
  return (1.0f - t) * curve[i] + t * curve[i + 1];
}

// Height is measured up from the bottom edge, so when the minimum of 1 applies the baseline still
// sits 8 above the lower bound.
ui::Rect strike_pickup_plot_area(const ui::Rect& bounds) {
  const float height = std::fmax(bounds.height - 16.0f, 1.0f);
  const float bottom = bounds.y + bounds.height - 8.0f;
  return {bounds.x + 8.0f, bottom - height, std::fmax(bounds.width - 16.0f, 1.0f), height};
}

StrikePickupGraph main_page_strike_pickup_graph(const TolvarParams& params) {
  StrikePickupGraph graph;
  graph.curves = strike_pickup_curves(params);
  graph.pickup = pickup_window(params);
  graph.strike = params.strike.value();
  return graph;
}

void StrikePickupGraph::add_key(LayerKey& key) const {
  key.add(static_cast<uint32_t>(curves.size()));
  for (const std::vector<float>& c : curves) {
    // Each length precedes its values, so the same numbers split differently between curves give a
    // different key.
    key.add(static_cast<uint32_t>(c.size()));
    for (float v : c) key.add(v);
  }
  // The flag keeps an absent pickup distinct from one whose values are all zero.
  key.add(pickup.has_value());
  if (pickup) {
    key.add(pickup->low);
    key.add(pickup->high);
    key.add(pickup->mix);
  }
  key.add(strike);
}

void StrikePickupGraph::draw_display(ui::Renderer& renderer, const ui::Rect& bounds) const {
  strike_pickup_graph_draw(renderer, *this, bounds);
}

void strike_pickup_graph_draw(ui::Renderer& renderer, const StrikePickupGraph& graph, const ui::Rect& bounds) {
  ostrel::draw_display_well(renderer, bounds);
  const ui::Rect plot = strike_pickup_plot_area(bounds);
  const float bottom = plot.y + plot.height;
  // Uses the same clamping and scaling as stroke_values, so dots and curves agree.
  auto y_of = [&](float v) { return bottom - std::clamp(v, 0.0f, 1.0f) * plot.height; };

  // The lowest mode is drawn last, on top and brightest.
  constexpr std::array<float, 3> kAlphas = {0.55f, 0.32f, 0.18f};
  // Tests before decrementing, which lets the unsigned index reach 0 without wrapping and handles
  // an empty list.
  for (std::size_t c = graph.curves.size(); c-- > 0;) {
    const std::vector<float>& curve = graph.curves[c];
    if (curve.size() < 2) continue;
    const float alpha = c < kAlphas.size() ? kAlphas[c] : 0.12f;
    stroke_values(renderer, curve, 0.0f, plot.x, static_cast<float>(curve.size() - 1), plot.width, bottom, plot.height,
                  1.25f, ostrel::TEXT.with_alpha(alpha));
  }

  if (graph.pickup) {
    // A mix of 0 still shows faintly at an alpha of 0.25; a full mix reaches 0.85.
    const ui::Color colour = ostrel::TEXT.with_alpha(0.25f + 0.6f * std::clamp(graph.pickup->mix, 0.0f, 1.0f));
    for (float edge : {graph.pickup->low, graph.pickup->high}) {
      const float p = std::clamp(edge, 0.0f, 1.0f);
      const float x = plot.x + plot.width * p;
      ostrel::fill_vline(renderer, x, bounds.y + 4.0f, bounds.height - 8.0f, colour);
      for (const std::vector<float>& curve : graph.curves) {
        if (curve.size() >= 2) ostrel::fill_circle(renderer, x, y_of(curve_value_at(curve, p)), 2.5f, colour);
      }
    }
  }

  const float s = std::clamp(graph.strike, 0.0f, 1.0f);
  const float x = plot.x + plot.width * s;
  // Shifted left by half its 1.5 width to centre the bar on the strike position.
  ostrel::fill_rect(renderer, ui::Rect(x - 0.75f, bounds.y + 4.0f, 1.5f, bounds.height - 8.0f), ostrel::ACCENT);
  for (const std::vector<float>& curve : graph.curves) {
    if (curve.size() >= 2) ostrel::fill_circle(renderer, x, y_of(curve_value_at(curve, s)), 3.0f, ostrel::ACCENT);
  }
}

}  // namespace tolvar
