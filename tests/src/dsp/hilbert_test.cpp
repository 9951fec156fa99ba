/*
 * Checks a pair of filter chains that turn one signal into two that are 90 degrees apart. The
 * coefficients design_hilbert chooses for a sample rate are tested first, then the output of
 * process. Each chain carries its own state between samples, so the order of calls matters. The
 * caller keeps chain A's one-sample delay in delayed_a, and reset clears it.
 */
#include "src/dsp/hilbert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tolvar {
namespace {

// Compared with EXPECT_EQ, so the design must yield exactly these floats.
constexpr float kBuiltinA[4] = {0.4794009f, 0.8762185f, 0.9765975f, 0.9974991f};
constexpr float kBuiltinB[4] = {0.1617585f, 0.7330289f, 0.9453496f, 0.9905992f};

TEST(Hilbert, BuiltInCoefficientsUpTo50kHz) {
  for (float sr : {44100.0f, 48000.0f, 50000.0f}) {
    HilbertPair pair;
    pair.coef_a = {};  // whatever was there is replaced
    // Starts from the six-stage count, so a design that left it alone would fail.
    pair.stage_count = 6;
    design_hilbert(pair, sr);
    EXPECT_EQ(pair.stage_count, 4u) << sr;
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(pair.coef_a[s], kBuiltinA[s]);
      EXPECT_EQ(pair.coef_b[s], kBuiltinB[s]);
    }
    EXPECT_EQ(pair.coef_a[4], 0.0f);
    EXPECT_EQ(pair.coef_b[5], 0.0f);
  }
  // A pair is usable without a design call: it starts with the four-stage set.
  HilbertPair fresh;
  EXPECT_EQ(fresh.stage_count, 4u);
  EXPECT_EQ(fresh.coef_a[3], kBuiltinA[3]);
  HilbertPair designed;
  // Just past the limit: 50000 still gives four stages, 50001 gives six.
  design_hilbert(designed, 50001.0f);
  EXPECT_EQ(designed.stage_count, 6u);
}

TEST(Hilbert, Designed96kHzCoefficients) {
  const double a[6] = {0.3206360, 0.7353737, 0.9185571, 0.9768172, 0.9937666, 0.9991453};
  const double b[6] = {0.0963496, 0.5559200, 0.8508504, 0.9563102, 0.9878313, 0.9970750};
  HilbertPair pair;
  design_hilbert(pair, 96000.0f);
  ASSERT_EQ(pair.stage_count, 6u);
  for (int s = 0; s < 6; ++s) {
    EXPECT_NEAR(pair.coef_a[s], a[s], 2e-7) << s;
    EXPECT_NEAR(pair.coef_b[s], b[s], 2e-7) << s;
    EXPECT_GT(pair.coef_a[s], pair.coef_b[s]);
    EXPECT_GT(pair.coef_b[s], 0.0f);
    EXPECT_LT(pair.coef_a[s], 1.0f);
  }
}

TEST(Hilbert, ProcessEdgeCases) {
  for (float sr : {48000.0f, 96000.0f}) {
    HilbertPair pair;
    design_hilbert(pair, sr);
    // A unit input first meets c * (1 + 0) - 0 in every stage.
    float pa = 1.0f, pb = 1.0f;
    // Multiplying in stage order rounds as the chain does, which allows an exact comparison.
    for (uint32_t s = 0; s < pair.stage_count; ++s) {
      pa *= pair.coef_a[s];
      pb *= pair.coef_b[s];
    }
    EXPECT_EQ(pair.process(HilbertPair::Chain::A, 1.0f), pa);
    EXPECT_EQ(pair.process(HilbertPair::Chain::B, 1.0f), pb);
    // reset clears the state, keeps the design.
    pair.delayed_a = 3.0f;
    pair.reset();
    EXPECT_EQ(pair.delayed_a, 0.0f);
    // The first unit input left state behind, so pa comes back only if that was cleared too.
    EXPECT_EQ(pair.process(HilbertPair::Chain::A, 1.0f), pa);
  }
  // With no stages the input passes straight through and no state is written.
  HilbertPair none;
  none.stage_count = 0;
  EXPECT_EQ(none.process(HilbertPair::Chain::A, 0.75f), 0.75f);
  EXPECT_EQ(none.process(HilbertPair::Chain::B, -2.0f), -2.0f);
  EXPECT_EQ(none.state_a.x1[0], 0.0f);
}

TEST(HilbertDeathTest, StageCountAboveSixStops) {
  HilbertPair pair;
  pair.stage_count = 7;
  EXPECT_DEATH(pair.process(HilbertPair::Chain::A, 1.0f), "stage count");
}

// The shifter's two signals (chain A delayed by one sample, chain B) are in quadrature: equal
// amplitude and 90 degrees apart, across the audio band.
TEST(Hilbert, OutputsAreInQuadrature) {
  for (float sr : {48000.0f, 96000.0f}) {
    for (double f : {100.0, 1000.0, 5000.0, 15000.0}) {
      SCOPED_TRACE(::testing::Message() << sr << " Hz rate, " << f << " Hz");
      HilbertPair pair;
      design_hilbert(pair, sr);
      double aa = 0, bb = 0, ab = 0;
      // The first 0.1 s is left out as transient. The 0.5 s measured holds whole cycles of each
      // tone, 50 at 100 Hz.
      const int settle = static_cast<int>(sr / 10), n = static_cast<int>(sr / 2);
      for (int i = 0; i < settle + n; ++i) {
        const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * f * i / sr));
        const float ya = pair.process(HilbertPair::Chain::A, x);
        const float yb = pair.process(HilbertPair::Chain::B, x);
        // Read before ya overwrites it, or the delay is lost: at 15 kHz and 48 kHz one sample is
        // 112.5 degrees.
        const float delayed = pair.delayed_a;
        pair.delayed_a = ya;
        if (i >= settle) {
          aa += double(delayed) * delayed;
          bb += double(yb) * yb;
          ab += double(delayed) * yb;
        }
      }
      EXPECT_NEAR(std::sqrt(aa / bb), 1.0, 0.01);
      // 0.02 allows about 1.1 degrees of error.
      EXPECT_NEAR(ab / std::sqrt(aa * bb), 0.0, 0.02);  // cosine of the phase difference
    }
  }
}

}  // namespace
}  // namespace tolvar
