#include "src/dsp/body_filter.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <array>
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
    BodyLanes lanes;
    body.update(lanes, 3, c.type, c.size, c.damp, c.track, c.note, c.sr);
    const BodyResonance& row = kBodyResonances[c.type - 1];
    for (int k = 0; k < 5; ++k) {
      expect_tuned(body.coeffs[k], std::min(std::max(c.f[k], 20.0), 0.49 * c.sr),
                   row.decay[k] * c.decay_scale, c.sr);
      // The lane runs with what the cache holds.
      EXPECT_EQ(lanes.res[k].gain[3], body.coeffs[k].gain);
      EXPECT_EQ(lanes.res[k].a1[3], body.coeffs[k].a1);
      EXPECT_EQ(lanes.res[k].a2[3], body.coeffs[k].a2);
    }
  }
}

TEST(BodyFilter, CachesSkipWorkAndClearForcesIt) {
  BodyFilter body;
  BodyLanes lanes;
  constexpr std::size_t kLane = 5;
  body.update(lanes, kLane, kBodyMetal, 1.0f, 1.0f, 0.5f, 64, 48000.0f);
  // Mark the coefficients: an identical update must not recompute them.
  body.coeffs[2].gain = 123.0f;
  body.update(lanes, kLane, kBodyMetal, 1.0f, 1.0f, 0.5f, 64, 48000.0f);
  EXPECT_EQ(body.coeffs[2].gain, 123.0f);
  // A changed key recomputes the resonators whose own arguments changed: with tracking, a new
  // note moves every frequency.
  body.update(lanes, kLane, kBodyMetal, 1.0f, 1.0f, 0.5f, 60, 48000.0f);
  EXPECT_NE(body.coeffs[2].gain, 123.0f);
  EXPECT_EQ(lanes.res[2].gain[kLane], body.coeffs[2].gain);
  // Off stores the key and leaves the coefficients.
  const float a1 = body.coeffs[0].a1;
  body.update(lanes, kLane, kBodyOff, 3.0f, 1.0f, 0.0f, 10, 48000.0f);
  EXPECT_EQ(body.key_type, kBodyOff);
  EXPECT_EQ(body.coeffs[0].a1, a1);
  EXPECT_EQ(lanes.res[0].a1[kLane], a1);
  // After clear every resonator is recomputed even with the arguments of before, and the lane's
  // states (left from the old note until then) start from zero again.
  body.update(lanes, kLane, kBodyMetal, 1.0f, 1.0f, 0.5f, 60, 48000.0f);
  lanes.process_lane(kLane, 1.0f);
  lanes.process_lane(kLane, 0.5f);
  body.clear();
  EXPECT_EQ(body.key_type, BodyFilter::kNoKey);
  for (const auto& c : body.coeffs) EXPECT_FALSE(c.valid);
  body.update(lanes, kLane, kBodyMetal, 1.0f, 1.0f, 0.5f, 60, 48000.0f);
  for (const auto& c : body.coeffs) EXPECT_TRUE(c.valid);
  for (std::size_t k = 0; k < kBodyResonators; ++k) {
    EXPECT_EQ(lanes.res[k].y1[kLane], 0.0f);
    EXPECT_EQ(lanes.res[k].y2[kLane], 0.0f);
  }
  EXPECT_EQ(lanes.x1[kLane], 0.0f);
  EXPECT_EQ(lanes.x2[kLane], 0.0f);
  // A NaN in the key never matches, so every call recomputes; the filter stays finite.
  body.update(lanes, kLane, kBodyMetal, 1.0f, 1.0f, NAN, 60, 48000.0f);
  body.coeffs[0].gain = 123.0f;
  body.update(lanes, kLane, kBodyMetal, 1.0f, 1.0f, NAN, 60, 48000.0f);
  EXPECT_NE(body.coeffs[0].gain, 123.0f);
  EXPECT_TRUE(std::isfinite(lanes.process_lane(kLane, 1.0f)));
  // Only the lane of the filter was written.
  for (std::size_t lane = 0; lane < BodyLanes::kVoices; ++lane) {
    if (lane == kLane) continue;
    for (const BodyLanes::Resonator& r : lanes.res)
      ASSERT_TRUE(r.gain[lane] == 0.0f && r.a1[lane] == 0.0f && r.y1[lane] == 0.0f) << lane;
  }
}

