#include "dravik/src/presets/preset_apply.hpp"

#include <cmath>
#include <optional>

namespace dravik {

PresetSlots preset_slots(const Preset& p) {
  PresetSlots out{};
  for (std::size_t i = 0; i < kModSlotCount; ++i)
    out[i] = {p.slot_sources[i], p.slot_destinations[i], p.slot_amounts[i]};
  return out;
}

ParamChange float_param_change(host::FloatParam& param, float plain) {
  return {param, host::float_range_normalize(param.range(), plain)};
}

ParamChange int_param_change(host::IntParam& param, int32_t plain) {
  return {param, host::int_range_normalize(param.range(), plain)};
}

ParamChange enum_param_change(host::EnumParam& param, int32_t index) {
  return {param, host::int_range_normalize(param.range(), index)};
}

ParamChange bool_param_change(host::BoolParam& param, bool on) { return {param, on ? 1.0f : 0.0f}; }

namespace {

// The effect whose parameter a modulation destination moves; none below 10 or past 32.
std::optional<FxKind> destination_effect(uint8_t d) {
  if (d < 10 || d > 32) return std::nullopt;
  if (d <= 12) return FxKind::Filter;
  if (d <= 15) return FxKind::Distortion;
  if (d <= 18) return FxKind::Chorus;
  if (d <= 22) return FxKind::Flanger;
  if (d <= 25) return FxKind::Delay;
  if (d <= 28) return FxKind::Reverb;
  return FxKind::Eq;
}

}  // namespace

std::vector<ParamChange> preset_fx_changes(FxParams& fx, const FxValues& v, const PresetSlots& slots) {
  std::array<bool, kFxCount> on{v.filter_mix > 0.0f, v.dist_mix > 0.0f,   v.chorus_mix > 0.0f,
                                v.flanger_mix > 0.0f, v.delay_mix > 0.0f, v.reverb_mix > 0.0f,
                                v.eq_mix > 0.0f,     v.rotary_mix > 0.0f};
  // A modulated effect must run even when its mix is 0; the amount does not matter.
  for (const PresetSlot& s : slots)
    if (const auto kind = destination_effect(s.destination)) on[static_cast<std::size_t>(*kind)] = true;

  std::vector<ParamChange> out;
  out.reserve(kPresetFxChangeCount);
  auto f = [&](host::FloatParam& p, float value) { out.push_back(float_param_change(p, value)); };
  auto e = [&](host::EnumParam& p, uint8_t index) { out.push_back(enum_param_change(p, index)); };

  f(fx.dist.drive, v.dist_drive);
  f(fx.dist.tone, v.dist_tone);
  f(fx.dist.mix, v.dist_mix);
  e(fx.dist.shape, v.dist_shape);
  f(fx.dist.bias, v.dist_bias);
  f(fx.dist.lcut, v.dist_lcut);
  f(fx.dist.pres, v.dist_pres);
  f(fx.dist.xover, v.dist_xover);
  f(fx.dist.keep, v.dist_keep);

  f(fx.chorus.rate, v.chorus_rate);
  f(fx.chorus.depth, v.chorus_depth);
  f(fx.chorus.delay, v.chorus_delay);
  f(fx.chorus.mix, v.chorus_mix);
  out.push_back(int_param_change(fx.chorus.voices, v.chorus_voices));
  f(fx.chorus.spread, v.chorus_spread);
  e(fx.chorus.shape, v.chorus_shape);
  f(fx.chorus.phase, v.chorus_phase);
  f(fx.chorus.tone, v.chorus_tone);
  f(fx.chorus.drift, v.chorus_drift);

  f(fx.delay.time, v.delay_time);
  f(fx.delay.fb, v.delay_fb);
  f(fx.delay.mix, v.delay_mix);
  e(fx.delay.type, v.delay_type);
  f(fx.delay.lcut, v.delay_lcut);
  f(fx.delay.hcut, v.delay_hcut);

  f(fx.reverb.size, v.reverb_size);
  f(fx.reverb.damp, v.reverb_damp);
  f(fx.reverb.width, v.reverb_width);
  f(fx.reverb.mix, v.reverb_mix);
  e(fx.reverb.type, v.reverb_type);

  f(fx.flanger.rate, v.flanger_rate);
  f(fx.flanger.depth, v.flanger_depth);
  f(fx.flanger.delay, v.flanger_delay);
  f(fx.flanger.fb, v.flanger_fb);
  f(fx.flanger.mix, v.flanger_mix);
  e(fx.flanger.shape, v.flanger_shape);
  f(fx.flanger.phase, v.flanger_phase);
  f(fx.flanger.damp, v.flanger_damp);

  e(fx.filter.mode, v.filter_mode);
  f(fx.filter.cutoff, v.filter_cutoff);
  f(fx.filter.res, v.filter_res);
  f(fx.filter.mix, v.filter_mix);

  f(fx.eq.lcut, v.eq_lcut);
  f(fx.eq.lfreq, v.eq_lfreq);
  f(fx.eq.lgain, v.eq_lgain);
  f(fx.eq.mfreq, v.eq_mfreq);
  f(fx.eq.mgain, v.eq_mgain);
  f(fx.eq.mq, v.eq_mq);
  f(fx.eq.hfreq, v.eq_hfreq);
  f(fx.eq.hgain, v.eq_hgain);
  f(fx.eq.hcut, v.eq_hcut);
  f(fx.eq.mix, v.eq_mix);

  e(fx.rotary.speed, v.rotary_speed);
  out.push_back(bool_param_change(fx.rotary.brake, v.rotary_brake != 0));
  f(fx.rotary.dist, v.rotary_dist);
  f(fx.rotary.spread, v.rotary_spread);
  f(fx.rotary.bal, v.rotary_bal);
  f(fx.rotary.mix, v.rotary_mix);

  // In FxKind order; named one by one so this module needs no code of the effect parameters.
  const std::array<host::BoolParam*, kFxCount> switches{&fx.filter.on, &fx.dist.on,   &fx.chorus.on, &fx.flanger.on,
                                                        &fx.delay.on,  &fx.reverb.on, &fx.eq.on,     &fx.rotary.on};
  for (std::size_t k = 0; k < kFxCount; ++k) out.push_back(bool_param_change(*switches[k], on[k]));

  for (const ParamChange& c : fx_default_changes(fx)) out.push_back(c);
  return out;
}

std::array<ParamChange, kFxDefaultChangeCount> fx_default_changes(FxParams& fx) {
  std::array<ParamChange, kFxDefaultChangeCount> out;
  std::size_t n = 0;
  for (FxSlotParams& slot : fx.slots) out[n++] = int_param_change(slot.kind, slot.kind.default_value());
  for (host::EnumParam* sync : {&fx.chorus.sync, &fx.flanger.sync, &fx.delay.sync}) {
    const int32_t d = sync->default_value();
    out[n++] = enum_param_change(*sync, d >= 1 && d <= 12 ? d : 0);
  }
  out[n++] = float_param_change(fx.reverb.pre, fx.reverb.pre.default_value());
  return out;
}

std::array<ParamChange, 3> slot_change_triplet(ModSlotParams& slot, const PresetSlot& values) {
  return {enum_param_change(slot.src, values.source), enum_param_change(slot.dst, values.destination),
          float_param_change(slot.amt, values.amount)};
}

std::vector<ParamChange> preset_slot_changes(std::array<ModSlotParams, kModSlotCount>& slots,
                                             const PresetSlots& values) {
  std::vector<ParamChange> out;
  out.reserve(kPresetSlotChangeCount);
  for (std::size_t i = 0; i < kModSlotCount; ++i)
    for (const ParamChange& c : slot_change_triplet(slots[i], values[i])) out.push_back(c);
  for (ModSlotParams& slot : slots) {
    out.push_back(enum_param_change(slot.via, 0));
    out.push_back(bool_param_change(slot.flip, false));
    out.push_back(bool_param_change(slot.byp, false));
  }
  return out;
}

bool changes_differ(std::span<const ParamChange> changes) {
  constexpr float kTolerance = 0.0001f;
  for (const ParamChange& c : changes) {
    const float target = host::param_preview_normalized(c.handle, host::param_preview_plain(c.handle, c.normalized));
    if (std::fabs(target - host::param_unmodulated_normalized(c.handle)) > kTolerance) return true;
  }
  return false;
}

}  // namespace dravik
