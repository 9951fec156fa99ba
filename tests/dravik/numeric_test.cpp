#include "dravik/src/numeric.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(SaturatingCast, EdgesAndNaN) {
  struct Case { float in; int32_t out; };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.0f, 0}, {1.9f, 1}, {-1.9f, -1}, {std::nanf(""), 0},
      {inf, INT32_MAX}, {-inf, INT32_MIN}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(dravik::saturating_cast<int32_t>(c.in), c.out) << c.in;
  EXPECT_EQ(dravik::saturating_cast<uint8_t>(300.0), 255);
  EXPECT_EQ(dravik::saturating_cast<uint8_t>(-3.0), 0);
}

TEST(TotalOrder, SortsSignedZerosInfinitiesAndNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> v = {1.0f, nan, -0.0f, -inf, 0.0f, -nan, inf, -2.0f};
  std::stable_sort(v.begin(), v.end(), dravik::total_less<float>);
  EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
  EXPECT_EQ(v[1], -inf);
  EXPECT_EQ(v[2], -2.0f);
  EXPECT_TRUE(v[3] == 0.0f && std::signbit(v[3]));
  EXPECT_TRUE(v[4] == 0.0f && !std::signbit(v[4]));
  EXPECT_EQ(v[5], 1.0f);
  EXPECT_EQ(v[6], inf);
  EXPECT_TRUE(std::isnan(v[7]) && !std::signbit(v[7]));
}

// The inline max/min give the library's bits for every pair, signed zeros and NaNs included.
template <typename Float, typename Bits>
void expect_max_min_match_library() {
  const Float inf = std::numeric_limits<Float>::infinity();
  const Float nan = std::numeric_limits<Float>::quiet_NaN();
  const std::vector<Float> values = {Float(0), -Float(0), Float(1), Float(-2.5), inf, -inf, nan, -nan,
                                     std::numeric_limits<Float>::denorm_min(), std::numeric_limits<Float>::max()};
  for (Float x : values) {
    for (Float y : values) {
      SCOPED_TRACE(::testing::Message() << x << ", " << y);
      EXPECT_EQ(std::bit_cast<Bits>(dravik::max_num(x, y)), std::bit_cast<Bits>(std::fmax(x, y)));
      EXPECT_EQ(std::bit_cast<Bits>(dravik::min_num(x, y)), std::bit_cast<Bits>(std::fmin(x, y)));
    }
  }
}

TEST(MaxNumMinNum, MatchTheLibraryBitForBit) {
  expect_max_min_match_library<float, uint32_t>();
  expect_max_min_match_library<double, uint64_t>();
}

// A difference in any single byte is seen, at every position of every size the chunks split
// differently (16- and 8-byte pieces and single bytes).
template <std::size_t N>
void check_same_bytes() {
  std::array<unsigned char, N> a{};
  for (std::size_t i = 0; i < N; ++i) a[i] = static_cast<unsigned char>(37 * i + 11);
  std::array<unsigned char, N> b = a;
  EXPECT_TRUE(dravik::same_bytes<N>(a.data(), b.data())) << N;
  for (std::size_t i = 0; i < N; ++i) {
    for (const unsigned char bit : {0x01, 0x80}) {
      b = a;
      b[i] ^= bit;
      EXPECT_FALSE(dravik::same_bytes<N>(a.data(), b.data())) << N << " byte " << i;
    }
  }
}

TEST(SameBytes, SeesEveryByte) {
  check_same_bytes<1>();
  check_same_bytes<7>();
  check_same_bytes<8>();
  check_same_bytes<13>();
  check_same_bytes<16>();
  check_same_bytes<40>();
  check_same_bytes<80>();
  check_same_bytes<85>();
}

}  // namespace

namespace dravik {
namespace {

// add_within_binade against one addition at a time: after every call the value has the bits the
// additions one by one give, and the steps left are taken one by one as its callers do.
TEST(AddWithinBinade, GivesTheBitsOfAddingOneAtATime) {
  struct Case {
    double x, inc;
    uint32_t steps;
    bool strides;  // the additions go mostly in strides, not one at a time
  };
  const std::vector<Case> cases = {
      {0.3, 0.8f / 48000.0, 100000, true},    // an oscillator phase rising through binades
      {0.9999, 0.25f / 48000.0, 5000, true},  // reaching 1 (the caller wraps there)
      {3.1e-6, 7.0f / 44100.0, 70000, true},  // from just after a wrap
      {0.75, -0.7f / 48000.0, 80000, true},   // falling toward 0, binade after binade
      {0.5, 0x1p-54, 10, false},              // exactly half a grid step at 0.5: a tie
      {0.6, 0x1p-60, 1000, true},             // below half a grid step: nothing moves
      {0.5, -0x1p-53, 3, false},              // a first step out of the binade, downward
      {1e-300, 1e-5, 50, false},              // a grid far finer than the increment
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    double fast = c.x, slow = c.x;
    uint32_t left = c.steps;
    uint32_t calls = 0;
    while (left > 0) {
      ++calls;
      const uint32_t before = left;
      fast = add_within_binade(fast, c.inc, left);
      for (uint32_t k = 0; k < before - left; ++k) slow += c.inc;
      ASSERT_EQ(std::bit_cast<uint64_t>(fast), std::bit_cast<uint64_t>(slow)) << "after " << c.steps - left;
      if (left == 0) break;
      fast += c.inc;  // the caller's own single addition
      slow += c.inc;
      --left;
      if (fast >= 1.0 || fast < 0.0) break;  // where a phase would wrap
    }
    if (c.strides) {
      EXPECT_LT(calls, 100u);
    }
  }
}

}  // namespace
}  // namespace dravik
