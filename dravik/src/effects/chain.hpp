#pragma once
// FxChain: the eight effects in their slot order, with click-free switching.
//
// Map:
//   fx_order_from_slots   the eight "FX Slot" values -> a permutation of the eight effects
//   FxChain::set_enabled  the "On" flags and the order, once per block (keeps `just_enabled`)
//   FxChain::process_sample / run_slots
//                         the per-sample slot walk: mix test, activation, 10 ms output fade and
//                         10 ms input ramp, one effect per slot through process_effect
//   FxChain::process_block
//                         the same walk over a run of samples sharing their values: each slot
//                         once per run, its fades and ramp still per sample, its effect over
//                         each stretch of samples it runs through process_effect_block
//   FxChain::process_effect / process_effect_block / reset_effect
//                         one effect by kind (a switch, no virtual calls)
//   FxChain::latency      31 samples while Distortion is on (its oversampling filters), else 0
//   apply_fx_modulation   the effect-destination modulation of a sample's values, before the walk
//
// Every per-effect array is indexed by FxKind, never by slot. Everything is allocated when the
// chain is built for a sample rate; the audio path allocates nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "dravik/src/effects/chorus.hpp"
#include "dravik/src/effects/delay.hpp"
#include "dravik/src/effects/distortion.hpp"
#include "dravik/src/effects/eq.hpp"
#include "dravik/src/effects/filter.hpp"
#include "dravik/src/effects/reverb.hpp"
#include "dravik/src/effects/rotary.hpp"
#include "dravik/src/params/fx.hpp"
#include "dravik/src/params/fx_types.hpp"
#include "dravik/src/presets/fx_values.hpp"

namespace dravik {

using FxKindOrder = std::array<FxKind, kFxCount>;
inline constexpr std::size_t fx_index(FxKind k) { return static_cast<std::size_t>(k); }

// Slot values in slot order (effect index + 1, 0 = empty): each value 1..8 places its effect
// unless already placed; everything else is ignored; missing effects follow in ascending order.
FxKindOrder fx_order_from_slots(std::span<const int32_t> slots);

// The mix value the chain tests for each effect; Distortion has none and answers 1.
inline float fx_mix_value(FxKind k, const FxValues& v) {
  switch (k) {
    case FxKind::Filter: return v.filter_mix;
    case FxKind::Distortion: return 1.0f;
    case FxKind::Chorus: return v.chorus_mix;
    case FxKind::Flanger: return v.flanger_mix;
    case FxKind::Delay: return v.delay_mix;
    case FxKind::Reverb: return v.reverb_mix;
    case FxKind::Eq: return v.eq_mix;
    case FxKind::Rotary: return v.rotary_mix;
  }
  return 0.0f;
}

// The field of the values that effect modulation target t (0..22, ModDestination order from
// kFirstFxDestination) moves; nullptr for any other t.
float* fx_mod_field(FxValues& v, uint8_t target);

// Each target whose summed offset for this sample is not 0 gets its field replaced by the
// parameter's modulated value; a 0 offset leaves the smoothed value untouched.
inline void apply_fx_modulation(FxValues& v, const FxParams& fx, std::span<const float, kFxModTargetCount> offsets) {
  for (uint8_t t = 0; t < kFxModTargetCount; ++t) {
    if (offsets[t] == 0.0f) continue;
    float* field = fx_mod_field(v, t);
    *field = fx_modulated_value(fx, t, *field, offsets[t]);
  }
}

class FxChain {
 public:
  static constexpr uint32_t kDistortionLatency = kDistLatency;
  static constexpr float kDelayMaxTime = 2.5f;

  explicit FxChain(float sample_rate);

  // Once per block: order from the slots, the "On" flags, the reverb pre-delay, and the rotor
  // phases out to the editor.
  void update_from_params(const FxParams& fx);
  void set_enabled(const std::array<bool, kFxCount>& flags, const FxKindOrder& new_order);

