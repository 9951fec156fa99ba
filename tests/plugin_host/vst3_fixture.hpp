/*
 * Gives each VST3 test a fresh plug-in instance wired to a recording component handler. SetUp
 * brings the instance up and then hands it the handler. TearDown takes the instance down first and
 * only then reads the reference counters, since the plug-in may hold host objects until it is
 * destroyed.
 */
#pragma once
// A loaded VST3 module with one initialised instance of the test instrument, for the VST3 tests.
#include <memory>

#include <gtest/gtest.h>

#include "tests/common/param_ids.hpp"
#include "tests/common/vst3_bring_up.hpp"
#include "tests/plugin_host/vst3_host.hpp"

namespace vst3_test {

// Sixteen id characters plus the terminator.
inline constexpr char kTestClassId[17] = "tolvar_test_inst";

// The test instrument's parameters in host order, with their identifiers.
inline constexpr const char* kParamIdentifiers[] = {"gain",   "offset", "tune",  "cutoff", "octave",
                                                    "latency", "wave",  "probe", "slot"};
// Must match the length of kParamIdentifiers; the hidden parameters start at this index.
inline constexpr int32_t kRealParams = 9;

using test_support::expected_param_id;

class Vst3Fixture : public ::testing::Test, protected Vst3BringUp {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(bring_up(kTestClassId));
    ASSERT_EQ(plugin->controller->setComponentHandler(&handler), kResultOk);
  }

  void TearDown() override {
    tear_down();
    EXPECT_EQ(handler.counter.refs(), 0) << "the plug-in keeps a reference to the component handler";
    EXPECT_EQ(app.counter.refs(), 0) << "the plug-in keeps a reference to the host context";
    EXPECT_EQ(loop.counter.refs(), 0) << "the plug-in keeps a reference to the run loop";
    EXPECT_TRUE(loop.timers.empty()) << "a timer is still registered";
  }

  // A further instance from the same factory and context; it gets no component handler.
  std::unique_ptr<Plugin> make_plugin() { return std::make_unique<Plugin>(factory, kTestClassId, &app); }

  ParamID id_of(std::string_view identifier) const { return expected_param_id(identifier); }

  ComponentHandler handler;
};

}  // namespace vst3_test
