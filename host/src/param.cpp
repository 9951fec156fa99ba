/*
 * Keeps float, integer, switch and enumerated parameters as atomic plain and normalized values,
 * each with and without a modulation offset. Setters refuse NaN, bring the value into the
 * parameter's form and end in apply, which stores the unmodulated pair, adds the offset in
 * normalized space and stores the effective pair. The stores are separate and relaxed, so a reader
 * on another thread can see values from two different writes. The free functions at the end pick
 * the class from the handle's kind and carry every plain value as a float.
 */
#include "host/param.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/logger.hpp"

namespace host {
namespace {

// A parameter definition that cannot work is a programming error of the plug-in.
[[noreturn]] void definition_error(const std::string& name, const char* what) {
  log_event(LogLevel::Error, "parameter \"" + name + "\": " + what);
  std::abort();
}

// fmax and fmin prefer the operand that is a number, so NaN comes out as 0.
float clamp01(float n) { return std::fmin(std::fmax(n, 0.0f), 1.0f); }

// Nearest integer, halves away from zero, saturated; NaN gives 0.
int32_t round_to_int(double v) {
  if (!(v == v)) return 0;
  const double r = std::round(v);
  // Tested after rounding, which can itself reach the limit, and before the cast, which is
  // undefined for values outside int32_t.
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

std::string int_text(int64_t v) {
  // The longest int64_t text has 20 characters including the sign, so the conversion always fits.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string shortest_text(float v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// The typed text without the parameter's unit, if it ends with it (any ASCII case).
std::string_view strip_unit(std::string_view text, std::string_view unit) {
  text = trim(text);
  // The unit is trimmed too, so a unit defined as " dB" is also found in "3dB".
  const std::string_view u = trim(unit);
  if (!u.empty() && text.size() >= u.size() &&
      iequals_ascii(text.substr(text.size() - u.size()), u)) {
    text = trim(text.substr(0, text.size() - u.size()));
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FloatParam

FloatParam::FloatParam(FloatParamDef def)
    : ParamBase(ParamKind::Float, def.meta),
      smoother(def.smoothing, def.default_value),
      def_(std::move(def)) {
  // Written as a negation so that a NaN bound is refused as well.
  if (!(def_.range.max >= def_.range.min)) definition_error(name(), "range max below min");
  if (def_.default_value != def_.default_value) definition_error(name(), "default is not a number");
  set_to_default();
}

float FloatParam::preview_plain(float normalized) const noexcept {
  // Range first, then the step. Nothing is stored, and apply uses the same path for modulated
  // values, so a preview and a real change agree.
  const float p = float_range_unnormalize(def_.range, normalized);
  return def_.step_size ? float_range_snap(def_.range, p, *def_.step_size) : p;
}

float FloatParam::preview_normalized(float plain) const noexcept {
  return float_range_normalize(def_.range, plain);
}

// Shared end of all float setters. The caller passes a matching plain and normalized pair; the
// effective pair is derived here from the current offset. With jump the smoother lands on the
// value at once and sample_rate is not used.
void FloatParam::apply(float unmod_plain, float unmod_norm, float sample_rate, bool jump) noexcept {
  unmod_value_.store(unmod_plain, std::memory_order_relaxed);
  unmod_normalized_.store(unmod_norm, std::memory_order_relaxed);
  const float offset = mod_offset_.load(std::memory_order_relaxed);
  float plain = unmod_plain;
  float norm = unmod_norm;
  // Without an offset the plain value is taken as it is. A trip through the normalized form could
  // round it, and would lose a default that lies outside the range.
  if (offset != 0.0f) {
    // A position of 0.75 with an offset of 0.5 stops at 1.0 instead of 1.25.
    norm = clamp01(unmod_norm + offset);
    plain = preview_plain(norm);
  }
  // Read before the store below, since the smoother is retargeted only if the effective value
  // differs from the old one.
  const float previous = value_.load(std::memory_order_relaxed);
  value_.store(plain, std::memory_order_relaxed);
  normalized_.store(norm, std::memory_order_relaxed);
  if (jump) {
    smoother.reset(plain);
  } else if (plain != previous) {
    // Only a change restarts the glide: an equal value must not stretch one in progress.
    smoother.retarget(plain, sample_rate);
  }
}

bool FloatParam::set_normalized(float normalized, float sample_rate) noexcept {
  if (std::isnan(normalized)) return false;
  const float n = clamp01(normalized);
  const float p = preview_plain(n);
  // With a step the position is computed again from the snapped value, so both describe the same
  // point. Without one the caller's position is kept exactly.
  apply(p, def_.step_size ? preview_normalized(p) : n, sample_rate, false);
  return true;
}

bool FloatParam::set_plain(float plain, float sample_rate) noexcept {
  if (std::isnan(plain)) return false;
  const float p = def_.step_size ? float_range_snap(def_.range, plain, *def_.step_size)
                                 : float_range_clamp(def_.range, plain);
  // The position is derived from the value after snapping or clamping, not from the one passed in.
  apply(p, preview_normalized(p), sample_rate, false);
  return true;
}

bool FloatParam::set_modulation(float offset, float sample_rate) noexcept {
  if (std::isnan(offset)) return false;
  // Stored first because apply reads it back. The offset replaces the earlier one and does not add
  // up: a base of 0.5 with offsets 0.2 and then 0.1 ends at 0.6. The unmodulated value stays, so
  // an offset of 0 returns to it.
  mod_offset_.store(offset, std::memory_order_relaxed);
  apply(unmodulated_value(), unmodulated_normalized(), sample_rate, false);
  return true;
}

void FloatParam::set_to_default() noexcept {
  // Cleared before apply, which would otherwise add the old offset to the default.
  mod_offset_.store(0.0f, std::memory_order_relaxed);
  // The default is kept as given, even outside the range.
  apply(def_.default_value, preview_normalized(def_.default_value), 0.0f, true);
}

// ---------------------------------------------------------------------------------------------
// IntParam

IntParam::IntParam(IntParamDef def) : IntParam(ParamKind::Int, std::move(def)) {}

// Takes the kind as an argument so that EnumParam can build on the same code. The range is checked
// before the default is stored.
IntParam::IntParam(ParamKind kind, IntParamDef def)
    : ParamBase(kind, def.meta), def_(std::move(def)) {
  if (def_.range.max < def_.range.min) definition_error(name(), "range max below min");
  set_to_default();
}

int32_t IntParam::preview_plain(float normalized) const noexcept {
  return int_range_unnormalize(def_.range, normalized);
}

float IntParam::preview_normalized(int32_t plain) const noexcept {
  return int_range_normalize(def_.range, plain);
}

// Shared end of the integer setters. Unlike in FloatParam, the effective position is computed
// again from the resulting integer, so it always belongs to a whole value: if 0.25 plus an offset
// of 0.3 maps to 2 in a linear range of 0 to 4, the stored position is that of 2, not 0.55.
void IntParam::apply(int32_t unmod_plain) noexcept {
  const float unmod_norm = preview_normalized(unmod_plain);
  unmod_value_.store(unmod_plain, std::memory_order_relaxed);
  unmod_normalized_.store(unmod_norm, std::memory_order_relaxed);
  const float offset = mod_offset_.load(std::memory_order_relaxed);
  int32_t plain = unmod_plain;
  if (offset != 0.0f) plain = preview_plain(clamp01(unmod_norm + offset));
  value_.store(plain, std::memory_order_relaxed);
  normalized_.store(preview_normalized(plain), std::memory_order_relaxed);
}

bool IntParam::set_normalized(float normalized, float) noexcept {
  if (std::isnan(normalized)) return false;
  apply(preview_plain(normalized));
  return true;
}

// The sample rate is ignored because integers have no smoother and change at once. An int32_t
// cannot be NaN, so this always succeeds.
bool IntParam::set_plain(int32_t plain, float) noexcept {
  apply(int_range_clamp(def_.range, plain));
  return true;
}

bool IntParam::set_modulation(float offset, float) noexcept {
  if (std::isnan(offset)) return false;
  mod_offset_.store(offset, std::memory_order_relaxed);
  // Passes the unmodulated value back in, so repeated modulation starts from the same base and
  // does not drift.
  apply(unmodulated_value());
  return true;
}

void IntParam::set_to_default() noexcept {
  mod_offset_.store(0.0f, std::memory_order_relaxed);
  // Goes past the clamp of set_plain, so a default outside the range is kept as given.
  apply(def_.default_value);
}

// ---------------------------------------------------------------------------------------------
// BoolParam

BoolParam::BoolParam(BoolParamDef def) : ParamBase(ParamKind::Bool, def.meta), def_(std::move(def)) {
  set_to_default();
}

// Modulation can flip the switch: the offset is added to the position of the unmodulated state,
// and the clamped sum is turned back into on or off. The stored position is that of the resulting
// state, never one in between.
void BoolParam::apply(bool unmod_plain) noexcept {
  const float unmod_norm = preview_normalized(unmod_plain);
  unmod_value_.store(unmod_plain ? 1 : 0, std::memory_order_relaxed);
  unmod_normalized_.store(unmod_norm, std::memory_order_relaxed);
  const float offset = mod_offset_.load(std::memory_order_relaxed);
  bool plain = unmod_plain;
  if (offset != 0.0f) plain = preview_plain(clamp01(unmod_norm + offset));
  value_.store(plain ? 1 : 0, std::memory_order_relaxed);
  normalized_.store(preview_normalized(plain), std::memory_order_relaxed);
}

bool BoolParam::set_normalized(float normalized, float) noexcept {
  if (std::isnan(normalized)) return false;
  apply(preview_plain(normalized));
  return true;
}

bool BoolParam::set_plain(bool plain, float) noexcept {
  apply(plain);
  return true;
}

bool BoolParam::set_modulation(float offset, float) noexcept {
  if (std::isnan(offset)) return false;
  mod_offset_.store(offset, std::memory_order_relaxed);
  apply(unmodulated_value());
  return true;
}

void BoolParam::set_to_default() noexcept {
  // As in the other kinds, the offset goes first so that the default takes effect unmodulated.
  mod_offset_.store(0.0f, std::memory_order_relaxed);
  apply(def_.default_value);
}

// ---------------------------------------------------------------------------------------------
// EnumParam

namespace {
IntParamDef enum_as_int(const EnumParamDef& def) {
  // Checked before the range is built, because an empty table would give a maximum of -1. Equal
  // sizes let one index serve both tables.
  if (def.names.empty() || def.names.size() != def.ids.size()) {
    definition_error(def.meta.name, "variant names and identifiers must be non-empty tables of equal size");
  }
  IntParamDef d;
  d.meta = def.meta;
  d.default_value = def.default_index;
  // The value is the variant's index: three names give the range 0 to 2.
  d.range = IntParamRange::linear(0, static_cast<int32_t>(def.names.size()) - 1);
  return d;
}
}  // namespace

// The base is initialised before the members, so enum_as_int still sees the full tables; only
// afterwards are they moved out of def.
EnumParam::EnumParam(EnumParamDef def)
    : IntParam(ParamKind::Enum, enum_as_int(def)),
      names_(std::move(def.names)),
      ids_(std::move(def.ids)) {}

std::string_view EnumParam::variant_name(int32_t index) const noexcept {
  // An index outside the table gives an empty view. A variant may also have an empty name, so
  // callers that must tell the two apart check the index themselves.
  if (index < 0 || index >= variant_count()) return {};
  return names_[static_cast<size_t>(index)];
}

std::string_view EnumParam::variant_id(int32_t index) const noexcept {
  if (index < 0 || index >= variant_count()) return {};
  return ids_[static_cast<size_t>(index)];
}

// Compares exactly, including case, and returns the first match. Typed text is matched more
// loosely in param_text_to_plain.
std::optional<int32_t> EnumParam::index_of_id(std::string_view id) const noexcept {
  for (size_t i = 0; i < ids_.size(); ++i) {
    if (ids_[i] == id) return static_cast<int32_t>(i);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// ParamHandle

FloatParam* ParamHandle::as_float() const noexcept {
  // The cast is unchecked, so kind must match the object's real class. A different kind gives
  // null.
  return kind == ParamKind::Float ? static_cast<FloatParam*>(param) : nullptr;
}
IntParam* ParamHandle::as_int() const noexcept {
  // Null for an enumerated parameter too, although EnumParam derives from IntParam; as_int_like
  // covers both.
  return kind == ParamKind::Int ? static_cast<IntParam*>(param) : nullptr;
}
BoolParam* ParamHandle::as_bool() const noexcept {
  return kind == ParamKind::Bool ? static_cast<BoolParam*>(param) : nullptr;
}
EnumParam* ParamHandle::as_enum() const noexcept {
  return kind == ParamKind::Enum ? static_cast<EnumParam*>(param) : nullptr;
}

namespace {
// Integer and enumerated parameters share IntParam.
IntParam* as_int_like(ParamHandle h) {
  return (h.kind == ParamKind::Int || h.kind == ParamKind::Enum) ? static_cast<IntParam*>(h.param)
                                                                  : nullptr;
}
}  // namespace

// Like the other functions taking a handle, this dereferences param without a test, so the handle
// must refer to a parameter.
const std::string& param_name(ParamHandle h) { return h.param->name(); }
const std::string& param_unit(ParamHandle h) { return h.param->unit(); }
uint32_t param_flags(ParamHandle h) { return h.param->flags(); }

bool param_is_automatable(ParamHandle h) {
  // Hidden and read-only parameters count as not automatable even without the flag of that name.
  return (h.param->flags() & (kParamFlagNotAutomatable | kParamFlagHidden | kParamFlagReadOnly)) == 0;
}
// Only reports the flag. The setters below do not look at it, so the caller has to ask before
// passing on a host's write.
bool param_ignores_host_writes(ParamHandle h) { return (h.param->flags() & kParamFlagReadOnly) != 0; }
bool param_is_hidden(ParamHandle h) { return (h.param->flags() & kParamFlagHidden) != 0; }
// A float counts as continuous even if it has a step size, and param_step_count gives 0 for it.
bool param_is_stepped(ParamHandle h) { return h.kind != ParamKind::Float; }

int32_t param_step_count(ParamHandle h) {
  switch (h.kind) {
    case ParamKind::Float: return 0;
    // Counts the steps between values, not the values: on and off are one step apart.
    case ParamKind::Bool: return 1;
    case ParamKind::Int:
    case ParamKind::Enum: return int_range_step_count(as_int_like(h)->range());
  }
  return 0;
}

float param_normalized(ParamHandle h) { return h.param->normalized(); }
float param_unmodulated_normalized(ParamHandle h) { return h.param->unmodulated_normalized(); }
float param_modulation_offset(ParamHandle h) { return h.param->modulation_offset(); }

float param_default_plain(ParamHandle h) {
  switch (h.kind) {
    case ParamKind::Float: return h.as_float()->default_value();
    case ParamKind::Bool: return h.as_bool()->default_value() ? 1.0f : 0.0f;
    case ParamKind::Int:
    // A float holds whole numbers exactly up to 16777216; beyond that, neighbouring integers can
    // become the same value.
    case ParamKind::Enum: return static_cast<float>(as_int_like(h)->default_value());
  }
  return 0.0f;
}

float param_default_normalized(ParamHandle h) {
  return param_preview_normalized(h, param_default_plain(h));
}

// The effective value, with modulation applied.
float param_plain(ParamHandle h) {
  switch (h.kind) {
    case ParamKind::Float: return h.as_float()->value();
    case ParamKind::Bool: return h.as_bool()->value() ? 1.0f : 0.0f;
    case ParamKind::Int:
    case ParamKind::Enum: return static_cast<float>(as_int_like(h)->value());
  }
  return 0.0f;
}

// The value without modulation, which is the one that saved state holds.
float param_unmodulated_plain(ParamHandle h) {
  switch (h.kind) {
    case ParamKind::Float: return h.as_float()->unmodulated_value();
    case ParamKind::Bool: return h.as_bool()->unmodulated_value() ? 1.0f : 0.0f;
    case ParamKind::Int:
    case ParamKind::Enum: return static_cast<float>(as_int_like(h)->unmodulated_value());
  }
  return 0.0f;
}

float param_preview_plain(ParamHandle h, float normalized) {
  switch (h.kind) {
    case ParamKind::Float: return h.as_float()->preview_plain(normalized);
    case ParamKind::Bool: return h.as_bool()->preview_plain(normalized) ? 1.0f : 0.0f;
    case ParamKind::Int:
    case ParamKind::Enum: return static_cast<float>(as_int_like(h)->preview_plain(normalized));
  }
  return 0.0f;
}

float param_preview_normalized(ParamHandle h, float plain) {
  switch (h.kind) {
    case ParamKind::Float: return h.as_float()->preview_normalized(plain);
    // Exactly 0.5 counts as off, here and in the other conversions from a plain float to a switch.
    case ParamKind::Bool: return h.as_bool()->preview_normalized(plain > 0.5f);
    case ParamKind::Int:
    // Halves go away from zero, so 2.5 is treated as 3 and -2.5 as -3.
    case ParamKind::Enum: return as_int_like(h)->preview_normalized(round_to_int(plain));
  }
  return 0.0f;
}

// False means that NaN was refused and nothing changed.
bool param_set_normalized(ParamHandle h, float normalized, float sample_rate) {
  switch (h.kind) {
    case ParamKind::Float: return h.as_float()->set_normalized(normalized, sample_rate);
    case ParamKind::Bool: return h.as_bool()->set_normalized(normalized, sample_rate);
    case ParamKind::Int:
    case ParamKind::Enum: return as_int_like(h)->set_normalized(normalized, sample_rate);
  }
  return false;
}

bool param_set_plain(ParamHandle h, float plain, float sample_rate) {
  // Tested before the kinds part: round_to_int would turn NaN into 0 and the comparison with 0.5
  // would read it as off, so both would accept it as a value.
  if (std::isnan(plain)) return false;
  switch (h.kind) {
    case ParamKind::Float: return h.as_float()->set_plain(plain, sample_rate);
    case ParamKind::Bool: return h.as_bool()->set_plain(plain > 0.5f, sample_rate);
    case ParamKind::Int:
    case ParamKind::Enum: return as_int_like(h)->set_plain(round_to_int(plain), sample_rate);
  }
  return false;
}

// The offset is in normalized units for every kind, and NaN leaves the earlier offset in place.
bool param_set_modulation(ParamHandle h, float offset, float sample_rate) {
  switch (h.kind) {
    case ParamKind::Float: return h.as_float()->set_modulation(offset, sample_rate);
    case ParamKind::Bool: return h.as_bool()->set_modulation(offset, sample_rate);
    case ParamKind::Int:
    case ParamKind::Enum: return as_int_like(h)->set_modulation(offset, sample_rate);
  }
  return false;
}

void param_set_to_default(ParamHandle h) {
  switch (h.kind) {
    case ParamKind::Float: h.as_float()->set_to_default(); break;
    case ParamKind::Bool: h.as_bool()->set_to_default(); break;
    case ParamKind::Int:
    case ParamKind::Enum: as_int_like(h)->set_to_default(); break;
  }
}

void param_reset_smoother(ParamHandle h) {
  // Only floats have a smoother; for the other kinds this does nothing.
  if (FloatParam* f = h.as_float()) f->reset_smoother();
}

std::string param_plain_to_text(ParamHandle h, float plain, bool with_unit) {
  const ParamMeta& meta = h.param->meta();
  std::string text;
  switch (h.kind) {
    case ParamKind::Float:
      text = meta.value_to_text ? meta.value_to_text(plain) : shortest_text(plain);
      break;
    case ParamKind::Int: {
      // The converter sees the rounded value, so a plain 2.6 is shown as 3.
      const int32_t v = round_to_int(plain);
      text = meta.value_to_text ? meta.value_to_text(static_cast<float>(v)) : int_text(v);
      break;
    }
    case ParamKind::Bool: {
      const bool on = plain > 0.5f;
      text = meta.value_to_text ? meta.value_to_text(on ? 1.0f : 0.0f) : (on ? "On" : "Off");
      break;
    }
    case ParamKind::Enum: {
      const int32_t index = round_to_int(plain);
      // Enumerated parameters return from inside the switch, so neither this text nor a variant's
      // name gets a unit.
      if (meta.value_to_text) return meta.value_to_text(static_cast<float>(index));
      // The variant's display name alone; an index outside the table shows its number.
      const std::string_view name = h.as_enum()->variant_name(index);
      // Tells a variant whose name is empty, shown as empty text, from an index outside the table:
      // 7 in a table of three shows "7".
      return name.empty() && (index < 0 || index >= h.as_enum()->variant_count())
                 ? int_text(index)
                 : std::string(name);
    }
  }
  // Added without a separator, so a unit that needs a space in front must contain it.
  if (with_unit) text += meta.unit;
  return text;
}

std::string param_normalized_to_text(ParamHandle h, float normalized, bool with_unit) {
  // Goes through the plain value, so the text shows what setting this position would give,
  // including any step.
  return param_plain_to_text(h, param_preview_plain(h, normalized), with_unit);
}

std::string param_value_text(ParamHandle h) {
  return param_plain_to_text(h, param_plain(h), true);
}

std::optional<float> param_text_to_plain(ParamHandle h, std::string_view text) {
  const ParamMeta& meta = h.param->meta();
  if (meta.text_to_value) {
    // A custom converter gets the text as typed, unit included. If it fails, the built-in parsing
    // below is not tried.
    const std::optional<float> v = meta.text_to_value(text);
    if (!v || std::isnan(*v)) return std::nullopt;
    switch (h.kind) {
      case ParamKind::Float: return *v;
      case ParamKind::Bool: return *v > 0.5f ? 1.0f : 0.0f;
      case ParamKind::Int:
      // Its result is still brought into the form of the kind, so 2.6 for an integer becomes 3.
      case ParamKind::Enum: return static_cast<float>(round_to_int(*v));
    }
    return std::nullopt;
  }
  switch (h.kind) {
    // The result is not limited to the parameter's range here; set_plain does that when the value
    // is applied.
    case ParamKind::Float: return parse_decimal(strip_unit(text, meta.unit));
    case ParamKind::Int: {
      const auto v = parse_decimal_double(strip_unit(text, meta.unit));
      if (!v) return std::nullopt;
      // Fractions are accepted and rounded, so "3.5" gives 4.
      return static_cast<float>(round_to_int(*v));
    }
    case ParamKind::Bool: {
      const std::string_view t = trim(text);
      for (const char* on : {"on", "true", "1", "yes"}) {
        if (iequals_ascii(t, on)) return 1.0f;
      }
      for (const char* off : {"off", "false", "0", "no"}) {
        if (iequals_ascii(t, off)) return 0.0f;
      }
      return std::nullopt;
    }
    case ParamKind::Enum: {
      const EnumParam* e = h.as_enum();
      const std::string_view t = trim(text);
      // All names are tried before any identifier, so text that is one variant's name and
      // another's identifier selects by name.
      for (int32_t i = 0; i < e->variant_count(); ++i) {
        if (iequals_ascii(t, e->variant_name(i))) return static_cast<float>(i);
      }
      for (int32_t i = 0; i < e->variant_count(); ++i) {
        if (iequals_ascii(t, e->variant_id(i))) return static_cast<float>(i);
      }
      const auto v = parse_decimal_double(t);
      // The last resort is an index, which must be whole and inside the table: with three variants
      // "2" is accepted, while "1.5", "-1" and "3" are not. A variant actually named "2" has
      // already been found above.
      if (v && *v == std::floor(*v) && *v >= 0.0 && *v < e->variant_count()) {
        return static_cast<float>(*v);
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<float> param_text_to_normalized(ParamHandle h, std::string_view text) {
  const std::optional<float> plain = param_text_to_plain(h, text);
  if (!plain) return std::nullopt;
  // Computes the position only; the caller still has to set it.
  return param_preview_normalized(h, *plain);
}

}  // namespace host
