/*
 * Checks the mapping between plain values and normalised 0..1 for linear, skewed, centre-skewed,
 * reversed and integer ranges, plus snapping to a step. Expected figures come from separate
 * arithmetic, and the mappings are also checked against their inverses. A skewed range follows min
 * + (max - min) * n^(1/factor), so a factor below 1 gives more of the travel to low values. The
 * tests share the gain helpers but no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/ranges.hpp"

using host::FloatParamRange;
using host::IntParamRange;

namespace {

// g(d) of the gain parameter, computed independently.
double gain_of_db(double d) { return std::pow(10.0, d * 0.05); }

// Chooses the factor that puts normalised 0.5 halfway in decibels between -60 and max_db. For 24
// dB the middle is -18 dB, a gain of 0.12589, and the top is 15.8489, so the factor is ln(0.5) /
// ln(0.12489 / 15.8479) = 0.14311. The 0.001 subtracted from both is the range minimum and must
// stay equal to the one passed to skewed().
FloatParamRange gain_range(double max_db) {
  const double mid = gain_of_db((max_db - 60.0) / 2.0);
  const double max = gain_of_db(max_db);
  const double f = std::log(0.5) / std::log((mid - 0.001) / (max - 0.001));
  return FloatParamRange::skewed(0.001f, static_cast<float>(max), static_cast<float>(f));
}

struct MidCase {
  const char* name;
  FloatParamRange range;
  double expected_at_half;
  double tolerance;
};

}  // namespace

// Plain values at normalised 0.5 of the skewed sound parameters.
TEST(FloatRange, ValuesAtMiddle) {
  // Three rows worked out: attack is 5 * 0.5^4 = 0.3125, loop_lp is 50 + 9950 * 0.5^2 = 2537.5,
  // and shift sits at its centre, 0.
  const std::vector<MidCase> cases = {
      {"loop_ratio", FloatParamRange::skewed(0.125f, 8.0f, 0.3155f), 1.0002, 1e-4},
      {"shift", FloatParamRange::skewed_around_centre(-2000.0f, 2000.0f, 0.5f, 0.0f), 0.0, 1e-6},
      {"shift_time", FloatParamRange::skewed(0.05f, 30.0f, 0.35355339f), 4.2665, 1e-3},
      {"loop_lp", FloatParamRange::skewed(50.0f, 10000.0f, 0.5f), 2537.5, 1e-3},
      {"loop_hp", FloatParamRange::skewed(20.0f, 2000.0f, 0.35355339f), 298.76, 0.05},
      {"attack", FloatParamRange::skewed(0.0f, 5.0f, 0.25f), 0.3125, 1e-6},
      {"detune", FloatParamRange::skewed(0.0f, 100.0f, 0.5f), 25.0, 1e-4},
      {"glide_time", FloatParamRange::skewed(0.01f, 0.8f, 0.5f), 0.2075, 1e-5},
      {"linear", FloatParamRange::linear(-60.0f, 0.0f), -30.0, 1e-6},
      {"gain -18 dB", gain_range(24.0), gain_of_db(-18.0), 1e-6},
  };
  for (const MidCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(host::float_range_unnormalize(c.range, 0.5f), c.expected_at_half, c.tolerance);
    // Feeds in the expected figure, not the result of the line before, so matching mistakes in the
    // two functions cannot cancel out.
    EXPECT_NEAR(host::float_range_normalize(c.range, static_cast<float>(c.expected_at_half)), 0.5,
                1e-4);
  }
}

TEST(FloatRange, GainSkewFactor) {
  EXPECT_NEAR(gain_range(24.0).factor, 0.14311, 1e-5);
}

TEST(FloatRange, SkewedAroundCentreQuarters) {
  const auto shift = FloatParamRange::skewed_around_centre(-2000.0f, 2000.0f, 0.5f, 0.0f);
  // A quarter is halfway through the lower half. Factor 0.5 squares that distance from the centre,
  // so the value is 0.5^2 * 2000 = 500 below it.
  EXPECT_NEAR(host::float_range_unnormalize(shift, 0.25f), -500.0, 1e-3);
  EXPECT_NEAR(host::float_range_unnormalize(shift, 0.75f), 500.0, 1e-3);
  // An off-centre centre: each half uses its own span.
  const auto asym = FloatParamRange::skewed_around_centre(0.0f, 100.0f, 1.0f, 20.0f);
  // With factor 1 both halves are linear: 0.25 is 20 - 0.5 * 20 = 10 and 0.75 is 20 + 0.5 * 80 =
  // 60.
  EXPECT_NEAR(host::float_range_unnormalize(asym, 0.25f), 10.0, 1e-4);
  EXPECT_NEAR(host::float_range_unnormalize(asym, 0.75f), 60.0, 1e-4);
  EXPECT_NEAR(host::float_range_normalize(asym, 20.0f), 0.5, 1e-7);
}

TEST(FloatRange, EndsClampAndNaN) {
  const std::vector<FloatParamRange> ranges = {
      FloatParamRange::linear(-1.0f, 1.0f),
      FloatParamRange::skewed(0.02f, 5.0f, 0.25f),
      FloatParamRange::skewed_around_centre(-2000.0f, 2000.0f, 0.5f, 0.0f),
      FloatParamRange::reversed_of(FloatParamRange::skewed(20.0f, 20000.0f, 0.25f)),
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (size_t i = 0; i < ranges.size(); ++i) {
    SCOPED_TRACE(i);
    const FloatParamRange& r = ranges[i];
    // min stays below max in a reversed range; the flag swaps which end normalised 0 stands for.
    const float at0 = r.reversed ? r.max : r.min;
    const float at1 = r.reversed ? r.min : r.max;
    EXPECT_FLOAT_EQ(host::float_range_unnormalize(r, 0.0f), at0);
    EXPECT_FLOAT_EQ(host::float_range_unnormalize(r, 1.0f), at1);
    EXPECT_FLOAT_EQ(host::float_range_unnormalize(r, -3.0f), at0);
    EXPECT_FLOAT_EQ(host::float_range_unnormalize(r, 7.0f), at1);
    EXPECT_FLOAT_EQ(host::float_range_unnormalize(r, nan), at0);
    EXPECT_FLOAT_EQ(host::float_range_normalize(r, at0), 0.0f);
    EXPECT_FLOAT_EQ(host::float_range_normalize(r, at1), 1.0f);
    EXPECT_FLOAT_EQ(host::float_range_normalize(r, r.min - 1000.0f), r.reversed ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(host::float_range_normalize(r, r.max + 1e30f), r.reversed ? 0.0f : 1.0f);
    // A not-a-number plain value counts as the minimum, while a not-a-number position above counts
    // as 0. On a reversed range these are opposite ends: the first gives 1, the second gives max.
    EXPECT_FLOAT_EQ(host::float_range_normalize(r, nan), r.reversed ? 1.0f : 0.0f);
  }
}

TEST(FloatRange, RoundTripsAndReversedMirror) {
  const std::vector<FloatParamRange> ranges = {
      FloatParamRange::linear(-1.0f, 1.0f),
      FloatParamRange::skewed(0.0001f, 5.0f, 0.25f),
      FloatParamRange::skewed(0.05f, 30.0f, 0.35355339f),
      FloatParamRange::skewed_around_centre(-2000.0f, 2000.0f, 0.5f, 0.0f),
      gain_range(24.0),
  };
  for (size_t i = 0; i < ranges.size(); ++i) {
    SCOPED_TRACE(i);
    const FloatParamRange& r = ranges[i];
    const FloatParamRange rev = FloatParamRange::reversed_of(r);
    for (int k = 0; k <= 100; ++k) {
      const float n = static_cast<float>(k) / 100.0f;
      const float p = host::float_range_unnormalize(r, n);
      // Near the bottom of a steep skew the float plain value cannot hold n (the gain range maps
      // n = 0.01 to 0.001 + 1e-14); there only the plain-side round trip is meaningful.
      if (p - r.min > 1e-4f * (r.max - r.min)) {
        EXPECT_NEAR(host::float_range_normalize(r, p), n, 2e-5) << "n=" << n;
        EXPECT_NEAR(host::float_range_normalize(rev, p), 1.0f - n, 2e-5);
      }
      // The relative part of the tolerance covers large values and the fixed 1e-6 those near 0,
      // where a purely relative bound would shrink to nothing.
      EXPECT_NEAR(host::float_range_unnormalize(r, host::float_range_normalize(r, p)), p,
                  std::fabs(p) * 1e-5 + 1e-6);
      EXPECT_NEAR(host::float_range_unnormalize(rev, 1.0f - n), p, std::fabs(p) * 1e-5 + 1e-6);
    }
    // Reversing twice gives the range back.
    const FloatParamRange twice = FloatParamRange::reversed_of(rev);
    EXPECT_FLOAT_EQ(host::float_range_unnormalize(twice, 0.3f), host::float_range_unnormalize(r, 0.3f));
  }
}

TEST(FloatRange, Snap) {
  struct Case {
    FloatParamRange range;
    float plain, step, expected;
  };
  const auto lin = FloatParamRange::linear(-10.0f, 10.0f);
  // Steps are counted from 0, not from the minimum: 9.9 with step 4 gives 8, where a grid starting
  // at -10 would give 10. Clamping comes after snapping, so step 6 gives 12 and then 10. Steps of
  // 0 and -1 leave 3.3 as it is, and step 0 still clamps 30 to 10.
  const std::vector<Case> cases = {
      {lin, 3.3f, 0.5f, 3.5f},     {lin, 2.25f, 0.5f, 2.5f},   // halves away from zero
      {lin, -2.25f, 0.5f, -2.5f},  {lin, 9.9f, 4.0f, 8.0f},    {lin, 9.9f, 6.0f, 10.0f},  // clamped
      {lin, 3.3f, 0.0f, 3.3f},     {lin, 30.0f, 0.0f, 10.0f},  {lin, 3.3f, -1.0f, 3.3f},
      {FloatParamRange::linear(0.0f, 1.0f), 0.26f, 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(host::float_range_snap(c.range, c.plain, c.step), c.expected)
        << c.plain << " step " << c.step;
  }
}

TEST(IntRange, NormaliseUnnormaliseAndSteps) {
  const auto modes = IntParamRange::linear(1, 64);
  EXPECT_FLOAT_EQ(host::int_range_normalize(modes, 1), 0.0f);
  EXPECT_FLOAT_EQ(host::int_range_normalize(modes, 64), 1.0f);
  EXPECT_FLOAT_EQ(host::int_range_normalize(modes, 8), 7.0f / 63.0f);
  EXPECT_FLOAT_EQ(host::int_range_normalize(modes, 500), 1.0f);
  EXPECT_FLOAT_EQ(host::int_range_normalize(modes, -5), 0.0f);
  EXPECT_EQ(host::int_range_unnormalize(modes, 0.5f), 33);  // 1 + round(31.5)
  EXPECT_EQ(host::int_range_unnormalize(modes, 0.0f), 1);
  EXPECT_EQ(host::int_range_unnormalize(modes, 1.0f), 64);
  EXPECT_EQ(host::int_range_unnormalize(modes, 2.0f), 64);
  // Not-a-number falls back to the minimum.
  EXPECT_EQ(host::int_range_unnormalize(modes, std::numeric_limits<float>::quiet_NaN()), 1);
  EXPECT_EQ(host::int_range_step_count(modes), 63);

  // A chain slot value 3 of 0..15 is 0.2; enumerations of n variants step by 1/(n-1).
  EXPECT_FLOAT_EQ(host::int_range_normalize(IntParamRange::linear(0, 15), 3), 0.2f);
  EXPECT_EQ(host::int_range_unnormalize(IntParamRange::linear(0, 7), 1.0f), 7);         // Noise
  EXPECT_EQ(host::int_range_unnormalize(IntParamRange::linear(0, 9), 1.0f / 9.0f), 1);  // Bar
  EXPECT_EQ(host::int_range_unnormalize(IntParamRange::linear(0, 1), 1.0f), 1);         // Lock

  for (int32_t v = 1; v <= 64; ++v) {
    // Goes through the whole range because most of the fractions over 63 are inexact in float;
    // rounding has to bring back the same integer.
    EXPECT_EQ(host::int_range_unnormalize(modes, host::int_range_normalize(modes, v)), v);
  }

  const auto rev = IntParamRange::reversed_of(IntParamRange::linear(0, 4));
  EXPECT_FLOAT_EQ(host::int_range_normalize(rev, 1), 0.75f);
  EXPECT_EQ(host::int_range_unnormalize(rev, 0.75f), 1);
  EXPECT_EQ(host::int_range_unnormalize(rev, 0.0f), 4);

  // A single-value range does not divide by zero.
  const auto one = IntParamRange::linear(5, 5);
  EXPECT_FLOAT_EQ(host::int_range_normalize(one, 5), 0.0f);
  EXPECT_EQ(host::int_range_unnormalize(one, 0.7f), 5);
  EXPECT_EQ(host::int_range_step_count(one), 0);
  // The true distance, 2^32 - 1, does not fit in int32_t, so the count stops at INT32_MAX.
  EXPECT_EQ(host::int_range_step_count(IntParamRange::linear(INT32_MIN, INT32_MAX)), INT32_MAX);
  EXPECT_EQ(host::int_range_clamp(modes, 99), 64);
}
