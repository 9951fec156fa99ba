#pragma once
// Voice modulation: each voice's two envelopes and two LFOs, its per-sample source values and the
// eight-slot matrix that turns them into per-destination offsets.
//
//   ModEnvelope, mod_envelope_step   linear attack, decay, sustain, release
//   LfoState, lfo_increment, lfo_step, lfo_delay_gain
//                                    free-running 64-bit phase, six shapes, sample-and-hold,
//                                    delayed fade-in
//   VoiceMod                         what a voice embeds: envelopes, LFOs, Random, age
//   LfoTick, make_lfo_tick           the per-sample LFO constants shared by every voice
//   voice_mod_step                   one voice's envelopes, LFOs and 13 source values
//   evaluate_matrix                  slots and source values -> offsets by destination
//
// The per-voice work runs inside the voice render on the audio thread; nothing here allocates.
#include <array>
#include <cmath>
#include <cstdint>

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"
#include "dravik/src/params/matrix.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "src/engine/param_frame.hpp"
#include "src/engine/random.hpp"

namespace tolvar {

class TolvarParams;

// ---- envelopes ----

enum class EnvStage : uint8_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

struct ModEnvelope {
  float level = 0.0f;  // 0..1
  EnvStage stage = EnvStage::Idle;
};

// One sample of one envelope; times in seconds, sustain a level (not a number counts as 0).
// Releasing moves Attack, Decay and Sustain to Release and runs the release step at once.
inline void mod_envelope_step(ModEnvelope& env, bool released, float attack, float decay, float sustain, float release,
                              float sample_rate) noexcept {
  const float dt = 1.0f / std::fmax(sample_rate, 1.0f);
  const float s = sustain > 0.0f ? std::fmin(sustain, 1.0f) : 0.0f;
  if (released && (env.stage == EnvStage::Attack || env.stage == EnvStage::Decay || env.stage == EnvStage::Sustain))
    env.stage = EnvStage::Release;
  switch (env.stage) {
    case EnvStage::Idle:
      env.level = 0.0f;
      break;
    case EnvStage::Attack:
      env.level += dt / std::fmax(attack, 0.0001f);
      if (env.level >= 1.0f) {
        env.level = 1.0f;
        env.stage = EnvStage::Decay;
      }
      break;
    case EnvStage::Decay: {
      const float step = dt * (1.0f - s) / std::fmax(decay, 0.0001f);
      // A step too small to move the level would never arrive: snap to the sustain level.
      env.level = step > env.level * 0x1.0p-24f ? env.level - step : s;
      if (s >= env.level) {
        env.level = s;
        env.stage = EnvStage::Sustain;
      }
      break;
    }
    case EnvStage::Sustain:
      env.level = s;
      break;
    case EnvStage::Release:
      env.level -= dt / std::fmax(release, 0.0001f);
      if (!(env.level > 0.0f)) {
        env.level = 0.0f;
        env.stage = EnvStage::Idle;
      }
      break;
  }
}

// ---- LFOs ----

struct LfoState {
  uint64_t phase = 0;  // fraction of a cycle in units of 2^-64
  float held = 0.0f;   // sample-and-hold value
  uint32_t seed = 0;   // xorshift32 state
};

inline constexpr uint32_t kLfo1Seed = 0x910a2dec;
inline constexpr uint32_t kLfo2Seed = 0x975835de;

// Phase increment per sample: (rate / sample rate) * 2^64 in double precision, saturated
// (negative or not a number gives 0, so the phase freezes).
inline uint64_t lfo_increment(float rate, float sample_rate) noexcept {
  const double inc = static_cast<double>(rate) / static_cast<double>(sample_rate) * 0x1.0p64;
  return dravik::saturating_cast<uint64_t>(inc);
}

// Advances the phase by one increment and returns the output in -1..1 for an LfoShape index.
// The sample-and-hold value changes only when the phase completes a cycle.
inline float lfo_step(LfoState& lfo, uint64_t increment, uint8_t shape) noexcept {
  const uint64_t before = lfo.phase;
  lfo.phase = before + increment;
  const bool wrapped = lfo.phase < before;
  const auto kind = static_cast<dravik::LfoShape>(shape);
  if (kind == dravik::LfoShape::SampleHold && wrapped) {
    lfo.seed = xorshift32(lfo.seed);
    lfo.held = xorshift_signed_unit(lfo.seed);
  }
  const float p = static_cast<float>(lfo.phase >> 40) * 0x1.0p-24f;
  switch (kind) {
    case dravik::LfoShape::Tri: return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    case dravik::LfoShape::Saw: return 2.0f * p - 1.0f;
    case dravik::LfoShape::Rsaw: return 1.0f - 2.0f * p;
    case dravik::LfoShape::Square: return p < 0.5f ? 1.0f : -1.0f;
    case dravik::LfoShape::SampleHold: return lfo.held;
    case dravik::LfoShape::Sine:
    default: return std::sin(6.28318530717958647692f * p);
  }
}

inline float lfo_step(LfoState& lfo, float rate, uint8_t shape, float sample_rate) noexcept {
  return lfo_step(lfo, lfo_increment(rate, sample_rate), shape);
}

// Fade-in of a delayed LFO: silent for delay seconds after the trigger, then linear over half
// that time. 1 without a delay.
inline float lfo_delay_gain(float delay, uint32_t age_samples, float sample_rate) noexcept {
  if (!(delay > 0.0f)) return 1.0f;
  const float t = static_cast<float>(age_samples) / sample_rate;
  const float g = (t - delay) / (0.5f * delay);
  return g > 0.0f ? std::fmin(g, 1.0f) : 0.0f;
}

// ---- sources and matrix ----

using ModSourceValues = std::array<float, dravik::kModSourceCount>;  // ModSource order
using ModOffsets = std::array<float, 64>;                             // ModDestination index

// LFO 1, LFO 2, Key track, Pitch bend and Random are bipolar; the rest unipolar.
inline constexpr std::array<bool, dravik::kModSourceCount> kModSourceBipolar{
    false, false, true, true, false, true, false, true, false, true, false, false, false};

inline float key_track_value(uint8_t note) noexcept {
  const float k = (static_cast<float>(note) - 60.0f) / 60.0f;
  return k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
}

// Adds every live slot's contribution to offsets (cleared first). A slot is skipped when bypassed,
// without a destination, or with an amount of 0 or not finite. Flip turns a unipolar value v into
// 2v - 1 and a bipolar one into (v + 1) / 2; a via source multiplies the value as it is.
inline void evaluate_matrix(const dravik::SlotSnapshots& slots, const ModSourceValues& sources,
                            ModOffsets& offsets) noexcept {
  offsets.fill(0.0f);
  for (const dravik::SlotSnapshot& s : slots) {
    if (s.bypass || s.destination == 0 || s.amount == 0.0f || !std::isfinite(s.amount)) continue;
    TOLVAR_CHECK(s.source < dravik::kModSourceCount && s.destination < offsets.size(),
                 "modulation slot index out of range");
    float v = sources[s.source];
    if (s.flip) v = kModSourceBipolar[s.source] ? (v + 1.0f) * 0.5f : 2.0f * v - 1.0f;
    if (s.via < dravik::kModSourceCount) v *= sources[s.via];
    offsets[s.destination] += s.amount * v;
  }
}

// The source values before any voice is stepped: the frame's controllers, 0 for the per-voice
// sources. The render raises Env 1 and Env 2 to the largest level and takes the other per-voice
// values from the most recent voice.
inline ModSourceValues controller_sources(const ParamFrame& frame) noexcept {
  ModSourceValues v{};
  v[static_cast<std::size_t>(dravik::ModSource::ModWheel)] = frame.mod_wheel;
  v[static_cast<std::size_t>(dravik::ModSource::PitchBend)] = frame.bend;
  v[static_cast<std::size_t>(dravik::ModSource::Aftertouch)] = frame.aftertouch;
  v[static_cast<std::size_t>(dravik::ModSource::Breath)] = frame.breath;
  v[static_cast<std::size_t>(dravik::ModSource::Pedal)] = frame.pedal;
  v[static_cast<std::size_t>(dravik::ModSource::PedalLatch)] = frame.pedal_latch;
  return v;
}

// ---- one voice ----

// The per-sample LFO constants shared by every voice: the phase increments of the frame's rates
// and the two delays (plain values in seconds, 0 for an LFO without a delay).
struct LfoTick {
  uint64_t increment1 = 0;
  uint64_t increment2 = 0;
  float delay1 = 0.0f;
  float delay2 = 0.0f;
};

// Reads the LFO delays directly from the parameters (they are not smoothed).
LfoTick make_lfo_tick(const ParamFrame& frame, const TolvarParams& params) noexcept;

// The modulation state a voice embeds.
struct VoiceMod {
  ModEnvelope env1;
  ModEnvelope env2;
  LfoState lfo1{0, 0.0f, kLfo1Seed};
  LfoState lfo2{0, 0.0f, kLfo2Seed};
  float random = 0.0f;       // the Random source, -1..1, drawn at trigger
  uint32_t age_samples = 0;  // samples since the trigger, saturating

