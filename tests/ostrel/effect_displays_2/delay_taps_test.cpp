// The delay display: the echo train, the time grid and the tint, the loop-filter strip, the
// handles and their drag laws, and through the harness the gestures, the resets and a sync change
// in the middle of a drag.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravik/src/effects/delay.hpp"
#include "dravik/src/params/fx.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/delay_taps.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/effect_displays/test_support.hpp"
#include "tests/ostrel/effect_displays_2/colour_checks.hpp"

using dravik::ParamMessage;
using editor_support::EditorFixture;
using editor_support::ViewHarness;
using ostrel::DelayHandle;
using ostrel::DelayTapsValues;
using namespace std::chrono_literals;

namespace {

using colour_checks::same_colour;

using Calls = std::vector<std::string>;

// Bounds whose inner area is 400 × 200 from (8, 8): echo height round(0.58 × 200) = 116, baseline
// at 124, the strip 48 px high from 156.
const ui::Rect kBounds{0, 0, 416, 216};
constexpr float kStripTop = 156.0f, kStripHeight = 48.0f;
constexpr float kZeroDbY = kStripTop + kStripHeight / 7.0f;

DelayTapsValues free_delay(float time, float feedback, float low_cut = 20.0f, float high_cut = 20000.0f) {
  return {2.0f, std::pair(low_cut, high_cut), time, feedback};
}

DelayTapsValues synced_delay(float time, float feedback) {
  return {std::nullopt, std::pair(20.0f, 20000.0f), time, feedback};
}

TEST(DelayTapsScene, HalfSecondAtHalfFeedback) {
  const auto s = ostrel::delay_taps_scene(free_delay(0.5f, 0.5f), kBounds, ostrel::ACCENT);
  EXPECT_EQ(s.layout.inner, ui::Rect(8, 8, 400, 200));
  EXPECT_FLOAT_EQ(s.layout.echo_height, 116.0f);
  EXPECT_FLOAT_EQ(s.layout.echo_bottom, 124.0f);
  ASSERT_TRUE(s.layout.strip.has_value());
  EXPECT_EQ(*s.layout.strip, ui::Rect(8, kStripTop, 400, kStripHeight));
  EXPECT_FLOAT_EQ(s.layout.span, 2.0f);
  // Taps at 0, 0.5, 1.0, 1.5 and 2.0 s (the last on the right edge), levels 1, 1/2, 1/4, ... on
  // the 48 dB scale.
  const float x[] = {8, 108, 208, 308, 408};
  const float e[] = {1.0f, 0.8746f, 0.7491f, 0.6237f, 0.4983f};
  ASSERT_EQ(s.taps.size(), 5u);
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_FLOAT_EQ(s.taps[j].x, x[j]) << j;
    EXPECT_NEAR(s.taps[j].level, e[j], 1e-4f) << j;
    EXPECT_NEAR(s.taps[j].height, 116.0f * e[j] * 0.9f, 0.02f) << j;
    EXPECT_NEAR(s.taps[j].top + s.taps[j].height, 124.0f, 1e-4f) << j;
  }
  // The dry tap in neutral grey; the echoes lean towards blue by j × 0.12 × 0.4, alpha with level.
  EXPECT_TRUE(same_colour(s.taps[0].colour, ostrel::DISPLAY_NEUTRAL));
  EXPECT_FLOAT_EQ(s.tint, 0.12f);
  for (size_t j = 1; j < 5; ++j) {
    const float m = static_cast<float>(j) * 0.048f;
    const ui::Color a = ostrel::ACCENT, b = ostrel::DISPLAY_BLUE;
    const ui::Color want{a.r + m * (b.r - a.r), a.g + m * (b.g - a.g), a.b + m * (b.b - a.b), 0.35f + 0.65f * e[j]};
    EXPECT_NEAR(s.taps[j].colour.r, want.r, 1e-5f) << j;
    EXPECT_NEAR(s.taps[j].colour.g, want.g, 1e-5f) << j;
    EXPECT_NEAR(s.taps[j].colour.b, want.b, 1e-5f) << j;
    EXPECT_NEAR(s.taps[j].colour.a, want.a, 1e-4f) << j;
  }
  // The train joins the echoes (not the dry tap).
  ASSERT_EQ(s.train.size(), 4u);
  for (size_t j = 1; j < 5; ++j) EXPECT_EQ(s.train[j - 1], ui::Point(s.taps[j].x, s.taps[j].top)) << j;
  // Quarter-second lines 0.25 .. 1.75 s; only 1 s is a whole second.
  ASSERT_EQ(s.time_lines.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_FLOAT_EQ(s.time_lines[i].first, 8.0f + 50.0f * static_cast<float>(i + 1)) << i;
    EXPECT_EQ(s.time_lines[i].second, i == 3) << i;
  }
  // The echo handle sits on top of the first echo's bar; the loop handles come after it.
  EXPECT_EQ(s.handle_kinds, (std::vector<DelayHandle>{DelayHandle::Echo, DelayHandle::LowCut, DelayHandle::HighCut}));
  ASSERT_EQ(s.handles.size(), 3u);
  EXPECT_FLOAT_EQ(s.handles[0].x, s.taps[1].x);
  EXPECT_NEAR(s.handles[0].y, s.taps[1].top, 1e-4f);
}

