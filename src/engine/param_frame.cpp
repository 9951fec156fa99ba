/*
 * Turns the live parameters and controllers into a ParamFrame, the set of ready-to-use values for
 * one sample. One template, read_frame, does the full read and takes the smoother step as an
 * argument: Step just advances, while TrackingStep also notes whether a smoother is still gliding.
 * read_param_frame runs it in full on each call. BlockFrameReader::read runs it until nothing
 * glides, then keeps its stored frame and updates only the controllers and pedals. Reading
 * advances the smoothers, so the number of reads decides how far a glide has got.
 */
#include "src/engine/param_frame.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "dravik/src/params/fx.hpp"
#include "dravik/src/params/fx_fields.hpp"
#include "dravik/src/params/lfo.hpp"
#include "src/params/params.hpp"

namespace tolvar {

namespace {

// The range counts semitones: range 12 with bend 1 gives 2^(12 * 1 / 12) = 2, and bend 0 gives 1
// for any finite range.
inline float bend_ratio(int32_t bend_range, float bend) noexcept {
  return std::exp2(static_cast<float>(bend_range) * bend / 12.0f);
}

// The smoother step of every frame read.
struct Step {
  float operator()(host::FloatParam& p) const noexcept { return p.smoother.next(); }
};

// The same, also noting whether any smoother is still gliding after its step (then a later read
// in the same block would give other values).
struct TrackingStep {
  // Mutable because the step is passed down by const reference and its call operator is const.
  mutable bool moving = false;
  float operator()(host::FloatParam& p) const noexcept {
    const float v = p.smoother.next();
    // Asked after next(), so a glide that lands on its target in this very step no longer counts
    // as moving. The flag is only ever ORed, so one gliding smoother keeps it set for the whole
    // frame.
    moving |= p.smoother.steps_left() > 0;
    return v;
  }
};

// An enumerated index kept when it lies in lo..hi, else 0.
inline uint8_t index_in(int32_t v, int32_t lo, int32_t hi) noexcept {
  // The range test comes before the narrowing cast; otherwise 257 would wrap to 1 and pass for a
  // valid choice.
  return v >= lo && v <= hi ? static_cast<uint8_t>(v) : uint8_t{0};
}

// The tempo-synced rate of a sync selector, or the smoothed free rate (at once when no division is
// chosen, which gives no synced rate).
inline float synced_or(float free_rate, int32_t sync_index, float tempo) noexcept {
  const uint8_t division = index_in(sync_index, 1, 12);
  if (division == 0) return free_rate;
  const std::optional<float> r = dravik::sync_rate_hz(division, tempo);
  return r ? *r : free_rate;
}

template <class StepFn>
void read_fx(dravik::FxParams& p, float tempo, dravik::FxValues& v, const StepFn& step) noexcept {
  // Every float field's smoother advances once, also where a synced value replaces it.
  dravik::read_fx_values(p, v, step);
  v.chorus_rate = synced_or(v.chorus_rate, p.chorus.sync.index(), tempo);
  v.flanger_rate = synced_or(v.flanger_rate, p.flanger.sync.index(), tempo);
  // Only a Sync index of 1..12 gives a synced time.
  const int32_t delay_sync = p.delay.sync.value();
  const std::optional<float> synced_time =
      delay_sync >= 1 && delay_sync <= 12 ? dravik::synced_delay_time(p.delay, tempo) : std::nullopt;
  if (synced_time) v.delay_time = *synced_time;
}

template <class StepFn>
float lfo_rate_with(dravik::LfoParams& lfo, float tempo, const StepFn& step) noexcept {
  // Stepped before the sync choice, so the free rate keeps gliding while a synced rate replaces it
  // and is up to date when sync is turned off.
  const float rate = step(lfo.rate);
  return lfo.has_sync ? synced_or(rate, lfo.sync.index(), tempo) : rate;
}

template <class StepFn>
EnvTimes step_smoothers4_with(dravik::EnvParams& env, const StepFn& step) noexcept {
  EnvTimes t;
  t[kEnvAttack] = step(env.atk);
  t[kEnvDecay] = step(env.dec);
  t[kEnvSustain] = step(env.sus);
  t[kEnvRelease] = step(env.rel);
  return t;
}

template <class StepFn>
ParamFrame read_frame(TolvarParams& p, float sample_rate, float tempo, const MidiInputState& controllers, float pedal,
                      float pedal_latch, const BlockCoeffs& block, const StepFn& step) noexcept {
  const float sr = sample_rate;
  ParamFrame f;
  f.sample_rate = block.sample_rate;
  f.decay_20s = block.decay_20s;
  f.decay_200ms = block.decay_200ms;
  f.samples_150ms = block.samples_150ms;
  // Clamped while still signed: a negative count cast straight to uint64_t would become enormous.
  f.mode_count = static_cast<uint64_t>(std::clamp(p.mode_count.value(), int32_t{0}, int32_t{64}));

  f.damping = step(p.damping);
  f.hf_tilt = step(p.hf_tilt);
  f.stiffness = step(p.stiffness);
  f.tone = step(p.tone);
  f.release_damp = step(p.release_damp);
  f.hf_loss = step(p.hf_loss);
  f.key_track = step(p.key_track);
  f.form = std::clamp(p.form.value(), 0.0f, 1.0f);
  const float attack_curve = step(p.attack_curve);
  // Maps a curve of 0..1 to an exponent of 1..4; 0.5 gives 2.5.
  f.attack_exponent = 1.0f + 3.0f * attack_curve;
  f.material = index_in(p.material.index(), 0, 7);
  f.attack_linear = attack_curve <= 0.0001f;

  f.exciter.hardness = step(p.hardness);
  f.exciter.colour = step(p.colour);
  f.exciter.strike = step(p.strike);
  f.exciter.level = step(p.level);
  f.exciter.vel_hardness = p.vel_hardness.value();
  f.exciter.mallet_mass = p.mallet_mass.value();
  f.exciter.mallet_flam = p.mallet_flam.value();

  f.inv_samples_3ms = block.inv_samples_3ms;
  f.smooth_30ms = block.smooth_30ms;
  f.smooth_5ms = block.smooth_5ms;

  for (std::size_t i = 0; i < f.slots.size(); ++i) {
    dravik::ModSlotParams& slot = p.mod_slots[i];
    const float amount = step(slot.amt);
    // This assignment overwrites the slot, so the smoothed amount has to be written after it.
    f.slots[i] = dravik::read_slot_routing(slot);
    f.slots[i].amount = amount;
  }

  f.lfo1_rate = lfo_rate_with(p.lfo1, tempo, step);
  f.lfo1_shape = index_in(p.lfo1.shape.index(), 0, 5);
  f.lfo2_rate = lfo_rate_with(p.lfo2, tempo, step);
  f.lfo2_shape = index_in(p.lfo2.shape.index(), 0, 5);
  f.env1 = step_smoothers4_with(p.env1, step);
  f.env2 = step_smoothers4_with(p.env2, step);

  f.bend = controllers.pitch_bend;
  f.mod_wheel = controllers.mod_wheel;
  f.aftertouch = controllers.pressure;
  f.breath = controllers.breath;
  f.pedal = pedal;
  f.pedal_latch = pedal_latch;
  f.bend_ratio = bend_ratio(p.bend.value(), f.bend);

  f.glide = step(p.glide);
  f.fade_3ms = block.fade_3ms;
  f.glide_coeff = block.glide_coeff;
  f.glide_on = f.glide > 0.000001f;

  const float crash = step(p.crash);
  // Stepped outside the branch below, so the threshold's smoother advances while Crash is off too.
  const float crash_threshold = step(p.crash_threshold);
  f.crash_on = crash > 0.0001f;
  if (f.crash_on) {
    // A one-pole coefficient per sample that grows with the square of crash: 0.5 at 48000 Hz gives
    // 1 - exp(-160 / 48000), about 0.0033. It is computed only when crash_on is set, as is
    // crash_level.
    f.crash_rate = 1.0f - std::exp(-16.0f * 40.0f * crash * crash / sr);
    // The threshold is in decibels of power, ten per decade: 0 gives 1000 and -30 gives 1.
    f.crash_level = 1000.0f * std::pow(10.0f, crash_threshold / 10.0f);
  }

  f.loop_lp = step(p.loop_lp);
  f.loop_hp = step(p.loop_hp);
  // A drive of 0..1 becomes a factor of 1..20.
  f.loop_drive = 1.0f + 19.0f * step(p.loop_drive);
  const float loop = step(p.loop_amount);
  // Polarity only flips the sign here. loop_on below tests the unsigned amount, so an inverted
  // loop still counts as on.
  f.loop_gain = p.loop_polarity.index() == 1 ? -loop : loop;
  f.loop_delay = step(p.loop_delay);
  f.loop_ratio = step(p.loop_ratio);
  f.shift = step(p.shift);
  f.shift_lower = step(p.shift_lower);
  const float shift_time = step(p.shift_time);
  // Per-sample decay for a time constant in seconds: 0.1 s at 48000 Hz gives exp(-1 / 4800), about
  // 0.9998. A time of 0 divides to minus infinity and gives 0; from 25 s up the coefficient is
  // exactly 1.
  f.shift_glide_coef = shift_time < 25.0f ? std::exp(-1.0f / (sr * shift_time)) : 1.0f;
  f.loop_comb = step(p.loop_comb);
  f.loop_locked = p.loop_mode.index() == 1;
  f.loop_on = loop > 0.000001f;

  f.body_amount = step(p.body_amount);
  f.body_size = step(p.body_size);
  f.body_damp = step(p.body_damp);
  f.body_track = step(p.body_track);
  const int32_t body = p.body.index();
  f.body_type = index_in(body, 0, 5);
  // Tests the raw index, so one outside 1..5 leaves the body off whatever its amount.
  f.body_on = body >= 1 && body <= 5 && f.body_amount > 0.000001f;

  f.spread = step(p.spread);
  f.pickup = step(p.pickup);
  f.pickup_mix = step(p.pickup_mix);
  f.gain = step(p.gain);

  read_fx(p.fx_params, tempo, f.fx, step);
  f.shape = index_in(p.shape.index(), 1, 9);
  return f;
}

}  // namespace

// Advances the rate's smoother by one step, just as a full frame read does, so calling both for
// one sample moves it twice.
float lfo_rate(dravik::LfoParams& lfo, float tempo) noexcept { return lfo_rate_with(lfo, tempo, Step{}); }

EnvTimes step_smoothers4(dravik::EnvParams& env) noexcept { return step_smoothers4_with(env, Step{}); }

ParamFrame read_param_frame(TolvarParams& p, float sample_rate, float tempo, const MidiInputState& controllers,
                            float pedal, float pedal_latch, const BlockCoeffs& block) noexcept {
  return read_frame(p, sample_rate, tempo, controllers, pedal, pedal_latch, block, Step{});
}

// While resting, sample_rate, tempo and block are ignored and the returned reference shows the
// values of the last full read. The reference is to the reader's own frame, which the next call
// changes in place.
const ParamFrame& BlockFrameReader::read(TolvarParams& p, float sample_rate, float tempo,
                                         const MidiInputState& controllers, float pedal, float pedal_latch,
                                         const BlockCoeffs& block) noexcept {
  // Taken before resting_ can change below: the read that first finds everything at rest still
  // built a whole frame, so it reports false and the next one true.
  reused_ = resting_;
  if (!resting_) {
    const TrackingStep step;
    frame_ = read_frame(p, sample_rate, tempo, controllers, pedal, pedal_latch, block, step);
    // Kept because the resting path recomputes bend_ratio without touching the parameters.
    bend_range_ = p.bend.value();
    resting_ = !step.moving;
    return frame_;
  }
  // Every smoother rests on its target and the plain values stand until the next block start: only
  // the controllers and the pedals move.
  ParamFrame& f = frame_;
  // Comparing bits skips the exp2 while the bend stands still, even for a NaN, which would never
  // compare equal to itself as a float.
  if (std::bit_cast<uint32_t>(controllers.pitch_bend) != std::bit_cast<uint32_t>(f.bend)) {
    f.bend = controllers.pitch_bend;
    f.bend_ratio = bend_ratio(bend_range_, f.bend);
  }
  f.mod_wheel = controllers.mod_wheel;
  f.aftertouch = controllers.pressure;
  f.breath = controllers.breath;
  f.pedal = pedal;
  f.pedal_latch = pedal_latch;
  return f;
}

}  // namespace tolvar
