#pragma once
// Voice modulation: each voice's two envelopes and two LFOs, its per-sample source values and the
// eight-slot matrix that turns them into per-destination offsets. The state lives in the Voice
// record (env1, env2, lfo1, lfo2, random, age_samples); Voice::trigger restarts it.
//
//   env_increments, mod_envelope_step
//                                    linear attack, decay, sustain, release
//   lfo_increment, lfo_step, lfo_delay_gain
//                                    free-running 64-bit phase, six shapes, sample-and-hold,
//                                    delayed fade-in
//   ModTick, make_mod_tick           what every voice shares in one sample (increments, routes)
//   voice_mod_step                   one voice's envelopes, LFOs and 13 source values
//   matrix_routes, evaluate_matrix   slots (live routes) and source values -> offsets by destination
//   split_routes, shared_offsets, evaluate_own_routes
//                                    the voices' matrix over many voices: the routes that read only
//                                    controllers once per sample, each voice's own routes after them
//   controller_sources, gather_block_sources, routes_reach_effects
//                                    the block-wide source values of the effect destinations
//
// The per-voice work runs inside the voice render on the audio thread; nothing here allocates.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"
#include "dravik/src/params/matrix.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "src/engine/param_frame.hpp"
#include "src/engine/random.hpp"
#include "src/engine/voice.hpp"