TEST(DelayTapsScene, FeedbackExtremes) {
  // No feedback: only the dry tap, no train.
  for (const float fb : {0.0f, -0.5f, std::nanf("")}) {
    const auto s = ostrel::delay_taps_scene(free_delay(0.5f, fb), kBounds, ostrel::ACCENT);
    EXPECT_EQ(s.taps.size(), 1u) << fb;
    EXPECT_TRUE(s.train.empty()) << fb;
    EXPECT_FLOAT_EQ(s.handles[0].y, 123.0f) << "the echo handle 1 px above the baseline";
  }
  // Full feedback draws as 0.99: the shortest time gives the 64-tap limit, 63 echoes down
  // 63 × 0.0873 dB.
  const auto full = ostrel::delay_taps_scene(free_delay(0.02f, 1.0f), kBounds, ostrel::ACCENT);
  const auto almost = ostrel::delay_taps_scene(free_delay(0.02f, 0.99f), kBounds, ostrel::ACCENT);
  ASSERT_EQ(full.taps.size(), 64u);
  EXPECT_EQ(full.train, almost.train);
  EXPECT_NEAR(full.taps.back().level, 1.0f + 20.0f * 63.0f * std::log10(0.99f) / 48.0f, 1e-5f);
  EXPECT_FLOAT_EQ(full.taps.back().x, 8.0f + 400.0f * 63.0f * 0.01f);
  // A longer time stops at the right edge: 1/8 s reaches 2 s with the 17th tap.
  const auto edge = ostrel::delay_taps_scene(free_delay(0.125f, 1.0f), kBounds, ostrel::ACCENT);
  ASSERT_EQ(edge.taps.size(), 17u);
  EXPECT_FLOAT_EQ(edge.taps.back().x, 408.0f);
  // Quiet echoes end the train once they fall 48 dB: 0.1 feedback gives 1, −20, −40 dB.
  EXPECT_EQ(ostrel::delay_taps_scene(free_delay(0.1f, 0.1f), kBounds, ostrel::ACCENT).taps.size(), 3u);
}

TEST(DelayTapsScene, SyncedLayout) {
  // 0.25 s (1/8 at 120 BPM): the axis spans 6.5 × 0.25 = 1.625 s, and there is no echo handle.
  const auto s = ostrel::delay_taps_scene(synced_delay(0.25f, 0.5f), kBounds, ostrel::ACCENT);
  EXPECT_FLOAT_EQ(s.layout.span, 1.625f);
  EXPECT_EQ(s.handle_kinds, (std::vector<DelayHandle>{DelayHandle::LowCut, DelayHandle::HighCut}));
  ASSERT_EQ(s.handles.size(), 2u);
  EXPECT_FLOAT_EQ(s.handles[0].x, 8.0f) << "low cut at 20 Hz";
  ASSERT_EQ(s.time_lines.size(), 6u);  // 0.25 .. 1.5
  EXPECT_TRUE(s.time_lines[3].second);
  ASSERT_EQ(s.taps.size(), 7u);  // up to 6 × 0.25 = 1.5 s
  EXPECT_NEAR(s.taps[6].x, 8.0f + 400.0f * 1.5f / 1.625f, 1e-3f);
  // The span stays within 0.6 .. 8 s.
  EXPECT_FLOAT_EQ(ostrel::delay_taps_layout(synced_delay(2.0f, 0.5f), kBounds).span, 8.0f);
  EXPECT_FLOAT_EQ(ostrel::delay_taps_layout(synced_delay(0.05f, 0.5f), kBounds).span, 0.6f);
  EXPECT_FLOAT_EQ(ostrel::delay_taps_layout(synced_delay(0.0f, 0.5f), kBounds).span, 0.6f);
  // A free time's axis is the time parameter's, at least 0.6 s.
  EXPECT_FLOAT_EQ(ostrel::delay_taps_layout({0.3f, std::nullopt, 0.1f, 0.5f}, kBounds).span, 0.6f);
}

