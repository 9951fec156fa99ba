// VST3 parameters as a host sees them: the list with ids, flags, steps, defaults and units, value
// strings both ways, plain/normalised conversion, and the hidden MIDI controller parameters with
// their mapping.
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/plugin_host/vst3_fixture.hpp"

namespace vst3_test {
namespace {

using Vst3Params = Vst3Fixture;

constexpr int32_t kAutomate = ParameterInfo::kCanAutomate;
constexpr int32_t kHiddenReadOnly = ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly;

// Compares the list with a table in host order, on a fresh instance whose current values must
// still equal the defaults.
TEST_F(Vst3Params, ListWithIdsFlagsStepsDefaultsAndUnits) {
  IEditController& c = *plugin->controller;
  // The 128 hidden parameters are 16 channels times 8 mapped controllers, and they follow the real
  // ones.
  ASSERT_EQ(c.getParameterCount(), kRealParams + 128);

  struct Expected {
    const char* identifier;
    const char16_t* title;
    // One less than the number of values: 4 for the five octaves, 1 for a switch, 0 for a
    // continuous range.
    int32_t steps;
    double default_normalized;
    const char16_t* unit;  // name of the unit, u"" for the root
    int32_t flags;
  };
  // The inverse of a fourth-power curve from 20 to 20000 Hz: 980 / 19980 is about 0.049, and its
  // fourth root is about 0.471.
  const double cutoff_default = std::pow((1000.0 - 20.0) / (20000.0 - 20.0), 0.25);
  const Expected table[] = {
      {"gain", u"Gain", 0, 0.5, u"", kAutomate},
      {"offset", u"Offset", 0, 0.5, u"", kAutomate},
      {"tune", u"Tune", 0, 0.5, u"Pitch", kAutomate},
      {"cutoff", u"Cutoff", 0, cutoff_default, u"Tone", kAutomate},
      {"octave", u"Octave", 4, 0.5, u"Pitch", kAutomate},
      {"latency", u"Latency", 1, 0.0, u"", kAutomate},
      {"wave", u"Wave", 1, 0.0, u"Tone", 0},  // not automatable, still visible
      {"probe", u"Probe", 1, 0.0, u"", kAutomate},
      {"slot", u"Slot", 15, 0.2, u"Slots", kHiddenReadOnly},
  };
  // Asked of the component here and of the controller in the next test, so both have to offer the
  // unit interface.
  auto* units = query<IUnitInfo>(plugin->component, kIUnitInfoIid);
  ASSERT_NE(units, nullptr);
  for (int32_t i = 0; i < kRealParams; ++i) {
    const Expected& e = table[i];
    SCOPED_TRACE(e.identifier);
    ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(info.id, expected_param_id(e.identifier));
    EXPECT_EQ(u16(info.title), e.title);
    EXPECT_EQ(u16(info.shortTitle), e.title);
    EXPECT_EQ(u16(info.units), u"") << "value strings carry the unit";
    EXPECT_EQ(info.stepCount, e.steps);
    EXPECT_NEAR(info.defaultNormalizedValue, e.default_normalized, 1e-6);
    // Compares the whole flag word, so an unexpected extra flag fails as well as a lacking one.
    EXPECT_EQ(info.flags, e.flags);
    // The unit the parameter sits in, by name.
    std::u16string unit_name;
    for (int32_t u = 0; u < units->getUnitCount(); ++u) {
      UnitInfo ui{};
      ASSERT_EQ(units->getUnitInfo(u, ui), kResultOk);
      // The root is skipped, so its parameters end with an empty name, as the table has it.
      if (ui.id == info.unitId && ui.id != kRootUnitId) unit_name = u16(ui.name);
    }
    EXPECT_EQ(unit_name, e.unit);
    EXPECT_NEAR(c.getParamNormalized(info.id), e.default_normalized, 1e-6);
  }
  ParameterInfo info{};
  // One index before the first entry and one past the last must both be refused.
  EXPECT_NE(c.getParameterInfo(-1, info), kResultOk);
  EXPECT_NE(c.getParameterInfo(c.getParameterCount(), info), kResultOk);
  // Gives back the reference that query() took.
  units->release();
}

// Unit ids equal their place in the list and a parent comes before its child: Slots is unit 4 and
// names Hidden, unit 3, as its parent.
TEST_F(Vst3Params, UnitTreeFromGroupPaths) {
  auto* units = query<IUnitInfo>(plugin->controller, kIUnitInfoIid);
  ASSERT_NE(units, nullptr);
  // "Pitch", "Tone" and "Hidden/Slots" in order of first appearance; "Hidden" made for the prefix.
  struct Unit {
    UnitID id;
    UnitID parent;
    const char16_t* name;
  };
  const Unit expected[] = {{0, kNoParentUnitId, u"Root"}, {1, 0, u"Pitch"}, {2, 0, u"Tone"},
                           {3, 0, u"Hidden"},            {4, 3, u"Slots"}};
  ASSERT_EQ(units->getUnitCount(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    UnitInfo ui{};
    ASSERT_EQ(units->getUnitInfo(i, ui), kResultOk);
    EXPECT_EQ(ui.id, expected[i].id);
    EXPECT_EQ(ui.parentUnitId, expected[i].parent);
    EXPECT_EQ(u16(ui.name), expected[i].name);
    EXPECT_EQ(ui.programListId, kNoProgramListId);
  }
  UnitInfo ui{};
  EXPECT_NE(units->getUnitInfo(5, ui), kResultOk);
  EXPECT_EQ(units->getProgramListCount(), 0);
  // A listed unit can be selected and reads back; an id that no unit has is refused.
  EXPECT_EQ(units->selectUnit(4), kResultOk);
  EXPECT_EQ(units->getSelectedUnit(), 4);
  EXPECT_NE(units->selectUnit(9), kResultOk);
  units->release();
}

TEST_F(Vst3Params, ValueStringsBothWays) {
  IEditController& c = *plugin->controller;
  struct ToText {
    const char* identifier;
    double normalized;
    const char16_t* text;
  };
  // Octave runs from -2 to 2, so 0.75 gives -2 + 0.75 * 4 = 1; slot has 15 steps, so 0.2 gives 3.
  // The two cutoff rows check that the text changes from Hz to kHz.
  const ToText to_text[] = {
      {"gain", 0.5, u"1.00\u00D7"},  // the unit "×" survives UTF-8 -> UTF-16
      {"offset", 0.25, u"-0.500"},
      {"tune", 0.5, u"0.0 st"},
      {"cutoff", 1.0, u"20.0 kHz"},
      {"cutoff", 0.0, u"20 Hz"},
      {"octave", 0.75, u"1"},
      {"latency", 1.0, u"On"},
      {"latency", 0.0, u"Off"},
      {"wave", 1.0, u"Square"},
      {"slot", 0.2, u"3"},
  };
  for (const ToText& t : to_text) {
    // The value is part of the trace because some identifiers appear in two rows.
    SCOPED_TRACE(std::string(t.identifier) + " " + std::to_string(t.normalized));
    String128 s{};
    ASSERT_EQ(c.getParamStringByValue(id_of(t.identifier), t.normalized, s), kResultOk);
    EXPECT_EQ(u16(s), t.text);
  }

  struct FromText {
    const char* identifier;
    const char16_t* text;
    bool accepted;
    double normalized;
  };
  const double two_khz = std::pow((2000.0 - 20.0) / (20000.0 - 20.0), 0.25);
  // The unit may be left out, and names match in either letter case. Unknown words and empty text
  // are refused. Octave -1 gives (-1 + 2) / 4 = 0.25.
  const FromText from_text[] = {
      {"gain", u"1.5\u00D7", true, 0.75},
      {"gain", u"1.5", true, 0.75},
      {"gain", u"loud", false, 0.0},
      {"cutoff", u"2 kHz", true, two_khz},
      {"octave", u"-1", true, 0.25},
      {"latency", u"on", true, 1.0},
      {"wave", u"Square", true, 1.0},
      {"wave", u"square", true, 1.0},
      {"wave", u"Triangle", false, 0.0},
      {"tune", u"", false, 0.0},
  };
  for (const FromText& t : from_text) {
    SCOPED_TRACE(std::string(t.identifier));
    // Zeroed anew in each round, so the copied text is terminated without an explicit NUL.
    String128 s{};
    std::u16string text = t.text;
    std::copy(text.begin(), text.end(), s);
    // Lies outside 0 to 1, so a call that reports success without storing a value fails the
    // comparison below.
    ParamValue v = -1.0;
    const TResult r = c.getParamValueByString(id_of(t.identifier), s, v);
    EXPECT_EQ(r == kResultOk, t.accepted);
    if (t.accepted) {
      EXPECT_NEAR(v, t.normalized, 1e-6);
    }
  }

  String128 s{};
  ParamValue v = 0.0;
  EXPECT_NE(c.getParamStringByValue(12345, 0.5, s), kResultOk);
  EXPECT_NE(c.getParamValueByString(12345, s, v), kResultOk);
}

// Checks the conversions in both directions, then that values set by the host are kept, snapped or
// refused.
TEST_F(Vst3Params, PlainNormalizedAndHostValues) {
  IEditController& c = *plugin->controller;
  EXPECT_DOUBLE_EQ(c.normalizedParamToPlain(id_of("octave"), 1.0), 2.0);
  EXPECT_DOUBLE_EQ(c.normalizedParamToPlain(id_of("octave"), 0.0), -2.0);
  EXPECT_NEAR(c.plainParamToNormalized(id_of("octave"), -1.0), 0.25, 1e-7);
  EXPECT_NEAR(c.normalizedParamToPlain(id_of("gain"), 0.25), 0.5, 1e-6);
  // With a linear range of -12 to 12 semitones, 6 gives (6 + 12) / 24 = 0.75.
  EXPECT_NEAR(c.plainParamToNormalized(id_of("tune"), 6.0), 0.75, 1e-6);
  EXPECT_DOUBLE_EQ(c.normalizedParamToPlain(id_of("wave"), 1.0), 1.0);

  // The host's own value changes land in the same object the processor reads.
  EXPECT_EQ(c.setParamNormalized(id_of("gain"), 0.3), kResultOk);
  EXPECT_NEAR(c.getParamNormalized(id_of("gain")), 0.3, 1e-6);
  // 0.6 * 4 = 2.4 goes to step 2, and 2 / 4 = 0.5.
  EXPECT_EQ(c.setParamNormalized(id_of("octave"), 0.6), kResultOk);
  EXPECT_DOUBLE_EQ(c.getParamNormalized(id_of("octave")), 0.5) << "stepped values snap";
  // NaN must be refused without disturbing the stored value, which is still the default.
  EXPECT_EQ(c.setParamNormalized(id_of("offset"), std::nan("")), kInvalidArgument);
  EXPECT_NEAR(c.getParamNormalized(id_of("offset")), 0.5, 1e-6);
  EXPECT_NE(c.setParamNormalized(12345, 0.5), kResultOk);
  // This call has no result code, so an unknown id has to read as 0.
  EXPECT_EQ(c.getParamNormalized(12345), 0.0);
}

// Collects the ids of the hidden parameters, collects the ids the mapping hands out, and requires
// the two sets to be equal.
TEST_F(Vst3Params, MidiControllersMapOntoListedHiddenParameters) {
  IEditController& c = *plugin->controller;
  auto* mapping = query<IMidiMapping>(plugin->controller, kIMidiMappingIid);
  ASSERT_NE(mapping, nullptr);

  std::set<ParamID> hidden;
  for (int32_t i = kRealParams; i < c.getParameterCount(); ++i) {
    ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(info.flags, kHiddenReadOnly);
    EXPECT_EQ(info.unitId, kRootUnitId);
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_FALSE(u16(info.title).empty());
    hidden.insert(info.id);
  }
  // A set drops duplicates, so 128 entries show that the ids differ.
  ASSERT_EQ(hidden.size(), 128u);

  const int16_t mapped[] = {1, 2, 11, 64, 120, 123, kAfterTouch, kPitchBend};
  std::set<ParamID> seen;
  for (int16_t channel = 0; channel < 16; ++channel) {
    // The upper bound is included, so kCountCtrlNumber itself is asked for too and has to be
    // refused.
    for (int16_t cc = 0; cc <= kCountCtrlNumber; ++cc) {
      ParamID id = 0;
      const bool expected = std::find(std::begin(mapped), std::end(mapped), cc) != std::end(mapped);
      // Checks both directions: a listed controller must be mapped, and any other must not be.
      ASSERT_EQ(mapping->getMidiControllerAssignment(0, channel, cc, id) == kResultTrue, expected)
          << "channel " << channel << " cc " << cc;
      if (!expected) continue;
      EXPECT_TRUE(hidden.count(id)) << "a mapped id must be listed";
      // insert reports false for an id already seen, which would mean two controllers sharing a
      // parameter.
      EXPECT_TRUE(seen.insert(id).second) << "one parameter per channel and controller";
      // Pitch bend rests in the middle of its range, the other controllers at 0.
      const double rest = cc == kPitchBend ? 0.5 : 0.0;
      EXPECT_DOUBLE_EQ(c.getParamNormalized(id), rest);
    }
  }
  // Also catches a hidden parameter that no controller leads to.
  EXPECT_EQ(seen, hidden);
  ParamID id = 0;
  EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 1, id), kResultFalse) << "only event bus 0";
  // Channels run from 0 to 15, so these two lie just outside.
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 16, 1, id), kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, -1, 1, id), kResultFalse);

  // Hidden values keep what the host sets and show as plain numbers.
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 3, 64, id), kResultTrue);
  EXPECT_EQ(c.setParamNormalized(id, 0.25), kResultOk);
  EXPECT_DOUBLE_EQ(c.getParamNormalized(id), 0.25);
  String128 s{};
  ASSERT_EQ(c.getParamStringByValue(id, 0.25, s), kResultOk);
  EXPECT_EQ(u16(s), u"0.250");
  ParamValue v = 0.0;
  std::u16string text = u"0.75";
  std::copy(text.begin(), text.end(), s);
  // The buffer still holds "0.250", one character longer than the new text; without this NUL the
  // string would read "0.750".
  s[text.size()] = 0;
  ASSERT_EQ(c.getParamValueByString(id, s, v), kResultOk);
  EXPECT_DOUBLE_EQ(v, 0.75);
  mapping->release();
}

}  // namespace
}  // namespace vst3_test
