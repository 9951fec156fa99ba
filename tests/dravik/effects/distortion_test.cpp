#include "dravik/src/effects/distortion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace dravik {
namespace {

constexpr float kRate = 48000.0f;
constexpr uint8_t kSoft = 0, kHard = 1, kFold = 2;

DistValues clean_values(uint8_t shape = kSoft) {
  DistValues p;
  p.drive = 1.0f;
  p.tone = 1.0f;
  p.mix = 1.0f;
  p.bias = 0.0f;
  p.low_cut = 20.0f;
  p.presence = 0.0f;
  p.crossover = 150.0f;
  p.keep = 0.0f;
  p.shape = shape;
  return p;
}

std::vector<float> sine(int n, float freq, float amp) {
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    x[static_cast<std::size_t>(i)] = amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * freq * i / kRate));
  return x;
}

std::vector<float> run(DistChannel& ch, const std::vector<float>& x, const DistValues& p) {
  std::vector<float> y;
  y.reserve(x.size());
  for (float v : x) y.push_back(ch.process(v, p, kRate));
  return y;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double s = 0.0;
  for (std::size_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(to - from));
}

TEST(DistKernel, OddPhaseIsSymmetricWithAlternatingSignsAndSumsToHalf) {
  const auto& c = kHalfBandOddTaps;
  EXPECT_FLOAT_EQ(c[0], -0.000015030151f);
  EXPECT_FLOAT_EQ(c[1], 0.00007864987f);
  EXPECT_FLOAT_EQ(c[14], -0.10220145f);
  EXPECT_FLOAT_EQ(c[15], 0.31698915f);
  EXPECT_FLOAT_EQ(c[16], 0.31698915f);
  EXPECT_FLOAT_EQ(c[17], -0.10220145f);
  EXPECT_FLOAT_EQ(c[31], -0.000015030151f);
  double sum = 0.0;
  for (std::size_t k = 0; k < 32; ++k) {
    EXPECT_EQ(c[k], c[31 - k]);
    sum += c[k];
  }
  EXPECT_NEAR(sum, 0.5, 1e-6);
}

// Antiderivative quotients computed independently in double: ln cosh for tanh, the clipped
// parabola for the hard clip, −(2/π) cos(π x / 2) for the fold.
double reference_adaa(uint8_t shape, double x1, double x0) {
  const auto quotient = [&](auto F) { return (F(x1) - F(x0)) / (x1 - x0); };
  if (shape == kSoft) return quotient([](double x) { return std::log(std::cosh(x)); });
  if (shape == kHard)
    return quotient([](double x) { return std::fabs(x) <= 1.0 ? 0.5 * x * x : std::fabs(x) - 0.5; });
  return quotient([](double x) { return -(2.0 / std::numbers::pi) * std::cos(std::numbers::pi / 2.0 * x); });
}

TEST(DistShapes, AdaaMatchesAntiderivativeQuotients) {
  struct Case {
    uint8_t shape;
    float x1, x0;
  };
  const Case cases[] = {{kSoft, 0.8f, -0.3f}, {kSoft, 3.0f, 2.0f},  {kSoft, -5.0f, 1.5f}, {kHard, 0.5f, 1.5f},
                        {kHard, -2.0f, 0.2f}, {kHard, 1.5f, -1.5f}, {kFold, 0.3f, 0.9f},  {kFold, 4.0f, -2.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.shape) << " " << c.x1 << " " << c.x0);
    EXPECT_NEAR(adaa_shape(c.shape, c.x1, c.x0), reference_adaa(c.shape, c.x1, c.x0), 2e-5);
  }
}

// The Soft quotient to the bit against its float formula, (F(x1) - F(x0)) / (x1 - x0) with
// F(x) = |x| + log1p(exp(-2|x|)) from the library, for steps on both sides of |x| = 8, across it
// and far out, where the log1p term is below the rounding of |x|.
TEST(DistShapes, SoftQuotientKeepsTheLibraryFormulasBitsForLargeArguments) {
  const auto f = [](float x) {
    const float a = std::fabs(x);
    return a + std::log1p(std::exp(-2.0f * a));
  };
  std::vector<std::pair<float, float>> steps = {{7.99f, 8.01f}, {8.0f, 7.5f}, {-8.0f, -7.9f}, {7.62f, 7.63f},
                                                {8.002f, 8.0f}, {-9.5f, 9.5f}, {30.0f, -1e4f}, {3e38f, 2e38f}};
  for (float x = 6.0f; x < 60.0f; x *= 1.0123f) {
    steps.emplace_back(x, x * 0.9997f);
    steps.emplace_back(-x, 2.5f - x);
    steps.emplace_back(x, std::nextafter(x, 0.0f) - 0.0011f);
  }
  for (const auto& [x1, x0] : steps) {
    SCOPED_TRACE(testing::Message() << x1 << " " << x0);
    ASSERT_GT(std::fabs(x1 - x0), 0.001f);
    EXPECT_EQ(std::bit_cast<uint32_t>(adaa_shape(kSoft, x1, x0)), std::bit_cast<uint32_t>((f(x1) - f(x0)) / (x1 - x0)));
  }
}

