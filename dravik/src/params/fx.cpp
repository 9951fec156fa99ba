/*
 * Builds the host parameters of eight effects, their chain slots and XY pads from a record of
 * default values, then lists them, prepares chain-order edits and computes modulated and
 * tempo-locked values. Small builders fix ranges, smoothing and texts, and the group constructors
 * combine them with names from the effect field tables. The same tables drive the modulation
 * pointers, the host listing and the pads' modulation targets, so a changed row reaches all of
 * these. FxParams fills its pointer table once its groups exist, and modulation lookups go through
 * it. Order edits are returned as lists of changes, not applied here.
 */
#include "dravik/src/params/fx.hpp"

#include <algorithm>
#include <cmath>

#include "dravik/src/check.hpp"
#include "dravik/src/params/fx_fields.hpp"
#include "dravik/src/params/param_util.hpp"

namespace dravik {

namespace {

using host::FloatParamRange;
using host::SmoothStyle;

constexpr float kSkew2_15 = 0.35355339f;  // 2^-1.5
// Shared by the chain slots and the pad axes, the two groups here whose parameters carry flags.
constexpr uint32_t kHiddenFlags = host::kParamFlagNotAutomatable | host::kParamFlagHidden;

// Used for unitless shares such as Mix, Resonance or Size, which run from 0 to 1.
host::FloatParamDef amount(std::string name, float default_value) {
  return float_def(std::move(name), default_value, FloatParamRange::linear(0.0f, 1.0f), SmoothStyle::linear(20), "",
                   host::fmt_rounded(2));
}

// The general builder for a float parameter with a range of its own. The defaults give a smoothed,
// unitless value with two decimals; the delay time passes no smoothing and three decimals, and two
// rotary parameters pass a smoothing of 200 instead of 20.
host::FloatParamDef plain(std::string name, float default_value, FloatParamRange range, std::string unit = "",
                          SmoothStyle smoothing = SmoothStyle::linear(20), int decimals = 2) {
  return float_def(std::move(name), default_value, range, smoothing, std::move(unit), host::fmt_rounded(decimals));
}

// The comparison is strict: a mix of 0.3 starts the effect on, while 0 or NaN starts it off.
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
  // The formatter goes in through float_def, the parser is attached afterwards. The two belong
  // together: text shown in Hz or kHz has to be readable again when typed.
  return host::param_with_parser(std::move(d), host::parse_frequency);
}

// Starts from freq_param and wraps both of its texts, so "Off" can be shown and also typed. The
// off value must be one end of the range, and min tells the formatter which end it is: 20 with min
// 20 is the bottom, 20000 with min 1000 is the top.
host::FloatParamDef freq_param_with_off(std::string name, float default_value, float min, float max, float off) {
  auto d = freq_param(std::move(name), default_value, min, max);
  d = host::param_with_formatter(std::move(d), format_off_or(host::fmt_hz_khz(0), off, min));
  return host::param_with_parser(std::move(d), parse_off_or(host::parse_frequency, off));
}

// The range is symmetric, so 0 dB lies exactly in its middle.
host::FloatParamDef eq_gain_param(std::string name, float default_value) {
  return float_def(std::move(name), default_value, FloatParamRange::linear(-18.0f, 18.0f), SmoothStyle::linear(20),
                   " dB", host::fmt_rounded(2));
}

// Returns the number alone, 0.025 s giving "25"; the " ms" comes from the unit of the parameter
// that uses it.
std::string format_ms(float seconds) { return host::fmt_rounded(0)(seconds * 1000.0f); }

// Reverses format_ms, with or without the unit: "25 ms" loses its suffix, then the space left
// behind, and 25 becomes 0.025 s.
std::optional<float> parse_ms(std::string_view text) {
  while (text.ends_with("ms")) text.remove_suffix(2);
  const auto v = host::parse_decimal(host::trim(text));
  // Text that is no number gives no value, which keeps it apart from a valid 0.
  if (!v) return std::nullopt;
  // The result is not limited to the parameter's range here: "5000" gives 5 s.
  return *v / 1000.0f;
}

// Here start is the lower end of the range and serves only to find the side on which off lies.
// With start 1000 and off 20000 a value of 20000 or more reads "Off"; with both at 20 a value of
// 20 or less does. The inner formatter is moved into the returned function, which owns it from
// then on.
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
    // Accepts "off" in upper or lower case with blanks around it.
    if (t.size() == 3 && host::iequals_ascii(t, "off")) return off;
    // The inner parser gets the text as typed, not the trimmed copy, so it must deal with blanks
    // itself.
    return inner(text);
  };
}

