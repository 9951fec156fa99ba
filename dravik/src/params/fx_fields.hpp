#pragma once
// The effect field tables: one table per effect, one row per effect parameter, in host order.
// Every walk over the effect fields is derived from them, so a field is named in one place:
//   fx_param_list            the host listing ("fx_<effect>_<id>" in group "<Effect>")
//   read_fx_values           the frame's per-sample reading of the parameters into FxValues
//   preset_fx_changes        a preset record's effect section as parameter changes
//   fx_mod_field, FxParams::mod_target_param   what each effect modulation target moves
//   fx_pad_targets           the XY pad's targets (their order and labels are the pad's own)
// and the editor's effect panels read them for their controls.
//
// A row (FxField<Group>) holds:
//   id           the identifier after "fx_<effect>_" ("cutoff")
//   name         the host's display name ("Filter Cutoff"); the parameter is built with it
//   kind         which parameter type the row's member is (Switch, Float, Choice, Count)
//   member       the parameter in the effect's group (FilterParams::cutoff): the one of
//                on / number / choice / count that matches kind
//   value, byte  the FxValues member the per-sample reading fills and a preset record holds
//                (value for a Float, byte for the others); null for the fields a record does
//                not hold ("On", the Sync selectors, "Reverb Pre-delay")
//   max_index    the last variant of a Choice (its byte is 0 when the index lies past it)
//   mod_target   the effect modulation target (ModDestination - kFirstFxDestination, 0..22)
//                that moves this field; kNoFxModTarget for none
//   preset_rank  the field's place among its effect's entries in a preset's changes, which
//                follow the record; kNotFromPreset for the fields a preset does not read
//
// FxTable<Group, N> adds the effect (FxKind), its identifier prefix ("filter_"), its host group
// ("Filter") and the group's member in FxParams.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dravik/src/params/fx.hpp"
#include "dravik/src/params/fx_types.hpp"
#include "dravik/src/presets/fx_values.hpp"
#include "host/param.hpp"

namespace dravik {

enum class FxFieldKind : uint8_t { Switch, Float, Choice, Count };

inline constexpr uint8_t kNoFxModTarget = 255;
inline constexpr uint8_t kNotFromPreset = 255;

template <class Group>
struct FxField {
  std::string_view id;
  std::string_view name;
  FxFieldKind kind = FxFieldKind::Float;
  host::BoolParam Group::*on = nullptr;
  host::FloatParam Group::*number = nullptr;
  host::EnumParam Group::*choice = nullptr;
  host::IntParam Group::*count = nullptr;
  float FxValues::*value = nullptr;
  uint8_t FxValues::*byte = nullptr;
  uint8_t max_index = 0;
  uint8_t mod_target = kNoFxModTarget;
  uint8_t preset_rank = kNotFromPreset;

  // The row's parameter in a group, whatever its kind.
  host::ParamHandle handle(Group& g) const {
    switch (kind) {
      case FxFieldKind::Switch: return g.*on;
      case FxFieldKind::Float: return g.*number;
      case FxFieldKind::Choice: return g.*choice;
      case FxFieldKind::Count: break;
    }
    return g.*count;
  }
};

template <class Group, std::size_t N>
struct FxTable {
  using group_type = Group;
  FxKind kind;
  std::string_view prefix;
  std::string_view group;
  Group FxParams::*params;
  std::array<FxField<Group>, N> fields;