TEST(DistShapes, AdaaSpecialCases) {
  EXPECT_EQ(adaa_shape(kHard, 2.0f, 3.0f), 1.0f);
  EXPECT_EQ(adaa_shape(kHard, -2.0f, -1.0f), -1.0f);
  EXPECT_EQ(adaa_shape(kHard, 0.25f, 0.75f), 0.5f);
  EXPECT_EQ(adaa_shape(kSoft, 0.5f, 0.5f), std::tanh(0.5f));
  // A tiny step falls back to the shape at the midpoint.
  EXPECT_NEAR(adaa_shape(kSoft, 0.5004f, 0.4996f), std::tanh(0.5f), 1e-6);
  EXPECT_NEAR(adaa_shape(kFold, 0.6f, 0.6f), std::sin(std::numbers::pi_v<float> / 2 * 0.6f), 1e-6);
  // Any code above Hard is the fold.
  EXPECT_EQ(adaa_shape(7, 0.3f, 0.9f), adaa_shape(kFold, 0.3f, 0.9f));
}

TEST(DistShapes, WaveshapeTransfers) {
  for (float x : {-0.9f, -0.4f, 0.0f, 0.3f, 0.7f}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(waveshape(kSoft, 2.0f, 0.0f, x), std::tanh(2.0 * x), 1e-6);
    EXPECT_NEAR(waveshape(kHard, 1.0f, 0.0f, x), x, 1e-7);
    EXPECT_NEAR(waveshape(kHard, 3.0f, 0.0f, x), std::clamp(3.0 * x, -1.0, 1.0), 1e-6);
    // Drive 20 on the fold acts as drive 8.
    EXPECT_NEAR(waveshape(kFold, 20.0f, 0.0f, x), std::sin(std::numbers::pi / 2 * 8.0 * x), 1e-5);
    // Drive below 1 counts as 1.
    EXPECT_EQ(waveshape(kSoft, 0.2f, 0.0f, x), waveshape(kSoft, 1.0f, 0.0f, x));
    EXPECT_NEAR(waveshape(kSoft, 1.0f, 0.5f, x), std::tanh(x + 0.5) - std::tanh(0.5), 1e-6);
  }
  for (uint8_t s : {kSoft, kHard, kFold})
    for (float bias : {-1.0f, -0.3f, 0.5f, 1.0f}) EXPECT_EQ(waveshape(s, 5.0f, bias, 0.0f), 0.0f);
}

TEST(DistResponses, CutAndCrossoverMagnitudes) {
  EXPECT_NEAR(cut_filter_magnitude(200.0f, 200.0f, kRate), std::sqrt(0.5f), 1e-6);
  // Cutoffs below 20 Hz count as 20 Hz.
  EXPECT_EQ(cut_filter_magnitude(5.0f, 100.0f, kRate), cut_filter_magnitude(20.0f, 100.0f, kRate));
  EXPECT_LT(cut_filter_magnitude(200.0f, 50.0f, kRate), 0.07f);
  EXPECT_GT(cut_filter_magnitude(200.0f, 5000.0f, kRate), 0.999f);

  const auto [lo, hi] = crossover_magnitudes(150.0f, 150.0f, kRate);
  EXPECT_NEAR(lo, 0.5f, 1e-6);
  EXPECT_NEAR(hi, 0.5f, 1e-6);
  for (float f : {20.0f, 80.0f, 400.0f, 3000.0f}) {
    const auto [l, h] = crossover_magnitudes(150.0f, f, kRate);
    EXPECT_NEAR(l + h, 1.0f, 1e-6) << f;
  }
}

