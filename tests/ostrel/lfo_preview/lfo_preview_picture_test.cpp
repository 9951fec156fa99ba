// The LFO preview's picture: how many points and cycles it draws for a rate, the six shapes,
// the S&H levels, depth and polarity, the faint bars, and a gallery of the shapes against
// reference images at scales 1 and 1.75.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/src/widgets/lfo_preview.hpp"
#include "tests/editor_support/editor_support.hpp"

using editor_support::near;
using editor_support::Rgba8;
using editor_support::rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::LfoPreview;
using ostrel::lfo_preview_points;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const ui::Rect kBounds(0, 0, 200, 64);  // inner width 184, centre line at y = 32, half-height 24
constexpr uint8_t kSine = 0, kTri = 1, kSaw = 2, kRsaw = 3, kSquare = 4, kSampleHold = 5;

// Cycles begun: a saw's points drop back (y jumps down the screen by about the full height)
// once at every new cycle.
int cycles_begun(const std::vector<ui::Point>& saw) {
  int cycles = saw.empty() ? 0 : 1;
  for (size_t i = 1; i < saw.size(); ++i) cycles += saw[i].y - saw[i - 1].y > 24;
  return cycles;
}

TEST(LfoPreviewPicture, PointsAndCyclesFollowTheRate) {
  struct Case {
    float rate;
    float cycles;
    int begun;
  };
  const Case cases[] = {
      {1.0f, 3, 3},      {0.1f, 2, 2},   // the minimum
      {40.0f, 8, 8},     {1000, 8, 8},   // the maximum
      {2.0f, 4, 4},      {0.0f, 2, 2},   {kNaN, 2, 2},
      {std::pow(2.0f, 1.5f), 4.5f, 5},   // half a cycle more is drawn
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ostrel::lfo_preview_cycles(c.rate), c.cycles, 1e-5f) << c.rate;
    const auto saw = lfo_preview_points(kBounds, c.rate, 1, 1, kSaw);
    ASSERT_EQ(saw.size(), 184u);
    EXPECT_EQ(cycles_begun(saw), c.begun) << c.rate;
  }
  // One point per pixel column from x + 8; each cycle starts at the bottom of the saw.
  const auto saw = lfo_preview_points(ui::Rect(10, 20, 200, 64), 1, 1, 1, kSaw);
  EXPECT_EQ(saw.front().x, 18.0f);
  EXPECT_EQ(saw.back().x, 201.0f);
  EXPECT_FLOAT_EQ(saw.front().y, 20 + 32 + 24);
  EXPECT_EQ(lfo_preview_points(ui::Rect(0, 0, 10, 10), 1, 1, 1, kSine).size(), 1u);  // at least one
}

TEST(LfoPreviewPicture, ShapeValues) {
  struct Case {
    uint8_t shape;
    float v, want;
  };
  const Case cases[] = {
      {kSine, 0, 0},        {kSine, 0.25f, 1},    {kSine, 0.75f, -1},   {kSine, 2.25f, 1},
      {kTri, 0, 0},         {kTri, 0.125f, 0.5f}, {kTri, 0.25f, 1},     {kTri, 0.5f, 0},
      {kTri, 0.75f, -1},    {kTri, 0.875f, -0.5f}, {kTri, 1.25f, 1},
      {kSaw, 0, -1},        {kSaw, 0.5f, 0},      {kSaw, 3.75f, 0.5f},
      {kRsaw, 0, 1},        {kRsaw, 0.75f, -0.5f},
      {kSquare, 0.49f, 1},  {kSquare, 0.5f, -1},  {kSquare, 1.0f, 1},
      {9, 0.25f, 1},        // an unknown shape draws a sine
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ostrel::lfo_preview_value(c.shape, c.v), c.want, 1e-5f) << int(c.shape) << " at " << c.v;
}

TEST(LfoPreviewPicture, SampleAndHoldIsOneStableLevelPerCycle) {
  // The golden-ratio hash with the xorshift 13, 17, 5, worked by hand for the first cycles.
  const float levels[] = {-1.0f, -0.366812933f, 0.266374134f, 0.932734002f};
  for (uint32_t cycle = 0; cycle < 4; ++cycle) {
    EXPECT_NEAR(ostrel::sample_and_hold_level(cycle), levels[cycle], 1e-6f);
    for (float within : {0.0f, 0.3f, 0.999f})
      EXPECT_EQ(ostrel::lfo_preview_value(kSampleHold, static_cast<float>(cycle) + within),
                ostrel::sample_and_hold_level(cycle));
  }
  // The same picture in every frame.
  ViewHarness<dravik::ParamMessage> h([] { return LfoPreview().shape(kSampleHold).rate(4); }, ViewOptions{{200, 64}});
  h.render();
  std::vector<Rgba8> first;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 64; ++y) first.push_back(h.pixel(x, y));
  h.run_for(std::chrono::milliseconds(100));
  h.rebuild();
  h.render();
  size_t k = 0;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 64; ++y) ASSERT_EQ(h.pixel(x, y), first[k++]) << x << ", " << y;
}