  // One stereo sample through the eight slots.
  std::pair<float, float> process_sample(float left, float right, const FxValues& v) {
    Own own{*this};
    return run_slots(left, right, v, own);
  }

  // The slot walk over any effect set providing process(FxKind, l, r, values) -> pair and
  // reset(FxKind); process_sample runs it over the chain's own effects.
  template <typename Effects>
  std::pair<float, float> run_slots(float left, float right, const FxValues& v, Effects& effects);

  // The longest run process_block walks at once; longer ones are cut into runs of this length.
  static constexpr uint32_t kMaxRun = 64;
  // n stereo samples in place, every one with the values v: the same results, to the bit, as
  // process_sample on each sample in turn. The slots are walked once per run; the fades and the
  // input ramp still move per sample.
  void process_block(float* left, float* right, uint32_t n, const FxValues& v);

  // One stereo sample through one effect, with that effect's own mix.
  std::pair<float, float> process_effect(FxKind k, float left, float right, const FxValues& v);
  // n samples (at most kMaxRun) through one effect, every one with the values v: the results of
  // process_effect on each in turn. The outputs must not overlap the inputs.
  void process_effect_block(FxKind k, const float* in_l, const float* in_r, float* out_l, float* out_r, uint32_t n,
                            const FxValues& v);
  // Clears one effect's running state.
  void reset_effect(FxKind k);
  // Clears every effect and deactivates it; order, enable flags and just_enabled stay.
  void reset();
  // Silence in gives silence out from now on: every effect is passed by, or fully in, steady and
  // resting on silence (rests_silent) with the values v. Only what moves on its own in a resting
  // effect (oscillators, drift, rotors) still moves, and silence moves it the same way every time.
  bool rests_silent(const FxValues& v);
  // n samples of silence through the chain without running it, when it rests on silence: the slot
  // bookkeeping and the moving parts a run of silence would move, and true; false (nothing done)
  // when it does not rest.
  bool pass_silence(const FxValues& v, uint32_t n);

  // The distortion's oversampling filters delay its wet and dry paths alike; no other effect adds
  // latency.
  uint32_t latency() const { return enabled[fx_index(FxKind::Distortion)] ? kDistortionLatency : 0; }
  // The latency the chain will have once update_from_params reads these switches.
  static uint32_t latency_for(const FxParams& fx);

  // Effects.
  Chorus chorus;
  Flanger flanger;
  Delay delay;
  Reverb reverb;
  Rotary rotary;
  Eq eq;
  std::array<DistChannel, 2> dist{};  // left, right
  std::array<Svf, 2> filter{};        // left, right

  // Slot bookkeeping, per FxKind.
  std::array<bool, kFxCount> enabled{true, true, true, true, true, true, true, true};
  FxKindOrder order{FxKind::Filter, FxKind::Distortion, FxKind::Chorus, FxKind::Flanger,
                    FxKind::Delay,  FxKind::Reverb,     FxKind::Eq,     FxKind::Rotary};
  std::array<bool, kFxCount> active{};
  std::array<bool, kFxCount> just_enabled{};
  std::array<float, kFxCount> fade{};
  std::array<float, kFxCount> input_fade{};
  // Set when an effect that stayed on came back because its mix rose above 0: its output is fully
  // in at once, so the crossfade is measured against the ramped input and the dry signal stays whole.
  std::array<bool, kFxCount> keep_dry{};
  float sample_rate;
  // The rate the effects are designed for: the host's rate, but never below kMinEffectRate, so
  // that an absurd host rate still gives working (if meaningless) effects instead of a stop.
  float effect_rate;
  static constexpr float kMinEffectRate = 1000.0f;

 private:
  // The slot tests before any bookkeeping: an effect off and idle, or whose mix is at or below 0
  // (dropped at once: inactive, fade 0), is passed by; its output equals its input.
  bool passed_by(FxKind k, const FxValues& v);
  // One sample of slot k's bookkeeping after its mix test: activation (through effects.reset),
  // just_enabled, the output fade step and the input ramp. Returns whether the effect runs this
  // sample; when it does and its input still ramps, `ramp` is set and `gain` is the ramp's value
  // for this sample.
  template <typename Effects>
  bool step_slot(FxKind k, Effects& effects, bool& ramp, float& gain);

