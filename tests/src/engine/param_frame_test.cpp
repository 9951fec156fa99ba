/*
 * Reads a parameter set into per-sample frames and checks every stage of that path: smoothers,
 * derived terms, tempo-synced rates, modulation slots, effect values and block coefficients.
 * Reading is not passive: each frame moves the smoothers it uses by one step, so the number and
 * order of reads are part of what is tested. Passing a sample rate to a setter starts a glide,
 * while a rate of zero makes the value jump, and the tests pick between them to see motion or
 * settled values. The block reader is held to the same results as a fresh read at every sample.
 */
#include "src/engine/param_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dravik/src/params/sound_types.hpp"
#include "src/params/params.hpp"

namespace tolvar {
namespace {

constexpr float kRate = 48000.0f;

// The test framework builds a new fixture for each test, so every test starts from default
// parameters with all smoothers at rest.
struct FrameFixture : ::testing::Test {
  std::unique_ptr<TolvarParams> params = std::make_unique<TolvarParams>();
  MidiInputState midi{};
  float tempo = 120.0f;

  // Every call advances the glides, so two calls in a row may differ; keep the result when several
  // fields of one sample are needed. The pedal inputs are fixed at 0.25 and 0.75, and the
  // coefficients are rebuilt from the current tempo, so a test changes tempo just by assigning the
  // member first.
  ParamFrame frame(float sr = kRate) {
    return read_param_frame(*params, sr, tempo, midi, 0.25f, 0.75f, make_block_coeffs(sr, 0.05f, tempo));
  }
  // Null means either that no entry has this identifier or that the entry is not a float
  // parameter. The pointer belongs to the parameter set and must not outlive it.
  host::FloatParam* find_float(const std::string& id) {
    for (auto& e : params->params_list())
      if (e.id == id) return e.handle.as_float();
    return nullptr;
  }
};

// The block reader gives the frames of read_param_frame sample for sample, through blocks of any
// length with changes at their starts (glides of every smoothing style, plain values, jumps, a
// tempo) and controllers and pedals that move inside a block. Two parameter sets take the same
// changes: one read through the reader, one read afresh.
TEST(BlockFrameReader, GivesTheFramesOfAFreshRead) {
  // Two sets are needed because reading steps the smoothers: reading one set both ways would move
  // its glides twice per sample.
  auto read_set = std::make_unique<TolvarParams>();
  auto fresh_set = std::make_unique<TolvarParams>();
  struct Change {
    uint32_t block;
    const char* what;
    std::function<void(TolvarParams&)> apply;
  };
  // Entries are matched by block number, so the two for block 14 both apply, in order. The gaps
  // leave room for glides to finish, which gives the reader stretches at rest between changes.
  const Change changes[] = {
      {2, "linear glide", [](TolvarParams& p) { p.damping.set_plain(0.9f, kRate); }},
      {3, "logarithmic gain glide", [](TolvarParams& p) { p.gain.set_plain(0.5f, kRate); }},
      {9, "slot routing", [](TolvarParams& p) { p.mod_slots[4].dst.set_plain(8); p.mod_slots[4].flip.set_plain(true); }},
      {14, "jump without a glide", [](TolvarParams& p) { p.loop_amount.set_plain(0.4f, 0.0f); }},
      {14, "enumerated values", [](TolvarParams& p) { p.body.set_plain(3); p.loop_polarity.set_plain(1); }},
      {20, "synced LFO and chorus", [](TolvarParams& p) { p.lfo1.sync.set_plain(4); p.fx_params.chorus.sync.set_plain(6); }},
      {26, "bend range", [](TolvarParams& p) { p.bend.set_plain(7); }},
      {31, "200 ms rotary glide", [](TolvarParams& p) { p.fx_params.rotary.dist.set_plain(0.1f, kRate); }},
      {40, "crash and shift time", [](TolvarParams& p) { p.crash.set_plain(0.5f, kRate); p.shift_time.set_plain(3.0f, kRate); }},
  };
  // One cycle is 1151 samples and 60 blocks make ten cycles, 11510 samples in all. A 960-sample
  // glide therefore crosses block borders, and the length of 1 gives a block whose first sample is
  // also its last.
  const uint32_t lengths[] = {256, 1, 17, 480, 64, 333};
  BlockFrameReader reader;
  MidiInputState midi{};
  float pedal = 0.0f;
  uint32_t resting_samples = 0, moving_samples = 0;
  for (uint32_t block = 0; block < 60; ++block) {
    // The tempo changes at block 35, where no parameter does, so a reader that watched parameters
    // alone would keep stale synced rates. The LFO and chorus have been synced since block 20,
    // which makes the difference visible.
    const float tempo = block < 35 ? 120.0f : 93.0f;
    for (const Change& c : changes) {
      if (c.block != block) continue;
      // Both sets change before the reader is told of the new block, so the block's first sample
      // must already show the change.
      c.apply(*read_set);
      c.apply(*fresh_set);
    }
    const BlockCoeffs k = make_block_coeffs(kRate, 0.05f, tempo);
    reader.begin_block();
    const uint32_t n = lengths[block % std::size(lengths)];
    for (uint32_t i = 0; i < n; ++i) {
      // Controllers move inside the block, as note input between samples does.
      if (i == n / 2) {
        // With a block length of 1, n / 2 is 0 and the controllers move on the first sample; with
        // 256 they move at sample 128, after the reader may have come to rest.
        midi.pitch_bend = 0.1f * static_cast<float>(block % 7) - 0.3f;
        midi.mod_wheel = 0.05f * static_cast<float>(block % 5);
        midi.pressure = 0.02f * static_cast<float>(block % 3);
        midi.breath = 0.5f;
      }
      // Runs 0.25, 0.375, 0.4375 and on towards 0.5, and is not reset per block, so the pedals
      // move early in the test and then hold still.
      pedal = 0.5f * pedal + 0.25f;
      // Asked before the read, since reading may change the answer. It is a promise about the
      // coming sample, and reused() must confirm it afterwards.
      const bool resting = reader.resting();
      (resting ? resting_samples : moving_samples) += 1;
      const ParamFrame& kept = reader.read(*read_set, kRate, tempo, midi, pedal, 1.0f - pedal, k);
      ASSERT_EQ(reader.reused(), resting);
      const ParamFrame expected = read_param_frame(*fresh_set, kRate, tempo, midi, pedal, 1.0f - pedal, k);
      ASSERT_TRUE(kept == expected) << "block " << block << " sample " << i;
    }
  }
  // Both ways of reading took part.
  EXPECT_GT(resting_samples, 2000u);
  // Without these two counts the comparison could pass with the reader taking the same path at
  // every sample.
  EXPECT_GT(moving_samples, 2000u);
}

// Every float parameter is retargeted; one frame must advance exactly the smoothers it reads by
// exactly one step and leave the others where they were.
TEST_F(FrameFixture, EachSmootherStepsExactlyOncePerFrame) {
  TolvarParams& p = *params;
  // Read as plain values elsewhere (note start, block start, LFO delays, effect chain), never here.
  const std::set<const host::ParamBase*> not_stepped{
      &p.attack,      &p.attack_stagger, &p.detune,        &p.glide_time,  &p.form,
      &p.vel_hardness, &p.mallet_mass,   &p.mallet_flam,   &p.vel.sens,    &p.vel.curve,
      &p.lfo1.delay,  &p.lfo2.delay,     &p.fx_params.reverb.pre};

  // Pairs each parameter with its steps left before the first frame. That number is never updated,
  // so later checks subtract the total of frames read.
  std::vector<std::pair<host::FloatParam*, int32_t>> floats;
  for (auto& e : p.params_list()) {
    host::FloatParam* f = e.handle.as_float();
    if (f == nullptr) continue;
    // The target lies across the middle from the present value, at least 0.3 away: 0.4 goes to
    // 0.8, 0.6 goes to 0.2. No parameter can be asked to stay where it is, which would leave its
    // smoother nothing to do.
    const float n = f->normalized() < 0.5f ? 0.8f : 0.2f;
    ASSERT_TRUE(f->set_normalized(n, kRate)) << e.id;
    ASSERT_GT(f->smoother.steps_left(), 0) << e.id;
    floats.emplace_back(f, f->smoother.steps_left());
  }
  // Guards the loops below, which would pass without checking anything if the list came back
  // empty.
  ASSERT_GT(floats.size(), 110u);

  frame();
  int stepped = 0;
  for (auto& [f, before] : floats) {
    // The exact comparison works in both directions: a parameter read twice in a frame fails, and
    // so does one that is stepped although it is in the excluded set.
    const bool expect_step = !not_stepped.contains(f);
    EXPECT_EQ(f->smoother.steps_left(), expect_step ? before - 1 : before) << f->name();
    stepped += expect_step;
  }
  // 51 sound and modulation parameters and 49 effect values.
  EXPECT_EQ(stepped, 100);

  frame();
  for (auto& [f, before] : floats) {
    // An unsmoothed parameter arrives in one step and stays there.
    if (!not_stepped.contains(f)) {
      // With one step at the start, before - 2 would be -1, so the expectation stops at 0.
      EXPECT_EQ(f->smoother.steps_left(), std::max(before - 2, 0)) << f->name();
    }
  }
}

// 960 frames are 20 ms at 48 kHz.
TEST_F(FrameFixture, LinearParameterArrivesInEqualStepsAfterExactly960Frames) {
  params->damping.set_plain(0.9f, kRate);  // from 0.5, Linear 20 ms
  // 0.4 / 960 is about 0.000417 per frame.
  const float inc = (0.9f - 0.5f) / 960.0f;
  float prev = 0.5f;
  for (int k = 1; k <= 959; ++k) {
    const float d = frame().damping;
    ASSERT_NEAR(d - prev, inc, 1e-6f) << k;
    ASSERT_LT(d, 0.9f) << k;
    prev = d;
  }
  // Exact equality on the last frame requires the glide to land on the target itself, since a sum
  // of 960 rounded increments could miss it slightly. The next read checks that it stays there.
  EXPECT_EQ(frame().damping, 0.9f);
  EXPECT_EQ(frame().damping, 0.9f);

  // A retarget while moving starts a new full glide from where the value stands.
  params->damping.set_plain(0.5f, kRate);
  // Half the glide from 0.9 to 0.5 leaves the value near 0.7. The new target 0.1 then needs steps
  // of about -0.6 / 960 = -0.000625, counted from there and not from the old target.
  for (int k = 0; k < 480; ++k) frame();
  const float mid = params->damping.smoother.current();
  params->damping.set_plain(0.1f, kRate);
  EXPECT_NEAR(frame().damping - mid, (0.1f - mid) / 960.0f, 1e-6f);
  // Starts at 2 because the check above already read the first frame of this glide; the 960th is
  // read below.
  for (int k = 2; k < 960; ++k) ASSERT_GT(frame().damping, 0.1f) << k;
  EXPECT_EQ(frame().damping, 0.1f);
}

TEST_F(FrameFixture, GainGlidesGeometricallyOver2400Frames) {
  params->gain.set_plain(0.5f, kRate);  // from 1.0, Logarithmic 50 ms
  // The glide multiplies by a constant, about 0.99971 per frame, so the test compares quotients of
  // neighbouring frames where the linear test compares differences.
  const double ratio = std::pow(0.5, 1.0 / 2400.0);
  float prev = 1.0f;
  for (int k = 1; k < 2400; ++k) {
    const float g = frame().gain;
    ASSERT_NEAR(g / prev, ratio, 1e-6) << k;
    prev = g;
  }
  EXPECT_EQ(frame().gain, 0.5f);
}

// Values set at rest (no sample rate: the smoothers jump), so smoothed equals plain.
TEST_F(FrameFixture, DerivedTermsFollowTheirFormulas) {
  TolvarParams& p = *params;
  ParamFrame f = frame();
  EXPECT_EQ(f.attack_exponent, 1.0f);  // Attack Curve 0
  EXPECT_TRUE(f.attack_linear);
  EXPECT_FALSE(f.crash_on);
  // The exponential formula would give about 0.9999993 for 30 s, which a float can tell from 1, so
  // the longest time has to be treated as a case of its own.
  EXPECT_EQ(f.shift_glide_coef, 1.0f);  // Shift Time 30 s: static
  EXPECT_FALSE(f.loop_on);
  EXPECT_FALSE(f.body_on);  // Body Off
  EXPECT_FALSE(f.glide_on);
  EXPECT_EQ(f.mode_count, 8u);
  EXPECT_EQ(f.shape, 1);  // Bar
  EXPECT_EQ(f.bend_ratio, 1.0f);

  p.attack_curve.set_plain(0.5f, 0.0f);
  p.crash_threshold.set_plain(-12.0f, 0.0f);
  f = frame();
  EXPECT_FLOAT_EQ(f.attack_exponent, 2.5f);
  EXPECT_FALSE(f.attack_linear);
  // Crash 0 gives no cascade whatever the threshold.
  EXPECT_EQ(f.crash_rate, 0.0f);
  // The threshold is already -12 here, yet the level reads 0: both crash terms depend on the
  // amount being above zero.
  EXPECT_EQ(f.crash_level, 0.0f);

  p.crash.set_plain(0.5f, 0.0f);
  p.shift_time.set_plain(0.5f, 0.0f);
  p.loop_amount.set_plain(0.5f, 0.0f);
  p.loop_polarity.set_plain(1);
  p.loop_drive.set_plain(0.25f, 0.0f);
  p.loop_mode.set_plain(0);
  p.body.set_plain(dravik::enum_index(dravik::BodyType::Wood));
  p.glide.set_plain(0.3f, 0.0f);
  p.mode_count.set_plain(64);
  p.shape.set_plain(dravik::enum_index(dravik::ResonatorShape::String));  // String reads as 0 like any unknown shape
  p.material.set_plain(dravik::enum_index(dravik::Material::Plastic));
  p.bend.set_plain(2);
  midi.pitch_bend = 1.0f;
  f = frame();
  EXPECT_TRUE(f.crash_on);
  EXPECT_NEAR(f.crash_rate, 1.0 - std::exp(-640.0 * 0.25 / 48000.0), 1e-6);
  // -12 dB is divided by 10, not 20, so the level is an energy: 1000 * 10^-1.2 is about 63.1.
  EXPECT_NEAR(f.crash_level, 1000.0 * std::pow(10.0, -1.2), 1e-3);
  EXPECT_NEAR(f.shift_glide_coef, std::exp(-1.0 / (48000.0 * 0.5)), 1e-7);
  // Polarity is folded into the sign of the gain, so loop_on has to hold for negative gains too.
  EXPECT_EQ(f.loop_gain, -0.5f);
  EXPECT_TRUE(f.loop_on);
  EXPECT_FLOAT_EQ(f.loop_drive, 1.0f + 19.0f * 0.25f);
  EXPECT_FALSE(f.loop_locked);
  EXPECT_TRUE(f.body_on);
  EXPECT_EQ(f.body_type, 1);
  EXPECT_TRUE(f.glide_on);
  EXPECT_EQ(f.mode_count, 64u);
  EXPECT_EQ(f.shape, 0);
  EXPECT_EQ(f.material, 7);
  EXPECT_NEAR(f.bend_ratio, std::pow(2.0, 2.0 / 12.0), 1e-6);

  p.body_amount.set_plain(0.0f, 0.0f);  // a body type without amount is off
  p.loop_polarity.set_plain(0);
  f = frame();
  EXPECT_FALSE(f.body_on);
  // The type is still reported while the body is off, so code using the frame must look at body_on
  // and not at the type.
  EXPECT_EQ(f.body_type, 1);
  EXPECT_EQ(f.loop_gain, 0.5f);
}

TEST_F(FrameFixture, CarriesBlockCopiesControllersPedalsAndPlainExciterValues) {
  TolvarParams& p = *params;
  midi.mod_wheel = 0.1f;
  midi.pressure = 0.2f;
  midi.breath = 0.3f;
  midi.pitch_bend = -0.5f;
  midi.expression = 0.9f;
  // These two are set with a sample rate and so start to glide, but the frame must show the
  // targets at once because it reads them as plain values. Level is read smoothed, which is why it
  // is set with a jump.
  p.form.set_plain(0.4f, kRate);
  p.mallet_flam.set_plain(12.0f, kRate);
  p.level.set_plain(1.5f, 0.0f);
  const ParamFrame f = frame();
  const BlockCoeffs b = make_block_coeffs(kRate, 0.05f, 120.0f);
  EXPECT_EQ(f.sample_rate, kRate);
  EXPECT_EQ(f.decay_20s, b.decay_20s);
  EXPECT_EQ(f.samples_150ms, 7200u);
  EXPECT_EQ(f.inv_samples_3ms, b.inv_samples_3ms);
  EXPECT_EQ(f.glide_coeff, b.glide_coeff);
  EXPECT_EQ(f.mod_wheel, 0.1f);
  EXPECT_EQ(f.aftertouch, 0.2f);
  EXPECT_EQ(f.breath, 0.3f);
  EXPECT_EQ(f.bend, -0.5f);
  EXPECT_EQ(f.pedal, 0.25f);
  EXPECT_EQ(f.pedal_latch, 0.75f);
  EXPECT_EQ(f.form, 0.4f);  // plain, not smoothed
  EXPECT_EQ(f.exciter.mallet_flam, 12.0f);
  EXPECT_EQ(f.exciter.level, 1.5f);
  EXPECT_EQ(f.exciter.hardness, 0.5f);
  EXPECT_EQ(f.env1[kEnvAttack], 0.005f);
  EXPECT_EQ(f.env2[kEnvRelease], 0.2f);
  EXPECT_EQ(f.lfo1_rate, 0.5f);
  EXPECT_EQ(f.lfo2_rate, 2.0f);
}

TEST_F(FrameFixture, SlotsCarrySmoothedAmountsAndEncodedRoutes) {
  dravik::ModSlotParams& s = params->mod_slots[2];
  // The jump to 0 fixes the start of the glide, so the first frame holds exactly one step: 0.96 /
  // 960 = 0.001.
  s.amt.set_plain(0.0f, 0.0f);
  s.amt.set_plain(0.96f, kRate);
  s.dst.set_plain(0);
  s.via.set_plain(0);
  s.src.set_plain(dravik::enum_index(dravik::ModSource::PedalLatch));
  s.flip.set_plain(true);
  params->mod_slots[5].via.set_plain(1);
  params->mod_slots[5].dst.set_plain(32);
  const ParamFrame f = frame();
  EXPECT_NEAR(f.slots[2].amount, 0.001f, 1e-7f);  // one step of a 960-sample glide
  EXPECT_EQ(f.slots[2].destination, 0);
  // The via choice is stored one lower than the parameter: 1 becomes 0, and 0, meaning no via,
  // becomes 255. Destinations are carried over unshifted, as the 0 and 32 here show.
  EXPECT_EQ(f.slots[2].via, 255);
  EXPECT_EQ(f.slots[2].source, 12);
  EXPECT_TRUE(f.slots[2].flip);
  EXPECT_FALSE(f.slots[2].bypass);
  EXPECT_EQ(f.slots[5].via, 0);
  EXPECT_EQ(f.slots[5].destination, 32);
}

// Sync index, tempo, expected Hz: (tempo / 60) / beats.
TEST_F(FrameFixture, TempoSyncedRates) {
  TolvarParams& p = *params;
  struct Case {
    int32_t sync;
    float tempo;
    float hz;
  };
  // Index 5 is one beat, so 120 BPM gives 2 / 1 = 2 Hz; index 1 is 16 beats, 2 / 16 = 0.125 Hz;
  // index 12 is an eighth of a beat, 2.5 / 0.125 = 20 Hz. A tempo that is not a number counts as
  // 120.
  const Case cases[] = {{5, 120.0f, 2.0f},  {1, 120.0f, 0.125f}, {8, 90.0f, 3.0f},
                        {6, 120.0f, 3.0f},  {12, 150.0f, 20.0f}, {5, NAN, 2.0f}};
  for (const Case& c : cases) {
    tempo = c.tempo;
    p.lfo1.sync.set_plain(c.sync);
    p.fx_params.chorus.sync.set_plain(c.sync);
    p.fx_params.flanger.sync.set_plain(c.sync);
    const ParamFrame f = frame();
    EXPECT_FLOAT_EQ(f.lfo1_rate, c.hz) << c.sync << " at " << c.tempo;
    EXPECT_FLOAT_EQ(f.fx.chorus_rate, c.hz) << c.sync;
    EXPECT_FLOAT_EQ(f.fx.flanger_rate, c.hz) << c.sync;
    EXPECT_EQ(f.lfo2_rate, 2.0f);  // LFO 2 stays free
  }
  // "Hz" keeps the smoothed free rates.
  p.lfo1.sync.set_plain(0);
  p.fx_params.chorus.sync.set_plain(0);
  p.fx_params.flanger.sync.set_plain(0);
  p.lfo1.rate.set_plain(3.0f, 0.0f);
  const ParamFrame f = frame();
  EXPECT_EQ(f.lfo1_rate, 3.0f);
  EXPECT_EQ(f.fx.chorus_rate, 0.8f);
  EXPECT_EQ(f.fx.flanger_rate, 0.25f);
}

TEST(LfoRate, SyncOnlyWhereTheLfoOffersIt) {
  dravik::LfoParams bare(dravik::lfo_params_new("LFO 3", 1.5f, 0));
  dravik::LfoParams synced(dravik::lfo_with_sync(dravik::lfo_params_new("LFO 4", 1.5f, 0)));
  bare.sync.set_plain(5);
  // The sync value is set but has no effect, because this LFO was built without the sync option.
  EXPECT_EQ(lfo_rate(bare, 120.0f), 1.5f);
  synced.sync.set_plain(5);
  EXPECT_EQ(lfo_rate(synced, 120.0f), 2.0f);
  synced.sync.set_plain(0);
  EXPECT_EQ(lfo_rate(synced, 120.0f), 1.5f);
  // The rate smoother advances either way.
  synced.rate.set_plain(3.0f, kRate);
  synced.sync.set_plain(5);
  const int32_t left = synced.rate.smoother.steps_left();
  // The result is dropped; the call matters for its side effect. A synced LFO ignores the free
  // rate but still steps its smoother, so the glide keeps its timing.
  lfo_rate(synced, 120.0f);
  EXPECT_EQ(synced.rate.smoother.steps_left(), left - 1);
}

TEST_F(FrameFixture, DelayTimeFollowsTheTempoWhenSynced) {
  dravik::DelayParams& d = params->fx_params.delay;
  struct Case {
    int32_t sync;
    float tempo;
    float seconds;
  };
  // 60 * beats / tempo, clamped to 0.02..2 s.
  const Case cases[] = {{5, 120.0f, 0.5f}, {7, 120.0f, 0.375f}, {12, 120.0f, 0.0625f},
                        {1, 120.0f, 2.0f}, {4, 30.0f, 2.0f},    {5, 0.0f, 2.0f}};
  for (const Case& c : cases) {
    tempo = c.tempo;
    d.sync.set_plain(c.sync);
    // Index 1 is 16 beats, 8 s at 120 BPM, and is cut to 2 s. A tempo of 0 also ends at the upper
    // bound instead of giving an infinite time.
    EXPECT_FLOAT_EQ(frame().fx.delay_time, c.seconds) << c.sync << " at " << c.tempo;
  }
  d.sync.set_plain(0);
  d.time.set_plain(1.25f, 0.0f);
  EXPECT_EQ(frame().fx.delay_time, 1.25f);
}

// Field names are the effect parameter identifiers without "fx_": each float field must carry the
// value of the parameter with that identifier.
TEST_F(FrameFixture, EffectFloatsComeFromTheParametersOfTheSameName) {
// Builds the identifier text and the member pointer from one word, so the two cannot disagree.
#define FIELD(name) {#name, &dravik::FxValues::name}
  const std::pair<const char*, float dravik::FxValues::*> fields[] = {
      FIELD(dist_drive),    FIELD(dist_tone),     FIELD(dist_mix),      FIELD(dist_bias),     FIELD(dist_lcut),
      FIELD(dist_pres),     FIELD(dist_xover),    FIELD(dist_keep),     FIELD(chorus_rate),   FIELD(chorus_depth),
      FIELD(chorus_delay),  FIELD(chorus_mix),    FIELD(chorus_spread), FIELD(chorus_phase),  FIELD(chorus_tone),
      FIELD(chorus_drift),  FIELD(delay_time),    FIELD(delay_fb),      FIELD(delay_mix),     FIELD(delay_lcut),
      FIELD(delay_hcut),    FIELD(reverb_size),   FIELD(reverb_damp),   FIELD(reverb_width),  FIELD(reverb_mix),
      FIELD(flanger_rate),  FIELD(flanger_depth), FIELD(flanger_delay), FIELD(flanger_fb),    FIELD(flanger_mix),
      FIELD(flanger_phase), FIELD(flanger_damp),  FIELD(filter_cutoff), FIELD(filter_res),    FIELD(filter_mix),
      FIELD(eq_lcut),       FIELD(eq_lfreq),      FIELD(eq_lgain),      FIELD(eq_mfreq),      FIELD(eq_mgain),
      FIELD(eq_mq),         FIELD(eq_hfreq),      FIELD(eq_hgain),      FIELD(eq_hcut),       FIELD(eq_mix),
      FIELD(rotary_dist),   FIELD(rotary_spread), FIELD(rotary_bal),    FIELD(rotary_mix)};
#undef FIELD
  // A field missing from the table would otherwise go unchecked without any failure.
  ASSERT_EQ(std::size(fields), 49u);

  // At the defaults the frame holds the Init record itself.
  EXPECT_EQ(frame().fx, dravik::FxValues{});

  std::vector<host::FloatParam*> ps;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    host::FloatParam* p = find_float(std::string("fx_") + fields[i].first);
    ASSERT_NE(p, nullptr) << fields[i].first;
    // A distinct value for every field, set at rest.
    p->set_normalized(0.1f + 0.8f * static_cast<float>(i) / 49.0f, 0.0f);
    // Entry i here belongs to fields[i]; the final loop relies on that shared order.
    ps.push_back(p);
  }
  const ParamFrame f = frame();
  // Comparing with the plain value holds only because the parameters were set at rest; during a
  // glide the frame would carry the smoothed value.
  for (std::size_t i = 0; i < ps.size(); ++i) EXPECT_EQ(f.fx.*fields[i].second, ps[i]->value()) << fields[i].first;
}

TEST_F(FrameFixture, EffectSelectorBytes) {
  dravik::FxParams& fx = params->fx_params;
  fx.rotary.speed.set_plain(0);
  fx.rotary.brake.set_plain(true);
  fx.chorus.voices.set_plain(4);
  fx.filter.mode.set_plain(3);
  fx.delay.type.set_plain(2);
  fx.dist.shape.set_plain(2);
  fx.reverb.type.set_plain(1);
  fx.chorus.shape.set_plain(1);
  ParamFrame f = frame();
  EXPECT_EQ(f.fx.rotary_speed, 0);
  EXPECT_EQ(f.fx.rotary_brake, 1);
  EXPECT_EQ(f.fx.chorus_voices, 4);
  EXPECT_EQ(f.fx.filter_mode, 3);
  EXPECT_EQ(f.fx.delay_type, 2);
  EXPECT_EQ(f.fx.dist_shape, 2);
  EXPECT_EQ(f.fx.reverb_type, 1);
  EXPECT_EQ(f.fx.chorus_shape, 1);
  // The chorus shape is 1 while the flanger's was left alone, so a mix-up between the two would
  // show.
  EXPECT_EQ(f.fx.flanger_shape, 0);

  // A second set of values shows that the bytes follow the parameters and that a cleared brake
  // returns to 0.
  fx.rotary.speed.set_plain(2);
  fx.rotary.brake.set_plain(false);
  fx.dist.shape.set_plain(0);
  fx.reverb.type.set_plain(2);
  f = frame();
  EXPECT_EQ(f.fx.rotary_speed, 2);
  EXPECT_EQ(f.fx.rotary_brake, 0);
  EXPECT_EQ(f.fx.dist_shape, 0);
  EXPECT_EQ(f.fx.reverb_type, 2);
}

TEST(BlockCoeffs, ValuesAt44100) {
  const BlockCoeffs b = make_block_coeffs(44100.0f, 0.05f, 97.0f);
  EXPECT_EQ(b.samples_150ms, 6615u);
  EXPECT_FLOAT_EQ(b.inv_samples_3ms, 1.0f / 132.3f);
  // 46.05 is 20 * ln 10, so the factor falls to 1e-20 over 20 s.
  EXPECT_NEAR(b.decay_20s, std::exp(-46.051704 / (20.0 * 44100.0)), 1e-7);
  EXPECT_NEAR(b.decay_200ms, std::exp(-1.0 / (0.2 * 44100.0)), 1e-7);
  // Smoothing coefficients are the share moved towards the target per sample, one minus the
  // exponential, whereas the decay values are the share kept.
  EXPECT_NEAR(b.smooth_30ms, 1.0 - std::exp(-1.0 / (0.03 * 44100.0)), 1e-7);
  // The 16 in the exponent makes this a factor per 16 samples, not per sample; the glide
  // coefficient below is the same. Here it is about 0.886.
  EXPECT_NEAR(b.fade_3ms, std::exp(-16.0 / 132.3), 1e-6);
  EXPECT_NEAR(b.glide_coeff, std::exp(-16.0 / (0.05 * 44100.0)), 1e-6);
  EXPECT_EQ(b.gain_smooth, b.smooth_5ms);
  EXPECT_NEAR(b.meter_decay, std::exp(-1.0 / (0.5 * 44100.0)), 1e-7);
  EXPECT_EQ(b.tempo, 97.0f);
  // A zero glide time counts as 0.1 ms; no sample rate gives no meter fall and no 150 ms count.
  EXPECT_NEAR(make_block_coeffs(44100.0f, 0.0f, 120.0f).glide_coeff, std::exp(-16.0 / 4.41), 1e-6);
  EXPECT_EQ(make_block_coeffs(0.0f, 0.05f, 120.0f).meter_decay, 0.0f);
  EXPECT_EQ(make_block_coeffs(NAN, 0.05f, 120.0f).samples_150ms, 0u);
  EXPECT_EQ(make_block_coeffs(-48000.0f, 0.05f, 120.0f).samples_150ms, 0u);
  // 1e12 * 0.15 is far beyond 32 bits, so the count stops at the largest value instead of
  // wrapping. The cases above give 0 for rates that are negative or not a number.
  EXPECT_EQ(make_block_coeffs(1e12f, 0.05f, 120.0f).samples_150ms, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace tolvar
