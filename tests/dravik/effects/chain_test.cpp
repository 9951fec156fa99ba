#include "dravik/src/effects/chain.hpp"

#include <gtest/gtest.h>

#include "tests/common/alloc_counter.hpp"
#include "tests/common/noise.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>


namespace dravik {
namespace {

constexpr std::size_t kFilter = 0, kDist = 1, kDelay = 4, kEq = 6;

// A stand-in effect set: effect k outputs gain[k] x its input + offset[k], records what it was
// fed and counts its resets, so the slot walk's fades can be read off exactly.
struct ProbeEffects {
  std::array<int, kFxCount> resets{};
  std::array<int, kFxCount> calls{};
  std::array<float, kFxCount> last_in{};
  std::array<float, kFxCount> gain{};
  std::array<float, kFxCount> offset{};
  float wet_gain = 0.0f;  // used for every kind whose gain is left at 0
  std::pair<float, float> process(FxKind k, float l, float r, const FxValues&) {
    const std::size_t i = fx_index(k);
    ++calls[i];
    last_in[i] = l;
    const float g = gain[i] != 0.0f ? gain[i] : wet_gain;
    return {l * g + offset[i], r * g + offset[i]};
  }
  void reset(FxKind k) { ++resets[fx_index(k)]; }
};

// Every mix at 0.5, so that every effect passes the mix test.
FxValues all_mixes(float m) {
  FxValues v;
  v.filter_mix = v.dist_mix = v.chorus_mix = v.flanger_mix = v.delay_mix = v.reverb_mix = v.eq_mix = v.rotary_mix = m;
  return v;
}

std::array<bool, kFxCount> only(std::size_t k) {
  std::array<bool, kFxCount> f{};
  f[k] = true;
  return f;
}

const FxKindOrder kDefaultOrder = fx_order_from_slots(std::array<int32_t, 8>{});

// Samples in 10 ms; the fade step is 1 / this.
int fade_len(float rate) { return static_cast<int>(std::lround(rate * 0.01f)); }

class ChainAtRate : public ::testing::TestWithParam<float> {};

TEST(FxOrderFromSlots, SanitisesSlotValues) {
  struct Case {
    std::vector<int32_t> slots;
    std::array<uint8_t, 8> order;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {{3, 3, 9, 1, 0, 0, 0, 0}, {2, 0, 1, 3, 4, 5, 6, 7}},
      {{8, 8, 8, 8, 8, 8, 8, 8}, {7, 0, 1, 2, 3, 4, 5, 6}},
      {{8, 7, 6, 5, 4, 3, 2, 1}, {7, 6, 5, 4, 3, 2, 1, 0}},
      {{-1, 5, -2147483647 - 1, 2147483647, 2, 16, 0, 5}, {4, 1, 0, 2, 3, 5, 6, 7}},
      {{7}, {6, 0, 1, 2, 3, 4, 5, 7}},
      {{}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {{2, 1, 4, 3, 6, 5, 8, 7, 1, 2}, {1, 0, 3, 2, 5, 4, 7, 6}},
  };
  for (const Case& c : cases) {
    const FxKindOrder got = fx_order_from_slots(c.slots);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(fx_index(got[i]), c.order[i]) << "case " << &c - cases << " slot " << i;
  }
}

TEST(FxChain, StartsInItsDocumentedState) {
  FxChain chain(48000.0f);
  EXPECT_EQ(chain.order, kDefaultOrder);
  for (std::size_t k = 0; k < kFxCount; ++k) {
    EXPECT_TRUE(chain.enabled[k]);
    EXPECT_FALSE(chain.active[k]);
    EXPECT_FALSE(chain.just_enabled[k]);
    EXPECT_EQ(chain.fade[k], 0.0f);
    EXPECT_EQ(chain.input_fade[k], 0.0f);
  }
  EXPECT_EQ(chain.sample_rate, 48000.0f);
}

TEST(FxChain, SetEnabledMaintainsJustEnabled) {
  FxChain chain(44100.0f);
  auto flags = only(kDelay);
  chain.set_enabled(flags, kDefaultOrder);
  // Delay stays on, others went off: nothing was switched on.
  EXPECT_FALSE(chain.just_enabled[kDelay]);
  flags[kFilter] = true;
  chain.set_enabled(flags, kDefaultOrder);
  EXPECT_TRUE(chain.just_enabled[kFilter]);
  // Kept while on, even across blocks that do not change the flag.
  chain.set_enabled(flags, kDefaultOrder);
  EXPECT_TRUE(chain.just_enabled[kFilter]);
  // Lost when switched off.
  flags[kFilter] = false;
  chain.set_enabled(flags, kDefaultOrder);
  EXPECT_FALSE(chain.just_enabled[kFilter]);
  const FxKindOrder reversed = fx_order_from_slots(std::array<int32_t, 8>{8, 7, 6, 5, 4, 3, 2, 1});
  chain.set_enabled(flags, reversed);
  EXPECT_EQ(chain.order, reversed);
  EXPECT_EQ(chain.enabled, flags);
}

TEST_P(ChainAtRate, FreshChainActivatesWithOutputInAndRampsTheInput) {
  const float rate = GetParam();
  const int n = fade_len(rate);
  FxChain chain(rate);
  ProbeEffects fx;
  fx.wet_gain = 1.0f;
  const FxValues v = all_mixes(0.5f);
  const auto out0 = chain.run_slots(1.0f, 1.0f, v, fx);
  for (std::size_t k = 0; k < kFxCount; ++k) {
    EXPECT_TRUE(chain.active[k]) << k;
    EXPECT_EQ(fx.resets[k], 1) << k;
    EXPECT_EQ(fx.last_in[k], 0.0f) << k;  // the first processed sample feeds silence
    EXPECT_EQ(chain.fade[k], k == kDist ? 1.0f / n : 1.0f) << k;
  }
  // Only the distortion dips the first sample: it fades in from 0 while fed silence.
  EXPECT_NEAR(out0.first, 1.0f - 1.0f / n, 1e-6f);
  for (int i = 1; i < n; ++i) {
    chain.run_slots(1.0f, 1.0f, v, fx);
    EXPECT_NEAR(chain.input_fade[kDelay], std::fmin(static_cast<float>(i + 1) / n, 1.0f), 1e-5f) << i;
  }
  // The input ramp and the distortion's fade-in both last 10 ms.
  EXPECT_GT(chain.input_fade[kDelay], 0.9999f);
  EXPECT_GT(chain.fade[kDist], 0.9999f);
  chain.run_slots(1.0f, 1.0f, v, fx);
  chain.run_slots(1.0f, 1.0f, v, fx);
  EXPECT_EQ(chain.input_fade[kDelay], 1.0f);
  EXPECT_EQ(chain.fade[kDist], 1.0f);
  EXPECT_EQ(fx.last_in[kDelay], 1.0f);
  for (std::size_t k = 0; k < kFxCount; ++k) EXPECT_EQ(fx.resets[k], 1) << k;
}

TEST_P(ChainAtRate, SwitchingOnFadesOutputAndInputInOverTenMs) {
  const float rate = GetParam();
  const int n = fade_len(rate);
  FxChain chain(rate);
  ProbeEffects fx;
  fx.wet_gain = 0.0f;  // a muting effect: output = 1 - fade for an input of 1
  const FxValues v = all_mixes(0.5f);
  chain.set_enabled({}, kDefaultOrder);
  chain.run_slots(1.0f, 1.0f, v, fx);
  chain.set_enabled(only(kFilter), kDefaultOrder);
  std::vector<float> out;
  for (int i = 0; i < n + 2; ++i) out.push_back(chain.run_slots(1.0f, 1.0f, v, fx).first);
  EXPECT_EQ(fx.resets[kFilter], 1);
  // Output after sample i: 1 - (i + 1) / n, down to 0 at 10 ms.
  for (int i = 0; i < n - 1; ++i) EXPECT_NEAR(out[i], 1.0f - static_cast<float>(i + 1) / n, 1e-5f) << i;
  EXPECT_LT(out[n - 2], 1.5f / n);
  EXPECT_EQ(out[n + 1], 0.0f);
  EXPECT_EQ(chain.fade[kFilter], 1.0f);
  EXPECT_EQ(chain.input_fade[kFilter], 1.0f);
  EXPECT_FALSE(chain.just_enabled[kFilter]);
}

TEST_P(ChainAtRate, SwitchingOffFadesToDryThenStopsProcessing) {
  const float rate = GetParam();
  const int n = fade_len(rate);
  FxChain chain(rate);
  ProbeEffects fx;
  fx.wet_gain = 0.0f;
  const FxValues v = all_mixes(0.5f);
  chain.set_enabled(only(kEq), kDefaultOrder);
  for (int i = 0; i < 2 * n; ++i) chain.run_slots(1.0f, 1.0f, v, fx);
  ASSERT_EQ(chain.fade[kEq], 1.0f);
  chain.set_enabled({}, kDefaultOrder);
  const int calls_before = fx.calls[kEq];
  std::vector<float> out;
  for (int i = 0; i < n + 5; ++i) out.push_back(chain.run_slots(1.0f, 1.0f, v, fx).first);
  // The fade-out keeps feeding the full input.
  EXPECT_EQ(fx.last_in[kEq], 1.0f);
  for (int i = 0; i < n - 1; ++i) EXPECT_NEAR(out[i], static_cast<float>(i + 1) / n, 1e-5f) << i;
  EXPECT_EQ(out[n + 4], 1.0f);
  EXPECT_FALSE(chain.active[kEq]);
  EXPECT_EQ(chain.fade[kEq], 0.0f);
  const int calls = fx.calls[kEq] - calls_before;
  EXPECT_GE(calls, n - 1);
  EXPECT_LE(calls, n);
  chain.run_slots(1.0f, 1.0f, v, fx);
  EXPECT_EQ(fx.calls[kEq] - calls_before, calls);
}

TEST_P(ChainAtRate, OnOffOnWithinAFadeTurnsAroundWithoutClearing) {
  const float rate = GetParam();
  const int n = fade_len(rate);
  FxChain chain(rate);
  ProbeEffects fx;
  const FxValues v = all_mixes(0.5f);
  chain.set_enabled({}, kDefaultOrder);
  chain.run_slots(1.0f, 1.0f, v, fx);
  chain.set_enabled(only(kDelay), kDefaultOrder);
  for (int i = 0; i < n / 2; ++i) chain.run_slots(1.0f, 1.0f, v, fx);
  const float peak = chain.fade[kDelay];
  EXPECT_NEAR(peak, 0.5f, 2.0f / n);
  chain.set_enabled({}, kDefaultOrder);
  for (int i = 0; i < n / 4; ++i) chain.run_slots(1.0f, 1.0f, v, fx);
  const float low = chain.fade[kDelay];
  EXPECT_NEAR(low, peak - 0.25f, 2.0f / n);
  chain.set_enabled(only(kDelay), kDefaultOrder);
  chain.run_slots(1.0f, 1.0f, v, fx);
  EXPECT_NEAR(chain.fade[kDelay], low + 1.0f / n, 1e-5f);
  EXPECT_EQ(fx.resets[kDelay], 1);
  for (int i = 0; i < n; ++i) chain.run_slots(1.0f, 1.0f, v, fx);
  EXPECT_EQ(chain.fade[kDelay], 1.0f);
  EXPECT_EQ(fx.resets[kDelay], 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, ChainAtRate, ::testing::Values(44100.0f, 48000.0f));

TEST(FxChain, MixAtZeroOrNanSkipsTheEffectButNotDistortion) {
  FxChain chain(44100.0f);
  ProbeEffects fx;
  fx.wet_gain = 3.0f;
  FxValues v = all_mixes(0.0f);
  v.eq_mix = std::nanf("");
  for (int i = 0; i < 1000; ++i) {
    const auto [l, r] = chain.run_slots(0.25f, -0.5f, v, fx);
    if (i > 500) {
      // Only the distortion (gain 3 here) runs; everything else is skipped.
      EXPECT_FLOAT_EQ(l, 0.75f);
      EXPECT_FLOAT_EQ(r, -1.5f);
    }
  }
  for (std::size_t k = 0; k < kFxCount; ++k) {
    EXPECT_EQ(fx.calls[k] > 0, k == kDist) << k;
    EXPECT_EQ(chain.active[k], k == kDist) << k;
  }
}

TEST(FxChain, SwitchedOnAtMixZeroWaitsThenFadesInFromSilence) {
  FxChain chain(48000.0f);
  ProbeEffects fx;
  FxValues v = all_mixes(0.5f);
  v.delay_mix = 0.0f;
  chain.set_enabled({}, kDefaultOrder);
  chain.run_slots(1.0f, 1.0f, v, fx);
  chain.set_enabled(only(kDelay), kDefaultOrder);
  for (int i = 0; i < 100; ++i) chain.run_slots(1.0f, 1.0f, v, fx);
  EXPECT_EQ(fx.calls[kDelay], 0);
  EXPECT_TRUE(chain.just_enabled[kDelay]);
  chain.set_enabled(only(kDelay), kDefaultOrder);  // a later block: the mark stays
  v.delay_mix = 0.3f;
  chain.run_slots(1.0f, 1.0f, v, fx);
  EXPECT_EQ(fx.resets[kDelay], 1);
  EXPECT_EQ(chain.fade[kDelay], 1.0f / 480.0f);
  EXPECT_FALSE(chain.just_enabled[kDelay]);
}

TEST(FxChain, MixReturnClearsTheEffectAndRampsOnlyItsInput) {
  FxChain chain(48000.0f);
  ProbeEffects fx;
  fx.wet_gain = 2.0f;
  FxValues v = all_mixes(0.5f);
  chain.set_enabled(only(kFilter), kDefaultOrder);
  for (int i = 0; i < 1000; ++i) chain.run_slots(1.0f, 1.0f, v, fx);
  EXPECT_EQ(chain.run_slots(1.0f, 1.0f, v, fx).first, 2.0f);
  v.filter_mix = 0.0f;
  EXPECT_EQ(chain.run_slots(1.0f, 1.0f, v, fx).first, 1.0f);  // dropped at once
  EXPECT_FALSE(chain.active[kFilter]);
  EXPECT_EQ(chain.fade[kFilter], 0.0f);
  v.filter_mix = 0.2f;
  std::vector<float> out;
  for (int i = 0; i < 500; ++i) out.push_back(chain.run_slots(1.0f, 1.0f, v, fx).first);
  EXPECT_EQ(fx.resets[kFilter], 2);
  EXPECT_EQ(chain.fade[kFilter], 1.0f);
  // Output fully in, input ramping: the dry signal stays whole and the effect's part grows.
  EXPECT_EQ(out[0], 1.0f);
  for (int i = 1; i < 480; ++i) {
    EXPECT_GE(out[i], 1.0f) << i;
    EXPECT_GE(out[i], out[i - 1]) << i;
  }
  EXPECT_EQ(out[499], 2.0f);
}

// A modulated mix crossing 0 must not punch a hole into the signal: the real filter at a low
// mix, its input a steady level it passes, stays at that level through the drop and the return.
TEST(FxChain, MixCrossingZeroKeepsTheDrySignal) {
  for (float rate : {44100.0f, 48000.0f}) {
    FxChain chain(rate);
    FxValues v;
    v.filter_mode = 0;
    v.filter_cutoff = 5000.0f;
    v.filter_res = 0.0f;
    chain.set_enabled(only(kFilter), kDefaultOrder);
    float lowest = 1.0f;
    for (int i = 0; i < 4000; ++i) {
      // Mix swings between -0.05 and 0.1, crossing 0 twice per period of 800 samples.
      v.filter_mix = 0.025f + 0.075f * std::sin(2.0f * 3.1415927f * i / 800.0f);
      const auto [l, r] = chain.process_sample(1.0f, 1.0f, v);
      if (i > 1000) lowest = std::fmin(lowest, std::fmin(l, r));
    }
    EXPECT_GT(lowest, 0.99f) << rate;
  }
}

TEST(FxChain, ResetKeepsOrderFlagsAndMarksAndReactivates) {
  FxChain chain(44100.0f);
  ProbeEffects fx;
  const FxValues v = all_mixes(0.5f);
  const FxKindOrder order = fx_order_from_slots(std::array<int32_t, 8>{5, 7, 1});
  auto flags = only(kEq);
  flags[kFilter] = true;
  chain.set_enabled({}, order);
  chain.run_slots(1.0f, 1.0f, v, fx);
  chain.set_enabled(flags, order);
  for (int i = 0; i < 100; ++i) chain.run_slots(1.0f, 1.0f, v, fx);
  flags[kDelay] = true;  // switched on, not yet processed when the reset comes
  chain.set_enabled(flags, order);
  chain.reset();
  EXPECT_EQ(chain.order, order);
  EXPECT_EQ(chain.enabled, flags);
  EXPECT_TRUE(chain.just_enabled[kDelay]);
  for (std::size_t k = 0; k < kFxCount; ++k) {
    EXPECT_FALSE(chain.active[k]);
    EXPECT_EQ(chain.fade[k], 0.0f);
    EXPECT_EQ(chain.input_fade[k], 0.0f);
  }
  chain.run_slots(1.0f, 1.0f, v, fx);
  EXPECT_TRUE(chain.active[kEq]);
  EXPECT_EQ(chain.fade[kEq], 1.0f);  // was on all along
  EXPECT_TRUE(chain.active[kDelay]);
  EXPECT_NEAR(chain.fade[kDelay], 1.0f / 441.0f, 1e-7f);  // just switched on
  EXPECT_FALSE(chain.active[kDist]);
}

TEST(FxChain, WalksTheSlotsInOrder) {
  // Filter adds 1, EQ doubles: the two orders give (x + 1) * 2 and 2x + 1.
  const FxValues v = all_mixes(0.5f);
  auto flags = only(kFilter);
  flags[kEq] = true;
  const std::pair<std::array<int32_t, 8>, float> cases[] = {{{1, 7}, 4.0f}, {{7, 1}, 3.0f}, {{0, 0, 0, 7}, 3.0f}, {{2, 0, 1}, 4.0f}};
  for (const auto& [slots, expect] : cases) {
    FxChain chain(44100.0f);
    ProbeEffects fx;
    fx.gain[kFilter] = 1.0f;
    fx.offset[kFilter] = 1.0f;
    fx.gain[kEq] = 2.0f;
    chain.set_enabled(flags, fx_order_from_slots(slots));
    float out = 0.0f;
    for (int i = 0; i < 1000; ++i) out = chain.run_slots(1.0f, 1.0f, v, fx).first;
    EXPECT_EQ(out, expect) << slots[0];
  }
}

TEST(FxChain, LatencyFollowsTheDistortionSwitch) {
  FxChain chain(48000.0f);
  EXPECT_EQ(chain.latency(), 31u);
  chain.set_enabled(only(kFilter), kDefaultOrder);
  EXPECT_EQ(chain.latency(), 0u);
  auto flags = only(kDist);
  chain.set_enabled(flags, kDefaultOrder);
  FxValues v = all_mixes(0.0f);  // Dist Mix 0 does not matter
  chain.process_sample(0.1f, 0.1f, v);
  EXPECT_EQ(chain.latency(), 31u);
  chain.reset();
  EXPECT_EQ(chain.latency(), 31u);
}

TEST(FxChain, FilterEffectBlendsByItsMixUnclamped) {
  const float rate = 44100.0f;
  for (float mix : {1.0f, 0.4f, 1.5f}) {
    FxChain chain(rate);
    FxValues v;
    v.filter_mix = mix;
    v.filter_mode = 2;
    v.filter_cutoff = 1200.0f;
    v.filter_res = 0.6f;
    Svf ref_l, ref_r;
    ref_l.mode = ref_r.mode = 2;
    for (int i = 0; i < 300; ++i) {
      const float xl = std::sin(0.05f * i), xr = std::cos(0.11f * i);
      const auto [l, r] = chain.process_effect(FxKind::Filter, xl, xr, v);
      const float wl = ref_l.process(xl, 1200.0f, 0.6f, rate), wr = ref_r.process(xr, 1200.0f, 0.6f, rate);
      EXPECT_FLOAT_EQ(l, xl + (wl - xl) * mix);
      EXPECT_FLOAT_EQ(r, xr + (wr - xr) * mix);
    }
    // Reset clears the integrators only.
    chain.reset_effect(FxKind::Filter);
    EXPECT_EQ(chain.filter[0].ic1eq, 0.0f);
    EXPECT_EQ(chain.filter[1].ic2eq, 0.0f);
    EXPECT_EQ(chain.filter[0].cached_cutoff, 1200.0f);
  }
}

TEST(FxChain, EqDoesItsOwnMixAndResetsWithTheChain) {
  FxChain chain(44100.0f);
  FxValues v;
  v.eq_lcut = 20.0f;
  v.eq_mix = 1.0f;
  EXPECT_EQ(chain.process_effect(FxKind::Eq, 1000.0f, -0.5f, v), std::make_pair(100.0f, -0.5f));
  v.eq_mgain = 6.0f;
  for (int i = 0; i < 10; ++i) chain.process_effect(FxKind::Eq, 0.5f, 0.5f, v);
  EXPECT_EQ(chain.eq.bands[2].design.kind, kEqBandPeak);
  chain.reset();
  EXPECT_EQ(chain.eq.bands[2].design.kind, kEqBandInactive);
  EXPECT_FALSE(chain.eq.params_valid);
}

// All eight real effects on and mixed in, fed noise: everything stays finite, nothing allocates,
// and after a reset silence in gives silence out (with the delay's BBD type, whose noise is part of
// its character, switched to Digital for that part).
TEST(FxChain, AllEffectsRunWithoutAllocatingAndResetToSilence) {
  const long at_build = test_support::total_allocations();
  FxChain chain(48000.0f);
  ASSERT_GT(test_support::total_allocations(), at_build);  // the counter sees the chain's own allocations
  FxValues v = all_mixes(0.5f);
  v.dist_drive = 8.0f;
  v.eq_mgain = 6.0f;
  v.eq_lcut = 80.0f;
  v.eq_hcut = 12000.0f;
  v.rotary_speed = 2;
  v.delay_type = 3;
  v.reverb_type = 2;
  v.chorus_voices = 4;
  std::array<bool, kFxCount> all_on;
  all_on.fill(true);
  test_support::Noise noise(1);
  float peak = 0.0f;
  bool finite = true;
  const long before = test_support::total_allocations();
  for (int i = 0; i < 48000; ++i) {
    if (i % 512 == 0) chain.set_enabled(all_on, kDefaultOrder);
    if (i == 20000) chain.reset_effect(FxKind::Reverb);
    const float x = noise.next();
    const auto [l, r] = chain.process_sample(x, -x, v);
    finite = finite && std::isfinite(l) && std::isfinite(r);
    peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
  }
  chain.reset();
  v.delay_type = 0;
  float after_reset = 0.0f;
  for (int i = 0; i < 4800; ++i) {
    const auto [l, r] = chain.process_sample(0.0f, 0.0f, v);
    after_reset = std::fmax(after_reset, std::fmax(std::fabs(l), std::fabs(r)));
  }
  const long allocations = test_support::total_allocations() - before;
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(finite);
  EXPECT_GT(peak, 0.01f);
  EXPECT_LT(peak, 100.0f);
  EXPECT_LT(after_reset, 1e-6f);
  for (std::size_t k = 0; k < kFxCount; ++k) EXPECT_TRUE(chain.active[k]) << k;
}

// A host may activate at an absurd rate: the chain is still built and runs finite, with every
// effect on, at rates down to 1 Hz, instead of stopping the program.
TEST(FxChain, AbsurdlyLowRatesStillBuildAndRun) {
  for (float rate : {1.0f, 20.0f, 999.0f}) {
    FxChain chain(rate);
    EXPECT_EQ(chain.sample_rate, rate);
    EXPECT_EQ(chain.effect_rate, FxChain::kMinEffectRate);
    FxValues v = all_mixes(0.5f);
    std::array<bool, kFxCount> all_on;
    all_on.fill(true);
    chain.set_enabled(all_on, kDefaultOrder);
    bool finite = true;
    for (int i = 0; i < 2000; ++i) {
      const float x = (i % 50) < 25 ? 0.5f : -0.5f;
      const auto [l, r] = chain.process_sample(x, x, v);
      finite = finite && std::isfinite(l) && std::isfinite(r);
    }
    EXPECT_TRUE(finite) << rate;
  }
  EXPECT_EQ(FxChain(48000.0f).effect_rate, 48000.0f);
}

}  // namespace
}  // namespace dravik
