/*
 * Checks two numeric helpers at the edges of float: the saturating cast to integers and the total
 * order used for sorting.
 */
#include "dravik/src/numeric.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(SaturatingCast, EdgesAndNaN) {
  struct Case { float in; int32_t out; };
  const float inf = std::numeric_limits<float>::infinity();
  // Fractions are cut towards zero on both sides, NaN becomes 0, and values beyond the range stop
  // at its nearest end.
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
  // NaN compares unequal even to itself, so it is recognised by isnan and its sign bit.
  EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
  EXPECT_EQ(v[1], -inf);
  EXPECT_EQ(v[2], -2.0f);
  // -0.0f == 0.0f holds, so the sign bit is what tells the two zeros apart.
  EXPECT_TRUE(v[3] == 0.0f && std::signbit(v[3]));
  EXPECT_TRUE(v[4] == 0.0f && !std::signbit(v[4]));
  EXPECT_EQ(v[5], 1.0f);
  EXPECT_EQ(v[6], inf);
  EXPECT_TRUE(std::isnan(v[7]) && !std::signbit(v[7]));
}

}  // namespace
