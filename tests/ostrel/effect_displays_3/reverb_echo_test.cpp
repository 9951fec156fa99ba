// The reverb echo display: the quantised key and the kept response, the gain of the width stage,
// the bars and the pre-delay axis, and the handle in the editor's harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dravik/src/effects/reverb.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/reverb_echo.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/effect_displays/test_support.hpp"
#include "tests/ostrel/effect_displays_3/gesture_kinds.hpp"

using dravik::ParamMessage;
using dravik::ReverbEchoResponse;
using editor_support::EditorFixture;
using editor_support::ViewHarness;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ReverbEchoKey, QuantisesToStepsAndMilliseconds) {
  struct Case {
    const char* name;
    float size, damping, width, pre;
    uint8_t type;
    ostrel::ReverbEchoKey key;
  };
  const std::vector<Case> cases = {
      {"plain settings", 0.5f, 0.25f, 1.0f, 0.2f, 1, {100, 50, 200, 200, 1}},
      {"0.2004 s is 200 ms", 0.5f, 0.25f, 1.0f, 0.2004f, 1, {100, 50, 200, 200, 1}},
      {"0.2006 s is 201 ms", 0.5f, 0.25f, 1.0f, 0.2006f, 1, {100, 50, 200, 201, 1}},
      {"less than half a step rounds away", 0.502f, 0.2476f, 0.998f, 0.0f, 2, {100, 50, 200, 0, 2}},
      {"half a step and more rounds up", 0.5051f, 0.0026f, 0.0f, 0.25f, 0, {101, 1, 0, 250, 0}},
      {"clamped to 0..1 first", 1.7f, -0.3f, 3.0f, 0.1f, 0, {200, 0, 200, 100, 0}},
      {"not a number gives 0", kNaN, kNaN, kNaN, kNaN, 1, {0, 0, 0, 0, 1}},
      {"a negative pre-delay gives 0", 0.0f, 0.0f, 0.0f, -0.05f, 0, {0, 0, 0, 0, 0}},
      {"a huge pre-delay saturates", 0.0f, 0.0f, 0.0f, 1e12f, 0, {0, 0, 0, kMax32, 0}},
      {"a type past Plate counts as Room", 0.0f, 0.0f, 0.0f, 0.0f, 7, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto k = ostrel::reverb_echo_key(c.size, c.damping, c.width, c.pre, c.type);
    EXPECT_EQ(k.size, c.key.size) << c.name;
    EXPECT_EQ(k.damping, c.key.damping) << c.name;
    EXPECT_EQ(k.width, c.key.width) << c.name;
    EXPECT_EQ(k.pre_delay_ms, c.key.pre_delay_ms) << c.name;
    EXPECT_EQ(k.type, c.key.type) << c.name;
  }
}

TEST(ReverbEchoCache, RendersOnlyWhenTheKeyChanges) {
  ostrel::ReverbEchoCache cache;
  EXPECT_FALSE(cache.key().has_value());
  const uint64_t start = ostrel::reverb_echo_render_count();
  const auto at = [&](float size, float pre) -> const ReverbEchoResponse& {
    return cache.response(ostrel::reverb_echo_key(size, 0.5f, 1.0f, pre, 1), pre);
  };
  const ReverbEchoResponse* first = &at(0.5f, 0.2f);
  const ReverbEchoResponse copy = *first;
  EXPECT_EQ(ostrel::reverb_echo_render_count(), start + 1) << "a fresh cache renders";
  // 0.2004 s and 0.2 s share the key of 200 ms, a size 0.001 away the step of 100.
  EXPECT_EQ(&at(0.5f, 0.2004f), first);
  EXPECT_EQ(&at(0.501f, 0.2f), first);
  EXPECT_EQ(ostrel::reverb_echo_render_count(), start + 1);
  EXPECT_EQ(*first, copy) << "the kept response is untouched";
  // A whole millisecond more, or a step of size, renders again.
  at(0.5f, 0.201f);
  EXPECT_EQ(ostrel::reverb_echo_render_count(), start + 2);
  at(0.505f, 0.201f);
  EXPECT_EQ(ostrel::reverb_echo_render_count(), start + 3);
  ASSERT_TRUE(cache.key().has_value());
  EXPECT_EQ(cache.key()->size, 101u);
}

// The render uses the quantised Size and Damp and the unrounded pre-delay.
TEST(ReverbEchoCache, RendersTheQuantisedSettings) {
  ostrel::ReverbEchoCache cache;
  const auto& resp = cache.response(ostrel::reverb_echo_key(0.6012f, 0.3987f, 0.75f, 0.0503f, 2), 0.0503f);
  EXPECT_EQ(resp, dravik::render_reverb_echo(0.6f, 0.4f, 0.75f, 0.0503f, 2));
}

// A pre-delay of 0.1 s at 24 kHz is 2400 samples: the first 24 bins stay empty, and the room
// (whose lines are not modulated) gives the same response 24 bins later.
TEST(ReverbEchoCache, PreDelayOfATenthOfASecond) {
  ostrel::ReverbEchoCache at_once, delayed;
  const auto& r0 = at_once.response(ostrel::reverb_echo_key(0.5f, 0.5f, 1.0f, 0.0f, 0), 0.0f);
  const auto& r1 = delayed.response(ostrel::reverb_echo_key(0.5f, 0.5f, 1.0f, 0.1f, 0), 0.1f);
  for (size_t b = 0; b < 24; ++b) {
    EXPECT_EQ(r1[b].first, 0.0f) << b;
    EXPECT_EQ(r1[b].second, 0.0f) << b;
  }
  for (size_t b = 0; b + 24 < r1.size(); ++b) ASSERT_EQ(r1[b + 24], r0[b]) << b;
  size_t first = 0;
  while (first < r0.size() && r0[first].first == 0.0f) ++first;
  EXPECT_LT(first, 24u) << "without pre-delay the echo starts within the first tenth of a second";
}

// The bins are the wet output after the width stage: at width 1 the networks' outputs as they
// are, at width 0 both channels 1.2 × their mean. Reference: the reverb run sample by sample at
// width 1, from which the mean is formed here.
TEST(ReverbEchoCache, WidthStageGain) {
  for (uint8_t type : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
    dravik::Reverb rv(dravik::kReverbEchoRate);
    rv.set_pre_delay(0.01f);
    ReverbEchoResponse full{}, mono{};
    for (size_t n = 0; n < dravik::kReverbEchoSamples; ++n) {
      const float x = n == 0 ? 1.0f : 0.0f;
      const auto [l, r] = rv.process(x, x, 0.5f, 0.5f, 1.0f, type);
      auto& f = full[n / 100];
      f.first = std::max(f.first, std::fabs(l));
      f.second = std::max(f.second, std::fabs(r));
      auto& m = mono[n / 100];
      m.first = m.second = std::max(m.first, std::fabs(1.2f * 0.5f * (l + r)));
    }
    ostrel::ReverbEchoCache wide, narrow;
    const auto& w1 = wide.response(ostrel::reverb_echo_key(0.5f, 0.5f, 1.0f, 0.01f, type), 0.01f);
    const auto& w0 = narrow.response(ostrel::reverb_echo_key(0.5f, 0.5f, 0.0f, 0.01f, type), 0.01f);
    float peak = 0.0f;
    for (size_t b = 0; b < dravik::kReverbEchoBins; ++b) {
      EXPECT_NEAR(w1[b].first, full[b].first, 1e-5f * full[b].first + 1e-12f) << int(type) << " bin " << b;
      EXPECT_NEAR(w1[b].second, full[b].second, 1e-5f * full[b].second + 1e-12f) << int(type) << " bin " << b;
      EXPECT_EQ(w0[b].first, w0[b].second) << "width 0: left and right equal";
      EXPECT_NEAR(w0[b].first, mono[b].first, 1e-5f * mono[b].first + 1e-12f) << int(type) << " bin " << b;
      peak = std::max(peak, w0[b].first);
    }
    EXPECT_GT(peak, 0.0f);
    EXPECT_NE(w0, w1);
  }
}

TEST(ReverbEchoGeometry, AxisAndHandle) {
  const auto l = ostrel::reverb_echo_layout({10, 20, 416, 136});
  EXPECT_EQ(l.inner, ui::Rect(18, 28, 400, 120));
  EXPECT_FLOAT_EQ(l.centre_y, 88.0f);
  EXPECT_FLOAT_EQ(l.bar_room, 54.0f);
  EXPECT_FLOAT_EQ(l.bottom(), 148.0f);
  // Two seconds across the width: 0.1 s at 5 %, 0.25 s at an eighth.
  struct Case {
    float seconds, x;
  };
  for (const Case& c : {Case{0.0f, 18}, Case{0.1f, 38}, Case{0.25f, 68}, Case{2.0f, 418}, Case{3.0f, 418},
                        Case{-1.0f, 18}})
    EXPECT_FLOAT_EQ(ostrel::reverb_echo_time_x(l, c.seconds), c.x) << c.seconds;
  for (const Case& c : {Case{0.0f, 18}, Case{0.0f, 5}, Case{0.125f, 43}, Case{0.25f, 68}, Case{2.0f, 418}})
    EXPECT_FLOAT_EQ(ostrel::reverb_echo_drag_seconds(l, c.x), c.seconds) << c.x;
  // A display too small for its margins keeps a 1 × 1 inner area.
  const auto tiny = ostrel::reverb_echo_layout({0, 0, 10, 4});
  EXPECT_EQ(tiny.inner, ui::Rect(8, 8, 1, 1));
}

TEST(ReverbEchoBars, LevelsOnA54DbScale) {
  struct Case {
    float value, peak, level;
  };
  const float at_27db = std::pow(10.0f, -27.0f / 20.0f);
  const std::vector<Case> cases = {
      {2.0f, 2.0f, 1.0f},        {2.0f * at_27db, 2.0f, 0.5f}, {2.0f * at_27db * at_27db, 2.0f, 0.0f},
      {1e-6f, 2.0f, 0.0f},       {0.0f, 2.0f, 0.0f},           {0.5f, 0.0f, 0.0f},
      {kNaN, 1.0f, 0.0f},        {1.0f, kNaN, 0.0f},           {-1.0f, 1.0f, 0.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(ostrel::reverb_echo_level(c.value, c.peak), c.level, 1e-5f) << c.value;
  ReverbEchoResponse r{};
  EXPECT_EQ(ostrel::reverb_echo_peak(r), 0.0f);
  r[3] = {kNaN, 0.25f};
  r[7] = {0.125f, kNaN};
  EXPECT_EQ(ostrel::reverb_echo_peak(r), 0.25f) << "not-a-number bins are skipped";
}

TEST(ReverbEchoBars, OneBarPerColumnAndChannel) {
  const auto l = ostrel::reverb_echo_layout({0, 0, 416, 136});  // 400 columns from x = 8
  ReverbEchoResponse r{};
  EXPECT_TRUE(ostrel::reverb_echo_bars(r, l).left.empty()) << "a silent response draws no bars";
  EXPECT_TRUE(ostrel::reverb_echo_bars(r, l).right.empty());
  // 400 columns over 480 bins: column j shows bin floor(1.2 j), so bin 1 is column 1 alone and
  // bin 5 is skipped.
  r[1] = {1.0f, 0.5f};
  r[5] = {1.0f, 1.0f};
  const auto bars = ostrel::reverb_echo_bars(r, l);
  ASSERT_EQ(bars.left.size(), 1u);
  ASSERT_EQ(bars.right.size(), 1u);
  EXPECT_EQ(bars.left[0], ui::Rect(9, 68 - 54, 1, 54)) << "the peak fills the room above the line";
  const float h = (1.0f - 20.0f * std::log10(2.0f) / 54.0f) * 54.0f;
  EXPECT_FLOAT_EQ(bars.right[0].x, 9.0f);
  EXPECT_FLOAT_EQ(bars.right[0].y, 68.0f);
  EXPECT_NEAR(bars.right[0].height, h, 1e-4f) << "half the peak: 6 dB down";
  // 960 columns: two per bin, the last ones on bin 479.
  const auto wide = ostrel::reverb_echo_layout({0, 0, 976, 136});
  r = {};
  r[479] = {1.0f, 0.0f};
  const auto last = ostrel::reverb_echo_bars(r, wide);
  ASSERT_EQ(last.left.size(), 2u);
  EXPECT_FLOAT_EQ(last.left[0].x, 8.0f + 958.0f);
  EXPECT_FLOAT_EQ(last.left[1].x, 8.0f + 959.0f);
  EXPECT_TRUE(last.right.empty());
}

// With a pre-delay of 0.1 s the first 24 bins are silent: no bar left of the marker at 5 %.
TEST(ReverbEchoBars, NothingBeforeThePreDelay) {
  const auto l = ostrel::reverb_echo_layout({0, 0, 416, 136});
  ostrel::ReverbEchoCache cache;
  const auto bars =
      ostrel::reverb_echo_bars(cache.response(ostrel::reverb_echo_key(0.5f, 0.5f, 1.0f, 0.1f, 0), 0.1f), l);
  ASSERT_FALSE(bars.left.empty());
  const float marker = ostrel::reverb_echo_time_x(l, 0.1f);
  EXPECT_FLOAT_EQ(marker, 8.0f + 20.0f);
  for (const auto* side : {&bars.left, &bars.right})
    for (const ui::Rect& bar : *side) EXPECT_GE(bar.x, marker);
}

// --- The display in the editor's harness ---------------------------------------------------------

// One display of 416 × 136 at (40, 100) in a 500 × 300 window (inner area 400 × 120 from
// (48, 108), centre line at y = 168), built from the real Reverb parameters after every message.
class EchoInEditor : public ::testing::Test {
 protected:
  void open(bool with_param = true, bool veiled = false) {
    h.emplace(
        [this, with_param, veiled] {
          auto& p = reverb();
          ostrel::ReverbEcho echo;
          echo.width = ui::Length::fixed(416);
          echo.height = ui::Length::fixed(136);
          echo.pre_delay_param = with_param ? &p.pre : nullptr;
          echo.size_value = p.size.value();
          echo.damping = p.damp.value();
          echo.width_value = p.width.value();
          echo.pre_delay = p.pre.value();
          echo.type = static_cast<uint8_t>(p.type.value());
          echo.end_when_gone = [this](const ParamMessage& m) { fx.gui.apply(m); };
          ui::Element<ParamMessage> placed(
              ui::Container<ParamMessage>(ui::test_id("echo", std::move(echo))).padding(ui::Padding(100, 0, 0, 40)));
          if (!veiled) return placed;
          return ui::Element<ParamMessage>(test_support::Veil<ParamMessage>(std::move(placed), {300, 0, 200, 300}));
        },
        editor_support::ViewOptions({500, 300}), fx.applier());
  }
  dravik::ReverbParams& reverb() { return fx.params().fx_params.reverb; }
  void set_pre(float seconds) {
    reverb().pre.set_plain(seconds, 0.0f);
    if (h) h->rebuild();
  }
  float pre() { return reverb().pre.unmodulated_value(); }
  ui::Point handle() { return {48.0f + 400.0f * pre() / 2.0f, 168.0f}; }
  std::vector<std::string> calls() { return fx.gui.call_texts(); }
  ui::MouseInteraction cursor() { return h->window().runtime().mouse_interaction(); }
  bool is_accent(ui::Point p) {
    const auto px = h->pixel_at(p);
    return px.r == 255 && px.g == 138 && px.b == 61;
  }

  EditorFixture fx;
  std::optional<ViewHarness<ParamMessage>> h;
};

using Calls = std::vector<std::string>;

TEST_F(EchoInEditor, MarkerAndHandleAtFivePercentForATenthOfASecond) {
  set_pre(0.1f);
  open();
  EXPECT_EQ(h->bounds("echo"), ui::Rect(40, 100, 416, 136));
  EXPECT_FLOAT_EQ(handle().x, 68.0f);
  h->render();
  EXPECT_TRUE(is_accent({68.5f, 168.5f})) << "the handle's centre";
  EXPECT_TRUE(is_accent({64.5f, 165.5f})) << "inside the disc, left of any bar";
  // The marker runs the inner height: above the disc it is grey over the well (x 67.5..68.5
  // covers half of each of two pixels).
  const auto marker = h->pixel_at({68.2f, 115.0f});
  const auto beside = h->pixel_at({65.5f, 115.0f});
  EXPECT_GT(marker.r, beside.r + 15) << "brighter than the well beside it";
  EXPECT_NEAR(marker.r, marker.b, 12) << "neutral grey";
  h->press_at({68, 158});  // 10 px above the centre: in reach
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grabbing);
  h->release();
  EXPECT_EQ(calls(), (Calls{"Begin fx_reverb_pre", "End fx_reverb_pre"}));
}

TEST_F(EchoInEditor, HandleTravelsTheFirstEighthAndStopsAtAQuarterSecond) {
  set_pre(0.1f);
  open();
  h->press_at(handle());
  h->move_to({73, 175});  // 25 px into the inner area: 0.125 s; the pointer's y does not matter
  EXPECT_FLOAT_EQ(pre(), 0.125f);
  EXPECT_FLOAT_EQ(handle().x, 73.0f) << "the handle stays under the pointer";
  h->move_to({98, 168});  // an eighth of the width
  EXPECT_FLOAT_EQ(pre(), 0.25f);
  const size_t at_end = calls().size();
  h->move_to({250, 168});
  h->move_to({470, 168});  // beyond the display
  EXPECT_FLOAT_EQ(pre(), 0.25f);
  EXPECT_EQ(calls().size(), at_end) << "further right nothing changes";
  h->move_to({10, 168});  // left of the inner area
  EXPECT_FLOAT_EQ(pre(), 0.0f);
  h->release();
  EXPECT_EQ(calls().back(), "End fx_reverb_pre");
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(EchoInEditor, DoubleClickRestoresTheDefault) {
  set_pre(0.2f);
  open();
  h->double_click(handle());
  const float normal_default = host::float_range_normalize(reverb().pre.range(), reverb().pre.default_value());
  // The first click's press and release, then the reset.
  EXPECT_EQ(test_support::gesture_kinds(fx.gui), (Calls{"Begin fx_reverb_pre", "End fx_reverb_pre", "Begin fx_reverb_pre",
                                                        "Set fx_reverb_pre", "End fx_reverb_pre"}));
  const auto& c = fx.gui.calls();
  ASSERT_EQ(c.size(), 5u);
  EXPECT_FLOAT_EQ(c[3].value, normal_default);
  EXPECT_FLOAT_EQ(pre(), reverb().pre.default_value());
  fx.gui.clear();
  h->move_to({200, 168});
  EXPECT_TRUE(calls().empty()) << "no drag came of it";
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(EchoInEditor, ReleaseOverAnOverlayEndsTheDrag) {
  set_pre(0.05f);
  open(/*with_param=*/true, /*veiled=*/true);
  h->press_at(handle());
  h->move_to({80, 168});
  h->move_to({350, 168});  // under the veil
  h->release();
  EXPECT_EQ(calls().back(), "End fx_reverb_pre");
  EXPECT_TRUE(fx.gui.gestures_balanced());
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
}

TEST_F(EchoInEditor, WithoutTheParameterTheMarkerHasNoHandle) {
  set_pre(0.1f);
  open(/*with_param=*/false);
  h->render();
  EXPECT_FALSE(is_accent({64.5f, 165.5f})) << "no disc";
  EXPECT_LT(h->pixel_at({64.5f, 165.5f}).r, 40);
  EXPECT_GT(h->pixel_at({68.2f, 115.0f}).r, h->pixel_at({65.5f, 115.0f}).r + 15) << "the marker is still there";
  h->move_to(handle());
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
  h->press();
  h->move_to({90, 168});
  h->release();
  h->double_click(handle());
  EXPECT_TRUE(calls().empty()) << "events are ignored";
  EXPECT_TRUE(h->messages().empty());
}

// A display that leaves the view mid-drag (page changed, window closed) ends the pre-delay's
// gesture through its sink; one that leaves idle sends nothing.
TEST_F(EchoInEditor, GoingAwayMidDragEndsThroughItsSink) {
  set_pre(0.1f);
  open();
  h->press_at(handle());
  h->move_to({80, 168});
  h->set_view(test_support::empty_view<ParamMessage>);
  EXPECT_EQ(calls().back(), "End fx_reverb_pre");
  EXPECT_TRUE(fx.gui.gestures_balanced());
  h->release();
  open();
  h->advance(1s);
  h->click(handle());
  const size_t n = calls().size();
  h->set_view(test_support::empty_view<ParamMessage>);
  EXPECT_EQ(calls().size(), n);
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

// The response is rendered on the first draw and again only when the quantised settings move;
// the mix is not among them; a display placed anew renders again.
TEST_F(EchoInEditor, RendersOnlyWhenItsKeyChanges) {
  set_pre(0.2f);
  open();
  const uint64_t start = ostrel::reverb_echo_render_count();
  h->render();
  EXPECT_EQ(ostrel::reverb_echo_render_count(), start + 1);
  h->render();
  EXPECT_EQ(ostrel::reverb_echo_render_count(), start + 1) << "drawn again from what it kept";
  struct Step {
    const char* name;
    std::function<void()> change;
    int renders;
  };
  auto& p = reverb();
  const std::vector<Step> steps = {
      {"Reverb Mix", [&] { p.mix.set_plain(0.9f, 0.0f); }, 0},
      {"0.2004 s", [&] { p.pre.set_plain(0.2004f, 0.0f); }, 0},
      {"size within its step", [&] { p.size.set_plain(p.size.value() + 0.002f, 0.0f); }, 0},
      {"0.2015 s", [&] { p.pre.set_plain(0.2015f, 0.0f); }, 1},
      {"width", [&] { p.width.set_plain(0.2f, 0.0f); }, 1},
      {"type", [&] { p.type.set_plain(2); }, 1},
      {"damping", [&] { p.damp.set_plain(0.9f, 0.0f); }, 1},
  };
  for (const auto& s : steps) {
    const uint64_t before = ostrel::reverb_echo_render_count();
    s.change();
    h->rebuild();
    h->render();
    EXPECT_EQ(ostrel::reverb_echo_render_count(), before + s.renders) << s.name;
  }
  h->set_view(test_support::empty_view<ParamMessage>);
  open();
  const uint64_t before = ostrel::reverb_echo_render_count();
  h->render();
  EXPECT_EQ(ostrel::reverb_echo_render_count(), before + 1) << "placed anew, the response is rendered again";
}

// --- Pictures ------------------------------------------------------------------------------------

// A room with a short pre-delay and its handle hovered, a hall at half width and a plate at width
// 0 (both channels alike) at the longest pre-delay, without a handle.
class EchoGallery : public ::testing::TestWithParam<float> {
 protected:
  struct Echo {
    const char* name;
    uint8_t type;
    float size, damping, width, pre;
    bool handle;
  };
  static constexpr Echo kEchoes[] = {{"room", 0, 0.35f, 0.3f, 1.0f, 0.02f, true},
                                     {"hall", 1, 0.75f, 0.6f, 0.5f, 0.1f, true},
                                     {"plate", 2, 0.9f, 0.2f, 0.0f, 0.25f, false}};

  EchoGallery() {
    for (size_t i = 0; i < 3; ++i) params[i] = std::make_unique<dravik::ReverbParams>(dravik::FxValues{});
  }
  ui::Element<ParamMessage> echo(size_t i, float w, float h) {
    const Echo& e = kEchoes[i];
    ostrel::ReverbEcho d;
    d.width = ui::Length::fixed(w);
    d.height = ui::Length::fixed(h);
    d.pre_delay_param = e.handle ? &params[i]->pre : nullptr;
    d.size_value = e.size;
    d.damping = e.damping;
    d.width_value = e.width;
    d.pre_delay = e.pre;
    d.type = e.type;
    return ui::test_id(e.name, std::move(d));
  }
  std::unique_ptr<dravik::ReverbParams> params[3];
};

TEST_P(EchoGallery, ThreeTypes) {
  ViewHarness<ParamMessage> h(
      [this] { return test_support::gallery_of_three(echo(0, 380, 200), echo(1, 380, 200), echo(2, 380, 160)); },
      editor_support::ViewOptions(test_support::kGallerySize, GetParam()));
  const auto l = ostrel::reverb_echo_layout(h.bounds("room"));
  h.move_to({ostrel::reverb_echo_time_x(l, 0.02f) + 2.0f, l.centre_y - 3.0f});
  EXPECT_EQ(h.window().runtime().mouse_interaction(), ui::MouseInteraction::Grab);
  EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, GetParam() == 1.0f ? "reverb_echo_1" : "reverb_echo_1.75"));
}

INSTANTIATE_TEST_SUITE_P(Scales, EchoGallery, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1" : "x1_75"; });

}  // namespace