TEST(DelayTapsScene, LoopStrip) {
  // Both cuts off: the one-pass (and three-pass) curve lies on 0 dB, one point per column.
  auto s = ostrel::delay_taps_scene(free_delay(0.5f, 0.5f), kBounds, ostrel::ACCENT);
  ASSERT_EQ(s.one_pass.size(), 400u);
  ASSERT_EQ(s.three_passes.size(), 400u);
  for (size_t i = 0; i < 400; ++i) {
    EXPECT_NEAR(s.one_pass[i].y, kZeroDbY, 1e-4f) << i;
    EXPECT_NEAR(s.three_passes[i].y, kZeroDbY, 1e-4f) << i;
  }
  EXPECT_EQ(s.handles[1], ui::Point(8.0f, kZeroDbY));
  EXPECT_NEAR(s.handles[2].x, 408.0f, 1e-4f);
  EXPECT_FLOAT_EQ(s.handles[2].y, kZeroDbY);
  // The texts above the strip and the frequency lines with their labels under it.
  const std::vector<ostrel::DisplayLabel> expected_labels = {
      {"Feedback loop filter", {8, 142}, ui::HAlign::Left, ostrel::DISPLAY_TITLE},
      {"three passes", {408, 142}, ui::HAlign::Right, ostrel::DISPLAY_BLUE},
      {"one pass", {408.0f - 76.8f, 142}, ui::HAlign::Right, ostrel::ACCENT},
  };
  ASSERT_GE(s.labels.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.labels[i].text, expected_labels[i].text);
    EXPECT_NEAR(s.labels[i].at.x, expected_labels[i].at.x, 1e-4f) << expected_labels[i].text;
    EXPECT_FLOAT_EQ(s.labels[i].at.y, expected_labels[i].at.y) << expected_labels[i].text;
    EXPECT_EQ(s.labels[i].align, expected_labels[i].align) << expected_labels[i].text;
    EXPECT_EQ(s.labels[i].colour, expected_labels[i].colour) << expected_labels[i].text;
  }
  const float fractions[] = {0.23299f, 0.56632334f, 0.89965665f};
  const char* names[] = {"100", "1k", "10k"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(s.frequency_lines[i], 8.0f + 400.0f * fractions[i], 2e-3f) << names[i];
    EXPECT_EQ(s.labels[3 + i].text, names[i]);
    EXPECT_EQ(s.labels[3 + i].at, ui::Point(s.frequency_lines[i], kStripTop + kStripHeight + 8.0f)) << names[i];
  }

  // Cuts at 112.47 Hz (column 100 exactly) and 5 kHz: each loop handle on the one-pass curve at
  // its own frequency, the three-pass curve three times as far from 0 dB.
  const float lc = 20.0f * std::pow(1000.0f, 0.25f);
  s = ostrel::delay_taps_scene(free_delay(0.5f, 0.5f, lc, 5000.0f), kBounds, ostrel::ACCENT);
  EXPECT_NEAR(s.handles[1].x, 108.0f, 1e-3f);
  EXPECT_NEAR(s.handles[1].y, s.one_pass[100].y, 1e-3f);
  const auto coeffs = dravik::one_pole_cut_coeffs(lc, 5000.0f, 48000.0f);
  const float db = 20.0f * std::log10(dravik::cut_pair_magnitude(coeffs, lc, 48000.0f));
  EXPECT_NEAR(s.handles[1].y, kStripTop + kStripHeight * (6.0f - db) / 42.0f, 1e-3f);
  EXPECT_NEAR(kZeroDbY - s.three_passes[100].y, 3.0f * (kZeroDbY - s.one_pass[100].y), 1e-3f);
  EXPECT_NEAR(s.handles[2].x, 8.0f + 400.0f * std::log(250.0f) / std::log(1000.0f), 1e-3f);
}