// ---- groups ----

namespace {
// A parameter's display name, from its row in the effect field tables.
template <auto Member>
std::string field_name() {
  // The lookup by member pointer runs at compile time, so a parameter added without a table row
  // stops the build instead of showing an empty name.
  constexpr std::string_view name = fx_field_name(Member);
  static_assert(!name.empty(), "every effect parameter has a row in its effect's field table");
  return std::string(name);
}
}  // namespace

// The mix is read twice, for the switch's default and for the Mix parameter itself. After
// construction the two are separate parameters, and this code does not link later changes of one
// to the other. The other groups follow the same pattern.
FilterParams::FilterParams(const FxValues& v)
    : on(on_switch(field_name<&FilterParams::on>(), v.filter_mix)),
      mode(enum_def(field_name<&FilterParams::mode>(), v.filter_mode, kFilterModeVariants)),
      cutoff(freq_param(field_name<&FilterParams::cutoff>(), v.filter_cutoff, 20.0f, 20000.0f)),
      res(amount(field_name<&FilterParams::res>(), v.filter_res)),
      mix(amount(field_name<&FilterParams::mix>(), v.filter_mix)) {}

// Bias is signed, with 0 in the middle of its range. The low cut and the crossover use the shared
// frequency builder, so their values are in Hz even though no unit is passed.
DistParams::DistParams(const FxValues& v)
    : on(on_switch(field_name<&DistParams::on>(), v.dist_mix)),
      drive(plain(field_name<&DistParams::drive>(), v.dist_drive, FloatParamRange::skewed(1.0f, 20.0f, 0.5f))),
      tone(amount(field_name<&DistParams::tone>(), v.dist_tone)),
      mix(amount(field_name<&DistParams::mix>(), v.dist_mix)),
      shape(enum_def(field_name<&DistParams::shape>(), v.dist_shape, kDistShapeVariants)),
      bias(plain(field_name<&DistParams::bias>(), v.dist_bias, FloatParamRange::linear(-1.0f, 1.0f))),
      lcut(freq_param(field_name<&DistParams::lcut>(), v.dist_lcut, 20.0f, 800.0f)),
      pres(plain(field_name<&DistParams::pres>(), v.dist_pres, FloatParamRange::linear(0.0f, 12.0f), " dB")),
      xover(freq_param(field_name<&DistParams::xover>(), v.dist_xover, 60.0f, 500.0f)),
      keep(amount(field_name<&DistParams::keep>(), v.dist_keep)) {}

// Depth and delay are held in milliseconds, unlike the delay effect's time and the reverb's
// pre-delay, which are held in seconds. Tone reads "Off" at 20000, the top of its range.
ChorusParams::ChorusParams(const FxValues& v)
    : on(on_switch(field_name<&ChorusParams::on>(), v.chorus_mix)),
      rate(plain(field_name<&ChorusParams::rate>(), v.chorus_rate, FloatParamRange::skewed(0.05f, 10.0f, kSkew2_15), " Hz")),
      sync(sync_selector(field_name<&ChorusParams::sync>())),
      depth(plain(field_name<&ChorusParams::depth>(), v.chorus_depth, FloatParamRange::linear(0.0f, 15.0f), " ms")),
      delay(plain(field_name<&ChorusParams::delay>(), v.chorus_delay, FloatParamRange::linear(1.0f, 25.0f), " ms")),
      mix(amount(field_name<&ChorusParams::mix>(), v.chorus_mix)),
      voices(host::int_param_new(field_name<&ChorusParams::voices>(), v.chorus_voices, host::IntParamRange::linear(1, 4))),
      spread(amount(field_name<&ChorusParams::spread>(), v.chorus_spread)),
      shape(enum_def(field_name<&ChorusParams::shape>(), v.chorus_shape, kFxLfoShapeVariants)),
      phase(plain(field_name<&ChorusParams::phase>(), v.chorus_phase, FloatParamRange::linear(0.0f, 180.0f), "\u00b0")),
      tone(freq_param_with_off(field_name<&ChorusParams::tone>(), v.chorus_tone, 1000.0f, 20000.0f, 20000.0f)),
      drift(amount(field_name<&ChorusParams::drift>(), v.chorus_drift)) {}

