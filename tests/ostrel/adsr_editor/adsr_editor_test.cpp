// The envelope editor: its shape in the inner area, which handle a press takes (coinciding
// handles in turn, the 11-pixel reach), the drag laws and their clamps, resets by Ctrl-press and
// double click, the collapse of a narrow editor, hover without messages, cursors, touch, and the
// End of a drag whose editor goes away.
#include "ostrel/src/widgets/adsr_editor.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/editor_support/editor_support.hpp"

using dravik::ParamMessage;
using editor_support::EditorFixture;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::adsr_area;
using ostrel::adsr_handle_at;
using ostrel::adsr_points;
using ostrel::AdsrEditor;
using ostrel::kAdsrAttack;
using ostrel::kAdsrDecaySustain;
using ostrel::kAdsrNone;
using ostrel::kAdsrRelease;
using Strings = std::vector<std::string>;

namespace {

// Writes straight into the parameter, past the recording context, so the values a test prepares
// never show up among the calls it later checks.
void set_normalized(host::FloatParam& p, float v) { host::param_set_normalized(host::ParamHandle(p), v, 0); }

// An editor of Env 1 filling a window of the given size; what it publishes is applied to the
// recording context (and stored in the parameters). The default 224 × 44 gives the inner area
// (12, 12, 200, 20): 52 px of travel per time parameter, 20 px for the sustain.
struct Editor {
  // The view lambda captures this, so an Editor must stay where it was built. The harness is made
  // in the constructor's body, when fx and gone already exist for the view and the applier to use.
  explicit Editor(ui::Size size = {224, 44}) {
    h = std::make_unique<ViewHarness<ParamMessage>>([this] { return view(); }, ViewOptions(size), fx.applier());
  }
  ui::Element<ParamMessage> view() {
    // The sink only stores its messages in gone. They do not reach the recording context by
    // themselves, which lets a test see exactly what a vanished editor sends.
    return ui::test_id("adsr", AdsrEditor(env())
                                   .width(ui::Length::fill())
                                   .height(ui::Length::fill())
                                   .end_when_gone([this](const ParamMessage& m) { gone.push_back(m); }));
  }
  dravik::EnvParams& env() { return fx.params().env1; }
  // Takes normalised values in the order attack, decay, sustain, release. The parameters change
  // without any message, so the view is rebuilt by hand before the next press or bounds query.
  void set(float a, float d, float s, float r) {
    set_normalized(env().atk, a);
    set_normalized(env().dec, d);
    set_normalized(env().sus, s);
    set_normalized(env().rel, r);
    h->rebuild();
  }
  // The handles where the editor draws them now.
  std::array<ui::Point, 3> handles() {
    // Uses normalized(), which includes modulation, because that is what is drawn. Call it again
    // after any value changes: the points are cumulative along x, so a new attack also moves the
    // decay/sustain and release handles.
    const dravik::EnvParams& e = env();
    return ostrel::adsr_handle_points(adsr_points(adsr_area(h->bounds("adsr")), e.atk.normalized(), e.dec.normalized(),
                                                  e.sus.normalized(), e.rel.normalized()));
  }
  Strings calls() { return fx.gui.call_texts(); }
  // Empties the record after copying it, so the next expectation compares only the calls of its
  // own step.
  Strings take_calls() {
    Strings c = fx.gui.call_texts();
    fx.gui.clear();
    return c;
  }

  EditorFixture fx;
  std::vector<ParamMessage> gone;
  // Declared last, hence destroyed first: the lambdas it holds refer to fx and gone, which must
  // outlive it.
  std::unique_ptr<ViewHarness<ParamMessage>> h;
};

// "Set <id> <v>" as the recording context writes it, for the normalised form of a plain value.
std::string set_text(EditorFixture& fx, host::FloatParam& p, float normalized) {
  // Goes through the same to_string as the recorded calls, so both sides of a comparison format
  // the number alike.
  editor_support::GestureCall c{editor_support::GestureCall::Kind::Set, fx.gui.id_of(host::ParamHandle(p)), normalized,
                                host::ParamHandle(p)};
  return editor_support::to_string(c);
}

}  // namespace

