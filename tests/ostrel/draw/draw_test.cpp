// The drawing operations probed pixel by pixel at scales 1 and 1.75, and their pure parts.
#include "ostrel/src/draw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "canvas.hpp"
#include "ui/application.hpp"

namespace {

using ostrel_test::Canvas;
using ostrel_test::Rgb;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr ui::Color kWhite = ui::Color::kWhite;

int grey(float coverage) { return static_cast<int>(std::lround(255 * coverage)); }

// How many device pixels differ from the black background.
int lit_count(Canvas& c) {
  int n = 0;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      Rgb p = c.at(x, y);
      n += p.r + p.g + p.b > 0;
    }
  return n;
}

// The brightest red among the device pixels within one of the logical point (x, y).
int peak(Canvas& c, float scale, float x, float y) {
  int best = 0, cx = static_cast<int>(x * scale), cy = static_cast<int>(y * scale);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) best = std::max(best, c.at(cx + dx, cy + dy).r);
  return best;
}

// --- One-pixel lines: centred on the coordinate, so they cover half a pixel either side -------

struct LineCase {
  float scale;
  int device;      // row (hline) or column (vline)
  float coverage;  // of that device pixel
};

TEST(DrawLines, HalfPixelLinesCoverHalfAPixelEitherSide) {
  const LineCase cases[] = {
      // y = 10 covers 9.5 to 10.5: rows 9 and 10 half each at scale 1
      {1, 8, 0}, {1, 9, 0.5f}, {1, 10, 0.5f}, {1, 11, 0},
      // 16.625 to 18.375 device pixels at 1.75
      {1.75f, 15, 0}, {1.75f, 16, 0.375f}, {1.75f, 17, 1}, {1.75f, 18, 0.375f}, {1.75f, 19, 0}};
  for (const LineCase& c : cases) {
    Canvas h(40, 40, c.scale), v(40, 40, c.scale);
    ostrel::fill_hline(h.r(), 5, 10, 20, kWhite);
    ostrel::fill_vline(v.r(), 10, 5, 20, kWhite);
    int along = static_cast<int>(15 * c.scale);
    EXPECT_NEAR(h.at(along, c.device).r, grey(c.coverage), 3) << "hline, scale " << c.scale << " row " << c.device;
    EXPECT_NEAR(v.at(c.device, along).r, grey(c.coverage), 3) << "vline, scale " << c.scale << " col " << c.device;
  }
}

TEST(DrawLines, PlainFillsHaveTheirCornersAndDiscs) {
  for (float scale : {1.0f, 1.75f}) {
    Canvas c(100, 60, scale);
    ostrel::fill_rect(c.r(), ui::Rect(10, 10, 20, 20), kWhite);
    ostrel::fill_rounded_rect(c.r(), ui::Rect(40, 10, 20, 20), 8, kWhite);
    ostrel::fill_circle(c.r(), 80, 20, 10, kWhite);
    auto px = [&](float x, float y) { return c.at(static_cast<int>(x * scale), static_cast<int>(y * scale)).r; };
    EXPECT_EQ(px(10.5f, 10.5f), 255) << scale;  // square corner
    EXPECT_EQ(px(40.5f, 10.5f), 0) << scale;    // rounded corner
    EXPECT_EQ(px(50, 20), 255) << scale;
    EXPECT_EQ(px(71, 11), 0) << scale;          // outside the disc, inside its square
    EXPECT_EQ(px(80, 20), 255) << scale;
    EXPECT_EQ(px(80, 11.5f), 255) << scale;     // top of the disc
  }
}

// --- Arcs and rings --------------------------------------------------------------------------

