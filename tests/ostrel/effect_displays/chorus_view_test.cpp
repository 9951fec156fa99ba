// The chorus display's content: how many traces in which colours, the captions, the flat case,
// the drift band and the wet-tone inset.
#include <gtest/gtest.h>

#include <vector>

#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/chorus_view.hpp"
#include "tests/ostrel/effect_displays/test_support.hpp"

using dravik::ParamMessage;
using namespace std::chrono_literals;

namespace {

ostrel::ChorusView chorus(uint8_t voices, float spread) {
  ostrel::ChorusView v;
  v.rate = 0.8f;
  v.depth = 3.0f;
  v.delay = 12.0f;
  v.spread = spread;
  v.phase = 0.25f;
  v.voices = voices;
  v.colour_a = {1.0f, 0.5f, 0.25f, 1.0f};
  v.colour_b = {0.0f, 0.75f, 0.75f, 0.5f};
  return v;
}

const ui::Rect kBounds{10, 20, 400, 180};

TEST(ChorusScene, Geometry) {
  const auto scene = ostrel::chorus_scene(chorus(2, 1), kBounds, 0.0f);
  EXPECT_EQ(scene.inner, ui::Rect(18, 28, 384, 164));
  EXPECT_EQ(scene.plot, ui::Rect(48, 42, 350, 142));
  EXPECT_FLOAT_EQ(ostrel::chorus_delay_y(scene.plot, 40.0f), 42.0f);
  EXPECT_FLOAT_EQ(ostrel::chorus_delay_y(scene.plot, 0.0f), 184.0f);
  // One point every 3 px: 350 / 3 = 116, indices 0..116.
  for (const auto& trace : scene.traces) {
    ASSERT_EQ(trace.points.size(), 117u);
    EXPECT_FLOAT_EQ(trace.points.back().x, 48.0f + 348.0f);
  }
}

TEST(ChorusScene, TraceCountsAndCaptions) {
  struct Case {
    uint8_t voices;
    size_t traces;
    const char* label;
  };
  for (const Case& c : {Case{0, 1, "1 voice"}, Case{1, 1, "1 voice"}, Case{2, 2, "2 voices"}, Case{3, 3, "3 voices"},
                        Case{4, 4, "4 voices"}, Case{6, 4, "4 voices"}, Case{255, 4, "4 voices"}}) {
    const auto scene = ostrel::chorus_scene(chorus(c.voices, 0.5f), kBounds, 1.0f);
    EXPECT_EQ(scene.traces.size(), c.traces) << int(c.voices);
    EXPECT_EQ(scene.voice_label, c.label) << int(c.voices);
  }
}

TEST(ChorusScene, VoiceColoursFollowTheirStereoPlaces) {
  const ui::Color a{1.0f, 0.5f, 0.25f, 1.0f}, b{0.0f, 0.75f, 0.75f, 0.5f};
  const ui::Color mid{0.5f, 0.625f, 0.5f, 0.75f};
  auto expect_colour = [](const ui::Color& got, const ui::Color& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-6f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-6f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-6f) << what;
    EXPECT_NEAR(got.a, want.a, 1e-6f) << what;
  };
  // One voice, or no spread: every trace midway between the two colours, alpha included.
  expect_colour(ostrel::chorus_scene(chorus(1, 1.0f), kBounds, 0).traces.at(0).colour, mid, "one voice");
  for (const auto& t : ostrel::chorus_scene(chorus(4, 0.0f), kBounds, 0).traces) expect_colour(t.colour, mid, "spread 0");
  // Full spread: the first voice in colour A, the last in colour B, the others between.
  const auto wide = ostrel::chorus_scene(chorus(3, 1.0f), kBounds, 0);
  expect_colour(wide.traces.at(0).colour, a, "left voice");
  expect_colour(wide.traces.at(1).colour, mid, "centre voice");
  expect_colour(wide.traces.at(2).colour, b, "right voice");
  // Half spread over two voices: a quarter and three quarters of the way.
  const auto half = ostrel::chorus_scene(chorus(2, 0.5f), kBounds, 0);
  expect_colour(half.traces.at(0).colour, {0.75f, 0.5625f, 0.375f, 0.875f}, "quarter");
  expect_colour(half.traces.at(1).colour, {0.25f, 0.6875f, 0.625f, 0.625f}, "three quarters");
}

// moves() says whether time changes the picture: the traces at two moments differ exactly when
// it is true (a voice's delay swings, at a rate).
TEST(ChorusScene, MovesExactlyWhenTimeChangesThePicture) {
  struct Case {
    float depth, delay, rate;
    bool moves;
  };
  const Case cases[] = {{3, 12, 0.8f, true}, {0, 12, 0.8f, false}, {3, 1, 0.8f, false},
                        {3, 1.5f, 0.8f, true}, {3, 12, 0, false}};
  for (const Case& c : cases) {
    auto v = chorus(2, 1.0f);
    v.depth = c.depth;
    v.delay = c.delay;
    v.rate = c.rate;
    EXPECT_EQ(v.moves(), c.moves) << c.depth << " " << c.delay << " " << c.rate;
    const auto a = ostrel::chorus_scene(v, kBounds, 1.0f);
    const auto b = ostrel::chorus_scene(v, kBounds, 1.4f);
    bool differ = false;
    for (size_t t = 0; t < a.traces.size(); ++t) differ = differ || a.traces[t].points != b.traces[t].points;
    EXPECT_EQ(differ, c.moves) << c.depth << " " << c.delay << " " << c.rate;
  }
}