TEST(DelayTapsScene, TintFollowsTheLoopBand) {
  struct Case {
    std::optional<std::pair<float, float>> cuts;
    float tint;
  };
  const std::vector<Case> cases = {
      {std::pair(20.0f, 20000.0f), 0.12f},  // three decades: no extra tint
      {std::pair(100.0f, 1000.0f), 0.12f + (2.0f / 3.0f) * 0.5f},
      {std::pair(10.0f, 20.0f), 0.62f},     // a low cut below 20 Hz counts as 20
      {std::pair(1000.0f, 500.0f), 0.62f},  // crossed cuts: the narrowest band
      {std::nullopt, 0.12f},                // no strip
  };
  for (const auto& c : cases) {
    const auto s = ostrel::delay_taps_scene({2.0f, c.cuts, 0.5f, 0.5f}, kBounds, ostrel::ACCENT);
    EXPECT_NEAR(s.tint, c.tint, 1e-5f) << (c.cuts ? c.cuts->first : 0.0f);
  }
}

TEST(DelayTapsScene, ShortWidgetAndNoStrip) {
  // Shorter than 16 px: inner height 1, echo height round(0.58) = 1, strip 1 px.
  const auto tiny = ostrel::delay_taps_layout(free_delay(0.5f, 0.5f), {0, 0, 100, 10});
  EXPECT_FLOAT_EQ(tiny.inner.height, 1.0f);
  EXPECT_FLOAT_EQ(tiny.echo_height, 1.0f);
  ASSERT_TRUE(tiny.strip.has_value());
  EXPECT_FLOAT_EQ(tiny.strip->y, 8.0f + 1.0f + 32.0f);
  EXPECT_FLOAT_EQ(tiny.strip->height, 1.0f);
  // Without the loop handles the echoes take the whole inner height and no strip is drawn.
  const auto s = ostrel::delay_taps_scene({2.0f, std::nullopt, 0.5f, 0.5f}, kBounds, ostrel::ACCENT);
  EXPECT_FLOAT_EQ(s.layout.echo_height, 200.0f);
  EXPECT_FLOAT_EQ(s.layout.echo_bottom, 208.0f);
  EXPECT_FALSE(s.layout.strip.has_value());
  EXPECT_TRUE(s.one_pass.empty());
  EXPECT_TRUE(s.labels.empty());
  EXPECT_EQ(s.handle_kinds, std::vector<DelayHandle>{DelayHandle::Echo});
}

TEST(DelayTapsHandles, DragLaws) {
  const auto l = ostrel::delay_taps_layout(free_delay(0.5f, 0.5f), kBounds);
  // Time across the axis; feedback 0 dB at the top of the usable height (0.9 × 116 above the
  // baseline at 124), −48 dB at the baseline.
  EXPECT_FLOAT_EQ(ostrel::delay_drag_time(l, 2.0f, {208, 60}), 1.0f);
  EXPECT_FLOAT_EQ(ostrel::delay_drag_time(l, 2.0f, {-50, 60}), 0.0f);
  EXPECT_FLOAT_EQ(ostrel::delay_drag_time(l, 2.0f, {608, 60}), 3.0f) << "the range limits it later";
  EXPECT_FLOAT_EQ(ostrel::delay_drag_time(l, 0.3f, {208, 60}), 0.3f) << "an axis of at least 0.6 s";
  EXPECT_NEAR(ostrel::delay_drag_feedback(l, {0, 124.0f - 104.4f}), 1.0f, 1e-5f);
  EXPECT_NEAR(ostrel::delay_drag_feedback(l, {0, 0}), 1.0f, 1e-5f);
  EXPECT_NEAR(ostrel::delay_drag_feedback(l, {0, 124.0f - 52.2f}), std::pow(10.0f, -1.2f), 1e-6f);
  EXPECT_NEAR(ostrel::delay_drag_feedback(l, {0, 124}), std::pow(10.0f, -2.4f), 1e-7f);
  EXPECT_NEAR(ostrel::delay_drag_feedback(l, {0, 400}), std::pow(10.0f, -2.4f), 1e-7f);
  EXPECT_NEAR(ostrel::delay_drag_frequency(l, {208, 300}), 632.456f, 0.01f);
  EXPECT_FLOAT_EQ(ostrel::delay_drag_frequency(l, {-20, 0}), 20.0f);
  EXPECT_FLOAT_EQ(ostrel::delay_drag_frequency(l, {420, 0}), 20000.0f);
}