TEST(DrawArcs, ArcPathIgnoresTheOrderOfItsAngles) {
  ui::Path a = ostrel::arc_path(50, 50, 30, 3 * kPi / 4, -3 * kPi / 4);
  ui::Path b = ostrel::arc_path(50, 50, 30, -3 * kPi / 4, 3 * kPi / 4);
  ASSERT_EQ(a.ops.size(), 1u);
  ASSERT_EQ(b.ops.size(), 1u);
  // From 7:30 clockwise through 12 o'clock to 4:30: angles from 3 o'clock, growing clockwise.
  for (const ui::Path& p : {a, b}) {
    EXPECT_EQ(p.ops[0].kind, ui::PathOp::Kind::Arc);
    EXPECT_FLOAT_EQ(p.ops[0].a0, -5 * kPi / 4);
    EXPECT_FLOAT_EQ(p.ops[0].a1, kPi / 4);
    EXPECT_EQ(p.ops[0].p, (ui::Point{50, 50}));
    EXPECT_EQ(p.ops[0].radius, 30);
  }
}

// A point of the circle of radius 30 about (50, 50), at angle θ clockwise from 12 o'clock.
int on_circle(Canvas& c, float scale, float theta) {
  float x = 50 + 30 * std::sin(theta), y = 50 - 30 * std::cos(theta);
  return c.at(static_cast<int>(x * scale), static_cast<int>(y * scale)).r;
}

TEST(DrawArcs, ArcRunsClockwiseThroughTwelveOClock) {
  for (float scale : {1.0f, 1.75f}) {
    Canvas c(100, 100, scale);
    ostrel::stroke_arc(c.r(), 50, 50, 30, 3 * kPi / 4, -3 * kPi / 4, 3, kWhite);
    for (float lit : {0.0f, -kPi / 2, kPi / 2, -2.2f, 2.2f}) EXPECT_GT(on_circle(c, scale, lit), 200) << lit;
    for (float dark : {kPi, kPi - 0.45f, kPi + 0.45f}) EXPECT_EQ(on_circle(c, scale, dark), 0) << dark;
  }
}

TEST(DrawArcs, RingStepsRunFromThreeOClockThroughTheBottom) {
  for (float scale : {1.0f, 1.75f}) {
    Canvas lower(100, 100, scale), full(100, 100, scale), none(100, 100, scale);
    ostrel::stroke_ring(lower.r(), 0, 24, 50, 50, 30, 2, kWhite);
    ostrel::stroke_ring(full.r(), 0, 48, 50, 50, 30, 2, kWhite);
    ostrel::stroke_ring(none.r(), 5, 4, 50, 50, 30, 2, kWhite);
    // Lower half: rightmost point, bottom, leftmost point; the top stays dark.
    for (float lit : {kPi / 2, kPi, -kPi / 2}) EXPECT_GT(on_circle(lower, scale, lit), 150) << lit;
    EXPECT_EQ(on_circle(lower, scale, 0), 0);
    EXPECT_EQ(on_circle(lower, scale, 0.6f), 0);
    // 0..48 closes the circle.
    for (float lit : {0.0f, 0.6f, kPi / 2, kPi}) EXPECT_GT(on_circle(full, scale, lit), 150) << lit;
    EXPECT_EQ(lit_count(none), 0);
  }
}

TEST(DrawStrokes, EmptyInputDrawsNothing) {
  Canvas c(60, 60, 1);
  ostrel::stroke_polyline(c.r(), {}, 2, kWhite);
  std::vector<ui::Point> kept;
  ostrel::stroke_point_list(c.r(), kept, 2, kWhite);
  ostrel::stroke_lowpass_curve(c.r(), 5, 5, 118, 1000, 0, 0, 60, 1.5f, kWhite);
  EXPECT_EQ(lit_count(c), 0);
  kept = {{10, 10}, {50, 10}, {50, 50}};
  ostrel::stroke_point_list(c.r(), kept, 2, kWhite);
  EXPECT_EQ(c.at(30, 10).r, 255);
  EXPECT_EQ(c.at(50, 30).r, 255);
  EXPECT_EQ(c.at(30, 30).r, 0);  // open: no closing segment back to the start
}