TEST(DistResponses, ToneAndPresenceMagnitude) {
  // Tone 1 without presence is flat.
  for (float f : {0.0f, 100.0f, 1000.0f, 15000.0f}) EXPECT_NEAR(tone_filter_magnitude(1.0f, 0.0f, f, kRate), 1.0f, 1e-5);
  // Tone 0 is the 1 kHz one-pole low-pass alone.
  const double d = std::exp(-2.0 * std::numbers::pi * 1000.0 / kRate);
  const double w = 2.0 * std::numbers::pi * 1000.0 / kRate;
  const double one_pole = (1.0 - d) / std::hypot(1.0 - d * std::cos(w), d * std::sin(w));
  EXPECT_NEAR(tone_filter_magnitude(0.0f, 0.0f, 1000.0f, kRate), one_pole, 1e-4);
  EXPECT_NEAR(tone_filter_magnitude(0.0f, 0.0f, 0.0f, kRate), 1.0f, 1e-5);
  // The shelf reaches its full gain at half the rate and leaves DC alone; tone clamps to 0..1.
  EXPECT_NEAR(tone_filter_magnitude(1.0f, 6.0f, 24000.0f, kRate), std::pow(10.0, 6.0 / 20.0), 1e-3);
  EXPECT_NEAR(tone_filter_magnitude(3.0f, 6.0f, 0.0f, kRate), 1.0f, 1e-4);
}

TEST(DistChannelTest, PairMatchesTwoChannelsBitForBit) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  DistChannel pair_l, pair_r, one_l, one_r;
  DistValues p = clean_values();
  for (int n = 0; n < 20000; ++n) {
    if (n % 1500 == 0) {
      p.drive = 1.0f + 10.0f * std::abs(u(rng));
      p.bias = n % 3000 == 0 ? 0.0f : 0.5f * u(rng);
      p.presence = 12.0f * u(rng);
      p.tone = std::abs(u(rng));
      p.keep = std::abs(u(rng));
      p.mix = std::abs(u(rng));
      p.shape = static_cast<uint8_t>(n / 1500 % 3);
    }
    const float xl = n % 4000 < 500 ? 0.0f : u(rng), xr = n % 4000 < 700 ? -0.0f : 0.3f * u(rng);
    const auto [yl, yr] = DistChannel::process_pair(pair_l, pair_r, xl, xr, p, kRate);
    const float zl = one_l.process(xl, p, kRate), zr = one_r.process(xr, p, kRate);
    ASSERT_EQ(std::bit_cast<uint32_t>(yl), std::bit_cast<uint32_t>(zl)) << n;
    ASSERT_EQ(std::bit_cast<uint32_t>(yr), std::bit_cast<uint32_t>(zr)) << n;
  }
}

// process_pair_block against process_pair: stretches of uneven lengths (some past the 64 the
// block renders at once), values changed between stretches (shape crossfades, bias, presence
// on and off, keep, extreme drive, a low cut above the crossover), silent and non-finite input,
// and a long silence.
void expect_block_matches_pair() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Stretch {
    uint32_t length;
    void (*change)(DistValues&);
  };
  const Stretch stretches[] = {
      {1, nullptr},
      {63, [](DistValues& p) { p.drive = 6.0f; p.presence = 4.0f; p.keep = 0.5f; }},
      {64, nullptr},
      {200, [](DistValues& p) { p.shape = kHard; }},        // crossfade across stretches
      {17, [](DistValues& p) { p.shape = kFold; p.bias = 0.4f; }},
      {300, [](DistValues& p) { p.shape = kSoft; p.presence = 0.0f; }},
      {65, [](DistValues& p) { p.drive = 60.0f; p.tone = 0.1f; p.mix = 0.3f; }},
      {128, [](DistValues& p) { p.low_cut = 700.0f; p.crossover = 90.0f; p.bias = -1.0f; }},
      {5, [](DistValues& p) { p.shape = 7; }},
      {400, nullptr},
      // Soft again with a bias (a shaped offset to remove), crossfaded in, then settled.
      {600, [](DistValues& p) { p.shape = kSoft; p.bias = -0.3f; p.drive = 3.0f; }},
      {64, nullptr},
      {150, nullptr},
      // Silence on both channels long enough for the level followers to let go: the gain is then
      // held where the signal left it.
      {6600, nullptr},
      {64, nullptr},
  };
  DistChannel pair_l, pair_r, block_l, block_r;
  DistValues p = clean_values();
  uint32_t at = 0;
  for (const Stretch& s : stretches) {
    if (s.change != nullptr) s.change(p);
    std::vector<float> xl(s.length), xr(s.length), yl(s.length), yr(s.length);
    for (uint32_t j = 0; j < s.length; ++j) {
      const uint32_t n = at + j;
      xl[j] = n % 700 < 40 ? 0.0f : 1.5f * u(rng);
      xr[j] = n == 900 ? nan : (n == 1000 ? inf : 0.5f * std::sin(0.01f * static_cast<float>(n)));
      if (n >= 2100 && n < 8600) xl[j] = xr[j] = 0.0f;
    }
    DistChannel::process_pair_block(block_l, block_r, xl.data(), xr.data(), yl.data(), yr.data(), s.length, p, kRate);
    for (uint32_t j = 0; j < s.length; ++j) {
      const auto [zl, zr] = DistChannel::process_pair(pair_l, pair_r, xl[j], xr[j], p, kRate);
      ASSERT_EQ(std::bit_cast<uint32_t>(yl[j]), std::bit_cast<uint32_t>(zl)) << at + j;
      ASSERT_EQ(std::bit_cast<uint32_t>(yr[j]), std::bit_cast<uint32_t>(zr)) << at + j;
    }
    at += s.length;
  }
  EXPECT_EQ(block_l.shape(), pair_l.shape());
  EXPECT_EQ(std::bit_cast<uint32_t>(block_l.log_gain()), std::bit_cast<uint32_t>(pair_l.log_gain()));
  EXPECT_EQ(std::bit_cast<uint32_t>(block_r.log_gain()), std::bit_cast<uint32_t>(pair_r.log_gain()));
}

