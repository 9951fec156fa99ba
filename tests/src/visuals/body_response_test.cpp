#include "src/visuals/body_response.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "src/params/params.hpp"

namespace tolvar {
namespace {

TEST(BodyResponseCurve, NoneForOffAndOutOfRangeTypes) {
  auto p = std::make_unique<TolvarParams>();
  p->body.set_plain(0);
  EXPECT_FALSE(body_response_curve(*p, 261.63f, 9.2f).has_value());
  for (int32_t b = 1; b <= 5; ++b) {
    p->body.set_plain(b);
    const auto curve = body_response_curve(*p, 261.63f, 9.2f);
    ASSERT_TRUE(curve.has_value()) << b;
    ASSERT_EQ(curve->size(), 161u);
    EXPECT_EQ(curve->front().ratio, 1.0f);
    EXPECT_NEAR(curve->back().ratio, 9.2f, 1e-4f);
    EXPECT_NEAR((*curve)[80].ratio, std::sqrt(9.2f), 1e-4f);
    for (const BodyPoint& pt : *curve) {
      EXPECT_GE(pt.level, 0.0f);
      EXPECT_LE(pt.level, 1.0f);
    }
  }
}

TEST(BodyResponseCurve, TopRatioOfOneOrLessStaysAtTheFundamental) {
  auto p = std::make_unique<TolvarParams>();
  p->body.set_plain(2);
  for (float top : {1.0f, 0.5f, -3.0f}) {
    const auto curve = body_response_curve(*p, 261.63f, top);
    ASSERT_TRUE(curve.has_value());
    for (const BodyPoint& pt : *curve) EXPECT_EQ(pt.ratio, 1.0f);
  }
}

TEST(BodyResponseCurve, OverlappingResonancesAreCutFlatAtOne) {
  auto p = std::make_unique<TolvarParams>();
  p->body.set_plain(4);                 // Cardboard: 110 .. 1600 Hz, short rings
  p->body_damp.set_plain(0.25f, 0.0f);  // the widest resonances the parameter allows
  const auto curve = body_response_curve(*p, 100.0f, 40.0f);
  ASSERT_TRUE(curve.has_value());
  std::size_t run = 0, longest = 0;
  for (const BodyPoint& pt : *curve) {
    run = pt.level == 1.0f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_GT(longest, 20u);
  EXPECT_LT(curve->back().level, 0.5f);  // 4 kHz is well above the last resonance
}

// With a top ratio of 16, point k sits at ratio 2^(k/40): 40 points per octave.
TEST(BodyResponseCurve, SizeDividesTheResonancesAndTrackFollowsThePitch) {
  auto p = std::make_unique<TolvarParams>();
  p->body.set_plain(1);                // Wood: first resonance 220 Hz
  p->body_damp.set_plain(4.0f, 0.0f);  // narrow: about 3.4 Hz half-width
  p->body_track.set_plain(0.0f, 0.0f);
  const struct {
    float size;
    std::size_t peak;  // the point at the first resonance (pitch 55 Hz)
  } rows[] = {{1.0f, 80}, {2.0f, 40}, {0.5f, 120}};  // 220, 110 and 440 Hz
  for (const auto& row : rows) {
    p->body_size.set_plain(row.size, 0.0f);
    const auto curve = *body_response_curve(*p, 55.0f, 16.0f);
    EXPECT_NEAR(curve[row.peak].level, 1.0f, 0.01f) << row.size;
    for (std::size_t k : {40u, 80u, 120u}) {
      if (k != row.peak) {
        EXPECT_LT(curve[k].level, 0.25f) << row.size << " " << k;
      }
    }
    EXPECT_LT(curve[row.peak - 1].level, curve[row.peak].level) << row.size;
    EXPECT_LT(curve[row.peak + 1].level, curve[row.peak].level) << row.size;
  }

  // Full tracking: the Metal body's 380 Hz at middle C becomes 760 Hz an octave up, the same
  // ratio to the pitch; without tracking it stays at 380 Hz, below that pitch.
  p->body.set_plain(2);
  p->body_size.set_plain(1.0f, 0.0f);
  p->body_track.set_plain(1.0f, 0.0f);
  const float ratio = 380.0f / 261.6256f;
  const float top = ratio * ratio * ratio * ratio;  // point 40 lands on the ratio
  for (float pitch : {261.6256f, 523.2511f}) {
    const auto curve = *body_response_curve(*p, pitch, top);
    EXPECT_NEAR(curve[40].ratio, ratio, 1e-5f);
    EXPECT_NEAR(curve[40].level, 1.0f, 0.01f) << pitch;
  }
  p->body_track.set_plain(0.0f, 0.0f);
  EXPECT_LT((*body_response_curve(*p, 523.2511f, top))[40].level, 0.1f);
}

}  // namespace
}  // namespace tolvar