// --- Geometry ------------------------------------------------------------------------------------

TEST(AdsrGeometry, FullShapeSpansTheInnerWidthExactly) {
  // 25 leaves a single pixel inside the 12-pixel insets, and 301.5 checks that a fractional width
  // is not rounded.
  for (const float w : {25.0f, 124.0f, 224.0f, 301.5f, 1000.0f}) {
    const ostrel::AdsrArea area = adsr_area(ui::Rect(10, 20, w, 44));
    EXPECT_EQ(area.left, 22.0f);
    EXPECT_EQ(area.top, 32.0f);
    EXPECT_EQ(area.width, w - 24);
    EXPECT_EQ(area.height, 20.0f);
    // With every value at 1 the three times take 0.26 of the width each and the sustain stretch
    // 0.22, which add up to exactly 1. For a width of 200 that is 3 × 52 + 44.
    const auto p = adsr_points(area, 1, 1, 1, 1);
    EXPECT_NEAR(p[4].x, area.left + area.width, 1e-4f) << w;
    EXPECT_EQ(p[4].y, area.bottom());
  }
}

TEST(AdsrGeometry, PointsFollowTheValuesClampedToTheirRange) {
  const ostrel::AdsrArea area = adsr_area(ui::Rect(0, 0, 224, 44));  // (12, 12, 200, 20)
  struct Case {
    std::array<float, 4> adsr;
    std::array<ui::Point, 5> want;
  };
  // The first case traced: attack 0.5 × 52 = 26 gives x 38, decay 0.25 × 52 = 13 gives 51, the
  // fixed sustain stretch of 44 gives 95, and release 1 × 52 gives 147. Sustain 0.75 of 20 px
  // lifts the line from y 32 to 17.
  const Case cases[] = {
      {{0.5f, 0.25f, 0.75f, 1}, {{{12, 32}, {38, 12}, {51, 17}, {95, 17}, {147, 32}}}},
      {{0, 0, 1, 0}, {{{12, 32}, {12, 12}, {12, 12}, {56, 12}, {56, 32}}}},
      // Outside 0..1 and not a number: drawn at the clamped value, NaN as 0.
      {{-0.5f, 1.5f, 2, std::nanf("")}, {{{12, 32}, {12, 12}, {64, 12}, {108, 12}, {108, 32}}}},
  };
  for (const Case& c : cases) {
    const auto p = adsr_points(area, c.adsr[0], c.adsr[1], c.adsr[2], c.adsr[3]);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_NEAR(p[i].x, c.want[i].x, 1e-4f) << "point " << i;
      EXPECT_NEAR(p[i].y, c.want[i].y, 1e-4f) << "point " << i;
    }
  }
}

TEST(AdsrGeometry, AtWidth24OrLessEveryHandleSitsOnTheLeftEdge) {
  // The insets alone use up 24 px. A width of 10 would leave -14, and the area reports 0 instead,
  // so no point can run to the left of the inset.
  for (const float w : {24.0f, 10.0f, 0.0f}) {
    const ostrel::AdsrArea area = adsr_area(ui::Rect(0, 0, w, 44));
    EXPECT_EQ(area.width, 0.0f);
    for (const ui::Point& p : ostrel::adsr_handle_points(adsr_points(area, 1, 0.5f, 0.5f, 1))) EXPECT_EQ(p.x, 12.0f);
  }
}

// --- Which handle a press takes ------------------------------------------------------------------

