// Effect parameters: definitions, texts and parsers, listing, order slots, pads, modulation
// targets and the tempo-synced delay time.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "dravik/src/params/fx.hpp"
#include "host/param.hpp"

using namespace dravik;

namespace {

// GoogleTest builds a new fixture for each test, so a value set with set_plain in one test does
// not reach the next. init must stay declared above fx: members are initialised in declaration
// order, and the constructor of fx takes init.
struct FxFixture : ::testing::Test {
  FxValues init{};
  FxParams fx{init, kDefaultFxOrder};
};

// Takes a handle rather than a concrete parameter type, so one table can mix float, enum and
// integer parameters.
std::string text(host::ParamHandle h, float plain) { return host::param_plain_to_text(h, plain); }

}  // namespace

// With a value-initialised record the mix rule leaves seven effects off, and only the EQ defaults
// to on. The second half covers both forms of the constructor, with and without the EQ override.
TEST_F(FxFixture, InitValuesLeaveOnlyTheEqOn) {
  for (uint8_t k = 0; k < 8; ++k) {
    const auto kind = static_cast<FxKind>(k);
    EXPECT_EQ(fx.on(kind).default_value(), kind == FxKind::Eq) << int(k);
  }
  EXPECT_EQ(fx.eq.on.name(), "EQ On");
  // Any mix above 0 switches its effect on; the EQ override wins over the mix.
  FxValues v{};
  v.reverb_mix = 0.01f;
  v.eq_mix = 0.0f;
  // The record holds the brake as a number and the parameter is a switch: 7 has to come out as on,
  // just as 1 would.
  v.rotary_brake = 7;
  // The third argument is the EQ override: it turns the EQ on although eq_mix is 0. The reverb
  // needs no override, since its mix of 0.01 is already above 0.
  FxParams other(v, kDefaultFxOrder, true);
  EXPECT_TRUE(other.reverb.on.default_value());
  EXPECT_TRUE(other.eq.on.default_value());
  EXPECT_TRUE(other.rotary.brake.default_value());
  // Without the third argument the EQ follows the same rule as the others, so its mix of 0 leaves
  // it off.
  FxParams plain_rule(v, kDefaultFxOrder);
  EXPECT_FALSE(plain_rule.eq.on.default_value());
}

TEST_F(FxFixture, DefaultsFollowTheRecordExceptTheFixedOnes) {
  FxValues v{};
  v.filter_cutoff = 440.0f;
  v.delay_time = 1.25f;
  v.chorus_voices = 4;
  v.delay_type = 3;
  v.chorus_shape = 1;
  v.rotary_speed = 2;
  FxParams p(v, kDefaultFxOrder);
  EXPECT_FLOAT_EQ(p.filter.cutoff.default_value(), 440.0f);
  EXPECT_FLOAT_EQ(p.delay.time.default_value(), 1.25f);
  EXPECT_EQ(p.chorus.voices.default_value(), 4);
  EXPECT_EQ(p.delay.type.default_value(), 3);
  EXPECT_EQ(host::param_plain_to_text(p.chorus.shape, 1), "Triangle");
  EXPECT_EQ(host::param_plain_to_text(p.rotary.speed, 2), "Fast");
  // Sync selectors and pre-delay start at 0 whatever the record holds.
  EXPECT_EQ(p.chorus.sync.default_value(), 0);
  EXPECT_EQ(p.flanger.sync.default_value(), 0);
  EXPECT_EQ(p.delay.sync.default_value(), 0);
  EXPECT_EQ(p.reverb.pre.default_value(), 0.0f);
}

