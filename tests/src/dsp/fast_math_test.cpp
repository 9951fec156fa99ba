#include "src/dsp/fast_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvar {
namespace {

// The float nearest to tanh(x), from the double-precision library function.
float reference_tanh(float x) { return static_cast<float>(std::tanh(static_cast<double>(x))); }

// Distance in units in the last place between two floats of the same sign.
int64_t ulp_distance(float a, float b) {
  return std::llabs(static_cast<int64_t>(std::bit_cast<uint32_t>(a)) - static_cast<int64_t>(std::bit_cast<uint32_t>(b)));
}

struct SweepResult {
  uint64_t count = 0;
  uint64_t one_off = 0;  // results one unit away from the reference
  uint64_t worse = 0;    // results further away, not odd, or below the previous result
};

// Every `stride`-th float from `from` to `to` (both non-negative), in increasing order.
SweepResult sweep(float from, float to, uint32_t stride) {
  SweepResult r;
  float previous = 0.0f;
  const uint32_t last = std::bit_cast<uint32_t>(to);
  for (uint32_t bits = std::bit_cast<uint32_t>(from); bits <= last; bits += stride) {
    const float x = std::bit_cast<float>(bits);
    const float y = fast_tanh(x);
    const int64_t d = ulp_distance(y, reference_tanh(x));
    const bool odd = std::bit_cast<uint32_t>(fast_tanh(-x)) == (std::bit_cast<uint32_t>(y) ^ 0x80000000u);
    r.count += 1;
    r.one_off += d == 1 ? 1 : 0;
    r.worse += (d > 1 || !odd || y < previous) ? 1 : 0;
    previous = y;
    if (last - bits < stride) break;
  }
  return r;
}

// Over all magnitudes up to where tanh saturates, on a dense sweep and on every float around the
// places where the computation changes (the polynomial's end at 0.75, the range reduction's steps
// of ln2 / 2, the rounding to 1 near 9.011, the cap at 10): within one unit of the reference,
// rarely off at all, exactly odd and never decreasing.
TEST(FastTanh, MatchesTheCorrectlyRoundedTanhWithinOneUnit) {
  struct Range {
    float from, to;
    uint32_t stride;
  };
  const Range ranges[] = {
      {0.0f, 10.5f, 61},                   // every 61st float: subnormals, tiny and large inputs
      {0.74f, 0.76f, 1},                   // polynomial against the exponential
      {0.5f * 0.6931472f - 1e-3f, 0.5f * 0.6931472f + 1e-3f, 1},  // 2|x| crosses ln2 / 2
      {4.5f * 0.6931472f - 1e-3f, 4.5f * 0.6931472f + 1e-3f, 1},
      {9.0f, 9.05f, 1},                    // the float tanh reaches 1
      {9.99f, 10.01f, 1},                  // the cap
  };
  for (const Range& range : ranges) {
    const SweepResult r = sweep(range.from, range.to, range.stride);
    EXPECT_GT(r.count, 1000u) << range.from;
    EXPECT_EQ(r.worse, 0u) << range.from << " .. " << range.to;
    EXPECT_LT(static_cast<double>(r.one_off), 1e-4 * static_cast<double>(r.count)) << range.from;
  }
}

TEST(FastTanh, SpecialInputs) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kDenormMin = std::numeric_limits<float>::denorm_min();
  constexpr float kMin = std::numeric_limits<float>::min();
  struct Case {
    float x, expected;
  };
  const Case cases[] = {
      {0.0f, 0.0f},
      {kDenormMin, kDenormMin},       // tanh(x) rounds to x below about 2^-12
      {-3.0f * kDenormMin, -3.0f * kDenormMin},
      {kMin, kMin},
      {1e-20f, 1e-20f},
      {-2.4e-4f, reference_tanh(-2.4e-4f)},
      {9.0f, 0.99999994f},            // still below 1 in single precision
      {9.02f, 1.0f},
      {-50.0f, -1.0f},
      {std::numeric_limits<float>::max(), 1.0f},
      {kInf, 1.0f},
      {-kInf, -1.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::bit_cast<uint32_t>(fast_tanh(c.x)), std::bit_cast<uint32_t>(c.expected)) << c.x;
  EXPECT_TRUE(std::signbit(fast_tanh(-0.0f)));
  EXPECT_FALSE(std::signbit(fast_tanh(0.0f)));
  EXPECT_TRUE(std::isnan(fast_tanh(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(fast_tanh(-std::numeric_limits<float>::quiet_NaN())));
}

TEST(FastTanh, SaturatesToExactlyOneFromTenUp) {
  for (uint32_t bits = std::bit_cast<uint32_t>(10.0f); bits < std::bit_cast<uint32_t>(std::numeric_limits<float>::max());
       bits += 9973) {
    const float x = std::bit_cast<float>(bits);
    ASSERT_EQ(fast_tanh(x), 1.0f) << x;
    ASSERT_EQ(fast_tanh(-x), -1.0f) << x;
  }
}

}  // namespace
}  // namespace tolvar
