// The parameter list as a CLAP host sees it: ids, flags, modules, ranges in CLAP units, value
// texts both ways, and flush with and without cookies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "clap_fixture.hpp"
#include "tests/common/param_ids.hpp"

namespace plugin_host {
namespace {

using ClapParams = ClapFixture;

using test_support::expected_param_id;

// Most parameters accept both automation and modulation; the table adds further flags where a row
// needs them.
constexpr uint32_t kAuto = clap::kParamIsAutomatable | clap::kParamIsModulatable;
constexpr uint32_t kStepped = clap::kParamIsStepped;

TEST_F(ClapParams, ListInHostOrderWithIdsFlagsModulesAndRanges) {
  struct Expected {
    const char* identifier;
    const char* name;
    const char* module;
    uint32_t flags;
    double max, def;
    const char* default_text;
  };
  // Inverse of the cutoff's curve from 20 Hz to 20 kHz: 1000 Hz gives (980 / 19980)^0.25, about
  // 0.47.
  const double cutoff_default = std::pow((1000.0 - 20.0) / (20000.0 - 20.0), 0.25);
  const Expected table[] = {
      {"gain", "Gain", "", kAuto, 1, 0.5, "1.00×"},
      {"offset", "Offset", "", kAuto, 1, 0.5, "0.000"},
      {"tune", "Tune", "Pitch", kAuto, 1, 0.5, "0.0 st"},
      {"cutoff", "Cutoff", "Tone", kAuto, 1, cutoff_default, "1.0 kHz"},
      {"octave", "Octave", "Pitch", kAuto | kStepped, 4, 2, "0"},
      {"latency", "Latency", "", kAuto | kStepped, 1, 0, "Off"},
      {"wave", "Wave", "Tone", kStepped, 1, 0, "Sine"},  // not automatable, still visible
      {"probe", "Probe", "", kAuto | kStepped, 1, 0, "Mod wheel"},
      {"slot", "Slot", "Hidden/Slots", kStepped | clap::kParamIsHidden | clap::kParamIsReadonly, 15,
       3, "3"},
  };
  // Stops the test on a wrong count, since the loop below pairs table rows with parameter indices
  // one to one.
  ASSERT_EQ(inst->param_count(), std::size(table));
  // Duplicate ids would collapse here and leave the set smaller than the table.
  std::set<clap::ClapId> ids;
  for (uint32_t i = 0; i < std::size(table); ++i) {
    const Expected& e = table[i];
    const clap::ParamInfo info = inst->param_info(i);
    SCOPED_TRACE(e.identifier);
    EXPECT_EQ(info.id, expected_param_id(e.identifier));
    ids.insert(info.id);
    EXPECT_STREQ(info.name, e.name);
    EXPECT_STREQ(info.module, e.module);
    // Compared as a whole, so a surplus flag fails just as a missing one does.
    EXPECT_EQ(info.flags, e.flags);
    EXPECT_NE(info.cookie, nullptr);
    // CLAP values start at 0 throughout: continuous parameters run from 0 to 1, stepped ones count
    // their steps, so Octave's -2..2 appears as 0..4.
    EXPECT_EQ(info.min_value, 0.0);
    EXPECT_EQ(info.max_value, e.max);
    EXPECT_NEAR(info.default_value, e.def, 1e-6);
    EXPECT_DOUBLE_EQ(inst->value(info.id), info.default_value) << "starts at its default";
    EXPECT_EQ(inst->value_text(info.id, info.default_value), e.default_text);
  }
  EXPECT_EQ(ids.size(), std::size(table));

  clap::ParamInfo info{};
  // The count itself is the first index past the end.
  EXPECT_FALSE(inst->params->get_info(inst->plugin, std::size(table), &info));
  EXPECT_FALSE(inst->params->get_info(inst->plugin, 0, nullptr));
}

TEST_F(ClapParams, ValueTextsBothWays) {
  struct Case {
    clap::ClapId param;
    double value;         // CLAP value
    const char* text;     // its text
  };
  // Tune maps 0..1 to -12..12 semitones and Gain maps it to 0..2, so 0.125 reads 0.25. Octave's
  // text is its step minus 2.
  const Case to_text[] = {
      {tune, 1.0, "12.0 st"},
      {tune, 0.0, "-12.0 st"},
      {gain, 0.125, "0.25×"},
      {octave, 0.0, "-2"},
      {octave, 4.0, "2"},
      {latency, 1.0, "On"},
      {wave, 1.0, "Square"},
      {gain, 7.0, "2.00×"},  // out of range: clamped
  };
  for (const Case& c : to_text) EXPECT_EQ(inst->value_text(c.param, c.value), c.text);

  struct Parse {
    clap::ClapId param;
    const char* text;
    bool ok;
    double value;
  };
  const clap::ClapId cutoff = id("Cutoff");
  auto cutoff_value = [](double hz) { return std::pow((hz - 20.0) / 19980.0, 0.25); };
  // Expected values invert the same mappings: 3.5 semitones gives 15.5 / 24, about 0.646, and
  // octave 1 is step 3. Units are optional and choice names ignore case.
  const Parse parses[] = {
      {tune, "3.5 st", true, (3.5 + 12.0) / 24.0},
      {tune, "3.5", true, (3.5 + 12.0) / 24.0},
      {tune, "three", false, 0},
      {octave, "1", true, 3.0},
      {wave, "Square", true, 1.0},
      {wave, "square", true, 1.0},
      {wave, "Triangle", false, 0},
      {latency, "on", true, 1.0},
      {latency, "Off", true, 0.0},
  };
  for (const Parse& p : parses) {
    // Starts outside the valid range, so a parser that reports success without writing a value is
    // caught.
    double v = -1.0;
    const bool ok = inst->params->text_to_value(inst->plugin, p.param, p.text, &v);
    EXPECT_EQ(ok, p.ok) << p.text;
    // The value is compared only when success was both expected and reported; a mismatch has
    // already failed above.
    if (ok && p.ok) {
      EXPECT_NEAR(v, p.value, 1e-6) << p.text;
    }
  }
  // The parameter's own parser (frequencies).
  double v = -1.0;
  // The suffix multiplies by 1000, so this is 2500 Hz, about 0.594 on the cutoff's curve.
  ASSERT_TRUE(inst->params->text_to_value(inst->plugin, cutoff, "2.5k", &v));
  EXPECT_NEAR(v, cutoff_value(2500.0), 1e-6);
  ASSERT_TRUE(inst->params->text_to_value(inst->plugin, cutoff, "440 Hz", &v));
  EXPECT_NEAR(v, cutoff_value(440.0), 1e-6);
  EXPECT_FALSE(inst->params->text_to_value(inst->plugin, cutoff, nullptr, &v));
}

TEST_F(ClapParams, UnknownIdsAndSmallBuffersAreRefusedSafely) {
  const clap::ClapId unknown = 12345;
  double v = 0;
  char buf[64];
  EXPECT_FALSE(inst->params->get_value(inst->plugin, unknown, &v));
  EXPECT_FALSE(inst->params->value_to_text(inst->plugin, unknown, 0.5, buf, sizeof(buf)));
  EXPECT_FALSE(inst->params->text_to_value(inst->plugin, unknown, "1", &v));
  // With size 0 there is no room even for the terminator.
  EXPECT_FALSE(inst->params->value_to_text(inst->plugin, gain, 0.5, buf, 0));
  EXPECT_FALSE(inst->params->value_to_text(inst->plugin, gain, NAN, buf, sizeof(buf)));

  // A short buffer gets a terminated prefix, never a split character ("×" is two bytes).
  std::memset(buf, 'x', sizeof(buf));
  // The full text takes six bytes plus the terminator. Six bytes of buffer leave five for text,
  // which would cut the sign in half, so it is dropped entirely. The fill of x beforehand proves
  // that the terminator was written by the plug-in.
  ASSERT_TRUE(inst->params->value_to_text(inst->plugin, gain, 0.5, buf, 6));
  EXPECT_STREQ(buf, "1.00");
  std::memset(buf, 'x', sizeof(buf));
  // Two characters and the terminator fill all three bytes.
  ASSERT_TRUE(inst->params->value_to_text(inst->plugin, gain, 0.5, buf, 3));
  EXPECT_STREQ(buf, "1.");
}

TEST_F(ClapParams, FlushAppliesValuesWithOrWithoutCookies) {
  // Inactive: flush runs on the main thread.
  const clap::ParamInfo octave_info = inst->param_by_name("Octave");
  EventList events;
  events.param(0, gain, 0.25);
  events.param(0, octave_info.id, 4.0, octave_info.cookie);
  // The value must still arrive by id, so the plug-in may not simply trust the pointer.
  events.param(0, offset, 0.75, reinterpret_cast<void*>(0x1234));  // a cookie that is not ours
  events.param(0, 999, 1.0);                                         // an unknown id
  inst->flush(events);
  EXPECT_DOUBLE_EQ(inst->value(gain), 0.25);
  EXPECT_DOUBLE_EQ(inst->value(octave_info.id), 4.0);
  EXPECT_DOUBLE_EQ(inst->value(offset), 0.75);
  EXPECT_TRUE(inst->outputs.items.empty()) << "nothing to report without an editor";

  // Active: a flushed value is what the next block plays, from its first sample (gain stays at
  // its flushed 0.5: activation ends every glide).
  start();
  events.clear();
  events.param(0, offset, offset_value(0.25));
  inst->flush(events);
  inst->process(4, EventList());
  // Gain at 0.25 normalised is 0.5 plain, and no note is held, so the output is 0.5 * 0.25 =
  // 0.125.
  EXPECT_FLOAT_EQ(inst->left()[0], 0.5f * 0.25f);

  // A stepped value is truncated to its whole step, as CLAP defines.
  events.clear();
  // Rounding would give 3; truncation gives 2.
  events.param(0, octave_info.id, 2.6);
  inst->flush(events);
  EXPECT_DOUBLE_EQ(inst->value(octave_info.id), 2.0);
}

}  // namespace
}  // namespace plugin_host
