// Envelope, LFO, velocity and modulation-slot groups; the slot snapshot and route helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dravik/src/params/env.hpp"
#include "dravik/src/params/lfo.hpp"
#include "dravik/src/params/matrix.hpp"
#include "dravik/src/params/velocity.hpp"
#include "host/param.hpp"

using namespace dravik;

// Checks the parameter groups for envelopes, LFOs, velocity and modulation slots, and the helpers
// that turn their settings into numbers. The group tests build a group from a prefix and defaults,
// then read back names, ranges, texts and the ordered id list. The helper tests pass plain values
// and compare with figures worked out by hand. The slot tests share one encoding: parameter
// indices become snapshot bytes, and the route search reads arrays of such snapshots. Each test
// builds its own objects, so the order they run in does not matter.
TEST(EnvParams, RangesDefaultsAndTexts) {
  EnvParams env("Env 1", 0.005f, 0.2f, 0.0f, 0.2f);
  EXPECT_EQ(env.atk.name(), "Env 1 Attack");
  EXPECT_EQ(env.rel.name(), "Env 1 Release");
  EXPECT_FLOAT_EQ(env.atk.range().min, 0.0001f);
  EXPECT_FLOAT_EQ(env.atk.range().max, 5.0f);
  EXPECT_FLOAT_EQ(env.atk.default_value(), 0.005f);
  EXPECT_EQ(host::param_plain_to_text(env.dec, 0.2f), "0.200 s");
  EXPECT_EQ(host::param_plain_to_text(env.sus, 0.0f), "0.00");
  EXPECT_EQ(env.sus.unit(), "");
  const auto list = env_param_list(env);
  ASSERT_EQ(list.size(), 4u);
  // Ids are compared by position, so reordering the list fails even when the same four entries are
  // present. They are bare, without the "Env 1" prefix.
  const char* ids[] = {"atk", "dec", "sus", "rel"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].id, ids[i]);
    EXPECT_EQ(list[i].group, "");
    EXPECT_EQ(list[i].handle.kind, host::ParamKind::Float);
  }
}

// Sync and delay exist in both forms of the group. lfo_params_new leaves them flagged hidden; each
// lfo_with_ helper offers one of them and returns settings that the other can wrap again.
TEST(LfoParams, BareGroupHidesSyncAndDelayUntilOffered) {
  LfoParams bare(lfo_params_new("LFO 1", 0.5f, 0));
  EXPECT_FALSE(bare.has_sync);
  EXPECT_FALSE(bare.has_delay);
  EXPECT_TRUE(host::param_is_hidden(bare.sync));
  EXPECT_TRUE(host::param_is_hidden(bare.delay));

  LfoParams full(lfo_with_delay(lfo_with_sync(lfo_params_new("LFO 2", 2.0f, 0))));
  EXPECT_TRUE(full.has_sync);
  EXPECT_TRUE(full.has_delay);
  // Zero flags means that offering a parameter clears its hidden mark and sets no other flag.
  EXPECT_EQ(full.sync.flags(), 0u);
  EXPECT_EQ(full.delay.flags(), 0u);
  EXPECT_EQ(full.sync.name(), "LFO 2 Sync");
  EXPECT_EQ(full.delay.name(), "LFO 2 Delay");
  EXPECT_FLOAT_EQ(full.rate.default_value(), 2.0f);
  EXPECT_EQ(host::param_plain_to_text(full.rate, 2.0f), "2.00 Hz");
  EXPECT_EQ(full.delay.definition().smoothing.kind, host::SmoothKind::None);
  EXPECT_EQ(host::param_plain_to_text(full.delay, 0.0f), "0.00 s");
  // Thirteen variants are the off entry plus twelve divisions, the same indices 1 to 12 for which
  // sync_rate_hz gives a rate.
  EXPECT_EQ(full.sync.variant_count(), 13);
  EXPECT_EQ(full.sync.variant_name(0), "Hz");
  EXPECT_EQ(full.sync.variant_id(0), "off");
  EXPECT_EQ(full.sync.variant_id(7), "1_8d");
  EXPECT_EQ(full.shape.variant_name(5), "S&H");
  EXPECT_EQ(full.shape.variant_id(4), "sq");

  // Hidden parameters keep their place and id, so even the bare group lists four entries.
  const auto list = lfo_param_list(bare);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].id, "rate");
  EXPECT_EQ(list[1].id, "shape");
  EXPECT_EQ(list[1].handle.kind, host::ParamKind::Enum);
  EXPECT_EQ(list[2].id, "sync");
  EXPECT_EQ(list[3].id, "delay");
}

