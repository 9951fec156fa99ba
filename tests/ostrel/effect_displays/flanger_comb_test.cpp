// The flanger comb and the shared point generators: comb magnitudes against their closed forms,
// the plot's floors and ceilings, the log-axis curves, the chorus traces and the flanger scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dravik/src/effects/delay.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/flanger_comb.hpp"
#include "tests/ostrel/effect_displays/test_support.hpp"

using dravik::ParamMessage;
using ostrel::CombSettings;
using namespace std::chrono_literals;

namespace {

// The level a log-axis curve point stands for, read back from its height (+6 dB top, −36 bottom).
float log_axis_db(const ui::Rect& plot, ui::Point p) { return 6.0f - (p.y - plot.y) / plot.height * 42.0f; }

// Two curves through the same columns at heights within a thousandth of a pixel (a sine's peak
// may come out a rounding step below 1).
void expect_same_curve(const std::vector<ui::Point>& a, const std::vector<ui::Point>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x) << what << " " << i;
    EXPECT_NEAR(a[i].y, b[i].y, 1e-3f) << what << " " << i;
  }
}

TEST(CombResponse, MatchesTheCombsClosedForms) {
  // With D = 48 samples the comb's period is 1000 Hz at 48 kHz.
  struct Case {
    const char* name;
    CombSettings comb;
    float f;
    float expected_db;
  };
  const std::vector<Case> cases = {
      {"mix 0 is dry at a peak", {0.9f, 0.0f, 20000.0f}, 1000.0f, 0.0f},
      {"mix 0 is dry between peaks", {0.9f, 0.0f, 20000.0f}, 1500.0f, 0.0f},
      {"wet only, no feedback: a pure delay", {0.0f, 1.0f, 20000.0f}, 1234.0f, 0.0f},
      {"feedback 0.5 at a peak: 1 / 0.5", {0.5f, 1.0f, 20000.0f}, 2000.0f, 6.0206f},
      {"feedback 0.5 between peaks: 1 / 1.5", {0.5f, 1.0f, 20000.0f}, 2500.0f, -3.5218f},
      {"negative feedback dips at the old peaks", {-0.5f, 1.0f, 20000.0f}, 2000.0f, -3.5218f},
      {"half wet: a notch floors at -60 dB", {0.0f, 0.5f, 20000.0f}, 500.0f, -60.0f},
      {"half wet at a peak", {0.0f, 0.5f, 20000.0f}, 3000.0f, 0.0f},
      {"damping keeps unity gain at DC", {0.5f, 1.0f, 200.0f}, 0.0f, 6.0206f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(ostrel::comb_response_db(c.f, 48.0f, c.comb), c.expected_db, 2e-3f) << c.name;
}

TEST(CombResponse, DampingLimits) {
  const float d = 37.5f;
  auto db = [&](float damping, float f) { return ostrel::comb_response_db(f, d, {0.8f, 1.0f, damping}); };
  for (float f : {640.0f, 1280.0f, 5000.0f, 12800.0f}) {
    // 20000 Hz and above is no low-pass at all; below 10 Hz acts as 10 Hz.
    EXPECT_EQ(db(20000.0f, f), db(1e9f, f)) << f;
    EXPECT_EQ(db(20000.0f, f), ostrel::comb_response_db(f, d, {0.8f, 1.0f, 30000.0f})) << f;
    EXPECT_EQ(db(0.0f, f), db(10.0f, f)) << f;
    EXPECT_EQ(db(-5.0f, f), db(10.0f, f)) << f;
    EXPECT_NE(db(19999.0f, f), db(20000.0f, f)) << f;
  }
  // The low-pass takes the high peaks down: at 12800 Hz (a peak of D = 37.5) strongly damped
  // feedback leaves almost only the direct path.
  EXPECT_NEAR(db(20000.0f, 12800.0f), 20.0f * std::log10(1.0f / 0.2f), 1e-3f);
  EXPECT_LT(db(1000.0f, 12800.0f), 1.0f);
}

TEST(CombCurve, LinearAxisFloorsAndCeilings) {
  const ui::Rect plot{10, 20, 100, 54};
  // At D = 48, half wet, no feedback: peaks (0 dB) every 1000 Hz, notches (−60 dB) between.
  const auto pts = ostrel::comb_curve(plot, {0.0f, 0.5f, 20000.0f}, 48.0f, 0, 100, 5);
  ASSERT_EQ(pts.size(), 21u);
  for (size_t i = 0; i < pts.size(); ++i) EXPECT_FLOAT_EQ(pts[i].x, 10.0f + 5.0f * static_cast<float>(i));
  EXPECT_FLOAT_EQ(pts[0].y, 20.0f + 18.0f) << "0 dB a third of the way down";
  EXPECT_FLOAT_EQ(pts[1].y, 20.0f + 54.0f) << "px 5 is 500 Hz, a notch: on the bottom edge";
  EXPECT_FLOAT_EQ(pts[2].y, 20.0f + 18.0f) << "px 10 is 1000 Hz";
  // Strong feedback: peaks at +20 dB sit on the top edge.
  const auto loud = ostrel::comb_curve(plot, {0.9f, 1.0f, 20000.0f}, 48.0f, 10, 10, 2);
  ASSERT_EQ(loud.size(), 1u);
  EXPECT_FLOAT_EQ(loud[0].y, 20.0f);
  // The range is inclusive; it stops before passing its last offset.
  EXPECT_EQ(ostrel::comb_curve(plot, {}, 48.0f, 0, 9, 2).size(), 5u);
  EXPECT_EQ(ostrel::comb_curve(plot, {}, 48.0f, 0, 10, 2).size(), 6u);
  EXPECT_TRUE(ostrel::comb_curve(plot, {}, 48.0f, 3, 2, 1).empty());
}

TEST(ResponseCurve, LogAxisMagnitudesAndRanges) {
  const ui::Rect plot{100, 40, 300, 42};
  std::vector<float> asked;
  auto flat = [&](float m) {
    return [&asked, m](float f) {
      asked.push_back(f);
      return m;
    };
  };
  EXPECT_TRUE(ostrel::response_curve(plot, flat(1.0f), 0, 0, 2).empty()) << "zero-length range";
  EXPECT_TRUE(ostrel::response_curve(plot, flat(1.0f), 7, 7, 1).empty());
  EXPECT_TRUE(asked.empty());

  // Offsets below the end: 0, 2, ... 298; the frequency runs 20 × 1000^(px / width).
  const auto unity = ostrel::response_curve(plot, flat(1.0f), 0, 300, 2);
  ASSERT_EQ(unity.size(), 150u);
  EXPECT_FLOAT_EQ(unity.back().x, 398.0f);
  EXPECT_FLOAT_EQ(asked.front(), 20.0f);
  EXPECT_NEAR(asked[75], 20.0f * std::pow(1000.0f, 0.5f), 1e-2f);
  for (auto p : unity) EXPECT_FLOAT_EQ(p.y, 46.0f) << "0 dB lies 6/42 of the height down";
  // Beyond the width the axis stays at 20 kHz.
  asked.clear();
  ostrel::response_curve(plot, flat(1.0f), 300, 320, 10);
  EXPECT_EQ(asked, (std::vector<float>{20000.0f, 20000.0f}));

  struct Case {
    float magnitude;
    float y;
  };
  for (const Case& c : {Case{10.0f, 40.0f}, Case{0.0f, 82.0f}, Case{-1.0f, 82.0f}, Case{std::pow(10.0f, -0.6f), 58.0f}}) {
    const auto pts = ostrel::response_curve(plot, flat(c.magnitude), 5, 6, 1);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0].y, c.y, 1e-4f) << c.magnitude;
  }
}