TEST(DelayTapsHandlesDeathTest, AHandleWithoutItsParameterIsAProgrammingError) {
  EXPECT_EQ(ostrel::delay_handle_at(0, true, true), DelayHandle::Echo);
  EXPECT_EQ(ostrel::delay_handle_at(2, true, true), DelayHandle::HighCut);
  EXPECT_EQ(ostrel::delay_handle_at(0, false, true), DelayHandle::LowCut);
  EXPECT_DEATH(ostrel::delay_handle_at(2, false, true), "loop point");
  EXPECT_DEATH(ostrel::delay_handle_at(1, true, false), "loop point");
}

// --- The display in the editor's harness ------------------------------------------------------------

// One display of 416 × 216 at (40, 60) in a 500 × 320 window (inner area 400 × 200 from (48, 68):
// baseline at 184, strip 48 px from 216), bound to the real Delay parameters and rebuilt after
// every message, as the delay panel builds it: the time parameter only while "Delay Sync" is free,
// else the synced time at 120 BPM.
class DelayInEditor : public ::testing::Test {
 protected:
  void open(bool veiled = false) {
    h.emplace(
        [this, veiled] {
          auto& d = delay();
          const std::optional<float> synced = dravik::synced_delay_time(d, 120.0f);
          ui::Element<ParamMessage> taps = ui::test_id(
              "taps", ostrel::DelayTaps(synced ? nullptr : &d.time, d.fb, with_loop ? &d.lcut : nullptr, d.hcut,
                                        ostrel::ACCENT, synced.value_or(d.time.value()), d.fb.value())
                          .width(ui::Length::fixed(416))
                          .height(ui::Length::fixed(216)));
          ui::Element<ParamMessage> placed(
              ui::Container<ParamMessage>(std::move(taps)).padding(ui::Padding(60, 0, 0, 40)));
          if (!veiled) return placed;
          return ui::Element<ParamMessage>(test_support::Veil<ParamMessage>(std::move(placed), {300, 0, 200, 320}));
        },
        editor_support::ViewOptions({500, 320}), fx.applier());
  }
  dravik::DelayParams& delay() { return fx.params().fx_params.delay; }
  void set(float time, float feedback, float low_cut, float high_cut) {
    delay().time.set_plain(time, 0.0f);
    delay().fb.set_plain(feedback, 0.0f);
    delay().lcut.set_plain(low_cut, 0.0f);
    delay().hcut.set_plain(high_cut, 0.0f);
  }
  // Switches "Delay Sync" as automation would (8 is 1/8: 0.25 s at 120 BPM; 0 is free).
  void sync(int32_t division) {
    delay().sync.set_plain(division);
    h->rebuild();
  }
  ui::Point handle(size_t i) {
    auto& d = delay();
    const std::optional<float> synced = dravik::synced_delay_time(d, 120.0f);
    const DelayTapsValues v{synced ? std::nullopt : std::optional(2.0f),
                            with_loop ? std::optional(std::pair(d.lcut.value(), d.hcut.value())) : std::nullopt,
                            synced.value_or(d.time.value()), d.fb.value()};
    return ostrel::delay_handle_points(ostrel::delay_taps_layout(v, h->bounds("taps")), v).at(i);
  }
  Calls calls() { return fx.gui.call_texts(); }
  // The calls without the values of their Sets.
  Calls kinds_and_ids() {
    Calls out;
    for (const auto& c : fx.gui.calls()) {
      const char* kind = c.kind == editor_support::GestureCall::Kind::Begin ? "Begin "
                         : c.kind == editor_support::GestureCall::Kind::Set ? "Set "
                                                                            : "End ";
      out.push_back(kind + c.id);
    }
    return out;
  }

  EditorFixture fx;
  bool with_loop = true;
  std::optional<ViewHarness<ParamMessage>> h;
};

