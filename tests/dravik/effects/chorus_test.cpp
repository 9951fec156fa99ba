/*
 * Checks the chorus and flanger sample by sample against values worked out by hand: pan gains,
 * voice positions, the one-pole magnitude, LFO shapes, delay times and crossfades. The helper
 * functions at the top give each effect a plain baseline, a full-wet static delay, and a test then
 * changes just the settings it studies. Processing tests feed impulses, sines, noise or non-finite
 * samples through one or two instances and read the output, or the chorus's own state through its
 * accessors. Both effects keep state from call to call, so the order and number of process calls
 * is part of what each test checks.
 */
#include "dravik/src/effects/chorus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace dravik {
namespace {

// One millisecond is 48 samples at this rate, so the whole-millisecond delays used below land on
// whole samples and can be compared exactly.
constexpr float kRate = 48000.0f;

// With depth and drift at 0 the delay stands still at 5 ms, and with the mix at 1 the output is
// the wet signal alone. A test that raises the depth should mind this delay, because it limits how
// far the sweep can go.
FxValues chorus_values() {
  FxValues v;
  v.chorus_rate = 0.8f;
  v.chorus_depth = 0.0f;
  v.chorus_delay = 5.0f;
  v.chorus_mix = 1.0f;
  v.chorus_spread = 1.0f;
  v.chorus_phase = 90.0f;
  v.chorus_tone = 20000.0f;
  v.chorus_drift = 0.0f;
  v.chorus_voices = 1;
  v.chorus_shape = 0;
  return v;
}

// As for the chorus, depth 0 and mix 1 leave a fixed, wet-only delay. Feedback is 0, so an impulse
// comes out once and does not repeat.
FxValues flanger_values() {
  FxValues v;
  v.flanger_rate = 0.25f;
  v.flanger_depth = 0.0f;
  v.flanger_delay = 1.0f;
  v.flanger_fb = 0.0f;
  v.flanger_mix = 1.0f;
  v.flanger_phase = 180.0f;
  v.flanger_damp = 20000.0f;
  v.flanger_shape = 0;
  return v;
}

TEST(ChorusGainsTest, EqualPowerPanAcrossTheSpread) {
  const double pi = std::numbers::pi;
  for (uint8_t count = 2; count <= 4; ++count) {
    for (float spread : {0.0f, 0.4f, 1.0f}) {
      const ChorusGains g = chorus_voice_gains(count, spread);
      double power = 0.0;
      for (uint8_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << int(count) << " " << spread << " " << int(i));
        // All four gain slots are visited even for two voices, because the unused ones must be
        // exactly 0.
        if (i >= count) {
          EXPECT_EQ(g[i].left, 0.0f);
          EXPECT_EQ(g[i].right, 0.0f);
          continue;
        }
        // The voices are spaced evenly over -spread to +spread. For 4 voices at spread 1, voice 1
        // sits at 2 / 3 - 1 = -1/3.
        const double pan = (2.0 * i / (count - 1) - 1.0) * spread;
        EXPECT_NEAR(pan, chorus_voice_position(count, i, spread), 1e-6);
        const double a = (pan + 1.0) * pi / 4.0;
        // Since cos² + sin² = 1, each voice carries 2 / count of power, so the total is 2 for any
        // voice count and spread.
        const double gain = std::sqrt(2.0 / count);
        EXPECT_NEAR(g[i].left, gain * std::cos(a), 1e-6);
        EXPECT_NEAR(g[i].right, gain * std::sin(a), 1e-6);
        power += g[i].left * g[i].left + g[i].right * g[i].right;
      }
      EXPECT_NEAR(power, 2.0, 1e-5);
    }
  }
  // Four voices at full spread: the outer ones hard left and right at √0.5.
  const ChorusGains g4 = chorus_voice_gains(4, 1.0f);
  EXPECT_NEAR(g4[0].left, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(g4[0].right, 0.0f, 1e-6);
  EXPECT_NEAR(g4[3].left, 0.0f, 1e-6);
  EXPECT_NEAR(g4[3].right, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(chorus_voice_position(4, 1, 1.0f), -1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(chorus_voice_position(4, 2, 1.0f), 1.0f / 3.0f, 1e-6);

  // A single voice gets gain 1 on both sides whatever the spread, which is again a total power of
  // 2.
  const ChorusGains g1 = chorus_voice_gains(1, 0.7f);
  EXPECT_FLOAT_EQ(g1[0].left, 1.0f);
  EXPECT_FLOAT_EQ(g1[0].right, 1.0f);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(g1[i].left + g1[i].right, 0.0f);
  for (const PanGain& p : chorus_voice_gains(0, 1.0f)) EXPECT_EQ(p.left + p.right, 0.0f);
}

TEST(ChorusGainsTest, VoicePositions) {
  EXPECT_EQ(chorus_voice_position(3, 1, 0.8f), 0.0f);
  EXPECT_FLOAT_EQ(chorus_voice_position(3, 2, 0.8f), 0.8f);
  EXPECT_FLOAT_EQ(chorus_voice_position(3, 0, 0.8f), -0.8f);
  // The spacing formula divides by count - 1, so counts of 1 and 0 need a result of their own: the
  // centre.
  EXPECT_EQ(chorus_voice_position(1, 0, 0.8f), 0.0f);
  EXPECT_EQ(chorus_voice_position(0, 0, 0.8f), 0.0f);
}

TEST(OnePoleMagnitude, MatchesTheOnePoleLowPass) {
  EXPECT_FLOAT_EQ(one_pole_lowpass_magnitude(1000.0f, 0.0f, kRate), 1.0f);
  for (float fc : {5.0f, 1000.0f, 8000.0f, 30000.0f}) {
    for (float f : {100.0f, 1000.0f, 10000.0f}) {
      // The expected cutoff is limited to 10 Hz up to 0.45 of the rate, so 5 Hz is treated as 10
      // and 30000 Hz as 21600. The outer two cutoffs in the list exercise these limits.
      const double c = std::min(0.45 * kRate, std::max(10.0, double(fc)));
      const double p = std::exp(-2.0 * std::numbers::pi * c / kRate);
      const double w = 2.0 * std::numbers::pi * f / kRate;
      const double expect = (1.0 - p) / std::abs(1.0 - p * std::polar(1.0, -w));
      EXPECT_NEAR(one_pole_lowpass_magnitude(fc, f, kRate), expect, 1e-5) << fc << " " << f;
    }
  }
}

TEST(LfoShapes, SineAndTriangle) {
  EXPECT_EQ(fx_lfo_triangle(0.0f), 0.0f);
  EXPECT_EQ(fx_lfo_triangle(0.125f), 0.5f);
  EXPECT_EQ(fx_lfo_triangle(0.25f), 1.0f);
  EXPECT_EQ(fx_lfo_triangle(0.5f), 0.0f);
  EXPECT_EQ(fx_lfo_triangle(0.75f), -1.0f);
  // Phases outside 0 to 1 must wrap: 1.125 reads like 0.125, and -0.25 like 0.75.
  EXPECT_EQ(fx_lfo_triangle(1.125f), 0.5f);
  EXPECT_EQ(fx_lfo_triangle(-0.25f), -1.0f);
  EXPECT_NEAR(fx_lfo_sine(0.25f), 1.0f, 1e-6);
}

TEST(ChorusTest, OneVoiceReadsEachLineAtTheBaseDelay) {
  Chorus c(kRate);
  FxValues v = chorus_values();
  // Let the 10 ms input ramp finish, then an impulse on the left only.
  for (int n = 0; n < 480; ++n) c.process(0.0f, 0.0f, v);
  std::vector<std::pair<float, float>> out;
  // The two channels get impulses of different size and sign, so a swap or a leak between them
  // would change the values.
  for (int n = 0; n < 400; ++n) out.push_back(c.process(n == 0 ? 1.0f : 0.0f, n == 0 ? -0.5f : 0.0f, v));
  for (int n = 0; n < 400; ++n) {
    const float el = n == 240 ? 1.0f : 0.0f;  // 5 ms at 48 kHz, pushed before it is read
    ASSERT_EQ(out[static_cast<std::size_t>(n)].first, el) << n;
    ASSERT_EQ(out[static_cast<std::size_t>(n)].second, -0.5f * el) << n;
  }
}

TEST(ChorusTest, OneVoiceIgnoresSpreadAndKeepsTheChannelsApart) {
  Chorus a(kRate), b(kRate);
  FxValues va = chorus_values(), vb = chorus_values();
  va.chorus_depth = vb.chorus_depth = 3.0f;
  va.chorus_spread = 0.0f;
  vb.chorus_spread = 1.0f;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (int n = 0; n < 4000; ++n) {
    const float l = noise(rng);
    // The right input is silent, so any sound on the right output would have crossed over from the
    // left line.
    const auto ya = a.process(l, 0.0f, va);
    const auto yb = b.process(l, 0.0f, vb);
    ASSERT_EQ(ya, yb);
    ASSERT_EQ(ya.second, 0.0f);
  }
}

TEST(ChorusTest, DepthIsLimitedByTheBaseDelay) {
  Chorus c(kRate);
  FxValues v = chorus_values();
  v.chorus_depth = 10.0f;
  v.chorus_delay = 5.0f;
  v.chorus_drift = 1.0f;
  for (int n = 0; n < 30000; ++n) {
    c.process(0.1f, 0.1f, v);
    // The base delay is 240 samples and one is held back, so the requested 480 samples of depth
    // are cut to 239. That leaves 240 - 1 - 239 = 0 samples of headroom, and the drift must stay
    // at 0 even though it is turned fully up.
    ASSERT_EQ(c.last_depth(), 239.0f);
    ASSERT_EQ(c.last_headroom(), 0.0f);
    ASSERT_EQ(c.last_drift().first, 0.0f);
  }
  // With headroom the drift stays within it and reaches at most 1.6 ms.
  v.chorus_depth = 1.0f;
  float largest = 0.0f;
  for (int n = 0; n < 96000; ++n) {
    c.process(0.1f, 0.1f, v);
    const auto [dl, dr] = c.last_drift();
    largest = std::fmax(largest, std::fmax(std::fabs(dl), std::fabs(dr)));
  }
  // The 1 ms depth takes 48 samples and leaves 191 of headroom. That is more than 1.6 ms, or 76.8
  // samples, so here the drift's own range is the tighter limit.
  EXPECT_EQ(c.last_headroom(), 240.0f - 1.0f - 48.0f);
  EXPECT_GT(largest, 0.0f);
  EXPECT_LE(largest, 1.6f * 48.0f);
}

TEST(ChorusTest, DriftStandsStillAtZeroAndResumes) {
  Chorus paused(kRate), straight(kRate);
  FxValues off = chorus_values(), on = chorus_values();
  off.chorus_depth = on.chorus_depth = 1.0f;
  off.chorus_delay = on.chorus_delay = 20.0f;
  on.chorus_drift = 1.0f;
  // One chorus first runs 5000 samples with the drift off. The other starts fresh afterwards, and
  // the two can match exactly only if the drift did not advance meanwhile and every instance
  // starts from the same drift state.
  for (int n = 0; n < 5000; ++n) {
    paused.process(0.0f, 0.0f, off);
    ASSERT_EQ(paused.last_drift(), std::make_pair(0.0f, 0.0f));
  }
  for (int n = 0; n < 60000; ++n) {
    paused.process(0.0f, 0.0f, on);
    straight.process(0.0f, 0.0f, on);
    ASSERT_EQ(paused.last_drift(), straight.last_drift()) << n;
  }
  EXPECT_NE(straight.last_drift().first, straight.last_drift().second);
}

TEST(ChorusTest, VoiceCountChangesWaitForTheRunningCrossfade) {
  Chorus c(kRate);
  FxValues v = chorus_values();
  v.chorus_voices = 2;
  // These 100 samples are shorter than a 480-sample crossfade, yet the next change is taken at
  // once. The first voice count must therefore be adopted without starting a fade.
  for (int n = 0; n < 100; ++n) c.process(0.0f, 0.0f, v);
  EXPECT_EQ(c.voices(), 2);
  v.chorus_voices = 3;
  c.process(0.0f, 0.0f, v);
  EXPECT_EQ(c.voices(), 3);
  EXPECT_EQ(c.prev_voices(), 2);
  // 4 arrives 5 ms later; the 2 → 3 fade runs its full 10 ms first.
  int n = 1;
  for (; n < 240; ++n) c.process(0.0f, 0.0f, v);
  v.chorus_voices = 4;
  for (; c.voice_fade() < 1.0f; ++n) {
    c.process(0.0f, 0.0f, v);
    ASSERT_EQ(c.voices(), 3) << n;
  }
  EXPECT_NEAR(n, 480, 1);
  c.process(0.0f, 0.0f, v);
  EXPECT_EQ(c.voices(), 4);
  EXPECT_EQ(c.prev_voices(), 3);
  EXPECT_LT(c.voice_fade(), 0.01f);
}

TEST(ChorusTest, ShapeGlidesAndResetTakesItAtOnce) {
  Chorus c(kRate);
  FxValues v = chorus_values();
  v.chorus_shape = 1;
  c.process(0.0f, 0.0f, v);
  EXPECT_EQ(c.shape_blend(), 1.0f);  // the first sample takes the shape at once
  v.chorus_shape = 0;
  // The glide is linear over 960 samples, or 20 ms, so the blend is 0.5 after 480 samples.
  for (int n = 1; n <= 960; ++n) {
    c.process(0.0f, 0.0f, v);
    ASSERT_NEAR(c.shape_blend(), std::fmax(1.0f - n / 960.0f, 0.0f), 1e-4) << n;
  }
  v.chorus_shape = 1;
  c.process(0.0f, 0.0f, v);
  EXPECT_LT(c.shape_blend(), 0.01f);
  c.reset();
  c.process(0.0f, 0.0f, v);
  EXPECT_EQ(c.shape_blend(), 1.0f);
}

TEST(ChorusTest, ToneLowPassesTheWetSignal) {
  Chorus c(kRate);
  FxValues v = chorus_values();
  v.chorus_tone = 1000.0f;
  const float f = 5000.0f;
  double peak = 0.0;
  for (int n = 0; n < 9600; ++n) {
    const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * f * n / kRate));
    const auto [l, r] = c.process(x, x, v);
    // The first 100 ms are left out so that the input ramp and the filter's settling do not affect
    // the measured peak.
    if (n > 4800) peak = std::fmax(peak, std::fabs(l));
    ASSERT_EQ(l, r);
  }
  EXPECT_NEAR(peak, one_pole_lowpass_magnitude(1000.0f, f, kRate), 0.01);
}

TEST(ChorusTest, ExtremeSettingsStayFiniteAndBounded) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  Chorus c(kRate);
  FxValues v = chorus_values();
  v.chorus_rate = 10.0f;
  v.chorus_depth = 15.0f;
  v.chorus_delay = 25.0f;
  v.chorus_drift = 1.0f;
  v.chorus_tone = 1000.0f;
  v.chorus_phase = 180.0f;
  for (int n = 0; n < 200000; ++n) {
    // The voice count, shape and tone change at different intervals, so the switches meet in
    // varying combinations. Each interval is longer than the fade or glide it starts.
    v.chorus_voices = static_cast<uint8_t>(n / 3000 % 6);  // 0 and 5 clamp into 1..4
    v.chorus_shape = static_cast<uint8_t>(n / 7000 % 2);
    v.chorus_tone = (n / 11000) % 2 ? 1000.0f : 20000.0f;
    // A single NaN kept in a delay line or filter could spoil later output, so the finite check
    // covers all the samples after it as well.
    const float x = n % 5003 == 0 ? std::numeric_limits<float>::quiet_NaN() : noise(rng);
    const auto [l, r] = c.process(x, -x, v);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << n;
    ASSERT_LT(std::fabs(l), 4.0f);
    ASSERT_LT(std::fabs(r), 4.0f);
  }
}

