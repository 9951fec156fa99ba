#include "dravik/src/effects/delay_line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace dravik {
namespace {

// A line of n samples holding 1, 2, ..., count (newest = count).
DelayLine ramp_line(std::size_t n, int count) {
  DelayLine line(n);
  for (int i = 1; i <= count; ++i) line.push(static_cast<float>(i));
  return line;
}

TEST(DelayLine, ReadsByAgeAndClampsPastTheEnd) {
  DelayLine line = ramp_line(8, 3);
  EXPECT_EQ(line.read(0), 3.0f);
  EXPECT_EQ(line.read(1), 2.0f);
  EXPECT_EQ(line.read(2), 1.0f);
  EXPECT_EQ(line.read(3), 0.0f);
  // Ages at or beyond n read the oldest sample (age n - 1).
  DelayLine full = ramp_line(8, 20);  // wrapped more than twice; holds 13..20
  EXPECT_EQ(full.read(7), 13.0f);
  EXPECT_EQ(full.read(8), 13.0f);
  EXPECT_EQ(full.read(1000), 13.0f);
  EXPECT_EQ(full.read(0), 20.0f);
}

TEST(DelayLine, ReadLinearInterpolatesAndClamps) {
  DelayLine line = ramp_line(16, 10);  // age k holds 10 - k
  EXPECT_FLOAT_EQ(line.read_linear(2.5f), (8.0f + 7.0f) / 2.0f);
  EXPECT_EQ(line.read_linear(2.0f), 8.0f);
  EXPECT_EQ(line.read_linear(-1.0f), 10.0f);
  EXPECT_FLOAT_EQ(line.read_linear(0.25f), 10.0f - 0.25f);
  // Beyond the ring: the oldest sample (age 15 is still 0 here), never outside the buffer.
  EXPECT_EQ(line.read_linear(1e9f), 0.0f);
  EXPECT_EQ(line.read_linear(std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(line.read_linear(std::nanf("")), 10.0f);
}

TEST(DelayLine, ReadCubicHitsSamplesExactlyAndClampsItsAge) {
  const std::size_t n = 32;
  DelayLine line(n);
  for (int i = 0; i < 40; ++i) line.push(std::sin(0.37f * static_cast<float>(i)) + 0.1f * i);
  for (std::size_t k = 1; k <= n - 3; ++k) EXPECT_EQ(line.read_cubic(static_cast<float>(k)), line.read(k)) << k;
  EXPECT_EQ(line.read_cubic(0.3f), line.read_cubic(1.0f));
  EXPECT_EQ(line.read_cubic(-5.0f), line.read(1));
  EXPECT_EQ(line.read_cubic(static_cast<float>(n)), line.read_cubic(static_cast<float>(n - 3)));
  EXPECT_EQ(line.read_cubic(std::nanf("")), line.read(1));
  EXPECT_EQ(line.read_cubic(std::numeric_limits<float>::infinity()), line.read(n - 3));
}

TEST(DelayLine, ReadCubicIsExactOnACubic) {
  // Lagrange interpolation through four points reproduces any polynomial of degree 3.
  auto poly = [](double t) { return 0.001 * t * t * t - 0.02 * t * t + 0.3 * t - 1.0; };
  DelayLine line(64);
  for (int i = 0; i < 64; ++i) line.push(static_cast<float>(poly(63 - i)));  // age k holds poly(k)
  for (float d : {1.25f, 2.5f, 7.75f, 30.1f, 60.9f}) {
    EXPECT_NEAR(line.read_cubic(d), poly(d), 2e-5) << d;
  }
}

// The four points may straddle the end of the ring wherever the write position stands: from every
// position the interpolation must still reproduce a cubic.
TEST(DelayLine, ReadCubicIsExactOnACubicFromEveryWritePosition) {
  auto poly = [](double t) { return 0.002 * t * t * t - 0.03 * t * t + 0.2 * t - 0.5; };
  const std::size_t n = 16;
  for (std::size_t pushes = n; pushes < 2 * n; ++pushes) {
    DelayLine line(n);
    // After the last push, age k holds poly(k).
    for (std::size_t i = 0; i < pushes; ++i) line.push(static_cast<float>(poly(static_cast<double>(pushes - 1 - i))));
    for (float d = 1.0f; d <= static_cast<float>(n - 3); d += 0.25f)
      ASSERT_NEAR(line.read_cubic(d), poly(d), 2e-5) << pushes << " " << d;
  }
}

TEST(DelayLine, ShortLinesReadSafely) {
  for (std::size_t n : {2u, 3u, 4u}) {
    DelayLine line = ramp_line(n, 5);
    for (float d : {-1.0f, 0.0f, 0.5f, 1.0f, 2.5f, 100.0f}) {
      EXPECT_TRUE(std::isfinite(line.read_cubic(d))) << n << " " << d;
      EXPECT_TRUE(std::isfinite(line.read_linear(d))) << n << " " << d;
    }
    EXPECT_EQ(line.read_cubic(1.0f), line.read(1));
  }
}

TEST(DelayLine, ClearZeroesEveryReadAndKeepsTheLength) {
  DelayLine line = ramp_line(10, 25);
  line.clear();
  EXPECT_EQ(line.size(), 10u);
  for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(line.read(k), 0.0f);
  EXPECT_EQ(line.read_linear(4.5f), 0.0f);
  EXPECT_EQ(line.read_cubic(3.3f), 0.0f);
  line.push(7.0f);
  EXPECT_EQ(line.read(0), 7.0f);
  EXPECT_EQ(line.read(1), 0.0f);
}

// A view taken before a run of pushes and stepped k times reads, at every age the later pushes
// have not reached, what the line reads right after its k-th push; from every write position, so
// that the steps wrap round the ring.
TEST(DelayLine, SteppedViewReadsAsTheLineAfterThatManyPushes) {
  constexpr std::size_t kLen = 8;
  constexpr int kPushes = 3;
  for (int start = 0; start < static_cast<int>(kLen); ++start) {
    SCOPED_TRACE(start);
    DelayLine line = ramp_line(kLen, 10 + start);
    DelayLine twin = line;
    LineView v = line.view();
    for (int i = 1; i <= kPushes; ++i) line.push(100.0f + static_cast<float>(i));
    for (int k = 1; k <= kPushes; ++k) {
      v.step();
      twin.push(100.0f + static_cast<float>(k));
      // Ages up to kLen - 1 - (pushes still to come) hold samples the later pushes left alone.
      for (std::size_t age = 0; age < kLen - static_cast<std::size_t>(kPushes - k); ++age)
        EXPECT_EQ(v.read(age), twin.read(age)) << k << " " << age;
      EXPECT_EQ(v.read_cubic(2.5f), twin.read_cubic(2.5f)) << k;
      EXPECT_EQ(v.read_linear(1.25f), twin.read_linear(1.25f)) << k;
    }
  }
}

// A row pushed at once leaves the ring as its values pushed one by one: from every write position,
// for rows that stop short of the ring's end, wrap round it, and are longer than the ring.
TEST(DelayLine, RowPushMatchesSinglePushes) {
  constexpr std::size_t kLen = 8;
  for (std::size_t start = 0; start < kLen; ++start) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{5}, kLen, std::size_t{19}}) {
      SCOPED_TRACE(testing::Message() << start << " " << count);
      DelayLine rows = ramp_line(kLen, 10);
      for (std::size_t i = 0; i < start; ++i) rows.push(-1.0f - static_cast<float>(i));
      DelayLine single = rows;
      std::vector<float> values(count);
      for (std::size_t i = 0; i < count; ++i) values[i] = 100.0f + static_cast<float>(i);
      LineView v = rows.view();
      v.push_row(values.data(), count);
      rows.sync(v);
      for (const float x : values) single.push(x);
      for (std::size_t age = 0; age < kLen; ++age) EXPECT_EQ(rows.read(age), single.read(age)) << age;
      rows.push(7.0f);  // the write positions agree too
      single.push(7.0f);
      EXPECT_EQ(rows.read(kLen - 1), single.read(kLen - 1));
    }
  }
}

TEST(DelayLine, PushStoresValuesUnchanged) {
  DelayLine line(4);
  line.push(1e-40f);
  EXPECT_EQ(line.read(0), 1e-40f);
}

TEST(FlushDenormal, KeepsOnlyNormalFiniteNumbers) {
  struct Case {
    float in, out;
  };
  const Case cases[] = {
      {1e-40f, 0.0f},
      {-1e-40f, 0.0f},
      {std::numeric_limits<float>::infinity(), 0.0f},
      {-std::numeric_limits<float>::infinity(), 0.0f},
      {-1e-30f, -1e-30f},
      {1.17549435e-38f, 1.17549435e-38f},
      {0.5f, 0.5f},
      {-3.0e38f, -3.0e38f},
  };
  for (const Case& c : cases) EXPECT_EQ(flush_denormal(c.in), c.out) << c.in;
  EXPECT_EQ(flush_denormal(std::nanf("")), 0.0f);
  EXPECT_FALSE(std::signbit(flush_denormal(-0.0f)));
  EXPECT_FALSE(std::signbit(flush_denormal(-1e-40f)));
}

}  // namespace
}  // namespace dravik