  // process_block for at most kMaxRun samples.
  void run_block(float* left, float* right, uint32_t n, const FxValues& v);
  // The effects other than the distortion and the rotary over n samples in place (no mix applied).
  void run_in_place(FxKind k, float* l, float* r, uint32_t n, const FxValues& v);
  // Whether effect k, fed exact silence with the values v, gives exact silence and its signal state
  // stays as it is (all zero, or at the effect's own resting point). The others are always run.
  bool rests_silent(FxKind k, const FxValues& v);
  // n samples of silence through effect k while it rests: only what moves on its own in it moves,
  // as n samples of process_effect_block would move it.
  void rest_effect(FxKind k, uint32_t n, const FxValues& v);

  // The scratch rows of one run: an effect's ramped input, its output, and its output fade.
  std::array<float, kMaxRun> run_in_l_{}, run_in_r_{}, run_wet_l_{}, run_wet_r_{}, run_fade_{};

  struct Own {
    FxChain& chain;
    std::pair<float, float> process(FxKind k, float l, float r, const FxValues& v) {
      return chain.process_effect(k, l, r, v);
    }
    void reset(FxKind k) { chain.reset_effect(k); }
  };
};

template <typename Effects>
bool FxChain::step_slot(FxKind k, Effects& effects, bool& ramp, float& gain) {
  const std::size_t i = fx_index(k);
  const float s = 1.0f / (sample_rate * 0.01f);
  if (!active[i]) {
    if (!enabled[i]) return false;
    effects.reset(k);
    input_fade[i] = 0.0f;
    active[i] = true;
    const bool switched_on = k == FxKind::Distortion || just_enabled[i];
    fade[i] = switched_on ? 0.0f : 1.0f;
    keep_dry[i] = !switched_on;
  }
  just_enabled[i] = false;
  const float target = enabled[i] ? 1.0f : 0.0f;
  if (fade[i] < target) {
    fade[i] = fade[i] + s < target ? fade[i] + s : target;
  } else if (fade[i] > target) {
    fade[i] = fade[i] - s > target ? fade[i] - s : target;
  }
  if (fade[i] == 0.0f) {
    active[i] = false;
    return false;
  }
  ramp = input_fade[i] < 1.0f;
  if (ramp) {
    gain = input_fade[i];
    input_fade[i] = input_fade[i] + s < 1.0f ? input_fade[i] + s : 1.0f;
  }
  return true;
}

inline bool FxChain::passed_by(FxKind k, const FxValues& v) {
  const std::size_t i = fx_index(k);
  // Off and idle: whatever its mix, the effect stays as it is (inactive, fade 0).
  if (!active[i] && !enabled[i]) return true;
  // A mix at or below 0 (or not a number) drops the effect at once: its output equals its input.
  if (k != FxKind::Distortion && !(fx_mix_value(k, v) > 0.0f)) {
    active[i] = false;
    fade[i] = 0.0f;
    return true;
  }
  return false;
}

template <typename Effects>
std::pair<float, float> FxChain::run_slots(float left, float right, const FxValues& v, Effects& effects) {
  float l = left;
  float r = right;
  for (const FxKind k : order) {
    const std::size_t i = fx_index(k);
    if (passed_by(k, v)) continue;
    bool ramp = false;
    float gain = 1.0f;
    if (!step_slot(k, effects, ramp, gain)) continue;
    const float in_l = ramp ? l * gain : l;
    const float in_r = ramp ? r * gain : r;
    const auto [wl, wr] = effects.process(k, in_l, in_r, v);
    const float ref_l = keep_dry[i] ? in_l : l;
    const float ref_r = keep_dry[i] ? in_r : r;
    l = l + (wl - ref_l) * fade[i];
    r = r + (wr - ref_r) * fade[i];
  }
  return {l, r};
}

}  // namespace dravik
