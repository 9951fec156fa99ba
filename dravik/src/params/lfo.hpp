#pragma once
// The LFO parameter group (rate, shape, tempo sync, start delay), used as "LFO 1" and "LFO 2", and
// the tempo-synced rate of a sync division.
//
// Parameter objects never move, so the group is described first as plain definitions
// (LfoParamsDef), which lfo_with_sync and lfo_with_delay rework, and then built once from them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/src/params/fx_types.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "host/param.hpp"
#include "host/params.hpp"

namespace dravik {

struct LfoParamsDef {
  host::FloatParamDef rate;
  host::EnumParamDef shape;
  host::EnumParamDef sync;
  host::FloatParamDef delay;
  bool has_sync = false;
  bool has_delay = false;
};

// The bare group: its sync and delay parameters exist but are hidden from the host.
LfoParamsDef lfo_params_new(std::string_view name, float rate_default, uint8_t shape_default);
// Offers tempo sync: a visible "{} Sync" parameter and has_sync.
LfoParamsDef lfo_with_sync(LfoParamsDef lfo);
// Offers a start delay: a visible "{} Delay" parameter and has_delay.
LfoParamsDef lfo_with_delay(LfoParamsDef lfo);
// The "{} Delay" parameter for a base name such as "LFO 1".
host::FloatParamDef lfo_delay_param(std::string_view base_name);

struct LfoParams {
  explicit LfoParams(LfoParamsDef def);

  host::FloatParam rate;   // Hz
  host::EnumParam shape;   // LfoShape
  host::EnumParam sync;    // SyncDivision
  host::FloatParam delay;  // seconds
  const bool has_sync;
  const bool has_delay;
};

// "rate", "shape", "sync", "delay", always all four.
std::vector<host::ParamListEntry> lfo_param_list(LfoParams& lfo);

// Rate of a tempo-synced division in Hz; none for division 0 (the free rate) or an unknown division.
// A tempo that is not finite counts as 120 BPM; others are clamped to 1..999.
std::optional<float> sync_rate_hz(uint8_t division, float bpm);

}  // namespace dravik