TEST(ChorusScene, HalfAMillisecondLiesFlatOnTheCentreLine) {
  auto v = chorus(3, 1.0f);
  v.delay = 0.5f;
  v.drift = 0.7f;
  const auto scene = ostrel::chorus_scene(v, kBounds, 2.3f);
  const float centre = ostrel::chorus_delay_y(scene.plot, 0.5f);
  for (const auto& t : scene.traces)
    for (auto p : t.points) EXPECT_FLOAT_EQ(p.y, centre);
  ASSERT_TRUE(scene.drift_band.has_value());
  EXPECT_FLOAT_EQ(scene.drift_band->height, 0.0f);
  EXPECT_FLOAT_EQ(scene.drift_band->y, centre);
}

TEST(ChorusScene, DepthIsHeldAboveOneMillisecondAndDriftBandFitsBelow) {
  auto v = chorus(1, 0.0f);
  v.delay = 3.0f;
  v.depth = 5.0f;  // held at 2 ms: the voice never goes below 1 ms
  v.drift = 1.0f;  // 1.6 ms wanted, 0 left after the held depth
  v.rate = 0.25f;
  const auto scene = ostrel::chorus_scene(v, kBounds, 1.0f);
  float lowest = 1e9f, highest = -1e9f;
  for (auto p : scene.traces.at(0).points) {
    lowest = std::min(lowest, p.y);
    highest = std::max(highest, p.y);
  }
  EXPECT_NEAR(highest, ostrel::chorus_delay_y(scene.plot, 1.0f), 0.02f);
  EXPECT_NEAR(lowest, ostrel::chorus_delay_y(scene.plot, 5.0f), 0.02f);
  EXPECT_FLOAT_EQ(scene.drift_band->height, 0.0f);
  // With room to spare the band is ±1.6 ms per unit of drift about the centre.
  v.delay = 20.0f;
  v.depth = 4.0f;
  v.drift = 0.5f;
  const auto roomy = ostrel::chorus_scene(v, kBounds, 1.0f);
  ASSERT_TRUE(roomy.drift_band.has_value());
  EXPECT_FLOAT_EQ(roomy.drift_band->y, ostrel::chorus_delay_y(roomy.plot, 20.8f));
  EXPECT_NEAR(roomy.drift_band->height, 1.6f / 40.0f * roomy.plot.height, 1e-4f);
  EXPECT_EQ(roomy.drift_band->x, roomy.plot.x);
  EXPECT_EQ(roomy.drift_band->width, roomy.plot.width);
  v.drift = 0.0f;
  EXPECT_FALSE(ostrel::chorus_scene(v, kBounds, 1.0f).drift_band.has_value());
}

TEST(ChorusScene, ToneInsetOnlyBelowTwentyKilohertz) {
  auto v = chorus(2, 0.5f);
  for (float tone : {20000.0f, 22000.0f}) {
    v.tone = tone;
    EXPECT_FALSE(ostrel::chorus_scene(v, kBounds, 0).tone_box.has_value()) << tone;
  }
  v.tone = 19999.0f;
  const auto scene = ostrel::chorus_scene(v, kBounds, 0);
  ASSERT_TRUE(scene.tone_box.has_value());
  EXPECT_EQ(*scene.tone_box, ui::Rect(48 + 350 - 138, 42 + 6, 130, 50));
}

TEST(ChorusScene, NarrowPlotKeepsOnePointPerTrace) {
  const auto scene = ostrel::chorus_scene(chorus(2, 1.0f), {0, 0, 20, 20}, 0.5f);
  EXPECT_EQ(scene.plot.width, 1.0f);
  for (const auto& t : scene.traces) EXPECT_EQ(t.points.size(), 1u);
}

// --- The display in the editor's harness -------------------------------------------------------------

ostrel::ChorusView sized(ostrel::ChorusView v, float w, float h) {
  v.width = ui::Length::fixed(w);
  v.height = ui::Length::fixed(h);
  return v;
}

TEST(ChorusViewWidget, TimeStartsWhenPlacedSurvivesRebuildsAndRestartsOnReopening) {
  test_support::expect_time_from_placement([] { return ui::Element<ParamMessage>(sized(chorus(3, 0.8f), 320, 170)); }, {320, 170});
}

// One voice with drift and a tone filter (the inset), four voices spread wide on a triangle,
// and two voices at 0.5 ms lying flat on the centre line.
class ChorusGallery : public ::testing::TestWithParam<float> {};

TEST_P(ChorusGallery, Settings) {
  const auto shown = [](ostrel::ChorusView v) {
    v.colour_a = ostrel::ACCENT;
    v.colour_b = ostrel::DISPLAY_CYAN;
    return v;
  };
  auto one = shown(chorus(1, 0.0f));
  one.drift = 0.6f;
  one.tone = 4000.0f;
  one.depth = 4.0f;
  one.rate = 0.5f;
  auto four = shown(chorus(4, 1.0f));
  four.triangle = true;
  four.delay = 20.0f;
  four.depth = 8.0f;
  auto flat = shown(chorus(2, 0.6f));
  flat.delay = 0.5f;
  flat.drift = 0.3f;
  flat.tone = 9000.0f;
  EXPECT_TRUE(test_support::gallery_matches(
      [&] { return test_support::gallery_of_three(sized(one, 380, 200), sized(four, 380, 200), sized(flat, 380, 160)); },
      GetParam(), 1700ms, "chorus_view"));
}

INSTANTIATE_TEST_SUITE_P(Scales, ChorusGallery, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1" : "x1_75"; });

}  // namespace
