// The mode refresh on a voice with a hand-made mode table: which modes are kept, dropped or faded
// at the frequency limit, the tone tilt, decay with release damping and HF loss, the rounding of
// the stepped mode count, the energy-driven glide and the normalisation.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <numbers>

#include "dravik/src/params/mod_types.hpp"
#include "src/engine/mode_refresh.hpp"

namespace tolvar {
namespace {

constexpr float kRate = 48000.0f;

ParamFrame plain_frame(uint64_t count) {
  ParamFrame f;
  f.sample_rate = kRate;
  f.mode_count = count;
  f.damping = 0.5f;
  f.material = 0;
  f.shape = dravik::enum_index(ResonatorShape::Bar);
  f.exciter.strike = 0.3f;
  return f;
}

// A voice whose table has ratios 1, 2, 3, ... and gain 1, with strike weights 1 already cached.
Voice prepared_voice(const ParamFrame& f) {
  Voice v(0);
  v.active = true;
  v.table_shape = f.shape;
  v.table_form = v.form;
  for (std::size_t k = 0; k < kModeCount; ++k) v.mode_table[k] = ModeEntry{static_cast<float>(k + 1), 1.0f, 0.0f, 0, 0};
  v.position_family = position_family(f.shape, v.form);
  v.strike_weights.fill(1.0f);
  v.strike_cache = StrikeWeightKey{f.exciter.strike, v.form, static_cast<uint8_t>(v.position_family), f.mode_count};
  return v;
}

double target_frequency(const ModalBank& b, std::size_t k) {
  const double re = b.coef_re[k] + 16.0 * b.coef_re_step[k];
  const double im = b.coef_im[k] + 16.0 * b.coef_im_step[k];
  return std::atan2(im, re) * kRate / (2.0 * std::numbers::pi);
}

double decay_of(const ModalBank& b, std::size_t k) {
  const double r = std::hypot(static_cast<double>(b.coef_re[k]), static_cast<double>(b.coef_im[k]));
  return -6.907755278982137 / (kRate * std::log(r));
}

const ModOffsets kNoOffsets{};

TEST(ModeRefresh, GainThresholdAndNormalisation) {
  const ParamFrame f = plain_frame(8);
  Voice v = prepared_voice(f);
  v.mode_table[1].gain = 0.00001f;
  v.mode_table[2].gain = 0.0000101f;
  v.mode_table[3].gain = 0.5f;
  refresh_modes(v, f, 200.0f, kNoOffsets, true, kRate);
  EXPECT_EQ(v.bank.enabled[1], 0.0f);
  EXPECT_EQ(v.bank.enabled[2], 1.0f);
  EXPECT_EQ(v.modes_set, 7u);
  EXPECT_EQ(v.refresh_countdown, 15u);
  const double g = 5.0 + 0.0000101 * 0.0000101 + 0.25;  // modes 0, 4..7 and 2, 3
  EXPECT_NEAR(v.voice_gain, 0.5055 / std::sqrt(g), 1e-5);
}

TEST(ModeRefresh, SilentModesAreDroppedAndTheRestStillSet) {
  const ParamFrame f = plain_frame(8);
  Voice v = prepared_voice(f);
  for (std::size_t k = 0; k < 8; ++k) v.bank.state_re[k] = k == 2 ? 0.0f : 0.5f;
  v.bank.state_im[5] = 0.0f;
  v.bank.state_re[5] = 0.000009f;  // energy 8.1e-11: below the floor
  refresh_modes(v, f, 200.0f, kNoOffsets, false, kRate);
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(v.bank.enabled[k], k == 2 || k == 5 ? 0.0f : 1.0f) << k;
  EXPECT_EQ(v.modes_set, 6u);
  EXPECT_EQ(v.bank.mode_count, 8u);

  // With input still arriving nothing is dropped; once everything is silent nothing is kept.
  Voice live = prepared_voice(f);
  refresh_modes(live, f, 200.0f, kNoOffsets, true, kRate);
  EXPECT_EQ(live.modes_set, 8u);
  Voice quiet = prepared_voice(f);
  refresh_modes(quiet, f, 200.0f, kNoOffsets, false, kRate);
  EXPECT_EQ(quiet.modes_set, 0u);
  EXPECT_EQ(quiet.bank.mode_count, 0u);
  EXPECT_EQ(quiet.contact_mobility, 0.0f);
}

TEST(ModeRefresh, ModesAtTheLimitFadeOutThere) {
  struct Case { float rate; float limit; };
  for (const Case c : {Case{44100.0f, 21609.0f}, Case{96000.0f, 21609.0f}, Case{32000.0f, 15680.0f}}) {
    ParamFrame f = plain_frame(2);
    f.sample_rate = c.rate;
    Voice v = prepared_voice(f);
    refresh_modes(v, f, c.limit / 2.0f * 0.999f, kNoOffsets, true, c.rate);  // mode 1 just below
    const float kept_gain = v.bank.gain_mono[1];
    ASSERT_GT(kept_gain, 0.0f);
    v.bank.state_re[1] = 0.5f;
    refresh_modes(v, f, c.limit / 2.0f * 1.001f, kNoOffsets, true, c.rate);  // just above
    EXPECT_EQ(v.bank.enabled[1], 1.0f) << c.rate;
    EXPECT_NEAR(v.bank.gain_mono[1] + 16.0f * v.bank.gain_mono_step[1], 0.0f, 1e-6f) << c.rate;
    const double re = v.bank.coef_re[1] + 16.0 * v.bank.coef_re_step[1];
    const double im = v.bank.coef_im[1] + 16.0 * v.bank.coef_im_step[1];
    EXPECT_NEAR(std::atan2(im, re) * c.rate / (2.0 * std::numbers::pi), c.limit, 0.5) << c.rate;
    // A silent mode above the limit is simply dropped.
    Voice silent = prepared_voice(f);
    refresh_modes(silent, f, c.limit / 2.0f * 1.001f, kNoOffsets, true, c.rate);
    EXPECT_EQ(silent.bank.enabled[1], 0.0f) << c.rate;
  }
}

TEST(ModeRefresh, ToneTiltsGainsByTheModesDistanceFromTheFundamental) {
  ParamFrame f = plain_frame(6);
  f.tone = 1.0f;
  Voice v = prepared_voice(f);
  const float ratios[6] = {1.0f, 2.0f, 4.0f, 8.0f, 0.25f, 0.125f};
  const float expected[6] = {1.0f, 4.0f, 16.0f, 16.0f, 1.0f / 16.0f, 1.0f / 16.0f};
  for (std::size_t k = 0; k < 6; ++k) v.mode_table[k].ratio = ratios[k];
  refresh_modes(v, f, 300.0f, kNoOffsets, true, kRate);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(v.bank.gain_mono[k], expected[k], expected[k] * 1e-4f) << k;

  f.tone = 0.0f;
  Voice flat = prepared_voice(f);
  for (std::size_t k = 0; k < 6; ++k) flat.mode_table[k].ratio = ratios[k];
  refresh_modes(flat, f, 300.0f, kNoOffsets, true, kRate);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(flat.bank.gain_mono[k], 1.0f) << k;
}

TEST(ModeRefresh, ReleaseDampingAndHfLossShortenTheDecay) {
  // Steel at 1 kHz: R = 0.03 + 0.05 + 0.08 = 0.16 per second.
  const double t0 = 1.0 / 0.16;
  struct Case { float release_damp_level; float hf_loss; bool loop_on; double decay; double input_decay; };
  const Case cases[] = {
      {0.0f, 0.0f, false, t0, 0.0},
      {0.05f, 0.0f, false, 1.0 / (1.0 + 1.0 / t0), 0.0},
      {0.0f, 0.1f, false, 1.0 / (1.0 + 1.0 / t0), 0.0},           // h = 0.1 * 10 * 1^2
      {0.05f, 0.1f, true, 1.0 / (2.0 + 1.0 / t0), 1.0 / (1.0 + 1.0 / t0)},
  };
  for (const Case& c : cases) {
    ParamFrame f = plain_frame(1);
    f.hf_loss = c.hf_loss;
    f.loop_on = c.loop_on;
    Voice v = prepared_voice(f);
    v.release_damp_level = c.release_damp_level;
    refresh_modes(v, f, 1000.0f, kNoOffsets, true, kRate);
    // The pole radius is stored in single precision: long decays read back to about 0.3 %.
    EXPECT_NEAR(decay_of(v.bank, 0), c.decay, c.decay * 5e-3) << c.release_damp_level << " " << c.hf_loss;
    const double g_in = c.input_decay > 0.0 ? -std::expm1(-6.907755278982137 / (kRate * c.input_decay))
                                            : -std::expm1(-6.907755278982137 / (kRate * c.decay));
    EXPECT_NEAR(v.bank.input_gain[0], g_in, g_in * 5e-3) << c.release_damp_level << " " << c.hf_loss;
  }
}

TEST(ModeRefresh, SteppedModeCountRoundsUpToEight) {
  for (const auto& [count, stepped] : {std::pair{10u, 16u}, std::pair{8u, 8u}, std::pair{1u, 8u}, std::pair{64u, 64u}}) {
    const ParamFrame f = plain_frame(count);
    Voice v = prepared_voice(f);
    refresh_modes(v, f, 100.0f, kNoOffsets, true, kRate);
    EXPECT_EQ(v.bank.mode_count, stepped) << count;
  }
}

TEST(ModeRefresh, NoSpreadAndNoPickupLeaveBothChannelsWhole) {
  ParamFrame f = plain_frame(8);
  f.spread = 0.0f;
  Voice v = prepared_voice(f);
  for (std::size_t k = 0; k < 8; ++k) v.mode_random[k] = static_cast<float>(k) / 8.0f;
  refresh_modes(v, f, 100.0f, kNoOffsets, true, kRate);
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(v.bank.gain_left[k], v.bank.gain_mono[k]) << k;
    EXPECT_EQ(v.bank.gain_right[k], v.bank.gain_mono[k]) << k;
  }
  // Full spread: a mode with random value 1 is panned hard right.
  f.spread = 1.0f;
  Voice wide = prepared_voice(f);
  wide.mode_random[0] = 1.0f;
  refresh_modes(wide, f, 100.0f, kNoOffsets, true, kRate);
  EXPECT_EQ(wide.bank.gain_left[0], 0.0f);
  EXPECT_EQ(wide.bank.gain_right[0], wide.bank.gain_mono[0]);
}

TEST(ModeRefresh, LoudBankGlidesUpByTheGlideAmount) {
  ParamFrame f = plain_frame(1);
  f.glide_on = true;
  f.glide = 1.0f;
  f.fade_3ms = 0.5f;
  f.glide_coeff = 0.9f;
  Voice v = prepared_voice(f);
  refresh_modes(v, f, 500.0f, kNoOffsets, true, kRate);  // tunes the mode, bank silent: no glide
  EXPECT_EQ(v.glide_ratio, 1.0f);
  v.bank.state_re[0] = 100.0f;  // 0.025 * gain^2 * energy far above 1: full energy
  refresh_modes(v, f, 500.0f, kNoOffsets, true, kRate);
  EXPECT_FLOAT_EQ(v.glide_energy, 0.5f);
  EXPECT_NEAR(v.glide_ratio, std::exp2(0.5 * 200.0 / 1200.0), 1e-6);
  EXPECT_NEAR(target_frequency(v.bank, 0), 500.0 * std::exp2(0.5 * 200.0 / 1200.0), 0.05);
}

TEST(ModeRefresh, CrashMovesEnergyUpOnlyAboveItsLevel) {
  ParamFrame f = plain_frame(2);
  f.crash_on = true;
  f.crash_rate = 0.5f;
  f.crash_level = 1.0f;
  for (const float amplitude : {0.5f, 4.0f}) {
    Voice v = prepared_voice(f);
    v.bank.state_re[0] = amplitude;
    refresh_modes(v, f, 100.0f, kNoOffsets, true, kRate);
    const float upper = v.bank.state_re[1] * v.bank.state_re[1] + v.bank.state_im[1] * v.bank.state_im[1];
    if (amplitude * amplitude > f.crash_level) {
      EXPECT_GT(upper, 0.0f);
    } else {
      EXPECT_EQ(upper, 0.0f);
    }
  }
}

// Shapes that share a position family number their modes differently (Disc by its nodal
// diameters, Bell and Steelpan by their order), so a change between them at an unchanged strike
// and pickup position must still weight every mode by the new table's mode numbers.
TEST(ModeRefresh, PositionWeightsFollowAShapeChangeWithinAFamily) {
  struct Case { ResonatorShape from, to; };
  for (const Case c : {Case{ResonatorShape::Disc, ResonatorShape::Bell}, Case{ResonatorShape::Bell, ResonatorShape::Disc}, Case{ResonatorShape::Disc, ResonatorShape::Steelpan}}) {
    for (const bool reference : {false, true}) {
      ParamFrame f = plain_frame(24);
      f.shape = dravik::enum_index(c.from);
      f.pickup = 0.7f;
      f.pickup_mix = 0.5f;
      f.spread = 0.2f;
      Voice v(0);
      v.active = true;
      const auto refresh = [&] {
        if (reference) {
          refresh_modes_reference(v, f, 220.0f, kNoOffsets, true, kRate);
        } else {
          refresh_modes(v, f, 220.0f, kNoOffsets, true, kRate);
        }
      };
      refresh();
      f.shape = dravik::enum_index(c.to);
      refresh();
      const ModeTable table = build_mode_table(c.to, v.form);
      const PositionFamily family = position_family(c.to, v.form);
      for (std::size_t k = 0; k < f.mode_count; ++k) {
        const ModeEntry& e = table[k];
        EXPECT_EQ(v.strike_weights[k], mode_shape_weight(family, e.index_a, e.index_b, f.exciter.strike))
            << int(c.from) << " to " << int(c.to) << " mode " << k << (reference ? " (reference)" : "");
        EXPECT_EQ(v.pickup_left[k], mode_shape_weight(family, e.index_a, e.index_b, f.pickup - 0.05f))
            << int(c.from) << " to " << int(c.to) << " mode " << k << (reference ? " (reference)" : "");
      }
    }
  }
}

// The refresh against its plain mode-by-mode form: the same bank records and voice values, bit for
// bit, over refreshes with a moving pitch and a ringing bank, for settings that take every branch,
// with the kernel refresh_modes picks and with each build of its per-mode passes the CPU runs.
struct ReferenceCase {
  const char* name;
  float tilt, tone, release_damp, hf_loss, stiffness, glide, pickup_mix, attack_curve, crash;
  uint8_t material;
  bool loop_on, live;
  float pitch;
  uint64_t count;
  uint8_t shape;
  bool threshold_gains;  // table gains at and just above the drop threshold
  float force = 1.0f;    // of the strikes that keep the banks ringing
};

class RefreshMatchesReference : public ::testing::TestWithParam<ReferenceCase> {};

enum class Under { Dispatch, Baseline, Avx2 };

// One refresh of `a` under the given passes and of `b` in the plain form.
void refresh_pair(Under under, Voice& a, Voice& b, const ParamFrame& f, float pitch, const ModOffsets& offsets,
                  bool live) {
  if (under == Under::Dispatch) {
    refresh_modes(a, f, pitch, offsets, live, kRate);
  } else {
    refresh_modes_using(under == Under::Avx2 ? dravik::KernelLevel::Avx2 : dravik::KernelLevel::Baseline, a, f, pitch,
                        offsets, live, kRate);
  }
  refresh_modes_reference(b, f, pitch, offsets, live, kRate);
}

// The bank records and the voice values a refresh sets, bit for bit.
::testing::AssertionResult same_refresh(const Voice& a, const Voice& b) {
  const auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
  if (std::memcmp(&a.bank, &b.bank, sizeof(ModalBank)) != 0) return ::testing::AssertionFailure() << "bank";
  if (std::memcmp(a.attack_progress.data(), b.attack_progress.data(), sizeof(a.attack_progress)) != 0)
    return ::testing::AssertionFailure() << "attack progress";
  if (a.modes_set != b.modes_set || a.attacking != b.attacking)
    return ::testing::AssertionFailure() << "modes set " << a.modes_set << " / " << b.modes_set;
  if (!same(a.voice_gain, b.voice_gain)) return ::testing::AssertionFailure() << "voice gain";
  if (!same(a.glide_energy, b.glide_energy) || !same(a.glide_ratio, b.glide_ratio))
    return ::testing::AssertionFailure() << "glide";
  if (!same(a.contact_mobility, b.contact_mobility) || !same(a.contact_compliance, b.contact_compliance))
    return ::testing::AssertionFailure() << "contact sums";
  return ::testing::AssertionSuccess();
}

TEST_P(RefreshMatchesReference, SameBits) {
  const ReferenceCase& c = GetParam();
  for (const Under under : {Under::Dispatch, Under::Baseline, Under::Avx2}) {
    if (under == Under::Avx2 && dravik::kernel_level() < dravik::KernelLevel::Avx2) continue;
    SCOPED_TRACE(under == Under::Dispatch ? "dispatch" : under == Under::Baseline ? "baseline" : "avx2");
    ParamFrame f = plain_frame(c.count);
    f.shape = c.shape;
    f.hf_tilt = c.tilt;
    f.tone = c.tone;
    f.hf_loss = c.hf_loss;
    f.stiffness = c.stiffness;
    f.glide = c.glide;
    f.glide_on = c.glide > 0.0f;
    f.glide_coeff = 0.99f;
    f.fade_3ms = 0.5f;
    f.pickup = 0.4f;
    f.pickup_mix = c.pickup_mix;
    f.spread = 0.6f;
    f.attack_exponent = 1.0f + 3.0f * c.attack_curve;
    f.attack_linear = c.attack_curve <= 0.0001f;
    f.crash_on = c.crash > 0.0f;
    f.crash_rate = c.crash;
    f.crash_level = 0.001f;
    f.material = c.material;
    f.loop_on = c.loop_on;

    Voice a(0);
    a.active = true;
    for (std::size_t k = 0; k < kModeCount; ++k) {
      a.mode_random[k] = static_cast<float>((k * 37) % 64) / 64.0f;
      a.mode_detune[k] = 1.0f + 0.001f * static_cast<float>(static_cast<int>(k % 7) - 3);
      a.attack_progress[k] = k % 3 == 0 ? 1.0f : 0.1f * static_cast<float>(k % 5);
      a.attack_rate[k] = 0.01f * static_cast<float>(1 + k % 4);
    }
    if (c.threshold_gains) {
      a.mode_table = build_mode_table(c.shape, a.form);
      a.position_family = position_family(c.shape, a.form);
      a.table_shape = c.shape;
      a.table_form = a.form;
      for (std::size_t k = 1; k < kModeCount; k += 5) a.mode_table[k].gain = k % 2 == 0 ? 0.00001f : 0.0000101f;
      a.mode_table[2].gain = 0.0f;
    }
    a.release_damp_level = c.release_damp;
    Voice b = a;

    float pitch = c.pitch;
    for (int r = 0; r < 40; ++r) {
      // The pitch holds for some refreshes (kept powers are reused), rises, then falls back so that
      // modes cross the frequency limit both ways; Tone and Tilt move once.
      if (r % 3 != 0) pitch = r < 20 ? pitch * 1.0013f : pitch / 1.004f;
      if (r == 20) {
        f.tone = c.tone * 0.5f;
        f.hf_tilt = c.tilt == 0.0f ? 0.2f : 0.0f;
      }
      if (r == 10 || r == 30) f.spread = r == 10 ? 0.25f : 0.9f;  // new pan weights
      ModOffsets offsets{};
      // The strike position moves every refresh while the pitch rises (modes reach the limit with
      // new weights), then holds for a few refreshes at a time (modes come back with kept weights).
      const int strike_step = r < 20 ? r % 3 : (r / 4) % 3;
      offsets[static_cast<std::size_t>(dravik::ModDestination::Strike)] = 0.01f * static_cast<float>(strike_step);
      offsets[static_cast<std::size_t>(dravik::ModDestination::Pickup)] = 0.02f * static_cast<float>((r / 5) % 4);
      // A voice that is not live still starts live, so that it has modes to drop.
      const bool live = c.live || r < 4;
      refresh_pair(under, a, b, f, pitch, offsets, live);
      ASSERT_TRUE(same_refresh(a, b)) << "refresh " << r;
      // Ring both banks alike until the next refresh; struck now and then.
      for (int i = 0; i < 16; ++i) {
        const float force = ((c.live || r < 4) && r % 5 == 0 && i == 0) ? c.force : 0.0f;
        a.bank.step<false>(0.0f, force);
        b.bank.step<false>(0.0f, force);
      }
    }
    if (c.live) {
      EXPECT_GT(a.modes_set, 0u);
    }
    EXPECT_GT(a.voice_gain, 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RefreshMatchesReference,
    ::testing::Values(
        //            name           tilt   tone  rdamp  hf    stiff glide pmix  curve crash mat loop  live   pitch  count shape thresh
        ReferenceCase{"Plain",        0.0f, 0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, false, true, 110.0f, 64, 1, false},
        ReferenceCase{"TiltTone",     0.3f, -0.4f, 0.0f, 0.2f, 0.5f, 0.0f, 0.5f, 0.3f, 0.0f, 3, false, true, 220.0f, 64, 1, false},
        ReferenceCase{"ReleaseLoop",  -0.2f, 0.1f, 0.02f, 0.5f, 1.0f, 0.4f, 0.0f, 0.0f, 0.0f, 5, true, true, 330.0f, 64, 1, false},
        ReferenceCase{"ReleaseNoLoop", 0.0f, 0.0f, 0.03f, 0.0f, 0.2f, 0.0f, 1.0f, 1.0f, 0.0f, 7, false, true, 60.0f, 64, 1, false},
        ReferenceCase{"AboveLimit",   0.1f, 0.2f, 0.0f,  0.1f, 0.8f, 0.3f, 0.2f, 0.5f, 0.3f, 1, true, true, 1955.0f, 64, 1, false},
        ReferenceCase{"NotLive",      0.0f, 0.3f, 0.01f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2, true, false, 440.0f, 64, 1, false},
        // Mode counts that end inside a group of lanes, other tables, gains at the drop threshold.
        ReferenceCase{"ThirteenModes", 0.2f, 0.3f, 0.0f, 0.1f, 0.3f, 0.0f, 0.3f, 0.6f, 0.0f, 4, true, true, 150.0f, 13, 0, true},
        ReferenceCase{"OneMode",      -0.3f, -0.2f, 0.02f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f, 6, false, true, 500.0f, 1, 7, false},
        ReferenceCase{"QuietTable",   0.0f, 0.5f, 0.0f,  0.0f, 0.1f, 0.0f, 0.0f, 0.2f, 0.2f, 0, true, false, 900.0f, 61, 4, true},
        // Struck softly: the glide follows the bank's energy below its ceiling.
        ReferenceCase{"SoftGlide",    0.1f, 0.0f, 0.0f,  0.0f, 0.0f, 0.7f, 0.0f, 0.0f, 0.0f, 1, false, true, 250.0f, 40, 1, false, 0.002f}),
    [](const ::testing::TestParamInfo<ReferenceCase>& i) { return std::string(i.param.name); });


// A held note whose refresh inputs stay put for a while, then move one at a time (pan spread,
// strike and pickup offsets, release damping, shape, Crash, a silencing): the refresh takes its
// kept settings while nothing moved, and the settled bank keeps its rows, and must give the plain
// form's records at every refresh, with the banks ringing from the loop's feed in between and
// modes above the frequency limit.
TEST(ModeRefresh, HeldNoteWithSteadyInputsMatchesReference) {
  struct Uncap {
    ~Uncap() { dravik::limit_kernel_level(dravik::KernelLevel::Avx512); }
  } uncap;
  for (const Under under : {Under::Dispatch, Under::Baseline, Under::Avx2}) {
    if (under == Under::Avx2 && dravik::kernel_level() < dravik::KernelLevel::Avx2) continue;
    SCOPED_TRACE(under == Under::Dispatch ? "dispatch" : under == Under::Baseline ? "baseline" : "avx2");
    // Under the baseline the bank's kept rows are checked and its times recorded at that level too.
    dravik::limit_kernel_level(under == Under::Baseline ? dravik::KernelLevel::Baseline : dravik::KernelLevel::Avx512);
    ParamFrame f = plain_frame(64);
    f.hf_tilt = 0.2f;
    f.tone = -0.3f;
    f.pickup = 0.4f;
    f.pickup_mix = 0.5f;
    f.spread = 0.6f;
    f.loop_on = true;
    f.crash_rate = 0.5f;
    f.crash_level = 1e-9f;
    Voice a(0);
    a.active = true;
    for (std::size_t k = 0; k < kModeCount; ++k) {
      a.mode_random[k] = static_cast<float>((k * 37) % 64) / 64.0f;
      a.mode_detune[k] = 1.0f + 0.001f * static_cast<float>(static_cast<int>(k % 7) - 3);
      // A few attack ramps still rise over the first refreshes.
      a.attack_progress[k] = k % 5 == 0 ? 0.5f : 1.0f;
      a.attack_rate[k] = k % 5 == 0 ? 0.3f : 1.0f;
    }
    Voice b = a;
    bool kept_while_steady = false;
    uint64_t steady_modes = 0;
    int rows_kept = 0;  // refreshes that found their bank's rows already where the settings put them
    for (int r = 0; r < 92; ++r) {
      // The pitch rises once while the bank rings: the upper modes of the bar cross the limit and
      // fade out there.
      const float pitch = r < 5 ? 600.0f : 900.0f;
      if (r == 15) f.spread = 0.2f;
      if (r == 45) f.shape = dravik::enum_index(ResonatorShape::Membrane);
      f.crash_on = r >= 60 && r < 64;
      if (r == 70) {
        a.silence();
        b.silence();
        a.active = b.active = true;
      }
      // Two modes fall silent in a steady stretch: they take their settings at once.
      if (r == 40)
        for (std::size_t k = 0; k < 2; ++k) a.bank.state_re[k] = b.bank.state_re[k] = a.bank.state_im[k] =
            b.bank.state_im[k] = 0.0f;
      // From refresh 76 no input reaches the bank, which the caller still counts live (the modes
      // are corrected for their free ringing); from 80 it does not, and some of its modes have all
      // but died away.
      const bool input = r < 76;
      const bool live = r < 80;
      if (r == 82)
        for (std::size_t k = 0; k < kModeCount; k += 3) {
          a.bank.state_re[k] = b.bank.state_re[k] = 1e-6f;
          a.bank.state_im[k] = b.bank.state_im[k] = 0.0f;
        }
      ModOffsets offsets{};
      offsets[static_cast<std::size_t>(dravik::ModDestination::Strike)] = r >= 25 ? 0.1f : 0.0f;
      offsets[static_cast<std::size_t>(dravik::ModDestination::Pickup)] = r >= 35 ? -0.1f : 0.0f;
      a.release_damp_level = b.release_damp_level = r >= 52 && r < 56 ? 0.01f : 0.0f;
      if (a.pass_memo.valid && a.bank.repeat_keeps_rows(a.pass_memo.set)) ++rows_kept;
      refresh_pair(under, a, b, f, pitch, offsets, live);
      ASSERT_TRUE(same_refresh(a, b)) << "refresh " << r;
      if (r == 14) {
        kept_while_steady = a.pass_memo.valid;
        steady_modes = a.modes_set;
      }
      for (int i = 0; i < 16; ++i) {
        const float feed = input ? 0.01f * static_cast<float>((r * 16 + i) % 7 - 3) : 0.0f;
        const float force = input && i == 0 && r % 10 == 0 ? 1.0f : 0.0f;
        a.bank.step<false>(feed, force);
        b.bank.step<false>(feed, force);
      }
    }
    // The steady stretch did run on kept settings, with some modes above the limit.
    EXPECT_TRUE(kept_while_steady);
    EXPECT_GT(rows_kept, 10);
    EXPECT_LT(steady_modes, 64u);
    EXPECT_GT(steady_modes, 0u);
  }
}

}  // namespace
}  // namespace tolvar
