// The rotary pad: the figure's fit, the microphone handles, what a drag sets, the figure frozen
// during a drag, and pictures with the rotors turning.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/rotary_pad.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/effect_displays/test_support.hpp"
#include "tests/ostrel/effect_displays_3/gesture_kinds.hpp"

using dravik::ParamMessage;
using editor_support::EditorFixture;
using editor_support::ViewHarness;
using namespace std::chrono_literals;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The figure spans 0.38 units behind the rotor to 0.12 past the microphones (at least 0.15 + 0.12
// in front), and twice its half height, 0.12 more than the microphones' distance off the axis
// (at least 0.15 + 0.12), vertically.
struct Span {
  float ex, ey;
};
Span figure_span(float distance, float spread) {
  const float d = std::clamp(distance, 0.4f, 2.0f);
  const float a = std::clamp(spread, 0.0f, 180.0f) / 2.0f * kPi / 180.0f;
  return {std::max(d, 0.15f) + 0.12f, std::max(d * std::sin(a), 0.15f) + 0.12f};
}

TEST(RotaryFrame, FitsTheLimitingDimensionAndCentres) {
  struct Case {
    const char* name;
    ui::Rect bounds;
    float distance, spread;
    bool height_limits;
  };
  const std::vector<Case> cases = {
      {"square, 90 degrees: the height limits", {0, 0, 216, 216}, 1.0f, 90.0f, true},
      {"wide and low", {30, 10, 616, 116}, 1.0f, 90.0f, true},
      {"narrow and tall", {0, 50, 116, 616}, 1.0f, 90.0f, false},
      {"spread 0: the least half height", {0, 0, 316, 216}, 1.0f, 0.0f, false},
      {"spread 180, far", {5, 5, 400, 300}, 2.0f, 180.0f, true},
      {"near, closed, low", {0, 0, 300, 120}, 0.4f, 0.0f, true},
      {"near, closed, tall", {0, 0, 300, 400}, 0.4f, 0.0f, false},
  };
  for (const auto& c : cases) {
    const auto f = ostrel::rotary_frame(c.bounds, c.distance, c.spread);
    const float iw = c.bounds.width - 16.0f, ih = c.bounds.height - 16.0f;
    const Span s = figure_span(c.distance, c.spread);
    EXPECT_FLOAT_EQ(f.half_height, s.ey) << c.name;
    if (c.height_limits) {
      EXPECT_NEAR(2.0f * s.ey * f.scale, ih, 1e-3f) << c.name;
      EXPECT_LE((s.ex + 0.38f) * f.scale, iw + 1e-3f) << c.name;
    } else {
      EXPECT_NEAR((s.ex + 0.38f) * f.scale, iw, 1e-3f) << c.name;
      EXPECT_LE(2.0f * s.ey * f.scale, ih + 1e-3f) << c.name;
    }
    // From 0.38 units behind the rotor to ex in front: centred in the inner area either way.
    const float left = f.cx - 0.38f * f.scale, right = f.cx + s.ex * f.scale;
    EXPECT_NEAR((left + right) / 2.0f, c.bounds.x + 8.0f + iw / 2.0f, 1e-3f) << c.name;
    EXPECT_FLOAT_EQ(f.cy, c.bounds.y + 8.0f + ih / 2.0f) << c.name;
  }
}

TEST(RotaryFrame, DistanceAndSpreadAreClampedForDrawing) {
  const ui::Rect b{0, 0, 316, 216};
  EXPECT_EQ(ostrel::rotary_frame(b, 0.1f, 90.0f), ostrel::rotary_frame(b, 0.4f, 90.0f));
  EXPECT_EQ(ostrel::rotary_frame(b, 5.0f, 90.0f), ostrel::rotary_frame(b, 2.0f, 90.0f));
  EXPECT_EQ(ostrel::rotary_frame(b, 1.0f, 400.0f), ostrel::rotary_frame(b, 1.0f, 180.0f));
  EXPECT_EQ(ostrel::rotary_frame(b, 1.0f, -20.0f), ostrel::rotary_frame(b, 1.0f, 0.0f));
  EXPECT_NE(ostrel::rotary_frame(b, 1.0f, 90.0f), ostrel::rotary_frame(b, 1.5f, 90.0f));
  const ostrel::RotaryFrame f{100, 50, 40, 0.5f};
  EXPECT_EQ(ostrel::rotary_handles(f, 0.1f, 0.0f), ostrel::rotary_handles(f, 0.4f, 0.0f));
  EXPECT_EQ(ostrel::rotary_handles(f, 7.0f, 0.0f)[0], (ui::Point{180, 50}));
  // A pad too small for its margins still gets a frame of positive scale.
  const auto tiny = ostrel::rotary_frame({0, 0, 4, 4}, 1.0f, 90.0f);
  EXPECT_GT(tiny.scale, 0.0f);
}

TEST(RotaryHandles, SymmetricAboutTheAxis) {
  const ostrel::RotaryFrame f{100, 50, 40, 0.5f};
  struct Case {
    float distance, spread;
    ui::Point below;
  };
  const float r = std::sqrt(0.5f);
  const std::vector<Case> cases = {
      {1.0f, 0.0f, {140, 50}},                    // spread 0: both on the axis, one point
      {1.0f, 90.0f, {100 + 40 * r, 50 + 40 * r}},  // 45 degrees either side
      {2.0f, 180.0f, {100, 130}},                 // straight above and below the rotor
      {0.5f, 60.0f, {100 + 20 * std::cos(kPi / 6), 50 + 20 * std::sin(kPi / 6)}},
  };
  for (const auto& c : cases) {
    const auto h = ostrel::rotary_handles(f, c.distance, c.spread);
    EXPECT_NEAR(h[0].x, c.below.x, 1e-4f) << c.spread;
    EXPECT_NEAR(h[0].y, c.below.y, 1e-4f) << "handle 0 is below the axis on screen " << c.spread;
    EXPECT_NEAR(h[1].x, c.below.x, 1e-4f) << c.spread;
    EXPECT_NEAR(h[1].y, 100.0f - c.below.y, 1e-4f) << "handle 1 mirrors it above " << c.spread;
  }
}

TEST(RotaryDrag, DistanceFromTheRotorSpreadFromTheAxis) {
  const ostrel::RotaryFrame f{100, 50, 40, 0.5f};
  struct Case {
    const char* name;
    ui::Point p;
    float distance, spread;
  };
  const std::vector<Case> cases = {
      {"on the axis", {160, 50}, 1.5f, 0.0f},
      {"45 degrees below", {140, 90}, std::sqrt(2.0f), 90.0f},
      {"45 degrees above: the same spread", {140, 10}, std::sqrt(2.0f), 90.0f},
      {"straight above the rotor", {100, 10}, 1.0f, 180.0f},
      {"behind the rotor: clamped to 180", {60, 45}, std::hypot(1.0f, 0.125f), 180.0f},
      {"behind, on the axis", {20, 50}, 2.0f, 180.0f},
      {"far out: not clamped here", {300, 50}, 5.0f, 0.0f},
      {"on the centre", {100, 50}, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    const auto v = ostrel::rotary_drag_values(f, c.p);
    EXPECT_NEAR(v.distance, c.distance, 1e-5f) << c.name;
    EXPECT_NEAR(v.spread_degrees, c.spread, 1e-3f) << c.name;
  }
}

// --- The pad in the editor's harness -------------------------------------------------------------

// One pad of 316 × 216 at (40, 40) in a 500 × 300 window (inner area 300 × 200 from (48, 48)),
// bound to the real Rotary parameters and rebuilt from them after every message. An optional veil
// (an overlay that hides the pointer) covers x ≥ 420.
class RotaryInEditor : public ::testing::Test {
 protected:
  void open(bool veiled = false) {
    h.emplace(
        [this, veiled] {
          auto& p = rotary();
          ostrel::RotaryPad pad(p.dist, p.spread);
          pad.width = ui::Length::fixed(316);
          pad.height = ui::Length::fixed(216);
          pad.distance = p.dist.value();
          pad.spread = p.spread.value();
          pad.end_when_gone = [this](const ParamMessage& m) { fx.gui.apply(m); };
          ui::Element<ParamMessage> placed(
              ui::Container<ParamMessage>(ui::test_id("pad", std::move(pad))).padding(ui::Padding(40, 0, 0, 40)));
          if (!veiled) return placed;
          return ui::Element<ParamMessage>(test_support::Veil<ParamMessage>(std::move(placed), {420, 0, 80, 300}));
        },
        editor_support::ViewOptions({500, 300}), fx.applier());
  }
  dravik::RotaryParams& rotary() { return fx.params().fx_params.rotary; }
  void set(float distance, float spread) {
    rotary().dist.set_plain(distance, 0.0f);
    rotary().spread.set_plain(spread, 0.0f);
    if (h) h->rebuild();
  }
  float distance() { return rotary().dist.unmodulated_value(); }
  float spread() { return rotary().spread.unmodulated_value(); }
  // The frame that fits the current values.
  ostrel::RotaryFrame fitted() { return ostrel::rotary_frame(h->bounds("pad"), distance(), spread()); }
  std::vector<std::string> calls() { return fx.gui.call_texts(); }
  ui::MouseInteraction cursor() { return h->window().runtime().mouse_interaction(); }
  // The centre dot is the last thing drawn: its pixel is the colour itself.
  bool centre_dot_at(const ostrel::RotaryFrame& f) {
    h->render();
    const auto px = h->pixel_at({f.cx, f.cy});
    return px.r == 255 && px.g == 138 && px.b == 61;
  }

  EditorFixture fx;
  std::optional<ViewHarness<ParamMessage>> h;
};

using Calls = std::vector<std::string>;

TEST_F(RotaryInEditor, SpreadZeroOpensSymmetricallyEitherWay) {
  set(1.0f, 0.0f);
  open();
  const auto f = fitted();
  const ui::Point mic = ostrel::rotary_handles(f, 1.0f, 0.0f)[0];
  EXPECT_NEAR(mic.x, f.cx + f.scale, 1e-3f);
  EXPECT_FLOAT_EQ(mic.y, f.cy);
  float opened[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    set(1.0f, 0.0f);
    h->advance(1s);
    h->press_at(mic);
    h->move_to({mic.x, mic.y + (side == 0 ? 30.0f : -30.0f)});
    opened[side] = spread();
    EXPECT_NEAR(distance(), std::hypot(1.0f, 30.0f / f.scale), 1e-4f);
    h->release();
  }
  const float expected = 2.0f * std::atan2(30.0f / f.scale, 1.0f) * 180.0f / kPi;
  EXPECT_NEAR(opened[0], expected, 1e-3f) << "dragged down";
  EXPECT_NEAR(opened[1], expected, 1e-3f) << "dragged up";
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(RotaryInEditor, FigureHoldsStillDuringADragAndRefitsAfter) {
  set(1.0f, 90.0f);
  open();
  const auto f0 = fitted();
  const ui::Point mic = ostrel::rotary_handles(f0, 1.0f, 90.0f)[1];  // the upper one
  h->press_at(mic);
  EXPECT_EQ(calls(), (Calls{"Begin fx_rotary_dist", "Begin fx_rotary_spread"}));
  // 1.6 units out at 45 degrees above, in the frame of the press.
  const float k = 1.6f * f0.scale * std::sqrt(0.5f);
  h->move_to({f0.cx + k, f0.cy - k});
  EXPECT_NEAR(distance(), 1.6f, 1e-4f);
  EXPECT_NEAR(spread(), 90.0f, 1e-3f);
  ASSERT_NE(fitted(), f0) << "a new distance would fit differently";
  EXPECT_TRUE(centre_dot_at(f0)) << "the rotor stays where it was";
  // Onto the axis, 1.8 units out: still measured in the frame of the press.
  h->move_to({f0.cx + 1.8f * f0.scale, f0.cy});
  EXPECT_NEAR(distance(), 1.8f, 1e-4f);
  EXPECT_EQ(spread(), 0.0f);
  EXPECT_TRUE(centre_dot_at(f0));
  h->release();
  EXPECT_EQ(calls().back(), "End fx_rotary_spread");
  const auto f1 = fitted();
  EXPECT_GT(std::fabs(f1.cx - f0.cx), 10.0f);
  EXPECT_TRUE(centre_dot_at(f1)) << "rescaled to the new distance";
  EXPECT_FALSE(centre_dot_at(f0));
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(RotaryInEditor, DragSetsWhatTheRangesAllow) {
  set(1.0f, 90.0f);
  open();
  const auto f = fitted();
  const ui::Point mic = ostrel::rotary_handles(f, 1.0f, 90.0f)[0];
  h->press_at(mic);
  h->move_to({f.cx + 2.2f * f.scale, f.cy + 5});  // far out, near the axis
  EXPECT_EQ(distance(), 2.0f);
  h->move_to({f.cx + 3, f.cy + 2});  // next to the rotor
  EXPECT_EQ(distance(), 0.4f);
  h->move_to({f.cx - 20, f.cy + 10});  // behind it
  EXPECT_EQ(spread(), 180.0f);
  h->release();
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(RotaryInEditor, DoubleClickResetsBothWithoutFreezing) {
  set(1.7f, 150.0f);
  open();
  const ui::Point mic = ostrel::rotary_handles(fitted(), 1.7f, 150.0f)[1];
  h->double_click(mic);
  // The first click's press and release, then a reset of each, distance first.
  EXPECT_EQ(test_support::gesture_kinds(fx.gui),
            (Calls{"Begin fx_rotary_dist", "Begin fx_rotary_spread", "End fx_rotary_dist", "End fx_rotary_spread",
                   "Begin fx_rotary_dist", "Set fx_rotary_dist", "End fx_rotary_dist", "Begin fx_rotary_spread",
                   "Set fx_rotary_spread", "End fx_rotary_spread"}));
  EXPECT_FLOAT_EQ(distance(), rotary().dist.default_value());
  EXPECT_FLOAT_EQ(spread(), rotary().spread.default_value());
  EXPECT_TRUE(centre_dot_at(fitted())) << "the figure fits the defaults at once";
  EXPECT_NE(cursor(), ui::MouseInteraction::Grabbing) << "no drag came of it";
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(RotaryInEditor, ReleaseOverAnOverlayEndsTheDragAndRefits) {
  set(1.0f, 60.0f);
  open(/*veiled=*/true);
  const auto f0 = fitted();
  const ui::Point mic = ostrel::rotary_handles(f0, 1.0f, 60.0f)[0];
  h->press_at(mic);
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grabbing);
  h->move_to({f0.cx + 0.5f * f0.scale, f0.cy + 4});
  ASSERT_GT(std::fabs(fitted().cx - f0.cx), 10.0f) << "the new distance fits differently";
  h->move_to({450, 150});  // under the veil: the pad no longer sees the pointer
  const size_t before = calls().size();
  h->release();
  ASSERT_EQ(calls().size(), before + 2);
  EXPECT_EQ(calls()[before], "End fx_rotary_dist");
  EXPECT_EQ(calls()[before + 1], "End fx_rotary_spread");
  EXPECT_TRUE(centre_dot_at(fitted())) << "the frame is released with the drag";
  EXPECT_FALSE(centre_dot_at(f0));
  // The next press takes a handle where it is drawn now.
  h->advance(1s);
  h->press_at(ostrel::rotary_handles(fitted(), distance(), spread())[1]);
  h->release();
  EXPECT_EQ(calls().size(), before + 6);
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

// A pad that leaves the view mid-drag ends both gestures through its sink; one that leaves idle
// sends nothing.
TEST_F(RotaryInEditor, GoingAwayMidDragEndsThroughItsSink) {
  set(1.0f, 90.0f);
  open();
  const ui::Point mic = ostrel::rotary_handles(fitted(), 1.0f, 90.0f)[0];
  h->press_at(mic);
  h->move_to({mic.x + 12, mic.y + 5});
  h->set_view(test_support::empty_view<ParamMessage>);
  const auto c = calls();
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ((Calls{c[c.size() - 2], c.back()}), (Calls{"End fx_rotary_dist", "End fx_rotary_spread"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
  h->release();
  open();
  h->advance(1s);
  h->click(ostrel::rotary_handles(fitted(), distance(), spread())[1]);
  const size_t n = calls().size();
  h->set_view(test_support::empty_view<ParamMessage>);
  EXPECT_EQ(calls().size(), n);
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(RotaryInEditor, CursorOverTheHandles) {
  set(1.0f, 90.0f);
  open();
  const ui::Point mic = ostrel::rotary_handles(fitted(), 1.0f, 90.0f)[0];
  h->move_to({mic.x - 25, mic.y});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
  h->move_to({mic.x + 4, mic.y - 3});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grab);
  h->press();
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grabbing);
  h->release();
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

// --- Pictures ------------------------------------------------------------------------------------

// Three pads: microphones at 1 m and 90 degrees with both rotors turning, at 2 m and 180 degrees
// (one straight above and one below the rotor) with its upper handle hovered, and at 0.4 m closed
// to one point, without rotor phases. The second picture is the same a moment later: the horn and
// drum pointers have turned on.
class RotaryGallery : public ::testing::TestWithParam<float> {
 protected:
  struct Pad {
    const char* name;
    float distance, spread;
    std::optional<std::pair<float, float>> phases;
  };
  RotaryGallery() {
    for (auto& p : params) p = std::make_unique<dravik::RotaryParams>(dravik::FxValues{});
  }
  ui::Element<ParamMessage> pad(size_t i, float w, float hgt) {
    ostrel::RotaryPad p(params[i]->dist, params[i]->spread);
    p.width = ui::Length::fixed(w);
    p.height = ui::Length::fixed(hgt);
    p.distance = pads[i].distance;
    p.spread = pads[i].spread;
    p.rotor_phases = pads[i].phases;
    return ui::test_id(pads[i].name, std::move(p));
  }
  ::testing::AssertionResult matches(const std::string& name) {
    ViewHarness<ParamMessage> h(
        [this] { return test_support::gallery_of_three(pad(0, 380, 200), pad(1, 380, 200), pad(2, 380, 160)); },
        editor_support::ViewOptions(test_support::kGallerySize, GetParam()));
    const ui::Rect b = h.bounds("far");
    h.move_to(ostrel::rotary_handles(ostrel::rotary_frame(b, 2.0f, 180.0f), 2.0f, 180.0f)[1] + ui::Vector{2, 1});
    if (h.window().runtime().mouse_interaction() != ui::MouseInteraction::Grab)
      return ::testing::AssertionFailure() << "the upper handle is not hovered";
    return h.matches_reference(TOLVAR_REFERENCES, name + (GetParam() == 1.0f ? "_1" : "_1.75"));
  }

  Pad pads[3] = {{"near", 1.0f, 90.0f, std::pair{0.12f, 0.62f}},
                 {"far", 2.0f, 180.0f, std::pair{0.85f, 0.3f}},
                 {"closed", 0.4f, 0.0f, std::nullopt}};
  std::unique_ptr<dravik::RotaryParams> params[3];
};

TEST_P(RotaryGallery, RotorsTurning) {
  EXPECT_TRUE(matches("rotary_pad"));
  // A moment later: the horn a fifth of a turn on, the drum a twentieth.
  for (auto& p : pads)
    if (p.phases) p.phases = std::pair{std::fmod(p.phases->first + 0.2f, 1.0f), p.phases->second + 0.05f};
  EXPECT_TRUE(matches("rotary_pad_later"));
}

INSTANTIATE_TEST_SUITE_P(Scales, RotaryGallery, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1" : "x1_75"; });

}  // namespace
