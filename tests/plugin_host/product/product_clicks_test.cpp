// Changes made in the middle of a held note through the product's CLAP binary must not click: an
// effect switched on and later off fades in and out over its 10 ms, and a Loop Delay or Loop Mode
// change crossfades the loop's taps. The full load (16 voices of 64 modes, loop, body and all eight
// effects) processes without allocating or locking.
//
// Click measure: the largest second difference |x[n] - 2 x[n-1] + x[n-2]| of the left channel
// over 100 ms from the change. A step of a fifth of the note's level multiplies it several times
// over, while a fade of 10 ms adds almost nothing. It is compared with the same measure on the steady
// sound on both sides of the change: the same note never changed, and the changed sound once it
// has settled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clap_host.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "full_load.hpp"
#include "product_ids.hpp"
#include "rt_counters.hpp"
#include "tests/common/tone_analysis.hpp"

namespace plugin_host {
namespace {

using product_test::expected_param_id;

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;
// The change and the change back, both at a block start plus an offset, and the render's end.
constexpr std::size_t kFirstChange = 120 * kBlock + 77;   // about 0.64 s
constexpr std::size_t kSecondChange = 240 * kBlock + 13;  // about 1.28 s
constexpr std::size_t kTotal = 330 * kBlock;              // about 1.76 s
constexpr auto kWindow = static_cast<std::size_t>(0.1 * kRate);
constexpr auto kSettle = static_cast<std::size_t>(0.3 * kRate);
// A bowed note has a sharp corner in every period (the bow lets go of the string), so its second
// difference is never small; a sweep of the loop's tap sharpens those corners by up to about 4.5
// times. A step of a fifth of the note's level gives about 7 times.
constexpr double kClickRatio = 5.0;

using Settings = std::vector<std::pair<const char*, double>>;

void add(EventList& e, uint32_t time, const Settings& s) {
  for (const auto& [identifier, value] : s) e.param(time, expected_param_id(identifier), value);
}

// A held Bow note (C4) on a string with the loop locked to the key; `base` applied before it.
// `change` is sent at kFirstChange and `back` at kSecondChange (nothing when empty).
std::vector<float> render(ClapModule& module, const Settings& base, const Settings& change, const Settings& back) {
  ClapTestHost host;
  ClapInstance inst(module, host);
  EXPECT_TRUE(inst.ok());
  EXPECT_TRUE(inst.activate(kRate, 1, kBlock));
  EXPECT_TRUE(inst.start_processing());
  EventList setup;
  add(setup, 0,
      {{"exciter", dravik::enum_index(dravik::Exciter::Bow)},
       {"shape", dravik::enum_index(dravik::ResonatorShape::String)},
       {"loop_amount", 0.7},
       {"loop_mode", dravik::enum_index(dravik::LoopMode::Lock)},
       {"fx_eq_on", 0},
       {"fx_eq_mix", 0.5}});
  add(setup, 0, base);
  inst.process(kBlock, setup);
  std::vector<float> out;
  out.reserve(kTotal);
  for (std::size_t start = 0; start < kTotal; start += kBlock) {
    EventList events;
    if (start == 0) events.note_on(0, 60, 0.8);
    for (const auto& [at, settings] : {std::pair{kFirstChange, &change}, std::pair{kSecondChange, &back}}) {
      if (at >= start && at < start + kBlock) add(events, static_cast<uint32_t>(at - start), *settings);
    }
    inst.process(kBlock, events);
    out.insert(out.end(), inst.left().begin(), inst.left().begin() + kBlock);
  }
  return out;
}

double roughness(const std::vector<float>& x, std::size_t from, std::size_t count) {
  double peak = 0.0;
  for (std::size_t i = std::max<std::size_t>(from, 2); i < from + count; ++i) {
    peak = std::max(peak, std::fabs(static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
  }
  return peak;
}

// The click measure at `at` over the larger of the steady measures around it: the unchanged
// render there, the changed render just before, and the changed render settled after `at`.
double click_ratio(const std::vector<float>& changed, const std::vector<float>& steady, std::size_t at,
                   std::size_t settled_until) {
  const double before = roughness(changed, at - kWindow, kWindow);
  const double unchanged = roughness(steady, at, kWindow);
  const double after = roughness(changed, at + kSettle, settled_until - at - kSettle);
  return roughness(changed, at, kWindow) / std::max({before, unchanged, after, 1e-9});
}

// RMS of the difference between two renders over [from, to): whether the change was made at all
// (two renders of the same input are identical, so any change of the sound shows).
double difference(const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
  return std::sqrt(sum / static_cast<double>(to - from));
}

class ProductClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    module = std::make_unique<ClapModule>(clap_path());
    ASSERT_TRUE(module->ok()) << module->library.error();
  }
  std::unique_ptr<ClapModule> module;
};

TEST_F(ProductClicks, TheMeasureCatchesASmallStep) {
  const std::vector<float> steady = render(*module, {}, {}, {});
  ASSERT_GT(test_support::rms(steady, kFirstChange - kWindow, kWindow), 1e-3) << "the note is heard";
  std::vector<float> stepped = steady;
  const auto level = static_cast<float>(test_support::rms(steady, kFirstChange - kWindow, kWindow));
  for (std::size_t i = kFirstChange; i < kSecondChange; ++i) stepped[i] += 0.2f * level;
  EXPECT_GT(click_ratio(stepped, steady, kFirstChange, kSecondChange), kClickRatio);
}

TEST_F(ProductClicks, EffectsSwitchedMidNoteFadeWithoutClicks) {
  const std::vector<float> steady = render(*module, {}, {}, {});
  for (const char* fx : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"}) {
    const std::string on = std::string("fx_") + fx + "_on";
    const std::string mix = std::string("fx_") + fx + "_mix";
    const std::vector<float> x = render(*module, {{mix.c_str(), 0.5}}, {{on.c_str(), 1.0}}, {{on.c_str(), 0.0}});
    for (const float v : x) ASSERT_TRUE(std::isfinite(v)) << fx;
    EXPECT_GT(difference(x, steady, kFirstChange + kSettle, kSecondChange), 0.001 * test_support::rms(steady, 0, kTotal))
        << fx << " on changes the sound";
    EXPECT_LT(click_ratio(x, steady, kFirstChange, kSecondChange), kClickRatio) << fx << " switched on";
    EXPECT_LT(click_ratio(x, steady, kSecondChange, kTotal), kClickRatio) << fx << " switched off";
  }
}

TEST_F(ProductClicks, LoopDelayAndLoopModeChangedMidNoteWithoutClicks) {
  struct Case {
    const char* name;
    Settings base, change, back;
  };
  // Loop Delay normalised 0.3 is about 3.3 ms, 0.8 about 53 ms, 0.05 about 0.1 ms.
  const Case cases[] = {
      {"delay 3 ms to 53 ms and back", {{"loop_mode", 0}, {"loop_delay", 0.3}}, {{"loop_delay", 0.8}},
       {{"loop_delay", 0.3}}},
      {"delay 53 ms to 0.1 ms and back", {{"loop_mode", 0}, {"loop_delay", 0.8}}, {{"loop_delay", 0.05}},
       {{"loop_delay", 0.8}}},
      {"mode Lock to Free and back", {{"loop_delay", 0.8}}, {{"loop_mode", 0}}, {{"loop_mode", 1}}},
  };
  for (const Case& c : cases) {
    const std::vector<float> steady = render(*module, c.base, {}, {});
    const std::vector<float> x = render(*module, c.base, c.change, c.back);
    for (const float v : x) ASSERT_TRUE(std::isfinite(v)) << c.name;
    EXPECT_GT(difference(x, steady, kFirstChange + kSettle, kSecondChange), 0.001 * test_support::rms(steady, 0, kTotal))
        << c.name << " changes the sound";
    EXPECT_LT(click_ratio(x, steady, kFirstChange, kSecondChange), kClickRatio) << c.name << ": the change";
    EXPECT_LT(click_ratio(x, steady, kSecondChange, kTotal), kClickRatio) << c.name << ": the change back";
  }
}

TEST_F(ProductClicks, FullLoadProcessesWithoutAllocatingOrLocking) {
  ClapTestHost host;
  ClapInstance inst(*module, host);
  ASSERT_TRUE(inst.ok());
  ASSERT_TRUE(inst.activate(kRate, 1, kBlock));
  ASSERT_TRUE(inst.start_processing());
  EventList start;
  product_test::add_full_load_settings(start);
  product_test::add_sixteen_notes(start);
  inst.process(kBlock, start);
  EventList none;
  rt::reset_counts();
  double energy = 0.0;
  for (int b = 0; b < 200; ++b) {
    inst.process(kBlock, none);
    for (uint32_t i = 0; i < kBlock; ++i) {
      ASSERT_TRUE(std::isfinite(inst.left()[i]) && std::isfinite(inst.right()[i])) << "block " << b;
      energy += static_cast<double>(inst.left()[i]) * inst.left()[i];
    }
  }
  EXPECT_GT(energy, 0.0);
  if (rt::counting_available()) {
    const rt::Counts c = rt::counts();
    EXPECT_EQ(c.allocations, 0u);
    EXPECT_EQ(c.frees, 0u);
    EXPECT_EQ(c.mutex_locks, 0u);
  }
}

}  // namespace
}  // namespace plugin_host
