#include "dravik/src/effects/delay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "dravik/src/effects/chorus.hpp"

namespace dravik {
namespace {

constexpr float kRate = 48000.0f;

FxValues delay_values(DelayType type, float time, float fb = 0.0f) {
  FxValues v;
  v.delay_type = static_cast<uint8_t>(type);
  v.delay_time = time;
  v.delay_fb = fb;
  v.delay_mix = 1.0f;
  v.delay_lcut = 20.0f;
  v.delay_hcut = 20000.0f;
  return v;
}

struct Stereo {
  std::vector<float> l, r;
};

// Renders n samples with an impulse of (il, ir) at sample 0.
Stereo impulse_response(Delay& d, const FxValues& v, int n, float il = 1.0f, float ir = 0.0f) {
  Stereo out;
  for (int i = 0; i < n; ++i) {
    const auto [l, r] = d.process(i == 0 ? il : 0.0f, i == 0 ? ir : 0.0f, v);
    out.l.push_back(l);
    out.r.push_back(r);
  }
  return out;
}

TEST(DelayLoopFilter, CoefficientsAndMagnitude) {
  const auto off = one_pole_cut_coeffs(20.0f, 20000.0f, kRate);
  EXPECT_EQ(off.first, 1.0f);
  EXPECT_EQ(off.second, 0.0f);
  for (float f : {20.0f, 440.0f, 5000.0f, 20000.0f}) EXPECT_NEAR(cut_pair_magnitude(off, f, kRate), 1.0f, 1e-6);

  // 30 kHz is beyond 0.45 × rate but still counts as "off".
  const auto wide = one_pole_cut_coeffs(100.0f, 30000.0f, kRate);
  EXPECT_EQ(wide.first, 1.0f);
  EXPECT_NEAR(wide.second, 1.0 - std::exp(-2.0 * std::numbers::pi * 100.0 / kRate), 1e-7);
  // A corner beyond 0.45 × rate is clamped there.
  EXPECT_EQ(one_pole_cut_coeffs(20.0f, 19999.0f, 40000.0f).first, one_pole_cut_coeffs(20.0f, 18000.0f, 40000.0f).first);

  // The high cut alone is the one-pole low-pass the chorus tone uses; the low cut removes DC.
  const auto hc = one_pole_cut_coeffs(20.0f, 1000.0f, kRate);
  EXPECT_EQ(hc.second, 0.0f);
  for (float f : {0.0f, 500.0f, 1000.0f, 8000.0f})
    EXPECT_NEAR(cut_pair_magnitude(hc, f, kRate), one_pole_lowpass_magnitude(1000.0f, f, kRate), 1e-5) << f;
  const auto band = one_pole_cut_coeffs(300.0f, 3000.0f, kRate);
  EXPECT_NEAR(cut_pair_magnitude(band, 0.0f, kRate), 0.0f, 1e-7);
  EXPECT_GT(cut_pair_magnitude(band, 1000.0f, kRate), 0.85f);
  EXPECT_LT(cut_pair_magnitude(band, 15000.0f, kRate), 0.25f);
}

TEST(DelayTest, DigitalImpulseComesBackOnceUnchanged) {
  Delay d(kRate, 2.5f);
  const auto y = impulse_response(d, delay_values(DelayType::Digital, 0.5f), 50000);
  for (std::size_t n = 0; n < y.l.size(); ++n) {
    ASSERT_EQ(y.l[n], n == 24000 ? 1.0f : 0.0f) << n;
    ASSERT_EQ(y.r[n], 0.0f) << n;
  }
}

TEST(DelayTest, TempoSyncedTimesLandOnTheBeat) {
  // Tempo-synced times arrive as seconds: beats of the division × 60 / tempo; with no host tempo the
  // engine runs at 120 BPM.
  struct Case {
    SyncDivision div;
    float bpm;
    int samples;
  };
  const Case cases[] = {{SyncDivision::D1_4, 120.0f, 24000},
                        {SyncDivision::D1_8D, 120.0f, 18000},
                        {SyncDivision::D1_16, 120.0f, 6000},
                        {SyncDivision::D1_32, 120.0f, 3000},
                        {SyncDivision::D1_4, 90.0f, 32000}};
  for (const Case& c : cases) {
    Delay d(kRate, 2.5f);
    const float t = kSyncDivisionBeats[static_cast<std::size_t>(c.div)] * 60.0f / c.bpm;
    const auto y = impulse_response(d, delay_values(DelayType::Digital, t), c.samples + 100);
    std::size_t at = 0;
    for (std::size_t n = 1; n < y.l.size(); ++n)
      if (std::fabs(y.l[n]) > std::fabs(y.l[at])) at = n;
    EXPECT_EQ(at, static_cast<std::size_t>(c.samples)) << int(c.div) << " at " << c.bpm;
    EXPECT_NEAR(y.l[at], 1.0f, 1e-3);
  }
}

TEST(DelayTest, TimeGlidesHalfASecondPerSecond) {
  Delay d(kRate, 2.5f);
  FxValues v = delay_values(DelayType::Digital, 0.5f);
  d.process(0.0f, 0.0f, v);
  EXPECT_EQ(d.time(), 0.5f);
  v.delay_time = 1.0f;
  for (int n = 1; n <= 24000; ++n) d.process(0.0f, 0.0f, v);
  EXPECT_NEAR(d.time(), 0.75f, 1e-3);
  for (int n = 1; n <= 24000; ++n) d.process(0.0f, 0.0f, v);
  EXPECT_NEAR(d.time(), 1.0f, 1e-3);
  for (int n = 1; n <= 100; ++n) d.process(0.0f, 0.0f, v);
  EXPECT_EQ(d.time(), 1.0f);

  // Not a number keeps the current time; after a reset the next sample jumps to the target.
  v.delay_time = std::numeric_limits<float>::quiet_NaN();
  d.process(0.0f, 0.0f, v);
  EXPECT_EQ(d.time(), 1.0f);
  v.delay_time = 0.2f;
  d.reset();
  EXPECT_EQ(d.time(), 1.0f);
  d.process(0.0f, 0.0f, v);
  EXPECT_EQ(d.time(), 0.2f);
}

TEST(DelayTest, TimeIsClampedToItsRange) {
  for (const auto& [asked, used] : {std::pair{3.0f, 2.5f}, std::pair{0.0001f, 0.001f}, std::pair{-1.0f, 0.001f}}) {
    Delay d(kRate, 2.5f);
    d.process(0.0f, 0.0f, delay_values(DelayType::Digital, asked));
    EXPECT_EQ(d.time(), used) << asked;
  }
}

TEST(DelayTest, FeedbackIsLimitedTo095) {
  Delay d(kRate, 2.5f);
  const auto y = impulse_response(d, delay_values(DelayType::Digital, 0.01f, 1.0f), 1500);
  EXPECT_EQ(y.l[480], 1.0f);
  EXPECT_NEAR(y.l[960], 0.95f, 1e-6);
  EXPECT_NEAR(y.l[1440], 0.95f * 0.95f, 1e-6);

  Delay n(kRate, 2.5f);
  const auto z = impulse_response(n, delay_values(DelayType::Digital, 0.01f, std::numeric_limits<float>::quiet_NaN()), 1500);
  EXPECT_EQ(z.l[480], 1.0f);
  EXPECT_EQ(z.l[960], 0.0f);
}

TEST(DelayTest, PingPongAlternatesFromTheLeft) {
  Delay d(kRate, 2.5f);
  const float fb = 0.6f;
  const auto y = impulse_response(d, delay_values(DelayType::PingPong, 0.1f, fb), 4 * 4800 + 10);
  struct Echo {
    std::size_t at;
    float left, right;
  };
  const Echo echoes[] = {{4800, 0.5f, 0.0f}, {9600, 0.0f, 0.5f * fb}, {14400, 0.5f * fb * fb, 0.0f},
                         {19200, 0.0f, 0.5f * fb * fb * fb}};
  for (const Echo& e : echoes) {
    EXPECT_NEAR(y.l[e.at], e.left, 1e-6) << e.at;
    EXPECT_NEAR(y.r[e.at], e.right, 1e-6) << e.at;
  }
  // A right-only input enters the left line too: ping-pong sums to mono first.
  Delay m(kRate, 2.5f);
  const auto z = impulse_response(m, delay_values(DelayType::PingPong, 0.1f, fb), 4810, 0.0f, 1.0f);
  EXPECT_NEAR(z.l[4800], 0.5f, 1e-6);
  EXPECT_EQ(z.r[4800], 0.0f);
}

TEST(DelayTest, LoopFilterShapesTheRepeat) {
  Delay d(kRate, 2.5f);
  FxValues v = delay_values(DelayType::Digital, 0.01f);
  v.delay_hcut = 1000.0f;
  const auto y = impulse_response(d, v, 600);
  const float hc = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 1000.0 / kRate));
  EXPECT_NEAR(y.l[480], hc, 1e-6);
  EXPECT_NEAR(y.l[481], hc * (1.0f - hc), 1e-6);
  EXPECT_EQ(d.cut_coeffs().first, one_pole_cut_coeffs(20.0f, 1000.0f, kRate).first);

