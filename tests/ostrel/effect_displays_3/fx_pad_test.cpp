// The effects' XY pad: its area and readout, presses, absolute and fine drags, the wheel on the
// mix, resets, the modulated puck, and the targets a drag keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/fx_pad.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/effect_displays/test_support.hpp"
#include "tests/ostrel/effect_displays_3/gesture_kinds.hpp"

using dravik::ParamMessage;
using editor_support::EditorFixture;
using editor_support::ViewHarness;
using namespace std::chrono_literals;

namespace {

using Calls = std::vector<std::string>;
// Checks the pad at three levels. Free functions are called on fixed rectangles to pin down the
// geometry and the readout text. Then a live pad takes simulated pointer input: its gestures come
// out as parameter messages, the fixture records them and applies them to the parameters, and the
// view is rebuilt from those, so a test can compare both the recorded order and the resulting
// values. Last, rendered pictures are compared with stored references at two scales. A test must
// open the view before it sends input, and it advances the clock between presses that must not
// pair up as a double click.
constexpr ui::Modifiers kShift{.shift = true};

TEST(FxPadGeometry, AreaAndValuesUnderThePointer) {
  const auto a = ostrel::fx_pad_area({20, 20, 280, 280});
  EXPECT_EQ(a.rect(), ui::Rect(36, 36, 248, 248)) << "a 248 × 248 area 16 px inside";
  EXPECT_FLOAT_EQ(a.bottom(), 284.0f);
  EXPECT_EQ(a.at(0.5f, 0.5f), (ui::Point{160, 160}));
  EXPECT_EQ(a.at(0.0f, 0.0f), (ui::Point{36, 284})) << "y grows upwards";
  EXPECT_EQ(a.at(1.0f, 1.0f), (ui::Point{284, 36}));
  struct Case {
    ui::Point p;
    float x, y;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Values are offsets into the 248 px area: (98, 222) gives 62 / 248 = 0.25 across and (284 -
  // 222) / 248 = 0.25 up. Points in the margin or far outside clamp to 0..1, and a not-a-number
  // coordinate has to come out as 0 instead of spreading into the parameter.
  const std::vector<Case> cases = {
      {{160, 160}, 0.5f, 0.5f}, {{98, 222}, 0.25f, 0.25f}, {{22, 22}, 0.0f, 1.0f},
      {{299, 299}, 1.0f, 0.0f}, {{-500, 900}, 0.0f, 0.0f}, {{nan, nan}, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    const auto [x, y] = ostrel::fx_pad_values_at(a, c.p);
    EXPECT_FLOAT_EQ(x, c.x) << c.p.x << "," << c.p.y;
    EXPECT_FLOAT_EQ(y, c.y) << c.p.x << "," << c.p.y;
  }
  // Twice the 16 px margin is more than 20 or 30 px, so the size would go negative; it is held at
  // 1 × 1, which also keeps the division by the width and height defined.
  EXPECT_EQ(ostrel::fx_pad_area({0, 0, 20, 30}).rect(), ui::Rect(16, 16, 1, 1));
}

TEST(FxPadGeometry, ReadoutFlips) {
  // A 280 × 280 pad at (100, 50); 14 characters make a box 14 × 6.6 + 16 = 108.4 wide.
  const ui::Rect b{100, 50, 280, 280};
  struct Case {
    const char* name;
    ui::Point puck;
    size_t characters;
    float x, y;
  };
  // The box goes 18 px right of the puck and 54 px above it (42 high plus a 12 px gap), or 16 px
  // below it when flipped, and keeps 4 px from the pad's edges. At 249.5 the right end is 249.5 +
  // 18 + 108.4 = 375.9, inside the limit of 376; at 249.8 it is 376.2 and the box flips. A puck at
  // y 108 puts the top at 54, exactly the limit, and 107 flips. Forty characters make 280 px, so
  // the flipped x of 2 is raised to 104.
  const std::vector<Case> cases = {
      {"right of and above the puck", {240, 190}, 14, 258, 136},
      {"just fits on the right", {249.5f, 190}, 14, 267.5f, 136},
      {"just too wide on the right", {249.8f, 190}, 14, 249.8f - 18 - 108.4f, 136},
      {"near the right edge: to the left", {300, 190}, 14, 300 - 18 - 108.4f, 136},
      {"near the top edge: below", {240, 107}, 14, 258, 123},
      {"just room above", {240, 108}, 14, 258, 54},
      {"top right: left and below", {330, 70}, 14, 330 - 18 - 108.4f, 86},
      {"a long line never starts left of x + 4", {300, 190}, 40, 104, 136},
  };
  for (const auto& c : cases) {
    const ui::Rect box = ostrel::fx_pad_readout_box(b, c.puck, c.characters);
    // The expected x and width contain multiples of 6.6, which has no exact float form, so these
    // two get a tolerance.
    EXPECT_NEAR(box.x, c.x, 1e-3f) << c.name;
    EXPECT_FLOAT_EQ(box.y, c.y) << c.name;
    EXPECT_NEAR(box.width, static_cast<float>(c.characters) * 6.6f + 16.0f, 1e-3f) << c.name;
    EXPECT_FLOAT_EQ(box.height, 42.0f) << c.name;
  }
}

TEST(FxPadReadout, ReportsTheShownValues) {
  dravik::ReverbParams p{dravik::FxValues{}};
  p.size.set_plain(0.3f, 0.0f);
  p.width.set_plain(0.6f, 0.0f);
  ostrel::FxPad pad(p.size, p.width);
  pad.x_label = "Size";
  pad.y_label = "Width";
  const std::string size_text = host::param_normalized_to_text(host::ParamHandle(p.size), 0.3f, true);
  EXPECT_EQ(pad.readout_lines()[0], "Size  " + size_text);
  EXPECT_EQ(pad.readout_lines()[0], ostrel::fx_pad_readout_line("Size", p.size, 0.3f));
  // A shown value replaces the parameter's own on that axis only. The y axis has none set, so its
  // line and shown_y() fall back to the parameter's 0.6.
  pad.x_shown = 0.8f;  // modulated
  EXPECT_EQ(pad.readout_lines()[0], ostrel::fx_pad_readout_line("Size", p.size, 0.8f));
  // Makes sure 0.3 and 0.8 give different texts; otherwise the check above would pass even if the
  // shown value were ignored.
  EXPECT_NE(pad.readout_lines()[0], "Size  " + size_text);
  EXPECT_EQ(pad.readout_lines()[1], ostrel::fx_pad_readout_line("Width", p.width, 0.6f));
  EXPECT_FLOAT_EQ(pad.shown_x(), 0.8f);
  EXPECT_FLOAT_EQ(pad.shown_y(), 0.6f);
}

// --- The pad in the editor's harness -------------------------------------------------------------

// A 280 × 280 pad at (20, 20) in a 600 × 320 window (pad area 248 × 248 from (36, 36)), on the
// Reverb's Size (x) and Damp (y) unless the test picks others, the wheel on "Reverb Mix". The view
// is rebuilt from the parameters after every message. An optional veil covers x ≥ 400.
class FxPadInEditor : public ::testing::Test {
 protected:
  void open(bool veiled = false) {
    // The view function runs again on every rebuild and reads x_target, y_target and x_shown
    // afresh, so a test changes those members and rebuilds to swap what the pad shows. Calling
    // open() a second time destroys the old harness and starts a new one on the same parameters.
    h.emplace(
        [this, veiled] {
          ostrel::FxPad pad(*x_target, *y_target);
          pad.x_label = "X";
          pad.y_label = "Y";
          pad.x_shown = x_shown;
          pad.mix = &reverb().mix;
          // A pad that is being removed reports here, straight into the recording context, so its
          // closing gestures land in the same list as those that go through the applier.
          pad.end_when_gone = [this](const ParamMessage& m) { fx.gui.apply(m); };
          ui::Element<ParamMessage> placed(
              ui::Container<ParamMessage>(ui::test_id("pad", std::move(pad))).padding(ui::Padding(20, 0, 0, 20)));
          if (!veiled) return placed;
          return ui::Element<ParamMessage>(test_support::Veil<ParamMessage>(std::move(placed), {400, 0, 200, 320}));
        },
        editor_support::ViewOptions({600, 320}), fx.applier());
  }
  dravik::ReverbParams& reverb() { return fx.params().fx_params.reverb; }
  // Usable before open(), when there is no view yet to rebuild; afterwards the rebuild makes the
  // pad pick up the new value.
  void set(host::FloatParam& p, float v) {
    p.set_plain(v, 0.0f);
    if (h) h->rebuild();
  }
  // Reads the value without modulation, which is what a drag writes, so x_shown has no influence
  // on it.
  float x() { return x_target->unmodulated_value(); }
  float y() { return y_target->unmodulated_value(); }
  std::vector<std::string> calls() { return fx.gui.call_texts(); }
  Calls kinds() { return test_support::gesture_kinds(fx.gui); }
  ui::MouseInteraction cursor() { return h->window().runtime().mouse_interaction(); }
  // Turns pad values into a window position from the pad's actual bounds, so the view has to be
  // open.
  ui::Point at(float u, float v) { return ostrel::fx_pad_area(h->bounds("pad")).at(u, v); }

  // The order of these members matters. The targets are initialised through reverb(), which needs
  // fx to exist, and h comes last so that it is destroyed first, while the parameters and the sink
  // its pad refers to are still alive.
  EditorFixture fx;
  host::FloatParam* x_target = &reverb().size;
  host::FloatParam* y_target = &reverb().damp;
  std::optional<float> x_shown;
  std::optional<ViewHarness<ParamMessage>> h;
};

TEST_F(FxPadInEditor, CentrePressSetsBothToHalf) {
  set(reverb().size, 0.2f);
  set(reverb().damp, 0.9f);
  open();
  EXPECT_EQ(h->bounds("pad"), ui::Rect(20, 20, 280, 280));
  h->press_at({160, 160});
  // Both gestures begin before either value is set, and both stay open until the release, which
  // ends them in the same order.
  EXPECT_EQ(calls(), (Calls{"Begin fx_reverb_size", "Begin fx_reverb_damp", "Set fx_reverb_size 0.5",
                            "Set fx_reverb_damp 0.5"}));
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grabbing);
  h->release();
  EXPECT_EQ(calls().size(), 6u);
  EXPECT_EQ(calls()[4], "End fx_reverb_size");
  EXPECT_EQ(calls()[5], "End fx_reverb_damp");
  EXPECT_EQ(cursor(), ui::MouseInteraction::Crosshair);
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(FxPadInEditor, MarginPressesStartAtTheClampedEdge) {
  set(reverb().size, 0.5f);
  set(reverb().damp, 0.5f);
  open();
  struct Case {
    ui::Point p;
    float x, y;
  };
  for (const Case& c : {Case{{22, 22}, 0.0f, 1.0f}, Case{{297, 160}, 1.0f, 0.5f}, Case{{160, 299}, 0.5f, 0.0f},
                        Case{{20, 299}, 0.0f, 0.0f}}) {
    // A second between presses keeps each one from counting as the second half of a double click,
    // which would reset the values instead of setting them.
    h->advance(1s);
    h->press_at(c.p);
    EXPECT_FLOAT_EQ(x(), c.x) << c.p.x << "," << c.p.y;
    EXPECT_FLOAT_EQ(y(), c.y) << c.p.x << "," << c.p.y;
    h->release();
  }
  EXPECT_TRUE(fx.gui.gestures_balanced());
  fx.gui.clear();
  // Just outside the widget's bounds (right and bottom edges are outside): nothing.
  for (ui::Point p : {ui::Point{300, 160}, ui::Point{160, 300}, ui::Point{19, 160}, ui::Point{160, 10}}) {
    // The pad covers 20 up to but not including 300 on both axes, so 299 above was still a hit and
    // 300 is a miss.
    h->advance(1s);
    h->press_at(p);
    h->release();
  }
  EXPECT_TRUE(calls().empty());
}

TEST_F(FxPadInEditor, ShiftGivesFineControlSwitchableMidDrag) {
  set(reverb().size, 0.3f);
  set(reverb().damp, 0.6f);
  open();
  h->press_at({40, 100}, kShift);
  EXPECT_EQ(calls(), (Calls{"Begin fx_reverb_size", "Begin fx_reverb_damp"})) << "a Shift-press does not move the puck";
  // Across the whole pad width with Shift: a tenth of the range.
  for (int i = 1; i <= 8; ++i) h->move_to({40.0f + 31.0f * static_cast<float>(i), 100}, kShift);
  // Eight moves of 31 px add up to 248 px, the full width, and a tenth of that turns 0.3 into 0.4.
  // Going there in steps also shows that the small changes add up without loss.
  EXPECT_NEAR(x(), 0.4f, 1e-6f);
  EXPECT_NEAR(y(), 0.6f, 1e-6f) << "no vertical move";
  // Up by half the height: y gains 0.05.
  h->move_to({288, 100 - 124}, kShift);
  // The pointer is now above the window, at y = -24, and the drag still follows it: 124 / 248 ×
  // 0.1 = 0.05.
  EXPECT_NEAR(y(), 0.65f, 1e-6f);
  // Shift let go: absolute from the next move on.
  h->move_to({160, 160});
  // The fine offset gathered so far is dropped: the puck jumps to the pointer at the centre.
  EXPECT_FLOAT_EQ(x(), 0.5f);
  EXPECT_FLOAT_EQ(y(), 0.5f);
  // Shift again: relative to where the drag stands.
  h->move_to({160 - 124, 160 + 62}, kShift);
  // From 0.5 and 0.5, 124 px left takes off 0.5 × 0.1 = 0.05, and 62 px down takes off 0.25 × 0.1
  // = 0.025.
  EXPECT_NEAR(x(), 0.45f, 1e-6f);
  EXPECT_NEAR(y(), 0.475f, 1e-6f);
  h->release();
  EXPECT_EQ(calls().back(), "End fx_reverb_damp");
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(FxPadInEditor, WheelChangesTheMix) {
  auto& mix = reverb().mix;
  set(mix, 0.5f);
  open();
  // The wheel only counts with the pointer over the pad, so it is moved there first.
  h->move_to({160, 160});
  h->wheel_lines(0, 1);
  ASSERT_EQ(kinds(), (Calls{"Begin fx_reverb_mix", "Set fx_reverb_mix", "End fx_reverb_mix"}));
  // One line is 0.03. Index 1 is the Set between Begin and End.
  EXPECT_NEAR(fx.gui.calls()[1].value, 0.53f, 1e-6f);
  fx.gui.clear();
  h->wheel_pixels(0, 120);  // three lines' worth
  ASSERT_EQ(kinds(), (Calls{"Begin fx_reverb_mix", "Set fx_reverb_mix", "End fx_reverb_mix"}));
  // Forty pixels count as one line, so 120 px add 0.09 to 0.53.
  EXPECT_NEAR(fx.gui.calls()[1].value, 0.62f, 1e-6f);
  fx.gui.clear();
  h->wheel_lines(0, -2);
  // Read from the parameter this time, so the message is shown to have been applied as well as
  // recorded: 0.62 - 0.06 = 0.56.
  EXPECT_NEAR(mix.unmodulated_value(), 0.56f, 1e-6f);
  fx.gui.clear();
  set(mix, 1.0f);
  h->wheel_lines(0, 1);
  h->wheel_pixels(0, 40);
  // A turn that cannot change the value still opens and closes its gesture, but sends no Set.
  EXPECT_EQ(calls(), (Calls{"Begin fx_reverb_mix", "End fx_reverb_mix", "Begin fx_reverb_mix", "End fx_reverb_mix"}))
      << "at 1.0 nothing to set";
  fx.gui.clear();
  h->move_to({350, 160});  // beside the pad
  h->wheel_lines(0, -1);
  h->move_to({160, 160});
  h->press();
  // The press at the centre has opened a drag on Size and Damp; a turn during it must not open a
  // third gesture on the mix.
  h->wheel_lines(0, -1);  // while dragging
  h->release();
  EXPECT_EQ(mix.unmodulated_value(), 1.0f) << "the wheel works over the pad and when idle only";
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(FxPadInEditor, DoubleClickResetsBothAndStartsNoDrag) {
  set(reverb().size, 0.9f);
  set(reverb().damp, 0.1f);
  open();
  h->double_click({100, 100});
  // The first click is an ordinary press that sets both values from the pointer. The second click
  // then resets the parameters one after the other, each in a complete gesture of its own, unlike
  // a drag, which holds both open together.
  EXPECT_EQ(kinds(), (Calls{"Begin fx_reverb_size", "Begin fx_reverb_damp", "Set fx_reverb_size", "Set fx_reverb_damp",
                            "End fx_reverb_size", "End fx_reverb_damp",  // the first click
                            "Begin fx_reverb_size", "Set fx_reverb_size", "End fx_reverb_size",
                            "Begin fx_reverb_damp", "Set fx_reverb_damp", "End fx_reverb_damp"}));
  EXPECT_FLOAT_EQ(x(), reverb().size.default_value());
  EXPECT_FLOAT_EQ(y(), reverb().damp.default_value());
  EXPECT_EQ(cursor(), ui::MouseInteraction::Crosshair);
  const size_t n = calls().size();
  // If the second click had also begun a drag, this move would add Set calls.
  h->move_to({200, 200});
  EXPECT_EQ(calls().size(), n);
  // A third quick press drags again.
  h->advance(50ms);
  h->press_at({100, 100});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grabbing);
  h->release();
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

// The targets a drag began with are the ones it sets and ends, even when the pickers change the
// pad's targets meanwhile.
TEST_F(FxPadInEditor, DragKeepsItsTargetsUntilRelease) {
  set(reverb().size, 0.5f);
  set(reverb().damp, 0.5f);
  set(reverb().width, 0.5f);
  open();
  h->press_at({98, 98});
  x_target = &reverb().width;
  y_target = &reverb().pre;
  // The rebuild replaces the pad object that took the press, so the drag can only keep its targets
  // in state that outlives that object.
  h->rebuild();
  h->move_to({222, 222});
  h->release();
  // (98, 98) reads as 0.25 and 0.75, (222, 222) as 0.75 and 0.25, all sent to the old pair
  // although the pad already shows the new one.
  EXPECT_EQ(calls(), (Calls{"Begin fx_reverb_size", "Begin fx_reverb_damp", "Set fx_reverb_size 0.25",
                            "Set fx_reverb_damp 0.75", "Set fx_reverb_size 0.75", "Set fx_reverb_damp 0.25",
                            "End fx_reverb_size", "End fx_reverb_damp"}));
  EXPECT_FLOAT_EQ(reverb().width.unmodulated_value(), 0.5f);
  EXPECT_TRUE(fx.gui.gestures_balanced());
  // The next drag takes the new targets.
  fx.gui.clear();
  h->advance(1s);
  h->press_at({160, 160});
  h->release();
  EXPECT_EQ(kinds().front(), "Begin fx_reverb_width");
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(FxPadInEditor, EveryBeginHasOneEnd) {
  set(reverb().size, 0.5f);
  set(reverb().damp, 0.5f);
  open(/*veiled=*/true);
  // A second press while the drag is open starts nothing.
  h->press_at({100, 100});
  // The left button goes down again without a release, then the right one elsewhere; a single
  // release must still leave every Begin with one End.
  h->press();
  h->press_at({120, 120}, {}, ui::MouseButton::Right);
  h->release();
  EXPECT_TRUE(fx.gui.gestures_balanced());
  // An empty list would count as balanced too, so this confirms that a drag did take place.
  EXPECT_EQ(kinds().front(), "Begin fx_reverb_size");
  // Released outside the pad, over the veil, and outside the window: each ends the drag.
  for (ui::Point away : {ui::Point{350, 100}, ui::Point{500, 100}}) {
    h->advance(1s);
    h->press_at({150, 150});
    h->move_to(away);
    h->release();
    EXPECT_TRUE(fx.gui.gestures_balanced()) << away.x;
  }
  h->advance(1s);
  h->press_at({150, 150});
  h->leave();
  h->release();
  EXPECT_TRUE(fx.gui.gestures_balanced());
  // The pointer is outside the window and the drag is over, so neither the grabbing hand nor the
  // crosshair may remain.
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
}

// A pad that leaves the view mid-drag ends the gestures of the targets the drag began through its
// sink, even after the pickers changed them; one that leaves idle sends nothing.
TEST_F(FxPadInEditor, GoingAwayMidDragEndsThroughItsSink) {
  open();
  h->press_at({120, 120});
  x_target = &reverb().width;
  h->rebuild();
  h->move_to({130, 130});
  h->set_view(test_support::empty_view<ParamMessage>);
  const auto c = kinds();
  // Fewer than two calls would make size() - 2 wrap around and index out of range, so the test
  // stops here in that case.
  ASSERT_GE(c.size(), 2u);
  // The x target is Width by now, yet the End must name Size, the parameter whose gesture is open.
  EXPECT_EQ((Calls{c[c.size() - 2], c.back()}), (Calls{"End fx_reverb_size", "End fx_reverb_damp"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
  h->release();
  open();
  h->advance(1s);
  h->click({150, 150});
  h->move_to({160, 160});
  const size_t n = calls().size();
  h->set_view(test_support::empty_view<ParamMessage>);
  // The click and its release have already closed their gestures, so removing an idle pad must not
  // send a second End.
  EXPECT_EQ(calls().size(), n);
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(FxPadInEditor, ModulatedPuckWithItsLineHome) {
  set(reverb().size, 0.3f);
  set(reverb().damp, 0.5f);
  x_shown = 0.8f;
  open();
  h->render();
  // The puck is drawn at the shown 0.8 and the home ring at the parameter's own 0.3, both at half
  // height, so the line between them is horizontal and its midpoint lies well clear of both.
  const ui::Point puck = at(0.8f, 0.5f), home = at(0.3f, 0.5f);
  const auto centre = h->pixel_at(puck);
  EXPECT_EQ(centre.r, 255);
  EXPECT_EQ(centre.g, 138);
  EXPECT_EQ(centre.b, 61);
  // Five pixels above the home centre lies on the ring itself. Red and blue close together, as
  // checked below, make it grey and tell it from the orange puck.
  const auto ring = h->pixel_at({home.x, home.y - 5.0f});
  EXPECT_GT(ring.r, 110) << "the grey home ring";
  EXPECT_NEAR(ring.r, ring.b, 20);
  const auto line = h->pixel_at({(puck.x + home.x) / 2.0f, puck.y});
  EXPECT_GT(line.r, line.g + 40) << "the line home";
  EXPECT_GT(line.b, line.g + 30);
  // Without modulation the puck sits at home.
  x_shown = 0.3f;
  h->rebuild();
  h->render();
  // With the shown value equal to the parameter's, the puck covers the home position, and the
  // former midpoint must be dark again.
  EXPECT_EQ(h->pixel_at(home).r, 255);
  EXPECT_LT(h->pixel_at({(puck.x + home.x) / 2.0f, puck.y}).b, 40) << "no line";
}

// --- Pictures ------------------------------------------------------------------------------------

// Three pads: the Reverb's Size × Damping idle, the Delay's Time × Feedback modulated (puck away
// from its home ring), the Chorus's Rate × Depth with its puck near the top right. The first
// picture hovers the third (its readout flipped left and below); the second drags the first.
class FxPadGallery : public ::testing::TestWithParam<float> {
 protected:
  FxPadGallery() {
    reverb.size.set_plain(0.35f, 0.0f);
    reverb.damp.set_plain(0.7f, 0.0f);
    delay.time.set_normalized(0.3f, 0.0f);
    delay.fb.set_normalized(0.4f, 0.0f);
    chorus.rate.set_normalized(0.9f, 0.0f);
    chorus.depth.set_normalized(0.92f, 0.0f);
  }
  ui::Element<ParamMessage> gallery() {
    ostrel::FxPad a(reverb.size, reverb.damp);
    a.x_label = "Size";
    a.y_label = "Damping";
    a.mix = &reverb.mix;
    ostrel::FxPad b(delay.time, delay.fb);
    b.x_label = "Time";
    b.y_label = "Feedback";
    b.x_shown = 0.55f;
    b.y_shown = 0.62f;
    b.colour = ostrel::DISPLAY_BLUE;
    ostrel::FxPad c(chorus.rate, chorus.depth);
    c.x_label = "Rate";
    c.y_label = "Depth";
    c.colour = ostrel::DISPLAY_CYAN;
    ui::Row<ParamMessage> row;
    // Three pads of 280 with two gaps and two margins of 12 make 888 × 304, the window size used
    // below; the third pad therefore starts at 12 + 2 × 292 = 596.
    row.spacing(12).padding(12);
    row.push(ui::test_id("a", std::move(a)));
    row.push(ui::test_id("b", std::move(b)));
    row.push(ui::test_id("c", std::move(c)));
    return ui::Element<ParamMessage>(std::move(row));
  }
  // Names the reference picture. Any scale other than 1 gets the 1.75 suffix, so a further scale
  // in the suite needs a change here as well.
  std::string name(const char* state) { return std::string("fx_pad") + state + (GetParam() == 1.0f ? "_1" : "_1.75"); }

  dravik::ReverbParams reverb{dravik::FxValues{}};
  dravik::DelayParams delay{dravik::FxValues{}};
  dravik::ChorusParams chorus{dravik::FxValues{}};
};

TEST_P(FxPadGallery, HoveredAndDragged) {
  // Nothing records gestures here. Only Set messages are acted on, and they have to reach the
  // parameters or the dragged puck would stay where it was in the second picture.
  ViewHarness<ParamMessage> h(
      [this] { return gallery(); }, editor_support::ViewOptions({888, 304}, GetParam()), [](const ParamMessage& m) {
        if (m.gesture == dravik::ParamGesture::Set) host::param_set_normalized(m.param, m.value, 0.0f);
      });
  EXPECT_EQ(h.bounds("c"), ui::Rect(596, 12, 280, 280));
  // Hovering brings up the readout but leaves the values alone, so the puck stays near the top
  // right corner, where the box has to flip both ways.
  h.move_to(ostrel::fx_pad_area(h.bounds("c")).at(0.6f, 0.4f));
  EXPECT_EQ(h.window().runtime().mouse_interaction(), ui::MouseInteraction::Crosshair);
  EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, name("")));
  h.press_at(ostrel::fx_pad_area(h.bounds("a")).at(0.3f, 0.45f));
  h.move_to(ostrel::fx_pad_area(h.bounds("a")).at(0.4f, 0.5f));
  // Taken with the button still down, so that the picture shows the drag in progress; the release
  // comes only afterwards.
  EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, name("_dragged")));
  h.release();
}

// Test names may hold only letters, digits and underscores, hence x1_75 for the scale 1.75.
INSTANTIATE_TEST_SUITE_P(Scales, FxPadGallery, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1" : "x1_75"; });

}  // namespace
