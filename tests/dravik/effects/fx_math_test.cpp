// The effects' own float maths against the C library's functions: within an ulp over the ranges
// the effects use (random arguments, then the edges), the special values, and the row forms giving
// the scalar forms' bits at every kernel level.
#include "dravik/src/effects/fx_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dravik/src/effects/distortion.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {
namespace {

// Distance in representable floats (0 and -0 count as one value apart).
int64_t ulp_distance(float a, float b) {
  const int64_t d = static_cast<int64_t>(total_order_key(a)) - static_cast<int64_t>(total_order_key(b));
  return d < 0 ? -d : d;
}

float lib_soft_antiderivative(float x) {
  const float a = std::fabs(x);
  return a + std::log1p(std::exp(-2.0f * a));
}

struct Range {
  std::string name;
  std::function<float(float)> ours;
  std::function<float(float)> lib;
  float lo, hi;
  std::vector<float> edges;
};

float sin_of(float x) { return fx_sin(x); }
float cos_of(float x) {
  float s, c;
  fx_sin_cos(x, s, c);
  return c;
}
float sin_of_pair(float x) {
  float s, c;
  fx_sin_cos(x, s, c);
  return s;
}

std::vector<Range> ranges() {
  const float tiny = 1e-30f;
  const float pi = std::numbers::pi_v<float>;
  return {
      // Any argument reaches the Soft shape; from |x| = 8 on its value is |x|.
      {"soft antiderivative",
       fx_soft_antiderivative,
       lib_soft_antiderivative,
       -12.0f,
       12.0f,
       {0.0f, -0.0f, tiny, -tiny, 1e-4f, 0.5f, 7.6247f, std::nextafter(8.0f, 0.0f), -7.999f}},
      // The level match's ratio is held within 0.02 .. 16.
      {"log",
       fx_log,
       [](float x) { return std::log(x); },
       0.02f,
       16.0f,
       {std::nextafter(1.0f, 0.0f), 1.0f, std::nextafter(1.0f, 2.0f), 0.7071067f, 1.4142135f,
        std::numeric_limits<float>::min(), 1e-30f, 3e38f}},
      // Its logarithm and the gain moving between those.
      {"exp",
       fx_exp,
       [](float x) { return std::exp(x); },
       -4.5f,
       3.5f,
       {0.0f, -0.0f, tiny, -tiny, 1e-8f, -87.0f, 88.0f, std::numbers::ln2_v<float>, -std::numbers::ln2_v<float>}},
      // The oscillators' angles: 0 .. 2π for the rotors, up to 5π for the chorus voices and the
      // flanger's right line; checked on both sides and further out.
      {"sin", sin_of, [](float x) { return std::sin(x); }, -8.0f * pi, 8.0f * pi,
       {0.0f, -0.0f, tiny, -tiny, pi / 2.0f, pi, 2.0f * pi, 6.2831855f, 3.0f * pi, 5.0f * pi, 1000.0f, 1e5f,
        1048576.0f}},
      {"sin of sin_cos", sin_of_pair, [](float x) { return std::sin(x); }, -8.0f * pi, 8.0f * pi,
       {0.0f, pi / 4.0f, pi, 6.2831855f}},
      {"cos", cos_of, [](float x) { return std::cos(x); }, -8.0f * pi, 8.0f * pi,
       {0.0f, -0.0f, tiny, pi / 2.0f, pi, 3.0f * pi / 2.0f, 6.2831855f, 5.0f * pi, 1000.0f, 1e5f, 1048576.0f}},
  };
}

TEST(FxMath, WithinAnUlpOfTheLibraryOverTheUsedRanges) {
  std::mt19937 rng(2024);
  for (const Range& r : ranges()) {
    SCOPED_TRACE(r.name);
    std::uniform_real_distribution<float> u(r.lo, r.hi);
    std::vector<float> args = r.edges;
    args.push_back(r.lo);
    args.push_back(r.hi);
    for (int i = 0; i < 200000; ++i) args.push_back(u(rng));
    int64_t worst = 0;
    float worst_at = 0.0f;
    for (float x : args) {
      const int64_t d = ulp_distance(r.ours(x), r.lib(x));
      if (d > worst) {
        worst = d;
        worst_at = x;
      }
    }
    EXPECT_LE(worst, 1) << "at " << worst_at << ": " << r.ours(worst_at) << " against " << r.lib(worst_at);
  }
}

// Worked out in double and rounded once, the results are the correctly rounded values apart from
// rare ties: against the double library functions rounded to float they agree almost everywhere.
TEST(FxMath, AgreeWithTheDoubleFunctionsRoundedOnce) {
  std::mt19937 rng(7);
  struct Pair {
    std::string name;
    std::function<float(float)> ours;
    std::function<double(double)> ref;
    float lo, hi;
  };
  const std::vector<Pair> pairs = {
      {"soft antiderivative", fx_soft_antiderivative,
       [](double x) { return std::fabs(x) + std::log1p(std::exp(-2.0 * std::fabs(x))); }, -9.0f, 9.0f},
      {"log", fx_log, [](double x) { return std::log(x); }, 0.02f, 16.0f},
      {"exp", fx_exp, [](double x) { return std::exp(x); }, -4.5f, 3.5f},
      {"sin", sin_of, [](double x) { return std::sin(x); }, -26.0f, 26.0f},
      {"cos", cos_of, [](double x) { return std::cos(x); }, -26.0f, 26.0f},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    std::uniform_real_distribution<float> u(p.lo, p.hi);
    int off = 0;
    for (int i = 0; i < 100000; ++i) {
      const float x = u(rng);
      const int64_t d = ulp_distance(p.ours(x), static_cast<float>(p.ref(x)));
      ASSERT_LE(d, 1) << x;
      off += d != 0 ? 1 : 0;
    }
    EXPECT_LE(off, 10);
  }
}

TEST(FxMath, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Exact values.
  EXPECT_EQ(fx_log(1.0f), 0.0f);
  EXPECT_EQ(fx_exp(0.0f), 1.0f);
  EXPECT_EQ(fx_sin(0.0f), 0.0f);
  EXPECT_EQ(cos_of(0.0f), 1.0f);
  EXPECT_EQ(fx_soft_antiderivative(0.0f), std::numbers::ln2_v<float>);
  // The Soft antiderivative is |x| itself far out, symmetric, and finite for every finite x.
  for (float x : {8.0f, 9.5f, 1e4f, 3e38f}) {
    EXPECT_EQ(fx_soft_antiderivative(x), x);
    EXPECT_EQ(fx_soft_antiderivative(-x), x);
  }
  EXPECT_EQ(fx_soft_antiderivative(-1.25f), fx_soft_antiderivative(1.25f));
  // The exponential's ends and the trigonometric functions' domain.
  EXPECT_EQ(fx_exp(-1000.0f), 0.0f);
  EXPECT_EQ(fx_exp(1000.0f), inf);
  EXPECT_EQ(fx_exp(-inf), 0.0f);
  EXPECT_EQ(fx_exp(inf), inf);
  EXPECT_TRUE(std::isnan(fx_exp(nan)));
  for (float x : {nan, inf, -inf, 2e6f, -2e6f}) {
    SCOPED_TRACE(x);
    float s, c;
    fx_sin_cos(x, s, c);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_TRUE(std::isnan(c));
  }
}

// Every row form at every kernel level this CPU runs, over lengths with and without a partial
// vector at the end, in place and not: the scalar form's bits for every value.
TEST(FxMath, RowsGiveTheScalarBitsAtEveryKernelLevel) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> wide(-30.0f, 30.0f);
  std::uniform_real_distribution<float> positive(0.01f, 20.0f);
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  for (int level = 1; level <= 3; ++level) {
    limit_kernel_level(static_cast<KernelLevel>(level));
    SCOPED_TRACE(static_cast<int>(kernel_level()));
    for (uint32_t n : {0u, 1u, 3u, 7u, 8u, 17u, 64u, 131u}) {
      SCOPED_TRACE(n);
      std::vector<float> x(n), p(n), y(n), z(n);
      for (uint32_t j = 0; j < n; ++j) {
        x[j] = wide(rng);
        p[j] = positive(rng);
      }
      if (n > 3) x[2] = 8.0f;
      fx_soft_antiderivative_rows(x.data(), y.data(), n);
      for (uint32_t j = 0; j < n; ++j) ASSERT_EQ(bits(y[j]), bits(fx_soft_antiderivative(x[j]))) << j;
      fx_log_rows(p.data(), y.data(), n);
      for (uint32_t j = 0; j < n; ++j) ASSERT_EQ(bits(y[j]), bits(fx_log(p[j]))) << j;
      fx_exp_rows(x.data(), y.data(), n);
      for (uint32_t j = 0; j < n; ++j) ASSERT_EQ(bits(y[j]), bits(fx_exp(x[j]))) << j;
      fx_sin_rows(x.data(), y.data(), n);
      for (uint32_t j = 0; j < n; ++j) ASSERT_EQ(bits(y[j]), bits(fx_sin(x[j]))) << j;
      fx_sin_cos_rows(x.data(), y.data(), z.data(), n);
      for (uint32_t j = 0; j < n; ++j) {
        float s, c;
        fx_sin_cos(x[j], s, c);
        ASSERT_EQ(bits(y[j]), bits(s)) << j;
        ASSERT_EQ(bits(z[j]), bits(c)) << j;
      }
      // In place.
      y = x;
      fx_exp_rows(y.data(), y.data(), n);
      for (uint32_t j = 0; j < n; ++j) ASSERT_EQ(bits(y[j]), bits(fx_exp(x[j]))) << j;
    }
  }
  limit_kernel_level(KernelLevel::Avx512);
}

}  // namespace
}  // namespace dravik