TEST(LoopFilterCurve, ThreePassesTripleTheDeviation) {
  const ui::Rect plot{0, 0, 240, 84};
  const auto coeffs = dravik::one_pole_cut_coeffs(50.0f, 10000.0f, 48000.0f);
  const auto once = ostrel::loop_filter_curve(plot, 1.0f, coeffs, 0, 240);
  const auto thrice = ostrel::loop_filter_curve(plot, 3.0f, coeffs, 0, 240);
  ASSERT_EQ(once.size(), 240u);
  ASSERT_EQ(thrice.size(), 240u);
  float deepest = 0.0f;
  for (size_t i = 0; i < once.size(); ++i) {
    const float db1 = log_axis_db(plot, once[i]);
    EXPECT_NEAR(log_axis_db(plot, thrice[i]), 3.0f * db1, 2e-3f) << i;
    const float f = 20.0f * std::pow(1000.0f, static_cast<float>(i) / 240.0f);
    EXPECT_NEAR(db1, 20.0f * std::log10(dravik::cut_pair_magnitude(coeffs, f, 48000.0f)), 1e-3f) << i;
    deepest = std::min(deepest, db1);
  }
  EXPECT_LT(deepest, -5.0f) << "the filter must bend the curve for the comparison to mean anything";
  EXPECT_EQ(ostrel::loop_filter_curve(plot, 3.0f, coeffs, 10, 12).size(), 2u);
  EXPECT_TRUE(ostrel::loop_filter_curve(plot, 3.0f, coeffs, 12, 12).empty());
}