TEST(LfoParams, BaseNameDropsEveryTrailingRate) {
  // A group whose name itself ends in " Rate" loses that too.
  LfoParams lfo(lfo_with_sync(lfo_params_new("Wobble Rate", 1.0f, 0)));
  // The sync name is built on this name with each trailing " Rate" cut off: two cuts leave
  // "Wobble", and " Sync" is added to that.
  EXPECT_EQ(lfo.rate.name(), "Wobble Rate Rate");
  EXPECT_EQ(lfo.sync.name(), "Wobble Sync");
}

// The rate is beats per second divided by the division's length in beats. At 120 bpm there are 2
// beats a second, so 4/1 with its 16 beats gives 2 / 16 = 0.125 Hz, and 1/16T with a sixth of a
// beat gives 12 Hz.
TEST(SyncRate, DivisionsAndTempoLimits) {
  struct Case {
    uint8_t division;
    float bpm;
    float hz;
  };
  const std::vector<Case> cases = {
      {5, 120.0f, 2.0f},             // 1/4
      {1, 120.0f, 0.125f},           // 4/1
      {6, 120.0f, 3.0f},             // 1/4T: 2/3 beat
      {7, 120.0f, 2.0f / 0.75f},     // 1/8D
      {11, 120.0f, 12.0f},           // 1/16T
      {12, 120.0f, 16.0f},           // 1/32
      {5, NAN, 2.0f},                // not a number: 120
      {5, INFINITY, 2.0f},           // infinite: 120
      {5, 0.0f, 1.0f / 60.0f},       // clamped to 1
      {5, 5000.0f, 999.0f / 60.0f},  // clamped to 999
  };
  for (const auto& c : cases) {
    const auto hz = sync_rate_hz(c.division, c.bpm);
    // Fatal on purpose: the next check dereferences the optional.
    ASSERT_TRUE(hz.has_value()) << int(c.division) << " at " << c.bpm;
    // The tolerance is relative, so the slowest case near 0.017 Hz is held to the same precision
    // as the fastest near 16.7 Hz.
    EXPECT_NEAR(*hz, c.hz, c.hz * 1e-6f) << int(c.division) << " at " << c.bpm;
  }
  // The neighbours of the valid indices 1 to 12 give no rate: 0 is the off entry and 13 is past
  // the last division.
  EXPECT_FALSE(sync_rate_hz(0, 120.0f).has_value());
  EXPECT_FALSE(sync_rate_hz(13, 120.0f).has_value());
}

TEST(Velocity, ResponseCurve) {
  VelocityParams vel(1.0f);
  EXPECT_EQ(vel.sens.name(), "Vel Sens");
  EXPECT_EQ(vel.curve.name(), "Vel Curve");
  EXPECT_EQ(vel.curve.definition().smoothing.kind, host::SmoothKind::None);
  EXPECT_FLOAT_EQ(velocity_response(vel, 1.5f), 1.0f);
  EXPECT_FLOAT_EQ(velocity_response(vel, -0.2f), 0.0f);
  EXPECT_FLOAT_EQ(velocity_response(vel, 0.5f), 0.5f);
  ASSERT_TRUE(vel.curve.set_plain(1.0f, 0.0f));
  EXPECT_NEAR(velocity_response(vel, 0.5f), std::pow(0.5f, std::pow(2.0f, 1.5f)), 1e-6f);
  ASSERT_TRUE(vel.curve.set_plain(-1.0f, 0.0f));
  EXPECT_NEAR(velocity_response(vel, 0.5f), std::pow(0.5f, std::pow(2.0f, -1.5f)), 1e-6f);

  // Sensitivity sets the floor at 1 - sens: 0.5 still leaves half the level at velocity 0, and 0
  // makes the response 1 at any velocity.
  VelocityParams half(0.5f);
  EXPECT_FLOAT_EQ(velocity_response(half, 0.0f), 0.5f);
  VelocityParams none(0.0f);
  for (float v : {0.0f, 0.3f, 1.0f}) EXPECT_FLOAT_EQ(velocity_response(none, v), 1.0f);
}

