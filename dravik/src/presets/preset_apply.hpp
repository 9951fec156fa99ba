#pragma once
// Turning a preset record into parameter changes, and applying changes through the host.
//
// Map:
//   PresetSlot / preset_slots         a record's eight modulation slots as (source, destination, amount)
//   float_param_change ... bool_...   one entry: a plain value normalised through its parameter
//   preset_fx_changes                 the 78 effect entries of a record (values, switches, defaults)
//   fx_default_changes                the 12 entries that restore chain order, syncs and pre-delay
//   preset_slot_changes               the 48 modulation-slot entries
//   changes_differ                    whether the current parameters have left a change list
// (apply_param_change and apply_param_changes, which send them to the host, are in
// params/param_change.hpp.)
//
// The whole list of a preset, with the sound parameters, is built beside the parameter set
// (preset_to_changes). All of this runs on the main thread and allocates freely.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "dravik/src/params/fx.hpp"
#include "dravik/src/params/matrix.hpp"
#include "dravik/src/params/param_change.hpp"
#include "dravik/src/presets/preset.hpp"
#include "host/gui_context.hpp"
#include "host/param.hpp"

namespace dravik {

struct PresetSlot {
  uint8_t source = 0;       // ModSource
  uint8_t destination = 0;  // ModDestination, 0 = free slot
  float amount = 0.0f;
};
using PresetSlots = std::array<PresetSlot, kModSlotCount>;

PresetSlots preset_slots(const Preset& p);

inline constexpr std::size_t kPresetFxChangeCount = 78;
inline constexpr std::size_t kFxDefaultChangeCount = 12;
inline constexpr std::size_t kPresetSlotChangeCount = 48;

// Plain values are clamped into the parameter's range by the normalisation.
ParamChange float_param_change(host::FloatParam& param, float plain);
ParamChange int_param_change(host::IntParam& param, int32_t plain);
ParamChange enum_param_change(host::EnumParam& param, int32_t index);
ParamChange bool_param_change(host::BoolParam& param, bool on);

// Value entries in effect order Distortion, Chorus, Delay, Reverb, Flanger, Filter, EQ, Rotary; then
// the eight On switches in FxKind order (on when the mix is above 0, or, except for the Rotary, when
// a slot targets one of the effect's parameters); then fx_default_changes.
std::vector<ParamChange> preset_fx_changes(FxParams& fx, const FxValues& values, const PresetSlots& slots);

// The eight "FX Slot" parameters, then Chorus, Flanger and Delay Sync, then Reverb Pre-delay.
std::array<ParamChange, kFxDefaultChangeCount> fx_default_changes(FxParams& fx);

// Source, destination and amount of one slot.
std::array<ParamChange, 3> slot_change_triplet(ModSlotParams& slot, const PresetSlot& values);
// The triplets of slots 1..8, then via none, flip off, bypass off for slots 1..8.
std::vector<ParamChange> preset_slot_changes(std::array<ModSlotParams, kModSlotCount>& slots,
                                             const PresetSlots& values);

// True as soon as one parameter's unmodulated normalised value is more than 0.0001 away from its
// entry, the entry taken through the plain value the parameter would hold. Host modulation is ignored.
bool changes_differ(std::span<const ParamChange> changes);

}  // namespace dravik