TEST(FlangerTest, DelayIsTheSweptDelayPlusOneSample) {
  Flanger fl(kRate);
  FxValues v = flanger_values();  // 1 ms = 48 samples, read before the push
  for (int n = 0; n < 100; ++n) {
    const auto [l, r] = fl.process(n == 0 ? 1.0f : 0.0f, n == 0 ? 2.0f : 0.0f, v);
    ASSERT_EQ(l, n == 49 ? 1.0f : 0.0f) << n;
    ASSERT_EQ(r, n == 49 ? 2.0f : 0.0f) << n;
  }
}

TEST(FlangerTest, DampingLowPassesOnlyTheFeedback) {
  // At 44100 Hz a damp of 19999 Hz is clamped to 0.45 × rate; 20000 leaves the loop undamped.
  constexpr float rate = 44100.0f;
  // This is the share of an impulse that a one-pole low-pass at rest lets through on its first
  // sample, about 0.94 at the clamped cutoff.
  const double coef = 1.0 - std::exp(-2.0 * std::numbers::pi * (0.45 * rate) / rate);
  for (float damp : {20000.0f, 19999.0f}) {
    Flanger fl(rate);
    FxValues v = flanger_values();
    v.flanger_delay = 1.0f / 44.1f;  // 1 sample of sweep, 2 in all
    v.flanger_fb = 0.5f;
    v.flanger_damp = damp;
    std::vector<float> y;
    for (int n = 0; n < 8; ++n) y.push_back(fl.process(n == 0 ? 1.0f : 0.0f, 0.0f, v).first);
    EXPECT_EQ(y[0], 0.0f);
    EXPECT_NEAR(y[2], 1.0f, 1e-6);  // the first pass is never damped
    // The impulse comes out at sample 2, goes round once more and returns at sample 4. Undamped it
    // returns at 0.5, damped at about 0.47, far enough apart for the tolerance to tell them.
    const double second = damp >= 20000.0f ? 0.5 : 0.5 * coef;
    EXPECT_NEAR(y[4], second, 1e-4) << damp;
  }
}