  // Note start: both envelopes attack from 0, the LFO phases restart, each held value is drawn
  // from that LFO's previous seed (not stored back), then the note's seeds (0 becomes 0xdeadbeef)
  // and Random value are taken and the age restarts.
  void trigger(uint32_t lfo1_seed, uint32_t lfo2_seed, float random_value) noexcept;
};

// Steps a voice's envelopes (released = not gate) and LFOs, raises its age, and returns its 13
// source values for this sample.
inline ModSourceValues voice_mod_step(VoiceMod& m, const ParamFrame& f, const LfoTick& tick, bool gate,
                                      float velocity, uint8_t note) noexcept {
  const float sr = f.sample_rate;
  const bool released = !gate;
  mod_envelope_step(m.env1, released, f.env1[kEnvAttack], f.env1[kEnvDecay], f.env1[kEnvSustain],
                    f.env1[kEnvRelease], sr);
  mod_envelope_step(m.env2, released, f.env2[kEnvAttack], f.env2[kEnvDecay], f.env2[kEnvSustain],
                    f.env2[kEnvRelease], sr);
  float lfo1 = lfo_step(m.lfo1, tick.increment1, f.lfo1_shape);
  float lfo2 = lfo_step(m.lfo2, tick.increment2, f.lfo2_shape);
  if (tick.delay1 > 0.0f) lfo1 *= lfo_delay_gain(tick.delay1, m.age_samples, sr);
  if (tick.delay2 > 0.0f) lfo2 *= lfo_delay_gain(tick.delay2, m.age_samples, sr);
  if (m.age_samples != UINT32_MAX) ++m.age_samples;

  ModSourceValues v = controller_sources(f);
  v[static_cast<std::size_t>(dravik::ModSource::Env1)] = m.env1.level;
  v[static_cast<std::size_t>(dravik::ModSource::Env2)] = m.env2.level;
  v[static_cast<std::size_t>(dravik::ModSource::Lfo1)] = lfo1;
  v[static_cast<std::size_t>(dravik::ModSource::Lfo2)] = lfo2;
  v[static_cast<std::size_t>(dravik::ModSource::Velocity)] = velocity;
  v[static_cast<std::size_t>(dravik::ModSource::KeyTrack)] = key_track_value(note);
  v[static_cast<std::size_t>(dravik::ModSource::Random)] = m.random;
  return v;
}

}  // namespace tolvar
