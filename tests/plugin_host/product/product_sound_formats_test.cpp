// The same note through the product's two formats: the VST3 bundle writes the samples the CLAP
// binary writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "clap_host.hpp"
#include "tests/common/tone_analysis.hpp"
#include "product_ids.hpp"
#include "tests/common/vst3_bring_up.hpp"
#include "tests/plugin_host/vst3_host.hpp"

namespace vst3_test {
namespace {

// Renders one A4 note through each plug-in format and requires the two left channels to match.
// Each helper brings up its own plug-in and plays 24 blocks of 512 samples, with the note only in
// the first block, so each vector should hold 12288 samples. Rate, block size, key and velocity
// must stay equal in both helpers for the comparison to mean anything.
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr int kBlocks = 24;

std::vector<float> clap_a4() {
  plugin_host::ClapModule module(plugin_host::clap_path());
  EXPECT_TRUE(module.ok()) << module.library.error();
  plugin_host::ClapTestHost host;
  plugin_host::ClapInstance inst(module, host);
  EXPECT_TRUE(inst.activate(kRate, 1, kBlock));
  EXPECT_TRUE(inst.start_processing());
  plugin_host::EventList first, none;
  // 0.75 is exact in binary, so this double and the float in vst3_a4 are the same velocity; 0.8
  // would differ.
  first.note_on(0, 69, 0.75);
  std::vector<float> out;
  for (int b = 0; b < kBlocks; ++b) {
    inst.process(kBlock, b == 0 ? first : none);
    out.insert(out.end(), inst.left().begin(), inst.left().begin() + kBlock);
  }
  return out;
}

std::vector<float> vst3_a4() {
  Vst3BringUp vst3;
  std::vector<float> out;
  vst3.bring_up(product_test::kVst3ClassId);
  if (vst3.plugin == nullptr || !vst3.plugin->ok()) return out;
  {
    Plugin& plugin = *vst3.plugin;
    EXPECT_TRUE(plugin.start(kRate, kBlock));
    EventList events;
    events.note_on(0, 69, 0.75f);
    for (int b = 0; b < kBlocks; ++b) {
      EXPECT_EQ(plugin.process(kBlock, 2, b == 0 ? &events : nullptr), kResultOk);
      out.insert(out.end(), plugin.left.begin(), plugin.left.begin() + kBlock);
    }
    plugin.stop();
  }
  vst3.tear_down();
  return out;
}

TEST(ProductSoundFormats, Vst3AndClapPlayANoteAlike) {
  const std::vector<float> clap = clap_a4();
  const std::vector<float> vst3 = vst3_a4();
  ASSERT_EQ(clap.size(), vst3.size());
  // Two silent renders would also match, so the level is checked first.
  EXPECT_GT(test_support::rms(clap, 0, clap.size()), 1e-4);
  EXPECT_EQ(std::memcmp(clap.data(), vst3.data(), clap.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace vst3_test