// The coefficient is 1 - exp(-1 / (rate * 0.005)), a one-pole step with a time constant of 5 ms.
// 48000 * 0.005 gives the 240 used here, and 96000 gives the 480 further down.
TEST(PedalSmoother, CoefficientAndRateChanges) {
  const float at48k = 1.0f - std::exp(-1.0f / 240.0f);
  EXPECT_FLOAT_EQ(smoothing_coefficient(48000.0f).coefficient, at48k);
  EXPECT_FLOAT_EQ(smoothing_coefficient(44100.0f).coefficient, 1.0f - std::exp(-1.0f / (44100.0f * 0.005f)));
  // Zero, negative and non-finite rates take the 48 kHz coefficient. A positive rate under 1 is
  // treated differently: it is raised to 1 rather than replaced.
  for (float bad : {0.0f, -44100.0f, NAN, INFINITY}) {
    const PedalSmoother s = smoothing_coefficient(bad);
    EXPECT_FLOAT_EQ(s.coefficient, at48k) << bad;
    EXPECT_EQ(s.pedal, 0.0f);
    EXPECT_EQ(s.latch, 0.0f);
  }
  // Below 1 Hz the rate counts as 1.
  EXPECT_FLOAT_EQ(smoothing_coefficient(0.5f).coefficient, 1.0f - std::exp(-1.0f / 0.005f));
  // The fields are coefficient, pedal and latch. A rate change replaces the first alone, so the
  // running pedal state carries on without a jump.
  PedalSmoother s{0.1f, 0.7f, 0.3f};
  set_smoothing_rate(s, 96000.0f);
  EXPECT_FLOAT_EQ(s.coefficient, 1.0f - std::exp(-1.0f / 480.0f));
  EXPECT_EQ(s.pedal, 0.7f);
  EXPECT_EQ(s.latch, 0.3f);
}

// Gain is held as a linear factor but shown and typed in decibels. The range starts at 0.001,
// which is -60 dB, and is skewed so that the middle of the control is the middle of the decibel
// range: (-60 + 24) / 2 = -18 dB.
TEST(GainParam, DecibelRangeAndMidpoint) {
  host::FloatParam gain(gain_param(0.0f, 24.0f));
  EXPECT_EQ(gain.name(), "Gain");
  EXPECT_FLOAT_EQ(gain.default_value(), 1.0f);
  EXPECT_FLOAT_EQ(gain.range().min, 0.001f);
  // With the maximum near 15.85, -18 dB is a gain of 0.126, about 0.00788 of the way up the range;
  // 0.00788 to the power 0.14311 is 0.5.
  EXPECT_NEAR(gain.range().factor, 0.14311f, 1e-4f);
  EXPECT_EQ(gain.definition().smoothing.kind, host::SmoothKind::Logarithmic);
  EXPECT_FLOAT_EQ(gain.definition().smoothing.ms, 50.0f);
  EXPECT_EQ(host::param_plain_to_text(gain, 1.0f), "0.00 dB");
  EXPECT_EQ(host::param_plain_to_text(gain, 0.001f), "-60.00 dB");
  EXPECT_EQ(host::param_plain_to_text(gain, gain.range().max), "24.00 dB");
  const float mid = gain.preview_plain(0.5f);
  EXPECT_NEAR(20.0f * std::log10(mid), -18.0f, 1e-3f);
  const auto typed = host::param_text_to_plain(gain, "-6 dB");
  ASSERT_TRUE(typed.has_value());
  // Typed decibels become 10^(dB / 20): -6 / 20 = -0.3, a gain of about 0.501.
  EXPECT_NEAR(*typed, std::pow(10.0f, -0.3f), 1e-5f);

  // A default of -100 dB becomes exactly 0 rather than 10^-5, hence the exact comparison.
  host::FloatParam silent(gain_param(-100.0f, 24.0f));
  EXPECT_EQ(silent.definition().default_value, 0.0f);
}

