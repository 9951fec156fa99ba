/*
 * Checks the numbers behind the strike and pickup plot: the three mode curves, reading a curve
 * between its samples, the pickup window and the plot rectangle. Each test sets plain parameter
 * values, calls one function and compares the result with hand-worked numbers or with the engine's
 * own mode table and weight function.
 */
#include "src/visuals/strike_pickup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "src/params/params.hpp"

namespace tolvar {
namespace {

TEST(StrikePickupCurves, ThreeLowestModesSampledAlongTheResonator) {
  auto p = std::make_unique<TolvarParams>();
  p->shape.set_plain(0);  // String: mode n has |sin((n + 1) pi p)|
  const auto curves = strike_pickup_curves(*p);
  ASSERT_EQ(curves.size(), 3u);
  for (std::size_t m = 0; m < 3; ++m) {
    ASSERT_EQ(curves[m].size(), 65u);
    // 65 samples put both ends on the grid: k = 0 is position 0 and k = 64 is position 1. For m =
    // 1, k = 16 the position is 0.25 and the expected value |sin(pi / 2)| = 1.
    for (std::size_t k = 0; k <= 64; ++k) {
      const double x = static_cast<double>(k) / 64.0;
      EXPECT_NEAR(curves[m][k], std::fabs(std::sin((m + 1) * std::numbers::pi * x)), 1e-5) << m << " " << k;
    }
  }
  // Other shapes: the engine's weight of table entries 0..2 in the shape's family.
  p->shape.set_plain(8);  // Tube, Form below 0.5: the quarter-wave family
  p->form.set_plain(0.2f, 0.0f);
  const ModeTable table = build_mode_table(8, 0.2f);
  const auto tube = strike_pickup_curves(*p);
  for (std::size_t m = 0; m < 3; ++m) {
    for (uint32_t k = 0; k <= 64; k += 8) {
      // Compared exactly, so the curves must come from the same weight function with the same
      // float position; k / 64 has no rounding error.
      EXPECT_EQ(tube[m][k], mode_shape_weight(PositionFamily::QuarterWave, table[m].index_a, table[m].index_b,
                                              static_cast<float>(k) / 64.0f));
    }
  }
}

TEST(StrikePickupGraph, CurveValueBetweenSamplesAndAtTheEnds) {
  const std::vector<float> c = {0.0f, 1.0f, 0.5f};
  const struct {
    float p, v;
  } rows[] = {{0.0f, 0.0f}, {0.25f, 0.5f}, {0.5f, 1.0f}, {0.75f, 0.75f}, {1.0f, 0.5f}, {-0.5f, 0.0f}, {3.0f, 0.5f}};
  // Three samples lie at 0, 0.5 and 1, so 0.75 falls halfway between 1.0 and 0.5 and reads 0.75.
  // Positions outside 0..1 read the nearest end.
  for (const auto& row : rows) EXPECT_FLOAT_EQ(curve_value_at(c, row.p), row.v) << row.p;
  EXPECT_FLOAT_EQ(curve_value_at({0.2f, 0.8f}, 1.0f), 0.8f);
}

TEST(StrikePickupGraph, PickupWindowEdgesClampToTheEnds) {
  auto p = std::make_unique<TolvarParams>();
  const struct {
    float pickup, spread, mix;
    bool present;
    float low, high;
  } rows[] = {
      {0.5f, 0.4f, 0.5f, true, 0.4f, 0.6f},   {0.95f, 1.0f, 1.0f, true, 0.7f, 1.0f},
      {1.0f, 0.0f, 0.3f, true, 1.0f, 1.0f},   {0.1f, 1.0f, 0.3f, true, 0.0f, 0.35f},
      {0.5f, 0.4f, 1e-4f, false, 0.0f, 0.0f}, {0.5f, 0.4f, 0.0f, false, 0.0f, 0.0f},
  };
  // The window reaches a quarter of the spread to each side: 0.95 with spread 1 gives 0.7 to 1.2,
  // cut to 1.0. A mix of 1e-4 or less gives no window.
  for (const auto& row : rows) {
    p->pickup.set_plain(row.pickup, 0.0f);
    p->spread.set_plain(row.spread, 0.0f);
    p->pickup_mix.set_plain(row.mix, 0.0f);
    const StrikePickupGraph graph = main_page_strike_pickup_graph(*p);
    ASSERT_EQ(graph.pickup.has_value(), row.present) << row.pickup << " " << row.mix;
    if (!row.present) continue;
    EXPECT_NEAR(graph.pickup->low, row.low, 1e-6f);
    EXPECT_NEAR(graph.pickup->high, row.high, 1e-6f);
    EXPECT_EQ(graph.pickup->mix, p->pickup_mix.value());
  }
  p->strike.set_plain(0.4f, 0.0f);
  const StrikePickupGraph graph = main_page_strike_pickup_graph(*p);
  EXPECT_EQ(graph.strike, p->strike.value());
  EXPECT_EQ(graph.curves.size(), 3u);
  EXPECT_EQ(graph.height, ui::Length::fixed(52));
  EXPECT_EQ(graph.width, ui::Length::fill());
}

TEST(StrikePickupGraph, PlotAreaCollapsesToOneColumnWhenNarrow) {
  EXPECT_EQ(strike_pickup_plot_area(ui::Rect(10, 20, 200, 52)), ui::Rect(18, 28, 184, 36));
  // The inset is 8 on each side. Width 17 leaves exactly 1, while width 12 would leave -4 and is
  // raised to 1.
  EXPECT_EQ(strike_pickup_plot_area(ui::Rect(10, 20, 17, 52)).width, 1.0f);
  EXPECT_EQ(strike_pickup_plot_area(ui::Rect(10, 20, 12, 52)).width, 1.0f);
  // Low heights keep the bottom 8 above the edge and a height of 1.
  EXPECT_EQ(strike_pickup_plot_area(ui::Rect(0, 0, 100, 10)), ui::Rect(8, 1, 84, 1));
}

}  // namespace
}  // namespace tolvar