TEST(AdsrHandleAt, ReachNearestAndTurns) {
  struct Case {
    const char* what;
    std::array<ui::Point, 3> handles;
    std::optional<ui::Point> p;
    uint8_t last_released;
    uint8_t want;
  };
  const ui::Point o{50, 20};
  // A turn needs three things: the nearest handle was the last one released, another is within
  // reach, and their squared distances are close. Distances of 10 and 10.1 give 100 and 102.01,
  // which is close enough; 10 and 10.2 give 100 and 104.04, which is not. The reach includes its
  // limit: 11 px takes the handle, 11.05 does not.
  const Case cases[] = {
      {"11 px away is within reach", {{{61, 20}, {200, 0}, {300, 0}}}, o, kAdsrNone, kAdsrAttack},
      {"11.05 px is not", {{{61.05f, 20}, {200, 0}, {300, 0}}}, o, kAdsrNone, kAdsrNone},
      {"11 px straight down", {{{200, 0}, {50, 31}, {300, 0}}}, o, kAdsrNone, kAdsrDecaySustain},
      {"no pointer position", {{o, o, o}}, std::nullopt, kAdsrNone, kAdsrNone},
      {"coinciding: the lower index first", {{o, o, {300, 0}}}, o, kAdsrNone, kAdsrAttack},
      {"coinciding, attack last released", {{o, o, {300, 0}}}, o, kAdsrAttack, kAdsrDecaySustain},
      {"coinciding, decay/sustain last released", {{o, o, {300, 0}}}, o, kAdsrDecaySustain, kAdsrAttack},
      {"10 and 10.1 px: the nearer", {{{60, 20}, {50, 30.1f}, {300, 0}}}, o, kAdsrRelease, kAdsrAttack},
      {"10 and 10.1 px, nearer last released", {{{60, 20}, {50, 30.1f}, {300, 0}}}, o, kAdsrAttack, kAdsrDecaySustain},
      {"10 and 10.2 px: squares 4.04 apart, no turn", {{{60, 20}, {50, 30.2f}, {300, 0}}}, o, kAdsrAttack, kAdsrAttack},
      // The second is the one at the second-smallest distance, whichever index it has: here
      // release (squared 2), not attack (squared 100), which was passed before the nearest.
      {"second nearest by distance", {{{60, 20}, {51, 20}, {51, 21}}}, o, kAdsrDecaySustain, kAdsrRelease},
      {"second nearest out of reach", {{{62, 20}, {51, 20}, {300, 0}}}, o, kAdsrDecaySustain, kAdsrDecaySustain},
  };
  // The handles are uint8_t, a character type; the casts make a failure print plain numbers.
  for (const Case& c : cases) EXPECT_EQ(int(adsr_handle_at(c.p, c.handles, c.last_released)), int(c.want)) << c.what;
}

TEST(AdsrEditorPress, CoincidingHandlesAreTakenInTurn) {
  Editor e;
  // Attack 0 and decay 0 add no width, and sustain 1 keeps the line at the top, so the first two
  // handles both lie at (12, 12).
  e.set(0, 0, 1, 0.5f);
  const ui::Point at = e.handles()[0];
  // A fatal check, since the alternation below means nothing unless the two handles share one
  // point.
  ASSERT_EQ(at, e.handles()[1]);
  const Strings attack = {"Begin env1_atk", "End env1_atk"};
  const Strings decay_sustain = {"Begin env1_dec", "Begin env1_sus", "End env1_dec", "End env1_sus"};
  // Each release records its handle as the last one used, and that is what hands the next press to
  // the other. A press without movement still opens and closes its gestures, but has no Set
  // between them.
  for (const Strings& want : {attack, decay_sustain, attack, decay_sustain}) {
    e.h->press_at(at);
    e.h->release();
    EXPECT_EQ(e.take_calls(), want);
    e.h->advance(std::chrono::milliseconds(400));  // no double click
  }
}

// --- Resets --------------------------------------------------------------------------------------

