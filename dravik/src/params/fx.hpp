#pragma once
// The effect parameters.
//
// Map:
//   FilterParams ... RotaryParams   one group per effect, fields in host order; each field's
//                                    identifier, name, record member and modulation target are
//                                    in its effect's table in params/fx_fields.hpp
//   FxSlotParams, FxPadParams        chain-order slots and XY-pad axis choices (hidden)
//   FxParams                         the whole rack plus the shared rotor phases
//   fx_param_list                    host listing with the effect prefixes and group paths
//   fx_order_changes                 a new chain order as eight slot changes
//   fx_pad_targets / fx_pad_axes     what each effect's XY pad may move
//   fx_modulated_value               a modulation offset applied to an effect parameter
//   synced_delay_time                the delay time locked to the tempo
//   freq_param ... parse_off_or      the builders and texts the effect parameters share
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/src/params/fx_types.hpp"
#include "dravik/src/params/param_change.hpp"
#include "dravik/src/presets/fx_values.hpp"
#include "dravik/src/shared_floats.hpp"
#include "host/param.hpp"
#include "host/params.hpp"

namespace dravik {

struct FilterParams {
  explicit FilterParams(const FxValues& v);
  host::BoolParam on;
  host::EnumParam mode;  // FilterMode
  host::FloatParam cutoff, res, mix;
};

struct DistParams {
  explicit DistParams(const FxValues& v);
  host::BoolParam on;
  host::FloatParam drive, tone, mix;
  host::EnumParam shape;  // DistShape
  host::FloatParam bias, lcut, pres, xover, keep;
};

struct ChorusParams {
  explicit ChorusParams(const FxValues& v);
  host::BoolParam on;
  host::FloatParam rate;
  host::EnumParam sync;  // SyncDivision
  host::FloatParam depth, delay, mix;
  host::IntParam voices;
  host::FloatParam spread;
  host::EnumParam shape;  // FxLfoShape
  host::FloatParam phase, tone, drift;
};

struct FlangerParams {
  explicit FlangerParams(const FxValues& v);
  host::BoolParam on;
  host::FloatParam rate;
  host::EnumParam sync;  // SyncDivision
  host::FloatParam depth, delay, fb, mix;
  host::EnumParam shape;  // FxLfoShape
  host::FloatParam phase, damp;
};

struct DelayParams {
  explicit DelayParams(const FxValues& v);
  host::BoolParam on;
  host::EnumParam type;  // DelayType
  host::EnumParam sync;  // SyncDivision
  host::FloatParam time, fb, lcut, hcut, mix;
};

struct ReverbParams {
  explicit ReverbParams(const FxValues& v);
  host::BoolParam on;
  host::EnumParam type;  // ReverbType
  host::FloatParam size, damp, width, mix;
  host::FloatParam pre;  // seconds, shown in ms
};

struct EqParams {
  // on_default replaces the default the Mix value would give.
  EqParams(const FxValues& v, std::optional<bool> on_default);
  host::BoolParam on;
  host::FloatParam lcut, lfreq, lgain, mfreq, mgain, mq, hfreq, hgain, hcut, mix;
};

struct RotaryParams {
  explicit RotaryParams(const FxValues& v);
  host::BoolParam on;
  host::EnumParam speed;  // RotarySpeed
  host::BoolParam brake;
  host::FloatParam dist, spread, bal, mix;
};

// One chain position: effect index + 1, 0 for an empty slot (9..15 are read as empty).
struct FxSlotParams {
  FxSlotParams(unsigned n, uint8_t default_value);
  host::IntParam kind;
};

// One effect's XY-pad axes: indices into that effect's pad target list.
struct FxPadParams {
  FxPadParams();
  host::IntParam x, y;
};

// The effect parameters a modulation slot can move: ModDestination kFirstFxDestination + t moves
// target t; the field tables say which field each target is.
inline constexpr std::size_t kFxModTargetCount = 23;

using FxOrder = std::array<uint8_t, kFxCount>;  // FxKind per slot, slot 1 first
inline constexpr FxOrder kDefaultFxOrder{0, 1, 2, 3, 4, 5, 6, 7};

struct FxParams {
  // Defaults come from the record; each effect is on when its Mix is above 0. Slot n defaults to
  // order[n - 1] + 1. eq_on_default, when given, overrides the EQ's Mix rule.
  FxParams(const FxValues& values, const FxOrder& order, std::optional<bool> eq_on_default = std::nullopt);
  // The default order.
  static FxParams make_default(const FxValues& values, std::optional<bool> eq_on_default = std::nullopt) {
    return FxParams(values, kDefaultFxOrder, eq_on_default);
  }
  FxParams(const FxParams&) = delete;
  FxParams& operator=(const FxParams&) = delete;

