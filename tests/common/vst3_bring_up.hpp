#pragma once
// One VST3 instance brought up as a host does: the module entered, its factory taken, one instance
// of a class created and initialised with a host context; torn down in the reverse order (also on
// destruction). Used by the test host's fixtures for the test instrument and for the product.
#include <memory>

#include <gtest/gtest.h>

#include "tests/plugin_host/vst3_host.hpp"

namespace vst3_test {

struct Vst3BringUp {
  Vst3BringUp() = default;
  Vst3BringUp(const Vst3BringUp&) = delete;
  Vst3BringUp& operator=(const Vst3BringUp&) = delete;
  ~Vst3BringUp() { tear_down(); }

  // Fails the test (fatally; wrap the call in ASSERT_NO_FATAL_FAILURE) when a step fails.
  void bring_up(const char* class_id) {
    module = std::make_unique<Module>();
    ASSERT_TRUE(module->ok()) << module->error();
    ASSERT_TRUE(module->module_entry(nullptr));
    factory = module->get_factory();
    ASSERT_NE(factory, nullptr);
    plugin = std::make_unique<Plugin>(factory, class_id, &app);
    ASSERT_TRUE(plugin->ok());
    ASSERT_EQ(plugin->init_result, kResultOk);
  }

  // The instance destroyed, the factory released, the module left; true when both the release
  // (last reference gone) and the module exit succeed.
  bool tear_down() {
    plugin.reset();
    bool ok = true;
    if (factory != nullptr) ok = factory->release() == 0u && ok;
    factory = nullptr;
    if (module != nullptr) ok = module->module_exit() && ok;
    module.reset();
    return ok;
  }

  RunLoop loop;
  HostApp app{&loop};
  std::unique_ptr<Module> module;
  IPluginFactory* factory = nullptr;
  std::unique_ptr<Plugin> plugin;
};

}  // namespace vst3_test
