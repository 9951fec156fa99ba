#pragma once
// Host-layer parameters.
//
// Map:
//   ranges.hpp          FloatParamRange / IntParamRange and their normalise/unnormalise/snap.
//   smoother.hpp        SmoothStyle and Smoother (per-sample step for the engine).
//   formatters.hpp      ValueToText / TextToValue, fmt_rounded, fmt_gain_db, fmt_hz_khz, parsers.
//   param.hpp (here)    definitions (FloatParamDef ...), parameter objects (FloatParam, IntParam,
//                       BoolParam, EnumParam), ParamHandle and the kind-neutral param_* functions
//                       that the wrappers, the editor and the state code use.
//   param_builders.hpp  float_param_new, int_param_new, bool_param_new, enum_param_new and the
//                       param_with_* modifiers that work on definitions.
//   params.hpp          Params: the method table a parameter set implements (list, fields).
//   core/param_registry.hpp (host/src)  numeric ids, lookup by id and identifier.
//   core/state_io.hpp       (host/src)  saved state as JSON.
//
// A parameter is declared as a struct member built from a definition:
//   FloatParam hardness{param_with_smoother(float_param_new("Hardness", 0.5f,
//                       FloatParamRange::linear(0, 1)), SmoothStyle::linear(10))};
// Parameter objects hold atomics and never move (handles point at them). Every value lives in
// single 32-bit atomic cells: the audio thread reads them without a lock. Setters may run on the
// main thread or the audio thread (host automation); they allocate nothing and never block.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/formatters.hpp"
#include "host/ranges.hpp"
#include "host/smoother.hpp"

namespace host {

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "parameter cells must be lock-free for the audio thread");

enum class ParamKind : uint8_t { Float = 0, Int = 1, Bool = 2, Enum = 3 };

// Flag bits.
inline constexpr uint32_t kParamFlagBypass = 1;
inline constexpr uint32_t kParamFlagNotAutomatable = 2;
inline constexpr uint32_t kParamFlagHidden = 4;  // also read-only and not automatable
// Shown to hosts with its value, but only the plug-in changes it (its editor, its saved state):
// a host's automation, parameter events and set calls for it are ignored. Not automatable.
inline constexpr uint32_t kParamFlagReadOnly = 8;

// What every kind's definition carries.
struct ParamMeta {
  std::string name;
  std::string unit;              // appended to the value text; carries its own leading blank
  uint32_t flags = 0;
  ValueToText value_to_text;     // empty: the host layer's own text
  TextToValue text_to_value;     // empty: the host layer's own reading of typed text
};

struct FloatParamDef {
  ParamMeta meta;
  float default_value = 0.0f;
  FloatParamRange range;
  SmoothStyle smoothing = SmoothStyle::none();
  std::optional<float> step_size;
};

struct IntParamDef {
  ParamMeta meta;
  int32_t default_value = 0;
  IntParamRange range;
};

struct BoolParamDef {
  ParamMeta meta;
  bool default_value = false;
};

// An integer parameter over 0..n-1 with a display name and a stable identifier per variant.
struct EnumParamDef {
  ParamMeta meta;
  int32_t default_index = 0;
  std::vector<std::string> names;
  std::vector<std::string> ids;
};

// Kind-neutral part of every parameter: metadata and the normalised cells.
class ParamBase {
 public:
  ParamBase(const ParamBase&) = delete;
  ParamBase& operator=(const ParamBase&) = delete;

  ParamKind kind() const noexcept { return kind_; }
  const ParamMeta& meta() const noexcept { return meta_; }
  const std::string& name() const noexcept { return meta_.name; }
  const std::string& unit() const noexcept { return meta_.unit; }
  uint32_t flags() const noexcept { return meta_.flags; }

  // Normalised value with host modulation applied, and without.
  float normalized() const noexcept { return normalized_.load(std::memory_order_relaxed); }
  float unmodulated_normalized() const noexcept {
    return unmod_normalized_.load(std::memory_order_relaxed);
  }
  float modulation_offset() const noexcept { return mod_offset_.load(std::memory_order_relaxed); }

 protected:
  ParamBase(ParamKind kind, ParamMeta meta) : kind_(kind), meta_(std::move(meta)) {}
  ~ParamBase() = default;

