// The product's CLAP binary makes sound: an Impulse note on the Init sound rings at the played
// key with the Bar's partials, and two instances fed the same input write the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "clap_host.hpp"
#include "tests/common/tone_analysis.hpp"

namespace plugin_host {
namespace {

constexpr double kRate = 48000.0;

// `blocks` blocks of 512 samples with a note-on for A4 (key 69) at the start, both channels kept.
std::pair<std::vector<float>, std::vector<float>> play_a4(ClapModule& module, int blocks) {
  ClapTestHost host;
  ClapInstance inst(module, host);
  EXPECT_TRUE(inst.ok());
  EXPECT_TRUE(inst.activate(kRate, 1, 512));
  EXPECT_TRUE(inst.start_processing());
  std::vector<float> left, right;
  EventList events;
  events.note_on(0, 69, 0.8);
  EventList none;
  for (int b = 0; b < blocks; ++b) {
    inst.process(512, b == 0 ? events : none);
    left.insert(left.end(), inst.left().begin(), inst.left().begin() + 512);
    right.insert(right.end(), inst.right().begin(), inst.right().begin() + 512);
  }
  return {left, right};
}

TEST(ProductSound, ImpulseNoteOnInitRingsAtTheKeyWithTheBarsPartials) {
  ClapModule module(clap_path());
  ASSERT_TRUE(module.ok()) << module.library.error();
  const auto [left, right] = play_a4(module, 100);
  const std::size_t from = 2048;
  const auto n = static_cast<std::size_t>(0.75 * kRate);
  ASSERT_GT(test_support::rms(left, from, n), 1e-4) << "the note is heard";
  EXPECT_NEAR(test_support::strongest_frequency(left, from, n, 100.0, 1000.0, 1.0, kRate), 440.0, 2.0);
  // The partials above it, at the free-free beam's ratios (detuned by at most 8 cents).
  const double x1 = test_support::kFreeBeamRoots[0];
  for (const double x : {test_support::kFreeBeamRoots[1], test_support::kFreeBeamRoots[2]}) {
    const double f = 440.0 * (x / x1) * (x / x1);
    EXPECT_NEAR(test_support::strongest_frequency(left, from, n, f * 0.985, f * 1.015, 0.5, kRate), f, f * 0.006)
        << f;
  }
}

TEST(ProductSound, TwoInstancesRenderBitIdenticalOutput) {
  ClapModule module(clap_path());
  ASSERT_TRUE(module.ok()) << module.library.error();
  const auto a = play_a4(module, 40);
  const auto b = play_a4(module, 40);
  ASSERT_EQ(a.first.size(), b.first.size());
  EXPECT_EQ(std::memcmp(a.first.data(), b.first.data(), a.first.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(a.second.data(), b.second.data(), a.second.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace plugin_host