// Feedback is signed and ends at 0.95 on either side: a loop with a gain of 1 or more would not
// die away. Depth starts at 0.1 ms, so it cannot be set to zero.
FlangerParams::FlangerParams(const FxValues& v)
    : on(on_switch(field_name<&FlangerParams::on>(), v.flanger_mix)),
      rate(plain(field_name<&FlangerParams::rate>(), v.flanger_rate, FloatParamRange::skewed(0.05f, 10.0f, kSkew2_15), " Hz")),
      sync(sync_selector(field_name<&FlangerParams::sync>())),
      depth(plain(field_name<&FlangerParams::depth>(), v.flanger_depth, FloatParamRange::linear(0.1f, 7.0f), " ms")),
      delay(plain(field_name<&FlangerParams::delay>(), v.flanger_delay, FloatParamRange::linear(1.0f, 15.0f), " ms")),
      fb(plain(field_name<&FlangerParams::fb>(), v.flanger_fb, FloatParamRange::linear(-0.95f, 0.95f))),
      mix(amount(field_name<&FlangerParams::mix>(), v.flanger_mix)),
      shape(enum_def(field_name<&FlangerParams::shape>(), v.flanger_shape, kFxLfoShapeVariants)),
      phase(plain(field_name<&FlangerParams::phase>(), v.flanger_phase, FloatParamRange::linear(0.0f, 180.0f), "\u00b0")),
      damp(freq_param(field_name<&FlangerParams::damp>(), v.flanger_damp, 500.0f, 20000.0f)) {}

// The range of the time parameter also bounds the tempo-locked time, because synced_delay_time
// reads its ends from here; widening it changes both. Feedback stays below 1 so that the repeats
// fade.
DelayParams::DelayParams(const FxValues& v)
    : on(on_switch(field_name<&DelayParams::on>(), v.delay_mix)),
      type(enum_def(field_name<&DelayParams::type>(), v.delay_type, kDelayTypeVariants)),
      sync(sync_selector(field_name<&DelayParams::sync>())),
      time(plain(field_name<&DelayParams::time>(), v.delay_time, FloatParamRange::skewed(0.02f, 2.0f, 0.5f), " s", SmoothStyle::none(), 3)),
      fb(plain(field_name<&DelayParams::fb>(), v.delay_fb, FloatParamRange::linear(0.0f, 0.95f))),
      lcut(freq_param(field_name<&DelayParams::lcut>(), v.delay_lcut, 20.0f, 2000.0f)),
      hcut(freq_param(field_name<&DelayParams::hcut>(), v.delay_hcut, 500.0f, 20000.0f)),
      mix(amount(field_name<&DelayParams::mix>(), v.delay_mix)) {}

// The pre-delay always starts at 0 and takes nothing from the record. It is stored as 0 to 0.25 s,
// and the format_ms and parse_ms pair presents that as 0 to 250 ms.
ReverbParams::ReverbParams(const FxValues& v)
    : on(on_switch(field_name<&ReverbParams::on>(), v.reverb_mix)),
      type(enum_def(field_name<&ReverbParams::type>(), v.reverb_type, kReverbTypeVariants)),
      size(amount(field_name<&ReverbParams::size>(), v.reverb_size)),
      damp(amount(field_name<&ReverbParams::damp>(), v.reverb_damp)),
      width(amount(field_name<&ReverbParams::width>(), v.reverb_width)),
      mix(amount(field_name<&ReverbParams::mix>(), v.reverb_mix)),
      pre(host::param_with_parser(float_def(field_name<&ReverbParams::pre>(), 0.0f, FloatParamRange::linear(0.0f, 0.25f),
                                            SmoothStyle::none(), " ms", format_ms),
                                  parse_ms)) {}