TEST(AdsrEditorPress, CtrlPressResetsTheHandlesParametersInOneGestureEach) {
  Editor e;
  dravik::EnvParams& env = e.env();
  // The recorded calls carry normalised values, so the plain defaults are converted through each
  // parameter's own range before they are compared.
  const float dec_default = host::float_range_normalize(env.dec.range(), env.dec.default_value());
  const float sus_default = host::float_range_normalize(env.sus.range(), env.sus.default_value());
  const float atk_default = host::float_range_normalize(env.atk.range(), env.atk.default_value());
  const float rel_default = host::float_range_normalize(env.rel.range(), env.rel.default_value());
  ui::Modifiers ctrl;
  ctrl.ctrl = true;

  // Decay/sustain away from their defaults: Begin both, Set both, End both.
  e.set(0.9f, 0.9f, 0.1f, 0.9f);
  e.h->press_at(e.handles()[1], ctrl);
  e.h->release(ui::MouseButton::Left, ctrl);
  // Both gestures are open before either value changes, and both values are set before either
  // gesture closes. The order is part of the expectation, as the lists are compared element by
  // element.
  EXPECT_EQ(e.take_calls(), (Strings{"Begin env1_dec", "Begin env1_sus", set_text(e.fx, env.dec, dec_default),
                                     set_text(e.fx, env.sus, sus_default), "End env1_dec", "End env1_sus"}));
  EXPECT_NEAR(env.dec.unmodulated_normalized(), dec_default, 1e-6f);
  EXPECT_NEAR(env.sus.unmodulated_normalized(), sus_default, 1e-6f);

  // Decay already at its default: no Set for it.
  e.set(0.9f, dec_default, 0.1f, 0.9f);
  e.h->advance(std::chrono::milliseconds(400));
  e.h->press_at(e.handles()[1], ctrl);
  e.h->release(ui::MouseButton::Left, ctrl);
  // The decay gesture still begins and ends; only the Set is dropped when the value would not
  // change.
  EXPECT_EQ(e.take_calls(), (Strings{"Begin env1_dec", "Begin env1_sus", set_text(e.fx, env.sus, sus_default),
                                     "End env1_dec", "End env1_sus"}));

  // Attack and release.
  e.set(0.9f, 0.9f, 0.1f, 0.9f);
  // The number is the handle's index: 0 for attack, 2 for release. Decay/sustain, index 1, is left
  // out because it drives two parameters and was checked above.
  for (const auto& [handle, param, def] :
       {std::tuple{0, &env.atk, atk_default}, std::tuple{2, &env.rel, rel_default}}) {
    e.h->advance(std::chrono::milliseconds(400));
    // The handles are read anew in each round, because resetting the attack in the first one
    // shifts the release handle sideways.
    e.h->press_at(e.handles()[handle], ctrl);
    e.h->release(ui::MouseButton::Left, ctrl);
    const std::string id = e.fx.gui.id_of(host::ParamHandle(*param));
    EXPECT_EQ(e.take_calls(), (Strings{"Begin " + id, set_text(e.fx, *param, def), "End " + id}));
  }
  // The Ctrl-press starts no drag: a move afterwards publishes nothing.
  e.h->press_at(e.handles()[0], ctrl);
  // The loop has already put the attack at its default, so this press has no Set of its own. A Set
  // in the record could only come from the move.
  e.h->move_to({200, 20}, ctrl);
  e.h->release(ui::MouseButton::Left, ctrl);
  EXPECT_EQ(e.take_calls(), (Strings{"Begin env1_atk", "End env1_atk"}));
  EXPECT_TRUE(e.fx.gui.gestures_balanced());
}

