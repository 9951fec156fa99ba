/*
 * Drives a voice's modulation one sample at a time and checks it against values worked out by hand
 * or by a plain reference formula. Envelopes and LFOs are stepped alone first; voice_mod_step then
 * advances both kinds inside a Voice and returns them beside the note's values and the frame's
 * controllers as one array indexed by ModSource. The matrix turns that array into offsets per
 * destination, using routes built from the slots. make_mod_tick prepares what the voices share for
 * a sample: increments, delays and routes. Where a result must not depend on rounding, the bits
 * are compared instead of a tolerance.
 */
#include "src/engine/voice_mod.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "src/params/params.hpp"

namespace tolvar {
namespace {

// At this rate 10 ms is exactly 480 samples and a 375 Hz cycle exactly 128, which is what lets
// many checks below compare for equality.
constexpr float kRate = 48000.0f;
using dravik::ModSource;
using dravik::enum_index;

// Samples until the envelope leaves `stage` (the call that changes the stage counts).
int samples_in_stage(ModEnvelope& env, uint8_t stage, bool released, float a, float d, float s, float r) {
  // Stays 0 when the envelope is not in the given stage to begin with.
  int n = 0;
  // The cap ends the loop for a stage that never finishes, so the caller's count check fails
  // instead of the test hanging.
  while (env.stage == stage && n < 10'000'000) {
    mod_envelope_step(env, released, a, d, s, r, kRate);
    ++n;
  }
  return n;
}

TEST(ModEnvelope, StagesTakeTheirTimes) {
  ModEnvelope env{0.0f, kEnvStageAttack};
  // Attack 10 ms: 480 samples of 1/480 each (float accumulation may need one more).
  const int attack = samples_in_stage(env, kEnvStageAttack, false, 0.01f, 0.1f, 0.5f, 0.2f);
  EXPECT_NEAR(attack, 480, 1);
  // The level must land on 1 itself, not just near it: the accumulated steps of 1/480 rarely add
  // up to it, so the end of the attack has to set it.
  EXPECT_EQ(env.level, 1.0f);
  EXPECT_EQ(env.stage, kEnvStageDecay);
  // Decay runs from 1 toward S at (1 - S) per decay time: 1 -> 0.5 in 100 ms.
  const int decay = samples_in_stage(env, kEnvStageDecay, false, 0.01f, 0.1f, 0.5f, 0.2f);
  EXPECT_NEAR(decay, 4800, 1);
  EXPECT_EQ(env.level, 0.5f);
  // With the gate still held, further samples must not carry the envelope past Sustain.
  for (int i = 0; i < 100; ++i) mod_envelope_step(env, false, 0.01f, 0.1f, 0.5f, 0.2f, kRate);
  EXPECT_EQ(env.stage, kEnvStageSustain);
  // Sustain follows a moving sustain level.
  mod_envelope_step(env, false, 0.01f, 0.1f, 0.25f, 0.2f, kRate);
  EXPECT_EQ(env.level, 0.25f);
  // Release falls at 1 per release time: 0.25 -> 0 in 50 ms, then Idle at 0.
  mod_envelope_step(env, true, 0.01f, 0.1f, 0.25f, 0.2f, kRate);
  EXPECT_EQ(env.stage, kEnvStageRelease);
  // The 1 is the step above, which both entered Release and took the first fall. From 0.25, at a
  // full-scale time of 0.2 s, the way to 0 is 0.25 * 9600 = 2400 samples.
  const int release = 1 + samples_in_stage(env, kEnvStageRelease, true, 0.01f, 0.1f, 0.25f, 0.2f);
  EXPECT_NEAR(release, 2400, 1);
  EXPECT_EQ(env.stage, kEnvStageIdle);
  EXPECT_EQ(env.level, 0.0f);
  // Idle stays silent, released or not; only a trigger leaves it.
  mod_envelope_step(env, false, 0.01f, 0.1f, 0.25f, 0.2f, kRate);
  EXPECT_EQ(env.stage, kEnvStageIdle);
  EXPECT_EQ(env.level, 0.0f);
}

TEST(ModEnvelope, ZeroTimesCountAsATenthOfAMillisecond) {
  ModEnvelope env{0.0f, kEnvStageAttack};
  // A tenth of a millisecond is 4.8 samples, so each step adds 1/4.8, about 0.208. Four steps
  // reach about 0.833, and the fifth would pass 1 and is held there.
  for (int i = 1; i <= 4; ++i) {
    mod_envelope_step(env, false, 0.0f, 0.0f, 0.0f, 0.0f, kRate);
    EXPECT_LT(env.level, 1.0f) << i;
  }
  mod_envelope_step(env, false, 0.0f, 0.0f, 0.0f, 0.0f, kRate);
  EXPECT_EQ(env.level, 1.0f);  // 5th sample at 48 kHz
  EXPECT_EQ(env.stage, kEnvStageDecay);
  int decay = 0;
  while (env.stage == kEnvStageDecay) {
    mod_envelope_step(env, false, 0.0f, 0.0f, 0.0f, 0.0f, kRate);
    ++decay;
  }
  // With sustain 0 the decay covers the whole range at the same 0.208 per sample: about 0.167 is
  // left after four steps and the fifth stops at 0.
  EXPECT_EQ(decay, 5);
  EXPECT_EQ(env.level, 0.0f);
}

TEST(ModEnvelope, SustainEdgesAndEarlyRelease) {
  // Sustain 1: the decay's step is 0, so its first sample goes to Sustain.
  ModEnvelope full{1.0f, kEnvStageDecay};
  mod_envelope_step(full, false, 0.01f, 0.5f, 1.0f, 0.2f, kRate);
  EXPECT_EQ(full.stage, kEnvStageSustain);
  EXPECT_EQ(full.level, 1.0f);
  // Above 1 counts as 1, not a number as 0.
  ModEnvelope over{0.7f, kEnvStageSustain};
  mod_envelope_step(over, false, 0.01f, 0.5f, 1.5f, 0.2f, kRate);
  EXPECT_EQ(over.level, 1.0f);
  mod_envelope_step(over, false, 0.01f, 0.5f, NAN, 0.2f, kRate);
  EXPECT_EQ(over.level, 0.0f);

  // Releasing during the attack starts the release from the level reached, in the same sample.
  ModEnvelope env{0.0f, kEnvStageAttack};
  for (int i = 0; i < 240; ++i) mod_envelope_step(env, false, 0.01f, 0.1f, 0.5f, 0.1f, kRate);
  const float reached = env.level;
  // 240 of the 480 attack samples have run, so the level is about half.
  EXPECT_NEAR(reached, 0.5f, 1e-4f);
  mod_envelope_step(env, true, 0.01f, 0.1f, 0.5f, 0.1f, kRate);
  EXPECT_EQ(env.stage, kEnvStageRelease);
  // The release step is 1/4800 for 0.1 s whatever level it starts from, so a release from 0.5
  // takes only half the release time.
  EXPECT_FLOAT_EQ(env.level, reached - 1.0f / 4800.0f);
}

// Phase p of a cycle, as the LFO reads it.
uint64_t phase_at(double p) { return static_cast<uint64_t>(p * 0x1.0p64); }

// The twelve edge values in three positions give 1728 combinations. Comparing bits also tells -0
// from 0, which an ordinary comparison would let through.
TEST(ModEnvelope, IncrementsMatchTheFmaxFminFormForEveryEdgeValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {nan, -inf, -1.0f, -0.0f, 0.0f, 0.00005f, 0.0001f, 0.5f, 1.0f, 2.0f, 48000.0f, inf};
  auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
  for (const float a : values) {
    for (const float s : values) {
      for (const float rate : values) {
        // fmax returns its other argument when one is not a number, so such a rate counts as 1 and
        // dt is 1. An infinite rate gives dt 0, which makes the attack, decay and release
        // increments 0.
        const float dt = 1.0f / std::fmax(rate, 1.0f);
        // The comparison is false for not-a-number and for -0, so both give a positive 0 here.
        const float sus = s > 0.0f ? std::fmin(s, 1.0f) : 0.0f;
        // The same value serves as attack, decay and release time, which keeps the loops to three
        // levels while each time still meets every edge value.
        const EnvIncrements e = env_increments(a, a, s, a, rate);
        ASSERT_EQ(bits(e.attack), bits(dt / std::fmax(a, 0.0001f))) << a << " " << rate;
        ASSERT_EQ(bits(e.decay), bits(dt * (1.0f - sus) / std::fmax(a, 0.0001f))) << a << " " << s << " " << rate;
        ASSERT_EQ(bits(e.sustain), bits(sus)) << s;
        ASSERT_EQ(bits(e.release), bits(dt / std::fmax(a, 0.0001f)));
      }
    }
  }
}

TEST(Lfo, ShapesOverOneCycle) {
  struct Case {
    dravik::LfoShape shape;
    double p;
    float out;
  };
  // The triangle rises from -1 to 1 over the first half and falls back over the second, so at
  // 0.875 it is 1 - 4 * 0.375 = -0.5. The square is still high at 0.4999 and already low at 0.5:
  // the midpoint belongs to the second half.
  const Case cases[] = {
      {dravik::LfoShape::Sine, 0.0, 0.0f},     {dravik::LfoShape::Sine, 0.25, 1.0f},
      {dravik::LfoShape::Sine, 0.75, -1.0f},   {dravik::LfoShape::Tri, 0.0, -1.0f},
      {dravik::LfoShape::Tri, 0.25, 0.0f},     {dravik::LfoShape::Tri, 0.5, 1.0f},
      {dravik::LfoShape::Tri, 0.875, -0.5f},   {dravik::LfoShape::Saw, 0.0, -1.0f},
      {dravik::LfoShape::Saw, 0.75, 0.5f},     {dravik::LfoShape::Rsaw, 0.0, 1.0f},
      {dravik::LfoShape::Rsaw, 0.75, -0.5f},   {dravik::LfoShape::Square, 0.0, 1.0f},
      {dravik::LfoShape::Square, 0.4999, 1.0f}, {dravik::LfoShape::Square, 0.5, -1.0f},
  };
  for (const Case& c : cases) {
    // The three values are phase, held value and seed. An increment of 0 in the next call leaves
    // the phase where it is, so the shape is read exactly at p.
    VoiceLfo lfo{phase_at(c.p), 0.0f, 1};
    EXPECT_NEAR(lfo_step(lfo, uint64_t{0}, static_cast<uint8_t>(c.shape)), c.out, 1e-6f)
        << static_cast<int>(c.shape) << " at " << c.p;
  }
}

TEST(Lfo, RateSetsThePhaseIncrement) {
  // The phase is a fraction of a cycle scaled to 2^64, so the overflow of the unsigned addition is
  // the end of the cycle and needs no explicit wrap.
  EXPECT_EQ(lfo_increment(1000.0f, kRate), static_cast<uint64_t>(1000.0 / 48000.0 * 0x1.0p64));
  // 0, negative and not-a-number rates freeze the phase; a rate at or above the sample rate
  // saturates.
  EXPECT_EQ(lfo_increment(0.0f, kRate), 0u);
  EXPECT_EQ(lfo_increment(-3.0f, kRate), 0u);
  EXPECT_EQ(lfo_increment(NAN, kRate), 0u);
  // One full cycle per sample would be 2^64, one more than the type can hold, hence the largest
  // value instead.
  EXPECT_EQ(lfo_increment(kRate, kRate), UINT64_MAX);
  // A sample rate of 0 ends at the same limit, so the division by it never reaches the integer
  // conversion as an infinity.
  EXPECT_EQ(lfo_increment(5.0f, 0.0f), UINT64_MAX);

  // A 375 Hz saw at 48 kHz (2^-7 of a cycle per sample) rises by 2/128 per sample and wraps
  // every 128 samples.
  VoiceLfo lfo{};
  const uint64_t inc = lfo_increment(375.0f, kRate);
  EXPECT_EQ(inc, uint64_t{1} << 57);
  const auto saw = static_cast<uint8_t>(dravik::LfoShape::Saw);
  // The step advances the phase before reading it, so the first call already gives -1 + 1/64.
  // Every value is a multiple of 1/64 and exact in a float, which allows the equality.
  for (int i = 1; i < 128; ++i) ASSERT_EQ(lfo_step(lfo, inc, saw), -1.0f + static_cast<float>(i) / 64.0f) << i;
  EXPECT_EQ(lfo_step(lfo, inc, saw), -1.0f);

  VoiceLfo frozen{phase_at(0.3), 0.0f, 1};
  // This overload takes a rate in Hz and works out the increment itself; a negative rate must
  // freeze the phase here as well.
  for (int i = 0; i < 10; ++i) lfo_step(frozen, -5.0f, saw, kRate);
  EXPECT_EQ(frozen.phase, phase_at(0.3));
}

TEST(Lfo, SampleAndHoldDrawsOncePerCompletedCycle) {
  const auto sh = static_cast<uint8_t>(dravik::LfoShape::SampleHold);
  // The held value starts at 0.125 so that the first cycle, before any draw, has a recognisable
  // output.
  VoiceLfo lfo{0, 0.125f, 0x12345678};
  const uint64_t inc = lfo_increment(375.0f, kRate);  // a cycle every 128 samples
  uint32_t seed = 0x12345678;
  float expect = 0.125f;
  int changes = 0;
  for (int i = 1; i <= 320; ++i) {
    const float out = lfo_step(lfo, inc, sh);
    // The phase wraps at samples 128 and 256. The run stops at 320, halfway through the third
    // cycle, so there are two draws.
    if (i % 128 == 0) {
      // The reference draw is a 32-bit xorshift whose result, read as a signed number and divided
      // by 2^31, lies between -1 and 1. Xorshift turns 0 into 0, so a seed of 0 would never give
      // another value.
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      expect = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
      ++changes;
    }
    ASSERT_EQ(out, expect) << i;
  }
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(lfo.seed, seed);
  // Cycles completed under another shape leave the held value and the seed alone.
  VoiceLfo other{0, 0.125f, 0x12345678};
  // 320 samples complete two cycles, so a draw made under any shape would show in both fields.
  for (int i = 0; i < 320; ++i) lfo_step(other, inc, static_cast<uint8_t>(dravik::LfoShape::Sine));
  EXPECT_EQ(other.held, 0.125f);
  EXPECT_EQ(other.seed, 0x12345678u);
}

TEST(Lfo, DelayKeepsItSilentThenFadesIn) {
  // d = 1 s: silent until 1 s, half at 1.25 s, full from 1.5 s.
  EXPECT_EQ(lfo_delay_gain(1.0f, 0, kRate), 0.0f);
  EXPECT_EQ(lfo_delay_gain(1.0f, 48000, kRate), 0.0f);
  // The fade lasts half the delay: 60000 samples are 1.25 s, and (1.25 - 1) / 0.5 = 0.5.
  EXPECT_FLOAT_EQ(lfo_delay_gain(1.0f, 60000, kRate), 0.5f);
  EXPECT_EQ(lfo_delay_gain(1.0f, 72000, kRate), 1.0f);
  // An age stuck at its largest value still means full depth.
  EXPECT_EQ(lfo_delay_gain(1.0f, UINT32_MAX, kRate), 1.0f);
  // Without a delay the gain is full from the first sample, with no 0 / 0 from the zero-length
  // fade.
  EXPECT_EQ(lfo_delay_gain(0.0f, 0, kRate), 1.0f);
}

ParamFrame test_frame() {
  ParamFrame f;
  f.sample_rate = kRate;
  // The order is attack, decay, sustain, release in seconds, with sustain as a level. The second
  // envelope's zero times run at the 0.1 ms minimum.
  f.env1 = {0.01f, 0.1f, 0.5f, 0.2f};
  f.env2 = {0.0f, 0.0f, 1.0f, 0.0f};
  f.lfo1_shape = static_cast<uint8_t>(dravik::LfoShape::Square);
  f.lfo2_shape = static_cast<uint8_t>(dravik::LfoShape::Saw);
  // Each controller has a value of its own, so a source read from the wrong field shows up in the
  // checks.
  f.mod_wheel = 0.1f;
  f.bend = -0.2f;
  f.aftertouch = 0.3f;
  f.breath = 0.4f;
  f.pedal = 0.5f;
  f.pedal_latch = 0.6f;
  return f;
}

// The frame's envelope increments; both LFO phases frozen, no delays.
ModTick frozen_lfo_tick(const ParamFrame& f) {
  // Increments, delays and the routed flags keep their defaults; a test that needs a moving or
  // delayed LFO sets them on the returned tick.
  ModTick t;
  t.env1 = env_increments(f.env1, f.sample_rate);
  t.env2 = env_increments(f.env2, f.sample_rate);
  return t;
}

// A voice as its trigger leaves the modulation state, with the given note values.
Voice triggered_voice(uint8_t note, float velocity, float random) {
  Voice v(0);
  v.active = true;
  // A voice whose gate is off would start releasing at its first step instead of attacking.
  v.gate = true;
  v.note = note;
  v.velocity = velocity;
  v.random = random;
  v.env1 = {0.0f, kEnvStageAttack};
  v.env2 = {0.0f, kEnvStageAttack};
  return v;
}

TEST(VoiceMod, StepGivesTheThirteenSourcesInOrder) {
  const ParamFrame f = test_frame();
  Voice m = triggered_voice(72, 0.8f, -0.375f);
  const ModTick tick = frozen_lfo_tick(f);  // both phases stay at 0
  const ModSourceValues v = voice_mod_step(m, f, tick);
  EXPECT_FLOAT_EQ(v[enum_index(ModSource::Env1)], 1.0f / 480.0f);
  // The zero attack time counts as 0.1 ms, so the first step is 1/4.8.
  EXPECT_FLOAT_EQ(v[enum_index(ModSource::Env2)], 0.20833333f);
  EXPECT_EQ(v[enum_index(ModSource::Lfo1)], 1.0f);   // square at phase 0
  EXPECT_EQ(v[enum_index(ModSource::Lfo2)], -1.0f);  // saw at phase 0
  EXPECT_EQ(v[enum_index(ModSource::Velocity)], 0.8f);
  // Key track is the distance from note 60 in units of 60 semitones: (72 - 60) / 60 = 0.2.
  EXPECT_FLOAT_EQ(v[enum_index(ModSource::KeyTrack)], 0.2f);
  EXPECT_EQ(v[enum_index(ModSource::ModWheel)], 0.1f);
  EXPECT_EQ(v[enum_index(ModSource::PitchBend)], -0.2f);
  EXPECT_EQ(v[enum_index(ModSource::Aftertouch)], 0.3f);
  EXPECT_EQ(v[enum_index(ModSource::Random)], -0.375f);
  EXPECT_EQ(v[enum_index(ModSource::Breath)], 0.4f);
  EXPECT_EQ(v[enum_index(ModSource::Pedal)], 0.5f);
  EXPECT_EQ(v[enum_index(ModSource::PedalLatch)], 0.6f);
  EXPECT_EQ(m.age_samples, 1u);

  // Gate off releases both envelopes from where they stand.
  voice_mod_step(m, f, tick);
  const float before = m.env1.level;
  m.gate = false;
  voice_mod_step(m, f, tick);
  EXPECT_EQ(m.env1.stage, kEnvStageRelease);
  // The 200 ms release is 9600 samples, and the first fall comes in the same sample that sees the
  // gate go off.
  EXPECT_FLOAT_EQ(m.env1.level, before - 1.0f / 9600.0f);
  EXPECT_EQ(m.env2.stage, kEnvStageRelease);
  EXPECT_FLOAT_EQ(m.env2.level, 2.0f / 4.8f - 1.0f / 4.8f);  // two attack steps, one release step

  // The age saturates.
  m.age_samples = UINT32_MAX;
  // Wrapping to 0 instead would make a delayed LFO fall silent again in a very long note.
  voice_mod_step(m, f, tick);
  EXPECT_EQ(m.age_samples, UINT32_MAX);
}

TEST(VoiceMod, LfoValuesNoRouteReadsAreLeftOutWhileTheirPhasesRun) {
  ParamFrame f = test_frame();
  f.lfo1_shape = static_cast<uint8_t>(dravik::LfoShape::SampleHold);
  f.lfo2_shape = static_cast<uint8_t>(dravik::LfoShape::Sine);
  ModTick tick = frozen_lfo_tick(f);
  // Adding 2^60 sixteen times wraps the 64-bit phase, so the 40 samples below contain two draws.
  tick.increment1 = uint64_t{1} << 60;  // a cycle every 16 samples: the held value changes
  tick.increment2 = uint64_t{1} << 58;
  Voice all = triggered_voice(60, 0.5f, 0.25f);
  // The copies begin with the same seed and phases, so any difference later comes from the way
  // they are stepped.
  Voice unread = all;
  Voice routed = all;
  ModTick routed_tick = tick;
  routed_tick.lfo1_routed = true;
  for (int i = 0; i < 40; ++i) {
    const ModSourceValues a = voice_mod_step(all, f, tick);
    // The last argument set to false leaves out LFO values unless the tick marks that LFO as
    // routed; the call above, without it, computes both.
    const ModSourceValues u = voice_mod_step(unread, f, tick, false);
    const ModSourceValues r = voice_mod_step(routed, f, routed_tick, false);
    EXPECT_EQ(u[enum_index(ModSource::Lfo1)], 0.0f);
    EXPECT_EQ(u[enum_index(ModSource::Lfo2)], 0.0f);
    EXPECT_EQ(r[enum_index(ModSource::Lfo1)], a[enum_index(ModSource::Lfo1)]) << i;
    EXPECT_EQ(r[enum_index(ModSource::Lfo2)], 0.0f);
    EXPECT_EQ(u[enum_index(ModSource::Env1)], a[enum_index(ModSource::Env1)]);
    // The state has to advance even when nobody reads it, or a route switched on later would find
    // the LFO at a different point of its cycle.
    ASSERT_EQ(unread.lfo1.phase, all.lfo1.phase);
    ASSERT_EQ(unread.lfo1.seed, all.lfo1.seed);
    ASSERT_EQ(unread.lfo1.held, all.lfo1.held);
    ASSERT_EQ(unread.lfo2.phase, all.lfo2.phase);
  }
  // Makes sure the comparisons of held values were not simply between zeros.
  EXPECT_NE(all.lfo1.held, 0.0f);

  // A tick finds the routes that read each LFO, as source or as via.
  dravik::SlotSnapshots slots{};
  slots[0] = dravik::SlotSnapshot{};
  slots[0].source = static_cast<uint8_t>(ModSource::ModWheel);
  slots[0].via = static_cast<uint8_t>(ModSource::Lfo2);
  slots[0].destination = static_cast<uint8_t>(dravik::ModDestination::Pitch);
  slots[0].amount = 0.5f;
  const MatrixRoutes routes = matrix_routes(slots);
  EXPECT_FALSE(routes_read(routes, ModSource::Lfo1));
  EXPECT_TRUE(routes_read(routes, ModSource::Lfo2));
  EXPECT_TRUE(routes_read(routes, ModSource::ModWheel));
}

TEST(VoiceMod, KeyTrackSpansFiveOctavesEachWay) {
  EXPECT_EQ(key_track_value(0), -1.0f);
  EXPECT_EQ(key_track_value(60), 0.0f);
  EXPECT_EQ(key_track_value(90), 0.5f);
  EXPECT_EQ(key_track_value(120), 1.0f);
  EXPECT_EQ(key_track_value(127), 1.0f);
  EXPECT_EQ(key_track_value(255), 1.0f);
  // The table the voices read holds the same bits, worked out at run time here.
  for (int n = 0; n < 256; ++n) {
    // volatile keeps the compiler from folding the arithmetic, so the table is compared with a
    // division really made at run time.
    volatile float note = static_cast<float>(n);
    const float k = (note - 60.0f) / 60.0f;
    const float expected = k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
    EXPECT_EQ(std::bit_cast<uint32_t>(kKeyTrack[static_cast<std::size_t>(n)]), std::bit_cast<uint32_t>(expected)) << n;
  }
}

TEST(VoiceMod, DelayedLfoUsesTheAgeBeforeThisSample) {
  const ParamFrame f = test_frame();
  Voice m = triggered_voice(60, 1.0f, 0.0f);
  ModTick tick = frozen_lfo_tick(f);
  tick.delay1 = 0.001f;  // 48 samples silent, full after 72
  for (uint32_t age = 0; age < 100; ++age) {
    const float out = voice_mod_step(m, f, tick)[enum_index(ModSource::Lfo1)];
    // The square at a frozen phase of 0 is a constant 1, so the output is the delay gain itself.
    // At age 60 it is (0.00125 - 0.001) / 0.0005 = 0.5. Using the age after the increment would
    // shift the fade by one sample, about 0.04, far beyond the tolerance.
    const float expect = std::clamp((static_cast<float>(age) / kRate - 0.001f) / 0.0005f, 0.0f, 1.0f);
    ASSERT_NEAR(out, expect, 1e-4f) << age;
  }
}

TEST(VoiceMod, TickTakesTheFrameAndTheDelayParameters) {
  auto params = std::make_unique<TolvarParams>();
  params->lfo2.delay.set_plain(0.75f, 0.0f);
  ParamFrame f = test_frame();
  f.lfo1_rate = 2.0f;
  f.lfo2_rate = 0.5f;
  // The fields are amount, destination, via, source, flip and bypass.
  f.slots[1] = {0.5f, 3, dravik::kNoSource, 2, false, false};
  f.slots[6] = {0.25f, 1, 4, 0, true, false};
  f.slots[7] = {0.25f, 1, 4, 0, true, true};  // bypassed
  const ModTick t = make_mod_tick(f, *params);
  EXPECT_EQ(t.increment1, lfo_increment(2.0f, kRate));
  EXPECT_EQ(t.increment2, lfo_increment(0.5f, kRate));
  EXPECT_EQ(t.delay1, 0.0f);
  // The delays come from the parameters, not from the frame.
  EXPECT_EQ(t.delay2, 0.75f);
  EXPECT_FLOAT_EQ(t.env1.attack, 1.0f / 480.0f);       // 10 ms
  EXPECT_FLOAT_EQ(t.env1.decay, 0.5f / 4800.0f);       // (1 - 0.5) per 100 ms
  EXPECT_FLOAT_EQ(t.env1.release, 1.0f / 9600.0f);     // 200 ms
  EXPECT_FLOAT_EQ(t.env2.attack, 1.0f / 4.8f);         // 0 counts as 0.1 ms
  EXPECT_EQ(t.env2.decay, 0.0f);                       // sustain 1
  // Only slots 1 and 6 give routes, packed together in slot order: the bypassed slot and the
  // untouched ones take no place in the list.
  ASSERT_EQ(t.routes.count, 2);
  EXPECT_EQ(t.routes.routes[0].destination, 3);
  EXPECT_EQ(t.routes.routes[1].via, 4);
}

// ---- matrix ----

dravik::SlotSnapshot slot(float amount, ModSource src, uint8_t dst, uint8_t via = dravik::kNoSource,
                          bool flip = false, bool bypass = false) {
  // The snapshot stores destination and via before the source, unlike this helper's arguments.
  return {amount, dst, via, static_cast<uint8_t>(src), flip, bypass};
}

TEST(Matrix, WorkedCases) {
  ModSourceValues src{};
  src[enum_index(ModSource::Env1)] = 0.25f;
  src[enum_index(ModSource::Lfo1)] = 0.2f;
  src[enum_index(ModSource::Velocity)] = 0.8f;
  src[enum_index(ModSource::KeyTrack)] = -0.5f;
  struct Case {
    const char* what;
    dravik::SlotSnapshot s;
    float offset;
  };
  const auto via = [](ModSource s) { return static_cast<uint8_t>(s); };
  // A flip maps a unipolar x to 2x - 1 and a bipolar x to (x + 1) / 2, and the via multiplies
  // afterwards. LFO 1 at 0.2 becomes 0.6, times 0.5 is 0.3, and through velocity 0.8 it is 0.24.
  // Env 1 at 0.25 becomes -0.5.
  const Case cases[] = {
      {"plain", slot(0.5f, ModSource::Lfo1, 1), 0.1f},
      {"bipolar flip", slot(0.5f, ModSource::Lfo1, 1, dravik::kNoSource, true), 0.3f},
      {"bipolar flip and via", slot(0.5f, ModSource::Lfo1, 1, via(ModSource::Velocity), true), 0.24f},
      {"unipolar flip", slot(1.0f, ModSource::Env1, 1, dravik::kNoSource, true), -0.5f},
      {"via keeps the via's polarity", slot(1.0f, ModSource::Velocity, 1, via(ModSource::KeyTrack)), -0.4f},
      {"envelope sets the LFO's depth", slot(1.0f, ModSource::Lfo1, 1, via(ModSource::Env1)), 0.05f},
      {"negative amount", slot(-0.5f, ModSource::Velocity, 1), -0.4f},
      {"tiny amount counts", slot(0.000001f, ModSource::Velocity, 1), 0.0000008f},
      {"bypassed", slot(1.0f, ModSource::Velocity, 1, dravik::kNoSource, false, true), 0.0f},
      {"no destination", slot(1.0f, ModSource::Velocity, 0), 0.0f},
      {"zero amount", slot(0.0f, ModSource::Velocity, 1), 0.0f},
      {"infinite amount", slot(INFINITY, ModSource::Velocity, 1), 0.0f},
      {"not-a-number amount", slot(NAN, ModSource::Velocity, 1), 0.0f},
  };
  for (const Case& c : cases) {
    dravik::SlotSnapshots slots{};
    // The route sits between empty slots, which must add nothing.
    slots[3] = c.s;
    ModOffsets off;
    off.fill(7.0f);  // cleared by the evaluation
    evaluate_matrix(slots, src, off);
    EXPECT_FLOAT_EQ(off[1], c.offset) << c.what;
    float others = 0.0f;
    for (std::size_t d = 0; d < off.size(); ++d)
      if (d != 1) others += std::fabs(off[d]);
    // A not-a-number offset fails this check too, since it makes the whole sum not a number.
    EXPECT_EQ(others, 0.0f) << c.what;
  }
}

TEST(Matrix, SlotsSharingADestinationAddUp) {
  ModSourceValues src{};
  src[enum_index(ModSource::Velocity)] = 1.0f;
  src[enum_index(ModSource::ModWheel)] = 0.5f;
  dravik::SlotSnapshots slots{};
  slots[0] = slot(0.25f, ModSource::Velocity, 8);
  slots[4] = slot(0.5f, ModSource::ModWheel, 8);
  slots[7] = slot(1.0f, ModSource::ModWheel, 32);
  ModOffsets off;
  evaluate_matrix(slots, src, off);
  // 0.25 * 1 from slot 0 plus 0.5 * 0.5 from slot 4.
  EXPECT_FLOAT_EQ(off[8], 0.5f);
  EXPECT_FLOAT_EQ(off[32], 0.5f);
  EXPECT_EQ(off[0], 0.0f);
}

TEST(Matrix, PolarityOfEverySource) {
  // Flip with a source value of 0: a unipolar source gives -1, a bipolar one +0.5.
  const bool bipolar[dravik::kModSourceCount] = {false, false, true, true, false, true, false,
                                                 true,  false, true, false, false, false};
  // The table is in ModSource order: the LFOs, key track, pitch bend and the random value are
  // bipolar, the rest unipolar.
  for (uint8_t s = 0; s < dravik::kModSourceCount; ++s) {
    dravik::SlotSnapshots slots{};
    slots[0] = slot(1.0f, static_cast<ModSource>(s), 2, dravik::kNoSource, true);
    ModOffsets off;
    evaluate_matrix(slots, ModSourceValues{}, off);
    EXPECT_EQ(off[2], bipolar[s] ? 0.5f : -1.0f) << dravik::mod_source_name(s);
  }
}

// A voice evaluates only the routes to sound destinations; its offsets there must be the full
// matrix's, bit for bit, whatever the effect routes in between do, and an LFO that only effect
// routes read is not one a voice needs.
TEST(Matrix, VoiceOffsetsAreTheFullMatrixAtTheSoundDestinations) {
  ModSourceValues src{};
  // The values run from 0.37 down to -0.95 and none is 0, so each route with an amount contributes
  // and both signs occur.
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = 0.37f - 0.11f * static_cast<float>(i);
  const auto via = [](ModSource s) { return static_cast<uint8_t>(s); };
  struct Case {
    const char* what;
    dravik::SlotSnapshots slots;
    bool lfo1_for_voices;
  };
  const Case cases[] = {
      {"sound and effect routes interleaved",
       {slot(0.3f, ModSource::Lfo1, 1), slot(0.7f, ModSource::Lfo1, 10), slot(-0.2f, ModSource::Env2, 9, via(ModSource::Velocity)),
        slot(0.9f, ModSource::Random, 32, dravik::kNoSource, true), slot(0.1f, ModSource::KeyTrack, 1, dravik::kNoSource, true),
        slot(0.4f, ModSource::ModWheel, 6), slot(0.6f, ModSource::Breath, 8, via(ModSource::Lfo2)), slot(1.0f, ModSource::Env1, 7)},
       true},
      {"LFO 1 only on effect destinations",
       {slot(0.5f, ModSource::Lfo1, 10), slot(0.5f, ModSource::Velocity, 20, via(ModSource::Lfo1)), slot(0.25f, ModSource::Env1, 3),
        slot(0.25f, ModSource::Env1, 3), {}, {}, {}, slot(-1.0f, ModSource::Lfo1, 32)},
       false},
      {"LFO 1 as the via of a sound route",
       {slot(0.5f, ModSource::Lfo1, 15), slot(0.5f, ModSource::Velocity, 4, via(ModSource::Lfo1)), {}, {}, {}, {}, {}, {}},
       true},
      {"every slot on one sound destination",
       {slot(0.1f, ModSource::Env1, 2), slot(0.2f, ModSource::Env2, 2), slot(0.3f, ModSource::Lfo2, 2), slot(0.4f, ModSource::Velocity, 2),
        slot(0.5f, ModSource::KeyTrack, 2), slot(0.6f, ModSource::ModWheel, 2), slot(0.7f, ModSource::PitchBend, 2), slot(0.8f, ModSource::Random, 2)},
       false},
  };
  for (const Case& c : cases) {
    ParamFrame f = test_frame();
    f.slots = c.slots;
    const ModTick tick = make_mod_tick(f, 0.0f, 0.0f);
    ModOffsets full;
    // tick.routes holds the routes to all destinations, tick.voice_routes only those to sound
    // destinations.
    evaluate_matrix(tick.routes, src, full);
    VoiceOffsets voice;
    voice.fill(5.0f);  // cleared by the evaluation
    evaluate_voice_matrix(tick.voice_routes, src, voice);
    for (std::size_t d = 0; d < voice.size(); ++d)
      EXPECT_EQ(std::bit_cast<uint32_t>(voice[d]), std::bit_cast<uint32_t>(full[d])) << c.what << " destination " << d;
    ModOffsets widened;
    widened.fill(5.0f);
    // Widening copies the voice's offsets and must overwrite the stale values beyond them with 0.
    widen_offsets(voice, widened);
    for (std::size_t d = 0; d < widened.size(); ++d)
      EXPECT_EQ(widened[d], d < voice.size() ? full[d] : 0.0f) << c.what << " destination " << d;
    EXPECT_EQ(tick.lfo1_routed, c.lfo1_for_voices) << c.what;
  }
}

// Block-wide values for the effect destinations: the largest envelope levels over the voices,
// the other per-voice values of the most recent voice, the controllers of the frame.
TEST(Matrix, BlockWideSources) {
  // The per-voice places start at 0 and are filled as the voices are gathered.
  ModSourceValues block = controller_sources(test_frame());
  const float before[dravik::kModSourceCount] = {0, 0, 0, 0, 0, 0, 0.1f, -0.2f, 0.3f, 0, 0.4f, 0.5f, 0.6f};
  for (std::size_t i = 0; i < block.size(); ++i) EXPECT_EQ(block[i], before[i]) << i;

  ModSourceValues older{}, recent{};
  for (std::size_t i = 0; i < older.size(); ++i) {
    older[i] = 0.9f - 0.01f * static_cast<float>(i);
    recent[i] = 0.05f * static_cast<float>(i);
  }
  older[enum_index(ModSource::Env2)] = 0.1f;
  // The most recent voice goes first, so the older one gathered after it must not replace its
  // values. Env 1 ends at the older voice's 0.9 and Env 2 at its 0.1 against 0.05, while LFO 1
  // stays at the recent 0.1, not 0.88. The controllers keep the frame's values whatever the voices
  // hold.
  gather_block_sources(block, recent, true);
  gather_block_sources(block, older, false);
  const float after[dravik::kModSourceCount] = {0.9f, 0.1f, 0.1f, 0.15f, 0.2f, 0.25f, 0.1f,
                                                -0.2f, 0.3f, 0.45f, 0.4f, 0.5f, 0.6f};
  for (std::size_t i = 0; i < block.size(); ++i) EXPECT_FLOAT_EQ(block[i], after[i]) << i;

  dravik::SlotSnapshots slots{};
  slots[0] = slot(1.0f, ModSource::Env1, 9);
  slots[1] = slot(1.0f, ModSource::Env1, 10, dravik::kNoSource, false, true);  // bypassed
  slots[2] = slot(0.0f, ModSource::Env1, 32);                                  // no amount
  // Destination 9 is still a sound destination and 10 already an effect, so slot 0 does not count;
  // the other two slots give no route at all.
  EXPECT_FALSE(routes_reach_effects(matrix_routes(slots)));
  slots[5] = slot(0.5f, ModSource::Env1, 10);
  EXPECT_TRUE(routes_reach_effects(matrix_routes(slots)));
}

}  // namespace
}  // namespace tolvar