// A given on_default wins even when it is false, so an EQ with a mix above 0 can still start off.
// The two cuts have "Off" at opposite ends: the low cut at its minimum of 20, the high cut at its
// maximum of 20000.
EqParams::EqParams(const FxValues& v, std::optional<bool> on_default)
    : on(host::bool_param_new(field_name<&EqParams::on>(), on_default.value_or(v.eq_mix > 0.0f))),
      lcut(freq_param_with_off(field_name<&EqParams::lcut>(), v.eq_lcut, 20.0f, 1000.0f, 20.0f)),
      lfreq(freq_param(field_name<&EqParams::lfreq>(), v.eq_lfreq, 30.0f, 500.0f)),
      lgain(eq_gain_param(field_name<&EqParams::lgain>(), v.eq_lgain)),
      mfreq(freq_param(field_name<&EqParams::mfreq>(), v.eq_mfreq, 100.0f, 10000.0f)),
      mgain(eq_gain_param(field_name<&EqParams::mgain>(), v.eq_mgain)),
      mq(plain(field_name<&EqParams::mq>(), v.eq_mq, FloatParamRange::skewed(0.3f, 8.0f, kSkew2_15))),
      hfreq(freq_param(field_name<&EqParams::hfreq>(), v.eq_hfreq, 1000.0f, 16000.0f)),
      hgain(eq_gain_param(field_name<&EqParams::hgain>(), v.eq_hgain)),
      hcut(freq_param_with_off(field_name<&EqParams::hcut>(), v.eq_hcut, 1000.0f, 20000.0f, 20000.0f)),
      mix(amount(field_name<&EqParams::mix>(), v.eq_mix)) {}

// The record holds the brake as a number, and any value other than 0 means on. Distance and spread
// use a smoothing of 200, ten times the usual 20, so they glide more slowly than the balance and
// the mix.
RotaryParams::RotaryParams(const FxValues& v)
    : on(on_switch(field_name<&RotaryParams::on>(), v.rotary_mix)),
      speed(enum_def(field_name<&RotaryParams::speed>(), v.rotary_speed, kRotarySpeedVariants)),
      brake(host::bool_param_new(field_name<&RotaryParams::brake>(), v.rotary_brake != 0)),
      dist(plain(field_name<&RotaryParams::dist>(), v.rotary_dist, FloatParamRange::linear(0.4f, 2.0f), " m", SmoothStyle::linear(200))),
      spread(plain(field_name<&RotaryParams::spread>(), v.rotary_spread, FloatParamRange::linear(0.0f, 180.0f), "\u00b0",
                   SmoothStyle::linear(200))),
      bal(plain(field_name<&RotaryParams::bal>(), v.rotary_bal, FloatParamRange::linear(-1.0f, 1.0f))),
      mix(amount(field_name<&RotaryParams::mix>(), v.rotary_mix)) {}

// The number n counts from 1 and appears in the name.
FxSlotParams::FxSlotParams(unsigned n, uint8_t default_value)
    : kind(host::param_with_flags(
          host::int_param_new(fill_template("FX Slot {}", std::to_string(n)), default_value,
                              host::IntParamRange::linear(0, 15)),
          kHiddenFlags)) {}

// The axes start at 0 and 1, the first two rows of the effect's pad list, for example Cutoff and
// Resonance for the filter. The range up to 15 is wider than the lists, so a stored value has to
// pass through fx_pad_axes before it is used as an index.
FxPadParams::FxPadParams()
    : x(host::param_with_flags(host::int_param_new("FX Pad X", 0, host::IntParamRange::linear(0, 15)), kHiddenFlags)),
      y(host::param_with_flags(host::int_param_new("FX Pad Y", 1, host::IntParamRange::linear(0, 15)), kHiddenFlags)) {}

namespace {
// The slots have no default constructor, so the pack expansion builds all of them in place.
// Position I = 0 holding effect 3 becomes slot 1 with value 4, and an order entry of 255 wraps to
// 0, an empty slot.
template <std::size_t... I>
std::array<FxSlotParams, kFxCount> make_slots(const FxOrder& order, std::index_sequence<I...>) {
  // Computed in 8 bits, as the slot values are stored.
  return {FxSlotParams(I + 1, static_cast<uint8_t>(order[I] + 1))...};
}
}  // namespace

