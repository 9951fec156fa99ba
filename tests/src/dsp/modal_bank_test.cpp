#include "src/dsp/modal_bank.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <xmmintrin.h>

#include "src/dsp/vec_math.hpp"

// The four-lane vectors stay inside this file; the ABI note about them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolvar {
namespace {

constexpr double kLn1000 = 6.907755278982137;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The tuning targets straight from the double-precision formulas with the standard library.
struct Reference {
  double r;
  float coef_re, coef_im, input_gain, quadrature;
};
Reference reference(const ModeSettings& s, float sample_rate) {
  const double t = std::clamp(static_cast<double>(s.decay), 0.0001, 3600.0);
  const double e = std::expm1(-kLn1000 / (t * sample_rate));
  const double r = e + 1.0;
  const double w = s.frequency * kTwoPi / sample_rate;
  double g_in = -e;
  if (s.input_decay > 0.0f) {
    const double t_in = std::clamp(static_cast<double>(s.input_decay), 0.0001, 3600.0);
    g_in = -std::expm1(-kLn1000 / (sample_rate * t_in));
  }
  return {r, static_cast<float>(r * std::cos(w)), static_cast<float>(r * std::sin(w)), static_cast<float>(g_in),
          static_cast<float>(std::cos(w) / std::sin(w))};
}

// Distance in units in the last place.
int ulps(float a, float b) {
  int32_t ia, ib;
  std::memcpy(&ia, &a, 4);
  std::memcpy(&ib, &b, 4);
  if ((ia < 0) != (ib < 0)) return a == b ? 0 : 1 << 30;
  return std::abs(ia - ib);
}

TEST(VecMath, AgreesWithStandardFunctions) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst_e = 0, worst_s = 0, worst_big = 0;
  for (int i = 0; i < 200000; ++i) {
    // expm1 over the decays and sample rates the bank sees, down to -60 and a little above 0.
    const double x = -std::pow(10.0, -9.0 + 10.8 * unit(rng));
    worst_e = std::max(worst_e, std::abs(vmath::expm1(x) - std::expm1(x)) / std::abs(std::expm1(x)));
    const bool big = i % 10 == 0;
    const double w = (unit(rng) - 0.25) * (big ? 2e5 : 8.0);
    double s, c;
    vmath::sincos(w, s, c);
    double& worst = big ? worst_big : worst_s;
    worst = std::max({worst, std::abs(s - std::sin(w)), std::abs(c - std::cos(w))});
  }
  EXPECT_LT(worst_e, 4e-16);
  EXPECT_LT(worst_s, 4e-16);
  EXPECT_LT(worst_big, 1e-11);  // the reduction error grows with the argument
  EXPECT_EQ(vmath::expm1(-1000.0), -1.0);
  EXPECT_EQ(vmath::expm1(0.0), 0.0);
  EXPECT_NEAR(vmath::expm1(1.5), std::expm1(1.5), 4e-16 * std::expm1(1.5));
  // The four-lane form gives the same bits as the scalar one.
  const vmath::V4d xs = {-1e-7, -0.3, -5.0, -59.0};
  const vmath::V4d ws = {0.001, 1.7, 3.0, -2.2};
  const vmath::V4d ev = vmath::expm1(xs);
  vmath::V4d sv, cv;
  vmath::sincos(ws, sv, cv);
  for (int l = 0; l < 4; ++l) {
    double s, c;
    vmath::sincos(ws[l], s, c);
    EXPECT_EQ(ev[l], vmath::expm1(xs[l]));
    EXPECT_EQ(sv[l], s);
    EXPECT_EQ(cv[l], c);
  }
}

