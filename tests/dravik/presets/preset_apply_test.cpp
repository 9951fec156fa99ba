// A preset as parameter changes: the list's order and kinds for every factory preset, the values it
// carries, the effect switches it derives, applying it through the host's GUI context, and the
// modified-check against the current parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dravik/src/params/mod_types.hpp"
#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_apply.hpp"
#include "host/gui_context.hpp"
#include "host/param.hpp"
#include "src/params/params.hpp"
#include "src/params/preset_changes.hpp"

using dravik::ParamChange;
using dravik::ParamGesture;
using dravik::ParamMessage;
using dravik::Preset;
using tolvar::TolvarParams;

namespace {

// One recorded context call. The defaulted comparison needs the same parameter object, not just an
// equal one, and exactly the same float.
struct Call {
  char op;  // 'B'egin, 'S'et, 'E'nd
  const host::ParamBase* param;
  float value;
  bool operator==(const Call&) const = default;
};

// Records every gesture and, like the host layer, stores the value it is given.
struct RecordingContext final : host::GuiContext {
  std::vector<Call> calls;
  host::PluginApi plugin_api() const override { return host::PluginApi::Clap; }
  void gui_begin_gesture(const host::ParamHandle& h) override { calls.push_back({'B', h.param, 0.0f}); }
  // The store after the record matters: changes_differ reads the parameters themselves, so without
  // it an applied preset would still look modified.
  void gui_set_normalized(const host::ParamHandle& h, float v) override {
    calls.push_back({'S', h.param, v});
    host::param_set_normalized(h, v, 0.0f);
  }
  void gui_end_gesture(const host::ParamHandle& h) override { calls.push_back({'E', h.param, 0.0f}); }
};

// Applies the list front to back, each entry as a complete gesture of its own.
void apply_all(host::GuiContext& ctx, const std::vector<ParamChange>& changes) {
  for (const ParamChange& c : changes) dravik::apply_param_change(ctx, {ParamGesture::SetOnce, c.normalized, c.handle});
}

// The order the list must have, by parameter identifier.
std::vector<std::string> expected_ids() {
  // 64 voice parameters come first, then 78 for the effects, 48 for the modulation slots and
  // "preset" at the end, 191 in all.
  std::vector<std::string> ids = {
      "exciter",   "hardness",     "colour",         "strike",      "level",        "mode_count",
      "shape",     "form",         "material",       "damping",     "hf_tilt",      "stiffness",
      "tone",      "attack",       "attack_curve",   "attack_stagger", "detune",    "release_damp",
      "vel_hardness", "mallet_mass", "mallet_flam",  "hf_loss",     "key_track",    "spread",
      "pickup",    "pickup_mix",   "gain",           "crash",       "crash_threshold", "loop_amount",
      "loop_lp",   "loop_hp",      "loop_drive",     "loop_polarity", "loop_delay", "loop_ratio",
      "loop_mode", "glide",        "glide_time",     "shift",       "shift_time",   "shift_lower",
      "loop_comb", "env1_atk",     "env1_dec",       "env1_sus",    "env1_rel",     "env2_atk",
      "env2_dec",  "env2_sus",     "env2_rel",       "lfo1_rate",   "lfo1_shape",   "lfo2_rate",
      "lfo2_shape", "lfo1_sync",   "lfo2_sync",      "lfo1_delay",  "lfo2_delay",   "body",
      "body_amount", "body_size",  "body_damp",      "body_track"};
  // The effects' own fields, 9 + 10 + 6 + 5 + 8 + 4 + 10 + 6 = 58. The on switches follow
  // directly, which is why the switch test further down starts reading at index 58.
  const std::vector<std::pair<std::string, std::vector<std::string>>> fx = {
      {"dist", {"drive", "tone", "mix", "shape", "bias", "lcut", "pres", "xover", "keep"}},
      {"chorus", {"rate", "depth", "delay", "mix", "voices", "spread", "shape", "phase", "tone", "drift"}},
      {"delay", {"time", "fb", "mix", "type", "lcut", "hcut"}},
      {"reverb", {"size", "damp", "width", "mix", "type"}},
      {"flanger", {"rate", "depth", "delay", "fb", "mix", "shape", "phase", "damp"}},
      {"filter", {"mode", "cutoff", "res", "mix"}},
      {"eq", {"lcut", "lfreq", "lgain", "mfreq", "mgain", "mq", "hfreq", "hgain", "hcut", "mix"}},
      {"rotary", {"speed", "brake", "dist", "spread", "bal", "mix"}}};
  for (const auto& [effect, fields] : fx)
    for (const auto& f : fields) ids.push_back("fx_" + effect + "_" + f);
  // The switches run in FxKind order, filter first, and not in the order of the field groups
  // above, where dist is first.
  for (const char* e : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"})
    ids.push_back(std::string("fx_") + e + "_on");
  for (int n = 1; n <= 8; ++n) ids.push_back("fx_kind_" + std::to_string(n));
  for (const char* id : {"fx_chorus_sync", "fx_flanger_sync", "fx_delay_sync", "fx_reverb_pre"}) ids.push_back(id);
  // Grouped by slot: mod_src_1, mod_dst_1, mod_amt_1, then mod_src_2 and so on. The via, flip and
  // byp triples start only after all eight slots have had these.
  for (int n = 1; n <= 8; ++n)
    for (const char* f : {"src", "dst", "amt"}) ids.push_back(std::string("mod_") + f + "_" + std::to_string(n));
  for (int n = 1; n <= 8; ++n)
    for (const char* f : {"via", "flip", "byp"}) ids.push_back(std::string("mod_") + f + "_" + std::to_string(n));
  // "preset" has to stay last: other checks read it with back().
  ids.push_back("preset");
  return ids;
}

// Gives each test a fresh parameter set at its defaults, with lookups from parameter to identifier
// and from identifier to handle. The member order counts, since list is filled from params.
struct PresetFixture : ::testing::Test {
  std::shared_ptr<TolvarParams> params = std::make_shared<TolvarParams>();
  std::vector<host::ParamListEntry> list = params->params_list();
  // Points at elements of list, so list must not grow, shrink or be reordered once the constructor
  // has run.
  std::map<const host::ParamBase*, const host::ParamListEntry*> by_param;
  std::map<std::string, host::ParamHandle> by_id;

  PresetFixture() {
    for (const auto& e : list) {
      by_param[e.handle.param] = &e;
      by_id[e.id] = e.handle;
    }
  }
  // A parameter missing from params_list() gets a placeholder name, so the comparison fails with a
  // readable message instead of a null dereference.
  std::string id_of(const ParamChange& c) {
    const auto it = by_param.find(c.handle.param);
    return it == by_param.end() ? "<unlisted>" : it->second->id;
  }
  std::vector<ParamChange> changes(uint8_t index) {
    return tolvar::preset_to_changes(*params, dravik::load_preset(index), index);
  }
  // Returns the first entry with that identifier. If there is none, the test is marked as failed
  // and NAN comes back, which compares unequal to everything, so the caller's check fails too.
  float value_in(const std::vector<ParamChange>& list_, const std::string& id) {
    for (const ParamChange& c : list_)
      if (id_of(c) == id) return c.normalized;
    ADD_FAILURE() << "no entry for " << id;
    return NAN;
  }
  // Reads the value in the parameter's own units and without host modulation. An unknown
  // identifier throws from at().
  float plain(const std::string& id) { return host::param_unmodulated_plain(by_id.at(id)); }
};

}  // namespace

TEST_F(PresetFixture, EveryPresetGives191EntriesInOrderWithMatchingKinds) {
  const std::vector<std::string> want = expected_ids();
  // Checks the expected table itself first, so that a slip there is not mistaken for a wrong
  // change list.
  ASSERT_EQ(want.size(), 191u);
  for (unsigned n = 0; n < dravik::kPresetCount; ++n) {
    const auto list_ = changes(static_cast<uint8_t>(n));
    ASSERT_EQ(list_.size(), tolvar::kPresetChangeCount) << "preset " << n;
    // Keyed by parameter address: a second entry for the same parameter would overwrite the first
    // when the list is applied.
    std::set<const host::ParamBase*> seen;
    for (std::size_t i = 0; i < list_.size(); ++i) {
      const ParamChange& c = list_[i];
      ASSERT_EQ(id_of(c), want[i]) << "preset " << n << " entry " << i;
      // The handle built for the change must have the same kind as the one the parameter set lists
      // for that parameter.
      EXPECT_EQ(c.handle.kind, by_param.at(c.handle.param)->handle.kind) << want[i];
      EXPECT_TRUE(seen.insert(c.handle.param).second) << want[i] << " twice";
      EXPECT_GE(c.normalized, 0.0f) << want[i];
      EXPECT_LE(c.normalized, 1.0f) << want[i];
    }
    // The preset number is spread over 152 steps: preset 0 gives 0, preset 76 gives 0.5 and 152
    // would give 1.
    EXPECT_FLOAT_EQ(list_.back().normalized, static_cast<float>(n) / 152.0f);
  }
}

TEST_F(PresetFixture, ApplyingGivesOneGesturePerEntryAndLeavesNothingModified) {
  RecordingContext ctx;
  // Preset after preset on one parameter set, so each starts from the previous one's values.
  for (unsigned n = 0; n < dravik::kPresetCount; ++n) {
    const auto list_ = changes(static_cast<uint8_t>(n));
    ctx.calls.clear();
    apply_all(ctx, list_);
    // 191 entries make 573 calls. "preset" gets a full gesture here too, because
    // apply_param_change treats all entries alike; leaving its gesture out is the host layer's
    // doing.
    ASSERT_EQ(ctx.calls.size(), 3 * list_.size());
    for (std::size_t i = 0; i < list_.size(); ++i) {
      const host::ParamBase* p = list_[i].handle.param;
      EXPECT_EQ(ctx.calls[3 * i], (Call{'B', p, 0.0f}));
      EXPECT_EQ(ctx.calls[3 * i + 1], (Call{'S', p, list_[i].normalized}));
      EXPECT_EQ(ctx.calls[3 * i + 2], (Call{'E', p, 0.0f}));
    }
    EXPECT_FALSE(dravik::changes_differ(list_)) << "preset " << n;
    // The normalized n / 152 has to come back as exactly n after the parameter turns it into an
    // integer.
    EXPECT_EQ(params->preset.value(), static_cast<int32_t>(n));
  }
}

TEST_F(PresetFixture, InitListValues) {
  const auto l = changes(0);
  EXPECT_EQ(value_in(l, "exciter"), 0.0f);
  EXPECT_FLOAT_EQ(value_in(l, "hardness"), 0.5f);
  // Seven steps above the bottom of a range with 63 steps.
  EXPECT_FLOAT_EQ(value_in(l, "mode_count"), 7.0f / 63.0f);
  // The parameter holds a linear factor while the record holds decibels, so Init's gain is
  // compared as factor 1, which is 0 dB.
  EXPECT_FLOAT_EQ(value_in(l, "gain"), host::float_range_normalize(params->gain.range(), 1.0f));
  for (const char* e : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "rotary"})
    EXPECT_EQ(value_in(l, std::string("fx_") + e + "_on"), 0.0f) << e;
  // The EQ is on because its mix in Init is above 0; the switch test shows it going off once that
  // mix is 0.
  EXPECT_EQ(value_in(l, "fx_eq_on"), 1.0f);
  // The default order 1..8 over the slots' 0..15.
  for (int n = 1; n <= 8; ++n) EXPECT_FLOAT_EQ(value_in(l, "fx_kind_" + std::to_string(n)), n / 15.0f);
  for (const char* id : {"fx_chorus_sync", "fx_flanger_sync", "fx_delay_sync", "fx_reverb_pre"})
    EXPECT_EQ(value_in(l, id), 0.0f) << id;
  // Random -> Pitch 0.002, Random -> Strike 0.05, Mod wheel -> Damping -0.3, then five free slots.
  struct Slot {
    dravik::ModSource src;
    dravik::ModDestination dst;
    float amt;
  };
  using dravik::ModDestination;
  using dravik::ModSource;
  // A free slot has destination None and amount 0 but still names a source, so the source is
  // checked for all eight.
  const Slot want[8] = {{ModSource::Random, ModDestination::Pitch, 0.002f},
                        {ModSource::Random, ModDestination::Strike, 0.05f},
                        {ModSource::ModWheel, ModDestination::Damping, -0.3f},
                        {ModSource::ModWheel, ModDestination::None, 0.0f},
                        {ModSource::Env2, ModDestination::None, 0.0f},
                        {ModSource::Lfo2, ModDestination::None, 0.0f},
                        {ModSource::Aftertouch, ModDestination::None, 0.0f},
                        {ModSource::Random, ModDestination::None, 0.0f}};
  for (int n = 1; n <= 8; ++n) {
    const std::string k = std::to_string(n);
    // Sources are spread over 12 steps and destinations over 32. Amounts run from -1 to 1 and are
    // moved to 0..1, so -0.3 becomes 0.35 and a free slot's 0 becomes 0.5.
    EXPECT_FLOAT_EQ(value_in(l, "mod_src_" + k), static_cast<float>(want[n - 1].src) / 12.0f) << n;
    EXPECT_FLOAT_EQ(value_in(l, "mod_dst_" + k), static_cast<float>(want[n - 1].dst) / 32.0f) << n;
    EXPECT_FLOAT_EQ(value_in(l, "mod_amt_" + k), (want[n - 1].amt + 1.0f) / 2.0f) << n;
    EXPECT_EQ(value_in(l, "mod_via_" + k), 0.0f);
    EXPECT_EQ(value_in(l, "mod_flip_" + k), 0.0f);
    EXPECT_EQ(value_in(l, "mod_byp_" + k), 0.0f);
  }
  EXPECT_EQ(l.back().normalized, 0.0f);
  // A fresh parameter set already holds Init.
  EXPECT_FALSE(dravik::changes_differ(l));
}

