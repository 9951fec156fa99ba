// Every value text the product shows can be typed back, in both formats: for every parameter, the
// texts of its default, its minimum, its maximum and a middle value read back through the host's
// text entry (text to value) to a value that shows the same text again.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "clap_host.hpp"
#include "product_ids.hpp"
#include "tests/common/vst3_bring_up.hpp"
#include "tests/plugin_host/vst3_host.hpp"

namespace {

// The normalised values tried: default, minimum, maximum and the middle (a whole step for a stepped
// parameter).
std::array<double, 4> probes(double default_normalized, int32_t steps) {
  const double middle = steps > 0 ? std::round(steps / 2.0) / steps : 0.5;
  return {default_normalized, 0.0, 1.0, middle};
}

TEST(ProductValueText, EveryClapValueTextReadsBack) {
  using namespace plugin_host;
  ClapModule module(clap_path());
  ASSERT_TRUE(module.ok()) << module.library.error();
  ClapTestHost host;
  ClapInstance inst(module, host);
  ASSERT_TRUE(inst.ok());
  ASSERT_EQ(inst.param_count(), product_test::kParamCount);
  for (uint32_t i = 0; i < inst.param_count(); ++i) {
    const clap::ParamInfo info = inst.param_info(i);
    const auto steps = static_cast<int32_t>(info.max_value);
    const bool stepped = (info.flags & clap::kParamIsStepped) != 0;
    const double scale = stepped ? info.max_value : 1.0;
    for (const double n : probes(info.default_value / scale, stepped ? steps : 0)) {
      const double value = n * scale;
      const std::string text = inst.value_text(info.id, value);
      SCOPED_TRACE(std::string(info.name) + " at " + std::to_string(value) + ": \"" + text + "\"");
      double back = -1.0;
      if (!inst.params->text_to_value(inst.plugin, info.id, text.c_str(), &back)) {
        ADD_FAILURE() << "cannot read back its own text";
        continue;
      }
      EXPECT_EQ(inst.value_text(info.id, back), text);
    }
  }
}

TEST(ProductValueText, EveryVst3ValueTextReadsBack) {
  using namespace vst3_test;
  Vst3BringUp vst3;
  ASSERT_NO_FATAL_FAILURE(vst3.bring_up(product_test::kVst3ClassId));
  IEditController& c = *vst3.plugin->controller;
  for (int32_t i = 0; i < static_cast<int32_t>(product_test::kParamCount); ++i) {
    ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(i, info), kResultOk);
    for (const double n : probes(info.defaultNormalizedValue, info.stepCount)) {
      String128 shown{};
      ASSERT_EQ(c.getParamStringByValue(info.id, n, shown), kResultOk);
      std::string narrow;
      for (const char16_t ch : u16(shown)) narrow += ch < 0x80 ? static_cast<char>(ch) : '?';
      SCOPED_TRACE(std::to_string(i) + " at " + std::to_string(n) + ": \"" + narrow + "\"");
      ParamValue back = -1.0;
      if (c.getParamValueByString(info.id, shown, back) != kResultOk) {
        ADD_FAILURE() << "cannot read back its own text";
        continue;
      }
      String128 again{};
      ASSERT_EQ(c.getParamStringByValue(info.id, back, again), kResultOk);
      EXPECT_EQ(u16(again), u16(shown));
    }
  }
}

}  // namespace
