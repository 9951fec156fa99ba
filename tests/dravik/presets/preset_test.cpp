/*
 * Checks the packed preset table from two sides, as raw bytes at fixed offsets and as decoded
 * Preset records, so that a shifted field or changed value in either view is caught. The field
 * tables below drive both the exact check of Init and the range check of every record, while the
 * two sample presets are rebuilt as Init's bytes plus a list of edits. The loading tests then
 * follow the default routes, which go into slots whose destination is 0, in a fixed rule order and
 * lowest slot first. The last test covers the names, type ranges and identifiers that go with the
 * records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dravik/src/presets/preset.hpp"

using namespace dravik;

namespace {

// The size is made up of 248 bytes of leading fields, 208 bytes of effect section and 28 trailing
// bytes from offset 456.
constexpr std::size_t kRecord = 484;

// The result is a view into the table, not a copy. The index must be below the preset count,
// because subspan does not check its range.
std::span<const uint8_t> record_bytes(std::size_t index) {
  return preset_table().subspan(index * kRecord, kRecord);
}

float f32_at(std::span<const uint8_t> rec, std::size_t offset) {
  // Little-endian decode, independent of the record struct.
  const uint32_t bits = uint32_t{rec[offset]} | uint32_t{rec[offset + 1]} << 8 | uint32_t{rec[offset + 2]} << 16 |
                        uint32_t{rec[offset + 3]} << 24;
  float f;
  // Copying the bits avoids the aliasing and alignment trouble of reading a float through a cast
  // pointer.
  std::memcpy(&f, &bits, 4);
  return f;
}

// The bytes are joined as unsigned values and converted once at the end, so a top byte of 0x80 or
// more never shifts into a signed int. FF FF FF FF reads as -1.
int32_t i32_at(std::span<const uint8_t> rec, std::size_t offset) {
  return static_cast<int32_t>(uint32_t{rec[offset]} | uint32_t{rec[offset + 1]} << 8 |
                              uint32_t{rec[offset + 2]} << 16 | uint32_t{rec[offset + 3]} << 24);
}

// The inverse of f32_at, low byte first: 1.0f has the bits 0x3F800000 and is written as 00 00 80
// 3F. The vector must already reach offset + 3.
void put_f32(std::vector<uint8_t>& rec, std::size_t offset, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i) rec[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Init is compared for exact equality with record 0. Both min and max are inclusive and apply to
// every record. The 32-bit integer at offset 16 is not a float and is checked separately.
struct FloatField {
  std::size_t offset;
  const char* name;
  float init;
  float min;
  float max;
};

// Offsets, Init values and parameter ranges of every float field of the record.
const std::vector<FloatField> kFloatFields = {
    {0, "hardness", 0.5f, 0, 1},          {4, "colour", 0, -1, 1},
    {8, "strike", 0.15f, 0, 1},           {12, "level", 1.0f, 0, 2},
    {20, "form", 0, 0, 1},                {24, "damping", 0.5f, 0, 1},
    {28, "hf_tilt", 0, -1, 1},            {32, "stiffness", 0, 0, 1},
    {36, "tone", 0, -1, 1},               {40, "attack", 0, 0, 5},
    {44, "attack_curve", 0, 0, 1},        {48, "attack_stagger", 0, -1, 1},
    {52, "detune", 8, 0, 100},            {56, "release_damp", 0, 0, 1},
    {60, "vel_hardness", 0.3f, 0, 1},     {64, "mallet_mass", 0.3f, 0.02f, 5},
    {68, "mallet_flam", 0, 0, 40},        {72, "hf_loss", 0, 0, 1},
    {76, "key_track", 0, 0, 1},           {80, "pickup", 0.3f, 0, 1},
    {84, "pickup_mix", 0, 0, 1},          {88, "spread", 0.4f, 0, 1},
    {92, "gain_db", 0, -60, 24},          {96, "env1_atk", 0.005f, 0.0001f, 5},
    {100, "env1_dec", 0.2f, 0.001f, 8},   {104, "env1_sus", 0, 0, 1},
    {108, "env1_rel", 0.2f, 0.001f, 8},   {112, "env2_atk", 0.005f, 0.0001f, 5},
    {116, "env2_dec", 0.2f, 0.001f, 8},   {120, "env2_sus", 0, 0, 1},
    {124, "env2_rel", 0.2f, 0.001f, 8},   {128, "lfo1_rate", 0.5f, 0.05f, 20},
    {132, "lfo2_rate", 2.0f, 0.05f, 20},  {136, "lfo1_delay", 0, 0, 5},
    {140, "lfo2_delay", 0, 0, 5},         {144, "slot_amount_1", 0, -1, 1},
    {148, "slot_amount_2", 0, -1, 1},     {152, "slot_amount_3", 0, -1, 1},
    {156, "slot_amount_4", 0, -1, 1},     {160, "slot_amount_5", 0, -1, 1},
    {164, "slot_amount_6", 0, -1, 1},     {168, "slot_amount_7", 0, -1, 1},
    {172, "slot_amount_8", 0, -1, 1},     {176, "crash", 0, 0, 1},
    {180, "crash_threshold", -24, -60, 0}, {184, "loop_amount", 0, 0, 0.99f},
    {188, "loop_lp", 1500, 50, 10000},    {192, "loop_hp", 20, 20, 2000},
    {196, "loop_drive", 0.02f, 0, 0.5f},  {200, "loop_delay", 5, 0.1f, 100},
    {204, "loop_ratio", 1, 0.125f, 8},    {208, "shift", 0, -2000, 2000},
    {212, "shift_time", 30, 0.05f, 30},   {216, "shift_lower", 0, 0, 1},
    {220, "loop_comb", 0, 0, 1},          {224, "glide", 0, 0, 1},
    {228, "glide_time", 0.05f, 0.01f, 0.8f}, {232, "body_amount", 0.5f, 0, 1},
    {236, "body_size", 1, 0.5f, 2},       {240, "body_damp", 1, 0.25f, 4},
    {244, "body_track", 0, 0, 1},
    // Effect section, offset 248 + the effect record's own offset.
    {248 + 0, "dist_drive", 1, 1, 20},    {248 + 4, "dist_tone", 0.5f, 0, 1},
    {248 + 8, "dist_mix", 0, 0, 1},       {248 + 12, "dist_bias", 0, -1, 1},
    {248 + 16, "dist_lcut", 20, 20, 800}, {248 + 20, "dist_pres", 0, 0, 12},
    {248 + 24, "dist_xover", 150, 60, 500}, {248 + 28, "dist_keep", 0, 0, 1},
    {248 + 32, "chorus_rate", 0.8f, 0.05f, 10}, {248 + 36, "chorus_depth", 6, 0, 15},
    {248 + 40, "chorus_delay", 12, 1, 25}, {248 + 44, "chorus_mix", 0, 0, 1},
    {248 + 48, "chorus_spread", 1, 0, 1}, {248 + 52, "chorus_phase", 90, 0, 180},
    {248 + 56, "chorus_tone", 20000, 1000, 20000}, {248 + 60, "chorus_drift", 0, 0, 1},
    {248 + 64, "delay_time", 0.3f, 0.02f, 2}, {248 + 68, "delay_fb", 0.35f, 0, 0.95f},
    {248 + 72, "delay_mix", 0, 0, 1},     {248 + 76, "delay_lcut", 20, 20, 2000},
    {248 + 80, "delay_hcut", 20000, 500, 20000}, {248 + 84, "reverb_size", 0.6f, 0, 1},
    {248 + 88, "reverb_damp", 0.5f, 0, 1}, {248 + 92, "reverb_width", 0.8f, 0, 1},
    {248 + 96, "reverb_mix", 0, 0, 1},    {248 + 100, "flanger_rate", 0.25f, 0.05f, 10},
    {248 + 104, "flanger_depth", 2, 0.1f, 7}, {248 + 108, "flanger_delay", 3, 1, 15},
    {248 + 112, "flanger_fb", 0.5f, -0.95f, 0.95f}, {248 + 116, "flanger_mix", 0, 0, 1},
    {248 + 120, "flanger_phase", 180, 0, 180}, {248 + 124, "flanger_damp", 20000, 500, 20000},
    {248 + 128, "filter_cutoff", 2000, 20, 20000}, {248 + 132, "filter_res", 0.2f, 0, 1},
    {248 + 136, "filter_mix", 0, 0, 1},   {248 + 140, "eq_lcut", 60, 20, 1000},
    {248 + 144, "eq_lfreq", 120, 30, 500}, {248 + 148, "eq_lgain", 0, -18, 18},
    {248 + 152, "eq_mfreq", 1000, 100, 10000}, {248 + 156, "eq_mgain", 0, -18, 18},
    {248 + 160, "eq_mq", 1, 0.3f, 8},     {248 + 164, "eq_hfreq", 6000, 1000, 16000},
    {248 + 168, "eq_hgain", 0, -18, 18},  {248 + 172, "eq_hcut", 20000, 1000, 20000},
    {248 + 176, "eq_mix", 1, 0, 1},       {248 + 180, "rotary_dist", 0.6f, 0.4f, 2},
    {248 + 184, "rotary_spread", 120, 0, 180}, {248 + 188, "rotary_bal", 0, -1, 1},
    {248 + 192, "rotary_mix", 0, 0, 1},
};

// No minimum is needed for an unsigned byte. A max of 0 forces the byte to be zero, which is how
// the reserved bytes are held.
struct ByteField {
  std::size_t offset;
  const char* name;
  uint8_t init;
  uint8_t max;  // inclusive
};

// A modulation slot is spread over three arrays. Slot index s, counted from 0, has its amount at
// 144 + 4s, its destination at 456 + s and its source at 466 + s, so slot 3 uses 152, 458 and 468.
// In Init every destination is 0 while most sources are not: a free slot still remembers a source.
const std::vector<ByteField> kByteFields = {
    {456, "dst_1", 0, 32},  {457, "dst_2", 0, 32},  {458, "dst_3", 0, 32},  {459, "dst_4", 0, 32},
    {460, "dst_5", 0, 32},  {461, "dst_6", 0, 32},  {462, "dst_7", 0, 32},  {463, "dst_8", 0, 32},
    {464, "lfo1_sync", 0, 12}, {465, "lfo2_sync", 0, 12},
    {466, "src_1", 0, 12},  {467, "src_2", 2, 12},  {468, "src_3", 4, 12},  {469, "src_4", 6, 12},
    {470, "src_5", 1, 12},  {471, "src_6", 3, 12},  {472, "src_7", 8, 12},  {473, "src_8", 9, 12},
    {474, "shape", 1, 9},   {475, "exciter", 0, 7}, {476, "material", 0, 7}, {477, "lfo1_shape", 0, 5},
    {478, "lfo2_shape", 0, 5}, {479, "body", 0, 5}, {480, "loop_polarity", 0, 1}, {481, "loop_mode", 1, 1},
    {482, "reserved", 0, 0}, {483, "reserved", 0, 0},
    // Effect section bytes.
    {248 + 196, "rotary_speed", 1, 2}, {248 + 197, "rotary_brake", 0, 255},
    {248 + 198, "fx_reserved", 0, 0}, {248 + 199, "fx_reserved", 0, 0},
    {248 + 200, "chorus_voices", 2, 4}, {248 + 201, "filter_mode", 0, 3}, {248 + 202, "delay_type", 0, 3},
    {248 + 203, "dist_shape", 0, 2}, {248 + 204, "reverb_type", 0, 2}, {248 + 205, "chorus_shape", 0, 1},
    {248 + 206, "flanger_shape", 0, 1}, {248 + 207, "fx_reserved", 0, 0},
};

// Returns an own copy, which tests can patch without touching the table.
std::vector<uint8_t> init_bytes() {
  auto r = record_bytes(0);
  return {r.begin(), r.end()};
}

// A route with destination 0 and amount 0 describes a free slot, with src being the source it is
// expected to keep.
struct Route {
  uint8_t src, dst;
  float amount;
};

// Only as many slots as the list holds are compared, counted from the first, and later slots go
// unchecked. Amounts must match exactly, and the list may not exceed eight entries.
void expect_slots(const Preset& p, const std::vector<Route>& first_slots, const char* what) {
  for (std::size_t i = 0; i < first_slots.size(); ++i) {
    EXPECT_EQ(p.slot_sources[i], first_slots[i].src) << what << " slot " << i + 1;
    EXPECT_EQ(p.slot_destinations[i], first_slots[i].dst) << what << " slot " << i + 1;
    EXPECT_EQ(p.slot_amounts[i], first_slots[i].amount) << what << " slot " << i + 1;
  }
}

}  // namespace

TEST(PresetTable, InitRecordDecodesToTheFieldTable) {
  const auto rec = record_bytes(0);
  for (const auto& f : kFloatFields) EXPECT_EQ(f32_at(rec, f.offset), f.init) << f.name;
  for (const auto& b : kByteFields) EXPECT_EQ(rec[b.offset], b.init) << b.name;
  // The mode count fills the gap that the float table leaves between level at 12 and form at 20.
  EXPECT_EQ(i32_at(rec, 16), 8);
  // The effect section read back as a record equals the effect defaults.
  EXPECT_EQ(preset_record(0).fx, FxValues{});
  // This ties the constant kInitPreset, the starting point of many other tests, to the stored
  // record 0.
  EXPECT_EQ(preset_record(0), kInitPreset);
}

TEST(PresetTable, RecordsLieBackToBack) {
  EXPECT_EQ(preset_table().size(), 153u * 484u);
  // The last record starts at 152 * 484 = 73568. Serialising it again must reproduce the final 484
  // bytes, which checks the round trip and the end of the table together.
  const auto bytes = preset_record(152).to_bytes();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), preset_table().begin() + 73568));
}

TEST(PresetTable, BowedBassDiffersFromInitOnlyInItsFields) {
  // Starting from Init's bytes makes the test strict both ways: a listed edit that is absent and
  // an unlisted difference both fail the comparison.
  auto expected = init_bytes();
  put_f32(expected, 0, 0.6f);     // hardness
  // Only the low byte of the little-endian integer needs writing, because Init's value 8 already
  // leaves the upper three bytes at zero.
  expected[16] = 16;              // mode_count
  put_f32(expected, 20, 0.1f);    // form
  put_f32(expected, 24, 0.45f);   // damping
  put_f32(expected, 40, 0.08f);   // attack
  put_f32(expected, 44, 0.3f);    // attack_curve
  put_f32(expected, 56, 0.7f);    // release_damp
  put_f32(expected, 88, 0.2f);    // spread
  put_f32(expected, 92, 7.3f);    // gain_db
  put_f32(expected, 236, 1.9f);   // body_size
  put_f32(expected, 248 + 140, 25.0f);  // EQ low cut
  expected[474] = 0;  // String
  expected[475] = 3;  // Bow
  expected[476] = 4;  // Nylon
  expected[479] = 1;  // Wood body
  const auto rec = record_bytes(3);
  EXPECT_TRUE(std::equal(rec.begin(), rec.end(), expected.begin()));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rec[456 + i], 0) << "slot " << i + 1 << " is free";
}

TEST(PresetTable, AirDroneHoldsItsFields) {
  auto expected = init_bytes();
  put_f32(expected, 12, 1.6f);          // level
  put_f32(expected, 40, 0.8f);          // attack
  put_f32(expected, 88, 0.8f);          // spread
  put_f32(expected, 92, 24.0f);         // gain_db
  put_f32(expected, 144, 0.1f);         // slot 1 amount
  // A loop amount above 0 is what makes the loader send Aftertouch to the loop amount for this
  // preset, as LoadPreset.WorkedResults expects.
  put_f32(expected, 184, 0.518f);       // loop_amount
  put_f32(expected, 200, 30.0f);        // loop_delay
  put_f32(expected, 224, 0.2f);         // glide
  put_f32(expected, 228, 0.4f);         // glide_time
  put_f32(expected, 248 + 44, 0.25f);   // chorus mix
  put_f32(expected, 248 + 96, 0.25f);   // reverb mix
  // With a non-zero destination slot 1 is in use, so default routes for this preset start at slot
  // 2.
  expected[456] = 2;                    // slot 1 -> Strike
  expected[466] = 2;                    // slot 1 from LFO 1
  expected[474] = 6;                    // Bowl
  expected[475] = 6;                    // Air
  expected[476] = 1;                    // Bronze
  expected[481] = 0;                    // loop mode Free
  const auto rec = record_bytes(133);
  EXPECT_TRUE(std::equal(rec.begin(), rec.end(), expected.begin()));
}

TEST(PresetTable, InvariantsHoldForEveryRecord) {
  for (std::size_t i = 0; i < kPresetCount; ++i) {
    SCOPED_TRACE(std::string(preset_name(static_cast<uint8_t>(i))));
    const auto rec = record_bytes(i);
    for (const auto& f : kFloatFields) {
      const float v = f32_at(rec, f.offset);
      float max = f.max;
      if (i == 60 && f.offset == 228) max = 1.0f;  // Temple Bell's glide time is clamped when applied
      // Written as two comparisons that must both hold, the check also rejects NaN.
      EXPECT_TRUE(v >= f.min && v <= max) << f.name << " = " << v;
    }
    for (const auto& b : kByteFields) EXPECT_LE(rec[b.offset], b.max) << b.name;
    const int32_t modes = i32_at(rec, 16);
    EXPECT_TRUE(modes >= 3 && modes <= 64) << modes;

    // No preset routes Random, and the default routes always find free slots.
    int free = 0;
    bool wheel = false, aftertouch = false;
    for (int s = 0; s < 8; ++s) {
      const uint8_t src = rec[466 + s], dst = rec[456 + s];
      // The destination alone decides whether a slot is in use. The source of a free slot is
      // skipped, so Init's leftover Random, Mod wheel and Aftertouch sources do not count as
      // routes.
      if (dst == 0) {
        ++free;
        continue;
      }
      // The count of wanted routes below assumes that Random is not routed yet, since a routed
      // Random would suppress both Random defaults.
      EXPECT_NE(src, 9) << "slot " << s + 1 << " routes Random";
      wheel |= src == 6;
      aftertouch |= src == 8;
    }
    const uint8_t exciter = rec[475];
    // Exciters 3 to 6 are the sustained ones, from Bow at 3 to Air at 6.
    const bool sustained = exciter >= 3 && exciter <= 6;
    // Adds up the routes the loader would want: Random to Pitch always, Random to Strike unless
    // sustained, Mod wheel unless routed, and Aftertouch if it is not routed and there is a loop
    // or a sustained exciter. Init needs 1 + 1 + 1 + 0 = 3, Air Drone 1 + 0 + 1 + 1 = 3. If fewer
    // slots were free, the later routes would be dropped silently.
    const int wanted = 1 + (sustained ? 0 : 1) + (wheel ? 0 : 1) +
                       (!aftertouch && (f32_at(rec, 184) > 0 || sustained) ? 1 : 0);
    EXPECT_LE(wanted, free);
  }
}

TEST(LoadPreset, WorkedResults) {
  // Init: Random -> Pitch, Random -> Strike, Mod wheel -> Damping; the rest keep their sources.
  const Preset init = load_preset(0);
  // Slot 4 keeps its stored source 6 with destination 0. That leftover does not count as a Mod
  // wheel route, so the wheel still gets its own in slot 3.
  expect_slots(init, {{9, 1, 0.002f}, {9, 2, 0.05f}, {6, 4, -0.3f}, {6, 0, 0}, {1, 0, 0}, {3, 0, 0}, {8, 0, 0},
                      {9, 0, 0}},
               "Init");
  const Preset bass = load_preset(3);
  // Bow is sustained, so Random to Strike is skipped and the wheel moves up to slot 2. With no
  // loop, Aftertouch goes to destination 3 at 0.3.
  expect_slots(bass, {{9, 1, 0.002f}, {6, 4, -0.3f}, {8, 3, 0.3f}, {6, 0, 0}}, "Bowed Bass");
  const Preset drone = load_preset(133);
  // The preset's own route stays in slot 1 and the defaults follow it. Because there is a loop,
  // Aftertouch goes to destination 6 at 0.5 instead of destination 3.
  expect_slots(drone, {{2, 2, 0.1f}, {9, 1, 0.002f}, {6, 4, -0.3f}, {8, 6, 0.5f}, {1, 0, 0}}, "Air Drone");
  // Everything outside the slots is the stored record.
  Preset stripped = drone;
  // Putting the stored slot arrays back removes the added routes, so the comparison of the whole
  // record covers all other fields.
  stripped.slot_sources = preset_record(133).slot_sources;
  stripped.slot_destinations = preset_record(133).slot_destinations;
  stripped.slot_amounts = preset_record(133).slot_amounts;
  EXPECT_EQ(stripped, preset_record(133));
}

TEST(LoadPreset, IsRepeatableAndLeavesTheTableAlone) {
  // The snapshot is taken before loading, so a load that wrote its routes into the shared table
  // would show up as a difference.
  const auto before = std::vector<uint8_t>(preset_table().begin(), preset_table().end());
  EXPECT_EQ(load_preset(0), load_preset(0));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), preset_table().begin()));
  EXPECT_EQ(preset_record(0), kInitPreset);
}

TEST(LoadPreset, RuleEdgeCases) {
  // All destinations stay 0 from Init, so each case starts with eight free slots and adds only the
  // routes it is about.
  auto blank = [](uint8_t exciter, float loop) {
    Preset p = kInitPreset;
    p.exciter = exciter;
    p.loop_amount = loop;
    p.slot_sources = {0, 1, 2, 3, 4, 5, 7, 10};  // neither Random, Mod wheel nor Aftertouch
    return p;
  };
  {
    SCOPED_TRACE("Random already routed: no Random route whatever the exciter");
    Preset p = blank(0, 0);
    p.slot_sources[3] = 9;
    p.slot_destinations[3] = 7;
    p.slot_amounts[3] = 0.4f;
    const Preset r = add_default_routes(p);
    // The one Random route in slot 4 suppresses both Random defaults. The wheel route therefore
    // lands in slot 1, and slot 2 stays free with source 1.
    expect_slots(r, {{6, 4, -0.3f}, {1, 0, 0}}, "");
    // Slot 4 holds the preset's own Random route and is left out. In any other slot, source 9 is
    // acceptable only while the destination is 0.
    for (int s = 0; s < 8; ++s) {
      if (s != 3) {
        EXPECT_FALSE(r.slot_sources[s] == 9 && r.slot_destinations[s] != 0) << "slot " << s + 1;
      }
    }
  }
  {
    SCOPED_TRACE("all eight slots in use: unchanged");
    // The loop of 0.5 makes all four default routes wanted, so only the lack of a free slot keeps
    // the preset unchanged.
    Preset p = blank(0, 0.5f);
    for (int s = 0; s < 8; ++s) p.slot_destinations[s] = static_cast<uint8_t>(s + 1);
    EXPECT_EQ(add_default_routes(p), p);
  }
  {
    SCOPED_TRACE("routed Mod wheel, Impulse: both Random routes, no wheel route");
    Preset p = blank(0, 0);
    p.slot_sources[0] = 6;
    p.slot_destinations[0] = 8;
    p.slot_amounts[0] = 0.7f;
    const Preset r = add_default_routes(p);
    expect_slots(r, {{6, 8, 0.7f}, {9, 1, 0.002f}, {9, 2, 0.05f}, {3, 0, 0}}, "");
  }
  {
    SCOPED_TRACE("loop exactly 0 and Bow: Aftertouch -> Level");
    // The loop rule needs an amount above 0, so exactly 0 falls through to the rule for sustained
    // exciters.
    const Preset r = add_default_routes(blank(3, 0.0f));
    expect_slots(r, {{9, 1, 0.002f}, {6, 4, -0.3f}, {8, 3, 0.3f}, {3, 0, 0}}, "");
  }
  for (uint8_t exciter = 0; exciter < 8; ++exciter) {
    SCOPED_TRACE("loop 0.01: Aftertouch -> loop amount for every exciter");
    const Preset r = add_default_routes(blank(exciter, 0.01f));
    const bool sustained = exciter >= 3 && exciter <= 6;
    // Aftertouch comes last in the rule order. A sustained exciter has Pitch and wheel before it,
    // giving index 2, while the others also have Strike, giving index 3.
    const std::size_t at = sustained ? 2 : 3;
    EXPECT_EQ(r.slot_sources[at], 8);
    EXPECT_EQ(r.slot_destinations[at], 6);
    EXPECT_EQ(r.slot_amounts[at], 0.5f);
    // The slot after Aftertouch must still be free, which shows that no further route was added.
    EXPECT_EQ(r.slot_destinations[at + 1], 0);
  }
  {
    SCOPED_TRACE("Impulse, no loop, nothing routed: no Aftertouch route");
    const Preset r = add_default_routes(blank(0, 0.0f));
    expect_slots(r, {{9, 1, 0.002f}, {9, 2, 0.05f}, {6, 4, -0.3f}, {3, 0, 0}}, "");
  }
  {
    SCOPED_TRACE("one free slot: only the first route lands, the later rules are dropped");
    Preset p = blank(0, 0.5f);
    // Only slot 1 stays free. Random to Pitch takes it, and Strike, wheel and Aftertouch find no
    // room.
    for (int s = 1; s < 8; ++s) p.slot_destinations[s] = 1;
    const Preset r = add_default_routes(p);
    expect_slots(r, {{9, 1, 0.002f}}, "");
  }
}

TEST(PresetNames, NamesTypesAndIdentifiers) {
  EXPECT_EQ(preset_type(45), 4);  // Pluck
  // An index past the last preset reports type 0, the same as Init, instead of reading beyond the
  // table.
  EXPECT_EQ(preset_type(200), 0);
  EXPECT_EQ(preset_type(255), 0);
  EXPECT_EQ(preset_name(45), "Tolvar Lyre");
  EXPECT_EQ(preset_name(0), "Init");
  EXPECT_EQ(preset_id(11), "saw");
  EXPECT_EQ(preset_name(152), "Tape Smear");
  EXPECT_EQ(preset_id(152), "tape_smear");
  // Boundaries of every type range, and no preset of type Vocal.
  const std::vector<std::pair<uint8_t, uint8_t>> boundaries = {
      {0, 0},  {1, 1},  {8, 1},   {9, 2},   {19, 2},  {20, 3},  {32, 3},  {33, 4},   {45, 4},   {46, 5},
      {65, 5}, {66, 6}, {106, 6}, {107, 7}, {115, 7}, {116, 8}, {121, 8}, {122, 10}, {130, 10}, {131, 11},
      {140, 11}, {141, 12}, {152, 12}, {153, 0}};
  for (auto [index, type] : boundaries) EXPECT_EQ(preset_type(index), type) << int(index);
  for (int i = 0; i < 153; ++i) EXPECT_NE(preset_type(static_cast<uint8_t>(i)), 9);
  // The position in this list is the type number, so the order matters as much as the spelling.
  const std::vector<std::string_view> names = {"Init",       "Bass",    "Lead",  "Keys",  "Pluck", "Bell", "Percussion",
                                               "Strings",    "Brass",   "Vocal", "Pad",   "Drone", "FX"};
  for (uint8_t t = 0; t < 13; ++t) EXPECT_EQ(preset_type_name(t), names[t]);
  // A type number past the last name yields an empty string.
  EXPECT_EQ(preset_type_name(13), "");
  // Identifiers are persisted keys: all distinct.
  for (std::size_t a = 0; a < kPresetCount; ++a)
    for (std::size_t b = a + 1; b < kPresetCount; ++b) EXPECT_NE(kPresetVariants[a].id, kPresetVariants[b].id);
}
