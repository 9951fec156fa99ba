// The effects' fast transcendentals against double-precision references, in units in the last
// place of the float result, over the ranges the effects feed them.
#include "dravik/src/effects/fx_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

// Distance from the float result to the exact value, in units of the float's spacing there.
double ulps(float got, double want) {
  const float w = static_cast<float>(want);
  const double spacing = std::fabs(static_cast<double>(std::nextafter(w, std::numeric_limits<float>::infinity())) -
                                   static_cast<double>(w));
  const double min_spacing = static_cast<double>(std::numeric_limits<float>::denorm_min());
  return std::fabs(static_cast<double>(got) - want) / std::max(spacing, min_spacing);
}

struct MathCase {
  std::string name;
  std::function<float(float)> fast;
  std::function<double(double)> exact;
  float lo, hi;
  double max_ulps;
  // Results smaller than this are left to the absolute-error checks below (near a zero of sine
  // the spacing of the result says nothing about the error of the argument's reduction).
  double min_magnitude = 0.0;
};

class FxMathAccuracy : public ::testing::TestWithParam<MathCase> {};

TEST_P(FxMathAccuracy, StaysWithinAFewUlpsOverItsRange) {
  const MathCase& c = GetParam();
  constexpr int kSteps = 400000;
  double worst = 0.0;
  float worst_x = c.lo;
  for (int i = 0; i <= kSteps; ++i) {
    const float x = c.lo + (c.hi - c.lo) * static_cast<float>(i) / static_cast<float>(kSteps);
    const double want = c.exact(static_cast<double>(x));
    if (std::fabs(want) < c.min_magnitude) continue;
    const double e = ulps(c.fast(x), want);
    if (!(e <= worst)) {
      worst = e;
      worst_x = x;
    }
  }
  EXPECT_LE(worst, c.max_ulps) << c.name << " worst at x = " << worst_x;
}

double log1p_exp_neg2(double a) { return std::log1p(std::exp(-2.0 * a)); }

INSTANTIATE_TEST_SUITE_P(
    Functions, FxMathAccuracy,
    ::testing::Values(
        MathCase{"exp", [](float x) { return dravik::fx_exp(x); }, [](double x) { return std::exp(x); }, -87.0f, 88.0f, 1.5},
        MathCase{"exp_near_0", [](float x) { return dravik::fx_exp(x); }, [](double x) { return std::exp(x); }, -1.0f, 1.0f, 1.5},
        MathCase{"log", [](float x) { return dravik::fx_log(x); }, [](double x) { return std::log(x); }, 1e-6f, 40.0f, 1.5},
        MathCase{"log_near_1", [](float x) { return dravik::fx_log(x); }, [](double x) { return std::log(x); }, 0.5f, 2.0f, 1.5},
        MathCase{"log1p_exp_neg2", [](float a) { return dravik::fx_log1p_exp_neg2(a); }, log1p_exp_neg2, 0.0f, 43.0f, 2.5},
        MathCase{"log1p_exp_neg2_small", [](float a) { return dravik::fx_log1p_exp_neg2(a); }, log1p_exp_neg2, 0.0f, 2.0f, 2.5},
        MathCase{"tanh", [](float x) { return dravik::fx_tanh(x); }, [](double x) { return std::tanh(x); }, -12.0f, 12.0f, 3.0},
        MathCase{"tanh_small", [](float x) { return dravik::fx_tanh(x); }, [](double x) { return std::tanh(x); }, -0.01f, 0.01f, 3.0},
        MathCase{"sin_turns", [](float p) { return dravik::fx_sin_cos_turns(p).sin; },
                 [](double p) { return std::sin(2.0 * M_PI * p); }, -2.0f, 2.0f, 2.5, 1.0 / 64.0},
        MathCase{"cos_turns", [](float p) { return dravik::fx_sin_cos_turns(p).cos; },
                 [](double p) { return std::cos(2.0 * M_PI * p); }, -2.0f, 2.0f, 2.5, 1.0 / 64.0}),
    [](const ::testing::TestParamInfo<MathCase>& info) { return info.param.name; });

// Near a zero of sine or cosine the result is tiny, so ulps of the result mean little; what the
// callers need is an absolute error far below the signal's own rounding.
TEST(FxMath, SinCosAbsoluteErrorIsBelowOneFloatEpsilon) {
  double worst = 0.0;
  for (int i = 0; i <= 1000000; ++i) {
    const float p = static_cast<float>(i) / 1000000.0f;
    const dravik::FxSinCos sc = dravik::fx_sin_cos_turns(p);
    worst = std::max(worst, std::fabs(sc.sin - std::sin(2.0 * M_PI * p)));
    worst = std::max(worst, std::fabs(sc.cos - std::cos(2.0 * M_PI * p)));
  }
  EXPECT_LT(worst, 1.2e-7);
}

TEST(FxMath, ExactPointsAndLimits) {
  EXPECT_EQ(dravik::fx_exp(0.0f), 1.0f);
  EXPECT_EQ(dravik::fx_log(1.0f), 0.0f);
  EXPECT_EQ(dravik::fx_tanh(0.0f), 0.0f);
  EXPECT_TRUE(std::signbit(dravik::fx_tanh(-0.0f)));
  EXPECT_EQ(dravik::fx_sin_cos_turns(0.0f).cos, 1.0f);
  EXPECT_EQ(dravik::fx_sin_cos_turns(0.0f).sin, 0.0f);
  // Far outside the clamped range: finite, never infinite or subnormal.
  EXPECT_TRUE(std::isnormal(dravik::fx_exp(-1000.0f)));
  EXPECT_TRUE(std::isfinite(dravik::fx_exp(1000.0f)));
  EXPECT_FLOAT_EQ(dravik::fx_tanh(50.0f), 1.0f);
  EXPECT_FLOAT_EQ(dravik::fx_tanh(-50.0f), -1.0f);
  // Beyond a = 43.6 the true value is below the smallest normal float; the result stays that small,
  // so a + result is a.
  for (const float a : {44.0f, 100.0f, 1e6f}) {
    EXPECT_LE(dravik::fx_log1p_exp_neg2(a), 1.3e-38f);
    EXPECT_EQ(a + dravik::fx_log1p_exp_neg2(a), a);
  }
}

// The vector forms give each lane the scalar result, so one channel computed alone and two
// computed together agree to the bit.
TEST(FxMath, VectorLanesEqualScalarResults) {
  const dravik::FxV4 x{-3.5f, 0.001f, 0.7f, 12.0f};
  const dravik::FxV4 e = dravik::fx_exp4(x);
  const dravik::FxV4 t = dravik::fx_tanh4(x);
  const dravik::FxV4 a = dravik::fx_log1p_exp_neg2(dravik::FxV4{3.5f, 0.001f, 0.7f, 12.0f});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i], dravik::fx_exp(x[i]));
    EXPECT_EQ(t[i], dravik::fx_tanh(x[i]));
    EXPECT_EQ(a[i], dravik::fx_log1p_exp_neg2(std::fabs(x[i])));
  }
}

}  // namespace