// The body stores pointers to this object's own parameters. They stay valid because FxParams can
// be neither copied nor moved; make_default still works since its result is constructed directly
// in the caller's object.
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
      rotor_phases(std::make_shared<SharedFloats>(2)) {
  // Visits the field table of each effect and records the address of each float parameter that has
  // a modulation target. The tables must between them cover targets 0 to 22, since
  // mod_target_param dereferences the entry without a null test.
  for_each_fx_table([&]<const auto& Table>() {
    for (const auto& f : Table.fields)
      if (f.mod_target != kNoFxModTarget) mod_targets_[f.mod_target] = &(Table.of(*this).*(f.number));
  });
}

// Rotary shares the return after the switch, so each path returns a reference. A new effect kind
// needs its own case, or it would get the rotary switch.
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

// The reference is to the parameter inside its effect group, not to a copy, so a change made
// through it is seen by code that reads the group directly.
host::FloatParam& FxParams::mod_target_param(uint8_t t) {
  TOLVAR_CHECK(t < kFxModTargetCount, "effect modulation target out of range");
  return *mod_targets_[t];
}

// The stored pointers are to non-const parameters; the return type is what keeps a caller with a
// const rack from changing them.
const host::FloatParam& FxParams::mod_target_param(uint8_t t) const {
  TOLVAR_CHECK(t < kFxModTargetCount, "effect modulation target out of range");
  return *mod_targets_[t];
}

// ---- listing ----

std::vector<host::ParamListEntry> fx_param_list(FxParams& fx) {
  std::vector<host::ParamListEntry> out;
  // The groups hold 5 + 10 + 12 + 10 + 8 + 7 + 11 + 7 = 70 parameters, and 8 slots and 16 pad axes
  // make 94. This is only a capacity: a longer list would still be complete, at the cost of a
  // reallocation.
  out.reserve(94);
  for_each_fx_table([&]<const auto& Table>() {
    auto& group = Table.of(fx);
    for (const auto& f : Table.fields)
      out.push_back(group_prefix_entry(Table.prefix, Table.group, {std::string(f.id), f.handle(group), ""}));
  });
  // Counts from 1 because the number becomes part of the listed id and group, hence the n - 1 in
  // the index.
  for (unsigned n = 1; n <= kFxCount; ++n)
    out.push_back(array_element_entry("FX order", n, {"kind", fx.slots[n - 1].kind, ""}));
  // Both axes of a pad are listed before the next pad: x_1, y_1, x_2, y_2 and so on.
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
    // The change carries a normalised value, not the slot number: 3 lies at 3 / 15 = 0.2 of the
    // range 0 to 15. The divisor comes from the parameter's own range, so a changed range needs no
    // edit here.
    out[i] = {p, host::int_range_normalize(p.range(), values[i])};
  }
  return out;
}

std::array<ParamChange, kFxCount> fx_order_changes(FxParams& fx, std::span<const uint8_t> order) {
  // Starting from zeros is what empties the slots a short order does not reach: {2, 0} gives {3,
  // 1, 0, 0, 0, 0, 0, 0}. Entries past the last slot are ignored.
  std::array<uint8_t, kFxCount> values{};
  for (std::size_t i = 0; i < kFxCount && i < order.size(); ++i) values[i] = static_cast<uint8_t>(order[i] + 1);
  return fx_slot_changes(fx, values);
}

