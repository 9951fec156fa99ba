// The "Preset" parameter names the preset the editor loaded: hosts read it, the saved state
// carries it, and only the plug-in sets it. A host that writes it anyway, through any door of
// either format, changes nothing: the value, its text and a held bowed note all stay as they were.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clap_host.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "product_ids.hpp"
#include "tests/common/vst3_bring_up.hpp"
#include "tests/plugin_host/vst3_host.hpp"

namespace {

using product_test::expected_param_id;

constexpr uint32_t kBlock = 512;
// Preset values are list indices. CLAP events below carry the index as it is, while VST3 carries
// it normalised.
constexpr double kXylophone = 93;     // "xylophone"
constexpr double kOctaveChoir = 126;  // "octave_choir"
// Divisor from index to normalised value: index 93 becomes 93 / 152, about 0.612, and index 126
// about 0.829.
constexpr double kPresetSteps = 152;

float rms(const std::vector<float>& samples, uint32_t n) {
  double sum = 0.0;
  for (uint32_t i = 0; i < n; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return static_cast<float>(std::sqrt(sum / n));
}

// A saved project of this instance's with the preset field naming the Xylophone.
std::string with_xylophone(const std::string& saved) {
  nlohmann::json project = nlohmann::json::parse(saved);
  // The double braces build a JSON object with one key, "string", replacing the whole preset
  // entry. Every other parameter keeps its saved value.
  project["params"]["preset"] = {{"string", "xylophone"}};
  return project.dump();
}

std::string saved_preset(const std::string& saved) {
  // `at` throws on a missing key, so a state without the preset entry fails the test instead of
  // yielding an empty value.
  return nlohmann::json::parse(saved).at("params").at("preset").at("string").get<std::string>();
}

// ---------------------------------------------------------------------------------------------
// CLAP: parameter events in process and in flush.

TEST(ProductPresetParam, ClapHostWritesAreIgnored) {
  using namespace plugin_host;
  ClapModule module(clap_path());
  ASSERT_TRUE(module.ok()) << module.library.error();
  ClapTestHost host;
  ClapInstance inst(module, host);
  ASSERT_TRUE(inst.ok());
  const clap::ClapId preset = expected_param_id("preset");
  // Loading a state is the route that may set the preset. It gives the test a known value,
  // different from the one the host writes later.
  ASSERT_TRUE(inst.load(with_xylophone(inst.save())));
  ASSERT_EQ(inst.value(preset), kXylophone) << "the saved state sets it";

  ASSERT_TRUE(inst.activate(48000.0, 1, kBlock));
  ASSERT_TRUE(inst.start_processing());
  EventList start;
  // The exciter change precedes the note at the same time 0, so the note starts bowed. A bowed
  // note is sustained, so its level can be compared across blocks.
  start.param(0, expected_param_id("exciter"), dravik::enum_index(dravik::Exciter::Bow)).note_on(0, 60, 0.8);
  // Only block 0 carries the events. Twenty blocks of 512 samples are about 213 ms at 48 kHz, and
  // the last one gives the reference level.
  for (int b = 0; b < 20; ++b) inst.process(kBlock, b == 0 ? start : EventList());
  const float held = rms(inst.left(), kBlock);
  ASSERT_GT(held, 1e-3f) << "the bowed note sounds";

  EventList write;
  // A valid index other than the loaded one, so a write that got through would show in the value
  // read back.
  write.param(0, preset, kOctaveChoir);
  inst.process(kBlock, write);
  // A further block without events gives any effect of the write time to reach the output; the
  // level below is taken from this block.
  inst.process(kBlock, EventList());
  EXPECT_EQ(inst.value(preset), kXylophone);
  EXPECT_GT(rms(inst.left(), kBlock), 0.5f * held) << "the held note goes on as before";

  inst.stop_processing();
  // The same write again, now through flush with processing stopped, since a host may send
  // parameter changes either way.
  inst.flush(write);
  EXPECT_EQ(inst.value(preset), kXylophone);
  // The text is the display name, capitalised, while the saved state holds the lower-case
  // identifier.
  EXPECT_EQ(inst.value_text(preset, inst.value(preset)), "Xylophone");
  EXPECT_EQ(saved_preset(inst.save()), "xylophone");
}

// ---------------------------------------------------------------------------------------------
// VST3: the controller's set and parameter changes in process.

class ProductPresetParamVst3 : public ::testing::Test, protected vst3_test::Vst3BringUp {
 protected:
  // A fatal failure inside `bring_up` only returns from that function; the macro makes it end
  // SetUp too, so the test body does not run on a missing plugin.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(bring_up(product_test::kVst3ClassId)); }
  void TearDown() override { tear_down(); }
};

TEST_F(ProductPresetParamVst3, HostWritesAreIgnored) {
  using namespace vst3_test;
  const ParamID preset = expected_param_id("preset");
  IEditController& controller = *plugin->controller;
  MemoryStream saved;
  ASSERT_EQ(plugin->component->getState(&saved), kResultOk);
  MemoryStream project(with_xylophone(saved.data));
  // Only the component receives the state here, yet the controller is expected to report the new
  // preset on the next line.
  ASSERT_EQ(plugin->component->setState(&project), kResultOk);
  ASSERT_NEAR(controller.getParamNormalized(preset), kXylophone / kPresetSteps, 1e-6) << "the saved state sets it";

  // The controller must refuse the write in its result as well as keep the old value.
  EXPECT_NE(controller.setParamNormalized(preset, kOctaveChoir / kPresetSteps), kResultOk);
  EXPECT_NEAR(controller.getParamNormalized(preset), kXylophone / kPresetSteps, 1e-6);

  ASSERT_TRUE(plugin->start(48000.0, kBlock));
  ParamChanges setup;
  // VST3 takes normalised values, so the enum index is divided by 7, where the CLAP test sends the
  // index itself.
  setup.add(expected_param_id("exciter"), 0, dravik::enum_index(dravik::Exciter::Bow) / 7.0);
  EventList note;
  note.note_on(0, 60, 0.8f);
  ASSERT_EQ(plugin->process(kBlock, 2, &note, &setup), kResultOk);
  for (int b = 0; b < 20; ++b) ASSERT_EQ(plugin->process(kBlock), kResultOk);
  const float held = rms(plugin->left, kBlock);
  ASSERT_GT(held, 1e-3f) << "the bowed note sounds";

  ParamChanges write;
  // The second door: the change arrives with the audio block instead of through the controller. As
  // in the CLAP test, an empty block follows before the level is measured.
  write.add(preset, 0, kOctaveChoir / kPresetSteps);
  ASSERT_EQ(plugin->process(kBlock, 2, nullptr, &write), kResultOk);
  ASSERT_EQ(plugin->process(kBlock), kResultOk);
  EXPECT_NEAR(controller.getParamNormalized(preset), kXylophone / kPresetSteps, 1e-6);
  EXPECT_GT(rms(plugin->left, kBlock), 0.5f * held) << "the held note goes on as before";
  plugin->stop();

  // The component's state is read separately because the controller could show the old preset
  // while the component had taken the new one.
  MemoryStream after;
  ASSERT_EQ(plugin->component->getState(&after), kResultOk);
  EXPECT_EQ(saved_preset(after.data), "xylophone");
}

}  // namespace