// At every kernel level this CPU runs (SSE, AVX2, AVX-512).
TEST(DistChannelTest, BlockMatchesPairBitForBit) {
  for (int level = 1; level <= 3; ++level) {
    limit_kernel_level(static_cast<KernelLevel>(level));
    SCOPED_TRACE(static_cast<int>(kernel_level()));
    expect_block_matches_pair();
  }
  limit_kernel_level(KernelLevel::Avx512);
}

TEST(DistChannelTest, DryPathIsDelayedByExactly31Samples) {
  DistChannel ch;
  DistValues p = clean_values(kHard);
  p.mix = 0.0f;
  p.drive = 10.0f;  // processed all the same, but not heard at mix 0
  std::vector<float> x(200, 0.0f);
  x[0] = 0.5f;
  const auto y = run(ch, x, p);
  for (std::size_t n = 0; n < kDistLatency; ++n) EXPECT_EQ(y[n], 0.0f) << n;
  EXPECT_GT(std::fabs(y[kDistLatency]), 0.4f);
}

TEST(DistChannelTest, MixZeroIsTheLowCutThroughTheCrossoverAllPass) {
  // Reference built from the filter effect's own state-variable filter: a resonance of 1 − √2/2
  // gives its Butterworth damping k = √2.
  const float r = 1.0f - std::sqrt(2.0f) / 2.0f;
  Svf high_pass, band_pass;
  high_pass.mode = 1;
  band_pass.mode = 2;
  DistChannel ch;
  DistValues p = clean_values(kFold);
  p.mix = 0.0f;
  p.low_cut = 300.0f;
  p.crossover = 400.0f;
  p.drive = 12.0f;
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> ap, out;
  for (int n = 0; n < 4000; ++n) {
    const float x = noise(rng);
    const float y = high_pass.process(x, p.low_cut, r, kRate);
    ap.push_back(y - 2.0f * std::sqrt(2.0f) * band_pass.process(y, p.crossover, r, kRate));
    out.push_back(ch.process(x, p, kRate));
  }
  for (std::size_t n = kDistLatency; n < out.size(); ++n) ASSERT_NEAR(out[n], ap[n - kDistLatency], 1e-4) << n;
}

TEST(DistChannelTest, KeptLowsStayClean) {
  // A 50 Hz tone lies below the 150 Hz crossover: with Keep 1 it bypasses the shaper and comes out
  // as the delayed dry signal; with Keep 0 drive 20 squares it off.
  const auto x = sine(24000, 50.0f, 0.5f);
  DistChannel ref_ch;
  DistValues ref = clean_values(kHard);
  ref.mix = 0.0f;
  const auto dry = run(ref_ch, x, ref);
  const auto deviation = [&](float keep) {
    DistChannel ch;
    DistValues p = clean_values(kHard);
    p.drive = 20.0f;
    p.keep = keep;
    const auto y = run(ch, x, p);
    double err = 0.0;
    for (std::size_t n = 12000; n < y.size(); ++n) err = std::fmax(err, std::fabs(y[n] - dry[n]));
    return err / 0.5;
  };
  EXPECT_LT(deviation(1.0f), 0.05);
  EXPECT_GT(deviation(0.0f), 0.2);
}

