// The display helpers behind the curves' cost: thinning a curve for its stroke, and filling many
// side-by-side columns as one shape.
#include <gtest/gtest.h>
#include <cairo.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/src/widgets/display_common.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace {

// The height of the polyline at x (x inside its range).
float polyline_y(const std::vector<ui::Point>& line, float x) {
  for (size_t i = 1; i < line.size(); ++i) {
    if (x <= line[i].x) {
      const float t = (x - line[i - 1].x) / (line[i].x - line[i - 1].x);
      return line[i - 1].y + t * (line[i].y - line[i - 1].y);
    }
  }
  return line.back().y;
}

TEST(ThinCurve, KeepsTheShapeWithFewerPoints) {
  std::vector<ui::Point> straight, wave, steps;
  for (int i = 0; i < 500; ++i) {
    const float x = 10.0f + static_cast<float>(i);
    straight.push_back({x, 40.0f + 0.3f * static_cast<float>(i)});
    wave.push_back({x, 100.0f + 60.0f * std::sin(static_cast<float>(i) * 0.03f)});
    steps.push_back({x, i < 250 ? 20.0f : 80.0f});
  }
  EXPECT_EQ(ostrel::thin_curve(straight), (std::vector<ui::Point>{straight.front(), straight.back()}));
  for (const auto* curve : {&wave, &steps}) {
    const auto thin = ostrel::thin_curve(*curve);
    EXPECT_LT(thin.size(), curve->size() / 2);
    EXPECT_EQ(thin.front(), curve->front());
    EXPECT_EQ(thin.back(), curve->back());
    // Every point left out lies within the tolerance of what is drawn instead.
    for (const ui::Point p : *curve) EXPECT_NEAR(polyline_y(thin, p.x), p.y, ostrel::kThinCurveTolerance + 1e-4f) << p.x;
  }
  // The step keeps both of its corners.
  const auto thin_steps = ostrel::thin_curve(steps);
  EXPECT_EQ(thin_steps, (std::vector<ui::Point>{{10, 20}, {259, 20}, {260, 80}, {509, 80}}));
}

TEST(ThinCurve, ShortBackwardsAndBrokenCurvesStay) {
  const std::vector<ui::Point> two = {{0, 0}, {1, 5}};
  EXPECT_EQ(ostrel::thin_curve(two), two);
  EXPECT_TRUE(ostrel::thin_curve(std::vector<ui::Point>{}).empty());
  // x going back: the turning points are kept.
  const std::vector<ui::Point> back = {{0, 0}, {1, 0}, {2, 0}, {1, 0}, {0, 0}};
  const auto thin_back = ostrel::thin_curve(back);
  EXPECT_EQ(thin_back, (std::vector<ui::Point>{{0, 0}, {2, 0}, {1, 0}, {0, 0}}));
  // A point that is not a number is kept with its neighbour, so the stroke sees it as before.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<ui::Point> broken = {{0, 0}, {1, 0}, {2, 0}, {3, nan}, {4, 0}, {5, 0}};
  const auto thin_broken = ostrel::thin_curve(broken);
  ASSERT_EQ(thin_broken.size(), 5u);
  EXPECT_TRUE(std::isnan(thin_broken[2].y));
  EXPECT_EQ(thin_broken[1], (ui::Point{2, 0}));
}

// Pixels of a 60 × 40 surface after `draw`.
std::vector<editor_support::Rgba8> drawn(const std::function<void(ui::Renderer&)>& draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 40);
  cairo_t* cr = cairo_create(s);
  {
    ui::Renderer r(cr, 1.0f);
    r.clear(ui::Color::kBlack);
    draw(r);
  }
  cairo_surface_flush(s);
  std::vector<editor_support::Rgba8> out;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) out.push_back(editor_support::surface_pixel(s, x, y));
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

TEST(FillRects, SameAreaAsSeparateRectangles) {
  // Columns above and below a line at y = 20 (a curve crossing it), a gap, then a lone column.
  const std::vector<ui::Rect> columns = {{5, 10, 1, 10}, {6, 12, 1, 8},  {7, 20, 1, 6},  {8, 20, 1, 15},
                                         {9, 18, 1, 2},  {20, 5, 1, 15}, {21, 3, 1, 17}, {40, 20, 1, 9}};
  const ui::Color c{1.0f, 0.5f, 0.25f, 0.5f};
  const auto together = drawn([&](ui::Renderer& r) { ostrel::fill_rects(r, columns, c); });
  const auto apart = drawn([&](ui::Renderer& r) {
    for (const ui::Rect& rc : columns) {
      ui::Frame f({0, 0});
      f.fill(ui::Path::rectangle(rc.position(), rc.size()), c);
      r.draw_frame(f, {0, 0});
    }
  });
  EXPECT_EQ(together, apart);
  EXPECT_NE(together, drawn([](ui::Renderer&) {}));
}

}  // namespace
