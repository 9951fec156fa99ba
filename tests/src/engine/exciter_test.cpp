#include "src/engine/exciter.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <vector>

#include "src/dsp/feedback.hpp"
#include "src/engine/voice.hpp"
#include "tests/common/alloc_counter.hpp"

namespace tolvar {
namespace {

// The friction curve and reed flow written out again in double precision, so the engine's are checked
// against the formulas rather than against themselves.
double phi(double v) { return std::tanh(v / 0.01) * (0.35 + 0.45 / (1.0 + std::fabs(v) / 0.1)); }
double flow(double v, double o) {
  if (v < 0) return -o * std::sqrt(-v);
  if (v < 1) return o * (1 - v) * std::sqrt(v);
  return 0;
}

// Area of the reference Impulse pulse of n samples at 44100 Hz: sum of 4 e^(-2k/n).
double reference_area(int n) {
  double s = 0;
  for (int k = 0; k < n; ++k) s += 4.0 * std::exp(-2.0 * k / n);
  return s;
}

ExciterValues values(float hardness, float vel_hardness = 0.0f, float mass = 1.0f, float flam = 0.0f) {
  return ExciterValues{hardness, 0.0f, 0.5f, 1.0f, vel_hardness, mass, flam};
}

// A voice with the given contact exciter on a resonator whose contact sums are G and C.
Voice contact_voice(ExciterKind kind, float mobility = 1.0f, float compliance = 1e-6f) {
  Voice v(0);
  v.exciter_kind = kind;
  v.active = true;
  v.gate = true;
  v.strike_gain = 1.0f;
  v.contact_pending = kind == ExciterKind::Mallet || kind == ExciterKind::Pluck;
  v.contact_mobility = mobility;
  v.contact_compliance = compliance;
  return v;
}

TEST(ExciterKindMap, ParameterIndexToEngineCode) {
  const ExciterKind expected[] = {ExciterKind::Impulse, ExciterKind::Mallet, ExciterKind::Pluck, ExciterKind::Bow,
                                  ExciterKind::Scrape,  ExciterKind::Reed,   ExciterKind::Air,   ExciterKind::Noise};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(exciter_kind_from_index(i), expected[i]) << i;
  EXPECT_EQ(exciter_kind_from_index(8), ExciterKind::Impulse);
  EXPECT_EQ(exciter_kind_from_index(-1), ExciterKind::Impulse);
  EXPECT_EQ(static_cast<int>(ExciterKind::Scrape), 7);
  EXPECT_EQ(static_cast<int>(ExciterKind::Mallet), 3);
}

TEST(ExciterSetup, ImpulsePulseLengths) {
  struct Case {
    float hardness, velocity, vel_hardness, rate;
    uint32_t length, remaining;
    float amp, edge;
  };
  const Case cases[] = {
      {1.0f, 0.8f, 0.0f, 44100.0f, 1, 1, 4.0f, 0.0f},
      {0.0f, 0.8f, 0.0f, 44100.0f, 17, 17, 4.0f, 0.0f},
      {0.0f, 0.8f, 0.0f, 88200.0f, 34, 36, 2.0588f, 0.125f},
  };
  for (const Case& c : cases) {
    ExciterState s;
    exciter_setup(s, ExciterKind::Impulse, c.hardness, c.velocity, c.vel_hardness, c.rate);
    EXPECT_EQ(s.impulse_length, c.length);
    EXPECT_EQ(s.remaining, c.remaining);
    EXPECT_EQ(s.total, c.remaining);
    EXPECT_NEAR(s.impulse_amp, c.amp, 1e-3f);
    EXPECT_FLOAT_EQ(s.impulse_edge, c.edge);
  }
  // A softer note with full velocity hardness: p = 0.5^-0.8, a longer pulse.
  ExciterState soft;
  exciter_setup(soft, ExciterKind::Impulse, 0.0f, 0.4f, 1.0f, 44100.0f);
  const double b = std::pow(0.5, -0.8) * 17.0;
  EXPECT_EQ(soft.impulse_length, static_cast<uint32_t>(std::floor(b)));
  EXPECT_NEAR(soft.impulse_frac, b - std::floor(b), 1e-4);
}

TEST(ExciterSetup, NoiseAirAndContactKinds) {
  ExciterState n;
  exciter_setup(n, ExciterKind::Noise, 0.5f, 0.8f, 0.0f, 48000.0f);
  EXPECT_EQ(n.total, 1224u);
  EXPECT_EQ(n.remaining, 1224u);
  EXPECT_NEAR(n.noise_gain, 0.5 * std::sqrt(44100.0 / 48000.0), 1e-6);

  ExciterState a;
  exciter_setup(a, ExciterKind::Air, 0.5f, 0.8f, 0.0f, 48000.0f);
  EXPECT_EQ(a.remaining, kEndlessExciter);
  EXPECT_NEAR(a.air_rate, 44100.0 / 48000.0, 1e-6);
  exciter_setup(a, ExciterKind::Air, 0.5f, 0.8f, 0.0f, 22050.0f);
  EXPECT_EQ(a.air_rate, 1.0f);

  for (ExciterKind k : {ExciterKind::Bow, ExciterKind::Mallet, ExciterKind::Pluck, ExciterKind::Reed,
                        ExciterKind::Scrape}) {
    ExciterState s;
    s.remaining = 99;
    exciter_setup(s, k, 0.5f, 0.8f, 0.0f, 48000.0f);
    EXPECT_EQ(s.remaining, 0u);
    EXPECT_EQ(s.total, 0u);
    EXPECT_EQ(s.impulse_amp, 4.0f);  // untouched
  }
}

// Runs a generator until it stops, colour 0.
std::vector<float> run_generator(ExciterState& s, ExciterKind kind, float hardness, bool gate, int max_samples) {
  const ColourTilt flat = make_colour_tilt(0.0f, 0.2f);
  std::vector<float> out;
  for (int i = 0; i < max_samples; ++i) out.push_back(generator_sample(s, kind, hardness, flat, gate));
  return out;
}

TEST(Generators, ImpulseKeepsItsAreaAtEveryRateAndVelocity) {
  struct Case {
    float hardness, velocity, vel_hardness, rate;
  };
  const Case cases[] = {{1.0f, 0.8f, 0.0f, 44100.0f}, {0.0f, 0.8f, 0.0f, 44100.0f}, {0.0f, 0.8f, 0.0f, 88200.0f},
                        {0.3f, 0.4f, 1.0f, 48000.0f}, {0.7f, 1.0f, 0.5f, 96000.0f}, {0.5f, 0.8f, 0.0f, 22050.0f}};
  for (const Case& c : cases) {
    ExciterState s;
    exciter_setup(s, ExciterKind::Impulse, c.hardness, c.velocity, c.vel_hardness, c.rate);
    const uint32_t total = s.total;
    const std::vector<float> out = run_generator(s, ExciterKind::Impulse, c.hardness, true, static_cast<int>(total) + 5);
    double area = 0;
    for (float x : out) area += x;
    const int n = static_cast<int>(std::floor(std::fmax((1.0f - c.hardness) * 16.0f + 1.0f, 1.0f)));
    EXPECT_NEAR(area, reference_area(n), 1e-3 * reference_area(n)) << c.rate << " " << c.hardness;
    EXPECT_EQ(s.remaining, 0u);
    for (std::size_t i = total; i < out.size(); ++i) EXPECT_EQ(out[i], 0.0f);
  }
  // Without a fraction or edge filter the pulse lasts exactly its length.
  ExciterState s;
  exciter_setup(s, ExciterKind::Impulse, 0.0f, 0.8f, 0.0f, 44100.0f);
  const std::vector<float> out = run_generator(s, ExciterKind::Impulse, 0.0f, true, 20);
  EXPECT_FLOAT_EQ(out[0], 4.0f);
  EXPECT_GT(out[16], 0.0f);
  EXPECT_EQ(out[17], 0.0f);
}

TEST(Generators, NoiseBurstIsWindowedAndEnds) {
  ExciterState s;
  exciter_setup(s, ExciterKind::Noise, 0.0f, 0.8f, 0.0f, 48000.0f);  // 1 ms = 48 samples
  ASSERT_EQ(s.total, 48u);
  const std::vector<float> out = run_generator(s, ExciterKind::Noise, 0.0f, true, 60);
  double middle = 0, ends = 0;
  for (int i = 0; i < 48; ++i) (i < 6 || i > 41 ? ends : middle) += std::fabs(out[i]);
  EXPECT_GT(middle / 36.0, 2.0 * ends / 12.0);  // the 4(1 - t)t window
  EXPECT_EQ(out[47], 0.0f);                      // t = 0 on the last sample
  for (int i = 48; i < 60; ++i) EXPECT_EQ(out[i], 0.0f);
}

TEST(Generators, AirRunsWithTheGateAndScalesWithHardness) {
  ExciterState soft, hard;
  exciter_setup(soft, ExciterKind::Air, 0.0f, 0.8f, 0.0f, 44100.0f);
  exciter_setup(hard, ExciterKind::Air, 1.0f, 0.8f, 0.0f, 44100.0f);
  const std::vector<float> a = run_generator(soft, ExciterKind::Air, 0.0f, true, 64);
  const std::vector<float> b = run_generator(hard, ExciterKind::Air, 1.0f, true, 64);
  int nonzero = 0;
  for (int i = 0; i < 64; ++i) {
    EXPECT_NEAR(b[i], a[i] * (5.4f / 1.6f), 1e-5f);
    nonzero += a[i] != 0.0f;
  }
  EXPECT_GT(nonzero, 50);
  EXPECT_EQ(soft.remaining, kEndlessExciter);
  // Without the gate the generator is silent and its state holds still.
  const ExciterState before = soft;
  EXPECT_EQ(generator_sample(soft, ExciterKind::Air, 0.0f, make_colour_tilt(0.0f, 0.2f), false), 0.0f);
  EXPECT_EQ(soft.noise_seed, before.noise_seed);
  EXPECT_EQ(soft.air_phase, before.air_phase);
  // Other kinds produce nothing here.
  EXPECT_EQ(generator_sample(soft, ExciterKind::Bow, 0.0f, make_colour_tilt(0.0f, 0.2f), true), 0.0f);
}

TEST(Generators, ColourTiltsAroundFifteenHundredHertz) {
  const float rate = 48000.0f;
  const float coef = 0.16412391f;  // one-pole at 1500 Hz, 48000 Hz
  // Goertzel power of x at f.
  auto power = [&](const std::vector<float>& x, double f) {
    const double w = 2 * M_PI * f / rate;
    double s1 = 0, s2 = 0;
    for (float v : x) {
      const double s = v + 2 * std::cos(w) * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  };
  auto air = [&](float colour) {
    ExciterState s;
    exciter_setup(s, ExciterKind::Air, 0.5f, 0.8f, 0.0f, rate);
    const ColourTilt tilt = make_colour_tilt(colour, coef);
    std::vector<float> out;
    for (int i = 0; i < 9600; ++i) out.push_back(generator_sample(s, ExciterKind::Air, 0.5f, tilt, true));
    return out;
  };
  const std::vector<float> flat = air(0.0f), bright = air(1.0f), dark = air(-1.0f), over = air(3.0f);
  EXPECT_EQ(over, bright);  // colour is clamped to +-1
  // Far above the split the gain is about 10^0.45 (+9 dB), far below its inverse.
  const double g2 = std::pow(10.0, 0.9);
  double hi = 0, hi_flat = 0, lo = 0, lo_flat = 0;
  for (double f : {12000.0, 15000.0, 18000.0}) {
    hi += power(bright, f);
    hi_flat += power(flat, f);
  }
  for (double f : {40.0, 60.0, 80.0}) {
    lo += power(bright, f);
    lo_flat += power(flat, f);
  }
  EXPECT_NEAR(10 * std::log10(hi / hi_flat), 10 * std::log10(g2), 2.0);
  EXPECT_NEAR(10 * std::log10(lo / lo_flat), -10 * std::log10(g2), 1.0);
  double lo_dark = 0;
  for (double f : {40.0, 60.0, 80.0}) lo_dark += power(dark, f);
  EXPECT_NEAR(10 * std::log10(lo_dark / lo_flat), 10 * std::log10(g2), 1.0);
}


TEST(Mallet, LevelZeroFinishesAtOnce) {
  Voice v = contact_voice(ExciterKind::Mallet);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(exciter_force(v, values(0.5f), 0.0f, 48000.0f), 0.0f);
  EXPECT_TRUE(v.mallet.done);
  EXPECT_FALSE(v.contact_pending);
}

TEST(Mallet, HitOnAStillResonatorLastsAboutTheContactTime) {
  const float rate = 48000.0f;
  for (float hardness : {0.2f, 0.5f, 0.8f}) {
    Voice v = contact_voice(ExciterKind::Mallet, 2.0f);
    int contact = 0;
    double impulse = 0;
    int calls = 0;
    for (; calls < 20000 && !v.mallet.done; ++calls) {
      const float f = exciter_force(v, values(hardness), 1.0f, rate);
      EXPECT_GE(f, 0.0f);
      contact += f > 0.0f;
      impulse += f;
    }
    ASSERT_TRUE(v.mallet.done);
    // Linear contact (exponent 1) of a mass on a spring lasts pi sqrt(m / K) = pi / 3 Tc.
    const double tc = 30.0 * std::pow(1.0 / 60.0, hardness) * 0.001;
    EXPECT_NEAR(contact / rate, M_PI / 3.0 * tc, 0.3 * tc) << hardness;
    // It finished by falling behind the surface, well before the quarter-second limit.
    EXPECT_LT(v.mallet.velocity, 0.0);
    EXPECT_LT(calls, rate * 0.25);
    // Momentum: the force's impulse took the mallet from +m v0 to a rebound at most as fast.
    const double m = 1.0 / 2.0;
    const double v0 = 18.0 / (1.7 * m);
    EXPECT_NEAR(impulse, m * (v0 - v.mallet.velocity), 1e-3 * m * v0);
    EXPECT_GT(impulse, m * v0);
    EXPECT_LE(impulse, 2.0 * m * v0);
  }
}

TEST(Mallet, QuarterSecondLimitAndFlamSecondHit) {
  const float rate = 48000.0f;
  // A surface the mallet never reaches: the hit ends after 0.25 s.
  Voice far = contact_voice(ExciterKind::Mallet);
  far.contact_displacement = 1e9f;
  int calls = 0;
  while (!far.mallet.done && calls < 20000) {
    EXPECT_EQ(exciter_force(far, values(0.5f), 1.0f, rate), 0.0f);
    ++calls;
  }
  EXPECT_EQ(calls, 12001);  // 12000 samples are exactly 0.25 s

  // Flam 10 ms at 48000 Hz: the second hit starts 480 calls after the first, at 60 % speed.
  Voice v = contact_voice(ExciterKind::Mallet);
  const ExciterValues flam = values(0.9f, 0.0f, 1.0f, 10.0f);
  exciter_force(v, flam, 1.0f, rate);
  const double v0 = v.mallet.velocity;
  EXPECT_EQ(v.flam_countdown, 480u);
  for (int i = 1; i < 480; ++i) exciter_force(v, flam, 1.0f, rate);
  EXPECT_TRUE(v.mallet.done);
  EXPECT_EQ(v.flam_countdown, 1u);
  exciter_force(v, flam, 1.0f, rate);
  EXPECT_FALSE(v.mallet.done);
  EXPECT_EQ(v.mallet.samples, 1u);
  EXPECT_EQ(v.flam_countdown, 0u);
  EXPECT_NEAR(v.mallet.velocity, 0.6 * v0, 1e-6 * v0 + 1e-9);
  float second = 0.0f;
  for (int i = 0; i < 400; ++i) second = std::fmax(second, exciter_force(v, flam, 1.0f, rate));
  EXPECT_GT(second, 0.0f);
}

TEST(Pluck, RisesLinearlyReleasesOverAHalfCosineThenStops) {
  const float rate = 48000.0f;
  const float d = 1.0f / rate;
  const float compliance = 2e-6f;
  const float hardness = 0.5f;
  Voice v = contact_voice(ExciterKind::Pluck, 1.0f, compliance);
  const float level = 0.5f;
  const float k = 0.3f * std::pow(100.0f, hardness) / compliance;
  const float fb = 25000.0f * level;
  std::vector<float> f;
  for (int i = 0; i < 4000; ++i) f.push_back(exciter_force(v, values(hardness), level, rate) / d);
  // Pull: equal steps until the break force, reached on the first call at or above it.
  std::size_t brk = 0;
  while (brk < f.size() && f[brk] < fb) ++brk;
  ASSERT_LT(brk, f.size());
  ASSERT_GT(brk, 3u);
  const float step = f[1] - f[0];
  for (std::size_t i = 1; i <= brk; ++i) EXPECT_NEAR(f[i] - f[i - 1], step, 1e-3f * step);
  // With the resonator still the pick moves at (1/k + C) Fb / Tp, so F reaches Fb after Tp / (1 + kC).
  const float tp = 0.03f * std::pow(0.13333334f, hardness);
  EXPECT_NEAR(static_cast<float>(brk + 1), tp / (1.0f + k * compliance) * rate, 1.5f);
  // Release: half cosine from the peak over release_time, then zero for good.
  const float peak = f[brk];
  const float rt = 0.003f * std::pow(0.033333331f, hardness);
  const int release = static_cast<int>(std::ceil(rt * rate));
  for (int j = 1; j < release - 1; ++j) {
    const float t = j * d;
    EXPECT_NEAR(f[brk + j], peak * (1.0f + std::cos(static_cast<float>(M_PI) * t / rt)) / 2.0f, 2e-3f * peak);
  }
  for (std::size_t i = brk + release + 1; i < f.size(); ++i) EXPECT_EQ(f[i], 0.0f);
  EXPECT_TRUE(v.pluck.done);

  Voice silent = contact_voice(ExciterKind::Pluck);
  EXPECT_EQ(exciter_force(silent, values(hardness), 0.0f, rate), 0.0f);
  EXPECT_TRUE(silent.pluck.done);
}

TEST(BracketedNewton, ConvergesInsideItsBracket) {
  struct Case {
    double scale, sharpness, centre, start;
  };
  // n(v) = scale tanh(sharpness v): monotone; steep ones make plain Newton overshoot.
  const Case cases[] = {{0.5, 10, 0.3, 0.0}, {5, 10, 0.3, 0.0}, {50, 200, 0.1, 0.4}, {2, 50, -0.7, 9.0},
                        {0.01, 1, 2.0, -3.0}};
  for (const Case& c : cases) {
    auto n = [&](float v) { return static_cast<float>(c.scale * std::tanh(c.sharpness * v)); };
    const float w = static_cast<float>(c.scale + 0.001);
    const float v = bracketed_newton(n, static_cast<float>(c.centre), w, static_cast<float>(c.start));
    EXPECT_GE(v, c.centre - w);
    EXPECT_LE(v, c.centre + w);
    const double q = c.scale * std::tanh(c.sharpness * v) + v - c.centre;
    EXPECT_LT(std::fabs(q), 1e-5 * (1 + c.scale)) << c.scale << " " << c.sharpness;
  }
  // A term with a jump (no root): the search bisects onto the jump and never leaves the bracket.
  auto step = [](float v) { return v > 0.05f ? 1.0f : -1.0f; };
  const float v = bracketed_newton(step, 0.0f, 1.001f, 0.9f);
  EXPECT_GE(v, -1.001f);
  EXPECT_LE(v, 1.001f);
  EXPECT_NEAR(v, 0.05f, 0.05f);
  // A bracket that is not a number gives 0.
  EXPECT_EQ(bracketed_newton(step, NAN, 1.0f, 0.0f), 0.0f);
  EXPECT_EQ(bracketed_newton(step, 0.0f, INFINITY, 0.0f), 0.0f);
}

TEST(Bow, BuildsOverThirtyMillisecondsAndSolvesTheFrictionLaw) {
  const float rate = 48000.0f;
  const double d = 1.0 / rate;
  const float mobility = 3.0f;
  const float hardness = 0.5f;
  const float compliance = 1e-7f;
  Voice v = contact_voice(ExciterKind::Bow, mobility, compliance);
  v.contact_velocity = -0.05f;  // the resonator moves at the contact
  // The force scale is eased by the bow's firmness on this resonator at middle C: 0.9 fs C omega,
  // about 0.59 here, against 0.5.
  const double fs = 4000.0 * std::pow(10.0, 2.0 * (hardness - 0.5));
  const double omega = 2.0 * std::numbers::pi * 440.0 * std::pow(2.0, (60 - 69) / 12.0);
  const double eased = fs / (1.0 + 0.9 * fs * compliance * omega / 0.5);
  const int ramp = static_cast<int>(0.03 * rate);
  float previous = 0.0f;
  for (int i = 1; i <= ramp + 100; ++i) {
    const float f = exciter_force(v, values(hardness), 1.0f, rate);
    const double e = std::fmin(i * d / 0.03, 1.0);
    EXPECT_NEAR(v.friction_level, e, 1e-4);
    // The force is d H phi(v) at the solution of phi(v) H G d / 2 + v - (vb - u) = 0: the sliding
    // speed is taken against the contact's mean velocity over the sample.
    const double h = eased * e;
    const double vb = 0.5 * e;
    const double s = v.friction_solution;
    const double q = phi(s) * h * mobility * d / 2.0 + s - (vb - v.contact_velocity);
    EXPECT_LT(std::fabs(q), 1e-5) << i;
    EXPECT_NEAR(f, d * h * phi(s), 1e-5 * std::fabs(d * h) + 1e-9);
    if (i <= ramp) {
      EXPECT_GT(f, previous);
    }
    previous = f;
  }
  // After the note-off it dies away over 30 ms and stays silent.
  v.gate = false;
  int calls = 0;
  while (v.friction_level > 0.0f && calls < 10000) {
    exciter_force(v, values(hardness), 1.0f, rate);
    ++calls;
  }
  EXPECT_NEAR(calls, ramp, 2);
  EXPECT_EQ(exciter_force(v, values(hardness), 1.0f, rate), 0.0f);
  EXPECT_EQ(v.friction_solution, 0.0f);
}

// friction_forces against exciter_force voice by voice, bit for bit, at every instruction-set level
// and for groups of 1, 7, 12 and 16 voices (part of a vector, two vectors with lanes to spare, two
// full ones): Bow and Scrape side by side, each on a resonator of its own that the force drives
// into stick-slip, at three hardnesses, with voices whose envelope is closed or closing, a level of
// 0 and a contact velocity that is not a number (no bracket) among them. A second run holds every
// note and, once the envelopes are open, sweeps the sliding speeds of all the voices together
// slowly through both directions, so that whole groups slide at moderate speeds at once.
TEST(FrictionLanes, EveryLaneIsTheVoiceSolvedAlone) {
  struct Lane {
    ExciterKind kind;
    float mobility, level, omega;  // omega: the resonator's radians per sample
    int release_at;                // sample of the note-off, -1 none
    bool nan_velocity;             // the contact velocity is not a number for a few samples
  };
  const Lane lanes[] = {
      {ExciterKind::Bow, 3.0f, 1.0f, 0.02f, -1, false},     {ExciterKind::Scrape, 3.0f, 1.0f, 0.03f, -1, false},
      {ExciterKind::Bow, 40.0f, 0.7f, 0.05f, -1, false},    {ExciterKind::Scrape, 40.0f, 0.3f, 0.011f, -1, false},
      {ExciterKind::Bow, 0.2f, 1.0f, 0.13f, 700, false},    {ExciterKind::Bow, 8.0f, 0.0f, 0.02f, -1, false},
      {ExciterKind::Scrape, 8.0f, 1.0f, 0.07f, 300, false}, {ExciterKind::Bow, 400.0f, 1.0f, 0.009f, -1, false},
      {ExciterKind::Bow, 3.0f, 0.9f, 0.04f, -1, true},      {ExciterKind::Scrape, 1.0f, 0.5f, 0.2f, -1, false},
      {ExciterKind::Bow, 12.0f, 0.6f, 0.015f, 1200, false}, {ExciterKind::Scrape, 25.0f, 1.0f, 0.025f, -1, true},
      {ExciterKind::Bow, 0.5f, 1.0f, 0.3f, -1, false},      {ExciterKind::Bow, 60.0f, 0.8f, 0.006f, -1, false},
      {ExciterKind::Scrape, 5.0f, 0.2f, 0.09f, 900, false}, {ExciterKind::Bow, 2.0f, 1.0f, 0.018f, -1, false},
  };
  static_assert(std::size(lanes) == kFrictionLanes);
  const float rate = 48000.0f;
  struct Resonator {
    float y = 0.0f, u = 0.0f;
  };
  // One damped mode per voice, pushed by the force through the mobility.
  auto drive = [](Voice& v, Resonator& r, float omega, float force) {
    r.u = 0.9995f * r.u - omega * r.y + v.contact_mobility * force;
    r.y += omega * r.u;
    v.contact_velocity = r.u;
  };
  // The swept run's contact velocity: the bow's speed (0.5 per unit of level, envelope open) less a
  // sliding speed that swings between +-0.11, a little apart from voice to voice.
  auto sweep = [](Voice& v, float level, std::size_t i, int s) {
    const float phase = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s - 1500) / 900.0f;
    v.contact_velocity = 0.5f * level - (0.11f * std::cos(phase) + 0.0005f * static_cast<float>(i));
  };
  for (const bool swept : {false, true}) {
    for (const float hardness : {0.0f, 0.5f, 1.0f}) {
      for (const auto level : {dravik::KernelLevel::Baseline, dravik::KernelLevel::Avx2, dravik::KernelLevel::Avx512}) {
        for (const std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{12}, kFrictionLanes}) {
          std::vector<Voice> alone, side;
          std::vector<Resonator> ra(n), rs(n);
          for (std::size_t i = 0; i < n; ++i) {
            alone.push_back(contact_voice(lanes[i].kind, lanes[i].mobility, 1e-7f));
            alone.back().note = static_cast<uint8_t>(40 + 3 * i);
            side.push_back(alone.back());
          }
          std::array<Voice*, kFrictionLanes> group{};
          std::array<float, kFrictionLanes> levels{}, forces{};
          for (std::size_t i = 0; i < n; ++i) {
            group[i] = &side[i];
            levels[i] = lanes[i].level;
          }
          int solved = 0;
          for (int s = 0; s < 2400; ++s) {
            for (std::size_t i = 0; i < n; ++i) {
              if (swept) {
                if (s >= 1500) {
                  sweep(alone[i], lanes[i].level, i, s);
                  sweep(side[i], lanes[i].level, i, s);
                }
                continue;
              }
              if (s == lanes[i].release_at) alone[i].gate = side[i].gate = false;
              if (lanes[i].nan_velocity && s >= 1000 && s < 1004) {
                alone[i].contact_velocity = NAN;
                side[i].contact_velocity = NAN;
              }
            }
            friction_forces_at(group.data(), levels.data(), n, values(hardness), rate, forces.data(), level);
            for (std::size_t i = 0; i < n; ++i) {
              const float f = exciter_force(alone[i], values(hardness), lanes[i].level, rate);
              ASSERT_EQ(std::bit_cast<uint32_t>(forces[i]), std::bit_cast<uint32_t>(f))
                  << (swept ? "swept, " : "") << "hardness " << hardness << " lanes " << n << " voice " << i
                  << " sample " << s;
              ASSERT_EQ(std::bit_cast<uint32_t>(side[i].friction_solution),
                        std::bit_cast<uint32_t>(alone[i].friction_solution));
              ASSERT_EQ(side[i].friction_level, alone[i].friction_level);
              ASSERT_EQ(std::bit_cast<uint32_t>(side[i].scrape_noise), std::bit_cast<uint32_t>(alone[i].scrape_noise));
              if (f != 0.0f) ++solved;
              drive(alone[i], ra[i], lanes[i].omega, f);
              drive(side[i], rs[i], lanes[i].omega, forces[i]);
            }
          }
          EXPECT_GT(solved, 1000);
        }
      }
    }
  }
}

TEST(Scrape, RoughnessKeepsItsLevelAcrossRates) {
  // The low-passed roughness noise has the level it has at 44100 Hz at every rate.
  auto noise_rms = [](float rate) {
    Voice v = contact_voice(ExciterKind::Scrape);
    double sum = 0;
    const int n = static_cast<int>(rate);  // one second
    for (int i = 0; i < n; ++i) {
      exciter_force(v, values(0.5f), 1.0f, rate);
      sum += double(v.scrape_noise) * v.scrape_noise;
    }
    return std::sqrt(sum / n);
  };
  const double at44 = noise_rms(44100.0f);
  EXPECT_GT(at44, 0.05);
  EXPECT_NEAR(noise_rms(96000.0f) / at44, 1.0, 0.1);
  EXPECT_NEAR(noise_rms(22050.0f) / at44, 1.0, 0.1);

  // Roughness makes the force fluctuate more as Hardness grows.
  auto force_spread = [](float hardness) {
    Voice v = contact_voice(ExciterKind::Scrape);
    for (int i = 0; i < 2000; ++i) exciter_force(v, values(hardness), 1.0f, 48000.0f);
    double lo = 1e30, hi = -1e30;
    for (int i = 0; i < 4000; ++i) {
      const double f = exciter_force(v, values(hardness), 1.0f, 48000.0f);
      lo = std::fmin(lo, f);
      hi = std::fmax(hi, f);
    }
    return hi - lo;
  };
  EXPECT_GT(force_spread(1.0f), 1.5 * force_spread(0.0f));
}

TEST(Reed, FlowFollowsTheValveLawAndShutsAtFullPressure) {
  const float rate = 48000.0f;
  const double d = 1.0 / rate;
  const float mobility = 40.0f;
  // Moderate pressure: the solution satisfies w(v) Z + v - dp = 0.
  {
    Voice v = contact_voice(ExciterKind::Reed, mobility);
    v.contact_velocity = 0.1f;
    float f = 0.0f;
    for (int i = 0; i < 2000; ++i) f = exciter_force(v, values(0.4f), 1.0f, rate);
    EXPECT_EQ(v.reed_level, 1.0f);
    const double o = 0.15 + 0.85 * 0.4;
    const double z = mobility * d * 1200.0;
    const double dp = 0.625 - 0.1;
    const double s = v.reed_solution;
    EXPECT_LT(std::fabs(flow(s, o) * z + s - dp), 1e-5);
    EXPECT_GT(s, 0.0);
    EXPECT_LT(s, 1.0);
    EXPECT_NEAR(f, d * 1200.0 * flow(s, o), 1e-6);
    EXPECT_GT(f, 0.0f);
  }
  // dp >= 1: once the solution reaches 1 the valve is shut and the force is 0.
  {
    Voice v = contact_voice(ExciterKind::Reed, mobility);
    float f = 1.0f;
    for (int i = 0; i < 2000; ++i) f = exciter_force(v, values(0.4f), 2.0f, rate);
    EXPECT_GE(v.reed_solution, 1.0f);
    EXPECT_EQ(f, 0.0f);
  }
  // Release: the pressure falls over 20 ms.
  Voice v = contact_voice(ExciterKind::Reed, mobility);
  for (int i = 0; i < 2000; ++i) exciter_force(v, values(0.4f), 1.0f, rate);
  v.gate = false;
  int calls = 0;
  while (v.reed_level > 0.0f && calls < 10000) {
    exciter_force(v, values(0.4f), 1.0f, rate);
    ++calls;
  }
  EXPECT_NEAR(calls, 0.02 * rate, 2);
  EXPECT_EQ(v.reed_solution, 0.0f);
}

TEST(ExciterForce, OtherKindsComputeTheBow) {
  Voice bow = contact_voice(ExciterKind::Bow);
  Voice air = contact_voice(ExciterKind::Air);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(exciter_force(air, values(0.3f), 1.0f, 48000.0f), exciter_force(bow, values(0.3f), 1.0f, 48000.0f));
  }
}