namespace tolvar {

class TolvarParams;

// ---- envelopes ----

// The stages after Idle and Attack (declared with the envelope record).
inline constexpr uint8_t kEnvStageDecay = 2;
inline constexpr uint8_t kEnvStageSustain = 3;
inline constexpr uint8_t kEnvStageRelease = 4;

// An envelope's per-sample increments, the same for every voice in one sample.
struct EnvIncrements {
  float attack = 0.0f;   // level gained per attack sample
  float decay = 0.0f;    // level lost per decay sample
  float sustain = 0.0f;  // 0..1
  float release = 0.0f;  // level lost per release sample
};

// Times in seconds (0 counts as 0.1 ms), sustain a level clamped to 0..1 (not a number counts as 0).
// Bounds as plain comparisons (the library's fmax / fmin are calls without fast-math): against a
// positive constant a NaN x gives the bound, as fmax(x, bound) does.
inline float env_at_least(float x, float bound) noexcept { return x > bound ? x : bound; }

inline EnvIncrements env_increments(float attack, float decay, float sustain, float release,
                                    float sample_rate) noexcept {
  const float dt = 1.0f / env_at_least(sample_rate, 1.0f);
  const float s = sustain > 0.0f ? (sustain < 1.0f ? sustain : 1.0f) : 0.0f;
  return {dt / env_at_least(attack, 0.0001f), dt * (1.0f - s) / env_at_least(decay, 0.0001f), s,
          dt / env_at_least(release, 0.0001f)};
}

inline EnvIncrements env_increments(const EnvTimes& t, float sample_rate) noexcept {
  return env_increments(t[kEnvAttack], t[kEnvDecay], t[kEnvSustain], t[kEnvRelease], sample_rate);
}

// One sample of one envelope. Releasing moves Attack, Decay and Sustain to Release and runs the
// release step at once. Every segment is linear in time.
inline void mod_envelope_step(ModEnvelope& env, bool released, const EnvIncrements& inc) noexcept {
  const float s = inc.sustain;
  // A held note spends most of its samples here: no stage change to look for.
  if (env.stage == kEnvStageSustain && !released) {
    env.level = s;
    return;
  }
  if (released && (env.stage == kEnvStageAttack || env.stage == kEnvStageDecay || env.stage == kEnvStageSustain))
    env.stage = kEnvStageRelease;
  switch (env.stage) {
    case kEnvStageIdle:
      env.level = 0.0f;
      break;
    case kEnvStageAttack:
      env.level += inc.attack;
      if (env.level >= 1.0f) {
        env.level = 1.0f;
        env.stage = kEnvStageDecay;
      }
      break;
    case kEnvStageDecay:
      // A step too small to move the level would never arrive: snap to the sustain level.
      env.level = inc.decay > env.level * 0x1.0p-24f ? env.level - inc.decay : s;
      if (s >= env.level) {
        env.level = s;
        env.stage = kEnvStageSustain;
      }
      break;
    case kEnvStageSustain:
      env.level = s;
      break;
    case kEnvStageRelease:
      env.level -= inc.release;
      if (!(env.level > 0.0f)) {
        env.level = 0.0f;
        env.stage = kEnvStageIdle;
      }
      break;
    default:
      break;
  }
}

inline void mod_envelope_step(ModEnvelope& env, bool released, float attack, float decay, float sustain, float release,
                              float sample_rate) noexcept {
  mod_envelope_step(env, released, env_increments(attack, decay, sustain, release, sample_rate));
}

// ---- LFOs ----

// Phase increment per sample: (rate / sample rate) * 2^64 in double precision, saturated
// (negative or not a number gives 0, so the phase freezes).
inline uint64_t lfo_increment(float rate, float sample_rate) noexcept {
  const double inc = static_cast<double>(rate) / static_cast<double>(sample_rate) * 0x1.0p64;
  return dravik::saturating_cast<uint64_t>(inc);
}

// Advances the phase by one increment (and the sample-and-hold value when the phase completes a
// cycle) without working out the output.
inline void lfo_advance(VoiceLfo& lfo, uint64_t increment, uint8_t shape) noexcept {
  const uint64_t before = lfo.phase;
  lfo.phase = before + increment;
  const bool wrapped = lfo.phase < before;
  if (static_cast<dravik::LfoShape>(shape) == dravik::LfoShape::SampleHold && wrapped) {
    lfo.seed = xorshift32(lfo.seed);
    lfo.held = xorshift_signed_unit(lfo.seed);
  }
}

// Advances the phase by one increment and returns the output in -1..1 for an LfoShape index.
// The sample-and-hold value changes only when the phase completes a cycle.
inline float lfo_step(VoiceLfo& lfo, uint64_t increment, uint8_t shape) noexcept {
  lfo_advance(lfo, increment, shape);
  const auto kind = static_cast<dravik::LfoShape>(shape);
  const float p = static_cast<float>(lfo.phase >> 40) * 0x1.0p-24f;
  switch (kind) {
    case dravik::LfoShape::Tri: return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    case dravik::LfoShape::Saw: return 2.0f * p - 1.0f;
    case dravik::LfoShape::Rsaw: return 1.0f - 2.0f * p;
    case dravik::LfoShape::Square: return p < 0.5f ? 1.0f : -1.0f;
    case dravik::LfoShape::SampleHold: return lfo.held;
    case dravik::LfoShape::Sine:
    default: return std::sin(dravik::kTwoPiF * p);
  }
}

inline float lfo_step(VoiceLfo& lfo, float rate, uint8_t shape, float sample_rate) noexcept {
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

constexpr float key_track_value(uint8_t note) noexcept {
  const float k = (static_cast<float>(note) - 60.0f) / 60.0f;
  return k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
}

// key_track_value of every note byte, worked out by the compiler (one look-up per voice and sample
// instead of a division).
inline constexpr std::array<float, 256> kKeyTrack = [] {
  std::array<float, 256> t{};
  for (std::size_t n = 0; n < t.size(); ++n) t[n] = key_track_value(static_cast<uint8_t>(n));
  return t;
}();

// The slots that contribute in one sample, in slot order, each with its flip as value * scale +
// bias. Which slots are live depends only on the frame, so the render finds them once per sample
// and every voice evaluates just those.
struct MatrixRoute {
  float amount = 0.0f;
  float scale = 1.0f;
  float bias = 0.0f;
  uint8_t source = 0;
  uint8_t via = dravik::kNoSource;
  uint8_t destination = 0;
};
struct MatrixRoutes {
  std::array<MatrixRoute, 8> routes{};
  uint8_t count = 0;
};

// A slot is skipped when bypassed, without a destination, or with an amount of 0 or not finite.
// Flip turns a unipolar value v into 2v - 1 and a bipolar one into (v + 1) / 2 (computed as
// v / 2 + 1 / 2, which rounds alike); a via source multiplies the value as it is.
inline MatrixRoutes matrix_routes(const dravik::SlotSnapshots& slots) noexcept {
  MatrixRoutes r;
  for (const dravik::SlotSnapshot& s : slots) {
    if (s.bypass || s.destination == 0 || s.amount == 0.0f || !std::isfinite(s.amount)) continue;
    TOLVAR_CHECK(s.source < dravik::kModSourceCount && s.destination < std::tuple_size_v<ModOffsets>,
                 "modulation slot index out of range");
    MatrixRoute& m = r.routes[r.count++];
    m.amount = s.amount;
    if (s.flip) {
      const bool bipolar = kModSourceBipolar[s.source];
      m.scale = bipolar ? 0.5f : 2.0f;
      m.bias = bipolar ? 0.5f : -1.0f;
    }
    m.source = s.source;
    m.via = s.via < dravik::kModSourceCount ? s.via : dravik::kNoSource;
    m.destination = s.destination;
  }
  return r;
}

// All 64 offsets to 0 in sixteen plain 16-byte stores (the compiler's block fill of this size is a
// slow string instruction).
inline void zero_offsets(ModOffsets& offsets) noexcept {
  typedef float V4 __attribute__((vector_size(16)));
  const V4 zero{};
  float* p = offsets.data();
#define TOLVAR_ZERO4(i) std::memcpy(p + 4 * (i), &zero, sizeof zero)
  TOLVAR_ZERO4(0); TOLVAR_ZERO4(1); TOLVAR_ZERO4(2); TOLVAR_ZERO4(3);
  TOLVAR_ZERO4(4); TOLVAR_ZERO4(5); TOLVAR_ZERO4(6); TOLVAR_ZERO4(7);
  TOLVAR_ZERO4(8); TOLVAR_ZERO4(9); TOLVAR_ZERO4(10); TOLVAR_ZERO4(11);
  TOLVAR_ZERO4(12); TOLVAR_ZERO4(13); TOLVAR_ZERO4(14); TOLVAR_ZERO4(15);
#undef TOLVAR_ZERO4
}

// Each route adds amount * value to offsets[destination], in slot order (slots sharing a
// destination add up).
inline void add_routes(const MatrixRoutes& routes, const ModSourceValues& sources, float* offsets) noexcept {
  for (uint8_t i = 0; i < routes.count; ++i) {
    const MatrixRoute& m = routes.routes[i];
    float v = sources[m.source] * m.scale + m.bias;
    if (m.via != dravik::kNoSource) v *= sources[m.via];
    offsets[m.destination] += m.amount * v;
  }
}

// offsets = 0, then each route adds amount * value in slot order.
inline void evaluate_matrix(const MatrixRoutes& routes, const ModSourceValues& sources, ModOffsets& offsets) noexcept {
  zero_offsets(offsets);
  add_routes(routes, sources, offsets.data());
}

inline void evaluate_matrix(const dravik::SlotSnapshots& slots, const ModSourceValues& sources,
                            ModOffsets& offsets) noexcept {
  evaluate_matrix(matrix_routes(slots), sources, offsets);
}

// What a voice applies of the matrix: the offsets of the sound destinations only (ModDestination
// index 1 to 9; element 0 stays 0). The effect destinations are evaluated once per sample with the
// block-wide values, never per voice.
using VoiceOffsets = std::array<float, dravik::kFirstFxDestination>;

// The routes of a voice: those to a sound destination, in slot order.
inline MatrixRoutes sound_routes(const MatrixRoutes& all) noexcept {
  MatrixRoutes r;
  for (uint8_t i = 0; i < all.count; ++i)
    if (all.routes[i].destination < dravik::kFirstFxDestination) r.routes[r.count++] = all.routes[i];
  return r;
}

// offsets = 0, then each route adds amount * value in slot order, as evaluate_matrix does for these
// destinations. routes must hold sound destinations only (sound_routes).
inline void evaluate_voice_matrix(const MatrixRoutes& routes, const ModSourceValues& sources,
                                  VoiceOffsets& offsets) noexcept {
  offsets.fill(0.0f);
  add_routes(routes, sources, offsets.data());
}

// Whether a source's value is the same for every voice in one sample: the controllers are; the
// envelopes, LFOs, velocity, key track and random value are the voice's own.
constexpr bool shared_source(uint8_t source) noexcept {
  using dravik::ModSource;
  return source == static_cast<uint8_t>(ModSource::ModWheel) || source == static_cast<uint8_t>(ModSource::PitchBend) ||
         source == static_cast<uint8_t>(ModSource::Aftertouch) || source == static_cast<uint8_t>(ModSource::Breath) ||
         source == static_cast<uint8_t>(ModSource::Pedal) || source == static_cast<uint8_t>(ModSource::PedalLatch);
}

// The voice routes split for a sample of many voices. A destination's routes up to its first one
// that reads a voice's own source (as source or via) give every voice the same sum: `shared`
// holds them, summed once per sample into the start values (shared_offsets); `own` holds the
// rest of each destination's routes, in slot order, which every voice adds to those start values
// (evaluate_own_routes). Per destination the additions are those of evaluate_voice_matrix in the
// same order, so the offsets are the same bits.
struct SplitRoutes {
  MatrixRoutes shared;
  MatrixRoutes own;
  // Every own route reads only a note's values (velocity, key track, random value), as source and
  // as via: values a voice's modulation step does not move.
  bool own_reads_note_values = false;
};

// Whether a source's value is one the note fixes for the voice: its velocity, key track or random
// value.
constexpr bool note_source(uint8_t source) noexcept {
  using dravik::ModSource;
  return source == static_cast<uint8_t>(ModSource::Velocity) || source == static_cast<uint8_t>(ModSource::KeyTrack) ||
         source == static_cast<uint8_t>(ModSource::Random);
}

// routes: sound destinations only (sound_routes).
inline SplitRoutes split_routes(const MatrixRoutes& routes) noexcept {
  SplitRoutes r;
  std::array<bool, dravik::kFirstFxDestination> own_started{};
  for (uint8_t i = 0; i < routes.count; ++i) {
    const MatrixRoute& m = routes.routes[i];
    const bool shared = shared_source(m.source) && (m.via == dravik::kNoSource || shared_source(m.via));
    if (!shared) own_started[m.destination] = true;
    if (own_started[m.destination]) {
      r.own.routes[r.own.count++] = m;
    } else {
      r.shared.routes[r.shared.count++] = m;
    }
  }
  r.own_reads_note_values = true;
  for (uint8_t i = 0; i < r.own.count; ++i) {
    const MatrixRoute& m = r.own.routes[i];
    if (!note_source(m.source) || (m.via != dravik::kNoSource && !note_source(m.via))) r.own_reads_note_values = false;
  }
  return r;
}

// The start values of every voice's offsets in one sample: the shared routes with the frame's
// controller values (controller_sources), as evaluate_voice_matrix sums them.
inline void shared_offsets(const SplitRoutes& split, const ModSourceValues& controllers,
                           VoiceOffsets& offsets) noexcept {
  evaluate_voice_matrix(split.shared, controllers, offsets);
}

// One voice's offsets: the start values, then its own routes added in slot order.
inline void evaluate_own_routes(const SplitRoutes& split, const VoiceOffsets& start, const ModSourceValues& sources,
                                VoiceOffsets& offsets) noexcept {
  offsets = start;
  add_routes(split.own, sources, offsets.data());
}

// The voice's offsets in the full array by destination (the effect destinations 0).
inline void widen_offsets(const VoiceOffsets& voice, ModOffsets& offsets) noexcept {
  zero_offsets(offsets);
  for (std::size_t d = 0; d < voice.size(); ++d) offsets[d] = voice[d];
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

// Adds one stepped voice's values to the block-wide ones: Env 1 and Env 2 keep the largest level
// over the voices; the most recent voice gives LFO 1, LFO 2, Velocity, Key track and Random.
inline void gather_block_sources(ModSourceValues& block, const ModSourceValues& voice, bool most_recent) noexcept {
  using dravik::ModSource;
  for (const ModSource s : {ModSource::Env1, ModSource::Env2}) {
    const auto i = static_cast<std::size_t>(s);
    // fmax as comparisons (the library's is a call without fast-math): a NaN gives the other value.
    const float a = block[i];
    const float b = voice[i];
    block[i] = a != a ? b : (b != b ? a : (b > a ? b : a));
  }
  if (!most_recent) return;
  for (const ModSource s : {ModSource::Lfo1, ModSource::Lfo2, ModSource::Velocity, ModSource::KeyTrack,
                            ModSource::Random}) {
    const auto i = static_cast<std::size_t>(s);
    block[i] = voice[i];
  }
}

// Whether a live route reaches an effect destination; only then does the output stage evaluate
// the matrix with the block-wide values.
inline bool routes_reach_effects(const MatrixRoutes& routes) noexcept {
  for (uint8_t i = 0; i < routes.count; ++i)
    if (routes.routes[i].destination >= dravik::kFirstFxDestination) return true;
  return false;
}

// ---- one voice ----

// What every voice's modulation shares in one sample: the envelope increments, the LFO phase
// increments of the frame's rates, the two LFO delays (plain values in seconds, 0 for an LFO
// without a delay) and the live matrix routes, all of them and those a voice applies.
struct ModTick {
  EnvIncrements env1;
  EnvIncrements env2;
  uint64_t increment1 = 0;
  uint64_t increment2 = 0;
  float delay1 = 0.0f;
  float delay2 = 0.0f;
  MatrixRoutes routes;        // every live route (the output stage evaluates the effect ones)
  MatrixRoutes voice_routes;  // the live routes to sound destinations, which each voice evaluates
  SplitRoutes voice_split;    // voice_routes split for the voices of one sample (split_routes)
  bool lfo1_routed = false;   // a voice route reads LFO 1 (as its source or its via)
  bool lfo2_routed = false;
  bool fx_routed = false;     // routes_reach_effects(routes)
};

// Whether a live route reads this source, as its source or its via.
inline bool routes_read(const MatrixRoutes& routes, dravik::ModSource source) noexcept {
  const auto s = static_cast<uint8_t>(source);
  for (uint8_t i = 0; i < routes.count; ++i)
    if (routes.routes[i].source == s || routes.routes[i].via == s) return true;
  return false;
}

// Once per sample. Reads the LFO delays directly from the parameters (they are not smoothed).
ModTick make_mod_tick(const ParamFrame& frame, const TolvarParams& params) noexcept;
// The same with the two LFO delays given (lfo_delays).
ModTick make_mod_tick(const ParamFrame& frame, float delay1, float delay2) noexcept;
// The plain LFO 1 and LFO 2 delays in seconds, 0 for an LFO without a delay.
std::array<float, 2> lfo_delays(const TolvarParams& params) noexcept;

// Steps a voice's envelopes (released = not gate) and LFOs, then raises its age, and returns its
// 13 source values for this sample. Without lfo_values the LFO outputs that no voice route reads
// are left 0 (their phases still advance): for a voice whose LFO values nothing else shows (only
// the most recent voice's reach the effect destinations).
// controllers: controller_sources(f), worked out once for all the voices of the sample.
[[gnu::always_inline]] inline ModSourceValues voice_mod_step(Voice& m, const ParamFrame& f, const ModTick& tick,
                                                             bool lfo_values,
                                                             const ModSourceValues& controllers) noexcept {
  const float sr = f.sample_rate;
  const bool released = !m.gate;
  mod_envelope_step(m.env1, released, tick.env1);
  mod_envelope_step(m.env2, released, tick.env2);
  float lfo1 = 0.0f;
  float lfo2 = 0.0f;
  if (lfo_values || tick.lfo1_routed) {
    lfo1 = lfo_step(m.lfo1, tick.increment1, f.lfo1_shape);
    if (tick.delay1 > 0.0f) lfo1 *= lfo_delay_gain(tick.delay1, m.age_samples, sr);
  } else {
    lfo_advance(m.lfo1, tick.increment1, f.lfo1_shape);
  }
  if (lfo_values || tick.lfo2_routed) {
    lfo2 = lfo_step(m.lfo2, tick.increment2, f.lfo2_shape);
    if (tick.delay2 > 0.0f) lfo2 *= lfo_delay_gain(tick.delay2, m.age_samples, sr);
  } else {
    lfo_advance(m.lfo2, tick.increment2, f.lfo2_shape);
  }
  if (m.age_samples != UINT32_MAX) ++m.age_samples;

  ModSourceValues v = controllers;
  v[static_cast<std::size_t>(dravik::ModSource::Env1)] = m.env1.level;
  v[static_cast<std::size_t>(dravik::ModSource::Env2)] = m.env2.level;
  v[static_cast<std::size_t>(dravik::ModSource::Lfo1)] = lfo1;
  v[static_cast<std::size_t>(dravik::ModSource::Lfo2)] = lfo2;
  v[static_cast<std::size_t>(dravik::ModSource::Velocity)] = m.velocity;
  v[static_cast<std::size_t>(dravik::ModSource::KeyTrack)] = kKeyTrack[m.note];
  v[static_cast<std::size_t>(dravik::ModSource::Random)] = m.random;
  return v;
}

inline ModSourceValues voice_mod_step(Voice& m, const ParamFrame& f, const ModTick& tick,
                                      bool lfo_values = true) noexcept {
  return voice_mod_step(m, f, tick, lfo_values, controller_sources(f));
}

}  // namespace tolvar
