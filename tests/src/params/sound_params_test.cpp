// The whole parameter set: direct sound parameters, the host list, defaults, persisted fields and
// the saved state through the host layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/param_registry.hpp"
#include "core/state_io.hpp"
#include "dravik/src/presets/preset.hpp"
#include "host/logger.hpp"
#include "host/param.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "src/params/params.hpp"

using tolvar::TolvarParams;

namespace {

// Checks a parameter set from three sides: the flat list given to the host, the conversion between
// normalised values, plain values and text, and what is written to and read from saved state.
// GoogleTest builds a new fixture for each TEST_F, so a value set in one test does not reach the
// next. The set is created first and its list is taken from it; the tests look entries up by id
// and read current and default values through the entries' handles. The last test works without
// the fixture, because it needs two sets with a registry over each to carry a state from one to
// the other.
struct ParamsFixture : ::testing::Test {
  std::shared_ptr<TolvarParams> p = std::make_shared<TolvarParams>();
  // Members are initialised in declaration order, so `p` has to stay above `list`, whose
  // initialiser calls it.
  std::vector<host::ParamListEntry> list = p->params_list();

  // Linear search for the first entry with the id. A miss uses ADD_FAILURE because the fatal
  // ASSERT macros cannot be used in a function that returns a value; the test is marked failed but
  // runs on with the first entry.
  const host::ParamListEntry& entry(const std::string& id) {
    for (const auto& e : list)
      if (e.id == id) return e;
    ADD_FAILURE() << "no parameter " << id;
    return list.front();
  }
  // Like entry(), but gives the position for tests of order. A miss reports the failure and yields
  // 0, so what the caller checks next is about the first entry.
  std::size_t index_of(const std::string& id) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].id == id) return i;
    ADD_FAILURE() << "no parameter " << id;
    return 0;
  }
};

// Collects log lines for the duration of a test.
struct LogCapture {
  std::vector<std::string> lines;
  // Registers its own address as the sink's user pointer, so the object must stay where it was
  // built: a copy would not receive lines, and its destructor would remove the sink. Only one
  // capture can be active at a time, since a second replaces the first one's sink.
  explicit LogCapture(host::LogLevel level) {
    host::logger_set_sink_for_tests(
        [](host::LogLevel, std::string_view text, void* user) {
          // The text arrives as a string_view, so the line is copied into an owned string that can
          // be compared after the logging call has returned.
          static_cast<LogCapture*>(user)->lines.emplace_back(text);
        },
        this, level);
  }
  // Takes the sink away before `lines` is destroyed; otherwise a later log line would be written
  // through a dangling pointer.
  ~LogCapture() { host::logger_set_sink_for_tests(nullptr, nullptr, host::LogLevel::Info); }
};

}  // namespace

// Pins the total, both ends and the places where a nested group starts or stops, so a parameter
// inserted, dropped or moved across such a border shows up here.
TEST_F(ParamsFixture, ListShapeAndNeighbours) {
  ASSERT_EQ(list.size(), 210u);
  EXPECT_EQ(list.front().id, "preset");
  EXPECT_EQ(list.front().group, "");
  EXPECT_EQ(list.front().handle.kind, host::ParamKind::Enum);
  EXPECT_EQ(list.back().id, "gain");
  EXPECT_EQ(list.back().handle.kind, host::ParamKind::Float);
  struct Neighbour {
    const char* before;
    const char* after;
    const char* after_group;
  };
  for (const auto& n : {Neighbour{"mallet_flam", "env1_atk", "Env 1"}, Neighbour{"mod_byp_8", "bend", ""},
                        Neighbour{"vel_curve", "mode_count", ""}, Neighbour{"env2_rel", "lfo1_rate", "LFO 1"},
                        Neighbour{"lfo2_delay", "mod_src_1", "Mod matrix/Mod slot 1"},
                        Neighbour{"bend", "vel_sens", "Velocity"},
                        Neighbour{"pickup_mix", "fx_filter_on", "Effects/Filter"},
                        Neighbour{"fx_y_8", "gain", ""}}) {
    const std::size_t i = index_of(n.before);
    // Fatal on purpose: the two checks below read the entry at i + 1, which must exist.
    ASSERT_LT(i + 1, list.size());
    EXPECT_EQ(list[i + 1].id, n.after) << "after " << n.before;
    EXPECT_EQ(list[i + 1].group, n.after_group) << n.after;
  }
  std::set<std::string> ids;
  // insert() gives false in `second` when the id is already present. Lookups by id stop at the
  // first match, so a duplicate would otherwise go unnoticed by the other tests.
  for (const auto& e : list) EXPECT_TRUE(ids.insert(e.id).second) << "duplicate " << e.id;
}