TEST(AdsrEditorPress, DoubleClickResetsTheHandleItLandsOn) {
  Editor e;
  dravik::EnvParams& env = e.env();
  const float rel_default = host::float_range_normalize(env.rel.range(), env.rel.default_value());
  e.set(0.3f, 0.3f, 0.5f, 0.9f);
  // The first click is an ordinary press and release, hence the empty Begin and End pair. The
  // second press performs the reset inside a gesture of its own.
  e.h->double_click(e.handles()[2]);
  EXPECT_EQ(e.take_calls(), (Strings{"Begin env1_rel", "End env1_rel", "Begin env1_rel",
                                     set_text(e.fx, env.rel, rel_default), "End env1_rel"}));

  // Overlapping handles (attack 0, decay 0, sustain 1): the second press takes the other
  // handle, and resets that one.
  e.set(0, 0, 1, 0.9f);
  e.h->advance(std::chrono::milliseconds(400));
  const float sus_default = host::float_range_normalize(env.sus.range(), env.sus.default_value());
  const float dec_default = host::float_range_normalize(env.dec.range(), env.dec.default_value());
  // The first click takes and releases the attack, the lower index. That makes it the last
  // released handle, so the second press turns to decay/sustain although the pointer has not
  // moved.
  e.h->double_click(e.handles()[0]);
  EXPECT_EQ(e.take_calls(), (Strings{"Begin env1_atk", "End env1_atk", "Begin env1_dec", "Begin env1_sus",
                                     set_text(e.fx, env.dec, dec_default), set_text(e.fx, env.sus, sus_default),
                                     "End env1_dec", "End env1_sus"}));
  EXPECT_TRUE(e.fx.gui.gestures_balanced());
}

// --- Drags ---------------------------------------------------------------------------------------

TEST(AdsrEditorDrag, LawsAndClamps) {
  Editor e;
  dravik::EnvParams& env = e.env();
  // Puts the attack handle at (25, 12) and leaves room to move both ways in every parameter, so
  // the first moves are not clamped.
  e.set(0.25f, 0.5f, 0.5f, 0.5f);
  // Attack: 13 px of the 52 px segment is a quarter of the range.
  ui::Point a = e.handles()[0];
  e.h->press_at(a);
  e.h->move_to({a.x + 13, a.y + 30});  // vertical movement does nothing to a time
  EXPECT_NEAR(env.atk.unmodulated_normalized(), 0.5f, 1e-3f);
  // Past the end: the clamped value once, then nothing more in that direction.
  e.h->move_to({a.x + 100, a.y});
  // 100 px would be 0.25 + 100 / 52, about 2.17. The comparison is exact because the clamp must
  // give the limit itself, not a value near it.
  EXPECT_EQ(env.atk.unmodulated_normalized(), 1.0f);
  // Counted after the clamped Set, so a repeated Set of the same value during the next move would
  // show as a longer list.
  const size_t calls = e.calls().size();
  e.h->move_to({a.x + 150, a.y});
  EXPECT_EQ(e.calls().size(), calls);
  e.h->release();
  EXPECT_TRUE(e.fx.gui.gestures_balanced());
  e.take_calls();

  // Decay/sustain: sideways the decay, 20 px up the whole sustain range; decay published first.
  e.h->advance(std::chrono::milliseconds(400));
  ui::Point d = e.handles()[1];
  e.h->press_at(d);
  e.h->move_to({d.x - 13, d.y - 5});
  // The expected values are read back from the parameters, so this checks the order and that the
  // published values were stored. The numbers follow: 0.5 - 13 / 52 = 0.25 for the decay and 0.5 +
  // 5 / 20 = 0.75 for the sustain, which rises as y falls.
  EXPECT_EQ(e.calls(),
            (Strings{"Begin env1_dec", "Begin env1_sus", set_text(e.fx, env.dec, env.dec.unmodulated_normalized()),
                     set_text(e.fx, env.sus, env.sus.unmodulated_normalized())}));
  EXPECT_NEAR(env.dec.unmodulated_normalized(), 0.25f, 1e-3f);
  EXPECT_NEAR(env.sus.unmodulated_normalized(), 0.75f, 1e-3f);
  e.h->move_to({d.x - 200, d.y - 200});  // both clamp at their ends
  EXPECT_EQ(env.dec.unmodulated_normalized(), 0.0f);
  EXPECT_EQ(env.sus.unmodulated_normalized(), 1.0f);
  e.h->release();
  // The gestures close in the order they opened, decay first.
  EXPECT_EQ(e.calls().back(), "End env1_sus");
  EXPECT_TRUE(e.fx.gui.gestures_balanced());
  e.take_calls();

  // Release: to the left.
  e.h->advance(std::chrono::milliseconds(400));
  ui::Point r = e.handles()[2];
  // 26 px is half of the 52 px segment, which takes the release from 0.5 down to 0.
  e.h->drag(r, {r.x - 26, r.y});
  EXPECT_NEAR(env.rel.unmodulated_normalized(), 0.0f, 1e-3f);
  EXPECT_TRUE(e.fx.gui.gestures_balanced());
}

