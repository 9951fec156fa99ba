// The filter pad: its model of the filter, the curve and the handle's place, and what a drag sets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ostrel/src/widgets/filter_pad.hpp"

namespace {

constexpr uint8_t kLowpass = 0, kHighpass = 1, kBandpass = 2, kNotch = 3;

TEST(FilterPadModel, LevelsAtTheCutoff) {
  struct Case {
    const char* name;
    uint8_t mode;
    float resonance;
    float db;
  };
  const std::vector<Case> cases = {
      {"low-pass, Q 0.5", kLowpass, 0.0f, -6.0206f},
      {"high-pass, Q 0.5", kHighpass, 0.0f, -6.0206f},
      {"low-pass, Q 20", kLowpass, 1.0f, 26.0206f},
      {"resonance above 1 counts as 1", kLowpass, 3.0f, 26.0206f},
      {"resonance below 0 counts as 0", kLowpass, -1.0f, -6.0206f},
      {"band-pass, Q 0.5", kBandpass, 0.0f, 0.0f},
      {"band-pass, Q 10.25", kBandpass, 0.5f, 0.0f},
      {"band-pass, Q 20", kBandpass, 1.0f, 0.0f},
      {"notch: nothing at all, floored", kNotch, 0.3f, -180.0f},
      {"an unknown mode draws as low-pass", 7, 0.0f, -6.0206f},
  };
  for (const auto& c : cases)
    for (float fc : {20.0f, 1000.0f, 20000.0f})
      EXPECT_NEAR(ostrel::filter_level_db(c.mode, fc, c.resonance, fc), c.db, 1e-3f) << c.name << " at " << fc;
}

TEST(FilterPadModel, ShapesAwayFromTheCutoff) {
  // An octave either side of 1 kHz at Q 0.5: the second-order slopes and the notch's skirts.
  // B = 2: D = √((2 / 0.5)² + 3²) = 5; B = 0.5: D = √(1 + 0.75²) = 1.25.
  const float half = 1.0f / 1.25f;
  EXPECT_NEAR(ostrel::filter_magnitude(kLowpass, 1000, 0, 2000), 1.0f / 5.0f, 1e-6f);
  EXPECT_NEAR(ostrel::filter_magnitude(kHighpass, 1000, 0, 2000), 4.0f / 5.0f, 1e-6f);
  EXPECT_NEAR(ostrel::filter_magnitude(kBandpass, 1000, 0, 2000), 4.0f / 5.0f, 1e-6f);
  EXPECT_NEAR(ostrel::filter_magnitude(kNotch, 1000, 0, 2000), 3.0f / 5.0f, 1e-6f);
  EXPECT_NEAR(ostrel::filter_magnitude(kLowpass, 1000, 0, 500), half, 1e-6f);
  // Below 20 Hz the filter is a 20 Hz one: 10 Hz is half its cutoff.
  EXPECT_NEAR(ostrel::filter_magnitude(kLowpass, 10, 0, 10), half, 1e-6f);
  EXPECT_EQ(ostrel::filter_magnitude(kLowpass, 5, 0, 123), ostrel::filter_magnitude(kLowpass, 20, 0, 123));
  // At 0 Hz the band-pass and high-pass give nothing (D = 1, numerator 0), the low-pass unity.
  EXPECT_EQ(ostrel::filter_magnitude(kHighpass, 1000, 0, 0), 0.0f);
  EXPECT_EQ(ostrel::filter_magnitude(kLowpass, 1000, 0, 0), 1.0f);
}

TEST(FilterPadGeometry, HandleOnTheCurveAtTheCutoff) {
  const ui::Rect bounds{100, 50, 316, 136};  // inner area 300 × 120 from (108, 58)
  const auto area = ostrel::filter_pad_area(bounds);
  EXPECT_FLOAT_EQ(area.left, 108.0f);
  EXPECT_FLOAT_EQ(area.top, 58.0f);
  EXPECT_FLOAT_EQ(area.width, 300.0f);
  EXPECT_FLOAT_EQ(area.bottom(), 178.0f);
  struct Case {
    const char* name;
    uint8_t mode;
    float cutoff, resonance;
    float x, y;
  };
  const float lp_y = 58.0f + (12.0f + 6.0206f) / 60.0f * 120.0f;  // 0.30 of the height down
  const float zero_db = 58.0f + 0.2f * 120.0f;
  const std::vector<Case> cases = {
      {"low-pass at 1 kHz", kLowpass, 1000.0f, 0.0f, 108.0f + 0.56632f * 300.0f, lp_y},
      {"band-pass sits on the 0 dB line", kBandpass, 1000.0f, 0.7f, 108.0f + 0.56632f * 300.0f, zero_db},
      {"20 Hz: the left edge", kLowpass, 20.0f, 0.0f, 108.0f, lp_y},
      {"20 kHz: the right edge", kLowpass, 20000.0f, 0.0f, 408.0f, lp_y},
      {"beyond 20 kHz: still the right edge", kLowpass, 30000.0f, 0.0f, 408.0f, lp_y},
      // Below 20 Hz: the left edge, at the 20 Hz filter's level at half its cutoff (−1.94 dB).
      {"10 Hz", kLowpass, 10.0f, 0.0f, 108.0f, 58.0f + (12.0f + 1.9382f) / 60.0f * 120.0f},
      // Kept inside the pad: +26 dB would be 28 px above the top, the notch far below the bottom.
      {"resonant low-pass clamped to the top", kLowpass, 1000.0f, 1.0f, 108.0f + 0.56632f * 300.0f, 58.0f},
      {"notch clamped to the bottom", kNotch, 1000.0f, 0.5f, 108.0f + 0.56632f * 300.0f, 178.0f},
  };
  for (const auto& c : cases) {
    const ui::Point h = ostrel::filter_handle_point(area, c.mode, c.cutoff, c.resonance);
    EXPECT_NEAR(h.x, c.x, 2e-3f) << c.name;
    EXPECT_NEAR(h.y, c.y, 2e-3f) << c.name;
  }
}

TEST(FilterPadGeometry, OnePointPerColumnClampedToTheArea) {
  const auto area = ostrel::filter_pad_area({0, 0, 216, 76});  // 200 × 60
  const auto curve = ostrel::filter_curve(area, kLowpass, 1000.0f, 1.0f);
  ASSERT_EQ(curve.size(), 200u);
  EXPECT_FLOAT_EQ(curve.front().x, 8.0f);
  EXPECT_FLOAT_EQ(curve.back().x, 207.0f);
  EXPECT_NEAR(curve.front().y, 8.0f + 12.0f, 1e-2f) << "20 Hz, far below a 1 kHz cutoff: 0 dB";
  float top = 1e9f, bottom = -1e9f;
  for (auto p : curve) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  EXPECT_FLOAT_EQ(top, 8.0f) << "the resonant peak is held at the top";
  EXPECT_LE(bottom, 68.0f);
  // A notch whose cutoff falls on column 100 exactly.
  const auto notch = ostrel::filter_curve(area, kNotch, 20.0f * std::pow(1000.0f, 0.5f), 0.0f);
  float deepest = 0.0f;
  for (auto p : notch) deepest = std::max(deepest, p.y);
  EXPECT_FLOAT_EQ(deepest, 68.0f) << "the notch reaches the bottom edge and stops there";
  // A pad 17 px wide or less has an inner width of 1 px: a single point.
  for (float w : {0.0f, 10.0f, 16.0f, 17.0f, 17.9f}) {
    const auto a = ostrel::filter_pad_area({0, 0, w, 40});
    EXPECT_FLOAT_EQ(a.width, std::max(w - 16.0f, 1.0f)) << w;
    EXPECT_EQ(ostrel::filter_curve(a, kLowpass, 1000.0f, 0.0f).size(), 1u) << w;
  }
  EXPECT_EQ(ostrel::filter_curve(ostrel::filter_pad_area({0, 0, 18, 40}), kLowpass, 1000, 0).size(), 2u);
}

TEST(FilterPadDrag, CutoffFollowsThePointerResonanceMovesFromThePress) {
  const auto area = ostrel::filter_pad_area({0, 0, 316, 136});  // 300 wide from x = 8
  struct Case {
    float x, hz;
  };
  for (const Case& c : {Case{-50, 20}, Case{8, 20}, Case{158, 632.456f}, Case{308, 20000}, Case{900, 20000}})
    EXPECT_NEAR(ostrel::filter_drag_cutoff(area, {c.x, 60}), c.hz, c.hz * 1e-5f) << c.x;
  struct Res {
    float start_resonance, dy, expected;
  };
  const std::vector<Res> res = {
      {0.0f, -160.0f, 1.0f}, {0.0f, -80.0f, 0.5f}, {0.0f, -400.0f, 1.0f}, {0.0f, 50.0f, 0.0f},
      {0.5f, 40.0f, 0.25f},  {0.9f, -16.0f, 1.0f}, {0.3f, 0.0f, 0.3f},
  };
  for (const auto& r : res)
    EXPECT_NEAR(ostrel::filter_drag_resonance(100.0f, r.start_resonance, {0, 100.0f + r.dy}), r.expected, 1e-6f)
        << r.start_resonance << " " << r.dy;
}

}  // namespace