// An empty group marks a direct parameter. Filtering keeps the list order, so nested blocks such
// as the envelopes, placed between mallet_flam and vel_curve's neighbours, drop out without
// disturbing the sequence compared here.
TEST_F(ParamsFixture, DirectParametersInHostOrder) {
  const std::vector<std::string> direct = {
      "preset",       "exciter",       "hardness",     "colour",          "strike",         "level",
      "vel_hardness", "mallet_mass",   "mallet_flam",  "bend",            "mode_count",     "shape",
      "form",         "material",      "damping",      "hf_tilt",         "hf_loss",        "key_track",
      "stiffness",    "tone",          "attack",       "attack_curve",    "attack_stagger", "detune",
      "release_damp", "crash",         "crash_threshold", "loop_amount",  "loop_lp",        "loop_hp",
      "loop_drive",   "loop_polarity", "loop_delay",   "loop_ratio",      "loop_mode",      "shift",
      "shift_time",   "shift_lower",   "loop_comb",    "glide",           "glide_time",     "body",
      "body_amount",  "body_size",     "body_damp",    "body_track",      "spread",         "pickup",
      "pickup_mix",   "gain"};
  std::vector<std::string> got;
  for (const auto& e : list)
    if (e.group.empty()) got.push_back(e.id);
  EXPECT_EQ(got, direct);
}

TEST_F(ParamsFixture, ModMatrixEntries) {
  const std::size_t first = index_of("mod_src_1");
  const char* ids[] = {"src", "dst", "amt", "via", "flip", "byp"};
  for (int n = 1; n <= 8; ++n)
    for (int k = 0; k < 6; ++k) {
      // Six entries per slot, slots back to back: mod_amt_3 has n = 3 and k = 2, so it is expected
      // 2 * 6 + 2 = 14 places after mod_src_1.
      const auto& e = list[first + (n - 1) * 6 + k];
      EXPECT_EQ(e.id, std::string("mod_") + ids[k] + "_" + std::to_string(n));
      EXPECT_EQ(e.group, "Mod matrix/Mod slot " + std::to_string(n));
    }
  EXPECT_EQ(entry("env2_rel").group, "Env 2");
  EXPECT_EQ(entry("lfo2_sync").group, "LFO 2");
  EXPECT_EQ(entry("fx_kind_3").group, "Effects/FX order 3");
  EXPECT_EQ(entry("fx_y_8").group, "Effects/FX pad 8");
  EXPECT_EQ(entry("fx_filter_cutoff").group, "Effects/Filter");
}

