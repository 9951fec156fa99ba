/*
 * Gives tests one object with float, int, bool and enum parameters, a field to save and a record
 * of what was loaded. params_list() offers the members under ids and group paths, while the save
 * and load overrides handle the fields that are not parameters.
 */
#pragma once
// A small parameter set of every kind, shaped like a product's, for registry and state tests.
#include <memory>
#include <string>
#include <vector>

#include "host/param_builders.hpp"
#include "host/params.hpp"

namespace host_test {

struct TestParams : host::Params {
  host::FloatParam level{host::param_with_smoother(
      host::float_param_new("Level", 1.0f, host::FloatParamRange::linear(0, 2)),
      host::SmoothStyle::linear(20))};
  host::FloatParam cutoff{host::param_with_smoother(
      host::float_param_new("Cutoff", 1500.0f, host::FloatParamRange::skewed(50, 10000, 0.5f)),
      host::SmoothStyle::linear(20))};
  // The upper end is +24 dB and the factor puts -18 dB at the middle, the figures gain_range(24.0)
  // derives in ranges_test.cpp. The minimum above 0 gives the logarithmic glide a path.
  host::FloatParam gain{host::param_with_smoother(
      host::float_param_new("Gain", 1.0f, host::FloatParamRange::skewed(0.001f, 15.848932f, 0.14311f)),
      host::SmoothStyle::logarithmic(50))};
  host::IntParam bend{host::int_param_new("Bend Range", 2, host::IntParamRange::linear(0, 24))};
  host::BoolParam flip{host::bool_param_new("Flip", false)};
  host::BoolParam eq_on{host::bool_param_new("EQ On", true)};
  host::EnumParam exciter{host::enum_param_new("Exciter", 0, {"Impulse", "Mallet", "Noise"},
                                               {"imp", "mallet", "noise"})};
  std::string zoom = "1.0";
  host::FieldMap loaded_fields;
  int load_fields_calls = 0;

  // Ids need not match member names: flip is listed as mod_flip_1 and eq_on as fx_eq_on.
  std::vector<host::ParamListEntry> params_list() override {
    return {{"level", level, ""},         {"cutoff", cutoff, "Effects/Filter"},
            {"gain", gain, ""},           {"bend", bend, ""},
            {"mod_flip_1", flip, "Mod matrix/Mod slot 1"},
            {"fx_eq_on", eq_on, "Effects/EQ"}, {"exciter", exciter, ""}};
  }
  host::FieldMap params_save_fields() const override { return {{"ui-zoom", zoom}}; }
  // Keeps a copy and a call count that a test can inspect; loading does not change zoom.
  void params_load_fields(const host::FieldMap& fields) override {
    loaded_fields = fields;
    ++load_fields_calls;
  }
};

}  // namespace host_test
