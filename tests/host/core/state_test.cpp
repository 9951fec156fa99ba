/*
 * Checks that a parameter set saved as JSON text loads back exactly, and what the loader does with
 * text it cannot fully use. There are two levels of failure: unreadable text or a wrong overall
 * structure makes load_state return false with all parameters at their defaults, while a single
 * bad entry is logged and the rest still loads. Tests usually move parameters away from their
 * defaults first, so that a default seen afterwards must come from the load. LogCapture collects
 * the log lines, which show whether the loader complained.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/state_io.hpp"
#include "host/logger.hpp"
#include "tests/host/test_params.hpp"

using namespace host;

namespace {

// Collects log lines for as long as it lives. The logger holds a pointer to this object until the
// destructor takes the sink out again, so the object must stay in place and two captures must not
// overlap: the end of one would also silence the other.
struct LogCapture {
  std::vector<std::string> lines;
  static void sink(LogLevel, std::string_view text, void* user) {
    static_cast<LogCapture*>(user)->lines.emplace_back(text);
  }
  LogCapture() { logger_set_sink_for_tests(&LogCapture::sink, this, LogLevel::Trace); }
  ~LogCapture() { logger_set_sink_for_tests(nullptr, nullptr, LogLevel::Info); }
  bool any_contains(std::string_view needle) const {
    for (const auto& l : lines) {
      if (l.find(needle) != std::string::npos) return true;
    }
    return false;
  }
};

class StateTest : public ::testing::Test {
 protected:
  // Declared before reg because members are initialised in this order and reg is built from p.
  // GoogleTest makes a new fixture for each test, so every test starts from fresh parameters.
  std::shared_ptr<host_test::TestParams> p = std::make_shared<host_test::TestParams>();
  ParamRegistry reg{p};

  void set_non_defaults() {
    p->level.set_plain(0.1f, 48000.0f);
    // A third has no exact binary or short decimal form, so a loss of digits in the saved text
    // would show up in the round trip.
    p->cutoff.set_normalized(1.0f / 3.0f, 48000.0f);
    p->gain.set_plain(0.2512f, 48000.0f);
    p->bend.set_plain(24);
    p->flip.set_plain(true);
    p->eq_on.set_plain(false);
    p->exciter.set_plain(2);
  }
  void expect_defaults() {
    // Reads the values without modulation, so an offset left behind would not be noticed here;
    // LoadClearsModulation checks that.
    EXPECT_EQ(p->level.unmodulated_value(), 1.0f);
    EXPECT_EQ(p->cutoff.unmodulated_value(), 1500.0f);
    EXPECT_EQ(p->gain.unmodulated_value(), 1.0f);
    EXPECT_EQ(p->bend.unmodulated_value(), 2);
    EXPECT_FALSE(p->flip.unmodulated_value());
    EXPECT_TRUE(p->eq_on.unmodulated_value());
    EXPECT_EQ(p->exciter.unmodulated_value(), 0);
  }
};

TEST_F(StateTest, ExactFormat) {
  p->level.set_plain(0.3f, 0.0f);
  p->bend.set_plain(7);
  p->exciter.set_plain(1);
  param_set_modulation(p->cutoff, 0.3f, 0.0f);  // modulation is not saved
  p->zoom = "1.25";
  // Parameters come out sorted by identifier, not in list order, where level is first. Each value
  // is wrapped in an object whose key names its type, the enum is written as its variant's name,
  // and whole floats keep a decimal part, as in 1500.0.
  EXPECT_EQ(save_state(reg),
            R"({"version":"0.1.0","params":{)"
            R"("bend":{"i32":7},"cutoff":{"f32":1500.0},"exciter":{"string":"mallet"},)"
            R"("fx_eq_on":{"bool":true},"gain":{"f32":1.0},"level":{"f32":0.3},)"
            R"("mod_flip_1":{"bool":false}},"fields":{"ui-zoom":"1.25"}})");
}

TEST_F(StateTest, RoundTripIsExact) {
  set_non_defaults();
  const std::string saved = save_state(reg);
  const float cutoff = p->cutoff.unmodulated_value();
  const float gain = p->gain.unmodulated_value();
  reg.set_all_to_default();
  // Changed after saving, so the loaded fields must come from the text, which still holds 1.0, and
  // not from the current member.
  p->zoom = "1.75";

  LogCapture log;
  ASSERT_TRUE(load_state(reg, saved));
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  EXPECT_EQ(p->level.unmodulated_value(), 0.1f);
  EXPECT_EQ(p->cutoff.unmodulated_value(), cutoff);
  EXPECT_EQ(p->gain.unmodulated_value(), gain);
  EXPECT_EQ(p->bend.unmodulated_value(), 24);
  EXPECT_TRUE(p->flip.unmodulated_value());
  EXPECT_FALSE(p->eq_on.unmodulated_value());
  EXPECT_EQ(p->exciter.unmodulated_value(), 2);
  EXPECT_EQ(p->load_fields_calls, 1);
  EXPECT_EQ(p->loaded_fields, (FieldMap{{"ui-zoom", "1.0"}}));
  // No glide after a load.
  EXPECT_FALSE(p->level.smoother.is_smoothing());
  EXPECT_EQ(p->level.smoother.next(), 0.1f);
  // Set by hand so that the second save can match the first one byte for byte.
  p->zoom = "1.0";
  EXPECT_EQ(save_state(reg), saved);
}

TEST_F(StateTest, AnyKeyOrderAndEnumByIndex) {
  LogCapture log;
  // Also covers white space around the object, an enum given by index instead of name, and a float
  // written without a decimal point.
  ASSERT_TRUE(load_state(reg, R"( {"fields":{}, "params":{"exciter":{"i32":2},"level":{"f32":2}},
                                  "version":"0.1.0"} )"));
  EXPECT_EQ(p->exciter.unmodulated_value(), 2);
  EXPECT_EQ(p->level.unmodulated_value(), 2.0f);
}

// Input the loader must refuse as a whole: every parameter back at its default, result false.
TEST_F(StateTest, UnreadableStateGivesDefaults) {
  set_non_defaults();
  const std::string good = save_state(reg);
  // An empty object padded with spaces to one byte over the limit. It would be valid JSON, so only
  // the size check can refuse it.
  std::string huge(kMaxStateBytes + 1, ' ');
  huge[0] = '{';
  huge[1] = '}';
  // Nesting this deep could exhaust the stack of a parser that recurses without a limit. The
  // second text hides the nesting inside a parameter value.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deep_object = R"({"params":{"level":)" + std::string(5000, '[') + "1" +
                                  std::string(5000, ']') + "}}";
  // Some cases are valid JSON of the wrong shape, such as an array or null at the top, or a number
  // for "fields". 1e400 is beyond the range of a double. The case with a NUL gives its length of
  // 14, since the string would otherwise end at the NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"one brace", "{"},
      {"not json", "tolvar state"},
      {"array", "[]"},
      {"number", "42"},
      {"null", "null"},
      {"NaN literal", R"({"params":{"level":{"f32":NaN}}})"},
      {"overflowing number", R"({"params":{"level":{"f32":1e400}}})"},
      {"params array", R"({"version":"0.1.0","params":[],"fields":{}})"},
      {"fields number", R"({"version":"0.1.0","params":{},"fields":3})"},
      {"bad utf-8", "{\"params\":{\"l\xff\xfe\":{\"f32\":1}}}"},
      {"nul inside", std::string("{\"params\":{}\0}", 14)},
      {"huge", huge},
      {"deep", deep},
      {"deep value", deep_object},
      {"trailing garbage", good + "x"},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    // Repeated for each case, because the previous refusal has put everything back to defaults and
    // a loader that did nothing would pass.
    set_non_defaults();
    p->load_fields_calls = 0;
    LogCapture log;
    EXPECT_FALSE(load_state(reg, data));
    expect_defaults();
    EXPECT_EQ(p->load_fields_calls, 0);
    EXPECT_TRUE(log.any_contains("state not loaded")) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_FALSE(p->level.smoother.is_smoothing());
  }
}

// Single unusable entries: logged, that parameter keeps its default, the rest loads.
TEST_F(StateTest, BadEntriesKeepDefaultsOrClamp) {
  struct Case {
    const char* name;
    const char* params;  // the "params" object
    const char* log_needle;
    float level;  // expected level afterwards
  };
  // A wrong or ambiguous type leaves the default 1.0, even when one of two tags would fit. A
  // number of the right type but outside the range is moved to the nearer end instead: 99 becomes
  // 2.0 and -1e30 becomes 0.0.
  const std::vector<Case> cases = {
      {"wrong type", R"({"level":{"f32":"loud"}})", "\"level\"", 1.0f},
      {"wrong tag", R"({"level":{"i32":1}})", "\"level\"", 1.0f},
      {"two tags", R"({"level":{"f32":1.5,"i32":1}})", "\"level\"", 1.0f},
      {"bare number", R"({"level":0.5})", "\"level\"", 1.0f},
      {"null", R"({"level":{"f32":null}})", "\"level\"", 1.0f},
      {"above range", R"({"level":{"f32":99}})", "clamped", 2.0f},
      {"below range", R"({"level":{"f32":-1e30}})", "clamped", 0.0f},
      {"unknown id", R"({"nope":{"f32":1},"level":{"f32":0.5}})", "unknown parameter \"nope\"", 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_non_defaults();
    LogCapture log;
    const std::string data = std::string(R"({"version":"0.1.0","params":)") + c.params +
                             R"(,"fields":{}})";
    EXPECT_TRUE(load_state(reg, data));
    EXPECT_EQ(p->level.unmodulated_value(), c.level);
    EXPECT_EQ(p->bend.unmodulated_value(), 2);  // absent: default, not the earlier value
    EXPECT_TRUE(log.any_contains(c.log_needle)) << (log.lines.empty() ? "no log" : log.lines[0]);
  }
}

// Values at the ends of their ranges, saved by the plug-in itself, load back exactly and silently.
TEST_F(StateTest, RangeEndsLoadBackWithoutALogLine) {
  struct Case {
    host::FloatParam* param;
    float plain;
  };
  // Parameters from earlier cases stay at their range ends, so later saves contain those values
  // too and must also load without a clamping message.
  const std::vector<Case> cases = {
      {&p->gain, p->gain.range().min}, {&p->gain, p->gain.range().max}, {&p->level, 2.0f},
      {&p->cutoff, 50.0f},             {&p->cutoff, 10000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param->name() + " " + std::to_string(c.plain));
    c.param->set_plain(c.plain, 0.0f);
    const std::string saved = save_state(reg);
    // Moves the value away from the end, so that only the load can bring it back.
    c.param->set_plain(c.param->default_value(), 0.0f);
    LogCapture log;
    ASSERT_TRUE(load_state(reg, saved));
    EXPECT_EQ(c.param->unmodulated_value(), c.plain);
    EXPECT_TRUE(log.lines.empty()) << log.lines[0];
  }
}

TEST_F(StateTest, BadEntriesOfOtherKinds) {
  LogCapture log;
  // The unknown variant, the number given for a bool and the string given for a float leave
  // defaults. The numbers are clamped: 1e12 to 24 and a gain of 0 to 0.001.
  ASSERT_TRUE(load_state(reg, R"({"version":"0.1.0","params":{
      "exciter":{"string":"banjo"}, "bend":{"i32":1e12}, "mod_flip_1":{"bool":1},
      "fx_eq_on":{"bool":false}, "gain":{"f32":0}, "cutoff":{"string":"x"}},
      "fields":{"ui-zoom":"2","odd":3,"x":"[1]"}})"));
  EXPECT_EQ(p->exciter.unmodulated_value(), 0);
  EXPECT_TRUE(log.any_contains("unknown variant \"banjo\""));
  EXPECT_EQ(p->bend.unmodulated_value(), 24);
  EXPECT_FALSE(p->flip.unmodulated_value());
  EXPECT_FALSE(p->eq_on.unmodulated_value());
  EXPECT_EQ(p->gain.unmodulated_value(), 0.001f);
  EXPECT_EQ(p->cutoff.unmodulated_value(), 1500.0f);
  // Only string fields are passed on. The text "[1]" arrives unparsed, while the number under
  // "odd" is dropped and logged.
  EXPECT_EQ(p->loaded_fields, (FieldMap{{"ui-zoom", "2"}, {"x", "[1]"}}));
  EXPECT_TRUE(log.any_contains("field \"odd\""));
}

TEST_F(StateTest, OtherVersionAndMissingParts) {
  LogCapture log;
  EXPECT_TRUE(load_state(reg, R"({"version":"9.9.9","params":{"bend":{"i32":3}}})"));
  EXPECT_EQ(p->bend.unmodulated_value(), 3);
  EXPECT_TRUE(log.any_contains("9.9.9"));
  // An empty object counts as a readable state in which everything is absent, so bend goes from 3
  // back to its default 2.
  EXPECT_TRUE(load_state(reg, "{}"));
  expect_defaults();
}

TEST_F(StateTest, FloodOfBadEntriesIsLoggedBriefly) {
  std::string data = R"({"params":{)";
  for (int i = 0; i < 5000; ++i) data += "\"junk" + std::to_string(i) + "\":{\"f32\":1},";
  data += R"("level":{"f32":0.25}}})";
  LogCapture log;
  EXPECT_TRUE(load_state(reg, data));
  EXPECT_EQ(p->level.unmodulated_value(), 0.25f);
  // 5000 unknown entries must give fewer than 40 lines, and the valid level after them must still
  // be loaded.
  EXPECT_LT(log.lines.size(), 40u);
  EXPECT_TRUE(log.any_contains("further problems"));
}

// A default outside the range (a gain whose default is 0 below a minimum of 0.001) survives a save
// and load unchanged instead of being clamped.
struct OddDefault : host::Params {
  host::FloatParam gain{float_param_new("Gain", 0.0f, FloatParamRange::skewed(0.001f, 15.85f, 0.143f))};
  std::vector<ParamListEntry> params_list() override { return {{"gain", gain, ""}}; }
};

TEST(StateDefaults, DefaultOutsideRangeRoundTrips) {
  auto p = std::make_shared<OddDefault>();
  ParamRegistry reg(p);
  const std::string saved = save_state(reg);
  EXPECT_EQ(saved, R"({"version":"0.1.0","params":{"gain":{"f32":0.0}},"fields":{}})");
  p->gain.set_plain(2.0f, 0.0f);
  ASSERT_TRUE(load_state(reg, saved));
  // 0.0 lies below the minimum of 0.001 and is accepted only because it equals the default; -1.0
  // below gets clamped.
  EXPECT_EQ(p->gain.unmodulated_value(), 0.0f);
  ASSERT_TRUE(load_state(reg, R"({"params":{"gain":{"f32":-1.0}}})"));
  EXPECT_EQ(p->gain.unmodulated_value(), 0.001f);  // other values are clamped
}

// A host modulation offset does not survive a load.
TEST_F(StateTest, LoadClearsModulation) {
  param_set_modulation(p->level, 0.25f, 48000.0f);
  // bend is missing from the loaded text, so this shows that offsets are cleared for absent
  // parameters as well.
  param_set_modulation(p->bend, 0.5f, 48000.0f);
  ASSERT_TRUE(load_state(reg, R"({"params":{"level":{"f32":0.5}}})"));
  EXPECT_EQ(p->level.value(), 0.5f);
  EXPECT_EQ(p->level.modulation_offset(), 0.0f);
  EXPECT_EQ(p->bend.value(), 2);
  EXPECT_EQ(p->bend.modulation_offset(), 0.0f);
}

}  // namespace