// Compares the whole flag word rather than single bits, so a flag added by mistake fails as well.
// Each of the 210 entries falls into exactly one of the three branches.
TEST_F(ParamsFixture, FlagsReachTheRightParameters) {
  for (const auto& e : list) {
    const uint32_t flags = host::param_flags(e.handle);
    // Checked for every entry, in both directions: the preset must ignore host writes and nothing
    // else may.
    EXPECT_EQ(host::param_ignores_host_writes(e.handle), e.id == "preset") << e.id;
    if (e.id == "preset") {
      EXPECT_EQ(flags, host::kParamFlagReadOnly) << "shown to hosts, set only by the editor and the saved state";
      EXPECT_FALSE(host::param_is_hidden(e.handle));
      EXPECT_FALSE(host::param_is_automatable(e.handle));
    } else if (e.id.starts_with("fx_kind_") || e.id.starts_with("fx_x_") || e.id.starts_with("fx_y_")) {
      EXPECT_EQ(flags, 6u) << e.id;
      EXPECT_TRUE(host::param_is_hidden(e.handle)) << e.id;
    } else {
      EXPECT_EQ(flags, 0u) << e.id;
      EXPECT_TRUE(host::param_is_automatable(e.handle)) << e.id;
    }
  }
}

TEST_F(ParamsFixture, FreshSetDefaults) {
  EXPECT_EQ(p->ui_zoom->load(), 1.0f);
  EXPECT_FALSE(p->reset_requested.load());
  // Matrix defaults come from load_preset(0), not the raw Init record.
  const dravik::Preset init = dravik::load_preset(0);
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(p->mod_slots[n].src.default_value(), init.slot_sources[n]);
    EXPECT_EQ(p->mod_slots[n].dst.default_value(), init.slot_destinations[n]);
    EXPECT_EQ(p->mod_slots[n].amt.default_value(), init.slot_amounts[n]);
    // Plain value 0 of `via` is the entry shown as a dash, meaning no via source is chosen.
    EXPECT_EQ(p->mod_slots[n].via.default_value(), 0);
  }
  EXPECT_EQ(host::param_value_text(p->mod_slots[0].src), "Random");
  EXPECT_EQ(host::param_value_text(p->mod_slots[0].dst), "Pitch");
  EXPECT_FLOAT_EQ(p->mod_slots[2].amt.default_value(), -0.3f);
  const std::vector<const char*> later_sources = {"Mod wheel", "Env 2", "LFO 2", "Aftertouch", "Random"};
  // Slots 4 to 8 come with a source already picked but destination 0; n - 3 maps slot index 3 to
  // the first name in the table.
  for (int n = 3; n < 8; ++n) {
    EXPECT_EQ(host::param_value_text(p->mod_slots[n].src), later_sources[n - 3]);
    EXPECT_EQ(p->mod_slots[n].dst.default_value(), 0);
  }
  // Effect defaults from the Init effect section; only the EQ is on.
  EXPECT_TRUE(p->fx_params.eq.on.default_value());
  EXPECT_FALSE(p->fx_params.reverb.on.default_value());
  EXPECT_FLOAT_EQ(p->fx_params.filter.cutoff.default_value(), 2000.0f);
  // Each value reads back as its default.
  for (const auto& e : list)
    EXPECT_EQ(host::param_plain(e.handle), host::param_default_plain(e.handle)) << e.id;
  EXPECT_EQ(p->lfo1.rate.default_value(), 0.5f);
  EXPECT_EQ(p->lfo2.rate.default_value(), 2.0f);
  EXPECT_TRUE(p->lfo1.has_sync && p->lfo1.has_delay && p->lfo2.has_sync && p->lfo2.has_delay);
  EXPECT_FLOAT_EQ(p->gain.default_value(), 1.0f);
}