TEST(DistChannelTest, WetImpulsePeaksAtTheLatency) {
  // The resampling filters are linear-phase around 31 samples, so the wet response of a nearly
  // linear setting peaks there.
  DistChannel ch;
  std::vector<float> x(200, 0.0f);
  x[0] = 0.5f;
  const auto y = run(ch, x, clean_values(kHard));
  std::size_t peak = 0;
  for (std::size_t n = 1; n < y.size(); ++n)
    if (std::fabs(y[n]) > std::fabs(y[peak])) peak = n;
  EXPECT_EQ(peak, kDistLatency);
}

TEST(DistChannelTest, WetPathIsAlignedWithTheDelayedDry) {
  // At 1 kHz one sample of misalignment leaves an error of 13 % of the amplitude; the wet and the
  // mix-0 outputs must match best without any shift.
  const float amp = 0.1f;
  const auto x = sine(9600, 1000.0f, amp);
  DistChannel dry_ch, wet_ch;
  DistValues dry = clean_values(kHard);
  dry.mix = 0.0f;
  const auto yd = run(dry_ch, x, dry);
  const auto yw = run(wet_ch, x, clean_values(kHard));
  const auto error_at = [&](int lag) {
    double err = 0.0;
    for (std::size_t n = 4800; n + 2 < x.size(); ++n)
      err = std::fmax(err, std::fabs(yw[n] - yd[static_cast<std::size_t>(static_cast<int>(n) + lag)]));
    return err;
  };
  EXPECT_LT(error_at(0), 0.06 * amp);
  EXPECT_LT(error_at(0), error_at(-1));
  EXPECT_LT(error_at(0), error_at(1));
}

TEST(DistChannelTest, LevelMatchFollowsTheInputLevel) {
  DistChannel ch;
  DistValues p = clean_values(kSoft);
  p.drive = 8.0f;
  auto x = sine(24000, 1000.0f, 0.5f);
  const auto quiet = sine(28800, 1000.0f, 0.05f);
  const std::size_t drop = x.size();
  x.insert(x.end(), quiet.begin(), quiet.end());
  std::vector<float> y;
  float loud_gain = 0.0f, gain_30ms = 0.0f;
  for (std::size_t n = 0; n < x.size(); ++n) {
    y.push_back(ch.process(x[n], p, kRate));
    if (n + 1 == drop) loud_gain = ch.log_gain();
    if (n == drop + kDistLatency + 1440) gain_30ms = ch.log_gain();
  }
  const auto level_db = [&](std::size_t from, std::size_t to) {
    return 20.0 * std::log10(rms(y, from, to) / rms(x, from - kDistLatency, to - kDistLatency));
  };
  EXPECT_NEAR(level_db(drop - 4800, drop), 0.0, 1.0);
  EXPECT_NEAR(level_db(x.size() - 4800, x.size()), 0.0, 1.0);
  // The slow powers alone (50 ms) would have moved the gain by well under a tenth of the way after
  // 30 ms; the snap to the fast powers on a 20 dB drop moves it much further.
  const float final_gain = ch.log_gain();
  EXPECT_LT(final_gain, loud_gain - 0.5f);
  EXPECT_GT(loud_gain - gain_30ms, 0.3f * (loud_gain - final_gain));
}

TEST(DistChannelTest, BiasOnSilenceGivesNoOffset) {
  for (uint8_t s : {kSoft, kHard, kFold}) {
    DistChannel ch;
    DistValues p = clean_values(s);
    p.bias = 0.5f;
    p.drive = 4.0f;
    for (int n = 0; n < 2000; ++n) ASSERT_EQ(ch.process(0.0f, p, kRate), 0.0f) << int(s);
  }
}

