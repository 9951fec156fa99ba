#pragma once
// A loaded VST3 module with one initialised instance of the test instrument, for the VST3 tests.
#include <memory>

#include <gtest/gtest.h>

#include "tests/plugin_host/vst3_host.hpp"

namespace vst3_test {

inline constexpr char kTestClassId[17] = "tolvar_test_inst";

// The test instrument's parameters in host order, with their identifiers.
inline constexpr const char* kParamIdentifiers[] = {"gain",   "offset", "tune",  "cutoff", "octave",
                                                    "latency", "wave",  "probe", "slot"};
inline constexpr int32_t kRealParams = 9;

// FNV-1a (32 bit) of the identifier, masked to 31 bits, moved out of the block kept for the
// wrappers' own parameters: the numeric id both formats show.
inline uint32_t expected_param_id(std::string_view identifier) {
  uint32_t h = 2166136261u;
  for (unsigned char c : identifier) {
    h ^= c;
    h *= 16777619u;
  }
  h &= 0x7FFFFFFFu;
  if (h >= 0x7FFFF000u) h -= 0x1000u;
  return h;
}

class Vst3Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    module = std::make_unique<Module>();
    ASSERT_TRUE(module->ok()) << module->error();
    ASSERT_TRUE(module->module_entry(nullptr));
    factory = module->get_factory();
    ASSERT_NE(factory, nullptr);
    plugin = make_plugin();
    ASSERT_TRUE(plugin->ok());
    ASSERT_EQ(plugin->init_result, kResultOk);
    ASSERT_EQ(plugin->controller->setComponentHandler(&handler), kResultOk);
  }

  void TearDown() override {
    plugin.reset();
    if (factory != nullptr) factory->release();
    if (module != nullptr) module->module_exit();
    module.reset();
    EXPECT_EQ(handler.counter.refs(), 0) << "the plug-in keeps a reference to the component handler";
    EXPECT_EQ(app.counter.refs(), 0) << "the plug-in keeps a reference to the host context";
    EXPECT_EQ(loop.counter.refs(), 0) << "the plug-in keeps a reference to the run loop";
    EXPECT_TRUE(loop.timers.empty()) << "a timer is still registered";
  }

  std::unique_ptr<Plugin> make_plugin() { return std::make_unique<Plugin>(factory, kTestClassId, &app); }

  ParamID id_of(std::string_view identifier) const { return expected_param_id(identifier); }

  RunLoop loop;
  HostApp app{&loop};
  ComponentHandler handler;
  std::unique_ptr<Module> module;
  IPluginFactory* factory = nullptr;
  std::unique_ptr<Plugin> plugin;
};

}  // namespace vst3_test