// A sine through the filter settles at the amplitude of the band-pass response
// sum over k of g (1 - z^-2) / (1 - a1 z^-1 - a2 z^-2).
TEST(BodyFilter, SteadyStateMatchesTransferFunction) {
  const float sr = 48000.0f;
  BodyFilter body;
  BodyLanes tuned;
  body.update(tuned, 0, kBodyWood, 1.0f, 1.0f, 0.0f, 60, sr);
  for (double f : {220.0, 700.0, 2900.0, 9000.0}) {
    SCOPED_TRACE(f);
    BodyLanes run = tuned;
    const double w = 2.0 * std::numbers::pi * f / sr;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    std::complex<double> h = 0.0;
    for (const auto& c : body.coeffs)
      h += double(c.gain) * (1.0 - z2) / (1.0 - double(c.a1) * z1 - double(c.a2) * z2);
    double peak = 0.0;
    const int settle = 24000, n = 4800;
    for (int i = 0; i < settle + n; ++i) {
      const float y = run.process_lane(0, static_cast<float>(std::sin(w * i)));
      if (i >= settle) peak = std::max(peak, std::abs(double(y)));
    }
    EXPECT_NEAR(peak, std::abs(h), 2e-3 * std::abs(h) + 1e-5);
  }
}

// Five plain two-pole recursions y = g (x - x[n-2]) + a1 y[n-1] + a2 y[n-2] with the coefficients
// of a filter's cache, added in resonator order.
struct PlainBody {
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

float noise(uint32_t& seed, float scale) {
  seed = seed * 1664525u + 1013904223u;
  return (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * scale;
}

// A lane alone gives, bit for bit, the plain recursions, through retunes (size and type change
// mid-run; the states carry over) and a loud burst.
TEST(BodyFilter, LaneIsTheFivePlainRecursionsSummedInOrder) {
  BodyFilter body;
  BodyLanes lanes;
  PlainBody plain;
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    if (i % 5000 == 0)
      body.update(lanes, 9, i < 10000 ? kBodyWood : kBodyGlass, 0.5f + 1e-4f * i, 1.0f, 0.5f, 52, 48000.0f);
    const float x = noise(seed, i >= 12000 && i < 12010 ? 1e4f : 0.3f);
    const float want = plain.process(body, x);
    const float got = lanes.process_lane(9, x);
    ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << i;
  }
}

// step_body_lanes at every level this CPU has: the stepping lanes give what each lane gives alone
// and the others keep their states bit for bit, with voices joining and leaving the pass, retuning
// and clearing their lanes on their own, and a lane holding a NaN state that never steps (a voice
// that blew up and has not run since) beside the others.
TEST(BodyFilter, LanesSteppedTogetherAreEachLaneAlone) {
  constexpr std::size_t kV = BodyLanes::kVoices;
  constexpr std::size_t kBroken = 11;
  for (int level = 1; level <= body_lanes_cpu_level(); ++level) {
    SCOPED_TRACE(level);
    std::array<BodyFilter, kV> bodies_together, bodies_alone;
    BodyLanes together, alone;
    uint32_t seed = 777;
    for (int i = 0; i < 12000; ++i) {
      BodyLanes::Row x{}, out{};
      BodyLanes::Mask step{};
      for (std::size_t v = 0; v < kV; ++v) {
        if (v == kBroken) continue;
        // Voice v plays in stretches of its own length and sits out between them.
        const int period = 300 + 97 * static_cast<int>(v);
        if (i % period >= period - 40 - 7 * static_cast<int>(v)) continue;
        if (i % period == 0 && v % 3 == 0) {  // a new note on this voice
          bodies_together[v].clear();
          bodies_alone[v].clear();
        }
        const auto type = static_cast<uint8_t>(1 + (i / 2000 + v) % 5);
        const float size = 0.5f + 0.1f * static_cast<float>(v) + (v % 2 == 1 ? 1e-5f * i : 0.0f);
        const auto note = static_cast<uint8_t>(40 + v);
        bodies_together[v].update(together, v, type, size, 1.0f, 0.5f, note, 48000.0f);
        bodies_alone[v].update(alone, v, type, size, 1.0f, 0.5f, note, 48000.0f);
        x[v] = noise(seed, i % 4000 < 8 ? 1e3f : 0.3f);
        step[v] = -1;
      }
      if (i == 100) {
        for (BodyLanes* l : {&together, &alone}) {
          l->res[2].y1[kBroken] = NAN;
          l->x2[kBroken] = INFINITY;
        }
      }
      step_body_lanes(together, x, step, out, level);
      for (std::size_t v = 0; v < kV; ++v) {
        if (step[v] == 0) continue;
        const float want = alone.process_lane(v, x[v]);
        ASSERT_EQ(std::bit_cast<uint32_t>(out[v]), std::bit_cast<uint32_t>(want)) << i << " lane " << v;
      }
      ASSERT_EQ(std::memcmp(&together, &alone, sizeof(BodyLanes)), 0) << i;
    }
  }
}

}  // namespace
}  // namespace tolvar