TEST(ModalBank, FirstSetIsImmediateAndMatchesFormulas) {
  struct Case {
    ModeSettings s;
    float sr;
  };
  const Case cases[] = {
      {{440.0f, 1.5f, 0.8f, 0.7f, 0.3f, 0.25f, 0.0f}, 48000.0f},
      {{20.0f, 0.01f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, 44100.0f},
      {{21000.0f, 3600.0f, 0.1f, 0.5f, 0.5f, 1.0f, 2.0f}, 96000.0f},
      {{5000.0f, 0.0001f, 0.5f, 0.0f, 1.0f, 0.5f, 0.05f}, 192000.0f},
      {{0.5f, 8.0f, 0.2f, 1.0f, 0.0f, 0.5f, 0.0f}, 22050.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.s.frequency << " Hz, " << c.s.decay << " s, " << c.sr);
    ModalBank bank;
    bank.clock = 77;
    bank.set_mode(5, c.s, c.sr);
    const Reference ref = reference(c.s, c.sr);
    EXPECT_LE(ulps(bank.coef_re[5], ref.coef_re), 1);
    EXPECT_LE(ulps(bank.coef_im[5], ref.coef_im), 1);
    EXPECT_LE(ulps(bank.input_gain[5], ref.input_gain), 1);
    EXPECT_LE(ulps(bank.quadrature[5], ref.quadrature), 1);
    EXPECT_NEAR(bank.radius_sq[5], ref.r * ref.r, 1e-15);
    EXPECT_EQ(bank.gain_left[5], c.s.left * c.s.gain);
    EXPECT_EQ(bank.gain_right[5], c.s.right * c.s.gain);
    EXPECT_EQ(bank.gain_mono[5], c.s.gain);
    for (const auto* step : {&bank.coef_re_step, &bank.coef_im_step, &bank.input_gain_step, &bank.quadrature_step,
                             &bank.gain_left_step, &bank.gain_right_step, &bank.gain_mono_step})
      EXPECT_EQ((*step)[5], 0.0f);
    EXPECT_EQ(bank.enabled[5], 1.0f);
    EXPECT_EQ(bank.contact[5], c.s.contact);
    EXPECT_FLOAT_EQ(bank.inv_omega[5], 1.0f / (std::max(c.s.frequency, 1.0f) * 6.2831855f));
    EXPECT_EQ(bank.set_at[5], 77u);
    EXPECT_EQ(bank.enabled[4], 0.0f);
  }
}

TEST(ModalBank, DecayAndInputDecayClamps) {
  auto tuned = [](float decay, float input_decay) {
    ModalBank bank;
    bank.set_mode(0, {1000.0f, decay, 1.0f, 1.0f, 1.0f, 0.0f, input_decay}, 48000.0f);
    return bank;
  };
  const ModalBank zero = tuned(0.0f, 0.0f), floor = tuned(0.0001f, 0.0f);
  EXPECT_EQ(zero.coef_re[0], floor.coef_re[0]);
  EXPECT_EQ(zero.radius_sq[0], floor.radius_sq[0]);
  const ModalBank huge = tuned(10000.0f, 0.0f), ceiling = tuned(3600.0f, 0.0f);
  EXPECT_EQ(huge.radius_sq[0], ceiling.radius_sq[0]);
  EXPECT_EQ(huge.input_gain[0], ceiling.input_gain[0]);
  // No input decay: the feed is scaled by 1 - r of the actual decay.
  const ModalBank plain = tuned(2.0f, 0.0f);
  EXPECT_FLOAT_EQ(plain.input_gain[0], static_cast<float>(1.0 - std::sqrt(plain.radius_sq[0])));
  // A positive input decay sets the feed scaling alone; the pole keeps the actual decay.
  const ModalBank split = tuned(0.05f, 2.0f);
  EXPECT_EQ(split.input_gain[0], plain.input_gain[0]);
  EXPECT_EQ(split.radius_sq[0], tuned(0.05f, 0.0f).radius_sq[0]);
  EXPECT_EQ(tuned(0.05f, 1e6f).input_gain[0], tuned(0.05f, 3600.0f).input_gain[0]);
  EXPECT_EQ(tuned(0.05f, -1.0f).input_gain[0], tuned(0.05f, 0.0f).input_gain[0]);
}

TEST(ModalBank, RingingModeRampsOverSixteenSamples) {
  ModalBank bank;
  bank.mode_count = 8;
  const ModeSettings a{500.0f, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  ModeSettings b{800.0f, 0.5f, 0.5f, 0.2f, 0.9f, 0.0f, 0.0f};
  bank.set_mode(0, a, 48000.0f);
  bank.step<false>(0.0f, 1.0f);  // strike it
  for (int i = 0; i < 10; ++i) bank.step<false>(0.0f, 0.0f);
  const float re0 = bank.coef_re[0], gl0 = bank.gain_left[0];
  bank.set_mode(0, b, 48000.0f);
  const Reference target = reference(b, 48000.0f);
  EXPECT_EQ(bank.coef_re[0], re0);  // unchanged until the ramp runs
  EXPECT_EQ(bank.coef_re_step[0], (target.coef_re - re0) * 0.0625f);
  EXPECT_EQ(bank.gain_left_step[0], (0.1f - gl0) * 0.0625f);
  for (int i = 1; i <= 16; ++i) {
    bank.step<false>(0.0f, 0.0f);
    const float expected = re0 + (target.coef_re - re0) * (i / 16.0f);
    EXPECT_NEAR(bank.coef_re[0], expected, 2e-6f) << i;
  }
  EXPECT_NEAR(bank.coef_re[0], target.coef_re, 2e-6f);
  EXPECT_NEAR(bank.coef_im[0], target.coef_im, 2e-6f);
  EXPECT_NEAR(bank.gain_left[0], 0.1f, 2e-7f);
  EXPECT_NEAR(bank.gain_right[0], 0.45f, 2e-7f);
  EXPECT_NEAR(bank.gain_mono[0], 0.5f, 2e-7f);
  // A silent mode or an untuned one takes new values at once, even on a running bank.
  bank.state_re[0] = bank.state_im[0] = 0.0f;
  bank.set_mode(0, a, 48000.0f);
  EXPECT_EQ(bank.coef_re_step[0], 0.0f);
  EXPECT_EQ(bank.coef_re[0], reference(a, 48000.0f).coef_re);
  bank.state_re[1] = 0.5f;  // ringing but never tuned
  bank.set_mode(1, b, 48000.0f);
  EXPECT_EQ(bank.coef_re[1], target.coef_re);
}

TEST(ModalBank, EnergyCorrectionOnlyForFreeRingingModes) {
  const ModeSettings s{300.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  for (bool input_after_set : {false, true}) {
    SCOPED_TRACE(input_after_set);
    ModalBank bank;
    bank.mode_count = 8;
    bank.step<false>(0.0f, 0.0f);
    bank.state_re[0] = 0.3f;
    bank.state_im[0] = -0.2f;
    bank.coef_re[0] = 0.9f;  // some tuned pole, as if mid-ramp
    bank.coef_im[0] = 0.1f;
    bank.set_mode(0, s, 48000.0f);  // ramped: state is non-zero
    const uint64_t set_at = bank.clock;
    bank.step<false>(0.0f, input_after_set ? 1.0f : 0.0f);
    for (int i = 0; i < 40; ++i) bank.step<false>(0.0f, 0.0f);
    const double o = double(bank.coef_re[0]) * bank.coef_re[0] + double(bank.coef_im[0]) * bank.coef_im[0];
    const double k = 1.0 + (bank.radius_sq[0] - o) * ((bank.clock - set_at) * 0.5) / o;
    const float re = bank.state_re[0], im = bank.state_im[0];
    bank.set_mode(0, s, 48000.0f);
    if (input_after_set) {
      EXPECT_EQ(bank.state_re[0], re);
      EXPECT_EQ(bank.state_im[0], im);
    } else {
      EXPECT_NE(k, 1.0);
      EXPECT_EQ(bank.state_re[0], static_cast<float>(re * k));
      EXPECT_EQ(bank.state_im[0], static_cast<float>(im * k));
    }
    EXPECT_EQ(bank.set_at[0], bank.clock);
  }
}

TEST(ModalBank, BatchSetMatchesSingleSets) {
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE(level);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // The banks carry over from one rate to the next: values tuned at one rate must be worked out
    // again at another. Within a rate, about half the modes keep their frequency, decay and input
    // decay from round to round (their maths are reused) while every gain changes.
    ModalBank single, batch;
    single.mode_count = batch.mode_count = 64;
    ModeSettingsBatch settings;
    for (float sr : {44100.0f, 48000.0f, 96000.0f}) {
      for (int round = 0; round < 6; ++round) {
        for (std::size_t k = 0; k < 64; ++k) {
          ModeSettings m = settings.get(k);
          if (m.frequency == 0.0f || u(rng) < 0.5f) {
            m.frequency = 20.0f + 20000.0f * u(rng) * u(rng);
            m.decay = 0.001f + 10.0f * u(rng);
            m.input_decay = round % 2 == 1 && u(rng) < 0.3f ? u(rng) : 0.0f;
          }
          m.gain = u(rng);
          m.left = u(rng);
          m.right = u(rng);
          m.contact = u(rng);
          settings.set(k, m);
        }
        if (round == 5) settings.frequency[9] = 1e12f;  // beyond the vector reduction
        const uint64_t mask = round == 0 ? ~uint64_t{0} : (uint64_t{rng()} << 32 | rng()) >> (round * 5);
        for (std::size_t k = 0; k < 64; ++k)
          if ((mask >> k) & 1) single.set_mode(k, settings.get(k), sr);
        modal_bank_set_modes_at(batch, mask, settings, sr, static_cast<dravik::KernelLevel>(level));
        ASSERT_EQ(std::memcmp(&single, &batch, sizeof single), 0) << sr << " round " << round;
        for (int i = 0; i < 7; ++i) {
          const float force = i == 0 ? 0.5f : 0.0f;
          single.step<false>(0.01f * i, force);
          batch.step<false>(0.01f * i, force);
        }
      }
    }
  }
}

// A bank with random state and ramps, for comparing kernels.
ModalBank random_bank(uint32_t seed, uint64_t count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  ModalBank b;
  for (std::size_t k = 0; k < 64; ++k) {
    b.set_mode(k, {100.0f + 10000.0f * std::abs(u(rng)), 0.1f + std::abs(u(rng)), u(rng), u(rng), u(rng),
                   std::abs(u(rng)), 0.0f},
               48000.0f);
    b.state_re[k] = u(rng);
    b.state_im[k] = u(rng);
    for (auto* step : {&b.coef_re_step, &b.coef_im_step, &b.input_gain_step, &b.quadrature_step, &b.gain_left_step,
                       &b.gain_right_step, &b.gain_mono_step})
      (*step)[k] = 1e-4f * u(rng);
  }
  b.mode_count = count;
  return b;
}

template <bool kContact>
void expect_kernels_agree() {
  for (uint64_t count : {0u, 8u, 24u, 64u}) {
    SCOPED_TRACE(count);
    ModalBank s = random_bank(11, count), g = s, v = s, w = s;
    for (int i = 0; i < 200; ++i) {
      // -0 is a force too: it flips the sign of a zero state.
      const float feed = std::sin(0.1f * i), force = i % 50 == 0 ? 1.0f : (i % 7 == 0 ? -0.0f : 0.0f);
      const BankOutput a = modal_bank_step_scalar<kContact>(s, feed, force);
      const BankOutput b = modal_bank_step_generic<kContact>(g, feed, force);
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
      if (modal_bank_avx2_available()) {
        const BankOutput c = modal_bank_step_avx2<kContact>(v, feed, force);
        ASSERT_EQ(std::memcmp(&a, &c, sizeof a), 0) << i;
      }
      if (modal_bank_avx512_available()) {
        const BankOutput d = modal_bank_step_avx512<kContact>(w, feed, force);
        ASSERT_EQ(std::memcmp(&a, &d, sizeof a), 0) << i;
      }
      if (count == 0) {
        EXPECT_EQ(a.left, 0.0f);
        EXPECT_EQ(a.mono, 0.0f);
        EXPECT_EQ(a.displacement, 0.0f);
      }
    }
    EXPECT_EQ(std::memcmp(&s, &g, sizeof s), 0);
    if (modal_bank_avx2_available()) {
      EXPECT_EQ(std::memcmp(&s, &v, sizeof s), 0);
    }
    if (modal_bank_avx512_available()) {
      EXPECT_EQ(std::memcmp(&s, &w, sizeof s), 0);
    }
  }
}

TEST(ModalBankStep, VectorKernelsMatchScalarBitForBit) {
  expect_kernels_agree<false>();
  expect_kernels_agree<true>();
}

// The voices skip the contact sums once a struck exciter has finished with the contact: the
// sums must not touch the sound or the bank.
TEST(ModalBankStep, ContactSumsLeaveTheSoundAlone) {
  ModalBank with = random_bank(5, 64), without = with;
  for (int i = 0; i < 300; ++i) {
    const float feed = 0.3f * std::sin(0.05f * i), force = i % 60 == 0 ? 0.7f : 0.0f;
    const BankOutput a = with.step<true>(feed, force);
    const BankOutput b = without.step<false>(feed, force);
    ASSERT_EQ(std::bit_cast<uint32_t>(a.left), std::bit_cast<uint32_t>(b.left)) << i;
    ASSERT_EQ(std::bit_cast<uint32_t>(a.right), std::bit_cast<uint32_t>(b.right)) << i;
    ASSERT_EQ(std::bit_cast<uint32_t>(a.mono), std::bit_cast<uint32_t>(b.mono)) << i;
  }
  EXPECT_EQ(std::memcmp(&with, &without, sizeof with), 0);
}

TEST(ModalBankStep, StruckModeRingsAsDampedSine) {
  const float sr = 48000.0f;
  ModalBank bank;
  bank.mode_count = 8;
  const ModeSettings s{1000.0f, 0.5f, 0.8f, 0.25f, 0.5f, 0.0f, 0.0f};
  bank.set_mode(0, s, sr);
  const double r = std::exp(-kLn1000 / (0.5 * sr)), w = 1000.0 * kTwoPi / sr;
  for (int n = 0; n < 2000; ++n) {
    const BankOutput out = bank.step<false>(0.0f, n == 0 ? 1.0f : 0.0f);
    // The force enters the imaginary part negated, so the real part is r^n sin(n w).
    const double re = std::pow(r, n) * std::sin(n * w);
    ASSERT_NEAR(out.mono, 0.8 * re, 2e-5) << n;
    ASSERT_NEAR(out.left, 0.2 * re, 1e-5) << n;
    ASSERT_NEAR(out.right, 0.4 * re, 1e-5) << n;
  }
  EXPECT_EQ(bank.last_input, 1u);
  EXPECT_EQ(bank.clock, 2000u);
}

TEST(ModalBankStep, FeedDifferenceAndDisabledModes) {
  ModalBank bank;
  bank.mode_count = 8;
  bank.set_mode(0, {2000.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, 48000.0f);
  bank.set_mode(1, {3000.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, 48000.0f);
  bank.enabled[1] = 0.0f;  // ignores the force, still takes the feed
  bank.step<false>(0.0f, 1.0f);
  EXPECT_NE(bank.state_im[0], 0.0f);
  EXPECT_EQ(bank.state_re[1], 0.0f);
  EXPECT_EQ(bank.state_im[1], 0.0f);
  // The feed enters as its difference over two samples, scaled by input_gain, and rotated by
  // the quadrature term in the imaginary part.
  bank.state_re = {};
  bank.state_im = {};
  bank.step<false>(0.5f, 0.0f);
  EXPECT_EQ(bank.state_re[1], 0.5f * bank.input_gain[1]);
  EXPECT_EQ(bank.state_im[1], -(0.5f * bank.input_gain[1]) * bank.quadrature[1]);
  const uint64_t last = bank.last_input;
  bank.step<false>(0.5f, 0.0f);  // 0.5 - 0: still input
  EXPECT_EQ(bank.last_input, last + 1);
  bank.step<false>(0.5f, 0.0f);  // 0.5 - 0.5: none
  EXPECT_EQ(bank.last_input, last + 1);
  bank.step<false>(0.5f, -0.0f);  // a force of -0: none
  EXPECT_EQ(bank.last_input, last + 1);
  ModalBank nan_force = bank;  // a NaN force is an input
  nan_force.step<false>(0.5f, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nan_force.last_input, nan_force.clock);
  // A cleared mode takes nothing at all: its input gain is 0.
  bank.clear_mode(1);
  bank.step<false>(-1.0f, 1.0f);
  EXPECT_EQ(bank.state_re[1], 0.0f);
  EXPECT_EQ(bank.state_im[1], 0.0f);
}

TEST(ModalBankStep, PartialSumsAddLaneByLane) {
  ModalBank bank;
  bank.mode_count = 16;
  // Pole 1 and no input: each mode outputs its state times its gain.
  const float values[16] = {1e8f, 1.0f, -1e8f, 3.0f, 0.5f, 7.0f, -2.0f, 1e-3f,
                            1.0f, 1e8f, 5.0f, -1e8f, 0.25f, 3.0f, 1.0f, 9.0f};
  for (int k = 0; k < 16; ++k) {
    bank.coef_re[k] = 1.0f;
    bank.state_re[k] = values[k];
    bank.gain_mono[k] = 1.0f;
  }
  float lanes[8];
  for (int l = 0; l < 8; ++l) lanes[l] = values[l] + values[l + 8];
  float expected = lanes[0];
  for (int l = 1; l < 8; ++l) expected += lanes[l];
  EXPECT_EQ(bank.step<false>(0.0f, 0.0f).mono, expected);
}

TEST(ModalBank, CascadeMovesEnergyOneStepUp) {
  std::array<float, 64> phases{};
  for (int k = 0; k < 64; ++k) phases[k] = k / 64.0f;
  auto energy = [](const ModalBank& b, int k) {
    return double(b.state_re[k]) * b.state_re[k] + double(b.state_im[k]) * b.state_im[k];
  };
  ModalBank bank;
  for (int k = 0; k < 8; ++k) bank.set_mode(k, {100.0f * (k + 1), 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, 44100.0f);
  bank.state_re[0] = 3.0f;
  bank.state_im[0] = 4.0f;  // energy 25

  // Count 0 or 1 and rate 0 change nothing.
  for (auto [count, rate] : {std::pair<uint64_t, float>{0, 0.5f}, {1, 0.5f}, {8, 0.0f}}) {
    ModalBank copy = bank;
    copy.cascade_energy(count, rate, phases, 44100.0f);
    EXPECT_EQ(std::memcmp(&copy, &bank, sizeof bank), 0) << count << " " << rate;
  }

  // An empty upper mode is seeded at the angle of its phase, with the growth limit 1e-8 * 0.06.
  ModalBank seeded = bank;
  seeded.cascade_energy(8, 0.5f, phases, 44100.0f);
  const double m = 1e-8 * (std::pow(1.06, 1.0) - 1.0);
  EXPECT_NEAR(energy(seeded, 1), m, 1e-5 * m);  // 1.06f - 1 in single precision
  EXPECT_NEAR(std::atan2(seeded.state_im[1], seeded.state_re[1]), kTwoPi / 64.0, 1e-5);
  EXPECT_NEAR(energy(seeded, 0) + energy(seeded, 1), 25.0, 25.0 * 1e-6);
  for (int k = 2; k < 8; ++k) EXPECT_EQ(energy(seeded, k), 0.0) << k;

  // Filled pairs: energy leaves each mode before it receives, and the total is conserved.
  ModalBank full = bank;
  for (int k = 1; k < 8; ++k) {
    full.state_re[k] = 0.5f / k;
    full.state_im[k] = -0.25f;
  }
  full.enabled[6] = 0.0f;  // pairs (5, 6) and (6, 7) are skipped
  double before = 0;
  for (int k = 0; k < 8; ++k) before += energy(full, k);
  const double e5 = energy(full, 5), e6 = energy(full, 6), e7 = energy(full, 7);
  full.cascade_energy(8, 0.01f, phases, 88200.0f);
  double after = 0;
  for (int k = 0; k < 8; ++k) after += energy(full, k);
  EXPECT_NEAR(after, before, before * 1e-6);
  EXPECT_EQ(energy(full, 6), e6);
  EXPECT_EQ(energy(full, 7), e7);
  EXPECT_GT(energy(full, 5), e5);  // receives from mode 4 but cannot give to the disabled mode 6
  // Mode 0 gives at most rate * g.
  EXPECT_LT(energy(full, 0), 25.0);
  EXPECT_GE(energy(full, 0), 25.0 * (1.0 - 0.01) - 1e-5);
}

TEST(ModalBank, SettledMasksFollowTheRamps) {
  ModalBank bank;
  EXPECT_EQ(bank.settled_poles, 0u);  // unknown until set: the full step runs
  bank.mode_count = 8;
  const ModeSettings a{500.0f, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  bank.set_mode(0, a, 48000.0f);  // immediate: zero steps
  EXPECT_EQ(bank.settled_poles & 1u, 1u);
  EXPECT_EQ(bank.settled_gains & 1u, 1u);
  bank.step<false>(0.0f, 1.0f);
  ModeSettings louder = a;
  louder.gain = 0.5f;
  bank.set_mode(0, louder, 48000.0f);  // only the gains ramp
  EXPECT_EQ(bank.settled_poles & 1u, 1u);
  EXPECT_EQ(bank.settled_gains & 1u, 0u);
  ModeSettings higher = louder;
  higher.frequency = 510.0f;
  bank.set_mode(0, higher, 48000.0f);
  EXPECT_EQ(bank.settled_poles & 1u, 0u);
  EXPECT_EQ(bank.settled_gains & 1u, 0u);
  bank.clear_mode(0);
  EXPECT_EQ(bank.settled_poles & 1u, 1u);
  EXPECT_EQ(bank.settled_gains & 1u, 1u);
  // -0 + 0 is +0: not settled.
  ModalBank edge;
  edge.mode_count = 8;
  edge.set_mode(1, {500.0f, 2.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f}, 48000.0f);
  EXPECT_EQ(std::signbit(edge.gain_left[1]), true);
  EXPECT_EQ(edge.settled_gains & 2u, 0u);
  // The masks hold under the control bits they were found with: a subnormal gain plus zero stays
  // as it is, but is flushed to zero once denormals-are-zero is on.
  edge.set_mode(2, {500.0f, 2.0f, 1e-40f, 1.0f, 1.0f, 0.0f, 0.0f}, 48000.0f);
  EXPECT_EQ(edge.settled_gains & 4u, 4u);
  EXPECT_EQ(edge.settled_poles & 6u, 6u);
  ModalBank reference = edge;
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);
  const BankOutput full = modal_bank_step_scalar<false>(reference, 0.0f, 1.0f);
  const BankOutput fast = edge.step<false>(0.0f, 1.0f);
  _mm_setcsr(csr);
  EXPECT_EQ(edge.gain_mono[2], 0.0f);
  EXPECT_EQ(std::memcmp(&full, &fast, sizeof full), 0);
  EXPECT_EQ(std::memcmp(&reference, &edge, sizeof edge), 0);
}

// A voice clears its bank at every note and then sets only the modes under the frequency ceiling,
// often not a whole number of groups: the modes it never sets are zeros, whose ramps add nothing,
// so they must not keep the bank on the ramping kernel (as they did when a change of control bits
// emptied the masks). The masks stay exact: the settled kernel still gives the full step's bits.
TEST(ModalBank, ClearedAndUnsetModesCountAsSettled) {
  const unsigned csr = _mm_getcsr();
  for (unsigned bits : {csr & ~0x8040u, csr | 0x8040u}) {
    _mm_setcsr(bits);
    ModalBank bank = random_bank(5, 64);
    bank.clear();
    EXPECT_EQ(bank.settled_poles, ~uint64_t{0});
    EXPECT_EQ(bank.settled_gains, ~uint64_t{0});
    ModeSettingsBatch batch;
    for (std::size_t k = 0; k < 64; ++k) batch.set(k, {200.0f * (k + 1), 1.0f, 0.1f, 1.0f, 1.0f, 0.0f, 0.0f});
    bank.set_modes((uint64_t{1} << 13) - 1, batch, 48000.0f);
    bank.mode_count = 16;
    EXPECT_EQ(bank.settled_poles, ~uint64_t{0}) << std::hex << bits;
    EXPECT_EQ(bank.settled_gains, ~uint64_t{0}) << std::hex << bits;
    // Rows written directly with the masks cleared, then a change of control bits: the masks are
    // worked out from the rows again, mode by mode.
    bank.gain_left_step[2] = 1e-3f;
    bank.settled_gains = 0;
    _mm_setcsr(bits ^ 0x8040u);
    bank.set_modes(uint64_t{1} << 40, batch, 48000.0f);
    EXPECT_EQ(bank.settled_gains, ~uint64_t{0} & ~uint64_t{4}) << std::hex << bits;
    ModalBank reference = bank;
    for (int n = 0; n < 40; ++n) {
      const BankOutput a = modal_bank_step_scalar<false>(reference, n == 0 ? 0.5f : 0.0f, n == 3 ? 1.0f : 0.0f);
      const BankOutput b = bank.step<false>(n == 0 ? 0.5f : 0.0f, n == 3 ? 1.0f : 0.0f);
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "sample " << n;
    }
    EXPECT_EQ(std::memcmp(&reference, &bank, sizeof bank), 0);
  }
  _mm_setcsr(csr);
}

// A refresh every 16 samples, as the voices run it; the kernels that skip settled ramps must leave
// every bank record and output identical to the full scalar step.
template <bool kContact>
void expect_settled_kernels_agree(int scenario) {
  std::mt19937 rng(static_cast<uint32_t>(scenario) + 40);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  ModeSettingsBatch settings;
  for (std::size_t k = 0; k < 64; ++k)
    settings.set(k, {60.0f * (k + 1) * (1.0f + 0.01f * u(rng)), 0.2f + 2.0f * u(rng), u(rng) / (k + 1), u(rng),
                     u(rng), u(rng), 0.0f});
  if (scenario == 4) {
    settings.gain[3] = 0.0f;  // -0 gains: never settled
    settings.left[3] = -1.0f;
    settings.gain[12] = 1e-39f;  // subnormal gains
  }
  // settled: the kernel the bank picks for this CPU; narrow: the AVX2 one where that is not it.
  ModalBank reference, settled, generic, narrow;
  reference.mode_count = scenario == 5 ? 24 : 64;
  reference.set_modes(~uint64_t{0}, settings, 48000.0f);
  settled = reference;
  generic = reference;
  narrow = reference;
  for (int n = 0; n < 16 * 12; ++n) {
    if (n % 16 == 0 && n > 0) {
      const int refresh = n / 16;
      switch (scenario) {
        case 1:  // gains move (an envelope), poles stay
          for (float& g : settings.gain) g *= 0.97f;
          break;
        case 2:  // pitch moves for three refreshes, then holds: residual steps that add nothing
          if (refresh <= 3)
            for (float& f : settings.frequency) f *= 1.0005f;
          break;
        case 3:  // some modes move, others hold
          for (std::size_t k = 0; k < 64; k += 5) settings.frequency[k] *= refresh % 2 ? 1.001f : 0.999f;
          break;
        case 5:  // modes dropped and brought back
          if (refresh % 3 == 0) {
            for (ModalBank* b : {&reference, &settled, &generic, &narrow}) b->clear_mode(static_cast<uint64_t>(refresh));
          }
          break;
        default:
          break;
      }
      const uint64_t mask = scenario == 5 ? ~(uint64_t{1} << refresh) : ~uint64_t{0};
      for (ModalBank* b : {&reference, &settled, &generic, &narrow}) b->set_modes(mask, settings, 48000.0f);
    }
    const float feed = n < 100 ? 0.01f * std::sin(0.3f * n) : 0.0f;
    const float force = n % 37 == 0 ? 0.5f : 0.0f;
    const BankOutput a = modal_bank_step_scalar<kContact>(reference, feed, force);
    const BankOutput b = settled.step<kContact>(feed, force);
    const BankOutput c = modal_bank_step_settled_generic<kContact>(generic, feed, force);
    if (modal_bank_avx2_available()) {
      const BankOutput d = modal_bank_step_settled_avx2<kContact>(narrow, feed, force);
      ASSERT_EQ(std::memcmp(&a, &d, sizeof a), 0) << "sample " << n;
      ASSERT_EQ(std::memcmp(&reference, &narrow, sizeof reference), 0) << "sample " << n;
    }
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "sample " << n;
    ASSERT_EQ(std::memcmp(&a, &c, sizeof a), 0) << "sample " << n;
    ASSERT_EQ(std::memcmp(&reference, &settled, sizeof reference), 0) << "sample " << n;
    ASSERT_EQ(std::memcmp(&reference, &generic, sizeof reference), 0) << "sample " << n;
  }
  if (scenario == 0) {
    EXPECT_EQ(settled.settled_poles, ~uint64_t{0});
    EXPECT_EQ(settled.settled_gains, ~uint64_t{0});
  }
  if (scenario == 2) {
    EXPECT_EQ(settled.settled_poles, ~uint64_t{0});  // the residual steps add nothing
  }
}

TEST(ModalBankStep, SettledKernelsMatchTheFullStep) {
  for (int scenario = 0; scenario <= 5; ++scenario) {
    SCOPED_TRACE(scenario);
    expect_settled_kernels_agree<false>(scenario);
    expect_settled_kernels_agree<true>(scenario);
  }
}

// A run of samples must leave the same outputs and the same record as stepping one sample at a
// time: every instruction-set level, every mix of running and settled ramps, mode counts that use
// each chunk width, runs of 0 to kMaxRun samples, with and without forces (-0 and +0 included).
TEST(ModalBankStep, RunsMatchSampleBySampleSteps) {
  const uint32_t lengths[] = {1, 5, 16, 0, 64, 3, 33};
  for (int level = 1; level <= 3; ++level) {
    for (uint64_t count : {0u, 8u, 24u, 40u, 48u, 64u}) {
      for (unsigned ramps = 0; ramps < 4; ++ramps) {
        SCOPED_TRACE(testing::Message() << "level " << level << " modes " << count << " ramps " << ramps);
        ModalBank reference = random_bank(29 + ramps, count);
        for (std::size_t k = 0; k < 64; ++k) {
          if (!(ramps & 1u))
            for (auto* step : {&reference.coef_re_step, &reference.coef_im_step, &reference.input_gain_step,
                               &reference.quadrature_step})
              (*step)[k] = 0.0f;
          if (!(ramps & 2u))
            for (auto* step : {&reference.gain_left_step, &reference.gain_right_step, &reference.gain_mono_step})
              (*step)[k] = 0.0f;
        }
        // Zero steps add nothing to the random (nonzero, normal) values: those ramps are settled.
        reference.settled_poles = ramps & 1u ? 0 : ~uint64_t{0};
        reference.settled_gains = ramps & 2u ? 0 : ~uint64_t{0};
        reference.settled_csr = modal_bank_float_mode();
        ModalBank run = reference;
        int t = 0;
        for (std::size_t r = 0; r < std::size(lengths); ++r) {
          const uint32_t n = lengths[r];
          std::array<float, ModalBank::kMaxRun> feed{}, force{}, left{}, right{}, mono{};
          for (uint32_t i = 0; i < n; ++i) {
            feed[i] = r == 5 ? 0.0f : std::sin(0.1f * static_cast<float>(t + static_cast<int>(i)));
            force[i] = i % 9 == 4 ? 0.25f : (i % 9 == 2 ? -0.0f : 0.0f);
          }
          const bool with_force = r % 2 == 1;
          modal_bank_step_run_at(run, feed.data(), with_force ? force.data() : nullptr, n, left.data(), right.data(),
                                 mono.data(), static_cast<dravik::KernelLevel>(level));
          for (uint32_t i = 0; i < n; ++i, ++t) {
            const BankOutput a = modal_bank_step_scalar<false>(reference, feed[i], with_force ? force[i] : 0.0f);
            ASSERT_EQ(std::bit_cast<uint32_t>(a.left), std::bit_cast<uint32_t>(left[i])) << "run " << r << " sample " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(a.right), std::bit_cast<uint32_t>(right[i])) << "run " << r << " sample " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(a.mono), std::bit_cast<uint32_t>(mono[i])) << "run " << r << " sample " << i;
          }
          ASSERT_EQ(std::memcmp(&reference, &run, sizeof run), 0) << "after run " << r;
        }
        if (count > 0) {
          EXPECT_NE(reference.last_input, 0u);
        }
      }
    }
  }
  // The bank's own dispatch: the widest kernel this CPU has.
  ModalBank a = random_bank(3, 64), b = a;
  a.settled_poles = a.settled_gains = 0;
  b.settled_poles = b.settled_gains = 0;
  std::array<float, 16> feed{}, left{}, right{}, mono{};
  feed[0] = 1.0f;
  b.step_run(feed.data(), nullptr, 16, left.data(), right.data(), mono.data());
  for (uint32_t i = 0; i < 16; ++i) {
    const BankOutput o = modal_bank_step_scalar<false>(a, feed[i], 0.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(o.mono), std::bit_cast<uint32_t>(mono[i])) << i;
  }
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(ModalBankDeathTest, IndexBeyondCapacityStops) {
  ModalBank bank;
  EXPECT_DEATH(bank.set_mode(64, {}, 48000.0f), "mode index out of range");
  bank.mode_count = 72;
  EXPECT_DEATH(bank.step<false>(0.0f, 0.0f), "mode count");
}

}  // namespace
}  // namespace tolvar