// --- Low-pass curve and shape icon -----------------------------------------------------------

TEST(DrawCurves, LowpassCurveFallsFromTheTopToTheFloor) {
  // A 100 Hz one-pole at 48 kHz: 3.01 dB down at 100 Hz (index 0: a = 0.1255, y = top + 8 + 0.1255
  // × 58) and over 24 dB down near 20 kHz (index 114: y = top + 8 + height − 22).
  for (float scale : {1.0f, 1.75f}) {
    Canvas c(160, 100, scale);
    const float left = 10, top = 10, height = 80;
    ostrel::stroke_lowpass_curve(c.r(), 0, 118, 118, 100, left, top, height, 1.5f, kWhite);
    EXPECT_GT(peak(c, scale, left + 6, top + 8 + 0.1255f * 58), 200) << scale;
    EXPECT_EQ(peak(c, scale, left + 6, top + 8), 0) << scale;
    EXPECT_GT(peak(c, scale, left + 6 + 114, top + height - 14), 150) << scale;
    EXPECT_EQ(peak(c, scale, left + 6 + 114, top + height - 20), 0) << scale;
    EXPECT_EQ(peak(c, scale, left + 6 + 120, top + height - 14), 0) << "index 118 is past the end";
  }
}

TEST(DrawCurves, ShapeIconSamplesFortyNinePhasesNeverOne) {
  std::vector<float> phases;
  Canvas c(60, 40, 1);
  ostrel::draw_shape_icon(c.r(), 30, 20, 48, 20,
                          [&](float t) {
                            phases.push_back(t);
                            return t < 0.5f ? 2.0f : -2.0f;  // clamped to ±1
                          },
                          kWhite);
  ASSERT_EQ(phases.size(), 49u);
  EXPECT_EQ(phases.front(), 0.0f);
  EXPECT_FLOAT_EQ(phases[24], 0.5f);
  EXPECT_EQ(phases.back(), 0.9999f);
  // A square wave: high (y = 10) on the left half, low (y = 30) on the right, the step at x = 30.
  EXPECT_GT(c.at(15, 10).r, 200);
  EXPECT_GT(c.at(45, 30).r, 200);
  EXPECT_GT(peak(c, 1, 29.5f, 20), 200);  // the step, from phase 23/48 to 24/48
  EXPECT_EQ(c.at(15, 30).r, 0);
}

// --- Gradients and colours -------------------------------------------------------------------

TEST(DrawColours, GradientsRunAtTheirAnglesWithClampedOffsets) {
  const ui::Color a{1, 0, 0, 1}, b{0, 0, 1, 0.5f};
  ui::AngleGradient h = ostrel::horizontal_gradient({{-0.5f, a}, {0.3f, b}, {1.5f, a}});
  ui::AngleGradient v = ostrel::vertical_gradient({{0.7f, b}, {0.2f, a}});
  EXPECT_FLOAT_EQ(h.angle, kPi / 2);
  EXPECT_FLOAT_EQ(v.angle, kPi);
  ASSERT_EQ(h.stops.size(), 3u);
  EXPECT_EQ(h.stops[0].offset, 0.0f);
  EXPECT_EQ(h.stops[1].offset, 0.3f);
  EXPECT_EQ(h.stops[2].offset, 1.0f);
  ASSERT_EQ(v.stops.size(), 2u);  // in the order given, not sorted
  EXPECT_EQ(v.stops[0].offset, 0.7f);
  EXPECT_EQ(v.stops[0].color, b);
  // Left edge offset 0, top edge offset 0.
  Canvas c(100, 100, 1);
  c.r().fill_quad(ui::Quad(ui::Rect(0, 0, 100, 50)), ostrel::horizontal_gradient({{0, kWhite}, {1, ui::Color::kBlack}}));
  c.r().fill_quad(ui::Quad(ui::Rect(0, 50, 100, 50)), ostrel::vertical_gradient({{0, kWhite}, {1, ui::Color::kBlack}}));
  EXPECT_GT(c.at(2, 25).r, 245);
  EXPECT_LT(c.at(97, 25).r, 10);
  EXPECT_GT(c.at(50, 51).r, 245);
  EXPECT_LT(c.at(50, 98).r, 10);
}