TEST(AdsrEditorDrag, DragStartsFromTheUnmodulatedValue) {
  Editor e;
  dravik::EnvParams& env = e.env();
  e.set(0.25f, 0.5f, 0.5f, 0.5f);
  // The modulation of 0.25 is added to the base of 0.25 for drawing, while the base itself stays
  // as it was.
  host::param_set_modulation(host::ParamHandle(env.atk), 0.25f, 0);  // drawn at 0.5
  e.h->rebuild();
  const ui::Point a = e.handles()[0];
  EXPECT_NEAR(a.x, 12 + 0.26f * 200 * 0.5f, 1e-3f);
  // 13 px adds a quarter to the base: 0.25 + 0.25 = 0.5. Starting from the drawn value would give
  // 0.75 and write the modulation into the parameter.
  e.h->drag(a, {a.x + 13, a.y});
  EXPECT_NEAR(env.atk.unmodulated_normalized(), 0.5f, 1e-3f);
}

TEST(AdsrEditorDrag, NarrowEditorBeginsAndEndsButSetsNothing) {
  for (const float w : {24.0f, 20.0f}) {
    // The window's size is fixed at construction, so each width gets an editor of its own.
    Editor e({w, 44});
    e.set(0.5f, 0.5f, 0.5f, 0.5f);
    const auto handles = e.handles();
    // All handles share x = 12 here, but the release handle lies 10 px below decay/sustain, so the
    // press finds it without a turn. With no inner width there is no travel to turn 40 px into a
    // change of time.
    e.h->drag(handles[2], {handles[2].x + 40, handles[2].y - 10});
    EXPECT_EQ(e.take_calls(), (Strings{"Begin env1_rel", "End env1_rel"})) << w;
  }
}

TEST(AdsrEditorDrag, TouchDragsLikeTheMouse) {
  Editor e;
  dravik::EnvParams& env = e.env();
  e.set(0.25f, 0.5f, 0.5f, 0.5f);
  const ui::Point a = e.handles()[0];
  e.h->touch_press(1, a);
  e.h->touch_move(1, {a.x + 13, a.y});
  e.h->touch_lift(1, {a.x + 13, a.y});
  EXPECT_NEAR(env.atk.unmodulated_normalized(), 0.5f, 1e-3f);
  e.h->advance(std::chrono::milliseconds(400));
  const ui::Point r = e.handles()[2];
  e.h->touch_press(2, r);
  // A lost touch has to close the gesture just as a lift does, or the host would be left with an
  // open one.
  e.h->touch_lost(2, r);
  EXPECT_EQ(e.calls().back(), "End env1_rel");
  EXPECT_TRUE(e.fx.gui.gestures_balanced());
}

