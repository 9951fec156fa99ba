#include "dravik/src/effects/chain.hpp"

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
  switch (target) {
    case 0: return &v.filter_cutoff;
    case 1: return &v.filter_res;
    case 2: return &v.filter_mix;
    case 3: return &v.dist_drive;
    case 4: return &v.dist_tone;
    case 5: return &v.dist_mix;
    case 6: return &v.chorus_rate;
    case 7: return &v.chorus_depth;
    case 8: return &v.chorus_mix;
    case 9: return &v.flanger_rate;
    case 10: return &v.flanger_depth;
    case 11: return &v.flanger_fb;
    case 12: return &v.flanger_mix;
    case 13: return &v.delay_time;
    case 14: return &v.delay_fb;
    case 15: return &v.delay_mix;
    case 16: return &v.reverb_size;
    case 17: return &v.reverb_damp;
    case 18: return &v.reverb_mix;
    case 19: return &v.eq_lgain;
    case 20: return &v.eq_mfreq;
    case 21: return &v.eq_mgain;
    case 22: return &v.eq_hgain;
    default: return nullptr;
  }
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