TEST(DrawColours, LerpColorClampsItsFraction) {
  const ui::Color a{0.1f, 0.2f, 0.3f, 0.4f}, b{0.9f, 0.7f, 0.05f, 1.0f};
  struct Case {
    float t;
    ui::Color want;
  } cases[] = {{1.5f, b}, {-1, a}, {0, a}, {1, b}, {NAN, a}, {0.5f, {0.5f, 0.45f, 0.175f, 0.7f}}};
  for (const Case& c : cases) {
    ui::Color got = ostrel::lerp_color(a, b, c.t);
    EXPECT_FLOAT_EQ(got.r, c.want.r) << c.t;
    EXPECT_FLOAT_EQ(got.g, c.want.g) << c.t;
    EXPECT_FLOAT_EQ(got.b, c.want.b) << c.t;
    EXPECT_FLOAT_EQ(got.a, c.want.a) << c.t;
  }
}

// --- Composite surfaces ----------------------------------------------------------------------

constexpr ui::Color kGrey = ui::Color::rgb8(40, 40, 40);
constexpr int kGreyLit = 55;  // white at alpha 0.07 over grey 40: 40 + 215 × 0.07

void expect_rgb(Rgb got, Rgb want, int tol, const char* what) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
}

TEST(DrawSurfaces, DisplayWellColours) {
  for (float scale : {1.0f, 1.75f}) {
    Canvas c(120, 90, scale, kGrey);
    ostrel::draw_display_well(c.r(), ui::Rect(10, 10, 100, 60));
    auto px = [&](float x, float y) { return c.at(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
    expect_rgb(px(60, 40), {10, 11, 13}, 0, "fill");
    expect_rgb(px(60, 10.5f), {5, 5, 6}, 1, "edge");
    expect_rgb(px(10.5f, 40), {5, 5, 6}, 1, "edge");
    expect_rgb(px(60, 14.5f), {10, 11, 13}, 0, "below the shade");
    // The highlight: one pixel below the bottom edge, inset 4 at both ends.
    expect_rgb(px(60, 70.5f), {kGreyLit, kGreyLit, kGreyLit}, 1, "highlight");
    expect_rgb(px(13.5f, 70.5f), {40, 40, 40}, 0, "left of the highlight");
    expect_rgb(px(106.5f, 70.5f), {40, 40, 40}, 0, "right of the highlight");
  }
  // Scale 1: the shade's first row (centre 0.5 px into 3 px): black at 0.55 × 5/6.
  Canvas c(120, 90, 1, kGrey);
  ostrel::draw_display_well(c.r(), ui::Rect(10, 10, 100, 60));
  float k = 1 - 0.55f * 5 / 6;
  expect_rgb(c.at(60, 11), {grey(10 * k / 255), grey(11 * k / 255), grey(13 * k / 255)}, 1, "shade");
}

TEST(DrawSurfaces, SmallDisplayWellShadeEndsHalfWay) {
  // 16 × 4: the inner shade is 14 × 2 and fades out at offset 0.5 (one pixel); the highlight is
  // 8 wide (x 14 to 22, at y 14).
  Canvas c(40, 30, 1, kGrey);
  ostrel::draw_display_well(c.r(), ui::Rect(10, 10, 16, 4));
  float k = 1 - 0.55f / 2;  // row 11's centre is a quarter into the 2-pixel gradient
  expect_rgb(c.at(18, 11), {grey(10 * k / 255), grey(11 * k / 255), grey(13 * k / 255)}, 1, "shaded row");
  expect_rgb(c.at(18, 12), {10, 11, 13}, 0, "row past offset 0.5");
  for (int x = 14; x < 22; ++x) expect_rgb(c.at(x, 14), {kGreyLit, kGreyLit, kGreyLit}, 1, "highlight");
  expect_rgb(c.at(13, 14), {40, 40, 40}, 0, "before the highlight");
  expect_rgb(c.at(22, 14), {40, 40, 40}, 0, "after the highlight");
}

TEST(DrawSurfaces, RaisedPanelAtOpacity) {
  struct Case {
    float opacity;
    Rgb centre;
    int highlight;
  } cases[] = {{1, {14, 15, 17}, kGreyLit}, {0.5f, {27, 28, 29}, 48}};  // 40 + 215 × 0.035 = 47.5
  for (const Case& k : cases) {
    Canvas c(100, 60, 1, kGrey);
    ostrel::draw_raised_panel(c.r(), ui::Rect(10, 10, 80, 40), 6, k.opacity);
    expect_rgb(c.at(50, 30), k.centre, 1, "centre");
    EXPECT_LT(c.at(50, 10).r, k.centre.r) << "shaded top";
    EXPECT_NEAR(c.at(50, 50).r, k.highlight, 1) << "highlight below";
    EXPECT_EQ(c.at(15, 50).r, 40) << "highlight inset by the radius";
    EXPECT_NEAR(c.at(16, 50).r, k.highlight, 1);
  }
}

TEST(DrawSurfaces, GradientPillEdgesAndShadow) {
  const ui::Color top = ui::Color::rgb8(200, 0, 0), bottom = ui::Color::rgb8(0, 0, 200);
  Canvas c(100, 50, 1, ui::Color::rgb8(100, 100, 100));
  ostrel::draw_gradient_pill(c.r(), ui::Rect(10, 10, 80, 20), 10, top, bottom, 1);
  // Middle row: t = 10.5 / 20 between the colours.
  expect_rgb(c.at(50, 20), {95, 0, 105}, 2, "middle");
  // Top row: t = 0.025, plus white fading from 0.07 to 0 over the first pixel.
  expect_rgb(c.at(50, 10), {197, 9, 14}, 2, "top highlight");
  // Bottom row: t = 0.975, black rising to 0.28 over the last pixel.
  expect_rgb(c.at(50, 29), {4, 0, 168}, 2, "bottom shade");
  EXPECT_LT(c.at(50, 30).r, 95) << "shadow one pixel down";
  EXPECT_EQ(c.at(50, 36).r, 100) << "no shadow beyond the blur";
}

TEST(DrawSurfaces, LitCapTakesTheBottomColourFirst) {
  const ui::Color bottom = ui::Color::rgb8(0, 0, 200), top = ui::Color::rgb8(200, 0, 0);
  Canvas c(100, 50, 1);
  ostrel::draw_lit_cap(c.r(), ui::Rect(10, 10, 80, 20), 4, bottom, top, 1);
  expect_rgb(c.at(50, 20), {95, 0, 105}, 2, "middle");
  expect_rgb(c.at(50, 29), {5, 0, 195}, 2, "bottom row");
  // Top row: t = 0.025 under the shade at 0.55 × (1 − 0.5 / 3).
  float k = 1 - 0.55f * 5 / 6;
  expect_rgb(c.at(50, 10), {grey(195 * k / 255), 0, grey(5 * k / 255)}, 2, "shaded top");
}

TEST(DrawSurfaces, PuckHaloRadiiAndClip) {
  // Inside both discs: 1 − 0.95 × 0.92 of the colour; inside the outer only: 0.05.
  const int both = grey(1 - 0.95f * 0.92f), outer = grey(0.05f);
  struct Case {
    bool active;
    float distance;
    int want;
  } cases[] = {{false, 0, both}, {false, 18, both}, {false, 24, outer}, {false, 31, 0},
               {true, 24, both}, {true, 33, outer}, {true, 40, 0}};
  for (float scale : {1.0f, 1.75f}) {
    for (const Case& k : cases) {
      Canvas c(200, 100, scale);
      ostrel::draw_puck_halo(c.r(), ui::Rect(0, 0, 200, 100), 100, 50, k.active, kWhite);
      int x = static_cast<int>((100 + k.distance) * scale), y = static_cast<int>(50 * scale);
      EXPECT_NEAR(c.at(x, y).r, k.want, 1) << k.active << " at " << k.distance << ", scale " << scale;
    }
    Canvas c(200, 100, scale);
    ostrel::draw_puck_halo(c.r(), ui::Rect(0, 0, 110, 100), 100, 50, false, kWhite);
    EXPECT_NEAR(c.at(static_cast<int>(105 * scale), static_cast<int>(50 * scale)).r, both, 1);
    EXPECT_EQ(c.at(static_cast<int>(115 * scale), static_cast<int>(50 * scale)).r, 0) << "clipped";
  }
}

// --- Text --------------------------------------------------------------------------------------

TEST(DrawText, WidthIsEstimatedByCharacters) {
  EXPECT_FLOAT_EQ(ostrel::text_width_estimate("1/16T", 10), 30);
  EXPECT_FLOAT_EQ(ostrel::text_width_estimate("\xC3\xA9", 10), 6);          // é: two bytes, one character
  EXPECT_FLOAT_EQ(ostrel::text_width_estimate("\xE2\xA0\xBF" "ab", 10), 18);  // ⠿ takes three bytes
  EXPECT_FLOAT_EQ(ostrel::text_width_estimate("", 10), 0);
}

struct Ink {
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
};
Ink ink_of(Canvas& c) {
  Ink k;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (c.at(x, y).r > 60) k.x0 = std::min(k.x0, x), k.x1 = std::max(k.x1, x), k.y0 = std::min(k.y0, y), k.y1 = std::max(k.y1, y);
  return k;
}

TEST(DrawText, AlignedAtXAndCentredOnY) {
  ui::Settings s;
  s.fonts = {ui::fonts::geist_regular(), ui::fonts::geist_mono_regular()};
  s.default_font = ui::Font::with_family("Geist");
  ui::apply_settings(s);
  const ui::Font mono = ui::Font::with_family("Geist Mono");
  const ui::Rect no_clip(-1e9f, -1e9f, INFINITY, INFINITY);
  for (float scale : {1.0f, 1.75f}) {
    for (ui::HAlign align : {ui::HAlign::Left, ui::HAlign::Center, ui::HAlign::Right}) {
      Canvas c(200, 100, scale);
      ostrel::draw_text(c.r(), "HHHH", mono, 20, 100, 50, align, kWhite, no_clip);
      Ink k = ink_of(c);
      float x0 = k.x0 / scale, x1 = (k.x1 + 1) / scale, mid_y = (k.y0 + k.y1 + 1) / 2.0f / scale;
      // Capitals stand on the baseline, so their middle sits a little below the line box's.
      EXPECT_NEAR(mid_y, 50, 3) << scale;
      float w = x1 - x0;
      EXPECT_NEAR(w, ostrel::text_width_estimate("HHHH", 20), 8);
      float anchor = align == ui::HAlign::Left ? x0 : align == ui::HAlign::Center ? (x0 + x1) / 2 : x1;
      EXPECT_NEAR(anchor, 100, 3) << static_cast<int>(align) << " at scale " << scale;
    }
    Canvas c(200, 100, scale);
    ostrel::draw_text(c.r(), "HHHH", mono, 20, 100, 50, ui::HAlign::Center, kWhite, ui::Rect(0, 0, 100, 100));
    Ink k = ink_of(c);
    EXPECT_LT(k.x1, static_cast<int>(100 * scale)) << "clipped at x = 100";
    EXPECT_GT(k.x1, static_cast<int>(90 * scale));
  }
}

}  // namespace