// Every record field reaches the parameter of the same name: a record whose fields all differ from
// each other and from Init is applied, and each parameter's plain value is read back.
TEST_F(PresetFixture, EachFieldReachesItsOwnParameter) {
  // Starts from Init so that fields not set below, if there are any, still hold usable values.
  Preset r = dravik::kInitPreset;
  // Pairs each identifier with a pointer into r. The macros build both from one name, so F(tone)
  // gives "tone" and &r.tone, and FX(dist_tone) gives "fx_dist_tone" and &r.fx.dist_tone. The
  // envelopes are arrays and are written out by hand.
  std::vector<std::pair<std::string, float*>> floats = {
#define F(x) {#x, &r.x}
#define FX(x) {"fx_" #x, &r.fx.x}
      F(hardness), F(colour), F(strike), F(level), F(form), F(damping), F(hf_tilt), F(stiffness), F(tone), F(attack),
      F(attack_curve), F(attack_stagger), F(detune), F(release_damp), F(vel_hardness), F(mallet_mass), F(mallet_flam),
      F(hf_loss), F(key_track), F(pickup), F(pickup_mix), F(spread), F(lfo1_rate), F(lfo2_rate), F(lfo1_delay),
      F(lfo2_delay), F(crash), F(crash_threshold), F(loop_amount), F(loop_lp), F(loop_hp), F(loop_drive),
      F(loop_delay), F(loop_ratio), F(shift), F(shift_time), F(shift_lower), F(loop_comb), F(glide), F(glide_time),
      F(body_amount), F(body_size), F(body_damp), F(body_track),
      {"env1_atk", &r.env1[0]}, {"env1_dec", &r.env1[1]}, {"env1_sus", &r.env1[2]}, {"env1_rel", &r.env1[3]},
      {"env2_atk", &r.env2[0]}, {"env2_dec", &r.env2[1]}, {"env2_sus", &r.env2[2]}, {"env2_rel", &r.env2[3]},
      FX(dist_drive), FX(dist_tone), FX(dist_mix), FX(dist_bias), FX(dist_lcut), FX(dist_pres), FX(dist_xover),
      FX(dist_keep), FX(chorus_rate), FX(chorus_depth), FX(chorus_delay), FX(chorus_mix), FX(chorus_spread),
      FX(chorus_phase), FX(chorus_tone), FX(chorus_drift), FX(delay_time), FX(delay_fb), FX(delay_mix),
      FX(delay_lcut), FX(delay_hcut), FX(reverb_size), FX(reverb_damp), FX(reverb_width), FX(reverb_mix),
      FX(flanger_rate), FX(flanger_depth), FX(flanger_delay), FX(flanger_fb), FX(flanger_mix), FX(flanger_phase),
      FX(flanger_damp), FX(filter_cutoff), FX(filter_res), FX(filter_mix), FX(eq_lcut), FX(eq_lfreq), FX(eq_lgain),
      FX(eq_mfreq), FX(eq_mgain), FX(eq_mq), FX(eq_hfreq), FX(eq_hgain), FX(eq_hcut), FX(eq_mix), FX(rotary_dist),
      FX(rotary_spread), FX(rotary_bal), FX(rotary_mix)};
  // Byte fields that can take their parameter's plain value directly. The brake, the mode count
  // and the gain are set separately further down.
  std::vector<std::pair<std::string, uint8_t*>> bytes = {
      F(shape), F(exciter), F(material), F(lfo1_shape), F(lfo2_shape), F(lfo1_sync), F(lfo2_sync), F(body),
      F(loop_polarity), F(loop_mode), FX(rotary_speed), FX(chorus_voices), FX(filter_mode), FX(delay_type),
      FX(dist_shape), FX(reverb_type), FX(chorus_shape), FX(flanger_shape)};
#undef F
#undef FX
  // Distinct positions inside each range.
  for (std::size_t i = 0; i < floats.size(); ++i) {
    const host::ParamHandle h = by_id.at(floats[i].first);
    // The first field sits at 0.1 and the last just below 0.9. No two share a position, so two
    // swapped fields of equal range are noticed, and the ends, where a clamped value could look
    // right, are avoided.
    const float at = 0.1f + 0.8f * static_cast<float>(i) / static_cast<float>(floats.size());
    *floats[i].second = host::param_preview_plain(h, at);
  }
  // The highest valid value of each byte field (on for the brake).
  for (auto& [id, field] : bytes) *field = static_cast<uint8_t>(host::param_preview_plain(by_id.at(id), 1.0f));
  r.fx.rotary_brake = 1;
  r.mode_count = 37;
  r.gain_db = -6.0f;
  // Sources run from 12 down to 5, destinations from 1 up to 29 in steps of 4 and amounts from
  // -0.7 to 0.7, so each slot differs from the others in all three.
  for (std::size_t i = 0; i < 8; ++i) {
    r.slot_sources[i] = static_cast<uint8_t>(12 - i);
    r.slot_destinations[i] = static_cast<uint8_t>(1 + 4 * i);
    r.slot_amounts[i] = -0.7f + 0.2f * static_cast<float>(i);
  }

  RecordingContext ctx;
  // The preset number comes from the last argument and not from the record; 77 is read back at the
  // end.
  apply_all(ctx, tolvar::preset_to_changes(*params, r, 77));

  for (const auto& [id, field] : floats) {
    const host::ParamHandle h = by_id.at(id);
    // The tolerance grows with the parameter's range, because rounding in the normalized value is
    // multiplied by it: a span of 10000 allows about 0.2, a span of 1 about 0.00002.
    const float span = host::param_preview_plain(h, 1.0f) - host::param_preview_plain(h, 0.0f);
    EXPECT_NEAR(plain(id), *field, 2e-5f * std::fabs(span) + 1e-6f) << id;
  }
  for (const auto& [id, field] : bytes) EXPECT_EQ(plain(id), static_cast<float>(*field)) << id;
  EXPECT_EQ(plain("fx_rotary_brake"), 1.0f);
  EXPECT_EQ(plain("mode_count"), 37.0f);
  // -6 dB as a factor is 10^(-6 / 20) = 10^(-0.3), about 0.501.
  EXPECT_NEAR(plain("gain"), std::pow(10.0f, -0.3f), 1e-5f);
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string k = std::to_string(i + 1);
    EXPECT_EQ(plain("mod_src_" + k), 12.0f - static_cast<float>(i));
    EXPECT_EQ(plain("mod_dst_" + k), 1.0f + 4.0f * static_cast<float>(i));
    EXPECT_NEAR(plain("mod_amt_" + k), r.slot_amounts[i], 1e-6f);
  }
  EXPECT_EQ(plain("preset"), 77.0f);
}

