// One binary, two formats: the same parameter ids in CLAP and VST3, and a state saved by either
// format loads in the other with the same values.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin_host/clap_host.hpp"
#include "tests/plugin_host/vst3_fixture.hpp"

namespace vst3_test {
namespace {

using Vst3CrossFormat = Vst3Fixture;

// Each parameter's value text as the VST3 controller shows it.
std::vector<std::string> vst3_texts(Plugin& p) {
  std::vector<std::string> out;
  for (const char* identifier : kParamIdentifiers) {
    const ParamID id = expected_param_id(identifier);
    String128 s{};
    p.controller->getParamStringByValue(id, p.controller->getParamNormalized(id), s);
    out.push_back(utf8(s));
  }
  return out;
}

std::vector<std::string> clap_texts(plugin_host::ClapInstance& c) {
  std::vector<std::string> out;
  for (const char* identifier : kParamIdentifiers) {
    const uint32_t id = expected_param_id(identifier);
    out.push_back(c.value_text(id, c.value(id)));
  }
  return out;
}

TEST_F(Vst3CrossFormat, SameIdsAndStatesLoadInTheOtherFormat) {
  plugin_host::ClapTestHost clap_host;
  plugin_host::ClapModule clap_module(plugin_host::clap_path());
  ASSERT_TRUE(clap_module.ok());
  plugin_host::ClapInstance clap(clap_module, clap_host);
  ASSERT_TRUE(clap.ok());

  // The VST3 list is the CLAP list followed by the MIDI controller parameters.
  ASSERT_EQ(clap.param_count(), static_cast<uint32_t>(kRealParams));
  for (int32_t i = 0; i < kRealParams; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(plugin->controller->getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(clap.param_info(static_cast<uint32_t>(i)).id, info.id) << i;
  }

  // VST3 -> CLAP
  IEditController& c = *plugin->controller;
  c.setParamNormalized(id_of("gain"), 0.8);
  c.setParamNormalized(id_of("tune"), 0.1);
  c.setParamNormalized(id_of("octave"), 0.25);
  c.setParamNormalized(id_of("wave"), 1.0);
  c.setParamNormalized(id_of("probe"), 1.0);
  MemoryStream vst3_state;
  ASSERT_EQ(plugin->component->getState(&vst3_state), kResultOk);
  ASSERT_TRUE(clap.load(vst3_state.data));
  EXPECT_EQ(clap_texts(clap), vst3_texts(*plugin));

  // CLAP -> VST3, into a fresh instance
  ASSERT_TRUE(clap.load(vst3_state.data));
  auto fresh = make_plugin();
  ASSERT_TRUE(fresh->ok());
  const std::vector<std::string> before = vst3_texts(*fresh);
  MemoryStream clap_state(clap.save());
  ASSERT_EQ(fresh->component->setState(&clap_state), kResultOk);
  EXPECT_EQ(vst3_texts(*fresh), clap_texts(clap));
  EXPECT_NE(vst3_texts(*fresh), before);
}

}  // namespace
}  // namespace vst3_test
