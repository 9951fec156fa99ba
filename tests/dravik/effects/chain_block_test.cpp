// FxChain::process_block against process_sample: two chains fed the same signal and the same
// switch, order and value changes, one a run at a time, the other sample by sample, must agree to
// the bit at every sample, through fades that end inside a run, mix drops and returns, shape and
// speed changes, and runs longer than the walk takes at once.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "dravik/src/effects/chain.hpp"
#include "tests/common/alloc_counter.hpp"
#include "tests/common/noise.hpp"

namespace dravik {
namespace {

constexpr float kRate = 48000.0f;

using test_support::noise;

FxValues all_on_values() {
  FxValues v;
  v.filter_mix = v.dist_mix = v.chorus_mix = v.flanger_mix = v.delay_mix = v.reverb_mix = v.rotary_mix = 0.5f;
  v.eq_mix = 0.7f;
  v.dist_drive = 5.0f;
  v.dist_pres = 3.0f;
  v.dist_keep = 0.3f;
  v.eq_lgain = 3.0f;
  v.eq_mgain = -4.0f;
  v.rotary_speed = 2;
  return v;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One change made to both chains before a run.
struct Step {
  uint32_t length;                             // samples in the run
  std::function<void(FxChain&, FxValues&)> change;  // may be empty
};

// Renders the steps through both chains and reports the first sample that differs.
void expect_same_renders(float rate, const std::vector<Step>& steps) {
  FxChain by_block(rate);
  FxChain by_sample(rate);
  FxValues v_block = all_on_values();
  FxValues v_sample = all_on_values();
  std::size_t total = 0;
  for (const Step& s : steps) total += s.length;
  const std::vector<float> in_l = noise(total, 5u, 0.8f);
  const std::vector<float> in_r = noise(total, 9u, 0.6f);
  std::vector<float> l(in_l), r(in_r);
  std::size_t at = 0;
  for (std::size_t n = 0; n < steps.size(); ++n) {
    const Step& s = steps[n];
    if (s.change) {
      s.change(by_block, v_block);
      s.change(by_sample, v_sample);
    }
    by_block.process_block(&l[at], &r[at], s.length, v_block);
    for (uint32_t j = 0; j < s.length; ++j) {
      const auto [el, er] = by_sample.process_sample(in_l[at + j], in_r[at + j], v_sample);
      ASSERT_TRUE(same_bits(l[at + j], el) && same_bits(r[at + j], er))
          << "step " << n << " sample " << j << ": " << l[at + j] << " / " << el << ", " << r[at + j] << " / " << er;
    }
    at += s.length;
  }
  for (std::size_t k = 0; k < kFxCount; ++k) {
    EXPECT_EQ(by_block.active[k], by_sample.active[k]) << k;
    EXPECT_TRUE(same_bits(by_block.fade[k], by_sample.fade[k])) << k;
    EXPECT_TRUE(same_bits(by_block.input_fade[k], by_sample.input_fade[k])) << k;
  }
}

auto set_on(std::size_t k, bool on) {
  return [k, on](FxChain& c, FxValues&) {
    std::array<bool, kFxCount> flags = c.enabled;
    flags[k] = on;
    c.set_enabled(flags, c.order);
  };
}

TEST(FxChainBlock, RunsGiveTheSamplesOfTheSampleWalk) {
  const std::size_t dist = fx_index(FxKind::Distortion), rotary = fx_index(FxKind::Rotary),
                    delay = fx_index(FxKind::Delay), filter = fx_index(FxKind::Filter);
  struct Case {
    const char* name;
    float rate;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      // Fresh chain: every effect activates at the first sample and ramps its input over 480
      // samples, across runs of every length, some longer than the walk's own run.
      {"fresh, uneven runs", kRate, {{1, {}}, {7, {}}, {64, {}}, {63, {}}, {200, {}}, {65, {}}, {300, {}}}},
      // Switched off: the fade-out ends inside a run, after which the effect is passed by; on
      // again during a fade-out turns the fade around without a reset.
      {"off and on",
       kRate,
       {{600, {}},
        {50, set_on(dist, false)},
        {100, {}},
        {100, set_on(dist, true)},
        {30, set_on(rotary, false)},
        {500, {}},
        {64, set_on(rotary, true)},
        {600, {}}}},
      // A mix that drops to 0 passes the effect by at once; back above 0 it restarts cleared.
      {"mix drop and return",
       kRate,
       {{500, {}},
        {40, [](FxChain&, FxValues& v) { v.delay_mix = 0.0f; }},
        {90, [](FxChain&, FxValues& v) { v.delay_mix = 0.25f; v.filter_mix = 0.0f; }},
        {200, [](FxChain&, FxValues& v) { v.filter_mix = 1.5f; }},
        {300, {}}}},
      // Values that move the effects' own state: shape crossfade, rotor speed, filter cutoff, order.
      {"shape, speed, order",
       kRate,
       {{300, {}},
        {64, [](FxChain&, FxValues& v) { v.dist_shape = 1; }},
        {64, [](FxChain&, FxValues& v) { v.dist_shape = 2; v.rotary_speed = 0; }},
        {500, [](FxChain&, FxValues& v) { v.filter_cutoff = 700.0f; v.rotary_brake = 1; }},
        {200,
         [](FxChain& c, FxValues&) {
           c.set_enabled(c.enabled, fx_order_from_slots(std::array<int32_t, 8>{8, 2, 5, 1, 3, 4, 6, 7}));
         }},
        {300, {}}}},
      // At 1000 Hz a fade lasts 10 samples, so fades start and end several times within runs.
      {"low rate",
       1000.0f,
       {{5, {}},
        {20, set_on(delay, false)},
        {3, set_on(delay, true)},
        {40, set_on(filter, false)},
        {64, set_on(filter, true)},
        {64, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_renders(c.rate, c.steps);
  }
}

TEST(FxChainBlock, RunsAllocateNothing) {
  FxChain chain(kRate);
  const FxValues v = all_on_values();
  std::vector<float> l = noise(1000, 3u, 0.5f), r = noise(1000, 4u, 0.5f);
  chain.process_block(l.data(), r.data(), 100, v);
  const long before = test_support::thread_allocations();
  chain.process_block(l.data(), r.data(), 1000, v);
  EXPECT_EQ(test_support::thread_allocations(), before);
}

}  // namespace
}  // namespace dravik
