#pragma once
// Builders for parameter definitions. Each returns a definition value, so calls chain:
//   param_with_formatter(param_with_unit(float_param_new("Attack", 0.0f,
//       FloatParamRange::skewed(0, 5, 0.25f)), " s"), fmt_rounded(3))
// and a parameter object is then constructed in place from the result.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/param.hpp"

namespace host {

// No smoothing, no unit, no formatter: the host layer's own texts.
inline FloatParamDef float_param_new(std::string name, float default_value, FloatParamRange range) {
  FloatParamDef d;
  d.meta.name = std::move(name);
  d.default_value = default_value;
  d.range = range;
  return d;
}

inline IntParamDef int_param_new(std::string name, int32_t default_value, IntParamRange range) {
  IntParamDef d;
  d.meta.name = std::move(name);
  d.default_value = default_value;
  d.range = range;
  return d;
}

inline BoolParamDef bool_param_new(std::string name, bool default_value) {
  BoolParamDef d;
  d.meta.name = std::move(name);
  d.default_value = default_value;
  return d;
}

// names and ids must have the same number of entries (at least one); a programming error otherwise,
// caught when the parameter is constructed.
inline EnumParamDef enum_param_new(std::string name, int32_t default_index,
                                   std::vector<std::string> names, std::vector<std::string> ids) {
  EnumParamDef d;
  d.meta.name = std::move(name);
  d.default_index = default_index;
  d.names = std::move(names);
  d.ids = std::move(ids);
  return d;
}

inline FloatParamDef param_with_smoother(FloatParamDef d, SmoothStyle style) {
  d.smoothing = style;
  return d;
}

inline FloatParamDef param_with_step_size(FloatParamDef d, float step) {
  d.step_size = step;
  return d;
}

// The modifiers below work on every kind of definition.
template <typename Def>
Def param_with_unit(Def d, std::string unit) {
  d.meta.unit = std::move(unit);
  return d;
}

// Replaces an earlier formatter.
template <typename Def>
Def param_with_formatter(Def d, ValueToText fmt) {
  d.meta.value_to_text = std::move(fmt);
  return d;
}

template <typename Def>
Def param_with_parser(Def d, TextToValue parse) {
  d.meta.text_to_value = std::move(parse);
  return d;
}

// Sets the flag word (kParamFlag* bits).
template <typename Def>
Def param_with_flags(Def d, uint32_t flags) {
  d.meta.flags = flags;
  return d;
}

}  // namespace host