  // Corners that are not finite keep the previous coefficients.
  v.delay_lcut = std::numeric_limits<float>::quiet_NaN();
  d.process(0.0f, 0.0f, v);
  EXPECT_EQ(d.cut_coeffs(), one_pole_cut_coeffs(20.0f, 1000.0f, kRate));
}

TEST(DelayTest, TypeLevelsRampAtTheirOwnSpeeds) {
  struct Case {
    DelayType to;
    int samples;  // 10 ms, 200 ms, 20 ms at 48 kHz
    float (Delay::*level)() const;
  };
  const Case cases[] = {{DelayType::PingPong, 480, &Delay::pingpong_level},
                        {DelayType::Tape, 9600, &Delay::tape_level},
                        {DelayType::Bbd, 960, &Delay::bbd_level}};
  for (const Case& c : cases) {
    Delay d(kRate, 2.5f);
    d.process(0.0f, 0.0f, delay_values(DelayType::Digital, 0.2f));
    EXPECT_EQ((d.*c.level)(), 0.0f);
    const FxValues v = delay_values(c.to, 0.2f);
    const int most = c.samples * 98 / 100;
    for (int n = 0; n < most; ++n) d.process(0.0f, 0.0f, v);
    EXPECT_NEAR((d.*c.level)(), 0.98f, 0.005f) << int(c.to);
    for (int n = most; n < c.samples + c.samples / 20; ++n) d.process(0.0f, 0.0f, v);
    EXPECT_EQ((d.*c.level)(), 1.0f) << int(c.to);
  }
  // The first sample after construction or reset takes the type at once.
  Delay d(kRate, 2.5f);
  d.process(0.0f, 0.0f, delay_values(DelayType::Tape, 0.2f));
  EXPECT_EQ(d.tape_level(), 1.0f);
  d.reset();
  d.process(0.0f, 0.0f, delay_values(DelayType::Bbd, 0.2f));
  EXPECT_EQ(d.bbd_level(), 1.0f);
  EXPECT_EQ(d.tape_level(), 0.0f);
  // Out-of-range type bytes count as Digital.
  FxValues odd = delay_values(DelayType::Digital, 0.2f);
  odd.delay_type = 9;
  for (int n = 0; n < 2000; ++n) d.process(0.0f, 0.0f, odd);
  EXPECT_EQ(d.bbd_level(), 0.0f);
}