TEST_F(FxFixture, ValueTexts) {
  struct Case {
    host::ParamHandle h;
    float plain;
    const char* text;
  };
  // The Off rows come in pairs to show that the value decides and not its rounded text: 20000
  // reads Off, while 19990 reads 20.0 kHz although it rounds to the same figure. At the low end 20
  // reads Off and 20.4 reads 20 Hz. Pre-delay is held in seconds and shown in milliseconds, so
  // 0.25 reads 250 ms. A feedback of -0.001 rounds to zero and must lose its minus sign.
  const std::vector<Case> cases = {
      {fx.chorus.rate, 0.8f, "0.80 Hz"},      {fx.dist.pres, 0.0f, "0.00 dB"},
      {fx.delay.time, 0.3f, "0.300 s"},       {fx.chorus.phase, 90.0f, "90.00\u00b0"},
      {fx.chorus.tone, 20000.0f, "Off"},      {fx.chorus.tone, 19990.0f, "20.0 kHz"},
      {fx.eq.hcut, 20000.0f, "Off"},          {fx.eq.hcut, 19990.0f, "20.0 kHz"},
      {fx.eq.lcut, 20.0f, "Off"},             {fx.eq.lcut, 20.4f, "20 Hz"},
      {fx.dist.xover, 150.0f, "150 Hz"},      {fx.filter.cutoff, 2000.0f, "2.0 kHz"},
      {fx.reverb.pre, 0.0f, "0 ms"},          {fx.reverb.pre, 0.25f, "250 ms"},
      {fx.reverb.pre, 0.025f, "25 ms"},       {fx.eq.lgain, -3.5f, "-3.50 dB"},
      {fx.rotary.dist, 0.6f, "0.60 m"},       {fx.rotary.spread, 120.0f, "120.00\u00b0"},
      {fx.flanger.fb, -0.001f, "0.00"},       {fx.filter.mode, 3.0f, "Notch"},
      {fx.delay.type, 1.0f, "Ping-Pong"},     {fx.delay.sync, 0.0f, "Hz"},
      {fx.slots[2].kind, 3.0f, "3"},          {fx.chorus.voices, 2.0f, "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.h, c.plain), c.text) << host::param_name(c.h) << " " << c.plain;
}

TEST_F(FxFixture, Parsers) {
  struct Case {
    host::ParamHandle h;
    const char* typed;
    std::optional<float> plain;
  };
  // Off is accepted in any mix of cases and with spaces around it, but only as the whole word, so
  // "of" and "offset" are refused. It stands for the end of the range that reads Off: 20 for the
  // low cut, 20000 for the chorus tone. Pre-delay is typed in milliseconds and stored in seconds,
  // so 25 becomes 0.025. Its suffix is optional but case-sensitive, and empty text gives no value.
  const std::vector<Case> cases = {
      {fx.eq.lcut, "off", 20.0f},         {fx.eq.lcut, " OFF ", 20.0f},  {fx.eq.lcut, "oFf", 20.0f},
      {fx.eq.lcut, "of", std::nullopt},   {fx.eq.lcut, "offset", std::nullopt},
      {fx.chorus.tone, "Off", 20000.0f},  {fx.eq.lcut, "150", 150.0f},
      {fx.reverb.pre, "25", 0.025f},      {fx.reverb.pre, "25ms", 0.025f}, {fx.reverb.pre, "25 ms", 0.025f},
      {fx.reverb.pre, "25 MS", std::nullopt}, {fx.reverb.pre, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = host::param_text_to_plain(c.h, c.typed);
    // This has to be an ASSERT: it ends the test on a mismatch, before an empty result could be
    // dereferenced below.
    ASSERT_EQ(got.has_value(), c.plain.has_value()) << host::param_name(c.h) << " '" << c.typed << "'";
    if (c.plain) {
      EXPECT_NEAR(*got, *c.plain, 1e-6f) << host::param_name(c.h) << " '" << c.typed << "'";
    }
  }
  // A repeated suffix is stripped as well, so this still reads as 25 ms rather than being refused.
  EXPECT_EQ(parse_ms("25msms"), std::optional<float>(0.025f));
}

TEST_F(FxFixture, OffTextSitsAtTheEndOfTheRangeItNames) {
  // Off at the top: everything at or above reads Off; off at the bottom: at or below.
  const auto top = format_off_or(host::fmt_rounded(0), 100.0f, 0.0f);
  EXPECT_EQ(top(100.0f), "Off");
  EXPECT_EQ(top(150.0f), "Off");
  EXPECT_EQ(top(99.0f), "99");
  // Here both limits are 10, which puts Off at the bottom, so 5 reads Off and 11 is formatted.
  // Above, the Off point of 100 lay over the other limit of 0, so Off extended upward and took in
  // 150.
  const auto bottom = format_off_or(host::fmt_rounded(0), 10.0f, 10.0f);
  EXPECT_EQ(bottom(10.0f), "Off");
  EXPECT_EQ(bottom(5.0f), "Off");
  EXPECT_EQ(bottom(11.0f), "11");
}

TEST_F(FxFixture, SmoothingAndUnits) {
  struct Case {
    const host::FloatParam* p;
    host::SmoothKind kind;
    float ms;
  };
  // Three classes of smoothing: the microphone distance and spread glide over 200 ms, delay time
  // and pre-delay jump at once, and the remaining rows take 20 ms.
  const std::vector<Case> cases = {
      {&fx.rotary.dist, host::SmoothKind::Linear, 200.0f}, {&fx.rotary.spread, host::SmoothKind::Linear, 200.0f},
      {&fx.delay.time, host::SmoothKind::None, 0.0f},      {&fx.reverb.pre, host::SmoothKind::None, 0.0f},
      {&fx.filter.cutoff, host::SmoothKind::Linear, 20.0f}, {&fx.eq.mq, host::SmoothKind::Linear, 20.0f},
      {&fx.rotary.bal, host::SmoothKind::Linear, 20.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.p->definition().smoothing.kind, c.kind) << c.p->name();
    EXPECT_FLOAT_EQ(c.p->definition().smoothing.ms, c.ms) << c.p->name();
  }
  // The cutoff has no unit of its own because its formatter writes Hz or kHz into the text, as in
  // "2.0 kHz".
  EXPECT_EQ(fx.filter.cutoff.unit(), "");
  EXPECT_EQ(fx.reverb.pre.unit(), " ms");
  // The skew factors are powers of two: 0.35355339 is 2 to the power -1.5, and the cutoff's 0.25
  // is 2 to the power -2.
  EXPECT_NEAR(fx.chorus.rate.range().factor, 0.35355339f, 1e-7f);
  EXPECT_FLOAT_EQ(fx.filter.cutoff.range().factor, 0.25f);
  EXPECT_FALSE(fx.filter.cutoff.step_size().has_value());
}

TEST_F(FxFixture, ListOrderIdentifiersAndGroups) {
  const auto list = fx_param_list(fx);
  // 94 is 70 effect parameters, 8 order slots and 16 pad axes. The ASSERT also keeps the indexing
  // below within the list.
  ASSERT_EQ(list.size(), 94u);
  struct Group {
    const char* prefix;
    const char* group;
    std::vector<const char*> ids;
  };
  const std::vector<Group> groups = {
      {"filter_", "Filter", {"on", "mode", "cutoff", "res", "mix"}},
      {"dist_", "Distortion", {"on", "drive", "tone", "mix", "shape", "bias", "lcut", "pres", "xover", "keep"}},
      {"chorus_", "Chorus",
       {"on", "rate", "sync", "depth", "delay", "mix", "voices", "spread", "shape", "phase", "tone", "drift"}},
      {"flanger_", "Flanger", {"on", "rate", "sync", "depth", "delay", "fb", "mix", "shape", "phase", "damp"}},
      {"delay_", "Delay", {"on", "type", "sync", "time", "fb", "lcut", "hcut", "mix"}},
      {"reverb_", "Reverb", {"on", "type", "size", "damp", "width", "mix", "pre"}},
      {"eq_", "EQ", {"on", "lcut", "lfreq", "lgain", "mfreq", "mgain", "mq", "hfreq", "hgain", "hcut", "mix"}},
      {"rotary_", "Rotary", {"on", "speed", "brake", "dist", "spread", "bal", "mix"}},
  };
  // One index runs through all three loops, so the position of every entry is checked along with
  // its id. Inserting a parameter shifts all that follow and has to be matched in the table.
  std::size_t i = 0;
  for (const auto& g : groups)
    for (const char* id : g.ids) {
      EXPECT_EQ(list[i].id, std::string(g.prefix) + id);
      EXPECT_EQ(list[i].group, g.group);
      EXPECT_EQ(host::param_flags(list[i].handle), 0u) << list[i].id;
      ++i;
    }
  for (int n = 1; n <= 8; ++n, ++i) {
    EXPECT_EQ(list[i].id, "kind_" + std::to_string(n));
    EXPECT_EQ(list[i].group, "FX order " + std::to_string(n));
    // Slots and pad axes carry flags 6, where the effect parameters above carry 0.
    EXPECT_EQ(host::param_flags(list[i].handle), 6u);
  }
  for (int n = 1; n <= 8; ++n)
    for (const char* axis : {"x", "y"}) {
      EXPECT_EQ(list[i].id, std::string(axis) + "_" + std::to_string(n));
      EXPECT_EQ(list[i].group, "FX pad " + std::to_string(n));
      EXPECT_EQ(host::param_flags(list[i].handle), 6u);
      ++i;
    }
  // Kinds: on/off switches and the brake, the selectors, the voice count.
  std::set<std::string> bools, enums, ints;
  for (const auto& e : list) {
    if (e.handle.kind == host::ParamKind::Bool) bools.insert(e.id);
    if (e.handle.kind == host::ParamKind::Enum) enums.insert(e.id);
    if (e.handle.kind == host::ParamKind::Int) ints.insert(e.id);
  }
  // Nine switches: one for each of the eight effects, plus the rotary brake.
  EXPECT_EQ(bools.size(), 9u);
  EXPECT_TRUE(bools.count("rotary_brake"));
  EXPECT_EQ(enums, (std::set<std::string>{"filter_mode", "dist_shape", "chorus_sync", "chorus_shape", "flanger_sync",
                                          "flanger_shape", "delay_type", "delay_sync", "reverb_type",
                                          "rotary_speed"}));
  // One voice count, eight slots and two axes for each of eight pads.
  EXPECT_EQ(ints.size(), 1u + 8u + 16u);
  EXPECT_TRUE(ints.count("chorus_voices"));
}

TEST_F(FxFixture, SlotsAndPadsDefaults) {
  for (int n = 0; n < 8; ++n) {
    // A slot stores the effect's index plus one, which leaves 0 free for an empty slot. The
    // default order puts effect 0 in slot 0, hence n + 1.
    EXPECT_EQ(fx.slots[n].kind.default_value(), n + 1);
    EXPECT_EQ(fx.slots[n].kind.name(), "FX Slot " + std::to_string(n + 1));
    EXPECT_EQ(fx.slots[n].kind.range().max, 15);
    EXPECT_EQ(fx.pads[n].x.name(), "FX Pad X");
    EXPECT_EQ(fx.pads[n].y.name(), "FX Pad Y");
    // The pad values are positions in the effect's target list, so a new pad has the first target
    // on x and the second on y.
    EXPECT_EQ(fx.pads[n].x.default_value(), 0);
    EXPECT_EQ(fx.pads[n].y.default_value(), 1);
  }
  FxParams reordered(init, FxOrder{7, 6, 5, 4, 3, 2, 1, 0});
  for (int n = 0; n < 8; ++n) {
    // The reversed order puts effect 7 in slot 0, stored as 8, and effect 0 in slot 7, stored as
    // 1. The pads keep their defaults whatever the order.
    EXPECT_EQ(reordered.slots[n].kind.default_value(), 8 - n);
    EXPECT_EQ(reordered.pads[n].y.default_value(), 1);
  }
  // Slots accept 9..15 even though no effect has such an index.
  ASSERT_TRUE(fx.slots[0].kind.set_plain(15));
  EXPECT_EQ(fx.slots[0].kind.value(), 15);
  ASSERT_NE(fx.rotor_phases, nullptr);
  EXPECT_EQ(fx.rotor_phases->size(), 2u);
  EXPECT_EQ(fx.rotor_phases->get(0), 0.0f);
  EXPECT_EQ(fx.rotor_phases->get(1), 0.0f);
  fx.rotor_phases->set(1, 0.25f);
  EXPECT_EQ(fx.rotor_phases->get(1), 0.25f);
  // Only indices 0 and 1 exist; reading past them yields 0 instead of failing.
  EXPECT_EQ(fx.rotor_phases->get(2), 0.0f);
}

TEST_F(FxFixture, OrderChanges) {
  auto values = [&](std::vector<uint8_t> order) {
    const auto changes = fx_order_changes(fx, order);
    std::vector<float> out;
    for (std::size_t n = 0; n < changes.size(); ++n) {
      EXPECT_EQ(changes[n].handle, host::ParamHandle(fx.slots[n].kind));
      // Undoes the normalisation to get the stored slot value back: effect 3 is stored as 4, sent
      // as 4/15, and reads 4 here again.
      out.push_back(changes[n].normalized * 15.0f);
    }
    return out;
  };
  // Every call yields eight changes, one per slot. Slots beyond the end of a short order are set
  // to 0, which clears what they held, and entries after the eighth are ignored.
  EXPECT_EQ(values({}), std::vector<float>(8, 0.0f));
  EXPECT_EQ(values({3, 1}), (std::vector<float>{4, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(values({7, 6, 5, 4, 3, 2, 1, 0, 0, 1}), (std::vector<float>{8, 7, 6, 5, 4, 3, 2, 1}));
  // Slot value 3 is normalised by the 0..15 range.
  const auto changes = fx_order_changes(fx, std::vector<uint8_t>{2});
  EXPECT_FLOAT_EQ(changes[0].normalized, 0.2f);
}

TEST_F(FxFixture, PadTargetsAndAxes) {
  // Indexed by the numeric value of FxKind, so the entries must stay in the order of that enum.
  const std::vector<std::size_t> lengths = {3, 8, 8, 7, 5, 5, 10, 4};
  for (uint8_t k = 0; k < 8; ++k) {
    const auto targets = fx_pad_targets(fx, static_cast<FxKind>(k));
    ASSERT_EQ(targets.size(), lengths[k]);
    for (const auto& t : targets) {
      ASSERT_NE(t.param, nullptr);
      // A pad target that is a modulation destination names the same parameter as that target.
      if (t.mod_target != 255) {
        // Compares addresses, not values: the pad and the modulation must reach the very same
        // parameter object. 255 marks a target that modulation cannot reach.
        EXPECT_EQ(t.param, &fx.mod_target_param(t.mod_target)) << t.label;
      }
    }
  }
  const auto rotary = fx_pad_targets(fx, FxKind::Rotary);
  for (const auto& t : rotary) EXPECT_EQ(t.mod_target, 255);
  EXPECT_EQ(rotary[0].param, &fx.rotary.spread);
  EXPECT_EQ(rotary[1].param, &fx.rotary.dist);
  const auto eq = fx_pad_targets(fx, FxKind::Eq);
  EXPECT_EQ(eq[2].label, "Low");
  EXPECT_EQ(eq[2].mod_target, 255);
  EXPECT_EQ(eq[3].label, "Low gain");
  EXPECT_EQ(eq[3].mod_target, 19);
  const auto flanger = fx_pad_targets(fx, FxKind::Flanger);
  EXPECT_EQ(flanger[0].param, &fx.flanger.delay);
  EXPECT_EQ(flanger[1].param, &fx.flanger.fb);

  struct Case {
    int x, y;
    std::pair<uint8_t, uint8_t> axes;
  };
  // A stored position past the end means the last target, so 15 becomes 2 for the filter's three.
  // The axes may not share a target, and y is the one that gives way: with both at 2 it goes to 0,
  // with both at 0 it goes to 1.
  for (const Case& c : {Case{2, 2, {2, 0}}, Case{15, 1, {2, 1}}, Case{0, 0, {0, 1}}, Case{0, 1, {0, 1}},
                       Case{1, 15, {1, 2}}}) {
    ASSERT_TRUE(fx.pads[0].x.set_plain(c.x));
    ASSERT_TRUE(fx.pads[0].y.set_plain(c.y));
    EXPECT_EQ(fx_pad_axes(fx, FxKind::Filter), c.axes) << c.x << "," << c.y;
  }
}

TEST_F(FxFixture, ModulationTargets) {
  EXPECT_EQ(&fx.mod_target_param(0), &fx.filter.cutoff);
  EXPECT_EQ(&fx.mod_target_param(19), &fx.eq.lgain);
  EXPECT_EQ(&fx.mod_target_param(22), &fx.eq.hgain);
  EXPECT_EQ(&fx.mod_target_param(13), &fx.delay.time);
  EXPECT_EQ(&fx.mod_target_param(11), &fx.flanger.fb);

  // The offset is added on the normalised scale and the sum is held within it: 0.5 + 0.75 stops at
  // 1, and 0.5 - 0.75 stops at 0.
  EXPECT_FLOAT_EQ(fx_modulated_value(fx, 2, 0.5f, 0.75f), 1.0f);
  EXPECT_FLOAT_EQ(fx_modulated_value(fx, 2, 0.5f, -0.75f), 0.0f);
  EXPECT_NEAR(fx_modulated_value(fx, 0, 2000.0f, 0.0f), 2000.0f, 0.01f);
  // On a skewed range the offset moves along the knob's travel, not by hertz.
  const float n = host::float_range_normalize(fx.filter.cutoff.range(), 1000.0f);
  EXPECT_NEAR(fx_modulated_value(fx, 0, 1000.0f, 0.1f),
              host::float_range_unnormalize(fx.filter.cutoff.range(), n + 0.1f), 0.01f);
  // EQ mid gain is linear in dB: a quarter of the range is 9 dB.
  EXPECT_NEAR(fx_modulated_value(fx, 21, 0.0f, 0.25f), 9.0f, 1e-4f);
  // For index 23 the value comes back as it was, with the offset of 0.5 ignored.
  EXPECT_EQ(fx_modulated_value(fx, 23, 0.7f, 0.5f), 0.7f);
}

TEST_F(FxFixture, SyncedDelayTime) {
  struct Case {
    int division;
    float bpm;
    float seconds;
  };
  // Division 5 is one beat, 60 / 120 = 0.5 s, and division 12 an eighth of that, 0.0625 s. Results
  // are held between 0.02 and 2 s: the huge tempo would give about 7.5 microseconds and ends at
  // 0.02. A tempo of 0 or NaN gives the longest time, 2 s.
  const std::vector<Case> cases = {
      {5, 120.0f, 0.5f},   {7, 120.0f, 0.375f}, {11, 120.0f, 1.0f / 12.0f}, {12, 120.0f, 0.0625f},
      {3, 120.0f, 2.0f},   {1, 120.0f, 2.0f},   {2, 120.0f, 2.0f},          {4, 30.0f, 2.0f},
      {12, 0.0f, 2.0f},    {12, NAN, 2.0f},     {12, 999999.0f, 0.02f},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(fx.delay.sync.set_plain(c.division));
    const auto t = synced_delay_time(fx.delay, c.bpm);
    ASSERT_TRUE(t.has_value());
    EXPECT_NEAR(*t, c.seconds, 1e-5f) << c.division << " at " << c.bpm;
  }
  // Division 0 is the unsynced setting, shown as "Hz", and yields no time at all rather than a
  // default one.
  ASSERT_TRUE(fx.delay.sync.set_plain(0));
  EXPECT_FALSE(synced_delay_time(fx.delay, 120.0f).has_value());
}
