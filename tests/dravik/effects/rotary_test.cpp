#include "dravik/src/effects/rotary.hpp"

#include "dravik/src/effects/distortion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace dravik {
namespace {

constexpr double kPi = 3.141592653589793;

FxValues rotary_values(uint8_t speed, float mix = 1.0f) {
  FxValues v;
  v.rotary_speed = speed;
  v.rotary_brake = 0;
  v.rotary_mix = mix;
  return v;
}

// process_block against process on a twin: stretches of uneven lengths (some past the 64 the block
// works out at once), with speed changes, the brake, moved microphones and balance, a mix above 1,
// no horn reflection, silent and non-finite input, at 48 kHz and at a rate run as 8000 Hz.
void expect_block_matches_process() {
  struct Stretch {
    uint32_t length;
    void (*change)(Rotary&, FxValues&);
  };
  const Stretch stretches[] = {
      {1, nullptr},
      {64, nullptr},
      {200, [](Rotary&, FxValues& v) { v.rotary_speed = 2; }},
      {37, [](Rotary&, FxValues& v) { v.rotary_dist = 1.7f; v.rotary_spread = 30.0f; v.rotary_bal = 0.6f; }},
      {300, [](Rotary&, FxValues& v) { v.rotary_brake = 1; v.rotary_mix = 1.5f; }},
      {65, [](Rotary& r, FxValues& v) { r.horn_reflection = 0.0f; v.rotary_brake = 0; v.rotary_speed = 9; }},
      {128, [](Rotary& r, FxValues& v) { r.horn_reflection = 0.8f; v.rotary_speed = 1; v.rotary_spread = 180.0f; }},
      {90, [](Rotary&, FxValues& v) { v.rotary_dist = 5.0f; v.rotary_spread = 0.0f; v.rotary_mix = 0.4f; }},
      // A horn this wide reaches back past the end of the line at some angles and not at others:
      // reads that a stretch's later pushes would overwrite, and reads clamped at the line's end.
      {300, [](Rotary& r, FxValues& v) { r.horn_radius = 6.0f; r.horn.phase = 0.0; v.rotary_speed = 2; }},
      {300, [](Rotary& r, FxValues&) { r.horn.phase = 0.25; }},
      {100, [](Rotary& r, FxValues&) { r.horn_radius = 0.15f; }},
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float rate : {48000.0f, 4000.0f}) {
    SCOPED_TRACE(rate);
    Rotary by_block(rate), by_sample(rate);
    FxValues v = rotary_values(1);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    uint32_t at = 0;
    for (const Stretch& s : stretches) {
      if (s.change != nullptr) {
        s.change(by_block, v);
        s.change(by_sample, v);
      }
      std::vector<float> xl(s.length), xr(s.length), yl(s.length), yr(s.length);
      for (uint32_t j = 0; j < s.length; ++j) {
        const uint32_t n = at + j;
        xl[j] = n % 500 < 30 ? 0.0f : u(rng);
        xr[j] = n == 700 ? nan : 0.5f * std::sin(0.02f * static_cast<float>(n));
      }
      by_block.process_block(xl.data(), xr.data(), yl.data(), yr.data(), s.length, v);
      for (uint32_t j = 0; j < s.length; ++j) {
        const auto [zl, zr] = by_sample.process(xl[j], xr[j], v);
        ASSERT_EQ(std::bit_cast<uint32_t>(yl[j]), std::bit_cast<uint32_t>(zl)) << at + j;
        ASSERT_EQ(std::bit_cast<uint32_t>(yr[j]), std::bit_cast<uint32_t>(zr)) << at + j;
      }
      at += s.length;
    }
    EXPECT_EQ(by_block.horn_phase(), by_sample.horn_phase());
    EXPECT_EQ(by_block.drum_phase(), by_sample.drum_phase());
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(std::bit_cast<uint32_t>(by_block.horn_state[k]), std::bit_cast<uint32_t>(by_sample.horn_state[k]));
      EXPECT_EQ(std::bit_cast<uint32_t>(by_block.drum_state[k]), std::bit_cast<uint32_t>(by_sample.drum_state[k]));
    }
  }
}