TEST(DelayTest, BbdSuspendsTheDigitalLinesAndClearsThemOnReturn) {
  const FxValues digital = delay_values(DelayType::Digital, 0.5f, 0.5f);
  const FxValues bbd = delay_values(DelayType::Bbd, 0.5f, 0.5f);
  Delay control(kRate, 2.5f), d(kRate, 2.5f);
  float control_echo = 0.0f, echo = 0.0f;
  for (int n = 0; n < 30000; ++n) {
    const float x = n == 0 ? 1.0f : 0.0f;
    const FxValues& v = (n >= 100 && n < 3000) ? bbd : digital;
    control_echo = std::fmax(control_echo, std::fabs(control.process(x, x, digital).first));
    const auto [l, r] = d.process(x, x, v);
    if (n == 100 + 900) {  // both paths sound for 20 ms
      EXPECT_TRUE(d.digital_active());
      EXPECT_LT(d.bbd_level(), 1.0f);
    }
    if (n == 100 + 1000) {
      EXPECT_EQ(d.bbd_level(), 1.0f);
      EXPECT_FALSE(d.digital_active());
    }
    if (n > 3000 + 960) echo = std::fmax(echo, std::fabs(l));
  }
  EXPECT_TRUE(d.digital_active());
  EXPECT_FALSE(d.bbd_active());
  EXPECT_EQ(control_echo, 1.0f);
  EXPECT_EQ(echo, 0.0f);  // the impulse did not survive in the cleared digital lines
}