  ParamKind kind_;
  ParamMeta meta_;
  std::atomic<float> normalized_{0.0f};
  std::atomic<float> unmod_normalized_{0.0f};
  std::atomic<float> mod_offset_{0.0f};
};

class FloatParam : public ParamBase {
 public:
  explicit FloatParam(FloatParamDef def);

  // Readers (any thread, one relaxed load each).
  float value() const noexcept { return value_.load(std::memory_order_relaxed); }
  float unmodulated_value() const noexcept { return unmod_value_.load(std::memory_order_relaxed); }
  float default_value() const noexcept { return def_.default_value; }
  const FloatParamRange& range() const noexcept { return def_.range; }
  std::optional<float> step_size() const noexcept { return def_.step_size; }
  const FloatParamDef& definition() const noexcept { return def_; }

  // Normalised -> the plain value this parameter would take (snapped to its step size), and back.
  float preview_plain(float normalized) const noexcept;
  float preview_normalized(float plain) const noexcept;

  // Setters (host layer). A sample rate of 0 (not yet active) makes the smoother jump.
  // Not-a-number input is ignored (returns false).
  bool set_normalized(float normalized, float sample_rate) noexcept;
  bool set_plain(float plain, float sample_rate) noexcept;
  // Host modulation offset in normalised units, added to the unmodulated value.
  bool set_modulation(float offset, float sample_rate) noexcept;
  // Back to the default, no modulation, smoother at rest.
  void set_to_default() noexcept;
  void reset_smoother() noexcept { smoother.reset(value()); }

  // The engine steps this once per sample: param.smoother.next().
  Smoother smoother;

 private:
  void apply(float unmod_plain, float unmod_normalized, float sample_rate, bool jump) noexcept;

  FloatParamDef def_;
  std::atomic<float> value_{0.0f};
  std::atomic<float> unmod_value_{0.0f};
};

class IntParam : public ParamBase {
 public:
  explicit IntParam(IntParamDef def);

  int32_t value() const noexcept { return value_.load(std::memory_order_relaxed); }
  int32_t unmodulated_value() const noexcept { return unmod_value_.load(std::memory_order_relaxed); }
  int32_t default_value() const noexcept { return def_.default_value; }
  const IntParamRange& range() const noexcept { return def_.range; }
  const IntParamDef& definition() const noexcept { return def_; }

  int32_t preview_plain(float normalized) const noexcept;
  float preview_normalized(int32_t plain) const noexcept;

  bool set_normalized(float normalized, float sample_rate = 0.0f) noexcept;
  bool set_plain(int32_t plain, float sample_rate = 0.0f) noexcept;
  bool set_modulation(float offset, float sample_rate = 0.0f) noexcept;
  void set_to_default() noexcept;

 protected:
  IntParam(ParamKind kind, IntParamDef def);

 private:
  void apply(int32_t unmod_plain) noexcept;

  IntParamDef def_;
  std::atomic<int32_t> value_{0};
  std::atomic<int32_t> unmod_value_{0};
};

class BoolParam : public ParamBase {
 public:
  explicit BoolParam(BoolParamDef def);

  bool value() const noexcept { return value_.load(std::memory_order_relaxed) != 0; }
  bool unmodulated_value() const noexcept { return unmod_value_.load(std::memory_order_relaxed) != 0; }
  bool default_value() const noexcept { return def_.default_value; }
  const BoolParamDef& definition() const noexcept { return def_; }

  // On when the normalised value is above 0.5.
  bool preview_plain(float normalized) const noexcept { return normalized > 0.5f; }
  float preview_normalized(bool plain) const noexcept { return plain ? 1.0f : 0.0f; }

  bool set_normalized(float normalized, float sample_rate = 0.0f) noexcept;
  bool set_plain(bool plain, float sample_rate = 0.0f) noexcept;
  bool set_modulation(float offset, float sample_rate = 0.0f) noexcept;
  void set_to_default() noexcept;

 private:
  void apply(bool unmod_plain) noexcept;

  BoolParamDef def_;
  std::atomic<int32_t> value_{0};
  std::atomic<int32_t> unmod_value_{0};
};

// An enumerated parameter: an integer parameter over 0..n-1 plus the variant tables.
class EnumParam : public IntParam {
 public:
  explicit EnumParam(EnumParamDef def);

