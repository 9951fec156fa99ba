/*
 * Checks how parameter settings reach the effect chain and how modulation offsets reach the plain
 * effect values. The chain tests set parameters, call update_from_params and then read the order,
 * flags, latency or pre-delay target off the chain. The same call also carries data the other way,
 * from the chain's rotors into cells that the parameters hold. The modulation tests need no chain:
 * they work on an FxValues directly, where one target number has to select the same control as a
 * field and as a parameter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dravik/src/effects/chain.hpp"
#include "dravik/src/params/fx.hpp"

namespace dravik {
namespace {

FxParams make_params() { return FxParams::make_default(FxValues{}); }

void set_slots(FxParams& fx, const std::array<int32_t, 8>& values) {
  for (std::size_t i = 0; i < 8; ++i) fx.slots[i].kind.set_plain(values[i]);
}

TEST(FxChainParams, OrderComesSanitisedFromTheSlotsForChainAndRackAlike) {
  FxParams fx = make_params();
  FxChain chain(44100.0f);
  struct Case {
    std::array<int32_t, 8> slots;
    std::array<uint8_t, 8> order;
  };
  // A slot value from 1 to 8 names the effect with index value - 1. The first mention of an effect
  // counts; repeats and values outside that range are skipped, and effects not named follow in
  // index order. In the second row 3 gives 2, the second 3 and the 9 drop out, 1 gives 0, and 1,
  // 3, 4, 5, 6, 7 fill the rest.
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {{3, 3, 9, 1, 0, 0, 0, 0}, {2, 0, 1, 3, 4, 5, 6, 7}},
      {{8, 8, 8, 8, 8, 8, 8, 8}, {7, 0, 1, 2, 3, 4, 5, 6}},
      {{15, 0, 12, 2, 2, 0, 0, 7}, {1, 6, 0, 2, 3, 4, 5, 7}},
  };
  for (const Case& c : cases) {
    set_slots(fx, c.slots);
    chain.update_from_params(fx);
    EXPECT_EQ(fx.chain_order(), c.order);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(fx_index(chain.order[i]), c.order[i]) << i;
  }
}

TEST(FxChainParams, OnFlagsDriveEnabledJustEnabledAndLatency) {
  FxParams fx = make_params();
  FxChain chain(48000.0f);
  // Distortion is switched off explicitly first, so that switching it on below is a real off-to-on
  // change whatever its default.
  fx.dist.on.set_plain(false);
  chain.update_from_params(fx);
  EXPECT_EQ(chain.latency(), 0u);
  fx.dist.on.set_plain(true);
  fx.delay.on.set_plain(true);
  chain.update_from_params(fx);
  EXPECT_EQ(chain.latency(), 31u);
  EXPECT_TRUE(chain.enabled[fx_index(FxKind::Distortion)]);
  EXPECT_TRUE(chain.just_enabled[fx_index(FxKind::Distortion)]);
  EXPECT_TRUE(chain.just_enabled[fx_index(FxKind::Delay)]);
  // Effects this test leaves alone are compared with their own parameters, so a changed default
  // does not break it. The entries stand in effect index order.
  const std::array<bool, 8> expect{fx.filter.on.value(), true, fx.chorus.on.value(), fx.flanger.on.value(), true,
                                   fx.reverb.on.value(),  fx.eq.on.value(), fx.rotary.on.value()};
  EXPECT_EQ(chain.enabled, expect);
  fx.dist.on.set_plain(false);
  chain.update_from_params(fx);
  // The delay is still on here, so the 31 samples of latency came from the distortion alone.
  EXPECT_EQ(chain.latency(), 0u);
  EXPECT_FALSE(chain.just_enabled[fx_index(FxKind::Distortion)]);
}

TEST(FxChainParams, PreDelayTargetFollowsTheParameter) {
  FxParams fx = make_params();
  FxChain chain(48000.0f);
  // At 48000 Hz, 0.3 s would be 14400 samples, which is more than the target may reach.
  fx.reverb.pre.set_plain(0.3f, 0.0f);
  chain.update_from_params(fx);
  // Clamped to 0.25 s, and never past the pre-delay line's end.
  EXPECT_EQ(chain.reverb.pre_target, std::min<std::size_t>(12000, chain.reverb.pre_l.size() - 4));
  fx.reverb.pre.set_plain(0.01f, 0.0f);
  chain.update_from_params(fx);
  EXPECT_EQ(chain.reverb.pre_target, 480u);
}

TEST(FxChainParams, RotorPhasesReachTheSharedCells) {
  FxParams fx = make_params();
  FxChain chain(44100.0f);
  fx.rotary.on.set_plain(true);
  chain.update_from_params(fx);
  FxValues v;
  v.rotary_mix = 1.0f;
  v.rotary_speed = 2;
  // The input is silent, so the phases can only move because the rotors turn without a signal.
  for (int i = 0; i < 20000; ++i) chain.process_sample(0.0f, 0.0f, v);
  // A second update is made after the run so that the cells receive the phases the rotors have
  // now.
  chain.update_from_params(fx);
  EXPECT_GT(chain.rotary.horn_phase(), 0.0);
  EXPECT_EQ(fx.rotor_phases->get(0), static_cast<float>(chain.rotary.horn_phase()));
  EXPECT_EQ(fx.rotor_phases->get(1), static_cast<float>(chain.rotary.drum_phase()));
}

TEST(FxModulation, EachTargetMovesItsOwnField) {
  const FxParams fx = make_params();
  struct Case {
    float FxValues::*field;
    const char* param;
  };
  // A row's position is its target number, so the order matters: offsets[2] and offsets[18] in the
  // next test rely on Filter Mix and Reverb Mix standing there. A new target needs its row at the
  // matching place.
  const Case cases[kFxModTargetCount] = {
      {&FxValues::filter_cutoff, "Filter Cutoff"},   {&FxValues::filter_res, "Filter Resonance"},
      {&FxValues::filter_mix, "Filter Mix"},         {&FxValues::dist_drive, "Dist Drive"},
      {&FxValues::dist_tone, "Dist Tone"},           {&FxValues::dist_mix, "Dist Mix"},
      {&FxValues::chorus_rate, "Chorus Rate"},       {&FxValues::chorus_depth, "Chorus Depth"},
      {&FxValues::chorus_mix, "Chorus Mix"},         {&FxValues::flanger_rate, "Flanger Rate"},
      {&FxValues::flanger_depth, "Flanger Depth"},   {&FxValues::flanger_fb, "Flanger Feedback"},
      {&FxValues::flanger_mix, "Flanger Mix"},       {&FxValues::delay_time, "Delay Time"},
      {&FxValues::delay_fb, "Delay Feedback"},       {&FxValues::delay_mix, "Delay Mix"},
      {&FxValues::reverb_size, "Reverb Size"},       {&FxValues::reverb_damp, "Reverb Damp"},
      {&FxValues::reverb_mix, "Reverb Mix"},         {&FxValues::eq_lgain, "EQ Low Gain"},
      {&FxValues::eq_mfreq, "EQ Mid Freq"},          {&FxValues::eq_mgain, "EQ Mid Gain"},
      {&FxValues::eq_hgain, "EQ High Gain"},
  };
  FxValues v;
  for (uint8_t t = 0; t < kFxModTargetCount; ++t) {
    // Addresses are compared rather than values, since two different fields could hold the same
    // default.
    EXPECT_EQ(fx_mod_field(v, t), &(v.*cases[t].field)) << int(t);
    EXPECT_EQ(fx.mod_target_param(t).name(), cases[t].param) << int(t);
  }
  // The targets run from 0 to 22, so 23 is the first number past them and 255 the largest a
  // uint8_t holds.
  EXPECT_EQ(fx_mod_field(v, 23), nullptr);
  EXPECT_EQ(fx_mod_field(v, 255), nullptr);
}

TEST(FxModulation, OnlyNonZeroOffsetsReplaceValues) {
  const FxParams fx = make_params();
  FxValues v;
  v.filter_mix = 0.5f;
  v.reverb_mix = 0.9f;
  v.delay_mix = 0.25f;
  std::array<float, kFxModTargetCount> offsets{};
  offsets[2] = 0.1f;    // Filter Mix, a 0..1 range: 0.5 -> 0.6
  offsets[18] = 0.5f;   // Reverb Mix: clamped at the top of its range
  const FxValues before = v;
  apply_fx_modulation(v, fx, offsets);
  EXPECT_NEAR(v.filter_mix, 0.6f, 1e-6f);
  EXPECT_EQ(v.reverb_mix, 1.0f);
  EXPECT_EQ(v.delay_mix, 0.25f);
  // With the two modulated fields put back, comparing the whole struct shows that the zero offsets
  // changed no other field.
  v.filter_mix = before.filter_mix;
  v.reverb_mix = before.reverb_mix;
  EXPECT_EQ(v, before);
}

}  // namespace
}  // namespace dravik