  FilterParams filter;
  DistParams dist;
  ChorusParams chorus;
  FlangerParams flanger;
  DelayParams delay;
  ReverbParams reverb;
  EqParams eq;
  RotaryParams rotary;
  std::array<FxSlotParams, kFxCount> slots;
  std::array<FxPadParams, kFxCount> pads;  // pad k belongs to FxKind k
  // Horn (cell 0) and drum (cell 1) rotor phases, 0..1 of a turn, written by the effect chain.
  std::shared_ptr<SharedFloats> rotor_phases;

  // The effect's "On" switch.
  host::BoolParam& on(FxKind kind);
  // The float parameter an effect modulation target moves; t must be below 23.
  host::FloatParam& mod_target_param(uint8_t t);
  const host::FloatParam& mod_target_param(uint8_t t) const;

  // The sanitised chain order read from the slots; defined with the effect chain's slot walk.
  FxOrder chain_order() const;

 private:
  std::array<host::FloatParam*, kFxModTargetCount> mod_targets_{};
};

// Every effect parameter: "<effect>_<id>" in "<Effect>", then "kind_n" in "FX order n", then
// "x_n", "y_n" in "FX pad n".
std::vector<host::ParamListEntry> fx_param_list(FxParams& fx);

// Eight slot changes, slot 1 first: order[i] + 1 for the first min(8, size) slots, 0 for the rest.
std::array<ParamChange, kFxCount> fx_order_changes(FxParams& fx, std::span<const uint8_t> order);
std::array<ParamChange, kFxCount> fx_slot_changes(FxParams& fx, const std::array<uint8_t, kFxCount>& values);

struct FxPadTarget {
  std::string_view label;
  host::FloatParam* param = nullptr;
  uint8_t mod_target = 255;  // effect modulation target (ModDestination - kFirstFxDestination); 255 for none
};

std::vector<FxPadTarget> fx_pad_targets(FxParams& fx, FxKind kind);
// The pad's stored axes clamped into the target list; equal axes move y to (x + 1) mod length.
std::pair<uint8_t, uint8_t> fx_pad_axes(const FxParams& fx, FxKind kind);

// The value moved by a normalised offset through the parameter's range, clamped to 0..1 of it.
// A target outside 0..22 returns the value unchanged.
float fx_modulated_value(const FxParams& fx, uint8_t target, float value, float offset);

// The delay time locked to the tempo, or none when "Delay Sync" holds the free time.
std::optional<float> synced_delay_time(const DelayParams& delay, float bpm);

// Shared builders and texts.
host::FloatParamDef freq_param(std::string name, float default_value, float min, float max);
host::FloatParamDef freq_param_with_off(std::string name, float default_value, float min, float max, float off);
host::FloatParamDef eq_gain_param(std::string name, float default_value);
std::string format_ms(float seconds);
std::optional<float> parse_ms(std::string_view text);
host::ValueToText format_off_or(host::ValueToText inner, float off, float start);
host::TextToValue parse_off_or(host::TextToValue inner, float off);

}  // namespace dravik