TEST(DelayTest, BbdLoopSaturates) {
  Delay d(kRate, 2.5f);
  const FxValues v = delay_values(DelayType::Bbd, 0.05f, 1.0f);
  const float f = 200.0f;
  float peak = 0.0f;
  for (int n = 0; n < 96000; ++n) {
    const float x = 2.0f * static_cast<float>(std::sin(2.0 * std::numbers::pi * f * n / kRate));
    const auto [l, r] = d.process(x, x, v);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    peak = std::fmax(peak, std::fabs(l));
  }
  // The line input is tanh(1.5 x) / 1.5: the repeats stay near 2/3 (the DC blocker lets the
  // clipped wave overshoot a little) although the input peaks at 2 and the feedback is full.
  EXPECT_GT(peak, 0.3f);
  EXPECT_LT(peak, 1.0f);
}

TEST(DelayTest, TapeModulationDepthFollowsShortTimes) {
  // With a slow ramp as input the repeat's deviation from the plain delay is the ramp's slope
  // times the tape excursion; 1 ms delays are modulated 1/3.3 as much as 3.3 ms and longer ones.
  const auto excursion = [](float time) {
    Delay d(kRate, 2.5f);
    const FxValues v = delay_values(DelayType::Tape, time);
    // Small enough that the tape saturation stays far below the excursion being measured.
    const double slope = 1e-8;
    double largest = 0.0;
    for (int n = 0; n < 90000; ++n) {
      const float x = static_cast<float>(slope * n);
      const float y = d.process(x, x, v).first;
      if (n > 2000) {
        const double plain = slope * (n - static_cast<double>(time) * kRate);
        largest = std::fmax(largest, std::fabs(y - plain));
      }
    }
    return largest / (slope * kRate);  // in seconds
  };
  const double at_1ms = excursion(0.001f);
  const double at_10ms = excursion(0.01f);
  EXPECT_NEAR(at_10ms, 0.00165, 0.0001);
  EXPECT_NEAR(at_1ms / at_10ms, 1.0 / 3.3, 0.02);
}

TEST(DelayTest, LongRendersAtExtremeSettingsStayFiniteAndBounded) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  Delay d(kRate, 2.5f);
  FxValues v = delay_values(DelayType::Digital, 2.5f, 1.0f);
  float peak = 0.0f;
  for (int n = 0; n < 480000; ++n) {
    v.delay_type = static_cast<uint8_t>((n / 20000) % 4);
    v.delay_time = (n / 50000) % 2 ? 0.001f : 2.5f;
    v.delay_lcut = (n / 70000) % 2 ? 2000.0f : 20.0f;
    v.delay_hcut = (n / 90000) % 2 ? 500.0f : 20000.0f;
    const float x = n % 9973 == 0 ? std::numeric_limits<float>::infinity() : noise(rng);
    const auto [l, r] = d.process(x, -x, v);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << n;
    peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
  }
  // Feedback at most 0.95 through a passive loop filter: bounded by 1 / (1 − 0.95) times the input.
  EXPECT_LT(peak, 20.0f);
}

}  // namespace
}  // namespace dravik