TEST(Modulator, TriangleAndSineShapes) {
  struct Case {
    float phase, triangle, sine;
  };
  const std::vector<Case> cases = {
      {0.0f, 0.0f, 0.0f},     {0.125f, 0.5f, 0.70711f}, {0.25f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.0f},
      {0.625f, -0.5f, -0.70711f}, {0.75f, -1.0f, -1.0f}, {0.875f, -0.5f, -0.70711f},
      {1.0f, 0.0f, 0.0f},     {7.25f, 1.0f, 1.0f},      {-0.25f, -1.0f, -1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ostrel::fx_modulator(c.phase, true), c.triangle, 1e-6f) << c.phase;
    EXPECT_NEAR(ostrel::fx_modulator(c.phase, false), c.sine, 1e-4f) << c.phase;
  }
  // A phase far from zero (an hour of a fast sweep) still gives the right value.
  EXPECT_NEAR(ostrel::fx_modulator(36000.25f, false), 1.0f, 1e-4f);
}

TEST(ChorusTraces, ThreeSecondsOfDelayOnAFortyMillisecondAxis) {
  const ui::Rect plot{10, 20, 300, 80};
  // A triangle at 1/3 Hz: one whole cycle across the plot, from three seconds ago to now.
  const ostrel::ChorusSweep sweep{1.0f / 3.0f, 0.0f, true, 20.0f, 10.0f};
  const auto pts = ostrel::chorus_traces(0.0f, plot, sweep, 0, 0, 100);
  ASSERT_EQ(pts.size(), 101u);
  auto y_of = [&](float ms) { return 20.0f + (1.0f - ms / 40.0f) * 80.0f; };
  EXPECT_FLOAT_EQ(pts[0].x, 10.0f);
  EXPECT_FLOAT_EQ(pts[100].x, 310.0f);
  EXPECT_NEAR(pts[0].y, y_of(20.0f), 1e-3f) << "three seconds ago: phase -1";
  EXPECT_NEAR(pts[25].y, y_of(30.0f), 1e-3f) << "a quarter cycle later: the top of the triangle";
  EXPECT_NEAR(pts[50].y, y_of(20.0f), 1e-3f);
  EXPECT_NEAR(pts[75].y, y_of(10.0f), 1e-3f);
  EXPECT_NEAR(pts[100].y, y_of(20.0f), 1e-3f) << "now";
  // The per-voice offset shifts the sweep: voice 2 of offset 0.125 is a quarter cycle ahead.
  const ostrel::ChorusSweep offset{1.0f / 3.0f, 0.125f, true, 20.0f, 10.0f};
  EXPECT_NEAR(ostrel::chorus_traces(0.0f, plot, offset, 2, 100, 100).at(0).y, y_of(30.0f), 1e-3f);
  // Time moves the trace: 0.75 s later the newest point is at a quarter cycle.
  EXPECT_NEAR(ostrel::chorus_traces(0.75f, plot, sweep, 0, 100, 100).at(0).y, y_of(30.0f), 1e-3f);
  EXPECT_TRUE(ostrel::chorus_traces(0.0f, plot, sweep, 0, 5, 4).empty());
}