  int32_t variant_count() const noexcept { return static_cast<int32_t>(names_.size()); }
  // The current variant index (with host modulation).
  int32_t index() const noexcept { return value(); }
  const std::vector<std::string>& variant_names() const noexcept { return names_; }
  const std::vector<std::string>& variant_ids() const noexcept { return ids_; }
  // Empty view for an index outside 0..n-1.
  std::string_view variant_name(int32_t index) const noexcept;
  std::string_view variant_id(int32_t index) const noexcept;
  std::optional<int32_t> index_of_id(std::string_view id) const noexcept;

 private:
  std::vector<std::string> names_;
  std::vector<std::string> ids_;
};

// A reference to one parameter: its kind and the object. 16 bytes; compares by identity.
struct ParamHandle {
  ParamKind kind = ParamKind::Float;
  ParamBase* param = nullptr;

  ParamHandle() = default;
  ParamHandle(FloatParam& p) : kind(ParamKind::Float), param(&p) {}
  ParamHandle(IntParam& p) : kind(ParamKind::Int), param(&p) {}
  ParamHandle(BoolParam& p) : kind(ParamKind::Bool), param(&p) {}
  ParamHandle(EnumParam& p) : kind(ParamKind::Enum), param(&p) {}

  explicit operator bool() const noexcept { return param != nullptr; }
  bool operator==(const ParamHandle& o) const noexcept { return param == o.param; }

  // Typed access; null when the kind differs.
  FloatParam* as_float() const noexcept;
  IntParam* as_int() const noexcept;  // integer parameters only (not enumerated)
  BoolParam* as_bool() const noexcept;
  EnumParam* as_enum() const noexcept;
};
static_assert(sizeof(ParamHandle) == 16);

// Kind-neutral operations on a handle (host wrappers, editor, state). Plain values cross this
// interface as float: the integer value, the variant index, 1/0 for on/off.
const std::string& param_name(ParamHandle h);
const std::string& param_unit(ParamHandle h);
uint32_t param_flags(ParamHandle h);
bool param_is_automatable(ParamHandle h);  // neither not-automatable, hidden nor read-only
// Whether a host's writes of its value are ignored (read-only).
bool param_ignores_host_writes(ParamHandle h);
bool param_is_hidden(ParamHandle h);
bool param_is_stepped(ParamHandle h);      // integer, on/off, enumerated
// 0 for a float, max - min for an integer, 1 for on/off, n - 1 for enumerated.
int32_t param_step_count(ParamHandle h);

float param_normalized(ParamHandle h);              // with host modulation
float param_unmodulated_normalized(ParamHandle h);
float param_default_normalized(ParamHandle h);
float param_plain(ParamHandle h);                   // with host modulation
float param_unmodulated_plain(ParamHandle h);
float param_default_plain(ParamHandle h);
float param_modulation_offset(ParamHandle h);

// Normalised -> plain (snapped: whole numbers for stepped kinds, the step size for floats), and
// plain -> normalised.
float param_preview_plain(ParamHandle h, float normalized);
float param_preview_normalized(ParamHandle h, float plain);

// Setters; a float's smoother glides at sample_rate (0 = jump). Not-a-number input is ignored
// and returns false.
bool param_set_normalized(ParamHandle h, float normalized, float sample_rate);
bool param_set_plain(ParamHandle h, float plain, float sample_rate);
bool param_set_modulation(ParamHandle h, float offset, float sample_rate);
void param_set_to_default(ParamHandle h);
void param_reset_smoother(ParamHandle h);  // no-op for non-float kinds

// Texts. The value text is the formatter's output (or the host layer's own) followed by the unit
// text; an enumerated parameter shows its variant's display name.
std::string param_value_text(ParamHandle h);  // current value, with host modulation
std::string param_normalized_to_text(ParamHandle h, float normalized, bool with_unit = true);
std::string param_plain_to_text(ParamHandle h, float plain, bool with_unit = true);
// The parameter's parser, else the host layer's own reading: a float (the unit text may follow),
// an integer, an on/off word ("on", "off", "true", "false", "1", "0"), or a variant's display name,
// identifier (any case) or index. No value when the text is rejected.
std::optional<float> param_text_to_plain(ParamHandle h, std::string_view text);
std::optional<float> param_text_to_normalized(ParamHandle h, std::string_view text);

}  // namespace host
