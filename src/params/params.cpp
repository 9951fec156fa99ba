/*
 * Builds the parameter set with its ranges, defaults and value texts, lists it for the host under
 * stable identifiers, and saves and restores the editor zoom. The constructor and
 * tolvar_param_list follow the member order of TolvarParams, so a new parameter has to be placed
 * in all three. Restoring makes one pass over the top-level keys, then routes prefixed keys to the
 * nested groups, which store nothing and log what reaches them. Saved zoom text passes a strict
 * JSON number check and a range check before it touches the shared cell.
 */
#include "src/params/params.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "dravik/src/params/param_util.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "dravik/src/presets/preset.hpp"
#include "host/formatters.hpp"
#include "host/logger.hpp"

namespace tolvar {

namespace {

using dravik::enum_def;
using dravik::float_def;
using host::FloatParamRange;
using host::SmoothStyle;

constexpr float kSkew2_15 = 0.35355339f;  // 2^-1.5

// Shared form of the float parameters whose text is a rounded number with an optional unit. Shift
// Time and the output gain are built separately because they need a text of their own.
host::FloatParamDef sound(std::string name, float default_value, FloatParamRange range, SmoothStyle smoothing,
                          int decimals, std::string unit = "") {
  return float_def(std::move(name), default_value, range, smoothing, std::move(unit), host::fmt_rounded(decimals));
}

SmoothStyle linear20() { return SmoothStyle::linear(20); }
SmoothStyle unsmoothed() { return SmoothStyle::none(); }

// The default is variant 0, and the flag marks the parameter as read-only for the host.
host::EnumParamDef preset_param() {
  return host::param_with_flags(enum_def("Preset", 0, dravik::kPresetVariants), host::kParamFlagReadOnly);
}

// The wrappers apply from the inside out: the basic LFO set first, then sync, then delay.
dravik::LfoParamsDef lfo(std::string_view name, float rate_default) {
  return dravik::lfo_with_delay(dravik::lfo_with_sync(dravik::lfo_params_new(name, rate_default, 0)));
}

// Expands the index pack into eight constructor calls. Slot numbers start at 1 while the preset's
// arrays start at 0, so I = 2 builds slot 3 from slot_sources[2], slot_destinations[2] and
// slot_amounts[2].
template <std::size_t... I>
std::array<dravik::ModSlotParams, 8> make_mod_slots(const dravik::Preset& init, std::index_sequence<I...>) {
  return {dravik::ModSlotParams(I + 1, init.slot_sources[I], init.slot_destinations[I], init.slot_amounts[I])...};
}

// Replaces the formatter that gain_param supplies with a dB text of one decimal; the stored value
// stays a linear factor.
host::FloatParamDef gain_with_text() {
  return host::param_with_formatter(dravik::gain_param(0.0f, 24.0f), host::fmt_gain_db(1));
}

}  // namespace

// The limit is tested on the value itself, before rounding: 24.5 gives "24.50 s", while 25 and the
// default of 30 both give "Static".
std::string shift_time_text(float value) {
  if (value >= 25.0f) return "Static";
  return host::format_fixed(value, 2) + " s";
}

// Reverses shift_time_text. "Static" stands for the whole stretch from 25 to 30, so a time of 27
// shown and read back becomes 30, which shows as "Static" again.
std::optional<float> shift_time_value(std::string_view text) {
  text = host::trim(text);
  // The text shown for every time from 25 s up; it reads back as the longest, a static shift.
  if (host::iequals_ascii(text, "Static")) return 30.0f;
  // The empty test has to come first, since back() on an empty view is undefined. One unit letter
  // is removed, so "1.85 s" goes on as "1.85" with the space still behind it.
  if (!text.empty() && (text.back() == 's' || text.back() == 'S')) text.remove_suffix(1);
  return host::parse_decimal(text);
}

// Members are initialised in the order the class declares them, whatever the order written here,
// so the two are kept alike. The direct parameters take their defaults from the literals below;
// the modulation slots and the effects take theirs from preset 0. A default should lie within the
// range beside it.
TolvarParams::TolvarParams()
    : ui_zoom(std::make_shared<std::atomic<float>>(1.0f)),
      preset(preset_param()),
      exciter(enum_def("Exciter", 0, dravik::kExciterVariants)),
      hardness(sound("Hardness", 0.5f, FloatParamRange::linear(0, 1), SmoothStyle::linear(10), 2)),
      colour(sound("Colour", 0.0f, FloatParamRange::linear(-1, 1), linear20(), 2)),
      strike(sound("Strike", 0.15f, FloatParamRange::linear(0, 1), linear20(), 2)),
      level(sound("Level", 1.0f, FloatParamRange::linear(0, 2), linear20(), 2)),
      vel_hardness(sound("Velocity \u2192 Hardness", 0.3f, FloatParamRange::linear(0, 1), unsmoothed(), 2)),
      mallet_mass(sound("Mallet Mass", 0.3f, FloatParamRange::skewed(0.02f, 5.0f, 0.25f), unsmoothed(), 2)),
      mallet_flam(sound("Flam", 0.0f, FloatParamRange::linear(0, 40), unsmoothed(), 1, " ms")),
      env1("Env 1", 0.005f, 0.2f, 0.0f, 0.2f),
      env2("Env 2", 0.005f, 0.2f, 0.0f, 0.2f),
      lfo1(lfo("LFO 1", 0.5f)),
      lfo2(lfo("LFO 2", 2.0f)),
      mod_slots(make_mod_slots(dravik::load_preset(0), std::make_index_sequence<8>{})),
      bend(dravik::bend_range_param()),
      vel(1.0f),
      mode_count(host::int_param_new("Modes", 8, host::IntParamRange::linear(1, 64))),
      shape(enum_def("Shape", 1, dravik::kResonatorShapeVariants)),
      form(sound("Form", 0.0f, FloatParamRange::linear(0, 1), unsmoothed(), 2)),
      material(enum_def("Material", 0, dravik::kMaterialVariants)),
      damping(sound("Damping", 0.5f, FloatParamRange::linear(0, 1), linear20(), 2)),
      hf_tilt(sound("HF Tilt", 0.0f, FloatParamRange::linear(-1, 1), linear20(), 2)),
      hf_loss(sound("HF Loss", 0.0f, FloatParamRange::skewed(0, 1, 0.25f), linear20(), 3)),
      key_track(sound("Key Track", 0.0f, FloatParamRange::linear(0, 1), linear20(), 2)),
      stiffness(sound("Stiffness", 0.0f, FloatParamRange::skewed(0, 1, 0.5f), linear20(), 2)),
      tone(sound("Tone", 0.0f, FloatParamRange::linear(-1, 1), linear20(), 2)),
      attack(sound("Attack", 0.0f, FloatParamRange::skewed(0, 5, 0.25f), linear20(), 3, " s")),
      attack_curve(sound("Attack Curve", 0.0f, FloatParamRange::linear(0, 1), linear20(), 2)),
      attack_stagger(sound("Attack Stagger", 0.0f, FloatParamRange::linear(-1, 1), linear20(), 2)),
      detune(sound("Detune", 8.0f, FloatParamRange::skewed(0, 100, 0.5f), unsmoothed(), 1, " ct")),
      release_damp(sound("Release Damp", 0.0f, FloatParamRange::linear(0, 1), linear20(), 2)),
      crash(sound("Crash", 0.0f, FloatParamRange::skewed(0, 1, 0.5f), linear20(), 2)),
      crash_threshold(sound("Crash Threshold", -24.0f, FloatParamRange::linear(-60, 0), linear20(), 1, " dB")),
      loop_amount(sound("Loop", 0.0f, FloatParamRange::skewed(0, 0.99f, 0.5f), SmoothStyle::linear(50), 2)),
      loop_lp(sound("Loop Low Pass", 1500.0f, FloatParamRange::skewed(50, 10000, 0.5f), linear20(), 0, " Hz")),
      loop_hp(sound("Loop High Pass", 20.0f, FloatParamRange::skewed(20, 2000, kSkew2_15), linear20(), 0, " Hz")),
      loop_drive(sound("Loop Drive", 0.02f, FloatParamRange::skewed(0, 0.5f, kSkew2_15), linear20(), 2)),
      loop_polarity(enum_def("Loop Polarity", 0, dravik::kLoopPolarityVariants)),
      loop_delay(sound("Loop Delay", 5.0f, FloatParamRange::skewed(0.1f, 100, kSkew2_15), linear20(), 2, " ms")),
      loop_ratio(sound("Loop Ratio", 1.0f, FloatParamRange::skewed(0.125f, 8, 0.3155f), linear20(), 2, "\u00d7")),
      loop_mode(enum_def("Loop Mode", 1, dravik::kLoopModeVariants)),
      shift(sound("Shift", 0.0f, FloatParamRange::skewed_around_centre(-2000, 2000, 0.5f, 0), linear20(), 1, " Hz")),
      shift_time(host::param_with_parser(float_def("Shift Time", 30.0f, FloatParamRange::skewed(0.05f, 30, kSkew2_15),
                                                   linear20(), "", shift_time_text),
                                         shift_time_value)),
      shift_lower(sound("Shift Lower", 0.0f, FloatParamRange::linear(0, 1), linear20(), 2)),
      loop_comb(sound("Loop Comb", 0.0f, FloatParamRange::linear(0, 1), linear20(), 2)),
      glide(sound("Glide", 0.0f, FloatParamRange::skewed(0, 1, 0.5f), linear20(), 2)),
      glide_time(sound("Glide Time", 0.05f, FloatParamRange::skewed(0.01f, 0.8f, 0.5f), linear20(), 3, " s")),
      body(enum_def("Body", 0, dravik::kBodyTypeVariants)),
      body_amount(sound("Body Amount", 0.5f, FloatParamRange::linear(0, 1), linear20(), 2)),
      body_size(sound("Body Size", 1.0f, FloatParamRange::skewed(0.5f, 2, 0.5f), linear20(), 2)),
      body_damp(sound("Body Damp", 1.0f, FloatParamRange::skewed(0.25f, 4, 0.5f), linear20(), 2)),
      body_track(sound("Body Track", 0.0f, FloatParamRange::linear(0, 1), linear20(), 2)),
      spread(sound("Spread", 0.4f, FloatParamRange::linear(0, 1), linear20(), 2)),
      pickup(sound("Pickup", 0.3f, FloatParamRange::linear(0, 1), linear20(), 2)),
      pickup_mix(sound("Pickup Mix", 0.0f, FloatParamRange::linear(0, 1), linear20(), 2)),
      // "EQ On" defaults to on whatever the Init record's EQ mix says.
      fx_params(dravik::FxParams::make_default(dravik::load_preset(0).fx, true)),
      gain(gain_with_text()) {}

// The three overrides forward to the free functions below, which do the work on whichever object
// they are given.
std::vector<host::ParamListEntry> TolvarParams::params_list() { return tolvar_param_list(*this); }
host::FieldMap TolvarParams::params_save_fields() const { return save_fields(*this); }
void TolvarParams::params_load_fields(const host::FieldMap& fields) { load_fields(*this, fields); }

// Lists the parameters in host order. Direct ones carry their identifier as written here and an
// empty group; nested ones come from their group's own list and get a prefix and a group title.
// The identifier strings are separate from the display names in the constructor, so a display name
// can change without touching them.
std::vector<host::ParamListEntry> tolvar_param_list(TolvarParams& p) {
  std::vector<host::ParamListEntry> out;
  // A capacity hint that avoids repeated growth; a longer list would still be built correctly.
  out.reserve(210);
  auto direct = [&out](const char* id, host::ParamHandle h) { out.push_back({id, h, ""}); };
  direct("preset", p.preset);
  direct("exciter", p.exciter);
  direct("hardness", p.hardness);
  direct("colour", p.colour);
  direct("strike", p.strike);
  direct("level", p.level);
  direct("vel_hardness", p.vel_hardness);
  direct("mallet_mass", p.mallet_mass);
  direct("mallet_flam", p.mallet_flam);
  dravik::append_group(out, dravik::env_param_list(p.env1), "env1_", "Env 1");
  dravik::append_group(out, dravik::env_param_list(p.env2), "env2_", "Env 2");
  dravik::append_group(out, dravik::lfo_param_list(p.lfo1), "lfo1_", "LFO 1");
  dravik::append_group(out, dravik::lfo_param_list(p.lfo2), "lfo2_", "LFO 2");
  // Slots are named in two steps: array_element_entry first marks an entry with its slot number,
  // then append_group puts the whole collection under "mod_". The number n starts at 1, hence the
  // n - 1 when indexing.
  std::vector<host::ParamListEntry> slots;
  for (unsigned n = 1; n <= p.mod_slots.size(); ++n)
    for (auto& e : dravik::mod_slot_param_list(p.mod_slots[n - 1]))
      slots.push_back(dravik::array_element_entry("Mod slot", n, std::move(e)));
  dravik::append_group(out, std::move(slots), "mod_", "Mod matrix");
  direct("bend", p.bend);
  dravik::append_group(out, dravik::velocity_param_list(p.vel), "vel_", "Velocity");
  direct("mode_count", p.mode_count);
  direct("shape", p.shape);
  direct("form", p.form);
  direct("material", p.material);
  direct("damping", p.damping);
  direct("hf_tilt", p.hf_tilt);
  direct("hf_loss", p.hf_loss);
  direct("key_track", p.key_track);
  direct("stiffness", p.stiffness);
  direct("tone", p.tone);
  direct("attack", p.attack);
  direct("attack_curve", p.attack_curve);
  direct("attack_stagger", p.attack_stagger);
  direct("detune", p.detune);
  direct("release_damp", p.release_damp);
  direct("crash", p.crash);
  direct("crash_threshold", p.crash_threshold);
  direct("loop_amount", p.loop_amount);
  direct("loop_lp", p.loop_lp);
  direct("loop_hp", p.loop_hp);
  direct("loop_drive", p.loop_drive);
  direct("loop_polarity", p.loop_polarity);
  direct("loop_delay", p.loop_delay);
  direct("loop_ratio", p.loop_ratio);
  direct("loop_mode", p.loop_mode);
  direct("shift", p.shift);
  direct("shift_time", p.shift_time);
  direct("shift_lower", p.shift_lower);
  direct("loop_comb", p.loop_comb);
  direct("glide", p.glide);
  direct("glide_time", p.glide_time);
  direct("body", p.body);
  direct("body_amount", p.body_amount);
  direct("body_size", p.body_size);
  direct("body_damp", p.body_damp);
  direct("body_track", p.body_track);
  direct("spread", p.spread);
  direct("pickup", p.pickup);
  direct("pickup_mix", p.pickup_mix);
  dravik::append_group(out, dravik::fx_param_list(p.fx_params), "fx_", "Effects");
  direct("gain", p.gain);
  return out;
}

dravik::SlotSnapshots read_slot_snapshots(const TolvarParams& params) {
  dravik::SlotSnapshots out;
  // The loop runs to the size of the snapshot array, which therefore must not exceed the eight
  // entries of mod_slots.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = dravik::read_slot_snapshot(params.mod_slots[i]);
  return out;
}

// ---- persisted fields ----

namespace {

// Both saving and loading use this key. Changing it would make the zoom in existing saved states
// an unknown field.
constexpr std::string_view kZoomKey = "ui-zoom";

// Checks the level before building the text, so a load with debug logging off does no string work
// for unknown keys.
void log_unknown_field(std::string_view key) {
  if (!host::log_enabled(host::LogLevel::Debug)) return;
  std::string line = "Unknown serialized field name: ";
  line.append(key);
  line.append(" (this may not be accurate when using nested param structs)");
  host::log_event(host::LogLevel::Debug, line);
}

// Exactly the four characters JSON counts as white space. std::isspace would also take vertical
// tab and form feed, and depends on the locale.
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One JSON number with optional white space around it.
std::optional<double> parse_json_number(std::string_view text) {
  while (!text.empty() && is_json_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_json_space(text.back())) text.remove_suffix(1);
  // The grammar is walked by hand before the conversion because std::from_chars accepts forms that
  // JSON forbids, such as "01", ".5", "5.", "inf" and "nan". From here i is the position of the
  // next unread character.
  std::size_t i = 0;
  // Moves i past a run of digits and tells whether there was at least one.
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  // A leading zero must stand alone. "0.5" goes on to the fraction, while "01" leaves its 1 unread
  // and fails the length check further down.
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (!digits()) {
    return std::nullopt;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    // A point needs a digit after it, so "5." is refused.
    if (!digits()) return std::nullopt;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // The exponent needs a digit after its optional sign: "1e-2" passes, "1e" and "1e+" do not.
    if (!digits()) return std::nullopt;
  }
  // Whatever the grammar did not consume makes the text invalid, for example the x in "1.5x".
  // Empty text has already failed for want of a digit.
  if (i != text.size()) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for a double is still a number: it reads as infinite.
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A zoom that is not a number, or outside the editor's range, would size the window absurdly:
// it is ignored and the cell keeps its value.
void load_zoom(TolvarParams& params, std::string_view text) {
  const auto zoom = parse_json_number(text);
  // Text that did not parse becomes 0, which lies below kMinUiZoom.
  const float z = zoom ? static_cast<float>(*zoom) : 0.0f;  // the nearest float
  // Both limits are inclusive: 0.5 and 2 are accepted, 2.5 is refused. The finite test also
  // catches the infinity that parse_json_number returns for an oversized number.
  if (!zoom || !std::isfinite(z) || z < kMinUiZoom || z > kMaxUiZoom) {
    std::string line = "Ignoring saved ui-zoom \"";
    line.append(text);
    line.append("\": not a zoom between ");
    line.append(host::format_fixed(kMinUiZoom, 2));
    line.append(" and ");
    line.append(host::format_fixed(kMaxUiZoom, 2));
    host::log_event(host::LogLevel::Warn, line);
    return;
  }
  // Writes into the existing cell instead of replacing the pointer, so the editor, which shares
  // the cell, sees the restored value.
  params.ui_zoom->store(z);
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Keeps the entries under the prefix and cuts it off, so "env1_x" with "env1_" becomes "x". Other
// entries are dropped from the result, and the input is left as it was.
Fields with_prefix(std::string_view prefix, const Fields& fields) {
  Fields out;
  for (const auto& [key, value] : fields)
    if (key.starts_with(prefix)) out.emplace_back(key.substr(prefix.size()), value);
  return out;
}

// The entries of array element n: keys ending in "_n", that ending removed.
Fields of_element(unsigned n, const Fields& fields) {
  // The underscore belongs to the ending, which keeps element 1 apart from element 11: "x_1"
  // matches "_1", but "x_11" does not.
  std::string suffix = std::to_string(n);
  suffix.insert(suffix.begin(), '_');
  Fields out;
  for (const auto& [key, value] : fields)
    if (key.ends_with(suffix)) out.emplace_back(key.substr(0, key.size() - suffix.size()), value);
  return out;
}

// No group persists a field of its own: every key that reaches one is unknown there.
void load_group_fields(const Fields& fields) {
  for (const auto& [key, value] : fields) log_unknown_field(key);
}

// Expects keys with "fx_" already removed. Each key is logged at this level first, then again by a
// nested group that claims it: "filter_x" appears as "filter_x" and then as "x". Slots and pads
// share the same numbered endings, so "x_1" is passed on by both loops.
void load_fx_fields(const Fields& fields) {
  load_group_fields(fields);
  for (std::string_view prefix : {"filter_", "dist_", "chorus_", "flanger_", "delay_", "reverb_", "eq_", "rotary_"})
    load_group_fields(with_prefix(prefix, fields));
  for (unsigned n = 1; n <= dravik::kFxCount; ++n) load_group_fields(of_element(n, fields));  // slots
  for (unsigned n = 1; n <= dravik::kFxCount; ++n) load_group_fields(of_element(n, fields));  // pads
}

}  // namespace

// Works on a single map entry, where with_prefix filters a whole list. A key equal to the prefix
// matches and comes back as an empty key.
std::optional<std::pair<std::string, std::string>> strip_field_prefix(
    std::string_view prefix, const std::pair<const std::string, std::string>& field) {
  if (!field.first.starts_with(prefix)) return std::nullopt;
  return std::pair<std::string, std::string>(field.first.substr(prefix.size()), field.second);
}

// The zoom is the one field written here; parameter values are not part of this map. The number is
// stored as JSON text, the form load_zoom parses.
host::FieldMap save_fields(const TolvarParams& params) {
  host::FieldMap out;
  out.emplace(kZoomKey, host::float_to_json_text(params.ui_zoom->load()));
  return out;
}

// When the map has no zoom key, the zoom keeps its current value. Prefixed keys also take the
// unknown branch of the first loop, under their full name, before the groups see them.
void load_fields(TolvarParams& params, const host::FieldMap& fields) {
  for (const auto& [key, value] : fields) {
    if (key == kZoomKey)
      load_zoom(params, value);
    else
      log_unknown_field(key);
  }
  // The map's keys are const, so its entries are copied into the plain pairs the filter helpers
  // take.
  const Fields all(fields.begin(), fields.end());
  load_group_fields(with_prefix("env1_", all));
  load_group_fields(with_prefix("env2_", all));
  load_group_fields(with_prefix("lfo1_", all));
  load_group_fields(with_prefix("lfo2_", all));
  // The prefix comes off once for all eight slots, then the slot number is matched at the end of
  // the key: "mod_x_3" becomes "x_3" here and reaches slot 3 as "x".
  const Fields mod = with_prefix("mod_", all);
  for (unsigned n = 1; n <= 8; ++n) load_group_fields(of_element(n, mod));
  load_group_fields(with_prefix("vel_", all));
  load_fx_fields(with_prefix("fx_", all));
}

}  // namespace tolvar