// The audio thread's per-sample calls: every exciter kind's step and the loop's read and write.
TEST(AudioPath, ExcitersAndLoopAllocateNothing) {
  std::vector<Voice> voices;
  for (ExciterKind k : {ExciterKind::Mallet, ExciterKind::Pluck, ExciterKind::Bow, ExciterKind::Scrape,
                        ExciterKind::Reed}) {
    voices.push_back(contact_voice(k));
  }
  ExciterState gen[3];
  const ExciterKind gen_kinds[3] = {ExciterKind::Impulse, ExciterKind::Noise, ExciterKind::Air};
  for (int i = 0; i < 3; ++i) exciter_setup(gen[i], gen_kinds[i], 0.5f, 0.8f, 0.0f, 48000.0f);
  LoopFrame fr;
  fr.sample_rate = 48000.0f;
  fr.loop_gain = 0.8f;
  fr.loop_delay = 4.0f;
  fr.shift = 20.0f;
  fr.loop_hp = 100.0f;
  fr.loop_on = true;
  FeedbackPath loop;
  loop.prepare(4804);
  const long before = test_support::thread_allocations();
  float sum = 0.0f;
  for (int i = 0; i < 2000; ++i) {
    for (Voice& v : voices) sum += exciter_force(v, values(0.5f, 0.3f, 1.0f, 5.0f), 1.0f, 48000.0f);
    const ColourTilt tilt = make_colour_tilt(0.4f, 0.2f);
    for (int g = 0; g < 3; ++g) sum += generator_sample(gen[g], gen_kinds[g], 0.5f, tilt, true);
    fr.loop_delay = i < 1000 ? 4.0f : 6.0f;
    const LoopConstants k = make_loop_constants(fr);
    const LoopRead r = loop.read(k, 0.1f, 220.0f, 1.0f, 1.0f);
    loop.write(k, 0.1f * std::sin(0.05f * i) + r.y_loop, r.y_loop, 1.0f);
    sum += r.feed;
  }
  EXPECT_EQ(test_support::thread_allocations(), before);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace tolvar