TEST(BendRange, IntegerSemitones) {
  host::IntParam bend(bend_range_param());
  EXPECT_EQ(bend.name(), "Bend Range");
  EXPECT_EQ(bend.default_value(), 2);
  EXPECT_EQ(bend.range().min, 0);
  EXPECT_EQ(bend.range().max, 24);
  EXPECT_EQ(host::param_plain_to_text(bend, 2.0f), "2 st");
}

// The arguments are the slot number and the defaults for source, destination and amount. Via and
// bypass take no argument and start at none and off.
TEST(ModSlotParams, NamesDefaultsAndList) {
  ModSlotParams slot(5, 3, 7, -0.25f);
  EXPECT_EQ(slot.src.name(), "Mod 5 Src");
  EXPECT_EQ(slot.dst.name(), "Mod 5 Dst");
  EXPECT_EQ(slot.amt.name(), "Mod 5 Amt");
  EXPECT_EQ(slot.via.name(), "Mod 5 Via");
  EXPECT_EQ(slot.flip.name(), "Mod 5 Flip");
  EXPECT_EQ(slot.byp.name(), "Mod 5 Bypass");
  EXPECT_EQ(slot.src.default_value(), 3);
  EXPECT_EQ(slot.dst.default_value(), 7);
  EXPECT_FLOAT_EQ(slot.amt.default_value(), -0.25f);
  EXPECT_EQ(host::param_value_text(slot.via), "\u2014");
  EXPECT_FALSE(slot.byp.default_value());
  EXPECT_EQ(slot.dst.variant_count(), 33);
  EXPECT_EQ(slot.dst.variant_name(6), "FeedbackAmount");
  // An id need not follow from its display name, as "loop" for FeedbackAmount shows, so one cannot
  // be derived from the other.
  EXPECT_EQ(slot.dst.variant_id(6), "loop");
  EXPECT_EQ(slot.dst.variant_id(32), "fx_eq_high_gain");
  // Fourteen is the empty entry plus thirteen sources, which puts via index n one above source
  // index n - 1.
  EXPECT_EQ(slot.via.variant_count(), 14);
  EXPECT_EQ(slot.via.variant_id(13), "ped_l");
  EXPECT_EQ(slot.amt.unit(), "");
  EXPECT_EQ(slot.amt.flags(), 0u);
  ASSERT_TRUE(slot.dst.set_plain(32));
  EXPECT_EQ(slot.dst.value(), 32);

  const auto list = mod_slot_param_list(slot);
  const std::vector<std::pair<const char*, host::ParamKind>> expected = {
      {"src", host::ParamKind::Enum}, {"dst", host::ParamKind::Enum},  {"amt", host::ParamKind::Float},
      {"via", host::ParamKind::Enum}, {"flip", host::ParamKind::Bool}, {"byp", host::ParamKind::Bool}};
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].id, expected[i].first);
    EXPECT_EQ(list[i].handle.kind, expected[i].second);
  }
}