ostrel::FlangerComb comb_with(float depth, float delay, float mix) {
  ostrel::FlangerComb c;
  c.rate = 1.0f;
  c.depth = depth;
  c.delay = delay;
  c.feedback = 0.6f;
  c.mix = mix;
  c.phase = 0.25f;
  return c;
}

TEST(FlangerScene, PlotInsideTheWell) {
  const auto scene = ostrel::flanger_scene(comb_with(2, 3, 0.5f), {20, 30, 400, 200}, 0.0f);
  EXPECT_EQ(scene.plot, ui::Rect(58, 52, 350, 154));
  // Offsets 0, 2, ... 350 inclusive.
  EXPECT_EQ(scene.left.size(), 176u);
  EXPECT_FLOAT_EQ(scene.left.back().x, 408.0f);
  const auto tiny = ostrel::flanger_scene(comb_with(2, 3, 0.5f), {0, 0, 10, 10}, 0.0f);
  EXPECT_EQ(tiny.plot, ui::Rect(38, 22, 1, 1));
  EXPECT_EQ(tiny.left.size(), 1u);
}

TEST(FlangerScene, MixZeroIsFlatAndSaysSo) {
  for (float mix : {0.0f, 0.001f}) {
    const auto scene = ostrel::flanger_scene(comb_with(2, 3, mix), {0, 0, 300, 150}, 0.4f);
    EXPECT_EQ(scene.caption, "mix 0: dry, no comb") << mix;
    if (mix > 0.0f) continue;
    const float zero_db = scene.plot.y + scene.plot.height / 3.0f;
    for (const auto* curve : {&scene.shortest, &scene.longest, &scene.right, &scene.left})
      for (auto p : *curve) EXPECT_NEAR(p.y, zero_db, 1e-4f);
  }
  EXPECT_NE(ostrel::flanger_scene(comb_with(2, 3, 0.0011f), {0, 0, 300, 150}, 0.4f).caption, "mix 0: dry, no comb");
}

// moves() says whether time changes the picture: the channels' curves at two moments differ by
// more than a tenth of a pixel, or the caption changes, exactly when it is true.
TEST(FlangerScene, MovesExactlyWhenTimeChangesThePicture) {
  struct Case {
    float depth, mix, rate;
    bool moves;
  };
  const Case cases[] = {{2, 0.5f, 1, true},  {2, 0.0011f, 1, true}, {2, 0.001f, 1, false},
                        {2, 0, 1, false},    {0, 0.5f, 1, false},   {2, 0.5f, 0, false}};
  for (const Case& c : cases) {
    auto comb = comb_with(c.depth, 3, c.mix);
    comb.rate = c.rate;
    EXPECT_EQ(comb.moves(), c.moves) << c.depth << " " << c.mix << " " << c.rate;
    const auto a = ostrel::flanger_scene(comb, {0, 0, 300, 150}, 0.3f);
    const auto b = ostrel::flanger_scene(comb, {0, 0, 300, 150}, 0.55f);
    float most = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
      most = std::max({most, std::abs(a.left[i].y - b.left[i].y), std::abs(a.right[i].y - b.right[i].y)});
    // A barely wet comb hardly bends its lines, but its caption counts the notch spacing.
    EXPECT_EQ(most > 0.1f || a.caption != b.caption, c.moves) << c.depth << " " << c.mix << " " << c.rate << ": " << most;
  }
}

TEST(FlangerScene, DepthZeroCurvesCoincide) {
  const auto scene = ostrel::flanger_scene(comb_with(0, 3, 1.0f), {0, 0, 300, 150}, 0.3f);
  EXPECT_EQ(scene.shortest, scene.longest);
  EXPECT_EQ(scene.shortest, scene.left);
  EXPECT_EQ(scene.shortest, scene.right);
  // 3 ms at 48 kHz is 144 samples, plus one: notches every 48000 / 145 Hz.
  EXPECT_EQ(scene.caption, "notches every 331 Hz");
}