TEST(DistChannelTest, PresenceRoundsToSteps) {
  const auto x = sine(4000, 4000.0f, 0.3f);
  const auto render = [&](float presence) {
    DistChannel ch;
    DistValues p = clean_values(kSoft);
    p.drive = 3.0f;
    p.presence = presence;
    return run(ch, x, p);
  };
  EXPECT_EQ(render(0.02f), render(0.0f));
  EXPECT_EQ(render(0.03f), render(0.05f));
  EXPECT_EQ(render(40.0f), render(12.0f));
  EXPECT_NE(render(6.0f), render(0.0f));
}

TEST(DistChannelTest, ShapeChangeCrossfadesOverTenMilliseconds) {
  DistChannel ch;
  DistValues p = clean_values(kSoft);
  const auto x = sine(1000, 300.0f, 0.4f);
  for (std::size_t n = 0; n < 500; ++n) ch.process(x[n], p, kRate);
  EXPECT_EQ(ch.shape_fade(), 1.0f);
  p.shape = kHard;
  const float step = 1.0f / (0.01f * kRate);
  for (int k = 1; k <= 480; ++k) {
    ch.process(x[static_cast<std::size_t>(500 + k) % x.size()], p, kRate);
    ASSERT_NEAR(ch.shape_fade(), std::fmin(k * step, 1.0f), 1e-4) << k;
    ASSERT_EQ(ch.prev_shape(), kSoft);
    ASSERT_EQ(ch.shape(), kHard);
  }
  EXPECT_EQ(ch.shape_fade(), 1.0f);

  // A cleared channel starts as Soft, so Fold fades in over the first 10 ms.
  ch.clear();
  EXPECT_EQ(ch.shape(), kSoft);
  p.shape = kFold;
  ch.process(0.1f, p, kRate);
  EXPECT_EQ(ch.prev_shape(), kSoft);
  EXPECT_NEAR(ch.shape_fade(), step, 1e-7);
}

TEST(DistChannelTest, NonFiniteInputsAndValuesFallBackToNeutral) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DistChannel ch, ref;
  DistValues bad = clean_values(kSoft);
  bad.presence = nan;
  bad.bias = nan;
  bad.keep = nan;
  bad.tone = nan;
  bad.drive = nan;
  bad.mix = 1.0f;
  bad.low_cut = inf;
  bad.crossover = nan;
  DistValues neutral = clean_values(kSoft);
  neutral.tone = 0.5f;
  neutral.crossover = 150.0f;
  const auto x = sine(2000, 500.0f, 0.5f);
  for (std::size_t n = 0; n < x.size(); ++n) {
    const float in = (n % 97 == 5) ? nan : (n % 101 == 7 ? inf : x[n]);
    const float clean_in = std::isfinite(in) ? in : 0.0f;
    ASSERT_EQ(ch.process(in, bad, kRate), ref.process(clean_in, neutral, kRate)) << n;
  }
  // A mix that is not a number counts as 0: the delayed dry alone.
  DistChannel a, b;
  DistValues nan_mix = clean_values(kHard), zero_mix = clean_values(kHard);
  nan_mix.mix = nan;
  zero_mix.mix = 0.0f;
  nan_mix.drive = zero_mix.drive = 10.0f;
  for (float v : x) ASSERT_EQ(a.process(v, nan_mix, kRate), b.process(v, zero_mix, kRate));
}

TEST(DistChannelTest, ExtremeSettingsStayFiniteAndBounded) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-150.0f, 150.0f);
  for (uint8_t s : {kSoft, kHard, kFold}) {
    DistChannel ch;
    DistValues p = clean_values(s);
    p.drive = 20.0f;
    p.presence = 12.0f;
    p.keep = 1.0f;
    p.tone = 0.0f;
    p.low_cut = 800.0f;
    p.crossover = 500.0f;
    float peak = 0.0f;
    for (int n = 0; n < 96000; ++n) {
      p.bias = (n / 4800) % 2 ? 1.0f : -1.0f;
      p.shape = (n / 9000) % 2 ? s : static_cast<uint8_t>((s + 1) % 3);
      const float y = ch.process((n / 12000) % 2 ? noise(rng) : 0.0f, p, kRate);
      ASSERT_TRUE(std::isfinite(y)) << n;
      peak = std::fmax(peak, std::fabs(y));
    }
    EXPECT_LT(peak, 1000.0f) << int(s);
    EXPECT_GE(ch.log_gain(), std::log(0.02f) - 1e-4f);
    EXPECT_LE(ch.log_gain(), std::log(16.0f) + 1e-4f);
  }
}

}  // namespace
}  // namespace dravik