// The snapshot stores via as a source index: the parameter's 0 for none becomes 255, and n becomes
// n - 1, so 7 gives 6, the mod wheel. Source and destination indices pass through unchanged.
TEST(SlotSnapshot, EncodesEverySlotField) {
  ModSlotParams slot(1, 0, 0, 0.0f);
  const SlotSnapshot fresh = read_slot_snapshot(slot);
  EXPECT_EQ(fresh.destination, 0);
  EXPECT_EQ(fresh.via, 255);
  EXPECT_EQ(fresh.source, 0);
  EXPECT_FALSE(fresh.flip);
  EXPECT_FALSE(fresh.bypass);

  struct Case {
    int via;
    uint8_t expected;
  };
  for (const Case& c : {Case{0, 255}, Case{1, 0}, Case{7, 6}, Case{13, 12}}) {
    ASSERT_TRUE(slot.via.set_plain(c.via));
    EXPECT_EQ(read_slot_snapshot(slot).via, c.expected) << c.via;
  }
  ASSERT_TRUE(slot.src.set_plain(12));
  ASSERT_TRUE(slot.dst.set_plain(31));
  ASSERT_TRUE(slot.amt.set_plain(-0.37f, 48000.0f));  // the plain value, not the smoothed one
  ASSERT_TRUE(slot.flip.set_plain(true));
  ASSERT_TRUE(slot.byp.set_plain(true));
  const SlotSnapshot s = read_slot_snapshot(slot);
  EXPECT_EQ(s.source, 12);
  EXPECT_EQ(s.destination, 31);
  EXPECT_FLOAT_EQ(s.amount, -0.37f);
  EXPECT_TRUE(s.flip);
  EXPECT_TRUE(s.bypass);
}

// The search takes the sources in the order given and, for each, destinations from 1 up, and
// returns the first pair that no slot holds. Destination 0 marks a free slot, so zeroed slots do
// not count as routes from source 0.
TEST(RouteHelpers, FirstUnroutedPair) {
  SlotSnapshots slots{};
  std::vector<uint8_t> all;
  for (uint8_t s = 0; s < 13; ++s) all.push_back(s);
  auto pair = first_unrouted_pair(all, slots);
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(pair->source, 0);
  EXPECT_EQ(pair->destination, 1);

  // Random routed to Pitch and Strike (the second one bypassed) leaves Level first.
  slots[0] = {0.002f, 1, 255, 9, false, false};
  slots[1] = {0.05f, 2, 255, 9, false, true};
  // A free slot holding Random never blocks.
  slots[2] = {0.5f, 0, 255, 9, false, false};
  // The braced slots above run amount, destination, via, source, flip, bypass, so the 9 in fourth
  // place is the source searched for here.
  const uint8_t random[] = {9};
  pair = first_unrouted_pair(random, slots);
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(pair->source, 9);
  EXPECT_EQ(pair->destination, 3);

  EXPECT_FALSE(first_unrouted_pair({}, slots).has_value());

  // The cursor continues where it stopped.
  UnroutedCursor cursor{0, 33, 9};
  EXPECT_EQ(next_unrouted_destination(cursor, slots)->destination, 3);
  EXPECT_EQ(next_unrouted_destination(cursor, slots)->destination, 4);
  // The second cursor field is an exclusive end: starting at 32 with end 33 yields 32 once and
  // then nothing.
  UnroutedCursor tail{32, 33, 9};
  EXPECT_EQ(next_unrouted_destination(tail, slots)->destination, 32);
  EXPECT_FALSE(next_unrouted_destination(tail, slots).has_value());
}

// The two helpers count differently: via_short_name takes the parameter index, where 0 is none,
// and mod_source_name the source index. The mod wheel is therefore 7 in the first and 6 in the
// second. One past the last entry gives an empty text in both.
TEST(RouteHelpers, ShortAndDisplayNames) {
  EXPECT_EQ(via_short_name(0), "\u2014");
  EXPECT_EQ(via_short_name(7), "\u00d7 MW");
  EXPECT_EQ(via_short_name(1), "\u00d7 E1");
  EXPECT_EQ(via_short_name(13), "\u00d7 PL");
  EXPECT_EQ(via_short_name(14), "");
  const char* names[] = {"Env 1",      "Env 2",      "LFO 1",  "LFO 2",  "Velocity", "Key track",  "Mod wheel",
                         "Pitch bend", "Aftertouch", "Random", "Breath", "Pedal",    "Pedal latch"};
  for (uint8_t i = 0; i < 13; ++i) EXPECT_EQ(mod_source_name(i), names[i]);
  EXPECT_EQ(mod_source_name(13), "");
}