TEST_F(PresetFixture, EffectSwitchesFromMixesAndSlotDestinations) {
  using dravik::FxKind;
  // Like 0, this leaves slot 3 as Init has it, because the loop below skips both values.
  constexpr uint8_t kNone = 255;
  // One record to try: edit changes the Init preset first, then destination is put into a slot,
  // and on names the switches expected at 1. All others must be exactly 0.
  struct Case {
    const char* what;
    uint8_t destination;  // put into slot 3 with amount 0; 0 = none
    void (*edit)(Preset&);
    std::set<std::string> on;
  };
  auto none = [](Preset&) {};
  // The destinations sit at the first and last number of each effect's block: 10 to 12 filter, 13
  // to 15 dist, 16 to 18 chorus, 19 to 22 flanger, 23 to 25 delay, 26 to 28 reverb, 29 to 32 EQ. 9
  // and 40 lie outside them. Cases that expect no effect also set the EQ mix to 0, as Init would
  // otherwise switch it on.
  const std::vector<Case> cases = {
      {"Init: only the EQ", 0, none, {"eq"}},
      {"EQ mix 0 switches the EQ off", 0, [](Preset& p) { p.fx.eq_mix = 0.0f; }, {}},
      {"each mix above 0", 0,
       [](Preset& p) {
         p.fx.filter_mix = p.fx.dist_mix = p.fx.chorus_mix = p.fx.flanger_mix = 0.01f;
         p.fx.delay_mix = p.fx.reverb_mix = p.fx.rotary_mix = 0.01f;
       },
       {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"}},
      {"negative mixes count as off", 0, [](Preset& p) { p.fx.delay_mix = -0.5f; p.fx.eq_mix = -1.0f; }, {}},
      {"Pickup is no effect", 9, [](Preset& p) { p.fx.eq_mix = 0.0f; }, {}},
      {"FxFilterCutoff", 10, none, {"filter", "eq"}},
      {"FxFilterMix", 12, none, {"filter", "eq"}},
      {"FxDistDrive", 13, none, {"dist", "eq"}},
      {"FxDistMix", 15, none, {"dist", "eq"}},
      {"FxChorusRate", 16, none, {"chorus", "eq"}},
      {"FxChorusMix", 18, none, {"chorus", "eq"}},
      {"FxFlangerRate", 19, none, {"flanger", "eq"}},
      {"FxFlangerMix", 22, none, {"flanger", "eq"}},
      {"FxDelayTime with delay mix 0", 23, none, {"delay", "eq"}},
      {"FxDelayMix", 25, none, {"delay", "eq"}},
      {"FxReverbSize", 26, none, {"reverb", "eq"}},
      {"FxReverbMix", 28, none, {"reverb", "eq"}},
      {"FxEqLowGain with EQ mix 0", 29, [](Preset& p) { p.fx.eq_mix = 0.0f; }, {"eq"}},
      {"FxEqHighGain", 32, [](Preset& p) { p.fx.eq_mix = 0.0f; }, {"eq"}},
      {"an unknown destination byte", 40, [](Preset& p) { p.fx.eq_mix = 0.0f; }, {}},
      {"rotary mix alone", kNone, [](Preset& p) { p.fx.rotary_mix = 0.3f; }, {"eq", "rotary"}},
  };
  // Index k here is the FxKind value used in the cast below.
  const char* effects[] = {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"};
  for (const Case& c : cases) {
    Preset p = dravik::kInitPreset;
    c.edit(p);
    // Replaces Init's Mod wheel to Damping routing. The amount stays 0, so these cases show that a
    // destination alone turns its effect on.
    if (c.destination != 0 && c.destination != kNone) {
      p.slot_sources[2] = static_cast<uint8_t>(dravik::ModSource::Env1);
      p.slot_destinations[2] = c.destination;
      p.slot_amounts[2] = 0.0f;
    }
    // Asks for the effect part alone, so the indexes count from the first effect field and not
    // from the start of the whole list.
    const auto fx = dravik::preset_fx_changes(params->fx_params, p.fx, dravik::preset_slots(p));
    ASSERT_EQ(fx.size(), dravik::kPresetFxChangeCount);
    for (std::size_t k = 0; k < 8; ++k) {
      const ParamChange& sw = fx[58 + k];
      EXPECT_EQ(sw.handle, host::ParamHandle(params->fx_params.on(static_cast<FxKind>(k))));
      EXPECT_EQ(sw.normalized, c.on.count(effects[k]) ? 1.0f : 0.0f) << c.what << ": " << effects[k];
    }
  }
}

TEST_F(PresetFixture, OutOfRangeRecordValuesClampWhenNormalised) {
  Preset p = dravik::kInitPreset;
  p.gain_db = -100.0f;       // silence: below the Gain range
  p.glide_time = 1.0f;       // past the Glide Time maximum of 0.8
  p.exciter = 200;           // past the last variant
  p.mode_count = -5;         // below the range
  p.fx.chorus_voices = 0;    // below 1..4
  p.fx.rotary_brake = 7;     // any non-zero byte is on
  // All six bad values go through in one list; each has to land on the nearest end of its
  // parameter's range and not wrap or leave 0..1.
  const auto l = tolvar::preset_to_changes(*params, p, 0);
  EXPECT_EQ(value_in(l, "gain"), 0.0f);
  EXPECT_EQ(value_in(l, "glide_time"), 1.0f);
  EXPECT_EQ(value_in(l, "exciter"), 1.0f);
  EXPECT_EQ(value_in(l, "mode_count"), 0.0f);
  EXPECT_EQ(value_in(l, "fx_chorus_voices"), 0.0f);
  EXPECT_EQ(value_in(l, "fx_rotary_brake"), 1.0f);
  // An even lower gain gives the same 0, while +24 dB, a factor of about 15.8, is held at the top.
  p.gain_db = -150.0f;
  EXPECT_EQ(value_in(tolvar::preset_to_changes(*params, p, 0), "gain"), 0.0f);
  p.gain_db = 24.0f;
  EXPECT_FLOAT_EQ(value_in(tolvar::preset_to_changes(*params, p, 0), "gain"), 1.0f);
}

TEST_F(PresetFixture, DefaultChangesFollowTheParametersOwnDefaults) {
  // Syncs reset to their default only when it is a division; the factory defaults are all "Hz".
  const auto d = dravik::fx_default_changes(params->fx_params);
  // Slot n holds effect n + 1 by default, so the first slot gives 1 / 15 and the eighth 8 / 15.
  for (std::size_t n = 0; n < 8; ++n) {
    EXPECT_EQ(d[n].handle, host::ParamHandle(params->fx_params.slots[n].kind));
    EXPECT_FLOAT_EQ(d[n].normalized, static_cast<float>(n + 1) / 15.0f);
  }
  // After the eight slots come the three syncs and the reverb's pre, in this fixed order.
  EXPECT_EQ(d[8].handle, host::ParamHandle(params->fx_params.chorus.sync));
  EXPECT_EQ(d[9].handle, host::ParamHandle(params->fx_params.flanger.sync));
  EXPECT_EQ(d[10].handle, host::ParamHandle(params->fx_params.delay.sync));
  EXPECT_EQ(d[11].handle, host::ParamHandle(params->fx_params.reverb.pre));
  for (std::size_t i = 8; i < 12; ++i) EXPECT_EQ(d[i].normalized, 0.0f);

  // A set whose chain order is not the default: the slots go back to that set's own defaults.
  dravik::FxParams reordered(dravik::FxValues{}, dravik::FxOrder{7, 6, 5, 4, 3, 2, 1, 0});
  const auto r = dravik::fx_default_changes(reordered);
  // The order given counts effects from 0 and the slot value from 1: the first slot holds 7 and
  // gives 8 / 15, the last holds 0 and gives 1 / 15.
  for (std::size_t n = 0; n < 8; ++n) EXPECT_FLOAT_EQ(r[n].normalized, static_cast<float>(8 - n) / 15.0f);
}

TEST_F(PresetFixture, ChangesDifferTracksEveryListedParameterOnly) {
  RecordingContext ctx;
  const auto l = changes(133);
  apply_all(ctx, l);
  ASSERT_FALSE(dravik::changes_differ(l));
  // With no entries there is nothing to compare, so an empty list never differs.
  EXPECT_FALSE(dravik::changes_differ({}));

  // Moving any listed parameter by more than 0.0001 is seen (stepped ones by one step); putting it
  // back is not.
  for (const ParamChange& c : l) {
    const float was = host::param_unmodulated_normalized(c.handle);
    const int32_t steps = host::param_step_count(c.handle);
    // A stepped parameter needs a whole step, since a smaller move could round back to where it
    // was; with 4 steps that is 0.25. For the others, 0.001 is ten times the tolerance.
    const float step = steps > 0 ? 1.0f / static_cast<float>(steps) : 0.001f;
    // Moves toward the middle. A value already at 1 would be clamped if it were raised, and the
    // move would go unseen.
    host::param_set_normalized(c.handle, was > 0.5f ? was - step : was + step, 0.0f);
    EXPECT_TRUE(dravik::changes_differ(l)) << id_of(c);
    // Restored on each pass, so the next parameter is the only one that is off when it is tested.
    host::param_set_normalized(c.handle, c.normalized, 0.0f);
    EXPECT_FALSE(dravik::changes_differ(l)) << id_of(c);
  }

  // A move within the tolerance is no change.
  const float hardness = value_in(l, "hardness");
  // Half the tolerance of 0.0001, and twice the tolerance two lines on. Both are measured from the
  // preset's value and do not add up.
  host::param_set_normalized(params->hardness, hardness + 0.00005f, 0.0f);
  EXPECT_FALSE(dravik::changes_differ(l));
  host::param_set_normalized(params->hardness, hardness + 0.0002f, 0.0f);
  EXPECT_TRUE(dravik::changes_differ(l));
  // Has to be put back before the last check, which would otherwise report this move instead of
  // the ones below.
  host::param_set_normalized(params->hardness, hardness, 0.0f);

  // Parameters outside the list, and host modulation, are ignored.
  host::param_set_plain(params->bend, 12.0f, 0.0f);
  host::param_set_plain(params->vel.sens, 0.1f, 0.0f);
  host::param_set_plain(params->vel.curve, -0.8f, 0.0f);
  host::param_set_plain(params->fx_params.pads[2].x, 5.0f, 0.0f);
  // Hardness is in the list, so this shows that the comparison uses the value without modulation.
  host::param_set_modulation(params->hardness, 0.3f, 0.0f);
  EXPECT_FALSE(dravik::changes_differ(l));
}

TEST(ApplyParamChange, EachGestureReachesTheContextInOrder) {
  // A lone parameter is enough here, as apply_param_change needs just a context and a handle.
  host::FloatParam p(host::float_param_new("P", 0.0f, host::FloatParamRange::linear(0.0f, 1.0f)));
  struct Case {
    ParamGesture gesture;
    std::vector<Call> want;
  };
  // SetOnce must make the same three calls as Begin, Set and End sent one after another. Begin and
  // End take no value, so the 0.25 in their messages does not show up.
  const std::vector<Case> cases = {
      {ParamGesture::Begin, {{'B', &p, 0.0f}}},
      {ParamGesture::Set, {{'S', &p, 0.25f}}},
      {ParamGesture::End, {{'E', &p, 0.0f}}},
      {ParamGesture::SetOnce, {{'B', &p, 0.0f}, {'S', &p, 0.25f}, {'E', &p, 0.0f}}},
  };
  for (const Case& c : cases) {
    // A new context for each case keeps the calls of earlier gestures out of the comparison.
    RecordingContext ctx;
    dravik::apply_param_change(ctx, ParamMessage{c.gesture, 0.25f, host::ParamHandle(p)});
    // Comparing whole vectors also catches an extra or a missing call, not just a wrong one.
    EXPECT_EQ(ctx.calls, c.want) << static_cast<int>(c.gesture);
  }
}
