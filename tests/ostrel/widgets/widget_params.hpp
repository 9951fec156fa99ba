#pragma once
// A small parameter set for the widget tests, with ranges chosen so that the expected values are
// easy to state: a plain 0..1 float, a float stepped in whole units, an integer 0..10, a tempo-sync
// division, a route amount -1..1, a route destination and an on/off switch. Its recording GUI
// context stores every Set, as the host layer does.
#include <memory>
#include <string>
#include <vector>

#include "dravik/src/params/fx_types.hpp"
#include "host/param_builders.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace widget_tests {

inline host::EnumParamDef sync_division_def(std::string name, int32_t default_index) {
  std::vector<std::string> names, ids;
  for (const auto& v : dravik::kSyncDivisionVariants) {
    names.emplace_back(v.name);
    ids.emplace_back(v.id);
  }
  return host::enum_param_new(std::move(name), default_index, std::move(names), std::move(ids));
}

struct WidgetParams {
  host::FloatParam level{host::param_with_formatter(
      host::float_param_new("Level", 0.5f, host::FloatParamRange::linear(0, 1)), host::fmt_rounded(2))};
  host::FloatParam steps{
      host::param_with_step_size(host::float_param_new("Steps", 0.0f, host::FloatParamRange::linear(0, 10)), 1.0f)};
  host::IntParam count{host::int_param_new("Count", 3, host::IntParamRange::linear(0, 10))};
  host::EnumParam division{sync_division_def("Division", 5)};
  host::FloatParam amount{host::param_with_formatter(
      host::float_param_new("Amount", 0.0f, host::FloatParamRange::linear(-1, 1)), host::fmt_rounded(2))};
  host::IntParam dest{host::int_param_new("Destination", 0, host::IntParamRange::linear(0, 32))};
  host::BoolParam on{host::bool_param_new("On", false)};

  std::vector<host::ParamListEntry> entries() {
    return {{"level", level, ""},   {"steps", steps, ""},   {"count", count, ""}, {"division", division, ""},
            {"amount", amount, ""}, {"dest", dest, ""},     {"on", on, ""}};
  }
};

}  // namespace widget_tests