// Uses preview_plain, which converts a normalised position without setting the parameter.
TEST_F(ParamsFixture, PlainValuesAtNormalisedHalf) {
  struct Case {
    const host::FloatParam* param;
    float plain;
  };
  const std::vector<Case> cases = {
      {&p->loop_ratio, 1.0002f}, {&p->shift, 0.0f},      {&p->shift_time, 4.2665f}, {&p->loop_lp, 2537.5f},
      {&p->loop_hp, 298.76f},    {&p->attack, 0.3125f},  {&p->detune, 25.0f},       {&p->glide_time, 0.2075f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(c.param->preview_plain(0.5f), c.plain, 1e-4f * std::fmax(1.0f, std::fabs(c.plain))) << c.param->name();
  // Quarter positions on both sides of the centre show that the shift range is symmetric: 0.25
  // gives -500, 0.5 gives 0 and 0.75 gives 500.
  EXPECT_NEAR(p->shift.preview_plain(0.25f), -500.0f, 0.01f);
  EXPECT_NEAR(p->shift.preview_plain(0.75f), 500.0f, 0.01f);
  EXPECT_EQ(host::param_normalized_to_text(p->loop_ratio, 0.5f), "1.00\u00d7");
  EXPECT_EQ(host::param_normalized_to_text(p->shift_time, 0.5f), "4.27 s");
  // The text changes to "Static" from 25 s upwards, and that point lies between the normalised
  // positions 0.93 and 0.94.
  EXPECT_EQ(host::param_normalized_to_text(p->shift_time, 0.94f), "Static");
  EXPECT_NE(host::param_normalized_to_text(p->shift_time, 0.93f), "Static");
}

// Covers the edges of formatting: small negatives that round to zero lose their sign (-0.04 reads
// "0.0 Hz"), and gain is held as a linear factor but shown in decibels, so 0.001 reads 20 *
// log10(0.001) = -60.0 dB.
TEST_F(ParamsFixture, ValueTexts) {
  struct Case {
    host::ParamHandle h;
    float plain;
    const char* text;
  };
  const std::vector<Case> cases = {
      {p->crash_threshold, -24.0f, "-24.0 dB"}, {p->loop_lp, 1500.0f, "1500 Hz"},
      {p->attack, 0.0f, "0.000 s"},             {p->detune, 8.0f, "8.0 ct"},
      {p->loop_ratio, 1.0f, "1.00\u00d7"},      {p->colour, -0.001f, "0.00"},
      {p->shift_time, 30.0f, "Static"},         {p->shift_time, 24.99f, "24.99 s"},
      {p->shift_time, 25.0f, "Static"},         {p->shift_time, 4.2665f, "4.27 s"},
      {p->hf_loss, 0.0f, "0.000"},              {p->mallet_flam, 12.34f, "12.3 ms"},
      {p->loop_delay, 5.0f, "5.00 ms"},         {p->shift, -0.04f, "0.0 Hz"},
      {p->gain, 1.0f, "0.0 dB"},                {p->gain, 0.001f, "-60.0 dB"},
      {p->gain, p->gain.range().max, "24.0 dB"}, {p->bend, 2.0f, "2 st"},
      {p->mode_count, 8.0f, "8"},               {p->env1.dec, 0.2f, "0.200 s"},
      {p->env2.sus, 0.0f, "0.00"},              {p->exciter, 0.0f, "Impulse"},
      {p->body, 4.0f, "Cardboard"},             {p->preset, 3.0f, "Bowed Bass"},
      {p->mod_slots[4].via, 0.0f, "\u2014"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::param_plain_to_text(c.h, c.plain), c.text) << host::param_name(c.h);
  EXPECT_EQ(p->vel_hardness.name(), "Velocity \u2192 Hardness");
  EXPECT_EQ(p->loop_amount.name(), "Loop");
  EXPECT_EQ(p->mode_count.name(), "Modes");
}

// Parsing ignores case and surrounding blanks, and the unit may be left out. "Static" reads back
// as 30, a value that is itself shown as "Static". A unit without a number, a shortened word or
// another unit gives no value.
TEST_F(ParamsFixture, ShiftTimeTextsReadBack) {
  struct Case {
    const char* text;
    std::optional<float> plain;
  };
  const std::vector<Case> cases = {
      {"Static", 30.0f}, {" static ", 30.0f}, {"1.85 s", 1.85f}, {"1.85s", 1.85f}, {"1.85", 1.85f},
      {"24.99 S", 24.99f}, {"s", std::nullopt}, {"Stat", std::nullopt}, {"1.85 ms", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host::param_text_to_plain(p->shift_time, c.text), c.plain) << c.text;
}

TEST_F(ParamsFixture, SteppedParametersNormalise) {
  EXPECT_EQ(p->exciter.preview_plain(1.0f), 7);  // Noise
  // Ten shapes leave nine steps between them, so one ninth lands on index 1.
  EXPECT_EQ(p->shape.preview_plain(1.0f / 9.0f), 1);  // Bar
  EXPECT_EQ(p->loop_mode.preview_plain(1.0f), 1);  // Lock
  EXPECT_FLOAT_EQ(p->mode_count.preview_normalized(64), 1.0f);
  // The range is 1 to 64, so 8 sits at (8 - 1) / (64 - 1).
  EXPECT_FLOAT_EQ(p->mode_count.preview_normalized(8), 7.0f / 63.0f);
  // Halfway is 1 + 0.5 * 63 = 32.5, which is rounded up to 33.
  EXPECT_EQ(p->mode_count.preview_plain(0.5f), 33);
  EXPECT_EQ(p->preset.variant_count(), 153);
  EXPECT_EQ(p->preset.variant_id(133), "air_drone");
}

// Reads the smoothing from the parameter's definition, so no audio has to run. Parameters without
// smoothing are expected to carry a time of 0.
TEST_F(ParamsFixture, SmoothingOfSoundParameters) {
  using K = host::SmoothKind;
  struct Case {
    const host::FloatParam* param;
    K kind;
    float ms;
  };
  const std::vector<Case> cases = {
      {&p->hardness, K::Linear, 10},   {&p->loop_amount, K::Linear, 50}, {&p->gain, K::Logarithmic, 50},
      {&p->colour, K::Linear, 20},     {&p->shift_time, K::Linear, 20},  {&p->vel_hardness, K::None, 0},
      {&p->mallet_mass, K::None, 0},   {&p->mallet_flam, K::None, 0},    {&p->form, K::None, 0},
      {&p->detune, K::None, 0},        {&p->glide_time, K::Linear, 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.param->definition().smoothing.kind, c.kind) << c.param->name();
    EXPECT_FLOAT_EQ(c.param->definition().smoothing.ms, c.ms) << c.param->name();
  }
}

TEST_F(ParamsFixture, SlotSnapshotsReadAllEight) {
  // Only slot index 3 is changed; the other slots checked below must still show their defaults.
  ASSERT_TRUE(p->mod_slots[3].dst.set_plain(29));
  ASSERT_TRUE(p->mod_slots[3].via.set_plain(13));
  const auto snap = tolvar::read_slot_snapshots(*p);
  EXPECT_EQ(snap[0].source, 9);
  EXPECT_EQ(snap[0].destination, 1);
  EXPECT_FLOAT_EQ(snap[0].amount, 0.002f);
  EXPECT_EQ(snap[2].destination, 4);
  EXPECT_EQ(snap[3].source, 6);
  EXPECT_EQ(snap[3].destination, 29);
  // `via` is shifted by one in the snapshot because plain 0 means none: 13 becomes 12, and an
  // unset via becomes 255. Destinations are passed on unshifted, so 29 stays 29.
  EXPECT_EQ(snap[3].via, 12);
  EXPECT_EQ(snap[7].destination, 0);
  EXPECT_EQ(snap[7].via, 255);
}

TEST_F(ParamsFixture, SavedFields) {
  auto fields = p->params_save_fields();
  // Compares the whole map: the zoom is the only persisted field, and parameter values do not
  // appear in it. A whole number keeps its decimal, "1.0".
  EXPECT_EQ(fields, (host::FieldMap{{"ui-zoom", "1.0"}}));
  p->ui_zoom->store(1.25f);
  EXPECT_EQ(p->params_save_fields().at("ui-zoom"), "1.25");
  // NaN has no JSON number form, so it is written as "null". Loading rejects that text, which
  // leaves the zoom of the receiving set as it was.
  p->ui_zoom->store(NAN);
  EXPECT_EQ(p->params_save_fields().at("ui-zoom"), "null");
}

// A text must be a complete JSON number, blanks around it allowed, and lie within 0.5 to 2
// inclusive. That rules out "01", "1." and the quoted "\"1.0\"", and also 1e39, which is too large
// for a float. A rejected text leaves the cell untouched.
TEST_F(ParamsFixture, RestoredZoom) {
  struct Case {
    const char* text;
    float zoom;  // what the cell holds afterwards, starting from 0.9
    bool logged;  // every rejected text is reported
  };
  const std::vector<Case> cases = {
      {" 1.5 ", 1.5f, false},   {"2", 2.0f, false},     {" 1.25 ", 1.25f, false}, {"1", 1.0f, false},
      {"5e-1", 0.5f, false},    {"0.75\n", 0.75f, false}, {"2.01", 0.9f, true},
      {"1.5x", 0.9f, true},     {"", 0.9f, true},       {"null", 0.9f, true},    {"\"1.0\"", 0.9f, true},
      {"01", 0.9f, true},       {"1.", 0.9f, true},     {"0", 0.9f, true},
      {"-1", 0.9f, true},       {"1e39", 0.9f, true},   {"1e999", 0.9f, true},   {"0.49", 0.9f, true},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so a line logged for one text cannot count for the next.
    LogCapture log(host::LogLevel::Info);
    p->ui_zoom->store(0.9f);
    p->params_load_fields({{"ui-zoom", c.text}});
    EXPECT_EQ(p->ui_zoom->load(), c.zoom) << "'" << c.text << "'";
    EXPECT_EQ(!log.lines.empty(), c.logged) << "'" << c.text << "'";
  }
  {
    LogCapture log(host::LogLevel::Info);
    p->params_load_fields({{"ui-zoom", "1e39"}});
    // Fatal, because the next check reads the first line.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Ignoring saved ui-zoom \"1e39\": not a zoom between 0.50 and 2.00");
  }
  p->ui_zoom->store(0.75f);
  // A missing field is not an error: the zoom keeps its current value rather than going back to
  // the default.
  p->params_load_fields({});
  EXPECT_EQ(p->ui_zoom->load(), 0.75f);
}

// An unknown name is reported by the outer set, then again by each nested set whose prefix it
// carries, with that prefix removed. Thus fx_filter_x is logged as itself, then filter_x, then x,
// from the outside in.
TEST_F(ParamsFixture, UnknownFieldsAreLoggedAtEveryLevel) {
  const std::string tail = " (this may not be accurate when using nested param structs)";
  {
    LogCapture log(host::LogLevel::Debug);
    p->params_load_fields({{"foo", "1"}});
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Unknown serialized field name: foo" + tail}));
  }
  {
    LogCapture log(host::LogLevel::Debug);
    p->params_load_fields({{"fx_filter_x", "1"}});
    const std::vector<std::string> expected = {"Unknown serialized field name: fx_filter_x" + tail,
                                               "Unknown serialized field name: filter_x" + tail,
                                               "Unknown serialized field name: x" + tail};
    EXPECT_EQ(log.lines, expected);
  }
  {
    LogCapture log(host::LogLevel::Debug);
    p->params_load_fields({{"env1_atk", "0.5"}});
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Unknown serialized field name: env1_atk" + tail,
                                                   "Unknown serialized field name: atk" + tail}));
    // env1_atk is a real parameter id but not a persisted field, so loading fields must not change
    // its value.
    EXPECT_EQ(p->env1.atk.value(), p->env1.atk.default_value());
  }
  {
    LogCapture log(host::LogLevel::Info);  // debug lines are not made when debug is off
    p->params_load_fields({{"foo", "1"}});
    EXPECT_TRUE(log.lines.empty());
  }
  const auto kv = std::pair<const std::string, std::string>("env1_", "v");
  // A key equal to the prefix still matches and leaves an empty name; a key without the prefix
  // gives no result.
  EXPECT_EQ(tolvar::strip_field_prefix("env1_", kv), (std::pair<std::string, std::string>("", "v")));
  EXPECT_FALSE(tolvar::strip_field_prefix("env2_", kv).has_value());
}

// Every value set here must differ from its default; a parameter that failed to load would
// otherwise still compare equal in the new set.
TEST(ParamsState, NonDefaultSetRestoresExactly) {
  auto source = std::make_shared<TolvarParams>();
  host::ParamRegistry registry(source);
  ASSERT_TRUE(source->preset.set_plain(133));
  ASSERT_TRUE(source->exciter.set_plain(dravik::enum_index(dravik::Exciter::Air)));
  ASSERT_TRUE(source->shape.set_plain(dravik::enum_index(dravik::ResonatorShape::Steelpan)));
  ASSERT_TRUE(source->mode_count.set_plain(37));
  ASSERT_TRUE(source->hardness.set_plain(0.123f, 0.0f));
  ASSERT_TRUE(source->shift.set_plain(-740.5f, 0.0f));
  ASSERT_TRUE(source->gain.set_plain(0.25f, 0.0f));
  ASSERT_TRUE(source->lfo2.sync.set_plain(11));
  ASSERT_TRUE(source->mod_slots[6].via.set_plain(13));
  ASSERT_TRUE(source->mod_slots[6].flip.set_plain(true));
  ASSERT_TRUE(source->fx_params.delay.type.set_plain(1));
  ASSERT_TRUE(source->fx_params.eq.on.set_plain(false));
  ASSERT_TRUE(source->fx_params.slots[0].kind.set_plain(5));
  ASSERT_TRUE(source->fx_params.pads[7].y.set_plain(3));
  ASSERT_TRUE(source->fx_params.reverb.pre.set_plain(0.0371f, 0.0f));
  source->ui_zoom->store(1.25f);

  const std::string saved = host::save_state(registry);
  // Stepped choices are saved by their text id, not their index: preset 133 appears as "air_drone"
  // and lfo2 sync 11 as "1_16t".
  EXPECT_NE(saved.find("\"preset\":{\"string\":\"air_drone\"}"), std::string::npos);
  EXPECT_NE(saved.find("\"exciter\":{\"string\":\"air\"}"), std::string::npos);
  EXPECT_NE(saved.find("\"fx_delay_type\":{\"string\":\"pingpong\"}"), std::string::npos);
  EXPECT_NE(saved.find("\"lfo2_sync\":{\"string\":\"1_16t\"}"), std::string::npos);
  // Persisted fields hold their JSON as a string, hence the quotes around the number.
  EXPECT_NE(saved.find("\"ui-zoom\":\"1.25\""), std::string::npos);

  auto restored = std::make_shared<TolvarParams>();
  host::ParamRegistry target(restored);
  ASSERT_TRUE(host::load_state(target, saved));
  // Equal sizes are required before the loop, which uses one index for both registries.
  ASSERT_EQ(registry.size(), target.size());
  for (std::size_t i = 0; i < registry.size(); ++i)
    EXPECT_EQ(host::param_unmodulated_plain(target.at(i).handle), host::param_unmodulated_plain(registry.at(i).handle))
        << registry.at(i).id;
  // The zoom is a persisted field, not a listed parameter, so the loop above does not cover it.
  EXPECT_EQ(restored->ui_zoom->load(), 1.25f);
  EXPECT_EQ(restored->preset.value(), 133);
  // Exact equality is intended: the saved text must carry enough digits to restore the same float.
  EXPECT_EQ(restored->shift.value(), -740.5f);
}
