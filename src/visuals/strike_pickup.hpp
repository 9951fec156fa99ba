#pragma once
// The strike and pickup graph: how strongly the three lowest modes respond along the resonator
// (position 0 at one end to 1 at the other), with the strike cursor and the pickup window's edges
// and the dots where they meet each curve.
//
//   strike_pickup_curves   65 samples of the weight of each of the three lowest modes
//   curve_value_at         a sampled curve read between its samples
//   StrikePickupGraph      the display widget (no input; keeps its drawing as a raster)
#include <cstdint>
#include <optional>
#include <vector>

#include "src/visuals/oscilloscope.hpp"
#include "src/visuals/visual_data.hpp"
#include "ui/geometry.hpp"

namespace tolvar {

// Samples k = 0..64 at position k / 64 of table entries 0, 1 and 2 of the current shape and form.
std::vector<std::vector<float>> strike_pickup_curves(const TolvarParams& params);

// The curve at position p, clamped to 0..1, by linear interpolation: 1 reads the last sample.
// The curve has at least 2 samples.
float curve_value_at(const std::vector<float>& curve, float p);

// Left, top, width and height of the plot: the bounds inset by 8 on every side (at least 1 wide
// and high); a weight v sits at bottom - clamp(v, 0, 1) x height.
ui::Rect strike_pickup_plot_area(const ui::Rect& bounds);

class StrikePickupGraph final : public LayeredDisplay {
 public:
  StrikePickupGraph() : LayeredDisplay(ui::Length::fill(), ui::Length::fixed(52)) {}
  std::vector<std::vector<float>> curves;
  std::optional<PickupWindow> pickup;
  float strike = 0.0f;

 private:
  void add_key(LayerKey& key) const override;
  void draw_display(ui::Renderer& renderer, const ui::Rect& bounds) const override;
};

// What the Main page shows: the three curves, the pickup window, fill × 52, the strike value.
StrikePickupGraph main_page_strike_pickup_graph(const TolvarParams& params);

void strike_pickup_graph_draw(ui::Renderer& renderer, const StrikePickupGraph& graph, const ui::Rect& bounds);

}  // namespace tolvar