namespace {

// The member pointer is typed by its group, so a row naming another effect's field does not
// compile.
template <class Group>
struct PadRow {
  // Only a view, which the pad targets copy onwards; the text must therefore outlive them, as
  // string literals do.
  std::string_view label;
  host::FloatParam Group::*member;
};

// Each effect's pad targets in the pad's own order, with the pad's labels.
constexpr std::array<PadRow<FilterParams>, 3> kFilterPad{
    {{"Cutoff", &FilterParams::cutoff}, {"Resonance", &FilterParams::res}, {"Mix", &FilterParams::mix}}};
// Row order gives a stored axis number its meaning: 3 is Bias here. Moving a row would make stored
// axes select another parameter, and the first two rows are the default axes.
constexpr std::array<PadRow<DistParams>, 8> kDistPad{{{"Drive", &DistParams::drive},
                                                      {"Tone", &DistParams::tone},
                                                      {"Mix", &DistParams::mix},
                                                      {"Bias", &DistParams::bias},
                                                      {"Low cut", &DistParams::lcut},
                                                      {"Presence", &DistParams::pres},
                                                      {"Crossover", &DistParams::xover},
                                                      {"Low keep", &DistParams::keep}}};
constexpr std::array<PadRow<ChorusParams>, 8> kChorusPad{{{"Rate", &ChorusParams::rate},
                                                          {"Depth", &ChorusParams::depth},
                                                          {"Time", &ChorusParams::delay},
                                                          {"Mix", &ChorusParams::mix},
                                                          {"Spread", &ChorusParams::spread},
                                                          {"Phase", &ChorusParams::phase},
                                                          {"Tone", &ChorusParams::tone},
                                                          {"Drift", &ChorusParams::drift}}};
// "Time" is the delay member, as in the chorus list, but here it comes first, so a new flanger pad
// starts on time and feedback.
constexpr std::array<PadRow<FlangerParams>, 7> kFlangerPad{{{"Time", &FlangerParams::delay},
                                                            {"Feedback", &FlangerParams::fb},
                                                            {"Rate", &FlangerParams::rate},
                                                            {"Depth", &FlangerParams::depth},
                                                            {"Mix", &FlangerParams::mix},
                                                            {"Phase", &FlangerParams::phase},
                                                            {"Damp", &FlangerParams::damp}}};
constexpr std::array<PadRow<DelayParams>, 5> kDelayPad{{{"Time", &DelayParams::time},
                                                        {"Feedback", &DelayParams::fb},
                                                        {"Low cut", &DelayParams::lcut},
                                                        {"High cut", &DelayParams::hcut},
                                                        {"Mix", &DelayParams::mix}}};
constexpr std::array<PadRow<ReverbParams>, 5> kReverbPad{{{"Size", &ReverbParams::size},
                                                          {"Damping", &ReverbParams::damp},
                                                          {"Width", &ReverbParams::width},
                                                          {"Pre-delay", &ReverbParams::pre},
                                                          {"Mix", &ReverbParams::mix}}};
// The longest list, with ten rows. The axis parameters reach 15, so a list can grow to 16 rows
// before its last ones can no longer be selected.
constexpr std::array<PadRow<EqParams>, 10> kEqPad{{{"Mid freq", &EqParams::mfreq},
                                                   {"Mid gain", &EqParams::mgain},
                                                   {"Low", &EqParams::lfreq},
                                                   {"Low gain", &EqParams::lgain},
                                                   {"Q", &EqParams::mq},
                                                   {"High", &EqParams::hfreq},
                                                   {"High gain", &EqParams::hgain},
                                                   {"Low cut", &EqParams::lcut},
                                                   {"High cut", &EqParams::hcut},
                                                   {"Mix", &EqParams::mix}}};
constexpr std::array<PadRow<RotaryParams>, 4> kRotaryPad{{{"Spread", &RotaryParams::spread},
                                                          {"Distance", &RotaryParams::dist},
                                                          {"Balance", &RotaryParams::bal},
                                                          {"Mix", &RotaryParams::mix}}};

// Indexed by the numeric value of FxKind, so the entries must stand in the order of that enum. The
// sizes come from the lists and follow when rows are added. They are signed to match the axis
// values they are compared with.
constexpr std::array<int32_t, kFxCount> kPadTargetCounts{kFilterPad.size(), kDistPad.size(),   kChorusPad.size(),
                                                         kFlangerPad.size(), kDelayPad.size(), kReverbPad.size(),
                                                         kEqPad.size(),      kRotaryPad.size()};

// A pad's targets; each one's modulation target is its row's in the effect's field table.
template <const auto& Table, class Group, std::size_t N>
std::vector<FxPadTarget> pad_targets(FxParams& fx, const std::array<PadRow<Group>, N>& rows) {
  std::vector<FxPadTarget> out;
  out.reserve(N);
  for (const PadRow<Group>& row : rows) {
    // Stays at the "none" value unless a table row for the same member supplies a target.
    uint8_t mod_target = kNoFxModTarget;
    for (const auto& f : Table.fields)
      if (f.number == row.member) mod_target = f.mod_target;
    // Points into fx, so the returned list must not be used after fx is gone.
    out.push_back({row.label, &(Table.of(fx).*(row.member)), mod_target});
  }
  return out;
}

}  // namespace

