/*
 * Turns the effect and modulation parts of a preset record into normalised parameter changes, and
 * tells whether the live parameters still match such a list. Four small converters pair a
 * parameter with a value scaled to its range; the larger builders call them and append in a fixed
 * order. preset_fx_changes takes the slots as well as the effect values, because a modulation
 * route can switch an effect on.
 */
#include "dravik/src/presets/preset_apply.hpp"

#include <cmath>
#include <optional>

#include "dravik/src/params/fx_fields.hpp"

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

// The effect whose parameter a modulation destination moves; none for the sound destinations.
std::optional<FxKind> destination_effect(uint8_t d) {
  // Rejecting both ends first keeps the index below inside the table: kFirstFxDestination itself
  // maps to entry 0.
  if (d < kFirstFxDestination || d >= kFirstFxDestination + kFxModTargetCount) return std::nullopt;
  return kFxModTargets[d - kFirstFxDestination].kind;
}

// One table's entries in its preset order, each from the record's member.
template <const auto& Table>
void append_record_changes(FxParams& fx, const FxValues& v, std::vector<ParamChange>& out) {
  auto& group = Table.of(fx);
  // Scans the whole table once per rank, so entries come out by rank and not by declaration. A
  // field whose rank is not below the table size is never emitted.
  for (uint8_t rank = 0; rank < Table.fields.size(); ++rank) {
    for (const auto& f : Table.fields) {
      if (f.preset_rank != rank) continue;
      switch (f.kind) {
        case FxFieldKind::Float: out.push_back(float_param_change(group.*(f.number), v.*(f.value))); break;
        case FxFieldKind::Choice: out.push_back(enum_param_change(group.*(f.choice), v.*(f.byte))); break;
        case FxFieldKind::Count: out.push_back(int_param_change(group.*(f.count), v.*(f.byte))); break;
        case FxFieldKind::Switch: out.push_back(bool_param_change(group.*(f.on), v.*(f.byte) != 0)); break;
      }
    }
  }
}

}  // namespace

std::vector<ParamChange> preset_fx_changes(FxParams& fx, const FxValues& v, const PresetSlots& slots) {
  // Indexed by FxKind, so the initialisers must stay in that enum's order.
  std::array<bool, kFxCount> on{v.filter_mix > 0.0f, v.dist_mix > 0.0f,   v.chorus_mix > 0.0f,
                                v.flanger_mix > 0.0f, v.delay_mix > 0.0f, v.reverb_mix > 0.0f,
                                v.eq_mix > 0.0f,     v.rotary_mix > 0.0f};
  // A modulated effect must run even when its mix is 0; the amount does not matter.
  for (const PresetSlot& s : slots)
    if (const auto kind = destination_effect(s.destination)) on[static_cast<std::size_t>(*kind)] = true;

  std::vector<ParamChange> out;
  out.reserve(kPresetFxChangeCount);
  for_each_fx_table_in_record_order([&]<const auto& Table>() { append_record_changes<Table>(fx, v, out); });
  // Each table opens with its effect's "On" switch.
  for_each_fx_table([&]<const auto& Table>() {
    // The push below uses the switch pointer without testing the field's kind, so a table that
    // opens with anything else must not compile.
    static_assert(Table.fields[0].kind == FxFieldKind::Switch && Table.fields[0].id == "on");
    out.push_back(bool_param_change(Table.of(fx).*(Table.fields[0].on), on[static_cast<std::size_t>(Table.kind)]));
  });

  for (const ParamChange& c : fx_default_changes(fx)) out.push_back(c);
  return out;
}

// Fills 12 entries: 8 chain slots, 3 syncs and 1 pre-delay. They are written through a running
// index, so a new entry needs kFxDefaultChangeCount raised with it.
std::array<ParamChange, kFxDefaultChangeCount> fx_default_changes(FxParams& fx) {
  std::array<ParamChange, kFxDefaultChangeCount> out;
  std::size_t n = 0;
  for (FxSlotParams& slot : fx.slots) out[n++] = int_param_change(slot.kind, slot.kind.default_value());
  for (host::EnumParam* sync : {&fx.chorus.sync, &fx.flanger.sync, &fx.delay.sync}) {
    const int32_t d = sync->default_value();
    // A default from 1 to 12 is kept and anything else becomes 0: 12 stays 12, 13 gives 0.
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
  // PresetSlot carries no via, flip or bypass, so they are reset here; otherwise those of the
  // previous sound would remain. Both loops add 3 entries per slot, 24 + 24 = 48.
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
    // Going through the plain value keeps any rounding by the parameter from counting as a change.
    // With a target of 0.5, a live 0.50005 still matches and 0.5002 does not.
    const float target = host::param_preview_normalized(c.handle, host::param_preview_plain(c.handle, c.normalized));
    if (std::fabs(target - host::param_unmodulated_normalized(c.handle)) > kTolerance) return true;
  }
  return false;
}

}  // namespace dravik
