/*
 * Describes an LFO's parameters in steps, builds the live ones from the result, and turns a sync
 * division into a rate. lfo_params_new comes first, because lfo_with_sync and lfo_with_delay
 * recover the base name from the rate name it sets. LfoParams then takes over the finished
 * definitions.
 */
#include "dravik/src/params/lfo.hpp"

#include <algorithm>
#include <cmath>

#include "dravik/src/params/param_util.hpp"

namespace dravik {

namespace {
constexpr float kSkew2_15 = 0.35355339f;  // 2^-1.5

// The rate's display name without its trailing " Rate" words: "LFO 1 Rate" gives "LFO 1".
std::string base_name(const LfoParamsDef& lfo) {
  constexpr std::string_view kSuffix = " Rate";
  std::string name = lfo.rate.meta.name;
  // Stripping repeats, so "LFO 1 Rate Rate" also gives "LFO 1"; a name without the suffix comes
  // back unchanged.
  while (name.size() >= kSuffix.size() && std::string_view(name).ends_with(kSuffix))
    name.resize(name.size() - kSuffix.size());
  return name;
}

host::EnumParamDef sync_param(std::string_view base) {
  return enum_def(fill_template("{} Sync", base), 0, kSyncDivisionVariants);
}
}  // namespace

host::FloatParamDef lfo_delay_param(std::string_view base) {
  return float_def(fill_template("{} Delay", base), 0.0f, host::FloatParamRange::skewed(0.0f, 5.0f, kSkew2_15),
                   host::SmoothStyle::none(), " s", host::fmt_rounded(2));
}

LfoParamsDef lfo_params_new(std::string_view name, float rate_default, uint8_t shape_default) {
  LfoParamsDef d;
  d.rate = float_def(fill_template("{} Rate", name), rate_default,
                     host::FloatParamRange::skewed(0.05f, 20.0f, kSkew2_15), host::SmoothStyle::linear(20), " Hz",
                     host::fmt_rounded(2));
  d.shape = enum_def(fill_template("{} Shape", name), shape_default, kLfoShapeVariants);
  d.sync = host::param_with_flags(sync_param(name), host::kParamFlagHidden);
  d.delay = host::param_with_flags(lfo_delay_param(name), host::kParamFlagHidden);
  return d;
}

LfoParamsDef lfo_with_sync(LfoParamsDef lfo) {
  // Built afresh rather than edited, so the hidden flag set by lfo_params_new is dropped.
  lfo.sync = sync_param(base_name(lfo));
  lfo.has_sync = true;
  return lfo;
}

LfoParamsDef lfo_with_delay(LfoParamsDef lfo) {
  lfo.delay = lfo_delay_param(base_name(lfo));
  lfo.has_delay = true;
  return lfo;
}

LfoParams::LfoParams(LfoParamsDef def)
    : rate(std::move(def.rate)),
      shape(std::move(def.shape)),
      sync(std::move(def.sync)),
      delay(std::move(def.delay)),
      has_sync(def.has_sync),
      has_delay(def.has_delay) {}

std::vector<host::ParamListEntry> lfo_param_list(LfoParams& lfo) {
  return {{"rate", lfo.rate, ""}, {"shape", lfo.shape, ""}, {"sync", lfo.sync, ""}, {"delay", lfo.delay, ""}};
}

std::optional<float> sync_rate_hz(uint8_t division, float bpm) {
  const float tempo = std::isfinite(bpm) ? std::clamp(bpm, 1.0f, 999.0f) : 120.0f;
  // Index 0 must leave here, since its 0 beats would become the divisor below; the upper bound
  // protects the table read.
  if (division == 0 || division >= kSyncDivisionBeats.size()) return std::nullopt;
  // Beats per second over beats per cycle: 120 BPM at index 8 (0.5 beats) gives 2 / 0.5 = 4 Hz.
  return (tempo / 60.0f) / kSyncDivisionBeats[division];
}

}  // namespace dravik