// Selects the matching field table and pad list; the two must belong to the same effect, and the
// shared group type enforces that through the member pointers.
std::vector<FxPadTarget> fx_pad_targets(FxParams& fx, FxKind kind) {
  switch (kind) {
    case FxKind::Filter: return pad_targets<kFilterFields>(fx, kFilterPad);
    case FxKind::Distortion: return pad_targets<kDistFields>(fx, kDistPad);
    case FxKind::Chorus: return pad_targets<kChorusFields>(fx, kChorusPad);
    case FxKind::Flanger: return pad_targets<kFlangerFields>(fx, kFlangerPad);
    case FxKind::Delay: return pad_targets<kDelayFields>(fx, kDelayPad);
    case FxKind::Reverb: return pad_targets<kReverbFields>(fx, kReverbPad);
    case FxKind::Eq: return pad_targets<kEqFields>(fx, kEqPad);
    case FxKind::Rotary: break;
  }
  return pad_targets<kRotaryFields>(fx, kRotaryPad);
}

std::pair<uint8_t, uint8_t> fx_pad_axes(const FxParams& fx, FxKind kind) {
  const auto k = static_cast<std::size_t>(kind);
  const int32_t len = kPadTargetCounts[k];
  // For the filter, with three targets, stored axes 5 and 9 both clamp to 2.
  const int32_t x = std::clamp(fx.pads[k].x.value(), 0, len - 1);
  int32_t y = std::clamp(fx.pads[k].y.value(), 0, len - 1);
  // Keeps the axes on different parameters: 2 and 2 of 3 become 2 and 0. This needs a list of at
  // least two rows.
  if (x == y) y = (x + 1) % len;
  return {static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
}

// ---- modulation and tempo sync ----

float fx_modulated_value(const FxParams& fx, uint8_t target, float value, float offset) {
  // Must come before the lookup, whose range check would fail; it also lets the "none" target 255
  // through unchanged.
  if (target >= kFxModTargetCount) return value;
  const host::FloatParam& p = fx.mod_target_param(target);
  // The offset is a share of the range, not an amount in the parameter's unit. For an EQ gain of 0
  // dB an offset of 0.25 moves 0.5 to 0.75, which is 9 dB.
  float n = host::float_range_normalize(p.range(), value) + offset;
  if (n < 0.0f) n = 0.0f;
  if (n > 1.0f) n = 1.0f;
  const float plain = host::float_range_unnormalize(p.range(), n);
  // Snapping comes last, since the offset can leave the value between two steps.
  if (const auto step = p.step_size()) return host::float_range_snap(p.range(), plain, *step);
  return plain;
}

std::optional<float> synced_delay_time(const DelayParams& delay, float bpm) {
  const int32_t s = delay.sync.value();
  // 0 is the free rate, and 1 to 12 are the usable entries of the factor table. The test also
  // keeps the index inside its 13 elements.
  if (s < 1 || s > 12) return std::nullopt;
  // Normalised 0 and 1 are the ends of the time parameter's range, so a synced time obeys the same
  // limits as a free one.
  const float lo = host::float_range_unnormalize(delay.time.range(), 0.0f);
  const float hi = host::float_range_unnormalize(delay.time.range(), 1.0f);
  // fmax ignores a NaN tempo, so it counts as 1 BPM.
  float t = kDelaySyncFactors[static_cast<std::size_t>(s)] / std::fmax(bpm, 1.0f);
  // At 120 BPM a factor of 60 gives 0.5 s and stays as it is, while 960 gives 8 s and is cut to 2
  // s. Long divisions at slow tempos therefore end up with the same time.
  if (t < lo) t = lo;
  if (t > hi) t = hi;
  return t;
}

}  // namespace dravik
