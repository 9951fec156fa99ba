/*
 * Checks how the modes plot's axes map a widget's bounds to a plot area, then ratios and ring
 * times to pixels inside it.
 */
#include "src/visuals/modes_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvar {
namespace {

TEST(ModesPlotAxes, MarginsAndCollapse) {
  EXPECT_EQ(ModesPlotAxes(ui::Rect(10, 20, 400, 200), 9.2f).plot, ui::Rect(44, 32, 354, 170));
  // Margins take 46 from the width and 30 from the height, and each side stops at 1: 47 x 31
  // leaves 1 x 1, and so does 20 x 10.
  const struct {
    float w, h, pw, ph;
  } rows[] = {{47, 31, 1, 1}, {46, 30, 1, 1}, {20, 10, 1, 1}, {48, 32, 2, 2}, {300, 31, 254, 1}, {47, 200, 1, 170}};
  for (const auto& row : rows) {
    const ModesPlotAxes axes(ui::Rect(0, 0, row.w, row.h), 9.2f);
    EXPECT_EQ(axes.plot, ui::Rect(34, 12, row.pw, row.ph)) << row.w << " x " << row.h;
  }
}

TEST(ModesPlotAxes, OctavesAcrossAndRingTimeUp) {
  const ModesPlotAxes axes(ui::Rect(0, 0, 446, 230), 16.0f);  // plot 34, 12, 400 x 200
  EXPECT_FLOAT_EQ(axes.x(1.0f), 34.0f);
  EXPECT_FLOAT_EQ(axes.x(0.25f), 34.0f);
  // Equal ratios take equal widths: 16 is four octaves over 400 pixels, so ratio 2 lies 100 right
  // of 34.
  EXPECT_FLOAT_EQ(axes.x(2.0f), 134.0f);
  EXPECT_FLOAT_EQ(axes.x(4.0f), 234.0f);
  EXPECT_FLOAT_EQ(axes.x(16.0f), 434.0f);
  // The ring-time grid lines sit at their fractions of the height from the top.
  EXPECT_NEAR(axes.y(0.1f), 12.0f + 200.0f * 0.8916438f, 1e-3f);
  EXPECT_NEAR(axes.y(1.0f), 12.0f + 200.0f * 0.5316921f, 1e-3f);
  EXPECT_NEAR(axes.y(10.0f), 12.0f + 200.0f * 0.1717405f, 1e-3f);
  // Ring times outside 0.05 to 30 s stay on the plot's edges.
  EXPECT_NEAR(axes.y(0.05f), 212.0f, 1e-3f);
  EXPECT_NEAR(axes.y(0.001f), 212.0f, 1e-3f);
  EXPECT_NEAR(axes.y(30.0f), 12.0f, 1e-3f);
  EXPECT_NEAR(axes.y(1000.0f), 12.0f, 1e-3f);
}

}  // namespace
}  // namespace tolvar