  Group& of(FxParams& fx) const { return fx.*params; }
  const Group& of(const FxParams& fx) const { return fx.*params; }
};

namespace fx_rows {

template <class G>
constexpr FxField<G> on_switch(std::string_view name, host::BoolParam G::*m) {
  return {.id = "on", .name = name, .kind = FxFieldKind::Switch, .on = m};
}
template <class G>
constexpr FxField<G> number(std::string_view id, std::string_view name, host::FloatParam G::*m,
                            float FxValues::*value, uint8_t preset_rank, uint8_t mod_target = kNoFxModTarget) {
  return {.id = id, .name = name, .kind = FxFieldKind::Float, .number = m, .value = value,
          .mod_target = mod_target, .preset_rank = preset_rank};
}
template <class G, std::size_t V>
constexpr FxField<G> choice(std::string_view id, std::string_view name, host::EnumParam G::*m,
                            const std::array<EnumVariant, V>&, uint8_t FxValues::*byte, uint8_t preset_rank) {
  return {.id = id, .name = name, .kind = FxFieldKind::Choice, .choice = m, .byte = byte,
          .max_index = static_cast<uint8_t>(V - 1), .preset_rank = preset_rank};
}
// A tempo-sync selector: not in the record; a preset restores its default.
template <class G>
constexpr FxField<G> sync(std::string_view name, host::EnumParam G::*m) {
  return {.id = "sync", .name = name, .kind = FxFieldKind::Choice, .choice = m,
          .max_index = static_cast<uint8_t>(kSyncDivisionVariants.size() - 1)};
}

}  // namespace fx_rows

// Preset ranks below follow the record's order of each effect's entries.
inline constexpr FxTable<FilterParams, 5> kFilterFields{
    FxKind::Filter, "filter_", "Filter", &FxParams::filter,
    {{fx_rows::on_switch("Filter On", &FilterParams::on),
      fx_rows::choice("mode", "Filter Mode", &FilterParams::mode, kFilterModeVariants, &FxValues::filter_mode, 0),
      fx_rows::number("cutoff", "Filter Cutoff", &FilterParams::cutoff, &FxValues::filter_cutoff, 1, 0),
      fx_rows::number("res", "Filter Resonance", &FilterParams::res, &FxValues::filter_res, 2, 1),
      fx_rows::number("mix", "Filter Mix", &FilterParams::mix, &FxValues::filter_mix, 3, 2)}}};

inline constexpr FxTable<DistParams, 10> kDistFields{
    FxKind::Distortion, "dist_", "Distortion", &FxParams::dist,
    {{fx_rows::on_switch("Dist On", &DistParams::on),
      fx_rows::number("drive", "Dist Drive", &DistParams::drive, &FxValues::dist_drive, 0, 3),
      fx_rows::number("tone", "Dist Tone", &DistParams::tone, &FxValues::dist_tone, 1, 4),
      fx_rows::number("mix", "Dist Mix", &DistParams::mix, &FxValues::dist_mix, 2, 5),
      fx_rows::choice("shape", "Dist Shape", &DistParams::shape, kDistShapeVariants, &FxValues::dist_shape, 3),
      fx_rows::number("bias", "Dist Bias", &DistParams::bias, &FxValues::dist_bias, 4),
      fx_rows::number("lcut", "Dist Low Cut", &DistParams::lcut, &FxValues::dist_lcut, 5),
      fx_rows::number("pres", "Dist Presence", &DistParams::pres, &FxValues::dist_pres, 6),
      fx_rows::number("xover", "Dist Crossover", &DistParams::xover, &FxValues::dist_xover, 7),
      fx_rows::number("keep", "Dist Keep", &DistParams::keep, &FxValues::dist_keep, 8)}}};

inline constexpr FxTable<ChorusParams, 12> kChorusFields{
    FxKind::Chorus, "chorus_", "Chorus", &FxParams::chorus,
    {{fx_rows::on_switch("Chorus On", &ChorusParams::on),
      fx_rows::number("rate", "Chorus Rate", &ChorusParams::rate, &FxValues::chorus_rate, 0, 6),
      fx_rows::sync("Chorus Sync", &ChorusParams::sync),
      fx_rows::number("depth", "Chorus Depth", &ChorusParams::depth, &FxValues::chorus_depth, 1, 7),
      fx_rows::number("delay", "Chorus Delay", &ChorusParams::delay, &FxValues::chorus_delay, 2),
      fx_rows::number("mix", "Chorus Mix", &ChorusParams::mix, &FxValues::chorus_mix, 3, 8),
      FxField<ChorusParams>{.id = "voices", .name = "Chorus Voices", .kind = FxFieldKind::Count,
                            .count = &ChorusParams::voices, .byte = &FxValues::chorus_voices, .preset_rank = 4},
      fx_rows::number("spread", "Chorus Spread", &ChorusParams::spread, &FxValues::chorus_spread, 5),
      fx_rows::choice("shape", "Chorus Shape", &ChorusParams::shape, kFxLfoShapeVariants, &FxValues::chorus_shape, 6),
      fx_rows::number("phase", "Chorus Phase", &ChorusParams::phase, &FxValues::chorus_phase, 7),
      fx_rows::number("tone", "Chorus Tone", &ChorusParams::tone, &FxValues::chorus_tone, 8),
      fx_rows::number("drift", "Chorus Drift", &ChorusParams::drift, &FxValues::chorus_drift, 9)}}};

inline constexpr FxTable<FlangerParams, 10> kFlangerFields{
    FxKind::Flanger, "flanger_", "Flanger", &FxParams::flanger,
    {{fx_rows::on_switch("Flanger On", &FlangerParams::on),
      fx_rows::number("rate", "Flanger Rate", &FlangerParams::rate, &FxValues::flanger_rate, 0, 9),
      fx_rows::sync("Flanger Sync", &FlangerParams::sync),
      fx_rows::number("depth", "Flanger Depth", &FlangerParams::depth, &FxValues::flanger_depth, 1, 10),
      fx_rows::number("delay", "Flanger Delay", &FlangerParams::delay, &FxValues::flanger_delay, 2),
      fx_rows::number("fb", "Flanger Feedback", &FlangerParams::fb, &FxValues::flanger_fb, 3, 11),
      fx_rows::number("mix", "Flanger Mix", &FlangerParams::mix, &FxValues::flanger_mix, 4, 12),
      fx_rows::choice("shape", "Flanger Shape", &FlangerParams::shape, kFxLfoShapeVariants, &FxValues::flanger_shape,
                      5),
      fx_rows::number("phase", "Flanger Phase", &FlangerParams::phase, &FxValues::flanger_phase, 6),
      fx_rows::number("damp", "Flanger Damp", &FlangerParams::damp, &FxValues::flanger_damp, 7)}}};

inline constexpr FxTable<DelayParams, 8> kDelayFields{
    FxKind::Delay, "delay_", "Delay", &FxParams::delay,
    {{fx_rows::on_switch("Delay On", &DelayParams::on),
      fx_rows::choice("type", "Delay Type", &DelayParams::type, kDelayTypeVariants, &FxValues::delay_type, 3),
      fx_rows::sync("Delay Sync", &DelayParams::sync),
      fx_rows::number("time", "Delay Time", &DelayParams::time, &FxValues::delay_time, 0, 13),
      fx_rows::number("fb", "Delay Feedback", &DelayParams::fb, &FxValues::delay_fb, 1, 14),
      fx_rows::number("lcut", "Delay Low Cut", &DelayParams::lcut, &FxValues::delay_lcut, 4),
      fx_rows::number("hcut", "Delay High Cut", &DelayParams::hcut, &FxValues::delay_hcut, 5),
      fx_rows::number("mix", "Delay Mix", &DelayParams::mix, &FxValues::delay_mix, 2, 15)}}};

inline constexpr FxTable<ReverbParams, 7> kReverbFields{
    FxKind::Reverb, "reverb_", "Reverb", &FxParams::reverb,
    {{fx_rows::on_switch("Reverb On", &ReverbParams::on),
      fx_rows::choice("type", "Reverb Type", &ReverbParams::type, kReverbTypeVariants, &FxValues::reverb_type, 4),
      fx_rows::number("size", "Reverb Size", &ReverbParams::size, &FxValues::reverb_size, 0, 16),
      fx_rows::number("damp", "Reverb Damp", &ReverbParams::damp, &FxValues::reverb_damp, 1, 17),
      fx_rows::number("width", "Reverb Width", &ReverbParams::width, &FxValues::reverb_width, 2),
      fx_rows::number("mix", "Reverb Mix", &ReverbParams::mix, &FxValues::reverb_mix, 3, 18),
      // Read once per block by the chain, not per sample; a preset restores its default.
      fx_rows::number("pre", "Reverb Pre-delay", &ReverbParams::pre, nullptr, kNotFromPreset)}}};

inline constexpr FxTable<EqParams, 11> kEqFields{
    FxKind::Eq, "eq_", "EQ", &FxParams::eq,
    {{fx_rows::on_switch("EQ On", &EqParams::on),
      fx_rows::number("lcut", "EQ Low Cut", &EqParams::lcut, &FxValues::eq_lcut, 0),
      fx_rows::number("lfreq", "EQ Low Freq", &EqParams::lfreq, &FxValues::eq_lfreq, 1),
      fx_rows::number("lgain", "EQ Low Gain", &EqParams::lgain, &FxValues::eq_lgain, 2, 19),
      fx_rows::number("mfreq", "EQ Mid Freq", &EqParams::mfreq, &FxValues::eq_mfreq, 3, 20),
      fx_rows::number("mgain", "EQ Mid Gain", &EqParams::mgain, &FxValues::eq_mgain, 4, 21),
      fx_rows::number("mq", "EQ Mid Q", &EqParams::mq, &FxValues::eq_mq, 5),
      fx_rows::number("hfreq", "EQ High Freq", &EqParams::hfreq, &FxValues::eq_hfreq, 6),
      fx_rows::number("hgain", "EQ High Gain", &EqParams::hgain, &FxValues::eq_hgain, 7, 22),
      fx_rows::number("hcut", "EQ High Cut", &EqParams::hcut, &FxValues::eq_hcut, 8),
      fx_rows::number("mix", "EQ Mix", &EqParams::mix, &FxValues::eq_mix, 9)}}};

inline constexpr FxTable<RotaryParams, 7> kRotaryFields{
    FxKind::Rotary, "rotary_", "Rotary", &FxParams::rotary,
    {{fx_rows::on_switch("Rotary On", &RotaryParams::on),
      fx_rows::choice("speed", "Rotary Speed", &RotaryParams::speed, kRotarySpeedVariants, &FxValues::rotary_speed, 0),
      FxField<RotaryParams>{.id = "brake", .name = "Rotary Brake", .kind = FxFieldKind::Switch,
                            .on = &RotaryParams::brake, .byte = &FxValues::rotary_brake, .preset_rank = 1},
      fx_rows::number("dist", "Rotary Distance", &RotaryParams::dist, &FxValues::rotary_dist, 2),
      fx_rows::number("spread", "Rotary Spread", &RotaryParams::spread, &FxValues::rotary_spread, 3),
      fx_rows::number("bal", "Rotary Balance", &RotaryParams::bal, &FxValues::rotary_bal, 4),
      fx_rows::number("mix", "Rotary Mix", &RotaryParams::mix, &FxValues::rotary_mix, 5)}}};

// Calls f.template operator()<Table>() for each effect's table (f is a lambda of the form
// []<const auto& Table>() {...}), in FxKind order (the host's order).
template <class F>
constexpr void for_each_fx_table(F&& f) {
  f.template operator()<kFilterFields>();
  f.template operator()<kDistFields>();
  f.template operator()<kChorusFields>();
  f.template operator()<kFlangerFields>();
  f.template operator()<kDelayFields>();
  f.template operator()<kReverbFields>();
  f.template operator()<kEqFields>();
  f.template operator()<kRotaryFields>();
}

// The same in the order of the preset record's effect section (and of a preset's changes).
template <class F>
constexpr void for_each_fx_table_in_record_order(F&& f) {
  f.template operator()<kDistFields>();
  f.template operator()<kChorusFields>();
  f.template operator()<kDelayFields>();
  f.template operator()<kReverbFields>();
  f.template operator()<kFlangerFields>();
  f.template operator()<kFilterFields>();
  f.template operator()<kEqFields>();
  f.template operator()<kRotaryFields>();
}

// The display name of a group's parameter, from its table; empty for a member no row names.
template <class Group, class Param>
constexpr std::string_view fx_field_name(Param Group::*member) {
  std::string_view out;
  for_each_fx_table([&]<const auto& Table>() {
    if constexpr (std::is_same_v<typename std::remove_cvref_t<decltype(Table)>::group_type, Group>) {
      for (const FxField<Group>& f : Table.fields) {
        if constexpr (std::is_same_v<Param, host::BoolParam>) {
          if (f.on == member) out = f.name;
        } else if constexpr (std::is_same_v<Param, host::FloatParam>) {
          if (f.number == member) out = f.name;
        } else if constexpr (std::is_same_v<Param, host::EnumParam>) {
          if (f.choice == member) out = f.name;
        } else {
          if (f.count == member) out = f.name;
        }
      }
    }
  });
  return out;
}

// The FxValues member and the effect of each effect modulation target, in target order.
struct FxModTargetRow {
  float FxValues::*value = nullptr;
  FxKind kind = FxKind::Filter;
};
inline constexpr std::array<FxModTargetRow, kFxModTargetCount> kFxModTargets = [] {
  std::array<FxModTargetRow, kFxModTargetCount> out{};
  for_each_fx_table([&]<const auto& Table>() {
    for (const auto& f : Table.fields)
      if (f.mod_target != kNoFxModTarget) out[f.mod_target] = {f.value, Table.kind};
  });
  return out;
}();

namespace fx_rows {

template <const auto& Table, std::size_t... I, class StepFn>
inline void read_table(FxParams& p, FxValues& v, const StepFn& step, std::index_sequence<I...>) noexcept {
  auto& group = Table.of(p);
  auto read = [&]<std::size_t K>() {
    constexpr const auto& f = Table.fields[K];
    if constexpr (f.kind == FxFieldKind::Float) {
      if constexpr (f.value != nullptr) v.*(f.value) = step(group.*(f.number));
    } else if constexpr (f.byte != nullptr) {
      if constexpr (f.kind == FxFieldKind::Choice) {
        const int32_t index = (group.*(f.choice)).index();
        v.*(f.byte) = index >= 0 && index <= f.max_index ? static_cast<uint8_t>(index) : uint8_t{0};
      } else if constexpr (f.kind == FxFieldKind::Count) {
        v.*(f.byte) = static_cast<uint8_t>(static_cast<uint32_t>((group.*(f.count)).value()) & 0xffu);
      } else {
        v.*(f.byte) = (group.*(f.on)).value() ? 1 : 0;
      }
    }
  };
  (read.template operator()<I>(), ...);
}

}  // namespace fx_rows

// Reads every effect parameter into v, as the frame does each sample: each Float field with a
// record member through step (which advances its smoother), each Choice, Count and Switch byte
// from the parameter's value (an index past a Choice's variants reads 0). The rows are walked at
// compile time, so this is the straight-line code a hand-written list would be. Tempo sync is
// the caller's.
template <class StepFn>
inline void read_fx_values(FxParams& p, FxValues& v, const StepFn& step) noexcept {
  for_each_fx_table_in_record_order([&]<const auto& Table>() {
    fx_rows::read_table<Table>(p, v, step, std::make_index_sequence<Table.fields.size()>{});
  });
  v.reserved_198 = 0;
  v.reserved_199 = 0;
  v.reserved_207 = 0;
}

}  // namespace dravik