TEST_F(DelayInEditor, EchoDragSetsTimeThenFeedback) {
  set(0.5f, 0.5f, 200.0f, 5000.0f);
  open();
  EXPECT_EQ(h->bounds("taps"), ui::Rect(40, 60, 416, 216));
  const ui::Point p = handle(0);
  EXPECT_FLOAT_EQ(p.x, 148.0f);
  h->press_at(p);
  EXPECT_EQ(calls(), (Calls{"Begin fx_delay_time", "Begin fx_delay_fb"}));
  h->move_to({248, 184.0f - 52.2f});  // 1 s, −24 dB
  EXPECT_NEAR(delay().time.unmodulated_value(), 1.0f, 1e-5f);
  EXPECT_NEAR(delay().fb.unmodulated_value(), std::pow(10.0f, -1.2f), 1e-5f);
  h->move_to({480, 20});  // beyond 2 s and above the top: the ranges hold 2 s and 0.95
  EXPECT_EQ(delay().time.unmodulated_value(), 2.0f);
  EXPECT_NEAR(delay().fb.unmodulated_value(), 0.95f, 1e-6f);
  h->move_to({10, 300});  // left and below: 0.02 s and −48 dB
  EXPECT_NEAR(delay().time.unmodulated_value(), 0.02f, 1e-6f);
  EXPECT_NEAR(delay().fb.unmodulated_value(), std::pow(10.0f, -2.4f), 1e-6f);
  h->release();
  const Calls c = calls();
  ASSERT_EQ(c.size(), 10u) << testing::PrintToString(c);
  for (size_t i = 2; i < 8; i += 2) {
    EXPECT_TRUE(c[i].starts_with("Set fx_delay_time")) << i;
    EXPECT_TRUE(c[i + 1].starts_with("Set fx_delay_fb")) << i;
  }
  EXPECT_EQ(c[8], "End fx_delay_time");
  EXPECT_EQ(c[9], "End fx_delay_fb");
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(DelayInEditor, LoopPointsSetOnlyTheirFrequencyWithinTheirRanges) {
  set(0.5f, 0.5f, 200.0f, 5000.0f);
  open();
  h->drag(handle(1), {48.0f + 200.0f, 10.0f}, 3);  // any y: the middle of the axis
  EXPECT_NEAR(delay().lcut.unmodulated_value(), 632.456f, 0.05f);
  h->drag(handle(2), {0.0f, 300.0f}, 3);  // 20 Hz, held at the high cut's 500 Hz
  EXPECT_EQ(delay().hcut.unmodulated_value(), 500.0f);
  for (const auto& call : fx.gui.calls()) EXPECT_TRUE(call.id == "fx_delay_lcut" || call.id == "fx_delay_hcut");
  EXPECT_EQ(calls().front(), "Begin fx_delay_lcut");
  EXPECT_EQ(calls().back(), "End fx_delay_hcut");
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(DelayInEditor, DoubleClickResets) {
  set(1.2f, 0.8f, 300.0f, 4000.0f);
  open();
  h->double_click(handle(0));
  // A click (Begin and End of both) and then a reset of the time and one of the feedback.
  EXPECT_EQ(kinds_and_ids(), (Calls{"Begin fx_delay_time", "Begin fx_delay_fb", "End fx_delay_time", "End fx_delay_fb",
                                    "Begin fx_delay_time", "Set fx_delay_time", "End fx_delay_time",
                                    "Begin fx_delay_fb", "Set fx_delay_fb", "End fx_delay_fb"}));
  EXPECT_NEAR(delay().time.unmodulated_value(), 0.3f, 1e-6f);
  EXPECT_NEAR(delay().fb.unmodulated_value(), 0.35f, 1e-6f);
  // A loop point resets only its own frequency.
  fx.gui.clear();
  h->advance(1s);
  h->double_click(handle(2));
  EXPECT_EQ(calls(), (Calls{"Begin fx_delay_hcut", "End fx_delay_hcut", "Begin fx_delay_hcut", "Set fx_delay_hcut 1",
                            "End fx_delay_hcut"}));
  EXPECT_EQ(delay().lcut.unmodulated_value(), 300.0f);
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(DelayInEditor, SyncedHasNoEchoHandle) {
  set(0.5f, 0.5f, 200.0f, 5000.0f);
  open();
  sync(8);
  // The loop points are handles 0 and 1 now; where the echo point was, nothing is taken.
  h->press_at({148, 184.0f - 0.8746f * 104.4f});
  h->release();
  EXPECT_TRUE(calls().empty());
  h->press_at(handle(1));
  h->release();
  EXPECT_EQ(calls(), (Calls{"Begin fx_delay_hcut", "End fx_delay_hcut"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

// A sync change in the middle of a drag ends the drag on the parameters it began, whether the
// next event is a move or the release, and whichever handle was taken.
TEST_F(DelayInEditor, SyncChangeMidDragEndsTheDragOnItsOwnParameters) {
  struct Case {
    const char* name;
    int32_t from, to;
    size_t handle;
    bool release_first;
    Calls ends;
  };
  const std::vector<Case> cases = {
      {"echo, then a move", 0, 8, 0, false, {"End fx_delay_time", "End fx_delay_fb"}},
      {"echo, then the release", 0, 8, 0, true, {"End fx_delay_time", "End fx_delay_fb"}},
      {"low cut (handle 1 of 3)", 0, 8, 1, false, {"End fx_delay_lcut"}},
      {"high cut while synced (handle 1 of 2), then freed", 8, 0, 1, false, {"End fx_delay_hcut"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx.gui.clear();
    set(0.5f, 0.5f, 200.0f, 5000.0f);
    delay().sync.set_plain(c.from);
    open();
    const ui::Point p = handle(c.handle);
    h->press_at(p);
    h->move_to({p.x + 15, p.y - 5});
    const size_t dragged = calls().size();
    sync(c.to);
    if (c.release_first) {
      h->release();
    } else {
      h->move_to({p.x + 30, p.y - 10});
      h->move_to({p.x + 45, p.y - 10});
      h->release();
    }
    const Calls all = calls();
    ASSERT_EQ(all.size(), dragged + c.ends.size()) << testing::PrintToString(all);
    EXPECT_EQ(Calls(all.begin() + static_cast<long>(dragged), all.end()), c.ends);
    EXPECT_TRUE(fx.gui.gestures_balanced());
    // Nothing is left dragging: a later move publishes nothing.
    h->move_to({200, 150});
    EXPECT_EQ(calls().size(), all.size());
    h.reset();
    delay().sync.set_plain(0);
  }
}

TEST_F(DelayInEditor, ReleaseOverAnOverlayEndsTheDrag) {
  set(0.5f, 0.5f, 200.0f, 5000.0f);
  open(/*veiled=*/true);
  const ui::Point p = handle(0);
  h->press_at(p);
  h->move_to({p.x + 20, p.y});
  h->move_to({400, p.y});  // under the veil
  const size_t dragged = calls().size();
  h->release();
  const Calls all = calls();
  EXPECT_EQ(Calls(all.begin() + static_cast<long>(dragged), all.end()), (Calls{"End fx_delay_time", "End fx_delay_fb"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(DelayInEditor, WithoutTimeOrLoopNothingHappens) {
  with_loop = false;
  set(0.5f, 0.5f, 200.0f, 5000.0f);
  delay().sync.set_plain(8);
  open();
  for (const ui::Point p : {ui::Point{48, 184}, ui::Point{148, 100}, ui::Point{248, 150}, ui::Point{448, 250}}) {
    h->move_to(p);
    h->double_click(p);
    h->drag(p, {p.x + 30, p.y - 30});
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(h->window().runtime().mouse_interaction(), ui::MouseInteraction::Inherit);
}

TEST_F(DelayInEditor, CursorShowsGrabAndGrabbing) {
  set(0.5f, 0.5f, 200.0f, 5000.0f);
  open();
  auto cursor = [&] { return h->window().runtime().mouse_interaction(); };
  h->move_to({300, 40});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
  h->move_to(handle(2) + ui::Vector{4, 4});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grab);
  h->press();
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grabbing);
  h->release();
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

// A display that leaves the view in the middle of a drag sends the Ends of what the press began
// to its sink, the echo point's two or a loop point's one; after a release nothing is left.
TEST(DelayTapsGone, DragOpenWhenTheDisplayGoesAwayEndsThroughTheSink) {
  struct Case {
    const char* what;
    size_t handle;
    bool released, close_window;
    Calls ends;
  };
  const std::vector<Case> cases = {
      {"echo point, page rebuilt", 0, false, false, {"End fx_delay_time", "End fx_delay_fb"}},
      {"high cut, window closed", 2, false, true, {"End fx_delay_hcut"}},
      {"echo point, after the release", 0, true, false, {"End fx_delay_time", "End fx_delay_fb"}},
  };
  for (const auto& c : cases) {
    EditorFixture fx;
    dravik::DelayParams& d = fx.params().fx_params.delay;
    d.lcut.set_plain(200.0f, 0.0f);
    d.hcut.set_plain(5000.0f, 0.0f);
    auto h = std::make_unique<ViewHarness<ParamMessage>>(
        [&] {
          return ui::Element<ParamMessage>(
              ostrel::DelayTaps(&d.time, d.fb, &d.lcut, d.hcut, ostrel::ACCENT, d.time.value(), d.fb.value())
                  .end_when_gone([&](const ParamMessage& m) { fx.gui.apply(m); }));
        },
        editor_support::ViewOptions({416, 216}), fx.applier());
    const DelayTapsValues v{2.0f, std::pair(d.lcut.value(), d.hcut.value()), d.time.value(), d.fb.value()};
    const ui::Point p = ostrel::delay_handle_points(ostrel::delay_taps_layout(v, kBounds), v).at(c.handle);
    h->press_at(p);
    h->move_to({p.x - 20, p.y + 5});
    if (c.released) h->release();
    if (!c.close_window) h->set_view([] { return ui::Element<ParamMessage>(ui::Space::with_width(ui::Length::fixed(10))); });
    h.reset();
    const Calls calls = fx.gui.call_texts();
    ASSERT_GE(calls.size(), c.ends.size()) << c.what;
    EXPECT_EQ(Calls(calls.end() - static_cast<long>(c.ends.size()), calls.end()), c.ends) << c.what;
    EXPECT_TRUE(fx.gui.gestures_balanced()) << c.what;
  }
}

// Three settings: half a second at half feedback with both loop cuts off; a longer free time with
// a narrow loop band (tinted echoes) and its echo point dragged; a synced delay.
class DelayGallery : public ::testing::TestWithParam<float> {};

TEST_P(DelayGallery, Settings) {
  std::unique_ptr<dravik::DelayParams> d[3];
  for (auto& p : d) p = std::make_unique<dravik::DelayParams>(dravik::FxValues{});
  const struct {
    float time, fb, lc, hc;
    int32_t sync;
  } settings[3] = {{0.5f, 0.5f, 20.0f, 20000.0f, 0}, {0.3f, 0.8f, 300.0f, 3000.0f, 0}, {0.5f, 0.6f, 100.0f, 8000.0f, 8}};
  for (size_t i = 0; i < 3; ++i) {
    d[i]->time.set_plain(settings[i].time, 0.0f);
    d[i]->fb.set_plain(settings[i].fb, 0.0f);
    d[i]->lcut.set_plain(settings[i].lc, 0.0f);
    d[i]->hcut.set_plain(settings[i].hc, 0.0f);
    d[i]->sync.set_plain(settings[i].sync);
  }
  auto taps = [&](dravik::DelayParams& p, float w, float hgt) {
    const std::optional<float> synced = dravik::synced_delay_time(p, 120.0f);
    return ui::Element<ParamMessage>(ostrel::DelayTaps(synced ? nullptr : &p.time, p.fb, &p.lcut, p.hcut, ostrel::ACCENT,
                                                       synced.value_or(p.time.value()), p.fb.value())
                                         .width(ui::Length::fixed(w))
                                         .height(ui::Length::fixed(hgt)));
  };
  ViewHarness<ParamMessage> h(
      [&] { return test_support::gallery_of_three(taps(*d[0], 380, 200), taps(*d[1], 380, 200), taps(*d[2], 380, 160)); },
      editor_support::ViewOptions(test_support::kGallerySize, GetParam()),
      [](const ParamMessage& m) {
        if (m.gesture == dravik::ParamGesture::Set) host::param_set_normalized(m.param, m.value, 0.0f);
      });
  // The second display sits at (404, 12): its echo point, taken and pulled right and down.
  const DelayTapsValues v{2.0f, std::pair(300.0f, 3000.0f), 0.3f, 0.8f};
  const ui::Point echo = ostrel::delay_handle_points(ostrel::delay_taps_layout(v, {404, 12, 380, 200}), v)[0];
  h.press_at(echo);
  h.move_to(echo + ui::Vector{40, 25});
  EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, GetParam() == 1.0f ? "delay_taps_1" : "delay_taps_1.75"));
  h.release();
  int open_gestures = 0;
  for (const ParamMessage& m : h.messages())
    open_gestures += m.gesture == dravik::ParamGesture::Begin ? 1 : m.gesture == dravik::ParamGesture::End ? -1 : 0;
  EXPECT_EQ(open_gestures, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, DelayGallery, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1" : "x1_75"; });

}  // namespace
