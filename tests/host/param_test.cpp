/*
 * Checks float, int, bool and enum parameters from the caller's side: texts, parsing, set calls,
 * smoothing, host modulation and metadata. The larger tests build a Sample, whose members come
 * from nested builder calls, and pass them as ParamHandle to free functions that accept the
 * different kinds. Expected values follow by hand from the ranges and defaults in Sample, so
 * changing one of those has to be carried through several tests. A Sample belongs to one test, but
 * inside a test later steps build on values set earlier.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/param_builders.hpp"

using namespace host;

namespace {

// The unit is part of the text because "Static" has none, so shift_time is built without a unit.
// The limit is inclusive: 24.99 gives "24.99 s" and 25.0 gives "Static".
std::string shift_time_text(float v) { return v >= 25.0f ? "Static" : format_fixed(v, 2) + " s"; }

// Position is the plain value: the tests below expect Bow at 3 and Noise at 7, so inserting or
// reordering names changes their indices and normalised values. exciter_ids() has to keep the same
// order and count.
std::vector<std::string> exciter_names() {
  return {"Impulse", "Mallet", "Pluck", "Bow", "Scrape", "Reed", "Air", "Noise"};
}
std::vector<std::string> exciter_ids() {
  return {"imp", "mallet", "pluck", "bow", "scrape", "reed", "air", "noise"};
}

// A few parameters built the way a product declares them, as members constructed in place.
struct Sample {
  // -24 lies 36 of 60 units above the minimum, hence the normalised default 0.6 in HostMetadata.
  // The other members of Sample set no smoothing style.
  FloatParam crash_threshold{param_with_formatter(
      param_with_unit(param_with_smoother(float_param_new("Crash Threshold", -24.0f,
                                                          FloatParamRange::linear(-60, 0)),
                                          SmoothStyle::linear(20)),
                      " dB"),
      fmt_rounded(1))};
  FloatParam loop_lp{param_with_formatter(
      param_with_unit(float_param_new("Loop Low Pass", 1500.0f, FloatParamRange::skewed(50, 10000, 0.5f)),
                      " Hz"),
      fmt_rounded(0))};
  FloatParam attack{param_with_formatter(
      param_with_unit(float_param_new("Attack", 0.0f, FloatParamRange::skewed(0, 5, 0.25f)), " s"),
      fmt_rounded(3))};
  FloatParam detune{param_with_formatter(
      param_with_unit(float_param_new("Detune", 8.0f, FloatParamRange::skewed(0, 100, 0.5f)), " ct"),
      fmt_rounded(1))};
  // The factor puts 1.0 near the middle of the travel: 0.125 + 7.875 * 0.5^(1/0.3155) is about
  // 1.0002, shown as 1.00. The unit is the UTF-8 multiplication sign, with no space before it.
  FloatParam loop_ratio{param_with_formatter(
      param_with_unit(float_param_new("Loop Ratio", 1.0f, FloatParamRange::skewed(0.125f, 8, 0.3155f)),
                      "\xC3\x97"),
      fmt_rounded(2))};
  // The default is the upper end of the range, past the formatter's 25 s limit, so a new parameter
  // reads "Static".
  FloatParam shift_time{param_with_formatter(
      float_param_new("Shift Time", 30.0f, FloatParamRange::skewed(0.05f, 30, 0.35355339f)),
      shift_time_text)};
  FloatParam colour{param_with_formatter(float_param_new("Colour", 0.0f, FloatParamRange::linear(-1, 1)),
                                         fmt_rounded(2))};
  FloatParam cutoff{param_with_parser(
      param_with_formatter(float_param_new("Cutoff", 1000.0f, FloatParamRange::skewed(20, 20000, 0.25f)),
                           fmt_hz_khz(0)),
      parse_frequency)};
  IntParam bend{param_with_unit(int_param_new("Bend Range", 2, IntParamRange::linear(0, 24)), " st")};
  IntParam modes{int_param_new("Modes", 8, IntParamRange::linear(1, 64))};
  BoolParam flip{bool_param_new("Mod 1 Flip", false)};
  EnumParam exciter{enum_param_new("Exciter", 0, exciter_names(), exciter_ids())};
  EnumParam preset{param_with_flags(enum_param_new("Preset", 0, {"Init", "Glass"}, {"init", "glass"}),
                                    kParamFlagNotAutomatable)};
  IntParam slot{param_with_flags(int_param_new("FX Slot 1", 1, IntParamRange::linear(0, 15)),
                                 kParamFlagNotAutomatable | kParamFlagHidden)};
};

}  // namespace

TEST(Param, DefaultValueTexts) {
  Sample s;
  // The handle points at the member it was made from (HostMetadata compares the addresses), so the
  // Sample has to outlive the table.
  struct Case {
    ParamHandle h;
    const char* text;
  };
  const std::vector<Case> cases = {
      {s.crash_threshold, "-24.0 dB"}, {s.loop_lp, "1500 Hz"}, {s.attack, "0.000 s"},
      {s.detune, "8.0 ct"},            {s.loop_ratio, "1.00\xC3\x97"}, {s.shift_time, "Static"},
      {s.cutoff, "1.0 kHz"},           {s.bend, "2 st"},       {s.modes, "8"},
      {s.flip, "Off"},                 {s.exciter, "Impulse"}, {s.preset, "Init"},
  };
  for (const Case& c : cases) EXPECT_EQ(param_value_text(c.h), c.text) << param_name(c.h);
}

TEST(Param, TextsOfOtherValues) {
  Sample s;
  // Rounding -0.001 to two digits leaves a negative zero; the text must drop its sign.
  EXPECT_EQ(param_plain_to_text(s.colour, -0.001f), "0.00");
  EXPECT_EQ(param_plain_to_text(s.shift_time, 24.99f), "24.99 s");
  EXPECT_EQ(param_plain_to_text(s.shift_time, 25.0f), "Static");
  // 0.05 + 29.95 * 0.5^(1/0.35355339) is about 4.27, under the 25 s limit, so seconds are shown.
  EXPECT_EQ(param_normalized_to_text(s.shift_time, 0.5f), "4.27 s");
  EXPECT_EQ(param_normalized_to_text(s.loop_ratio, 0.5f), "1.00\xC3\x97");
  EXPECT_EQ(param_normalized_to_text(s.loop_ratio, 0.5f, false), "1.00");
  EXPECT_EQ(param_normalized_to_text(s.exciter, 1.0f), "Noise");
  EXPECT_EQ(param_normalized_to_text(s.flip, 1.0f), "On");
  EXPECT_EQ(param_normalized_to_text(s.bend, 1.0f), "24 st");
}

TEST(Param, TextToValue) {
  Sample s;
  struct Case {
    ParamHandle h;
    const char* text;
    std::optional<float> plain;
  };
  // Units may be left out, differ in case or have spaces around them, but a foreign unit such as
  // ms is refused. Int text rounds to the nearest step, so 4.6 gives 5. Enum text matches
  // regardless of case, and a bare number counts as an index: "3" is Bow, while "8" is past the
  // last index, 7.
  const std::vector<Case> cases = {
      {s.crash_threshold, "-12", -12.0f},     {s.crash_threshold, " -12 dB ", -12.0f},
      {s.crash_threshold, "-12db", -12.0f},   {s.crash_threshold, "-12 ms", {}},
      {s.crash_threshold, "loud", {}},        {s.loop_ratio, "2\xC3\x97", 2.0f},
      {s.cutoff, "2.5k", 2500.0f},            {s.cutoff, "off", {}},
      {s.bend, "5 st", 5.0f},                 {s.bend, "4.6", 5.0f},
      {s.modes, "x", {}},                     {s.flip, "ON", 1.0f},
      {s.flip, "false", 0.0f},                {s.flip, "maybe", {}},
      {s.exciter, "Bow", 3.0f},               {s.exciter, "mallet", 1.0f},
      {s.exciter, "NOISE", 7.0f},             {s.exciter, "3", 3.0f},
      {s.exciter, "8", {}},                   {s.exciter, "banjo", {}},
  };
  for (const Case& c : cases) {
    const auto v = param_text_to_plain(c.h, c.text);
    // Has to be ASSERT: it ends the test on a mismatch, so the block below does not dereference an
    // empty expected value.
    ASSERT_EQ(v.has_value(), c.plain.has_value()) << param_name(c.h) << " '" << c.text << "'";
    if (v) {
      EXPECT_FLOAT_EQ(*v, *c.plain) << param_name(c.h) << " '" << c.text << "'";
    }
  }
  // Normalised results are clamped through the range.
  EXPECT_FLOAT_EQ(*param_text_to_normalized(s.crash_threshold, "-90"), 0.0f);
  EXPECT_FLOAT_EQ(*param_text_to_normalized(s.exciter, "Bow"), 3.0f / 7.0f);
}

TEST(Param, SetValuesAndSnapStepped) {
  Sample s;
  // 0.5 * 63 steps = 31.5, which rounds to 32 and gives 1 + 32 = 33. Reading back yields 32/63,
  // not the 0.5 that was passed in.
  EXPECT_TRUE(param_set_normalized(s.modes, 0.5f, 48000));
  EXPECT_EQ(s.modes.value(), 33);
  EXPECT_FLOAT_EQ(s.modes.normalized(), 32.0f / 63.0f);  // snapped
  // Clamped to 64; the check after the not-a-number calls relies on this value still being there.
  s.modes.set_plain(100);
  EXPECT_EQ(s.modes.value(), 64);

  // Exactly one half stays off and 0.51 turns on; after that the parameter reports a full 1.0, not
  // 0.51.
  param_set_normalized(s.flip, 0.5f, 48000);
  EXPECT_FALSE(s.flip.value());
  param_set_normalized(s.flip, 0.51f, 48000);
  EXPECT_TRUE(s.flip.value());
  EXPECT_EQ(s.flip.normalized(), 1.0f);

  param_set_normalized(s.exciter, 1.0f / 7.0f, 48000);
  EXPECT_EQ(s.exciter.index(), 1);
  EXPECT_EQ(param_value_text(s.exciter), "Mallet");

  // Not-a-number input is refused and changes nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(param_set_normalized(s.loop_lp, nan, 48000));
  EXPECT_FALSE(param_set_plain(s.modes, nan, 48000));
  EXPECT_FALSE(param_set_modulation(s.loop_lp, nan, 48000));
  EXPECT_EQ(s.loop_lp.value(), 1500.0f);
  EXPECT_EQ(s.modes.value(), 64);

  // A plain value is kept exactly, not passed through its normalised value.
  EXPECT_TRUE(param_set_plain(s.loop_lp, 1234.567f, 48000));
  EXPECT_EQ(s.loop_lp.unmodulated_value(), 1234.567f);
  // A finite value outside the range is accepted and clamped, unlike not-a-number, so the call
  // returns true.
  EXPECT_TRUE(param_set_plain(s.loop_lp, 1e9f, 48000));
  EXPECT_EQ(s.loop_lp.value(), 10000.0f);
}

TEST(Param, FloatSetRetargetsTheSmoother) {
  Sample s;
  FloatParam& p = s.crash_threshold;  // Linear 20 ms
  EXPECT_EQ(p.smoother.next(), -24.0f);
  // 20 ms at 48 kHz is 960 steps from -24 to 0. Until they are taken, value() and the smoother
  // differ.
  p.set_plain(0.0f, 48000.0f);
  EXPECT_EQ(p.value(), 0.0f);  // the plain value changes at once
  EXPECT_EQ(p.smoother.steps_left(), 960);
  for (int i = 0; i < 480; ++i) p.smoother.next();
  // Setting the same value again does not restart the glide.
  p.set_plain(0.0f, 48000.0f);
  EXPECT_EQ(p.smoother.steps_left(), 480);
  EXPECT_EQ(p.smoother.next_n(480), 0.0f);
  // Before a sample rate is known, a change jumps.
  p.set_plain(-30.0f, 0.0f);
  EXPECT_FALSE(p.smoother.is_smoothing());
  EXPECT_EQ(p.smoother.next(), -30.0f);
  p.set_plain(-10.0f, 48000.0f);
  // Ends the new 960-step glide at its target. Without it the next value would be one step up from
  // -30, about -29.98.
  p.reset_smoother();
  EXPECT_EQ(p.smoother.next(), -10.0f);
  // No smoothing style: the next step is the new value.
  s.detune.set_plain(50.0f, 48000.0f);
  EXPECT_EQ(s.detune.smoother.next(), 50.0f);
}

TEST(Param, HostModulation) {
  FloatParam p{float_param_new("Amount", 0.25f, FloatParamRange::linear(0, 1))};
  // The offset is normalised and added to the base value: 0.25 + 0.5 = 0.75, while the unmodulated
  // pair still reports 0.25. Sample rate 0 makes the smoother jump, so next() returns the result
  // at once.
  EXPECT_TRUE(param_set_modulation(p, 0.5f, 0.0f));
  EXPECT_FLOAT_EQ(p.value(), 0.75f);
  EXPECT_FLOAT_EQ(p.normalized(), 0.75f);
  EXPECT_FLOAT_EQ(p.unmodulated_value(), 0.25f);
  EXPECT_FLOAT_EQ(p.unmodulated_normalized(), 0.25f);
  EXPECT_FLOAT_EQ(p.smoother.next(), 0.75f);
  p.set_normalized(0.8f, 0.0f);  // the offset stays applied, clamped at the end
  EXPECT_FLOAT_EQ(p.value(), 1.0f);
  EXPECT_FLOAT_EQ(p.unmodulated_value(), 0.8f);
  // Removing the offset brings back 0.8, which shows that clamping 0.8 + 0.5 to 1 did not touch
  // the base value.
  param_set_modulation(p, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(p.value(), 0.8f);

  IntParam i{int_param_new("Voices", 1, IntParamRange::linear(1, 4))};
  param_set_modulation(i, 0.4f, 0.0f);  // 0 + 0.4 -> round(1.2) = 1 step
  EXPECT_EQ(i.value(), 2);
  EXPECT_EQ(i.unmodulated_value(), 1);
  // Clears the offset as well: with 0.4 still applied the value would be 2.
  param_set_to_default(i);
  EXPECT_EQ(i.value(), 1);
  EXPECT_EQ(i.modulation_offset(), 0.0f);
}

TEST(Param, StepSizeSnapsPreview) {
  FloatParam p{param_with_step_size(float_param_new("Semis", 0.0f, FloatParamRange::linear(-12, 12)), 1.0f)};
  EXPECT_FLOAT_EQ(param_preview_plain(p, 0.52f), 0.0f);  // 0.48 -> 0
  EXPECT_FLOAT_EQ(param_preview_plain(p, 0.55f), 1.0f);  // 1.2 -> 1
  p.set_normalized(0.55f, 0.0f);
  EXPECT_FLOAT_EQ(p.value(), 1.0f);
  // The normalised value comes from the snapped plain value: (1 + 12) / 24, not the 0.55 passed
  // in.
  EXPECT_FLOAT_EQ(p.normalized(), 13.0f / 24.0f);
  EXPECT_FLOAT_EQ(param_preview_normalized(p, 6.0f), 0.75f);
}

TEST(Param, HostMetadata) {
  Sample s;
  struct Case {
    ParamHandle h;
    ParamKind kind;
    // Distance from the first to the last value, so 1..64 has 63 and 8 variants have 7; a Float
    // reports 0.
    int32_t steps;
    bool automatable, hidden;
    float default_normalized;
  };
  const std::vector<Case> cases = {
      {s.crash_threshold, ParamKind::Float, 0, true, false, 0.6f},
      {s.modes, ParamKind::Int, 63, true, false, 7.0f / 63.0f},
      {s.flip, ParamKind::Bool, 1, true, false, 0.0f},
      {s.exciter, ParamKind::Enum, 7, true, false, 0.0f},
      {s.preset, ParamKind::Enum, 1, false, false, 0.0f},
      {s.slot, ParamKind::Int, 15, false, true, 1.0f / 15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(param_name(c.h));
    EXPECT_EQ(c.h.kind, c.kind);
    EXPECT_EQ(param_step_count(c.h), c.steps);
    EXPECT_EQ(param_is_automatable(c.h), c.automatable);
    EXPECT_EQ(param_is_hidden(c.h), c.hidden);
    EXPECT_EQ(param_is_stepped(c.h), c.kind != ParamKind::Float);
    EXPECT_FLOAT_EQ(param_default_normalized(c.h), c.default_normalized);
  }
  ParamHandle h = s.exciter;
  EXPECT_EQ(h.as_enum(), &s.exciter);
  EXPECT_EQ(h.as_float(), nullptr);
  EXPECT_EQ(h.as_int(), nullptr);
  EXPECT_EQ(ParamHandle(s.bend).as_int(), &s.bend);
}

TEST(Param, BuildersReplaceAndKeep) {
  auto def = param_with_formatter(float_param_new("Gain", 1.0f, FloatParamRange::linear(0.001f, 2)),
                                  fmt_gain_db(2));
  // The later formatter replaces the earlier one while the name carries over: gain 1.0 is 0 dB,
  // shown with one digit as "0.0 dB" and not "0.00 dB".
  def = param_with_formatter(param_with_unit(def, " dB"), fmt_gain_db(1));
  FloatParam gain{def};
  EXPECT_EQ(param_value_text(gain), "0.0 dB");
  EXPECT_EQ(gain.name(), "Gain");
  EXPECT_EQ(gain.flags(), 0u);
}

// Building the EnumParam has to abort with a message that contains "variant", here for two names
// with one id and for an empty table. EXPECT_DEATH runs the statement in a child process, so the
// abort does not end the test program.
TEST(ParamDeath, EnumTablesMustMatch) {
  EXPECT_DEATH(EnumParam(enum_param_new("Bad", 0, {"A", "B"}, {"a"})), "variant");
  EXPECT_DEATH(EnumParam(enum_param_new("Empty", 0, {}, {})), "variant");
}