// At every kernel level this CPU runs (SSE, AVX2, AVX-512).
TEST(Rotary, BlockMatchesProcessBitForBit) {
  for (int level = 1; level <= 3; ++level) {
    limit_kernel_level(static_cast<KernelLevel>(level));
    SCOPED_TRACE(static_cast<int>(kernel_level()));
    expect_block_matches_process();
  }
  limit_kernel_level(KernelLevel::Avx512);
}

TEST(Rotary, GeometryAndTables) {
  struct Case {
    float rate;
    std::size_t line;
    float rate_used;
  };
  const Case cases[] = {{44100.0f, 1024, 44100.0f}, {48000.0f, 1024, 48000.0f},
                        {96000.0f, 2048, 96000.0f}, {4000.0f, 256, 8000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const Rotary rot(c.rate);
    EXPECT_EQ(rot.sample_rate, c.rate_used);
    EXPECT_EQ(rot.horn_line.size(), c.line);
    EXPECT_EQ(rot.drum_line.size(), c.line);
    EXPECT_EQ(rot.bass_line.size(), c.line);
    EXPECT_EQ(rot.horn.phase, 0.0);
    EXPECT_EQ(rot.horn.speed, 0.0);
  }
  const Rotary rot(48000.0f);
  EXPECT_FLOAT_EQ(rot.dir_gain[0], 1.0f);
  EXPECT_NEAR(rot.dir_gain[64], std::pow(10.0, -8.0 / 20.0), 1e-6);
  EXPECT_NEAR(rot.dir_gain[32], std::pow(10.0, -4.0 / 20.0), 1e-6);
  // Cutoff 16 kHz facing the microphone, 3031.4 Hz facing away.
  EXPECT_NEAR(rot.dir_coef[0], 1.0 - std::exp(-2.0 * kPi * 16000.0 / 48000.0), 1e-6);
  EXPECT_NEAR(rot.dir_coef[64], 1.0 - std::exp(-2.0 * kPi * 3031.4 / 48000.0), 1e-5);
  // At 8000 Hz the facing cutoffs are limited to 0.45 * rate.
  const Rotary slow(8000.0f);
  EXPECT_NEAR(slow.dir_coef[0], 1.0 - std::exp(-2.0 * kPi * 0.45), 1e-6);
  // 2 kHz peak of +5 dB: the biquad's gain at 2 kHz.
  const auto& b = rot.horn_peak;
  const double w = 2.0 * kPi * 2000.0 / 48000.0;
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
  const double mag = std::abs((double(b[0]) + double(b[1]) * z1 + double(b[2]) * z2) /
                              (1.0 + double(b[3]) * z1 + double(b[4]) * z2));
  EXPECT_NEAR(20.0 * std::log10(mag), 5.0, 1e-3);
}

TEST(Rotary, CrossoverBandsSumToAnAllpass) {
  const float rate = 48000.0f;
  struct Case {
    double freq;
    int loudest;  // 0 bass, 1 drum, 2 treble
  };
  const Case cases[] = {{40.0, 0}, {400.0, 1}, {4000.0, 2}, {100.0, -1}, {1000.0, -1}, {12000.0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freq);
    Rotary rot(rate);
    double in_e = 0.0, sum_e = 0.0, band_e[3] = {0, 0, 0};
    const int settle = 48000, len = 48000;
    for (int n = 0; n < settle + len; ++n) {
      const float x = static_cast<float>(std::sin(2.0 * kPi * c.freq * n / rate));
      const Rotary::Bands b = rot.split_bands(x);
      if (n < settle) continue;
      const double s = double(b.bass) + b.drum + b.treble;
      in_e += double(x) * x;
      sum_e += s * s;
      band_e[0] += double(b.bass) * b.bass;
      band_e[1] += double(b.drum) * b.drum;
      band_e[2] += double(b.treble) * b.treble;
    }
    EXPECT_NEAR(sum_e / in_e, 1.0, 2e-3);
    if (c.loudest >= 0) {
      for (int k = 0; k < 3; ++k) {
        if (k == c.loudest) continue;
        EXPECT_GT(band_e[c.loudest], 4.0 * band_e[k]) << k;
      }
    }
  }
}

TEST(Rotary, SpeedRampsCoverNinetyFivePercentInTheirTimes) {
  const float rate = 48000.0f;
  struct Case {
    const char* name;
    uint8_t from, to;
    bool brake;
    double horn_seconds, drum_seconds;
  };
  const Case cases[] = {
      {"slow to fast", 1, 2, false, 1.8, 7.0},
      {"fast to slow", 2, 1, false, 2.4, 5.5},
      {"stop to fast", 0, 2, false, 1.8, 7.0},
      {"brake at fast", 2, 2, true, 0.6, 1.375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int which = 0; which < 2; ++which) {
      Rotary rot(rate);
      Rotor& rotor = which == 0 ? rot.horn : rot.drum;
      const auto& table = which == 0 ? Rotary::kHornSpeed : Rotary::kDrumSpeed;
      rotor.speed = table[c.from];
      const double target = c.brake ? 0.0 : table[c.to];
      const double seconds = which == 0 ? c.horn_seconds : c.drum_seconds;
      FxValues v = rotary_values(c.to);
      v.rotary_brake = c.brake ? 1 : 0;
      const std::size_t n = static_cast<std::size_t>(std::lround(seconds * rate));
      for (std::size_t i = 0; i < n; ++i) rot.process(0.0f, 0.0f, v);
      const double expected = table[c.from] + 0.95 * (target - table[c.from]);
      EXPECT_NEAR(rotor.speed, expected, 1e-6 * std::fabs(target - table[c.from])) << which;
    }
  }
}

TEST(Rotary, BrakeStopsBothRotorsExactlyAndReleaseResumes) {
  const float rate = 48000.0f;
  Rotary rot(rate);
  rot.horn.speed = 6.7;
  rot.drum.speed = -6.2;
  FxValues v = rotary_values(2);
  v.rotary_brake = 1;
  for (int n = 0; n < 4 * 48000; ++n) rot.process(0.0f, 0.0f, v);
  EXPECT_EQ(rot.horn.speed, 0.0);
  EXPECT_EQ(rot.drum.speed, 0.0);
  const double horn_phase = rot.horn_phase(), drum_phase = rot.drum_phase();
  for (int n = 0; n < 1000; ++n) rot.process(0.1f, 0.1f, v);
  EXPECT_EQ(rot.horn_phase(), horn_phase);  // at rest the rotors keep their angle
  EXPECT_EQ(rot.drum_phase(), drum_phase);

  v.rotary_brake = 0;  // released: accelerates with the acceleration times
  for (int n = 0; n < 86400; ++n) rot.process(0.0f, 0.0f, v);
  EXPECT_NEAR(rot.horn.speed, 0.95 * 6.7, 1e-6);
  EXPECT_NEAR(rot.drum.speed, -6.2 * (1.0 - std::pow(0.05, 1.8 / 7.0)), 1e-6);
}

TEST(Rotary, PublishedPhasesTurnInBothDirections) {
  const float rate = 48000.0f;
  Rotary rot(rate);
  // Running steadily at Fast, one second moves the horn by 6.7 turns and the drum by -6.2.
  rot.horn.speed = 6.7;
  rot.drum.speed = -6.2;
  const FxValues v = rotary_values(2);
  double prev_h = 0.0;
  bool wrapped = false;
  for (int n = 0; n < 48000; ++n) {
    rot.process(0.0f, 0.0f, v);
    ASSERT_GE(rot.horn_phase(), 0.0);
    ASSERT_LE(rot.horn_phase(), 1.0);
    ASSERT_GE(rot.drum_phase(), 0.0);
    ASSERT_LE(rot.drum_phase(), 1.0);
    if (rot.horn_phase() < prev_h) wrapped = true;
    prev_h = rot.horn_phase();
  }
  EXPECT_TRUE(wrapped);
  EXPECT_NEAR(rot.horn_phase(), 0.7, 1e-9);  // frac(6.7)
  EXPECT_NEAR(rot.drum_phase(), 0.8, 1e-9);  // frac(-6.2)
  // Stop from rest: nothing moves.
  Rotary still(rate);
  for (int n = 0; n < 1000; ++n) still.process(0.5f, -0.5f, rotary_values(0));
  EXPECT_EQ(still.horn_phase(), 0.0);
  EXPECT_EQ(still.drum_phase(), 0.0);
}

// Per-period peak of a steady sine through the rotary, over the last second.
std::vector<float> period_peaks(Rotary& rot, const FxValues& v, double freq, float rate, int seconds) {
  std::vector<float> peaks;
  const int period = static_cast<int>(std::lround(rate / freq));
  float peak = 0.0f;
  const int total = seconds * static_cast<int>(rate);
  for (int n = 0; n < total; ++n) {
    const float x = static_cast<float>(0.5 * std::sin(2.0 * kPi * freq * n / rate));
    const auto [l, r] = rot.process(x, x, v);
    if (n < total - static_cast<int>(rate)) continue;
    peak = std::max(peak, std::fabs(l));
    if ((n + 1) % period == 0) {
      peaks.push_back(peak);
      peak = 0.0f;
    }
  }
  return peaks;
}

// The rotor geometry computed here from first principles: the mouth on its circle, the path to
// each microphone (and for the horn the mirror path off the surface 0.26 m behind the axis), the
// inverse-distance gain, the -8 dB directivity law, and the line read at the path's travel time.
struct PathExpect {
  double gain;  // (D / r) * directivity
  double age;   // r * rate / 343
};
PathExpect expect_path(double mx, double my, double px, double py, double fx, double fy, double dist, double rate) {
  const double dx = mx - px, dy = my - py;
  const double r = std::max(std::hypot(dx, dy), 0.001);
  const double u = std::clamp((fx * dx + fy * dy) / r, -1.0, 1.0);
  const double dir = std::pow(10.0, -8.0 * std::clamp((1.0 - u) / 2.0, 0.0, 1.0) / 20.0);
  return {dist / r * dir, r * rate / 343.0};
}

TEST(Rotary, RotorPathsFollowTheGeometry) {
  const double rate = 48000.0;
  const Rotary rot(static_cast<float>(rate));
  // A constant line gives the path gains; a ramp (value = sample number) gives gain * (newest - age).
  DelayLine ones(1024), ramp(1024);
  for (int n = 0; n < 1024; ++n) {
    ones.push(1.0f);
    ramp.push(static_cast<float>(n));
  }
  const double newest = 1023.0;
  struct Case {
    double phase, spread_deg, dist;
    bool horn;
  };
  const Case cases[] = {{0.0, 120.0, 0.6, false}, {0.3, 120.0, 0.6, false}, {0.77, 40.0, 1.5, false},
                        {0.0, 180.0, 0.4, true},  {0.4, 120.0, 0.6, true},  {0.61, 10.0, 2.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " spread " << c.spread_deg << " horn " << c.horn);
    const double half = c.spread_deg * kPi / 180.0 * 0.5;
    const Rotary::Mic left{static_cast<float>(c.dist * std::cos(half)), static_cast<float>(c.dist * std::sin(half))};
    const Rotary::Mic right{left.x, -left.y};
    Rotor rotor;
    rotor.phase = c.phase;
    const float radius = c.horn ? 0.15f : 0.05f;
    const float q = c.horn ? 0.5f : 0.0f;
    // Run the directivity filters to their steady state on an unchanging line.
    std::array<float, 4> st1{}, st2{};
    std::pair<float, float> o1, o2;
    for (int i = 0; i < 300; ++i) {
      o1 = c.horn ? rot.render_rotor<true>(ones, rotor, radius, q, st1, left, right, static_cast<float>(c.dist))
                  : rot.render_rotor<false>(ones, rotor, radius, q, st1, left, right, static_cast<float>(c.dist));
      o2 = c.horn ? rot.render_rotor<true>(ramp, rotor, radius, q, st2, left, right, static_cast<float>(c.dist))
                  : rot.render_rotor<false>(ramp, rotor, radius, q, st2, left, right, static_cast<float>(c.dist));
    }
    const double th = 2.0 * kPi * c.phase;
    const double mc = std::cos(th), ms = std::sin(th);
    const double mouth_x = radius * mc, mouth_y = radius * ms;
    const Rotary::Mic mics[2] = {left, right};
    const double got1[2] = {o1.first, o1.second}, got2[2] = {o2.first, o2.second};
    for (int i = 0; i < 2; ++i) {
      const PathExpect d = expect_path(mics[i].x, mics[i].y, mouth_x, mouth_y, mc, ms, c.dist, rate);
      double want1 = d.gain, want2 = d.gain * (newest - d.age);
      if (c.horn) {
        const PathExpect m = expect_path(mics[i].x, mics[i].y, -0.52 - mouth_x, mouth_y, -mc, ms, c.dist, rate);
        want1 += 0.5 * m.gain;
        want2 += 0.5 * m.gain * (newest - m.age);
      }
      EXPECT_NEAR(got1[i], want1, 2e-4 * want1) << i;
      EXPECT_NEAR(got2[i], want2, 2e-4 * want2) << i;
    }
  }
}

TEST(Rotary, StoppedRotorsGiveNoTremoloAndSpinningOnesDo) {
  const float rate = 48000.0f;
  Rotary stopped(rate), spinning(rate);
  spinning.horn.speed = 6.7;
  spinning.drum.speed = -6.2;
  const auto still = period_peaks(stopped, rotary_values(0), 3000.0, rate, 2);
  const auto moving = period_peaks(spinning, rotary_values(2), 3000.0, rate, 2);
  const auto [smin, smax] = std::minmax_element(still.begin(), still.end());
  const auto [mmin, mmax] = std::minmax_element(moving.begin(), moving.end());
  EXPECT_LT(*smax / *smin, 1.002f);  // constant delay and colouring
  EXPECT_GT(*mmax / *mmin, 1.5f);    // the horn sweeps past the microphone
}

TEST(Rotary, SpreadZeroGivesIdenticalChannels) {
  Rotary rot(48000.0f);
  rot.horn.speed = 6.7;
  rot.drum.speed = -6.2;
  FxValues v = rotary_values(2);
  v.rotary_spread = 0.0f;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  Rotary stereo = rot;
  for (int n = 0; n < 20000; ++n) {
    // The wet signal depends on the mono sum only; with equal inputs the outputs are equal.
    const float x = dist(rng), y = dist(rng);
    const auto [l, r] = rot.process(x, x, v);
    ASSERT_EQ(l, r) << n;
    // Different inputs differ only by the rounding of dry + (wet - dry).
    const auto [sl, sr] = stereo.process(x + y, x - y, v);
    ASSERT_NEAR(sl, sr, 1e-6f) << n;
  }
}

// Balance scales the horn by 10^(6 bal / 20) and the drum by the inverse and leaves the bass.
// With the rotors at rest the output is linear in those gains: solve the three band signals from
// balances 0, 1 and -1, then predict balance 0.5.
TEST(Rotary, BalanceMovesHornAgainstDrum) {
  const float rate = 48000.0f;
  const float bals[] = {0.0f, 1.0f, -1.0f, 0.5f};
  std::vector<Rotary> rots(4, Rotary(rate));
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  const double up = std::pow(10.0, 6.0 / 20.0), down = 1.0 / up;
  double worst = 0.0, energy = 0.0;
  for (int n = 0; n < 8000; ++n) {
    const float xl = dist(rng), xr = dist(rng);
    double w[4];
    for (int i = 0; i < 4; ++i) {
      FxValues v = rotary_values(0);
      v.rotary_bal = bals[i];
      w[i] = rots[i].process(xl, xr, v).first;
    }
    // w0 = h + b + d; w1 = up h + b + down d; w2 = down h + b + up d.
    const double hd_plus = (w[1] + w[2] - 2.0 * w[0]) / (up + down - 2.0);  // h + d
    const double hd_minus = (w[1] - w[2]) / (up - down);                    // h - d
    const double h = 0.5 * (hd_plus + hd_minus), d = 0.5 * (hd_plus - hd_minus);
    const double b = w[0] - h - d;
    const double predicted = std::pow(10.0, 3.0 / 20.0) * h + b + std::pow(10.0, -3.0 / 20.0) * d;
    worst = std::max(worst, std::fabs(predicted - w[3]));
    energy += h * h + d * d;
  }
  EXPECT_GT(energy, 1.0);
  EXPECT_LT(worst, 1e-4);
}

TEST(Rotary, ControlsAreLimited) {
  struct Case {
    const char* name;
    void (*out_of_range)(FxValues&);
    void (*limit)(FxValues&);
  };
  const Case cases[] = {
      {"distance 5 as 2", [](FxValues& v) { v.rotary_dist = 5.0f; }, [](FxValues& v) { v.rotary_dist = 2.0f; }},
      {"distance 0.1 as 0.4", [](FxValues& v) { v.rotary_dist = 0.1f; }, [](FxValues& v) { v.rotary_dist = 0.4f; }},
      {"spread 270 as 180", [](FxValues& v) { v.rotary_spread = 270.0f; }, [](FxValues& v) { v.rotary_spread = 180.0f; }},
      {"spread -5 as 0", [](FxValues& v) { v.rotary_spread = -5.0f; }, [](FxValues& v) { v.rotary_spread = 0.0f; }},
      {"balance 3 as 1", [](FxValues& v) { v.rotary_bal = 3.0f; }, [](FxValues& v) { v.rotary_bal = 1.0f; }},
      {"mix 1.5 as 1", [](FxValues& v) { v.rotary_mix = 1.5f; }, [](FxValues& v) { v.rotary_mix = 1.0f; }},
      {"speed 7 as stop", [](FxValues& v) { v.rotary_speed = 7; }, [](FxValues& v) { v.rotary_speed = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rotary a(48000.0f), b(48000.0f);
    for (Rotary* r : {&a, &b}) {
      r->horn.speed = 3.0;
      r->drum.speed = -2.0;
    }
    FxValues va = rotary_values(1), vb = rotary_values(1);
    c.out_of_range(va);
    c.limit(vb);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int n = 0; n < 5000; ++n) {
      const float xl = dist(rng), xr = dist(rng);
      const auto oa = a.process(xl, xr, va);
      const auto ob = b.process(xl, xr, vb);
      ASSERT_EQ(oa.first, ob.first) << n;
      ASSERT_EQ(oa.second, ob.second) << n;
    }
  }
  // Mix 0 returns the dry input exactly; the delay of the path shows at mix 1.
  Rotary r(48000.0f);
  const auto [l, rr] = r.process(0.25f, -0.5f, rotary_values(1, 0.0f));
  EXPECT_EQ(l, 0.25f);
  EXPECT_EQ(rr, -0.5f);
}

TEST(Rotary, LowRatesRunAsEightThousand) {
  Rotary low(4000.0f), ref(8000.0f);
  const FxValues v = rotary_values(2);
  for (int n = 0; n < 8000; ++n) {
    const float x = static_cast<float>(std::sin(n * 0.1));
    const auto a = low.process(x, -x, v);
    const auto b = ref.process(x, -x, v);
    ASSERT_EQ(a.first, b.first);
    ASSERT_EQ(a.second, b.second);
  }
  EXPECT_EQ(low.horn_phase(), ref.horn_phase());
}

TEST(Rotary, ResetSilencesAtOnceWhileTheRotorsTurnOn) {
  Rotary rot(48000.0f);
  const FxValues v = rotary_values(2);
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (int n = 0; n < 48000; ++n) rot.process(dist(rng), dist(rng), v);
  const double speed = rot.horn.speed;
  const double phase = rot.horn_phase();
  ASSERT_GT(speed, 1.0);
  rot.reset();
  EXPECT_EQ(rot.horn.speed, speed);
  EXPECT_EQ(rot.horn_phase(), phase);
  for (int n = 0; n < 2000; ++n) {
    const auto [l, r] = rot.process(0.0f, 0.0f, v);
    ASSERT_EQ(l, 0.0f) << n;
    ASSERT_EQ(r, 0.0f) << n;
  }
  EXPECT_NE(rot.horn_phase(), phase);
}

TEST(Rotary, NonFiniteInputAndLongRendersStayBounded) {
  const float rate = 44100.0f;
  Rotary rot(rate);
  FxValues v = rotary_values(2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  rot.process(nan, 0.0f, v);  // the dry path carries it; the rotary's own state does not
  rot.process(std::numeric_limits<float>::infinity(), 1.0f, v);
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  float peak = 0.0f;
  for (int n = 0; n < 20 * 44100; ++n) {
    // Switch speeds and the brake now and then, and sweep distance and spread.
    if (n % 100000 == 0) {
      v.rotary_speed = static_cast<uint8_t>((n / 100000) % 3);
      v.rotary_brake = static_cast<uint8_t>((n / 300000) % 2);
    }
    v.rotary_dist = 0.4f + 1.6f * static_cast<float>(0.5 + 0.5 * std::sin(n * 1e-5));
    v.rotary_spread = 90.0f + 90.0f * static_cast<float>(std::sin(n * 3e-6));
    const auto [l, r] = rot.process(dist(rng), dist(rng), v);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << n;
    peak = std::max({peak, std::fabs(l), std::fabs(r)});
  }
  // Unit input: the inverse-distance law peaks at D / (D - R) with the reflection on top.
  EXPECT_LT(peak, 8.0f);
  EXPECT_GT(peak, 0.1f);
}

}  // namespace
}  // namespace dravik
