#pragma once
// Small builders shared by the parameter groups: a float definition in one call, an enumerated
// definition from a variant table, name templates, and the list-entry composition that nests a
// group's entries under an identifier prefix and a group path.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/src/params/fx_types.hpp"
#include "host/param_builders.hpp"
#include "host/params.hpp"

namespace dravik {

// float_param_new + smoother + unit + formatter, in that order.
inline host::FloatParamDef float_def(std::string name, float default_value, host::FloatParamRange range,
                                     host::SmoothStyle smoothing, std::string unit, host::ValueToText text) {
  auto d = host::float_param_new(std::move(name), default_value, range);
  if (smoothing.kind != host::SmoothKind::None) d = host::param_with_smoother(std::move(d), smoothing);
  d = host::param_with_unit(std::move(d), std::move(unit));
  return host::param_with_formatter(std::move(d), std::move(text));
}

template <std::size_t N>
host::EnumParamDef enum_def(std::string name, int32_t default_index, const std::array<EnumVariant, N>& variants) {
  std::vector<std::string> names, ids;
  names.reserve(N);
  ids.reserve(N);
  for (const auto& v : variants) {
    names.emplace_back(v.name);
    ids.emplace_back(v.id);
  }
  return host::enum_param_new(std::move(name), default_index, std::move(names), std::move(ids));
}

// "{} Attack" filled with "Env 1" gives "Env 1 Attack".
inline std::string fill_template(std::string_view tmpl, std::string_view value) {
  std::string out(tmpl);
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// One entry of a nested group carried into its parent: prefix before the identifier, the group's
// name before the path.
inline host::ParamListEntry group_prefix_entry(std::string_view prefix, std::string_view group,
                                               host::ParamListEntry e) {
  e.id.insert(0, prefix);
  e.group = e.group.empty() ? std::string(group) : std::string(group) + "/" + e.group;
  return e;
}

// One entry of array element n (from 1): "_n" after the identifier, the element's group name
// before the path.
inline host::ParamListEntry array_element_entry(std::string_view element_group, unsigned n,
                                                host::ParamListEntry e) {
  const std::string number = std::to_string(n);
  e.id += "_" + number;
  const std::string name = std::string(element_group) + " " + number;
  e.group = e.group.empty() ? name : name + "/" + e.group;
  return e;
}

inline void append_group(std::vector<host::ParamListEntry>& out, std::vector<host::ParamListEntry> inner,
                         std::string_view prefix, std::string_view group) {
  for (auto& e : inner) out.push_back(group_prefix_entry(prefix, group, std::move(e)));
}

}  // namespace dravik
