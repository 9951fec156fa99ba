#include "dravik/src/effects/chain.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dravik/src/effects/block_runs.hpp"
#include "dravik/src/params/fx_fields.hpp"

namespace dravik {

FxKindOrder fx_order_from_slots(std::span<const int32_t> slots) {
  FxKindOrder out{};
  std::array<bool, kFxCount> placed{};
  std::size_t n = 0;
  for (const int32_t v : slots) {
    if (n == kFxCount) break;
    if (v < 1 || v > static_cast<int32_t>(kFxCount)) continue;
    const std::size_t k = static_cast<std::size_t>(v - 1);
    if (placed[k]) continue;
    placed[k] = true;
    out[n++] = static_cast<FxKind>(k);
  }
  for (std::size_t k = 0; k < kFxCount; ++k) {
    if (!placed[k]) out[n++] = static_cast<FxKind>(k);
  }
  return out;
}

float* fx_mod_field(FxValues& v, uint8_t target) {
  return target < kFxModTargetCount ? &(v.*(kFxModTargets[target].value)) : nullptr;
}

namespace {
float design_rate(float rate) { return rate > FxChain::kMinEffectRate ? rate : FxChain::kMinEffectRate; }
}  // namespace

FxChain::FxChain(float rate)
    : chorus(design_rate(rate)),
      flanger(design_rate(rate)),
      delay(design_rate(rate), kDelayMaxTime),
      reverb(design_rate(rate)),
      rotary(design_rate(rate)),
      eq(design_rate(rate)),
      sample_rate(rate),
      effect_rate(design_rate(rate)) {}

void FxChain::set_enabled(const std::array<bool, kFxCount>& flags, const FxKindOrder& new_order) {
  for (std::size_t k = 0; k < kFxCount; ++k) {
    just_enabled[k] = flags[k] && (just_enabled[k] || !enabled[k]);
  }
  enabled = flags;
  order = new_order;
}

namespace {
// dry + (wet - dry) x mix per channel, the mix unclamped.
std::pair<float, float> blend(float dl, float dr, std::pair<float, float> wet, float mix) {
  return {dl + (wet.first - dl) * mix, dr + (wet.second - dr) * mix};
}
}  // namespace

std::pair<float, float> FxChain::process_effect(FxKind k, float left, float right, const FxValues& v) {
  switch (k) {
    case FxKind::Filter: {
      filter[0].mode = v.filter_mode;
      filter[1].mode = v.filter_mode;
      const float wl = filter[0].process(left, v.filter_cutoff, v.filter_res, effect_rate);
      const float wr = filter[1].process(right, v.filter_cutoff, v.filter_res, effect_rate);
      return blend(left, right, {wl, wr}, v.filter_mix);
    }
    case FxKind::Distortion: {
      // Each channel blends its own delayed dry signal by Dist Mix.
      const DistValues p = dist_values(v);
      return DistChannel::process_pair(dist[0], dist[1], left, right, p, effect_rate);
    }
    case FxKind::Chorus: return blend(left, right, chorus.process(left, right, v), v.chorus_mix);
    case FxKind::Flanger: return blend(left, right, flanger.process(left, right, v), v.flanger_mix);
    case FxKind::Delay: return blend(left, right, delay.process(left, right, v), v.delay_mix);
    case FxKind::Reverb: return blend(left, right, reverb.process(left, right, v), v.reverb_mix);
    case FxKind::Eq: return eq.process(left, right, v);
    case FxKind::Rotary: return rotary.process(left, right, v);
  }
  return {left, right};
}

namespace {
// The effects that run in place on a copy of their input; all but the EQ (which mixes itself) are
// then blended with the input by their mix.
bool runs_in_place(FxKind k) { return k != FxKind::Distortion && k != FxKind::Rotary; }

float chain_mix(FxKind k, const FxValues& v) {
  switch (k) {
    case FxKind::Filter: return v.filter_mix;
    case FxKind::Chorus: return v.chorus_mix;
    case FxKind::Flanger: return v.flanger_mix;
    case FxKind::Delay: return v.delay_mix;
    case FxKind::Reverb: return v.reverb_mix;
    default: return 1.0f;
  }
}
}  // namespace

void FxChain::run_in_place(FxKind k, float* l, float* r, uint32_t n, const FxValues& v) {
  switch (k) {
    case FxKind::Filter:
      filter[0].mode = v.filter_mode;
      filter[1].mode = v.filter_mode;
      Svf::process_pair_block(filter[0], filter[1], l, r, n, v.filter_cutoff, v.filter_res, effect_rate);
      return;
    case FxKind::Chorus: chorus.process_block(l, r, n, v); return;
    case FxKind::Flanger: flanger.process_block(l, r, n, v); return;
    case FxKind::Delay: delay.process_block(l, r, n, v); return;
    case FxKind::Reverb: reverb.process_block(l, r, n, v); return;
    case FxKind::Eq: eq.process_block(l, r, n, v); return;
    case FxKind::Distortion:
    case FxKind::Rotary: return;
  }
}

void FxChain::process_effect_block(FxKind k, const float* in_l, const float* in_r, float* out_l, float* out_r,
                                   uint32_t n, const FxValues& v) {
  if (k == FxKind::Distortion) {
    const DistValues p = dist_values(v);
    DistChannel::process_pair_block(dist[0], dist[1], in_l, in_r, out_l, out_r, n, p, effect_rate);
    return;
  }
  if (k == FxKind::Rotary) {
    rotary.process_block(in_l, in_r, out_l, out_r, n, v);
    return;
  }
  // The in-place effects get the input copied to the output; those whose mix the chain applies are
  // then blended against the input, as blend does per sample.
  std::memcpy(out_l, in_l, n * sizeof(float));
  std::memcpy(out_r, in_r, n * sizeof(float));
  run_in_place(k, out_l, out_r, n, v);
  if (k == FxKind::Eq) return;
  const float mix = chain_mix(k, v);
  for (uint32_t j = 0; j < n; ++j) {
    out_l[j] = in_l[j] + (out_l[j] - in_l[j]) * mix;
    out_r[j] = in_r[j] + (out_r[j] - in_r[j]) * mix;
  }
}

void FxChain::process_block(float* left, float* right, uint32_t n, const FxValues& v) {
  in_runs(n, kMaxRun, [&](const uint32_t m) {
    run_block(left, right, m, v);
  }, left, right);
}

namespace {

// Every sample of both channels is exactly zero (either sign).
bool all_zero(const float* left, const float* right, uint32_t n) {
  uint32_t bits = 0;
  for (uint32_t j = 0; j < n; ++j) {
    bits |= (std::bit_cast<uint32_t>(left[j]) | std::bit_cast<uint32_t>(right[j])) & 0x7fffffffu;
  }
  return bits == 0;
}

}  // namespace

bool FxChain::rests_silent(FxKind k, const FxValues& v) {
  switch (k) {
    case FxKind::Filter:
      return filter[0].ic1eq == 0.0f && filter[0].ic2eq == 0.0f && filter[1].ic1eq == 0.0f &&
             filter[1].ic2eq == 0.0f;
    case FxKind::Distortion: return DistChannel::pair_rests(dist[0], dist[1], dist_values(v));
    case FxKind::Chorus: return chorus.rests(v);
    case FxKind::Flanger: return flanger.rests(v);
    case FxKind::Delay: return delay.rests(v);
    case FxKind::Reverb: return reverb.rests(v);
    case FxKind::Eq: return eq.rests_silent(v);
    case FxKind::Rotary: return rotary.rests();
  }
  return false;
}

void FxChain::rest_effect(FxKind k, uint32_t n, const FxValues& v) {
  switch (k) {
    case FxKind::Chorus: chorus.rest(n, v); break;
    case FxKind::Flanger: flanger.rest(n, v); break;
    case FxKind::Delay: delay.rest(n, v); break;
    case FxKind::Reverb: reverb.rest(n, v); break;
    case FxKind::Rotary: rotary.rest(n, v); break;
    case FxKind::Filter:
    case FxKind::Distortion:
    case FxKind::Eq: break;  // nothing in them moves
  }
}

bool FxChain::rests_silent(const FxValues& v) {
  for (const FxKind k : order) {
    const std::size_t i = fx_index(k);
    if (!active[i] && !enabled[i]) continue;
    if (k != FxKind::Distortion && !(fx_mix_value(k, v) > 0.0f)) continue;
    if (!(active[i] && enabled[i] && fade[i] == 1.0f && !(input_fade[i] < 1.0f) && rests_silent(k, v))) return false;
  }
  return true;
}

bool FxChain::pass_silence(const FxValues& v, uint32_t n) {
  if (!rests_silent(v)) return false;
  for (const FxKind k : order) {
    if (passed_by(k, v)) continue;
    just_enabled[fx_index(k)] = false;
    rest_effect(k, n, v);
  }
  return true;
}

void FxChain::run_block(float* left, float* right, uint32_t n, const FxValues& v) {
  Own own{*this};
  // Exact silence reaching an effect at rest comes out as silence (+0: each slot's crossfade of
  // zeros gives +0) without running it.
  bool silent = all_zero(left, right, n);
  for (const FxKind k : order) {
    const std::size_t i = fx_index(k);
    // The tests of run_slots: with the values fixed over the run, their answer holds for every
    // sample of it.
    if (passed_by(k, v)) continue;
    // Fully in and on, its ramp done: every sample of the run steps nothing and feeds the effect
    // the slot's input as it is, so the run is one stretch read straight from the channels.
    if (active[i] && enabled[i] && fade[i] == 1.0f && !(input_fade[i] < 1.0f)) {
      just_enabled[i] = false;
      if (silent && rests_silent(k, v)) {
        rest_effect(k, n, v);
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        continue;
      }
      // process_effect_block, then the slot's blend at full fade (x 1), in place; for the effects
      // the chain mixes, the two blends go in one pass.
      float* wet_l = run_wet_l_.data();
      float* wet_r = run_wet_r_.data();
      if (runs_in_place(k) && k != FxKind::Eq) {
        std::memcpy(wet_l, left, n * sizeof(float));
        std::memcpy(wet_r, right, n * sizeof(float));
        run_in_place(k, wet_l, wet_r, n, v);
        const float mix = chain_mix(k, v);
        for (uint32_t t = 0; t < n; ++t) {
          const float bl = left[t] + (wet_l[t] - left[t]) * mix;
          const float br = right[t] + (wet_r[t] - right[t]) * mix;
          left[t] = left[t] + (bl - left[t]) * 1.0f;
          right[t] = right[t] + (br - right[t]) * 1.0f;
        }
      } else {
        process_effect_block(k, left, right, wet_l, wet_r, n, v);
        for (uint32_t t = 0; t < n; ++t) {
          left[t] = left[t] + (wet_l[t] - left[t]) * 1.0f;
          right[t] = right[t] + (wet_r[t] - right[t]) * 1.0f;
        }
      }
      if (silent) silent = all_zero(left, right, n);
      continue;
    }
    // Stretches of samples the effect runs through. A reset comes only with an activation, which
    // starts a stretch, so each stretch is rendered before the bookkeeping goes on past it.
    uint32_t j = 0;
    while (j < n) {
      bool ramp = false;
      float gain = 1.0f;
      if (!step_slot(k, own, ramp, gain)) {
        ++j;  // passed by: the sample stays as it is
        continue;
      }
      const uint32_t start = j;
      bool runs = true;
      while (runs) {
        run_in_l_[j] = ramp ? left[j] * gain : left[j];
        run_in_r_[j] = ramp ? right[j] * gain : right[j];
        run_fade_[j] = fade[i];
        ++j;
        runs = j < n && step_slot(k, own, ramp, gain);
      }
      // Samples start..end - 1 ran; sample end, if inside the run, was stepped and passed by.
      const uint32_t end = j;
      process_effect_block(k, &run_in_l_[start], &run_in_r_[start], &run_wet_l_[start], &run_wet_r_[start],
                           end - start, v);
      const float* ref_l = keep_dry[i] ? run_in_l_.data() : left;
      const float* ref_r = keep_dry[i] ? run_in_r_.data() : right;
      for (uint32_t t = start; t < end; ++t) {
        left[t] = left[t] + (run_wet_l_[t] - ref_l[t]) * run_fade_[t];
        right[t] = right[t] + (run_wet_r_[t] - ref_r[t]) * run_fade_[t];
      }
      if (end < n) j = end + 1;
    }
    if (silent) silent = all_zero(left, right, n);
  }
}

void FxChain::reset_effect(FxKind k) {
  switch (k) {
    case FxKind::Filter:
      filter[0].clear_state();
      filter[1].clear_state();
      break;
    case FxKind::Distortion:
      dist[0].clear();
      dist[1].clear();
      break;
    case FxKind::Chorus: chorus.reset(); break;
    case FxKind::Flanger: flanger.reset(); break;
    case FxKind::Delay: delay.reset(); break;
    case FxKind::Reverb: reverb.reset(); break;
    case FxKind::Eq: eq.reset(); break;
    case FxKind::Rotary: rotary.reset(); break;
  }
}

void FxChain::reset() {
  for (std::size_t k = 0; k < kFxCount; ++k) reset_effect(static_cast<FxKind>(k));
  active.fill(false);
  fade.fill(0.0f);
  input_fade.fill(0.0f);
}

}  // namespace dravik