TEST(AdsrEditorDrag, EditorGoneMidDragEndsThroughTheSink) {
  Editor e;
  e.set(0.25f, 0.5f, 0.5f, 0.5f);
  const ui::Point d = e.handles()[1];
  e.h->press_at(d);
  e.h->move_to({d.x + 5, d.y});
  // Replacing the whole view by an empty space removes the editor while its button is still held,
  // so no release can reach it.
  e.h->set_view([] { return ui::Element<ParamMessage>(ui::Space(ui::Length::fill(), ui::Length::fill())); });
  // Two messages, because a decay/sustain drag holds two gestures open.
  ASSERT_EQ(e.gone.size(), 2u);
  // The sink only collected the Ends; applying them here closes the gestures in the record, so the
  // balance can be checked.
  for (const ParamMessage& m : e.gone) e.fx.gui.apply(m);
  EXPECT_EQ(e.calls().back(), "End env1_sus");
  EXPECT_TRUE(e.fx.gui.gestures_balanced());
}

// --- Hover and cursor ----------------------------------------------------------------------------

TEST(AdsrEditorHover, MovingWithoutPressingPublishesNothingAndSetsTheCursor) {
  Editor e;
  e.set(0.25f, 0.5f, 0.5f, 0.5f);
  const auto handles = e.handles();
  // The cursor shows the directions a handle can move in: sideways for the two times, both ways
  // for decay/sustain.
  const ui::MouseInteraction want[] = {ui::MouseInteraction::ResizingHorizontally, ui::MouseInteraction::Crosshair,
                                       ui::MouseInteraction::ResizingHorizontally};
  for (size_t i = 0; i < 3; ++i) {
    e.h->move_to(handles[i]);
    EXPECT_EQ(e.h->window().runtime().mouse_interaction(), want[i]) << i;
  }
  // The nearest handle, release at (121, 32), is almost 80 px away, far beyond the reach.
  e.h->move_to({200, 40});
  EXPECT_EQ(e.h->window().runtime().mouse_interaction(), ui::MouseInteraction::Inherit);
  e.h->leave();
  // Checked on both sides: the view produced no message, and nothing was recorded by the context.
  EXPECT_TRUE(e.h->messages().empty());
  EXPECT_TRUE(e.calls().empty());

  e.h->press_at(handles[0]);
  // This point is about 30 px from the nearest handle and would show no handle cursor when
  // hovering. During a drag the held handle decides, wherever the pointer is.
  e.h->move_to({150, 40});
  EXPECT_EQ(e.h->window().runtime().mouse_interaction(), ui::MouseInteraction::Grabbing);
  e.h->release();
}

// --- Picture ---------------------------------------------------------------------------------------

TEST(AdsrEditorPicture, ShapeAreaAndHoveredHandle) {
  for (const float scale : {1.0f, 1.75f}) {
    EditorFixture fx;
    dravik::EnvParams& env = fx.params().env1;
    set_normalized(env.atk, 0.4f);
    set_normalized(env.dec, 0.35f);
    set_normalized(env.sus, 0.6f);
    set_normalized(env.rel, 0.7f);
    // The 6-pixel padding in a 260 × 76 window leaves the editor the rectangle (6, 6, 248, 64),
    // which the handle's position below is computed from. The scale given here is the device
    // scale, so logical positions are the same in both rounds.
    ViewHarness<ParamMessage> h(
        [&] {
          return ui::Element<ParamMessage>(
              ui::container(ui::Element<ParamMessage>(AdsrEditor(env).height(ui::Length::fill())))
                  .padding(ui::Padding(6)));
        },
        ViewOptions({260, 76}, scale), fx.applier());
    // Over the decay/sustain handle: drawn larger than the other two.
    const auto pts = adsr_points(adsr_area(ui::Rect(6, 6, 248, 64)), 0.4f, 0.35f, 0.6f, 0.7f);
    // Index 2 among the five points of the shape is the end of the decay; among the three handles
    // the same point has index 1.
    h.move_to(pts[2]);
    EXPECT_TRUE(
        h.matches_reference(TOLVAR_REFERENCES, std::string("adsr_editor_hover_") + (scale == 1.0f ? "1" : "1.75")));
  }
}