TEST(FlangerScene, ExtremesAndTheChannelsBetweenThem) {
  const ui::Rect bounds{0, 0, 300, 150};
  auto comb = comb_with(1, 2, 1.0f);  // 48 samples either side of 96
  const auto scene = ostrel::flanger_scene(comb, bounds, 0.0f);
  const CombSettings settings{0.6f, 1.0f, 20000.0f};
  const auto last = static_cast<uint32_t>(scene.plot.width);
  EXPECT_EQ(scene.shortest, ostrel::comb_curve(scene.plot, settings, 49.0f, 0, last, 2));
  EXPECT_EQ(scene.longest, ostrel::comb_curve(scene.plot, settings, 145.0f, 0, last, 2));
  // At t = 0 the left channel sits at the centre (sine 0), the right a quarter cycle on (the top).
  EXPECT_EQ(scene.left, ostrel::comb_curve(scene.plot, settings, 97.0f, 0, last, 2));
  expect_same_curve(scene.right, ostrel::comb_curve(scene.plot, settings, 145.0f, 0, last, 2), "right");
  EXPECT_EQ(scene.caption, "notches every 495 Hz");  // 48000 / 97 = 494.8
  // A quarter second later the left channel has reached the longest delay.
  expect_same_curve(ostrel::flanger_scene(comb, bounds, 0.25f).left, scene.longest, "left later");
}

TEST(FlangerScene, DelayShorterThanDepthStopsAtTwoSamples) {
  auto comb = comb_with(3, 1, 1.0f);
  comb.triangle = true;
  // Triangle phase 0.75 is its bottom: the delay 48 − 144 samples is held at 2 samples.
  const auto scene = ostrel::flanger_scene(comb, {0, 0, 300, 150}, 0.75f);
  const auto last = static_cast<uint32_t>(scene.plot.width);
  EXPECT_EQ(scene.shortest, ostrel::comb_curve(scene.plot, {0.6f, 1.0f, 20000.0f}, 2.0f, 0, last, 2));
  EXPECT_EQ(scene.left, scene.shortest);
  EXPECT_EQ(scene.caption, "notches every 24000 Hz");
  for (float t = 0.0f; t < 1.0f; t += 0.01f) {
    const auto caption = ostrel::flanger_scene(comb, {0, 0, 300, 150}, t).caption;
    const float hz = std::stof(caption.substr(caption.find("every ") + 6));
    EXPECT_LE(hz, 24000.0f) << t;
  }
}

// --- The display in the editor's harness -------------------------------------------------------------

ostrel::FlangerComb sized(ostrel::FlangerComb c, float w, float h) {
  c.width = ui::Length::fixed(w);
  c.height = ui::Length::fixed(h);
  return c;
}

TEST(FlangerCombView, TimeStartsWhenPlacedSurvivesRebuildsAndRestartsOnReopening) {
  test_support::expect_time_from_placement([] { return ui::Element<ParamMessage>(sized(comb_with(2, 3, 0.7f), 300, 160)); }, {300, 160});
}

// Three settings side by side at one moment of the sweep: sine with feedback, a damped triangle
// with negative feedback and a delay shorter than its depth, and the dry case with its caption.
class FlangerGallery : public ::testing::TestWithParam<float> {};

TEST_P(FlangerGallery, Settings) {
  const auto a = comb_with(2, 3, 0.5f);
  auto b = comb_with(1.5f, 1, 1.0f);
  b.triangle = true;
  b.feedback = -0.7f;
  b.damping = 3000.0f;
  b.phase = 0.5f;
  const auto c = comb_with(2, 3, 0.0f);
  EXPECT_TRUE(test_support::gallery_matches(
      [&] { return test_support::gallery_of_three(sized(a, 380, 200), sized(b, 380, 200), sized(c, 380, 160)); },
      GetParam(), 600ms, "flanger_comb"));
}

INSTANTIATE_TEST_SUITE_P(Scales, FlangerGallery, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1" : "x1_75"; });

}  // namespace