TEST(FlangerTest, FeedbackExtremesStayBounded) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (float fb : {0.9f, 0.95f, -0.95f, 4.0f, -4.0f}) {
    for (float damp : {20000.0f, 2000.0f}) {
      Flanger fl(kRate);
      FxValues v = flanger_values();
      v.flanger_fb = fb;
      v.flanger_damp = damp;
      v.flanger_depth = 0.0f;  // whole-sample reads give back exactly what the line holds
      v.flanger_delay = 2.0f;
      float peak = 0.0f;
      for (int n = 0; n < 200000; ++n) {
        // The loop is 97 samples long, an odd number. A constant input adds up under positive
        // feedback, and an alternating one does so under negative feedback, because the sign flips
        // twice. At 0.95 the sum tends to 1 / (1 - 0.95) = 20, below the limit.
        const float x = n % 2 ? 1.0f : (fb > 0 ? 1.0f : -1.0f);
        const auto [l, r] = fl.process(x, noise(rng), v);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
      }
      EXPECT_LE(peak, 32.0f) << fb << " " << damp;
      if (std::fabs(fb) > 1.0f) {
        // Undamped feedback of 4 gives 1, 5, 21 and then 85 on successive passes, so the peak must
        // reach the limit and stop exactly there.
        EXPECT_EQ(peak, 32.0f) << fb;
      }
    }
  }
  // Swept at the fastest rate and deepest setting: still finite and bounded.
  Flanger fl(kRate);
  FxValues v = flanger_values();
  v.flanger_fb = 0.95f;
  v.flanger_rate = 10.0f;
  v.flanger_depth = 7.0f;
  v.flanger_delay = 15.0f;
  v.flanger_shape = 1;
  for (int n = 0; n < 200000; ++n) {
    const auto [l, r] = fl.process(noise(rng), noise(rng), v);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    // The swept read falls between samples, where interpolation may exceed the stored values, so
    // this bound is wider than 32.
    ASSERT_LT(std::fabs(l), 64.0f);
  }
}

TEST(FlangerTest, NonFiniteInputIsSilenceAndResetClears) {
  Flanger fl(kRate);
  FxValues v = flanger_values();
  v.flanger_fb = 0.8f;
  fl.process(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), v);
  // With feedback at 0.8 a bad sample would keep circulating. 200 samples cover about four passes
  // of the 49-sample loop.
  for (int n = 0; n < 200; ++n) {
    const auto [l, r] = fl.process(0.0f, 0.0f, v);
    ASSERT_EQ(l, 0.0f);
    ASSERT_EQ(r, 0.0f);
  }
  fl.process(1.0f, 1.0f, v);
  fl.reset();
  // Without the reset, the impulse would appear at n = 48, well inside this loop.
  for (int n = 0; n < 200; ++n) ASSERT_EQ(fl.process(0.0f, 0.0f, v).first, 0.0f);
}

}  // namespace
}  // namespace dravik