TEST(LfoPreviewPicture, DepthAndPolarity) {
  for (float depth : {0.0f, -1.0f, kNaN})
    for (const ui::Point& p : lfo_preview_points(kBounds, 1, depth, 1, kSine)) {
      ASSERT_EQ(p.y, 32.0f) << depth;
      ASSERT_FALSE(ostrel::lfo_preview_bar(p, 32));
    }
  const auto full = lfo_preview_points(kBounds, 1, 1, 1, kTri);
  const auto beyond = lfo_preview_points(kBounds, 1, 2.5f, 1, kTri);  // depth clamps to 1
  const auto half = lfo_preview_points(kBounds, 1, 0.5f, 1, kTri);
  const auto mirrored = lfo_preview_points(kBounds, 1, 1, -1, kTri);
  const auto zero_polarity = lfo_preview_points(kBounds, 1, 1, 0, kTri);
  for (size_t i = 0; i < full.size(); ++i) {
    EXPECT_EQ(beyond[i].y, full[i].y);
    EXPECT_NEAR(half[i].y - 32, (full[i].y - 32) / 2, 1e-4f);
    EXPECT_NEAR(mirrored[i].y - 32, 32 - full[i].y, 1e-4f);
    EXPECT_EQ(zero_polarity[i].y, full[i].y);
  }
  // The triangle's first peak: a quarter of the first cycle, 184 / 3 / 4 columns in.
  EXPECT_NEAR(full[15].y, 32 - 24 * 4 * (15 / 184.0f * 3), 1e-4f);
}

TEST(LfoPreviewPicture, BarsRunFromTheCentreLineToPointsMoreThanHalfAPixelAway) {
  EXPECT_FALSE(ostrel::lfo_preview_bar({20, 32.5f}, 32));
  EXPECT_FALSE(ostrel::lfo_preview_bar({20, 31.5f}, 32));
  const auto below = ostrel::lfo_preview_bar({20, 40}, 32);
  ASSERT_TRUE(below);
  EXPECT_EQ(*below, ui::Rect(20, 32, 1, 8));
  const auto above = ostrel::lfo_preview_bar({21, 10}, 32);
  ASSERT_TRUE(above);
  EXPECT_EQ(*above, ui::Rect(21, 10, 1, 22));

  // On screen: a flat wave leaves the well dark; a square wave fills every column with its bar.
  const ui::Color orange = ostrel::ACCENT;
  auto well_at = [&](float depth, int x, int y) {
    ViewHarness<dravik::ParamMessage> h([depth] { return LfoPreview().shape(kSquare).depth(depth); },
                                        ViewOptions{{200, 64}});
    h.render();
    return h.pixel(x, y);
  };
  const Rgba8 well = rgba8(10 / 255.0f, 11 / 255.0f, 13 / 255.0f);
  const float a = 0.12f;
  const Rgba8 bar = rgba8(10 / 255.0f * (1 - a) + orange.r * a, 11 / 255.0f * (1 - a) + orange.g * a,
                          13 / 255.0f * (1 - a) + orange.b * a);
  // The square is up for columns 0..30 (x 8..38), down for 31..61 (x 39..69).
  EXPECT_TRUE(near(well_at(0, 30, 20), well));
  EXPECT_TRUE(near(well_at(1, 30, 20), bar));
  EXPECT_TRUE(near(well_at(1, 30, 44), well));
  EXPECT_TRUE(near(well_at(1, 55, 44), bar));
  EXPECT_TRUE(near(well_at(1, 55, 20), well));
}

// The six shapes at 1 Hz (3 cycles) in LFO colours, a half-depth inverted triangle at 0.1 Hz and
// a flat wave at depth 0 at 40 Hz.
ui::Element<dravik::ParamMessage> gallery() {
  const ui::Color colours[] = {ostrel::ACCENT, ostrel::DISPLAY_BLUE, ostrel::DISPLAY_CYAN, ui::Color::rgb8(230, 196, 74)};
  auto preview = [&](uint8_t shape, int colour) {
    return LfoPreview().width(200).shape(shape).rate(1).colour(colours[colour]);
  };
  auto row = [](LfoPreview a, LfoPreview b) {
    return ui::Row<dravik::ParamMessage>().spacing(8).push(std::move(a)).push(std::move(b));
  };
  return ui::Column<dravik::ParamMessage>()
      .spacing(8)
      .padding(8)
      .push(row(preview(kSine, 0), preview(kTri, 1)))
      .push(row(preview(kSaw, 2), preview(kRsaw, 3)))
      .push(row(preview(kSquare, 0), preview(kSampleHold, 1)))
      .push(row(preview(kTri, 2).rate(0.1f).depth(0.5f).polarity(-1), preview(kSine, 3).rate(40).depth(0)));
}

TEST(LfoPreviewPicture, Gallery) {
  for (float scale : {1.0f, 1.75f}) {
    ViewHarness<dravik::ParamMessage> h(gallery, ViewOptions{{424, 304}, scale, std::nullopt, ostrel::SURFACE});
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, scale == 1.0f ? "lfo_preview_gallery_1" : "lfo_preview_gallery_1.75"));
  }
}

}  // namespace
