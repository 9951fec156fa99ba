#pragma once
// A loaded test instrument, one instance, and the ids of its parameters.
//
// The test instrument renders, per sample,
//   left  = gain * (notes + offset) + 0.5 * channel pressure
//   right = gain * (notes + offset) + probe
// with notes = sum of 0.25 * velocity * cos(2 pi phase) over held notes (full amplitude on the
// note's first sample), offset unsmoothed, gain gliding linearly over 5 ms, probe = 0.5 * mod wheel
// (or tempo / 1000 with "Probe" on "Tempo"). Note-off and choke silence a note at once. Its
// "Latency" switch reports 64 samples while on.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "clap_host.hpp"

namespace plugin_host {

class ClapFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    module = std::make_unique<ClapModule>(clap_path());
    ASSERT_TRUE(module->ok()) << module->library.error();
    inst = std::make_unique<ClapInstance>(*module, host);
    ASSERT_TRUE(inst->ok());
    gain = id("Gain");
    offset = id("Offset");
    tune = id("Tune");
    octave = id("Octave");
    latency = id("Latency");
    wave = id("Wave");
    probe = id("Probe");
  }
  void TearDown() override {
    inst.reset();
    module.reset();
  }

  clap::ClapId id(const char* name) const {
    const clap::ClapId i = inst->param_by_name(name).id;
    EXPECT_NE(i, clap::kInvalidId) << name;
    return i;
  }

  // Activates and starts processing.
  void start(double sample_rate = 48000.0) {
    ASSERT_TRUE(inst->activate(sample_rate));
    ASSERT_TRUE(inst->start_processing());
  }

  // Normalised value of the test instrument's "Offset" (range -1..1) for a plain value.
  static double offset_value(double plain) { return (plain + 1.0) / 2.0; }

  ClapTestHost host;
  std::unique_ptr<ClapModule> module;
  std::unique_ptr<ClapInstance> inst;
  clap::ClapId gain = 0, offset = 0, tune = 0, octave = 0, latency = 0, wave = 0, probe = 0;
};

}  // namespace plugin_host
