#include "src/dsp/feedback.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "src/dsp/modal_bank.hpp"
#include "tests/common/noise.hpp"

namespace tolvar {
namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kLength = 4804;  // max(8, ceil(0.1 * 48000) + 4)

LoopFrame base_frame() {
  LoopFrame f;
  f.sample_rate = kRate;
  f.loop_lp = 20000.0f;
  f.loop_hp = 20.0f;
  f.loop_drive = 1.0f;
  f.loop_gain = 0.5f;
  f.loop_delay = 10.0f;
  f.loop_ratio = 1.0f;
  f.loop_on = true;
  return f;
}

FeedbackPath prepared_path() {
  FeedbackPath p;
  p.prepare(kLength);
  return p;
}

// Phase (radians) of a one-pole low-pass s += (x - s) a, or of its high-pass x - s, at omega.
double one_pole_phase(double cutoff, double rate, double omega, bool high) {
  const double f = std::fmin(std::fmax(cutoff, 1.0), 0.49 * rate);
  const double g = 2 * M_PI * f / rate;
  const double a = g / (g + 1);
  const std::complex<double> z1 = std::polar(1.0, -omega);
  const std::complex<double> lp = a / (1.0 - (1.0 - a) * z1);
  return std::arg(high ? 1.0 - lp : lp);
}

TEST(LoopPhaseDelay, MatchesTheOnePoleResponse) {
  for (float cutoff : {5.0f, 120.0f, 1000.0f, 8000.0f, 30000.0f}) {
    for (double omega : {0.001, 0.05, 0.4, 1.5}) {
      const auto [low, high] = loop_phase_delay(cutoff, kRate, static_cast<float>(omega));
      // Single precision: 1 - p cos(omega) loses digits at the lowest corners and frequencies.
      EXPECT_NEAR(low, one_pole_phase(cutoff, kRate, omega, false), 1e-4) << cutoff << " " << omega;
      EXPECT_NEAR(high, one_pole_phase(cutoff, kRate, omega, true), 1e-4) << cutoff << " " << omega;
    }
  }
}

TEST(FeedbackLoop, AmountZeroSkipsTheReadAndWritesZeros) {
  LoopFrame fr = base_frame();
  fr.loop_gain = 0.0f;
  fr.loop_on = false;
  const LoopConstants k = make_loop_constants(fr);
  FeedbackPath p = prepared_path();
  p.loop_line[100] = 0.7f;
  p.dc_state = 0.25f;
  for (int i = 0; i < 50; ++i) {
    const LoopRead r = p.read(k, 0.0f, 220.0f, 1.0f, 1.0f);
    EXPECT_EQ(r.y_loop, 0.0f);
    EXPECT_EQ(r.feed, 0.0f);
    p.write(k, 0.9f, 0.0f, 1.0f);
  }
  EXPECT_EQ(p.dc_state, 0.25f);  // no loop state moved
  EXPECT_EQ(p.loop_delay_samples, 0.0f);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(p.loop_line[i], 0.0f);
  EXPECT_EQ(p.loop_write_pos, 50u);

  // An empty line skips the loop too.
  FeedbackPath empty;
  const LoopRead r = empty.read(make_loop_constants(base_frame()), 0.0f, 220.0f, 1.0f, 1.0f);
  EXPECT_EQ(r.feed, 0.0f);
  empty.write(make_loop_constants(base_frame()), 1.0f, 0.0f, 1.0f);
}

TEST(FeedbackLoop, GainIsClampedBeforeTheVoiceFactor) {
  LoopFrame fr = base_frame();
  fr.loop_gain = 0.9f;
  const LoopConstants k = make_loop_constants(fr);
  FeedbackPath p = prepared_path();
  EXPECT_FLOAT_EQ(p.read(k, 5.0f, 220.0f, 1.0f, 0.5f).gain, 0.99f * 0.5f);
  EXPECT_FLOAT_EQ(p.read(k, -3.0f, 220.0f, 1.0f, 1.0f).gain, -0.99f);
  EXPECT_FLOAT_EQ(p.read(k, -0.5f, 220.0f, 1.0f, 1.0f).gain, 0.45f);
}

TEST(FeedbackLoop, WrittenSampleReturnsAfterTheFreeDelay) {
  LoopFrame fr = base_frame();
  fr.loop_delay = 10.0f;  // 480 samples
  fr.loop_gain = 0.5f;
  const LoopConstants k = make_loop_constants(fr);
  FeedbackPath p = prepared_path();
  std::vector<float> out;
  for (int i = 0; i < 1000; ++i) {
    const LoopRead r = p.read(k, 0.0f, 220.0f, 1.0f, 1.0f);
    out.push_back(r.y_loop);
    EXPECT_FLOAT_EQ(r.feed, r.y_loop / (1.53f * 0.70710677f) * 11.3f);
    p.write(k, (i == 0 ? 0.01f : 0.0f) + r.y_loop, r.y_loop, 1.0f);  // mono holds y_loop; comb 0 removes it
  }
  EXPECT_FLOAT_EQ(p.loop_delay_samples, 480.0f);
  std::size_t peak = 0;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (std::fabs(out[i]) > std::fabs(out[peak])) peak = i;
  EXPECT_EQ(peak, 480u);
  for (std::size_t i = 0; i < 480; ++i) EXPECT_EQ(out[i], 0.0f);
  // Small signal: DC blocker, low-pass gain a, then gain 0.5, scaled into both channels.
  const float a = loop_one_pole(20000.0f, kRate);
  const float dc = loop_one_pole(5.0f, kRate);
  EXPECT_NEAR(out[480], 0.01f * (1.0f - dc) * a * 0.5f * 1.53f * 0.70710677f, 1e-6f);
  // Comb 0: the loop's own output never recirculates, so the echo comes once.
  for (std::size_t i = 600; i < out.size(); ++i) EXPECT_LT(std::fabs(out[i]), 1e-4f);
}

// One sample of amplitude `in` through the free delay: after the DC blocker and the low-pass it
// meets the drive, tanh(x D) / D, then the loop gain. The drive's tanh is computed to within one
// unit in the last place of the exact value, so the comparison is against tanh in double.
TEST(FeedbackLoop, DriveSaturatesLikeTanhAndKeepsTheSign) {
  struct Case {
    float in, drive, gain;
  };
  const Case cases[] = {{0.01f, 1.0f, 0.5f},  {0.5f, 1.0f, 0.5f},   {1.5f, 2.0f, 0.9f},
                        {4.0f, 20.0f, -0.99f}, {-2.0f, 5.0f, 0.7f}, {-0.3f, 20.0f, 0.99f}};
  for (const Case& c : cases) {
    LoopFrame fr = base_frame();
    fr.loop_delay = 12.5f;  // 600 samples, a whole number in single precision
    fr.loop_drive = c.drive;
    fr.loop_gain = c.gain;
    const LoopConstants k = make_loop_constants(fr);
    FeedbackPath p = prepared_path();
    float echo = 0.0f;
    for (int i = 0; i <= 600; ++i) {
      const LoopRead r = p.read(k, 0.0f, 220.0f, 1.0f, 1.0f);
      if (i == 600) echo = r.y_loop;
      p.write(k, (i == 0 ? c.in : 0.0f) + r.y_loop, r.y_loop, 1.0f);
    }
    const double x = c.in * (1.0 - loop_one_pole(5.0f, kRate)) * loop_one_pole(20000.0f, kRate);
    const double expected = std::tanh(x * c.drive) / c.drive * c.gain * 1.53 * 0.70710677;
    ASSERT_EQ(p.loop_delay_samples, 600.0f);
    EXPECT_NEAR(echo, expected, 4e-6 * std::fabs(expected)) << c.in << " " << c.drive;
  }
}

TEST(FeedbackLoop, WriteClampsFadesAndKeepsTheCombShare) {
  LoopFrame fr = base_frame();
  struct Case {
    float comb, mono, y_loop, fade, expected;
  };
  const Case cases[] = {{0.0f, 0.5f, 0.2f, 1.0f, 0.3f},  {1.0f, 0.5f, 0.2f, 1.0f, 0.5f},
                        {0.5f, 0.5f, 0.2f, 0.5f, 0.2f},  {0.0f, 9.0f, 0.0f, 1.0f, 4.0f},
                        {0.0f, -9.0f, 0.0f, 1.0f, -4.0f}};
  for (const Case& c : cases) {
    fr.loop_comb = c.comb;
    FeedbackPath p = prepared_path();
    p.write(make_loop_constants(fr), c.mono, c.y_loop, c.fade);
    EXPECT_FLOAT_EQ(p.loop_line[0], c.expected);
  }
  FeedbackPath p = prepared_path();
  p.loop_write_pos = kLength - 1;
  p.write(make_loop_constants(fr), 0.1f, 0.0f, 1.0f);
  EXPECT_EQ(p.loop_write_pos, 0u);
}

TEST(FeedbackLoop, LockedDelayFoldsLowNotesByOctaves) {
  LoopFrame fr = base_frame();
  fr.loop_locked = true;
  fr.shift = 50.0f;  // shifter on: no compensation, so the tap is the plain period
  const LoopConstants k = make_loop_constants(fr);
  struct Case {
    float frequency, glide, expected_ms;
  };
  const Case cases[] = {{20.0f, 1.0f, 50.0f}, {4.0f, 1.0f, 62.5f}, {2.5f, 1.0f, 100.0f}, {440.0f, 1.0f, 1000.0f / 440.0f},
                        {220.0f, 2.0f, 1000.0f / 440.0f}, {1.0f, 1.0f, 62.5f}};
  for (const Case& c : cases) {
    FeedbackPath p = prepared_path();
    p.read(k, 0.0f, c.frequency, c.glide, 1.0f);
    EXPECT_NEAR(p.loop_delay_samples, c.expected_ms * 48.0f, 1e-3f * c.expected_ms * 48.0f) << c.frequency;
  }
  // One path through a sequence: every change of pitch, glide or ratio gives the new delay (the
  // old tap fades out beside it), and an unchanged read keeps it.
  struct Step {
    float frequency, glide, ratio, expected_ms;
  };
  const Step steps[] = {{440.0f, 1.0f, 1.0f, 1000.0f / 440.0f}, {440.0f, 1.0f, 2.0f, 2000.0f / 440.0f},
                        {440.0f, 0.5f, 2.0f, 4000.0f / 440.0f}, {440.0f, 0.5f, 2.0f, 4000.0f / 440.0f},
                        {330.0f, 0.5f, 2.0f, 4000.0f / 330.0f}, {20.0f, 1.0f, 1.0f, 50.0f}};
  FeedbackPath p = prepared_path();
  for (const Step& s : steps) {
    LoopFrame sf = fr;
    sf.loop_ratio = s.ratio;
    p.read(make_loop_constants(sf), 0.0f, s.frequency, s.glide, 1.0f);
    EXPECT_NEAR(p.loop_delay_samples, s.expected_ms * 48.0f, 1e-3f * s.expected_ms * 48.0f)
        << s.frequency << " " << s.glide << " " << s.ratio;
  }
}

TEST(FeedbackLoop, LockedLoopIsCompensatedToItsPitch) {
  for (float hp : {10.0f, 200.0f}) {
    LoopFrame fr = base_frame();
    fr.loop_locked = true;
    fr.loop_lp = 3000.0f;
    fr.loop_hp = hp;
    const LoopConstants k = make_loop_constants(fr);
    FeedbackPath p = prepared_path();
    const float f = 330.0f;
    p.read(k, 0.0f, f, 1.0f, 1.0f);
    // Round trip: the line's lag less the filters' phase is exactly one period.
    const double omega = 2 * M_PI * f / kRate;
    double filters = one_pole_phase(5.0, kRate, omega, true) + one_pole_phase(3000.0, kRate, omega, false);
    if (hp > 20.0f) filters += one_pole_phase(hp, kRate, omega, true);
    EXPECT_NEAR(omega * p.loop_delay_samples - filters, 2 * M_PI, 2e-3) << hp;
    EXPECT_EQ(p.loop_comp_cache.valid, 1u);

    // A pitch move within 0.006 % reuses the cache; a larger one recomputes it.
    p.read(k, 0.0f, f * 1.00003f, 1.0f, 1.0f);
    EXPECT_NEAR(p.loop_comp_cache.frequency, 330.0f, 1e-3f);
    p.read(k, 0.0f, f * 1.001f, 1.0f, 1.0f);
    EXPECT_NEAR(p.loop_comp_cache.frequency, 330.33f, 1e-2f);
  }
}

// The loop's output while a 200 Hz sine is written and the free delay jumps once.
std::vector<float> delay_jump_output(float from_ms, float to_ms, int jump_at) {
  LoopFrame fr = base_frame();
  fr.loop_lp = 20000.0f;
  FeedbackPath p = prepared_path();
  std::vector<float> out;
  for (int i = 0; i < 8000; ++i) {
    fr.loop_delay = i < jump_at ? from_ms : to_ms;
    const LoopConstants k = make_loop_constants(fr);
    const LoopRead r = p.read(k, 0.0f, 220.0f, 1.0f, 1.0f);
    out.push_back(r.y_loop);
    const float x = 0.01f * std::sin(2.0f * static_cast<float>(M_PI) * 200.0f * i / kRate);
    p.write(k, x + r.y_loop, r.y_loop, 1.0f);
  }
  return out;
}

TEST(FeedbackLoop, DelayJumpsCrossfadeWithoutClicks) {
  const std::vector<float> out = delay_jump_output(5.0f, 7.0f, 4000);
  auto max_step = [&](int from, int to) {
    float m = 0.0f;
    for (int i = from; i < to; ++i) m = std::fmax(m, std::fabs(out[i] - out[i - 1]));
    return m;
  };
  const float steady = max_step(3000, 4000);
  EXPECT_GT(steady, 0.0f);
  EXPECT_LT(max_step(4000, 4600), 1.3f * steady);
  // A hard switch between the two taps would have stepped by about this much.
  EXPECT_GT(std::fabs(std::sin(2 * M_PI * 200 * 0.002)) * 0.01 * 0.5 * 0.5, 10 * steady);
}

TEST(FeedbackLoop, TapFadesHoldAtMostTwoOlderTapsAndEndAfterTenMilliseconds) {
  LoopFrame fr = base_frame();
  FeedbackPath p = prepared_path();
  auto step = [&](float ms) {
    fr.loop_delay = ms;
    p.read(make_loop_constants(fr), 0.0f, 220.0f, 1.0f, 1.0f);
  };
  step(5.0f);
  EXPECT_EQ(p.tap_fades[1], 0.0f);  // the first read takes its tap at once
  step(5.01f);                      // under a sample: moves directly
  EXPECT_EQ(p.tap_fades[1], 0.0f);
  EXPECT_FLOAT_EQ(p.loop_delay_samples, 5.01f * 48.0f);
  step(6.0f);
  EXPECT_FLOAT_EQ(p.tap_fades[0], 5.01f * 48.0f);
  EXPECT_GT(p.tap_fades[1], 0.99f);
  for (int i = 0; i < 100; ++i) step(6.0f);
  step(7.0f);
  step(8.0f);
  step(9.0f);  // a third jump while two taps still fade
  EXPECT_LE(p.tap_fades[1] + p.tap_fades[3], 1.0f + 1e-6f);
  EXPECT_GE(p.tap_fades[1], p.tap_fades[3]);
  for (int i = 0; i < 480; ++i) step(9.0f);
  EXPECT_EQ(p.tap_fades[1], 0.0f);
  EXPECT_EQ(p.tap_fades[3], 0.0f);
}

// A path reading again with the same constants and inputs takes its last gain and delay; a twin
// given the same constants without their serial works everything out on every read. Both must
// give the same bits through steady stretches and one change at a time.
TEST(FeedbackLoop, RepeatedReadsMatchReadsWorkedOutAfresh) {
  LoopFrame locked = base_frame();
  locked.loop_locked = true;
  locked.loop_ratio = 2.0f;
  LoopFrame locked_hp = locked;
  locked_hp.loop_hp = 300.0f;
  locked_hp.loop_lp = 3000.0f;
  LoopFrame off = locked;
  off.loop_gain = 0.0f;
  // One set of constants per frame, taken again whenever the frame comes back, as the render's
  // tick cache does.
  const LoopConstants free_k = make_loop_constants(base_frame());
  const LoopConstants locked_k = make_loop_constants(locked);
  const LoopConstants locked_hp_k = make_loop_constants(locked_hp);
  const LoopConstants off_k = make_loop_constants(off);
  struct Step {
    int samples;
    const LoopConstants* k;
    LoopInputs in;
    void (*poke)(FeedbackPath&);  // done to both paths before the stretch, or null
  };
  const LoopInputs plain{0.0f, 220.0f, 1.0f, 1.0f};
  const LoopInputs moved{0.0f, 233.0f, 1.01f, 0.5f};
  const std::vector<Step> steps = {
      {300, &free_k, plain, nullptr},
      {200, &free_k, {0.4f, 220.0f, 1.0f, 1.0f}, nullptr},   // amount moved
      {200, &locked_k, plain, nullptr},                       // locked: a jump, taps fading
      {200, &locked_k, {0.0f, 233.0f, 1.0f, 1.0f}, nullptr},  // another pitch
      {200, &locked_k, {0.0f, 233.0f, 1.01f, 1.0f}, nullptr}, // glide
      {200, &locked_k, moved, nullptr},                       // loop factor
      {100, &off_k, moved, nullptr},                          // skipped reads
      {200, &locked_k, moved, nullptr},                       // back on
      {200, &locked_hp_k, moved, nullptr},                    // filters moved
      {200, &locked_hp_k, moved, [](FeedbackPath& p) { p.loop_delay_samples = 17.0f; }},  // set from outside
      {200, &locked_hp_k, moved,
       [](FeedbackPath& p) {  // a shorter line from outside, as a new sample rate gives
         p.loop_line.assign(200, 0.1f);
         p.loop_write_pos = 0;
         p.tap_fades.fill(0.0f);
         p.loop_delay_samples = 0.0f;
       }},
      {100, &free_k, moved, nullptr},
  };
  FeedbackPath kept = prepared_path();
  FeedbackPath fresh = prepared_path();
  test_support::Noise noise(1);
  int n = 0;
  for (const Step& step : steps) {
    const LoopConstants& k = *step.k;
    LoopConstants unnumbered = k;
    unnumbered.serial = 0;
    ASSERT_NE(k.serial, 0u);
    if (step.poke != nullptr) {
      step.poke(kept);
      step.poke(fresh);
    }
    for (int i = 0; i < step.samples; ++i, ++n) {
      const LoopInputs& in = step.in;
      const LoopRead a = kept.read(k, in.amount_offset, in.frequency, in.glide_ratio, in.loop_factor);
      const LoopRead b = fresh.read(unnumbered, in.amount_offset, in.frequency, in.glide_ratio, in.loop_factor);
      ASSERT_EQ(std::bit_cast<uint32_t>(a.y_loop), std::bit_cast<uint32_t>(b.y_loop)) << "sample " << n;
      ASSERT_EQ(std::bit_cast<uint32_t>(a.gain), std::bit_cast<uint32_t>(b.gain)) << "sample " << n;
      ASSERT_EQ(kept.loop_delay_samples, fresh.loop_delay_samples) << "sample " << n;
      ASSERT_EQ(kept.tap_fades, fresh.tap_fades) << "sample " << n;
      const float x = 0.5f * noise.next();
      kept.write(k, x, a.y_loop, 1.0f);
      fresh.write(unnumbered, x, b.y_loop, 1.0f);
    }
  }
}

TEST(FeedbackLoop, FrequencyShifterMovesASineToTheChosenSideband) {
  // Goertzel power of x at f.
  auto power = [](const std::vector<float>& x, double f) {
    const double w = 2 * M_PI * f / kRate;
    double s1 = 0, s2 = 0;
    for (float v : x) {
      const double s = v + 2 * std::cos(w) * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  };
  for (float lower : {0.0f, 1.0f}) {
    LoopFrame fr = base_frame();
    fr.loop_delay = 1.0f;
    fr.shift = 150.0f;
    fr.shift_lower = lower;
    const LoopConstants k = make_loop_constants(fr);
    FeedbackPath p = prepared_path();
    p.clear(150.0f);
    std::vector<float> out;
    for (int i = 0; i < 9600; ++i) {
      const LoopRead r = p.read(k, 0.0f, 220.0f, 1.0f, 1.0f);
      if (i >= 4800) out.push_back(r.y_loop);
      p.write(k, 0.01f * std::sin(2.0f * static_cast<float>(M_PI) * 1000.0f * i / kRate) + r.y_loop, r.y_loop, 1.0f);
    }
    const double up = power(out, 1150.0), down = power(out, 850.0), same = power(out, 1000.0);
    if (lower == 0.0f) {
      EXPECT_GT(up, 100 * down);
      EXPECT_GT(up, 100 * same);
    } else {
      EXPECT_GT(down, 100 * up);
      EXPECT_GT(down, 100 * same);
    }
  }
}

TEST(FeedbackLoop, ShiftGlidesFromTheNoteStartOrFollowsTheKnob) {
  LoopFrame fr = base_frame();
  fr.shift = 40.0f;
  fr.shift_glide_coef = 0.999f;
  FeedbackPath p = prepared_path();
  p.clear(100.0f);
  p.read(make_loop_constants(fr), 0.0f, 220.0f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(p.shift_hz, 99.9f);
  fr.shift_glide_coef = 1.0f;
  p.read(make_loop_constants(fr), 0.0f, 220.0f, 1.0f, 1.0f);
  EXPECT_EQ(p.shift_hz, 40.0f);
  // At or below 1 Hz the shifter is off and the shift holds.
  fr.shift = 0.5f;
  p.read(make_loop_constants(fr), 0.0f, 220.0f, 1.0f, 1.0f);
  EXPECT_EQ(p.shift_hz, 40.0f);
}

TEST(FeedbackLoop, NonFiniteFilterStatesAreReplacedByZero) {
  LoopFrame fr = base_frame();
  fr.loop_hp = 100.0f;
  FeedbackPath p = prepared_path();
  p.dc_state = NAN;
  p.loop_hp_state = INFINITY;
  p.loop_lp_state = -INFINITY;
  const LoopRead r = p.read(make_loop_constants(fr), 0.0f, 220.0f, 1.0f, 1.0f);
  EXPECT_EQ(r.y_loop, 0.0f);
  EXPECT_TRUE(std::isfinite(p.dc_state) && std::isfinite(p.loop_hp_state) && std::isfinite(p.loop_lp_state));
}

// A voice-like closed loop: a few ringing modes, the loop's feed back into them, the loop's output
// in the mono sum, as the voice render wires them.
TEST(FeedbackLoop, StaysFiniteAndBoundedAtFullLoopAndDrive) {
  struct Case {
    float gain, drive, shift, hp;
    bool locked;
  };
  const Case cases[] = {{0.99f, 20.0f, 0.0f, 20.0f, false}, {0.99f, 20.0f, 0.0f, 200.0f, true},
                        {-0.99f, 20.0f, 0.0f, 20.0f, true},  {0.99f, 1.0f, 0.0f, 20.0f, true},
                        {0.99f, 20.0f, 30.0f, 80.0f, false}, {0.99f, 1.0f, -200.0f, 20.0f, true}};
  for (const Case& c : cases) {
    LoopFrame fr = base_frame();
    fr.loop_gain = c.gain;
    fr.loop_drive = c.drive;
    fr.shift = c.shift;
    fr.loop_hp = c.hp;
    fr.loop_locked = c.locked;
    fr.loop_delay = 3.0f;
    fr.loop_comb = 1.0f;  // everything recirculates
    const LoopConstants k = make_loop_constants(fr);
    FeedbackPath p = prepared_path();
    p.clear(c.shift);
    ModalBank bank{};
    for (uint64_t m = 0; m < 8; ++m)
      bank.set_mode(m, ModeSettings{110.0f * (m + 1), 20.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f}, kRate);
    bank.mode_count = 8;
    const float bound = std::fabs(c.gain) / k.drive * 1.53f * 0.70710677f;
    float peak = 0.0f;
    for (int i = 0; i < 96000; ++i) {
      const LoopRead r = p.read(k, 0.0f, 110.0f, 1.0f, 1.0f);
      const BankOutput o = bank.step<false>(r.feed, i < 100 ? 0.5f : 0.0f);
      const float mono = o.mono + r.y_loop;
      p.write(k, mono, r.y_loop, 1.0f);
      ASSERT_TRUE(std::isfinite(r.y_loop) && std::isfinite(o.mono)) << i;
      ASSERT_LE(std::fabs(r.y_loop), bound * 1.0001f);
      peak = std::fmax(peak, std::fabs(r.y_loop));
    }
    EXPECT_GT(peak, 0.0f);
    for (float s : p.loop_line) ASSERT_LE(std::fabs(s), 4.0f);
  }
}

}  // namespace
}  // namespace tolvar
