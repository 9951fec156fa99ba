#include "dravik/src/params/fx.hpp"

#include <algorithm>
#include <cmath>

#include "dravik/src/check.hpp"
#include "dravik/src/params/param_util.hpp"

namespace dravik {

namespace {

using host::FloatParamRange;
using host::SmoothStyle;

constexpr float kSkew2_15 = 0.35355339f;  // 2^-1.5
constexpr uint32_t kHiddenFlags = host::kParamFlagNotAutomatable | host::kParamFlagHidden;

host::FloatParamDef amount(std::string name, float default_value) {
  return float_def(std::move(name), default_value, FloatParamRange::linear(0.0f, 1.0f), SmoothStyle::linear(20), "",
                   host::fmt_rounded(2));
}

host::FloatParamDef plain(std::string name, float default_value, FloatParamRange range, std::string unit = "",
                          SmoothStyle smoothing = SmoothStyle::linear(20), int decimals = 2) {
  return float_def(std::move(name), default_value, range, smoothing, std::move(unit), host::fmt_rounded(decimals));
}

host::BoolParamDef on_switch(std::string name, float mix) { return host::bool_param_new(std::move(name), mix > 0.0f); }

// The tempo-sync selectors always start at the free rate, whatever the record holds.
host::EnumParamDef sync_selector(std::string name) { return enum_def(std::move(name), 0, kSyncDivisionVariants); }

// 60 x the division's length in beats: seconds per cycle at 1 BPM.
constexpr std::array<float, 13> kDelaySyncFactors{0.0f, 960.0f, 480.0f, 240.0f, 120.0f, 60.0f, 40.0f,
                                                  45.0f, 30.0f, 20.0f, 15.0f, 10.0f, 7.5f};

}  // namespace

// ---- shared builders and texts ----

host::FloatParamDef freq_param(std::string name, float default_value, float min, float max) {
  auto d = float_def(std::move(name), default_value, FloatParamRange::skewed(min, max, 0.25f), SmoothStyle::linear(20),
                     "", host::fmt_hz_khz(0));
  return host::param_with_parser(std::move(d), host::parse_frequency);
}

host::FloatParamDef freq_param_with_off(std::string name, float default_value, float min, float max, float off) {
  auto d = freq_param(std::move(name), default_value, min, max);
  d = host::param_with_formatter(std::move(d), format_off_or(host::fmt_hz_khz(0), off, min));
  return host::param_with_parser(std::move(d), parse_off_or(host::parse_frequency, off));
}

host::FloatParamDef eq_gain_param(std::string name, float default_value) {
  return float_def(std::move(name), default_value, FloatParamRange::linear(-18.0f, 18.0f), SmoothStyle::linear(20),
                   " dB", host::fmt_rounded(2));
}

std::string format_ms(float seconds) { return host::fmt_rounded(0)(seconds * 1000.0f); }

std::optional<float> parse_ms(std::string_view text) {
  while (text.ends_with("ms")) text.remove_suffix(2);
  const auto v = host::parse_decimal(host::trim(text));
  if (!v) return std::nullopt;
  return *v / 1000.0f;
}

host::ValueToText format_off_or(host::ValueToText inner, float off, float start) {
  return [inner = std::move(inner), off, start](float v) -> std::string {
    // "Off" sits at whichever end of the range off lies.
    const bool is_off = start < off ? v >= off : v <= off;
    return is_off ? std::string("Off") : inner(v);
  };
}

host::TextToValue parse_off_or(host::TextToValue inner, float off) {
  return [inner = std::move(inner), off](std::string_view text) -> std::optional<float> {
    const std::string_view t = host::trim(text);
    if (t.size() == 3 && host::iequals_ascii(t, "off")) return off;
    return inner(text);
  };
}

// ---- groups ----

FilterParams::FilterParams(const FxValues& v)
    : on(on_switch("Filter On", v.filter_mix)),
      mode(enum_def("Filter Mode", v.filter_mode, kFilterModeVariants)),
      cutoff(freq_param("Filter Cutoff", v.filter_cutoff, 20.0f, 20000.0f)),
      res(amount("Filter Resonance", v.filter_res)),
      mix(amount("Filter Mix", v.filter_mix)) {}

DistParams::DistParams(const FxValues& v)
    : on(on_switch("Dist On", v.dist_mix)),
      drive(plain("Dist Drive", v.dist_drive, FloatParamRange::skewed(1.0f, 20.0f, 0.5f))),
      tone(amount("Dist Tone", v.dist_tone)),
      mix(amount("Dist Mix", v.dist_mix)),
      shape(enum_def("Dist Shape", v.dist_shape, kDistShapeVariants)),
      bias(plain("Dist Bias", v.dist_bias, FloatParamRange::linear(-1.0f, 1.0f))),
      lcut(freq_param("Dist Low Cut", v.dist_lcut, 20.0f, 800.0f)),
      pres(plain("Dist Presence", v.dist_pres, FloatParamRange::linear(0.0f, 12.0f), " dB")),
      xover(freq_param("Dist Crossover", v.dist_xover, 60.0f, 500.0f)),
      keep(amount("Dist Keep", v.dist_keep)) {}

ChorusParams::ChorusParams(const FxValues& v)
    : on(on_switch("Chorus On", v.chorus_mix)),
      rate(plain("Chorus Rate", v.chorus_rate, FloatParamRange::skewed(0.05f, 10.0f, kSkew2_15), " Hz")),
      sync(sync_selector("Chorus Sync")),
      depth(plain("Chorus Depth", v.chorus_depth, FloatParamRange::linear(0.0f, 15.0f), " ms")),
      delay(plain("Chorus Delay", v.chorus_delay, FloatParamRange::linear(1.0f, 25.0f), " ms")),
      mix(amount("Chorus Mix", v.chorus_mix)),
      voices(host::int_param_new("Chorus Voices", v.chorus_voices, host::IntParamRange::linear(1, 4))),
      spread(amount("Chorus Spread", v.chorus_spread)),
      shape(enum_def("Chorus Shape", v.chorus_shape, kFxLfoShapeVariants)),
      phase(plain("Chorus Phase", v.chorus_phase, FloatParamRange::linear(0.0f, 180.0f), "\u00b0")),
      tone(freq_param_with_off("Chorus Tone", v.chorus_tone, 1000.0f, 20000.0f, 20000.0f)),
      drift(amount("Chorus Drift", v.chorus_drift)) {}

FlangerParams::FlangerParams(const FxValues& v)
    : on(on_switch("Flanger On", v.flanger_mix)),
      rate(plain("Flanger Rate", v.flanger_rate, FloatParamRange::skewed(0.05f, 10.0f, kSkew2_15), " Hz")),
      sync(sync_selector("Flanger Sync")),
      depth(plain("Flanger Depth", v.flanger_depth, FloatParamRange::linear(0.1f, 7.0f), " ms")),
      delay(plain("Flanger Delay", v.flanger_delay, FloatParamRange::linear(1.0f, 15.0f), " ms")),
      fb(plain("Flanger Feedback", v.flanger_fb, FloatParamRange::linear(-0.95f, 0.95f))),
      mix(amount("Flanger Mix", v.flanger_mix)),
      shape(enum_def("Flanger Shape", v.flanger_shape, kFxLfoShapeVariants)),
      phase(plain("Flanger Phase", v.flanger_phase, FloatParamRange::linear(0.0f, 180.0f), "\u00b0")),
      damp(freq_param("Flanger Damp", v.flanger_damp, 500.0f, 20000.0f)) {}

DelayParams::DelayParams(const FxValues& v)
    : on(on_switch("Delay On", v.delay_mix)),
      type(enum_def("Delay Type", v.delay_type, kDelayTypeVariants)),
      sync(sync_selector("Delay Sync")),
      time(plain("Delay Time", v.delay_time, FloatParamRange::skewed(0.02f, 2.0f, 0.5f), " s", SmoothStyle::none(), 3)),
      fb(plain("Delay Feedback", v.delay_fb, FloatParamRange::linear(0.0f, 0.95f))),
      lcut(freq_param("Delay Low Cut", v.delay_lcut, 20.0f, 2000.0f)),
      hcut(freq_param("Delay High Cut", v.delay_hcut, 500.0f, 20000.0f)),
      mix(amount("Delay Mix", v.delay_mix)) {}

ReverbParams::ReverbParams(const FxValues& v)
    : on(on_switch("Reverb On", v.reverb_mix)),
      type(enum_def("Reverb Type", v.reverb_type, kReverbTypeVariants)),
      size(amount("Reverb Size", v.reverb_size)),
      damp(amount("Reverb Damp", v.reverb_damp)),
      width(amount("Reverb Width", v.reverb_width)),
      mix(amount("Reverb Mix", v.reverb_mix)),
      pre(host::param_with_parser(float_def("Reverb Pre-delay", 0.0f, FloatParamRange::linear(0.0f, 0.25f),
                                            SmoothStyle::none(), " ms", format_ms),
                                  parse_ms)) {}

EqParams::EqParams(const FxValues& v, std::optional<bool> on_default)
    : on(host::bool_param_new("EQ On", on_default.value_or(v.eq_mix > 0.0f))),
      lcut(freq_param_with_off("EQ Low Cut", v.eq_lcut, 20.0f, 1000.0f, 20.0f)),
      lfreq(freq_param("EQ Low Freq", v.eq_lfreq, 30.0f, 500.0f)),
      lgain(eq_gain_param("EQ Low Gain", v.eq_lgain)),
      mfreq(freq_param("EQ Mid Freq", v.eq_mfreq, 100.0f, 10000.0f)),
      mgain(eq_gain_param("EQ Mid Gain", v.eq_mgain)),
      mq(plain("EQ Mid Q", v.eq_mq, FloatParamRange::skewed(0.3f, 8.0f, kSkew2_15))),
      hfreq(freq_param("EQ High Freq", v.eq_hfreq, 1000.0f, 16000.0f)),
      hgain(eq_gain_param("EQ High Gain", v.eq_hgain)),
      hcut(freq_param_with_off("EQ High Cut", v.eq_hcut, 1000.0f, 20000.0f, 20000.0f)),
      mix(amount("EQ Mix", v.eq_mix)) {}

RotaryParams::RotaryParams(const FxValues& v)
    : on(on_switch("Rotary On", v.rotary_mix)),
      speed(enum_def("Rotary Speed", v.rotary_speed, kRotarySpeedVariants)),
      brake(host::bool_param_new("Rotary Brake", v.rotary_brake != 0)),
      dist(plain("Rotary Distance", v.rotary_dist, FloatParamRange::linear(0.4f, 2.0f), " m", SmoothStyle::linear(200))),
      spread(plain("Rotary Spread", v.rotary_spread, FloatParamRange::linear(0.0f, 180.0f), "\u00b0",
                   SmoothStyle::linear(200))),
      bal(plain("Rotary Balance", v.rotary_bal, FloatParamRange::linear(-1.0f, 1.0f))),
      mix(amount("Rotary Mix", v.rotary_mix)) {}

FxSlotParams::FxSlotParams(unsigned n, uint8_t default_value)
    : kind(host::param_with_flags(
          host::int_param_new(fill_template("FX Slot {}", std::to_string(n)), default_value,
                              host::IntParamRange::linear(0, 15)),
          kHiddenFlags)) {}

FxPadParams::FxPadParams()
    : x(host::param_with_flags(host::int_param_new("FX Pad X", 0, host::IntParamRange::linear(0, 15)), kHiddenFlags)),
      y(host::param_with_flags(host::int_param_new("FX Pad Y", 1, host::IntParamRange::linear(0, 15)), kHiddenFlags)) {}

namespace {
template <std::size_t... I>
std::array<FxSlotParams, kFxCount> make_slots(const FxOrder& order, std::index_sequence<I...>) {
  // Computed in 8 bits, as the slot values are stored.
  return {FxSlotParams(I + 1, static_cast<uint8_t>(order[I] + 1))...};
}
}  // namespace

FxParams::FxParams(const FxValues& values, const FxOrder& order, std::optional<bool> eq_on_default)
    : filter(values),
      dist(values),
      chorus(values),
      flanger(values),
      delay(values),
      reverb(values),
      eq(values, eq_on_default),
      rotary(values),
      slots(make_slots(order, std::make_index_sequence<kFxCount>{})),
      pads{},
      rotor_phases(std::make_shared<SharedFloats>(2)),
      mod_targets_{&filter.cutoff, &filter.res,   &filter.mix,   &dist.drive,    &dist.tone,    &dist.mix,
                   &chorus.rate,   &chorus.depth, &chorus.mix,   &flanger.rate,  &flanger.depth, &flanger.fb,
                   &flanger.mix,   &delay.time,   &delay.fb,     &delay.mix,     &reverb.size,   &reverb.damp,
                   &reverb.mix,    &eq.lgain,     &eq.mfreq,     &eq.mgain,      &eq.hgain} {}

host::BoolParam& FxParams::on(FxKind kind) {
  switch (kind) {
    case FxKind::Filter: return filter.on;
    case FxKind::Distortion: return dist.on;
    case FxKind::Chorus: return chorus.on;
    case FxKind::Flanger: return flanger.on;
    case FxKind::Delay: return delay.on;
    case FxKind::Reverb: return reverb.on;
    case FxKind::Eq: return eq.on;
    case FxKind::Rotary: break;
  }
  return rotary.on;
}

host::FloatParam& FxParams::mod_target_param(uint8_t t) {
  TOLVAR_CHECK(t < kFxModTargetCount, "effect modulation target out of range");
  return *mod_targets_[t];
}

const host::FloatParam& FxParams::mod_target_param(uint8_t t) const {
  TOLVAR_CHECK(t < kFxModTargetCount, "effect modulation target out of range");
  return *mod_targets_[t];
}

// ---- listing ----

std::vector<host::ParamListEntry> fx_param_list(FxParams& fx) {
  std::vector<host::ParamListEntry> out;
  out.reserve(94);
  append_group(out,
               {{"on", fx.filter.on, ""}, {"mode", fx.filter.mode, ""}, {"cutoff", fx.filter.cutoff, ""},
                {"res", fx.filter.res, ""}, {"mix", fx.filter.mix, ""}},
               "filter_", "Filter");
  append_group(out,
               {{"on", fx.dist.on, ""}, {"drive", fx.dist.drive, ""}, {"tone", fx.dist.tone, ""},
                {"mix", fx.dist.mix, ""}, {"shape", fx.dist.shape, ""}, {"bias", fx.dist.bias, ""},
                {"lcut", fx.dist.lcut, ""}, {"pres", fx.dist.pres, ""}, {"xover", fx.dist.xover, ""},
                {"keep", fx.dist.keep, ""}},
               "dist_", "Distortion");
  append_group(out,
               {{"on", fx.chorus.on, ""}, {"rate", fx.chorus.rate, ""}, {"sync", fx.chorus.sync, ""},
                {"depth", fx.chorus.depth, ""}, {"delay", fx.chorus.delay, ""}, {"mix", fx.chorus.mix, ""},
                {"voices", fx.chorus.voices, ""}, {"spread", fx.chorus.spread, ""}, {"shape", fx.chorus.shape, ""},
                {"phase", fx.chorus.phase, ""}, {"tone", fx.chorus.tone, ""}, {"drift", fx.chorus.drift, ""}},
               "chorus_", "Chorus");
  append_group(out,
               {{"on", fx.flanger.on, ""}, {"rate", fx.flanger.rate, ""}, {"sync", fx.flanger.sync, ""},
                {"depth", fx.flanger.depth, ""}, {"delay", fx.flanger.delay, ""}, {"fb", fx.flanger.fb, ""},
                {"mix", fx.flanger.mix, ""}, {"shape", fx.flanger.shape, ""}, {"phase", fx.flanger.phase, ""},
                {"damp", fx.flanger.damp, ""}},
               "flanger_", "Flanger");
  append_group(out,
               {{"on", fx.delay.on, ""}, {"type", fx.delay.type, ""}, {"sync", fx.delay.sync, ""},
                {"time", fx.delay.time, ""}, {"fb", fx.delay.fb, ""}, {"lcut", fx.delay.lcut, ""},
                {"hcut", fx.delay.hcut, ""}, {"mix", fx.delay.mix, ""}},
               "delay_", "Delay");
  append_group(out,
               {{"on", fx.reverb.on, ""}, {"type", fx.reverb.type, ""}, {"size", fx.reverb.size, ""},
                {"damp", fx.reverb.damp, ""}, {"width", fx.reverb.width, ""}, {"mix", fx.reverb.mix, ""},
                {"pre", fx.reverb.pre, ""}},
               "reverb_", "Reverb");
  append_group(out,
               {{"on", fx.eq.on, ""}, {"lcut", fx.eq.lcut, ""}, {"lfreq", fx.eq.lfreq, ""},
                {"lgain", fx.eq.lgain, ""}, {"mfreq", fx.eq.mfreq, ""}, {"mgain", fx.eq.mgain, ""},
                {"mq", fx.eq.mq, ""}, {"hfreq", fx.eq.hfreq, ""}, {"hgain", fx.eq.hgain, ""},
                {"hcut", fx.eq.hcut, ""}, {"mix", fx.eq.mix, ""}},
               "eq_", "EQ");
  append_group(out,
               {{"on", fx.rotary.on, ""}, {"speed", fx.rotary.speed, ""}, {"brake", fx.rotary.brake, ""},
                {"dist", fx.rotary.dist, ""}, {"spread", fx.rotary.spread, ""}, {"bal", fx.rotary.bal, ""},
                {"mix", fx.rotary.mix, ""}},
               "rotary_", "Rotary");
  for (unsigned n = 1; n <= kFxCount; ++n)
    out.push_back(array_element_entry("FX order", n, {"kind", fx.slots[n - 1].kind, ""}));
  for (unsigned n = 1; n <= kFxCount; ++n) {
    out.push_back(array_element_entry("FX pad", n, {"x", fx.pads[n - 1].x, ""}));
    out.push_back(array_element_entry("FX pad", n, {"y", fx.pads[n - 1].y, ""}));
  }
  return out;
}

// ---- order slots and pads ----

std::array<ParamChange, kFxCount> fx_slot_changes(FxParams& fx, const std::array<uint8_t, kFxCount>& values) {
  std::array<ParamChange, kFxCount> out;
  for (std::size_t i = 0; i < kFxCount; ++i) {
    host::IntParam& p = fx.slots[i].kind;
    out[i] = {p, host::int_range_normalize(p.range(), values[i])};
  }
  return out;
}

std::array<ParamChange, kFxCount> fx_order_changes(FxParams& fx, std::span<const uint8_t> order) {
  std::array<uint8_t, kFxCount> values{};
  for (std::size_t i = 0; i < kFxCount && i < order.size(); ++i) values[i] = static_cast<uint8_t>(order[i] + 1);
  return fx_slot_changes(fx, values);
}

std::vector<FxPadTarget> fx_pad_targets(FxParams& fx, FxKind kind) {
  constexpr uint8_t kNone = 255;
  switch (kind) {
    case FxKind::Filter:
      return {{"Cutoff", &fx.filter.cutoff, 0}, {"Resonance", &fx.filter.res, 1}, {"Mix", &fx.filter.mix, 2}};
    case FxKind::Distortion:
      return {{"Drive", &fx.dist.drive, 3},       {"Tone", &fx.dist.tone, 4},         {"Mix", &fx.dist.mix, 5},
              {"Bias", &fx.dist.bias, kNone},     {"Low cut", &fx.dist.lcut, kNone},  {"Presence", &fx.dist.pres, kNone},
              {"Crossover", &fx.dist.xover, kNone}, {"Low keep", &fx.dist.keep, kNone}};
    case FxKind::Chorus:
      return {{"Rate", &fx.chorus.rate, 6},          {"Depth", &fx.chorus.depth, 7},
              {"Time", &fx.chorus.delay, kNone},     {"Mix", &fx.chorus.mix, 8},
              {"Spread", &fx.chorus.spread, kNone},  {"Phase", &fx.chorus.phase, kNone},
              {"Tone", &fx.chorus.tone, kNone},      {"Drift", &fx.chorus.drift, kNone}};
    case FxKind::Flanger:
      return {{"Time", &fx.flanger.delay, kNone}, {"Feedback", &fx.flanger.fb, 11}, {"Rate", &fx.flanger.rate, 9},
              {"Depth", &fx.flanger.depth, 10},   {"Mix", &fx.flanger.mix, 12},     {"Phase", &fx.flanger.phase, kNone},
              {"Damp", &fx.flanger.damp, kNone}};
    case FxKind::Delay:
      return {{"Time", &fx.delay.time, 13},        {"Feedback", &fx.delay.fb, 14}, {"Low cut", &fx.delay.lcut, kNone},
              {"High cut", &fx.delay.hcut, kNone}, {"Mix", &fx.delay.mix, 15}};
    case FxKind::Reverb:
      return {{"Size", &fx.reverb.size, 16},         {"Damping", &fx.reverb.damp, 17}, {"Width", &fx.reverb.width, kNone},
              {"Pre-delay", &fx.reverb.pre, kNone},  {"Mix", &fx.reverb.mix, 18}};
    case FxKind::Eq:
      return {{"Mid freq", &fx.eq.mfreq, 20},     {"Mid gain", &fx.eq.mgain, 21}, {"Low", &fx.eq.lfreq, kNone},
              {"Low gain", &fx.eq.lgain, 19},     {"Q", &fx.eq.mq, kNone},        {"High", &fx.eq.hfreq, kNone},
              {"High gain", &fx.eq.hgain, 22},    {"Low cut", &fx.eq.lcut, kNone}, {"High cut", &fx.eq.hcut, kNone},
              {"Mix", &fx.eq.mix, kNone}};
    case FxKind::Rotary:
      break;
  }
  return {{"Spread", &fx.rotary.spread, kNone},
          {"Distance", &fx.rotary.dist, kNone},
          {"Balance", &fx.rotary.bal, kNone},
          {"Mix", &fx.rotary.mix, kNone}};
}

namespace {
constexpr std::array<int32_t, kFxCount> kPadTargetCounts{3, 8, 8, 7, 5, 5, 10, 4};
}

std::pair<uint8_t, uint8_t> fx_pad_axes(const FxParams& fx, FxKind kind) {
  const auto k = static_cast<std::size_t>(kind);
  const int32_t len = kPadTargetCounts[k];
  const int32_t x = std::clamp(fx.pads[k].x.value(), 0, len - 1);
  int32_t y = std::clamp(fx.pads[k].y.value(), 0, len - 1);
  if (x == y) y = (x + 1) % len;
  return {static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
}

// ---- modulation and tempo sync ----

float fx_modulated_value(const FxParams& fx, uint8_t target, float value, float offset) {
  if (target >= kFxModTargetCount) return value;
  const host::FloatParam& p = fx.mod_target_param(target);
  float n = host::float_range_normalize(p.range(), value) + offset;
  if (n < 0.0f) n = 0.0f;
  if (n > 1.0f) n = 1.0f;
  const float plain = host::float_range_unnormalize(p.range(), n);
  if (const auto step = p.step_size()) return host::float_range_snap(p.range(), plain, *step);
  return plain;
}

std::optional<float> synced_delay_time(const DelayParams& delay, float bpm) {
  const int32_t s = delay.sync.value();
  if (s < 1 || s > 12) return std::nullopt;
  const float lo = host::float_range_unnormalize(delay.time.range(), 0.0f);
  const float hi = host::float_range_unnormalize(delay.time.range(), 1.0f);
  // fmax ignores a NaN tempo, so it counts as 1 BPM.
  float t = kDelaySyncFactors[static_cast<std::size_t>(s)] / std::fmax(bpm, 1.0f);
  if (t < lo) t = lo;
  if (t > hi) t = hi;
  return t;
}

}  // namespace dravik
