/*
 * Turns a preset record into a flat list of parameter changes by pairing record fields with the
 * parameters they set. The sound entries come first in a fixed, hand-written order, then the
 * effect and modulation-slot entries that dravik builds, then the preset number. A new sound field
 * needs its own line here, and the counts in the header then have to follow.
 */
#include "src/params/preset_changes.hpp"

#include "dravik/src/presets/preset_apply.hpp"
#include "host/formatters.hpp"

namespace tolvar {

std::vector<dravik::ParamChange> preset_to_changes(TolvarParams& params, const dravik::Preset& r, uint8_t index) {
  using dravik::enum_param_change;
  using dravik::float_param_change;

  std::vector<dravik::ParamChange> out;
  // Room for the sound entries alone; the vector grows when the effect and slot entries are
  // appended.
  out.reserve(64);
  auto f = [&](host::FloatParam& p, float value) { out.push_back(float_param_change(p, value)); };
  auto e = [&](host::EnumParam& p, uint8_t value) { out.push_back(enum_param_change(p, value)); };
  TolvarParams& t = params;

  e(t.exciter, r.exciter);
  f(t.hardness, r.hardness);
  f(t.colour, r.colour);
  f(t.strike, r.strike);
  f(t.level, r.level);
  // An integer parameter, so it goes round both lambdas, which cover float and enum parameters.
  out.push_back(dravik::int_param_change(t.mode_count, r.mode_count));
  e(t.shape, r.shape);
  f(t.form, r.form);
  e(t.material, r.material);
  f(t.damping, r.damping);
  f(t.hf_tilt, r.hf_tilt);
  f(t.stiffness, r.stiffness);
  f(t.tone, r.tone);
  f(t.attack, r.attack);
  f(t.attack_curve, r.attack_curve);
  f(t.attack_stagger, r.attack_stagger);
  f(t.detune, r.detune);
  f(t.release_damp, r.release_damp);
  f(t.vel_hardness, r.vel_hardness);
  f(t.mallet_mass, r.mallet_mass);
  f(t.mallet_flam, r.mallet_flam);
  f(t.hf_loss, r.hf_loss);
  f(t.key_track, r.key_track);
  f(t.spread, r.spread);
  f(t.pickup, r.pickup);
  f(t.pickup_mix, r.pickup_mix);
  // The record stores decibels, the parameter a linear factor; -100 dB and below is silence.
  f(t.gain, host::db_to_gain(r.gain_db));
  f(t.crash, r.crash);
  f(t.crash_threshold, r.crash_threshold);
  f(t.loop_amount, r.loop_amount);
  f(t.loop_lp, r.loop_lp);
  f(t.loop_hp, r.loop_hp);
  f(t.loop_drive, r.loop_drive);
  e(t.loop_polarity, r.loop_polarity);
  f(t.loop_delay, r.loop_delay);
  f(t.loop_ratio, r.loop_ratio);
  e(t.loop_mode, r.loop_mode);
  f(t.glide, r.glide);
  f(t.glide_time, r.glide_time);
  f(t.shift, r.shift);
  f(t.shift_time, r.shift_time);
  f(t.shift_lower, r.shift_lower);
  f(t.loop_comb, r.loop_comb);
  // The record holds env1 and env2 as arrays, read here in the order atk, dec, sus, rel.
  f(t.env1.atk, r.env1[0]);
  f(t.env1.dec, r.env1[1]);
  f(t.env1.sus, r.env1[2]);
  f(t.env1.rel, r.env1[3]);
  f(t.env2.atk, r.env2[0]);
  f(t.env2.dec, r.env2[1]);
  f(t.env2.sus, r.env2[2]);
  f(t.env2.rel, r.env2[3]);
  f(t.lfo1.rate, r.lfo1_rate);
  e(t.lfo1.shape, r.lfo1_shape);
  f(t.lfo2.rate, r.lfo2_rate);
  e(t.lfo2.shape, r.lfo2_shape);
  e(t.lfo1.sync, r.lfo1_sync);
  e(t.lfo2.sync, r.lfo2_sync);
  f(t.lfo1.delay, r.lfo1_delay);
  f(t.lfo2.delay, r.lfo2_delay);
  e(t.body, r.body);
  f(t.body_amount, r.body_amount);
  f(t.body_size, r.body_size);
  f(t.body_damp, r.body_damp);
  f(t.body_track, r.body_track);

  // Worked out once from the record and handed to both calls below, so the effect and slot entries
  // rest on the same slots.
  const dravik::PresetSlots slots = dravik::preset_slots(r);
  for (const dravik::ParamChange& c : dravik::preset_fx_changes(t.fx_params, r.fx, slots)) out.push_back(c);
  for (const dravik::ParamChange& c : dravik::preset_slot_changes(t.mod_slots, slots)) out.push_back(c);
  // The index comes from the caller, not from the record.
  e(t.preset, index);
  return out;
}

}  // namespace tolvar
