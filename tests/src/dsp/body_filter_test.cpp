#include "src/dsp/body_filter.hpp"
#include "tests/common/noise.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <numbers>

namespace tolvar {
namespace {

// The coefficients the resonator must hold for a centre frequency and decay, from the formulas.
void expect_tuned(const ResonatorCoeffs& c, double f, double decay, double sr) {
  const double r = std::exp(-6.907755278982137 / (std::max(decay, 0.001) * sr));
  EXPECT_TRUE(c.valid);
  EXPECT_NEAR(c.gain, 1.0 - r, 1e-6);
  EXPECT_NEAR(c.a1, 2.0 * r * std::cos(2.0 * std::numbers::pi * f / sr), 2e-6);
  EXPECT_NEAR(c.a2, -r * r, 2e-6);
}

TEST(BodyFilter, TrackSizeAndDampMoveTheResonances) {
  struct Case {
    uint8_t type;
    float size, damp, track;
    uint8_t note;
    float sr;
    double f[5];
    double decay_scale;
  };
  const Case cases[] = {
      {kBodyWood, 1.0f, 1.0f, 1.0f, 72, 48000.0f, {440, 1080, 1960, 3400, 5800}, 1.0},
      {kBodyWood, 1.0f, 1.0f, 0.0f, 72, 48000.0f, {220, 540, 980, 1700, 2900}, 1.0},
      {kBodyWood, 2.0f, 2.0f, 0.0f, 30, 48000.0f, {110, 270, 490, 850, 1450}, 2.0},
      {kBodyGlass, 0.5f, 1.0f, 0.0f, 60, 44100.0f, {2200, 4800, 7800, 11600, 16000}, 1.0},
      {kBodyGlass, 0.25f, 1.0f, 0.0f, 60, 44100.0f, {4400, 9600, 15600, 21609, 21609}, 1.0},
      {kBodyCardboard, 1.0f, 1.0f, 1.0f, 0, 48000.0f, {110 / 32.0, 280 / 32.0, 520 / 32.0, 900 / 32.0, 1600 / 32.0}, 1.0},
      {kBodyTube, 0.0f, 0.0f, 0.0f, 60, 96000.0f, {180000, 540000, 900000, 1260000, 1620000}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.type) << " size " << c.size << " track " << c.track);
    BodyFilter body;
    body.update(c.type, c.size, c.damp, c.track, c.note, c.sr);
    const BodyResonance& row = kBodyResonances[c.type - 1];
    for (int k = 0; k < 5; ++k)
      expect_tuned(body.coeffs[k], std::min(std::max(c.f[k], 20.0), 0.49 * c.sr),
                   row.decay[k] * c.decay_scale, c.sr);
  }
}

TEST(BodyFilter, CachesSkipWorkAndClearForcesIt) {
  BodyFilter body;
  body.update(kBodyMetal, 1.0f, 1.0f, 0.5f, 64, 48000.0f);
  // Mark the coefficients: an identical update must not recompute them.
  body.coeffs[2].gain = 123.0f;
  body.update(kBodyMetal, 1.0f, 1.0f, 0.5f, 64, 48000.0f);
  EXPECT_EQ(body.coeffs[2].gain, 123.0f);
  // A changed key recomputes the resonators whose own arguments changed: with tracking, a new
  // note moves every frequency.
  body.update(kBodyMetal, 1.0f, 1.0f, 0.5f, 60, 48000.0f);
  EXPECT_NE(body.coeffs[2].gain, 123.0f);
  // Off stores the key and leaves the coefficients.
  const float a1 = body.coeffs[0].a1;
  body.update(kBodyOff, 3.0f, 1.0f, 0.0f, 10, 48000.0f);
  EXPECT_EQ(body.key_type, kBodyOff);
  EXPECT_EQ(body.coeffs[0].a1, a1);
  // After clear every resonator is recomputed even with the arguments of before.
  body.update(kBodyMetal, 1.0f, 1.0f, 0.5f, 60, 48000.0f);
  body.process(1.0f);
  body.clear();
  EXPECT_EQ(body.key_type, BodyFilter::kNoKey);
  for (std::size_t k = 0; k < kBodyResonators; ++k) {
    EXPECT_FALSE(body.coeffs[k].valid);
    EXPECT_EQ(body.y1[k], 0.0f);
  }
  EXPECT_EQ(body.x1, 0.0f);
  body.update(kBodyMetal, 1.0f, 1.0f, 0.5f, 60, 48000.0f);
  for (const auto& c : body.coeffs) EXPECT_TRUE(c.valid);
  // A NaN in the key never matches, so every call recomputes; the filter stays finite.
  body.update(kBodyMetal, 1.0f, 1.0f, NAN, 60, 48000.0f);
  body.coeffs[0].gain = 123.0f;
  body.update(kBodyMetal, 1.0f, 1.0f, NAN, 60, 48000.0f);
  EXPECT_NE(body.coeffs[0].gain, 123.0f);
  EXPECT_TRUE(std::isfinite(body.process(1.0f)));
}

// A sine through the filter settles at the amplitude of the band-pass response
// sum over k of g (1 - z^-2) / (1 - a1 z^-1 - a2 z^-2).
TEST(BodyFilter, SteadyStateMatchesTransferFunction) {
  const float sr = 48000.0f;
  BodyFilter body;
  body.update(kBodyWood, 1.0f, 1.0f, 0.0f, 60, sr);
  for (double f : {220.0, 700.0, 2900.0, 9000.0}) {
    SCOPED_TRACE(f);
    BodyFilter run = body;
    const double w = 2.0 * std::numbers::pi * f / sr;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    std::complex<double> h = 0.0;
    for (const auto& c : body.coeffs)
      h += double(c.gain) * (1.0 - z2) / (1.0 - double(c.a1) * z1 - double(c.a2) * z2);
    double peak = 0.0;
    const int settle = 24000, n = 4800;
    for (int i = 0; i < settle + n; ++i) {
      const float y = run.process(static_cast<float>(std::sin(w * i)));
      if (i >= settle) peak = std::max(peak, std::abs(double(y)));
    }
    EXPECT_NEAR(peak, std::abs(h), 2e-3 * std::abs(h) + 1e-5);
  }
}

// The resonators side by side give, bit for bit, the sum of five plain two-pole recursions
// y = g (x - x[n-2]) + a1 y[n-1] + a2 y[n-2] added in resonator order, through retunes (size and
// type change mid-run; the states carry over) and a loud burst.
TEST(BodyFilter, LanesAreTheFivePlainRecursionsSummedInOrder) {
  struct Plain {
    float x1 = 0.0f, x2 = 0.0f;
    float fy1[5] = {}, fy2[5] = {};
    float process(const BodyFilter& b, float x) {
      float sum = 0.0f;
      for (int k = 0; k < 5; ++k) {
        const ResonatorCoeffs& c = b.coeffs[k];
        const float y = c.gain * (x - x2) + c.a1 * fy1[k] + c.a2 * fy2[k];
        fy2[k] = fy1[k];
        fy1[k] = y;
        sum = k == 0 ? y : sum + y;
      }
      x2 = x1;
      x1 = x;
      return sum;
    }
  };
  BodyFilter body;
  Plain plain;
  test_support::Noise noise(12345);
  for (int i = 0; i < 20000; ++i) {
    if (i % 5000 == 0) body.update(i < 10000 ? kBodyWood : kBodyGlass, 0.5f + 1e-4f * i, 1.0f, 0.5f, 52, 48000.0f);
    const float x = noise.next() * (i >= 12000 && i < 12010 ? 1e4f : 0.3f);
    const float want = plain.process(body, x);
    const float got = body.process(x);
    ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << i;
  }
}

}  // namespace
}  // namespace tolvar
