// Knobs of modulation destinations: the amount texts, the ring's span and colours by destination
// rule, the live dot, the arm actions (clicked and dragged through the harness), the effect
// controls, the hover messages, the route tooltip and a gallery of the ring's looks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/src/modulation/ring_controls.hpp"
#include "tests/ostrel/modulation_views/mod_fixture.hpp"
#include "ui/widgets.hpp"

using namespace ostrel;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using mod_test::ModFixture;
using mod_test::Route;
using namespace mod_test;
using M = ModulationMessage;

namespace {

// Effect controls and destinations are numbered apart: both pairs used here differ by 10, index 13
// for destination 23 and index 15 for destination 25. Functions taking effect parameters expect
// the smaller number, while routes and offsets expect the larger.
constexpr uint8_t kDelayTimeIndex = 13;  // FX Delay Time, destination 23

// Keeps the ids and drops the kind of call, so a one-shot gesture shows up as the same id three
// times (begin, set, end). Tests that compare values or kinds use call_texts() instead.
std::vector<std::string> call_ids(const editor_support::RecordingGuiContext& gui) {
  std::vector<std::string> out;
  for (const auto& c : gui.calls()) out.push_back(c.id);
  return out;
}

}  // namespace

// --- Amount texts ------------------------------------------------------------------------------------

TEST(FormatModAmount, PitchInCentsOrSemitonesOtherwiseTwoDecimals) {
  struct Row {
    bool pitch;
    float amount;
    const char* text;
  };
  // Pitch amounts are scaled by 12 semitones: 0.5 gives 6.0 st, and 0.05 gives 0.6 of a semitone,
  // written as 60 ct because it is below one. 0.0829 is 99.48 cents and stays in cents. The two
  // rows with 0.125 pin halves rounding away from zero; printf's usual round-to-even would give
  // 0.12. NaN must give the zero text too.
  const Row rows[] = {
      {true, 0.05f, "+60 ct"},     {true, 0.5f, "+6.0 st"},     {false, -0.25f, "-0.25"},
      {false, 0.5f, "+0.50"},      {true, -0.05f, "-60 ct"},    {true, -1.0f, "-12.0 st"},
      {true, 1.0f / 24.0f, "+50 ct"}, {false, 1.0f, "+1.00"},   {false, -1.0f, "-1.00"},
      {false, 0.125f, "+0.13"},    {false, -0.125f, "-0.13"},   {false, 0.07f, "+0.07"},
      // 99.96 cents round to 100: a whole semitone, not "+100 ct".
      {true, 0.0833f, "+1.0 st"},  {true, -0.0833f, "-1.0 st"}, {true, 0.0829f, "+99 ct"},
      // Shown as zero: "+0", without a sign of its own or a unit.
      {false, 0.0f, "+0"},         {false, -0.004f, "+0"},      {false, 0.004f, "+0"},
      {true, 0.0f, "+0"},          {true, -0.0004f, "+0"},      {true, 0.0004f, "+0"},
      {false, -0.0f, "+0"},        {false, std::numeric_limits<float>::quiet_NaN(), "+0"},
  };
  for (const Row& r : rows) EXPECT_EQ(format_mod_amount(r.pitch, r.amount), r.text) << r.amount << " pitch " << r.pitch;
}

// The tooltip and the routing list show a route's amount the same way: in semitones only for Pitch.
TEST(FormatModAmount, RouteAmountsTakeThePitchFormOnlyOnPitch) {
  struct Row {
    uint8_t destination;
    const char* text;
  };
  // Destination 0 means none and 200 lies past the last one, 32; both must fall back to the plain
  // two-decimal form.
  for (const Row& r : {Row{kPitch, "+6.0 st"}, Row{kStrike, "+0.50"}, Row{kPan, "+0.50"}, Row{kPickup, "+0.50"},
                       Row{kDelayTime, "+0.50"}, Row{0, "+0.50"}, Row{200, "+0.50"}}) {
    EXPECT_EQ(format_route_amount(r.destination, 0.5f), r.text) << int(r.destination);
  }
}

// --- Ring spans ------------------------------------------------------------------------------------

TEST(ModControl, RingSpansFollowTheDestinationRules) {
  struct Row {
    const char* what;
    std::vector<Route> routes;
    uint8_t destination;
    // Plain here but normalised in lo and hi. The difference matters for Level, where plain 1.0 is
    // normalised 0.5.
    float value;  // the knob's plain value
    float lo, hi;  // expected ends, normalised
  };
  // Offsets add in plain units before the result is clamped and normalised. Level at 1.0 with -0.4
  // reaches 0.6, which is 0.3 of its 0..2 range; at 0.2 it would reach -0.2 and stops at 0. For
  // two routes the extremes add separately: Env 1 gives 0 to 0.3 and LFO 2 gives -0.2 to 0.2, so
  // 0.5 spans 0.3 to 1.0.
  const Row rows[] = {
      {"LFO 1 swings both ways: 0.3 - 0.5 clamps to 0", {{kLfo1, kStrike, 0.5f}}, kStrike, 0.3f, 0.0f, 0.8f},
      {"flipped, it swings one way", {{kLfo1, kStrike, 0.5f, 0, true}}, kStrike, 0.3f, 0.3f, 0.8f},
      {"Env 1 -0.4 via Velocity on Level (range 0..2)", {{kEnv1, kLevel, -0.4f, 1 + kVelocity}}, kLevel, 1.0f, 0.3f,
       0.5f},
      {"Level stops at 0 below", {{kEnv1, kLevel, -0.4f, 1 + kVelocity}}, kLevel, 0.2f, 0.0f, 0.1f},
      {"a bipolar via makes a one-way source swing both ways", {{kVelocity, kDamping, 0.25f, 1 + kLfo1}}, kDamping,
       0.5f, 0.25f, 0.75f},
      {"a bypassed route adds nothing", {{kLfo1, kStrike, 0.5f, 0, false, true}}, kStrike, 0.3f, 0.3f, 0.3f},
      {"beside an active one", {{kLfo1, kStrike, 0.5f, 0, false, true}, {kEnv1, kStrike, 0.2f}}, kStrike, 0.3f, 0.3f,
       0.5f},
      {"two routes add up", {{kEnv1, kForm, 0.3f}, {kLfo2, kForm, -0.2f}}, kForm, 0.5f, 0.3f, 1.0f},
      {"Stiffness clamps at 1", {{kEnv2, kStiffness, 0.8f}}, kStiffness, 0.6f, 0.6f, 1.0f},
      {"Pickup", {{kKeyTrack, kPickup, 0.1f}}, kPickup, 0.3f, 0.2f, 0.4f},
      {"Pitch shows no offset", {{kLfo1, kPitch, 0.5f}}, kPitch, 0.3f, 0.3f, 0.3f},
      {"Pan shows no offset", {{kEnv1, kPan, 0.5f}}, kPan, 0.3f, 0.3f, 0.3f},
  };
  for (const Row& r : rows) {
    ModFixture f;
    for (std::size_t k = 0; k < r.routes.size(); ++k) f.route(k, r.routes[k]);
    // Strike's parameter stands in for every destination but Level, since the rule is chosen by
    // the destination index passed in, not by the parameter. Level needs its own because its range
    // is 0..2.
    host::FloatParam& p = r.destination == kLevel ? f.params().level : f.params().strike;
    mod_test::set_plain(p, r.value);
    const ModFields fields = mod_control_fields(f.state, f.slots(), p, r.destination);
    ASSERT_TRUE(fields.ring) << r.what;
    // Sorting the ends first keeps this table independent of which field holds the lower one.
    EXPECT_NEAR(std::min(fields.ring->span_lo, fields.ring->span_hi), r.lo, 1e-5f) << r.what;
    EXPECT_NEAR(std::max(fields.ring->span_lo, fields.ring->span_hi), r.hi, 1e-5f) << r.what;
  }
}

// Loop is multiplied by one plus the offset, unlike the additive destinations in the table above.
// The upper end, 0.9 × 1.5 = 1.35, is cut to 0.99, and the ends are normalised through the
// parameter's own range before comparing.
TEST(ModControl, LoopStopsAt099) {
  ModFixture f;
  host::FloatParam& loop = f.params().loop_amount;
  mod_test::set_plain(loop, 0.9f);
  f.route(0, {kEnv1, kLoop, 0.5f});
  ModFields fields = mod_control_fields(f.state, f.slots(), loop, kLoop);
  ASSERT_TRUE(fields.ring);
  EXPECT_NEAR(fields.ring->span_lo, host::float_range_normalize(loop.range(), 0.9f), 1e-6f);
  EXPECT_NEAR(fields.ring->span_hi, host::float_range_normalize(loop.range(), 0.99f), 1e-6f) << "0.9 × 1.5 stops";
  // Loop scales its value: a negative swing of 0.5 halves it.
  f.route(0, {kEnv1, kLoop, -0.5f});
  // The fields describe the slots as they were when built, so they are computed again after slot 1
  // has been overwritten with the negative amount.
  fields = mod_control_fields(f.state, f.slots(), loop, kLoop);
  EXPECT_NEAR(fields.ring->span_lo, host::float_range_normalize(loop.range(), 0.45f), 1e-6f);
}

TEST(ModControl, RingColoursAreTheSourcesOnceEachInSlotOrder) {
  ModFixture f;
  f.route(1, {kLfo1, kStrike, 0.2f});
  f.route(3, {kEnv1, kStrike, 0.1f, 0, false, true});  // bypassed: keeps its colour
  f.route(5, {kLfo1, kStrike, -0.3f});
  f.route(6, {kEnv2, kForm, 0.3f});  // elsewhere
  const ModFields fields = mod_control_fields(f.state, f.slots(), f.params().strike, kStrike);
  ASSERT_TRUE(fields.ring);
  // LFO 1 comes first because its lowest slot precedes Env 1's. Its second route adds no second
  // colour, although it still counts among the three routes below.
  EXPECT_EQ(fields.ring->colours, (std::vector<ui::Color>{kSourceColours[kLfo1], kSourceColours[kEnv1]}));
  EXPECT_EQ(fields.routes.size(), 3u);
  // A route's slot number counts from 1 while slots() is indexed from 0, so the route written to
  // index 1 reports slot 2.
  EXPECT_EQ(fields.routes[0].slot, 2u);
  // Compared by address: dragging the ring must edit the very parameter in the slot, not a copy of
  // its value.
  EXPECT_EQ(fields.ring_param, &f.slots()[1].amt) << "the first route's amount";
  EXPECT_EQ(fields.caption, "Drag the ring: LFO 1 amount");

  ModFixture none;
  // A control with no route to it gets no ring, caption or live dot, even though the engine's
  // offsets are attached. The null ring_param means there is no amount for a ring drag to move.
  const ModFields empty = mod_control_fields(none.state, none.slots(), none.params().strike, kStrike);
  EXPECT_FALSE(empty.ring);
  EXPECT_FALSE(empty.caption);
  EXPECT_FALSE(empty.live_value);
  EXPECT_EQ(empty.ring_param, nullptr);
}

TEST(ModControl, OneBypassedRouteKeepsEverythingButTheSpan) {
  ModFixture f;
  mod_test::set_plain(f.params().strike, 0.3f);
  f.route(2, {kVelocity, kStrike, 0.7f, 0, false, true});
  // The offset is set to zero explicitly so that the dot's expected place is the knob's own value,
  // 0.3 + 0.
  f.offset(kStrike, 0.0f);
  const ModFields fields = mod_control_fields(f.state, f.slots(), f.params().strike, kStrike);
  ASSERT_TRUE(fields.ring);
  EXPECT_EQ(fields.ring->colours, std::vector<ui::Color>{kSourceColours[kVelocity]});
  // Both ends fall on the knob's value, so the ring is present with an empty span. That differs
  // from a missing ring, which means no route at all.
  EXPECT_NEAR(fields.ring->span_lo, 0.3f, 1e-6f);
  EXPECT_NEAR(fields.ring->span_hi, 0.3f, 1e-6f);
  ASSERT_TRUE(fields.live_value);
  EXPECT_NEAR(*fields.live_value, 0.3f, 1e-6f);
  EXPECT_EQ(fields.ring_param, &f.slots()[2].amt);
  EXPECT_EQ(fields.caption, "Drag the ring: Velocity amount");
}

TEST(ModControl, LiveValueIsTheEnginesOffsetThroughTheRule) {
  ModFixture f;
  mod_test::set_plain(f.params().strike, 0.3f);
  f.offset(kStrike, 0.25f);
  // An offset alone is not enough: the dot also needs a route to this destination.
  EXPECT_FALSE(mod_control_fields(f.state, f.slots(), f.params().strike, kStrike).live_value) << "no route: no dot";
  f.route(0, {kLfo1, kStrike, 0.5f});
  auto live = mod_control_fields(f.state, f.slots(), f.params().strike, kStrike).live_value;
  ASSERT_TRUE(live);
  // The dot is the knob's value plus the engine's offset, 0.3 + 0.25. The route's amount of 0.5
  // plays no part, as it only shapes the span.
  EXPECT_NEAR(*live, 0.55f, 1e-6f);
  f.offset(kStrike, -0.9f);
  live = mod_control_fields(f.state, f.slots(), f.params().strike, kStrike).live_value;
  // 0.3 - 0.9 = -0.6 is clamped to the bottom of the range, as the span's ends are.
  EXPECT_NEAR(*live, 0.0f, 1e-6f);
  f.state.mod_offsets.reset();
  EXPECT_FALSE(mod_control_fields(f.state, f.slots(), f.params().strike, kStrike).live_value) << "no offsets";
}

// --- Arm actions ---------------------------------------------------------------------------------

TEST(ModControl, ArmedSourceNotYetRoutedAddsItInTheLowestFreeSlot) {
  ModFixture f;
  f.route(0, {kLfo1, kStrike, 0.5f});
  f.route(1, {kEnv1, kForm, 0.5f});
  f.route(3, {kEnv2, kDamping, 0.5f});
  // Env 2 already has a route, but to Damping. Whether a click adds or removes is decided per
  // destination, so for Strike it still counts as not routed.
  f.state.armed_source = kEnv2;
  const ModFields fields = mod_control_fields(f.state, f.slots(), f.params().strike, kStrike);
  EXPECT_FALSE(fields.ring) << "only the armed source's routes make the ring";
  EXPECT_EQ(fields.ring_param, nullptr) << "no ring drag while armed";
  EXPECT_EQ(fields.arm_colour, kSourceColours[kEnv2]);
  ASSERT_TRUE(fields.arm);
  // Indices 0, 1 and 3 are taken, so the gap at index 2 must be filled rather than the free slots
  // after 3.
  auto& slot = f.slots()[2];
  // Expects source, destination and amount in that order, so the slot already has its source when
  // a nonzero destination makes it a route. A failed ASSERT in here leaves only the lambda, and
  // the test goes on.
  const auto expect_changes = [&](const std::vector<dravik::ParamChange>& got, float amount) {
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].handle, host::ParamHandle(slot.src));
    EXPECT_EQ(got[1].handle, host::ParamHandle(slot.dst));
    EXPECT_EQ(got[2].handle, host::ParamHandle(slot.amt));
    EXPECT_FLOAT_EQ(got[0].normalized, dravik::enum_param_change(slot.src, kEnv2).normalized);
    EXPECT_FLOAT_EQ(got[1].normalized, dravik::enum_param_change(slot.dst, kStrike).normalized);
    // Amounts run from -1 to 1, so 0.5 normalises to 0.75 and 0 to 0.5.
    EXPECT_FLOAT_EQ(got[2].normalized, (amount + 1.0f) / 2.0f);
  };
  expect_changes(fields.arm->on_click, 0.5f);
  // A drag creates the route at zero because the movement that follows sets the amount, so it
  // starts without a jump. A click has no such movement and therefore brings a usable 0.5.
  expect_changes(fields.arm->on_drag, 0.0f);
  EXPECT_EQ(fields.arm->amount, &slot.amt);
}

TEST(ModControl, ArmedSourceAlreadyRoutedRemovesTheFirstSuchSlot) {
  ModFixture f;
  f.route(2, {kEnv1, kStrike, 0.2f});
  f.route(4, {kLfo1, kStrike, 0.5f, 0, false, true});  // bypassed still counts
  f.route(6, {kLfo1, kStrike, -0.5f});
  mod_test::set_plain(f.params().strike, 0.6f);
  f.state.armed_source = kLfo1;
  const ModFields fields = mod_control_fields(f.state, f.slots(), f.params().strike, kStrike);
  ASSERT_TRUE(fields.arm);
  ASSERT_EQ(fields.arm->on_click.size(), 1u);
  EXPECT_EQ(fields.arm->on_click[0].handle, host::ParamHandle(f.slots()[4].dst));
  // Removing writes just the destination, to 0 (none), which is enough to free the slot. Its
  // source and amount are left as they were.
  EXPECT_FLOAT_EQ(fields.arm->on_click[0].normalized, 0.0f);
  // The route exists already, so a drag has nothing to create first and goes straight to the
  // amount of the same slot a click would remove.
  EXPECT_TRUE(fields.arm->on_drag.empty());
  EXPECT_EQ(fields.arm->amount, &f.slots()[4].amt);
  ASSERT_TRUE(fields.ring);
  EXPECT_EQ(fields.ring->colours, std::vector<ui::Color>{kSourceColours[kLfo1]}) << "Env 1's route is not armed";
  EXPECT_NEAR(fields.ring->span_lo, 0.1f, 1e-6f) << "slot 7 alone moves it: 0.6 - 0.5";
  // 0.6 + 0.5 is clamped to 1. The bypassed LFO 1 route in slot 5 shares the colour but adds
  // nothing to the span.
  EXPECT_NEAR(fields.ring->span_hi, 1.0f, 1e-6f);
}

TEST(ModControl, AllSlotsUsedAndTheArmedSourceNotHereGiveNoArm) {
  ModFixture f;
  // Destinations 10 to 17 fill the matrix without reaching Strike, which is 2. The cast is needed
  // because braces reject narrowing a size_t to uint8_t.
  for (std::size_t k = 0; k < 8; ++k) f.route(k, {kEnv1, static_cast<uint8_t>(10 + k), 0.5f});
  f.state.armed_source = kLfo1;
  const ModFields fields = mod_control_fields(f.state, f.slots(), f.params().strike, kStrike);
  // A click could neither add (no free slot) nor remove (no LFO 1 route here), so there is no
  // action to offer.
  EXPECT_FALSE(fields.arm);
  EXPECT_FALSE(fields.arm_colour) << "the arm circle shows only with an arm action";
}

TEST(ModControl, PressedSourceTintsEveryControlAndLightsTheHoveredOne) {
  ModFixture f;
  f.state.pressed_source = kLfo2;
  f.state.hovered_control = kPickup;
  const ModFields hovered = mod_control_fields(f.state, f.slots(), f.params().pickup, kPickup);
  const ModFields other = mod_control_fields(f.state, f.slots(), f.params().strike, kStrike);
  // Neither knob has a route. While a source is pressed the tint marks possible targets, and only
  // the hovered control's index decides which one is lit.
  EXPECT_EQ(hovered.arm_colour, kSourceColours[kLfo2]);
  EXPECT_EQ(other.arm_colour, kSourceColours[kLfo2]);
  EXPECT_TRUE(hovered.highlighted);
  EXPECT_FALSE(other.highlighted);
  // The pressed source wins over the armed one.
  f.state.armed_source = kEnv1;
  EXPECT_EQ(mod_control_fields(f.state, f.slots(), f.params().strike, kStrike).arm_colour, kSourceColours[kLfo2]);
}

// The knob on the page, armed: a click and a drag as the musician does them.
struct ArmedKnob {
  explicit ArmedKnob(ModFixture& f) : f(f) {
    // The view is built from the fixture's current parameters and state, and parameter messages
    // are applied back to them, so a click's effect can be read from the slots. Other messages are
    // not acted on here but can still be fetched with take_messages().
    h = std::make_unique<ViewHarness<M>>(
        [&f] {
          return ui::Element<M>(ui::container(mod_control(f.state, f.slots(),
                                                          Knob(f.params().strike).diameter(44).label("Strike"), kStrike))
                                    .padding(ui::Padding(20)));
        },
        ViewOptions({100, 120}), [&f](const M& m) {
          if (const auto* p = std::get_if<M::Param>(&m.v)) f.fx.gui.apply(p->message);
        });
  }
  // Held by reference and used by both closures, so the fixture must be declared before the knob
  // and outlive it.
  ModFixture& f;
  std::unique_ptr<ViewHarness<M>> h;
  // Padding of 20 plus, downwards, half of the 44 diameter. Across it is 28, the middle of a 56
  // wide cell, the same width the gallery's knobs step by once their spacing of 12 is taken off.
  const ui::Point centre{20 + 28, 20 + 22};
};

TEST(ModControl, ArmedClickAddsTheRouteAsThreeOneShotGestures) {
  ModFixture f;
  f.route(0, {kLfo1, kForm, 0.5f});
  f.route(1, {kEnv1, kDamping, 0.5f});
  f.state.armed_source = kEnv2;
  ArmedKnob k(f);
  k.h->click(k.centre);
  // Ids count slots from 1, so index 2 appears as 3. Each parameter's begin, set and end stay
  // together, which shows that one gesture closes before the next opens.
  EXPECT_EQ(call_ids(f.fx.gui), (std::vector<std::string>{"mod_src_3", "mod_src_3", "mod_src_3", "mod_dst_3",
                                                           "mod_dst_3", "mod_dst_3", "mod_amt_3", "mod_amt_3",
                                                           "mod_amt_3"}));
  EXPECT_TRUE(f.fx.gui.gestures_balanced());
  const dravik::SlotSnapshot s = dravik::read_slot_snapshot(f.slots()[2]);
  EXPECT_EQ(s.source, kEnv2);
  EXPECT_EQ(s.destination, kStrike);
  EXPECT_FLOAT_EQ(s.amount, 0.5f);

  // Clicked again (the view rebuilt from the new slots): the route goes.
  f.fx.gui.clear();
  // The arm action is chosen while the view is built. The second click has to meet a view that
  // knows the new route, or it would carry the adding action again. The recorder is cleared first
  // so the comparison below holds the removal alone.
  k.h->rebuild();
  k.h->click(k.centre);
  EXPECT_EQ(f.fx.gui.call_texts(), (std::vector<std::string>{"Begin mod_dst_3", "Set mod_dst_3 0", "End mod_dst_3"}));
  EXPECT_EQ(dravik::read_slot_snapshot(f.slots()[2]).destination, 0);
}

TEST(ModControl, ArmedDragCreatesTheRouteAtZeroThenDragsItsAmount) {
  ModFixture f;
  f.state.armed_source = kLfo1;
  ArmedKnob k(f);
  // Y grows downwards, so subtracting 30 is an upward drag, which raises the amount.
  k.h->drag(k.centre, {k.centre.x, k.centre.y - 30}, 6);
  EXPECT_TRUE(f.fx.gui.gestures_balanced());
  const dravik::SlotSnapshot s = dravik::read_slot_snapshot(f.slots()[0]);
  EXPECT_EQ(s.source, kLfo1);
  EXPECT_EQ(s.destination, kStrike);
  EXPECT_GT(s.amount, 0.0f) << "dragged up from 0";
  const auto calls = call_ids(f.fx.gui);
  // Three one-shot changes make nine calls and the amount's gesture adds at least a begin, a set
  // and an end. The assertion also guards the access to index 9.
  ASSERT_GE(calls.size(), 12u);
  EXPECT_EQ(calls[9], "mod_amt_1") << "after the three one-shot changes, the amount's own gesture";
}

TEST(ModControl, FullMatrixArmedClickChangesNoSlot) {
  ModFixture f;
  for (std::size_t k = 0; k < 8; ++k) f.route(k, {kEnv1, static_cast<uint8_t>(10 + k), 0.5f});
  f.state.armed_source = kLfo1;
  ArmedKnob k(f);
  k.h->click(k.centre);
  // rfind with position 0 can match only at the start, so this tests for the prefix. Calls of the
  // knob's own parameter are allowed, as no arm action replaces its normal handling.
  for (const std::string& id : call_ids(f.fx.gui)) EXPECT_EQ(id.rfind("mod_", 0), std::string::npos) << id;
  EXPECT_TRUE(f.fx.gui.gestures_balanced());
}

TEST(ModControl, PublishesHoverOfItsDestinationAndItsKnobsGestures) {
  ModFixture f;
  ArmedKnob k(f);
  k.h->move_to(k.centre);
  k.h->drag(k.centre, {k.centre.x, k.centre.y - 10});
  // This point lies in the padding of 20, off the knob, so the control has to report that the
  // pointer left.
  k.h->move_to({2, 2});
  const auto ms = k.h->take_messages();
  ASSERT_GE(ms.size(), 4u);
  ASSERT_TRUE(std::holds_alternative<M::HoverControl>(ms.front().v));
  // The hover must come before any gesture message and the unhover after all of them, which is why
  // the first and last messages are checked.
  EXPECT_EQ(std::get<M::HoverControl>(ms.front().v).control, kStrike);
  ASSERT_TRUE(std::holds_alternative<M::UnhoverControl>(ms.back().v));
  EXPECT_EQ(std::get<M::UnhoverControl>(ms.back().v).control, kStrike);
  // With no source armed the drag moves Strike itself, not a slot.
  EXPECT_EQ(f.fx.gui.calls().front().id, "strike");
  EXPECT_TRUE(f.fx.gui.gestures_balanced());
}

// --- Effect controls -------------------------------------------------------------------------------

TEST(FxModControl, EnvelopeAndLfoOnDelayTimeSpanMinusHalfToPlusOne) {
  // Env 1 at 0.5 adds 0 to 0.5 and LFO 1 adds -0.5 to 0.5, together -0.5 to 1. From 0.3 the lower
  // end would be -0.2 and stops at 0; from 0.7 it is 0.2, so both the clamped and the free case
  // are met. The upper end stops at 1 in both.
  for (const float n : {0.3f, 0.7f}) {
    ModFixture f;
    dravik::FxParams& fx = f.params().fx_params;
    host::FloatParam& time = fx.mod_target_param(kDelayTimeIndex);
    // Pins the index to the delay time, so that a reordered effect list fails here and not in the
    // span checks.
    ASSERT_EQ(&time, &fx.delay.time);
    mod_test::set_normalized(host::ParamHandle(time), n);
    f.route(0, {kEnv1, kDelayTime, 0.5f});
    f.route(1, {kLfo1, kDelayTime, 0.5f});
    const ModFields fields = fx_mod_control_fields(f.state, f.slots(), fx, kDelayTimeIndex);
    ASSERT_TRUE(fields.ring);
    // Read back from the parameter instead of reusing n, because the stored position need not be
    // exactly the one requested.
    const float un = time.unmodulated_normalized();
    EXPECT_NEAR(fields.ring->span_lo, std::max(un - 0.5f, 0.0f), 1e-3f) << n;
    EXPECT_NEAR(fields.ring->span_hi, 1.0f, 1e-6f) << n;
    EXPECT_EQ(fields.ring->colours.size(), 2u);
    EXPECT_EQ(fields.caption, "Drag the ring: Env 1 amount");
    EXPECT_EQ(fields.routes[1].destination, kDelayTime);
  }
}

TEST(FxModControl, ModulatedPositionNeedsOffsetsAndARoute) {
  ModFixture f;
  dravik::FxParams& fx = f.params().fx_params;
  mod_test::set_normalized(host::ParamHandle(fx.delay.mix), 0.3f);
  const uint8_t mix_index = 15;  // FX Delay Mix, destination 25
  ASSERT_EQ(&fx.mod_target_param(mix_index), &fx.delay.mix);
  // Offsets are set by destination number, while the lookup below takes the effect index.
  f.offset(25, 0.25f);
  EXPECT_FALSE(modulated_fx_control(f.state, f.slots(), fx, mix_index)) << "no route";
  f.route(4, {kLfo2, 25, 0.5f, 0, false, true});
  auto v = modulated_fx_control(f.state, f.slots(), fx, mix_index);
  ASSERT_TRUE(v) << "a bypassed route counts";
  // Effect offsets are added in normalised units: about 0.3 + 0.25 = 0.55. The route being
  // bypassed does not matter, since the engine's offset is taken as it stands.
  EXPECT_NEAR(*v, fx.delay.mix.unmodulated_normalized() + 0.25f, 1e-3f);
  f.offset(25, 2.0f);
  EXPECT_NEAR(*modulated_fx_control(f.state, f.slots(), fx, mix_index), 1.0f, 1e-6f) << "clamped to the range";
  f.state.mod_offsets.reset();
  EXPECT_FALSE(modulated_fx_control(f.state, f.slots(), fx, mix_index));
}

TEST(FxModControl, ClosureBuildsTheControlInThePagesMessages) {
  // A page has its own message type, so the control's messages must pass through the mapping
  // function given to make_fx_mod_control before the page can receive them.
  struct PageMessage {
    M inner;
  };
  ModFixture f;
  dravik::FxParams& fx = f.params().fx_params;
  f.route(0, {kEnv1, kDelayTime, 0.5f});
  f.state.armed_source = kLfo1;
  const FxModControl<PageMessage> control =
      make_fx_mod_control<PageMessage>(f.state, f.slots(), fx, [](M m) { return PageMessage{std::move(m)}; });
  std::vector<PageMessage> seen;
  ViewHarness<PageMessage> h(
      [&] { return control(kDelayTimeIndex, Knob(fx.delay.time).diameter(36).label("Time")); }, ViewOptions({48, 80}),
      [&](const PageMessage& m) {
        seen.push_back(m);
        if (const auto* p = std::get_if<M::Param>(&m.inner.v)) f.fx.gui.apply(p->message);
      });
  // The middle of the 48 wide window, and half of the 36 diameter down.
  h.click({24, 18});
  EXPECT_EQ(dravik::read_slot_snapshot(f.slots()[1]).source, kLfo1) << "the armed click added LFO 1 in slot 2";
  EXPECT_EQ(dravik::read_slot_snapshot(f.slots()[1]).destination, kDelayTime);
  ASSERT_FALSE(seen.empty());
  // Hover messages are wrapped like parameter messages; a control that mapped just the latter
  // would leave the page unaware of the pointer.
  EXPECT_TRUE(std::holds_alternative<M::HoverControl>(seen.front().inner.v));
  // The bound form takes the effect index alone. It has a value here because offsets are attached
  // and Delay Time has routes.
  EXPECT_TRUE(make_modulated_fx_control(f.state, f.slots(), fx)(kDelayTimeIndex).has_value());
}

// --- Pictures ----------------------------------------------------------------------------------------

namespace {

// Six knobs, each with its own interaction state: one, two and three routes (grey), a bypassed
// route, armed with LFO 2, and Env 2 pressed over the last one (lit).
struct Gallery {
  Gallery() {
    mod_test::set_plain(f.params().strike, 0.3f);
    mod_test::set_plain(f.params().form, 0.5f);
    mod_test::set_plain(f.params().damping, 0.4f);
    mod_test::set_plain(f.params().stiffness, 0.6f);
    mod_test::set_plain(f.params().level, 1.0f);
    mod_test::set_plain(f.params().pickup, 0.3f);
    // Seven slots are used and the last stays free on purpose: LFO 2 has no route to Level, so the
    // armed knob can show its arm circle only while a slot is left to add one.
    f.route(0, {kLfo1, kStrike, 0.5f});
    f.route(1, {kEnv1, kForm, 0.3f});
    f.route(2, {kLfo2, kForm, -0.2f});
    f.route(3, {kEnv1, kDamping, 0.2f});
    f.route(4, {kLfo1, kDamping, 0.1f});
    f.route(5, {kVelocity, kDamping, -0.3f});
    f.route(6, {kVelocity, kStiffness, 0.4f, 0, false, true});
    // These place the live dots away from the knobs' values: Strike at 0.5, Form at 0.65 and
    // Damping at 0.3.
    f.offset(kStrike, 0.2f);
    f.offset(kForm, 0.15f);
    f.offset(kDamping, -0.1f);
    // All three states read the same slots and offsets and differ in what is armed, pressed or
    // hovered, so one picture can show the idle, armed and pressed looks side by side.
    armed.mod_offsets = pressed.mod_offsets = f.state.mod_offsets;
    armed.armed_source = kLfo2;
    pressed.pressed_source = kEnv2;
    pressed.hovered_control = kPickup;
  }
  ui::Element<M> view() {
    auto knob = [](host::FloatParam& p, const char* label) { return Knob(p).diameter(44).label(label); };
    auto& p = f.params();
    return ui::Element<M>(ui::Row<M>()
                              .spacing(12)
                              .padding(ui::Padding(8))
                              .push(mod_control(f.state, f.slots(), knob(p.strike, "Strike"), kStrike))
                              .push(mod_control(f.state, f.slots(), knob(p.form, "Form"), kForm))
                              .push(mod_control(f.state, f.slots(), knob(p.damping, "Damping"), kDamping))
                              .push(mod_control(f.state, f.slots(), knob(p.stiffness, "Stiffness"), kStiffness))
                              .push(mod_control(armed, f.slots(), knob(p.level, "Level"), kLevel))
                              .push(mod_control(pressed, f.slots(), knob(p.pickup, "Pickup"), kPickup)));
  }
  ModFixture f;
  ModulationUiState armed, pressed;
};

}  // namespace

TEST(ModControl, GalleryOfRings) {
  for (const float scale : {1.0f, 1.75f}) {
    Gallery g;
    ViewHarness<M> h([&g] { return g.view(); }, ViewOptions({424, 96}, scale, scale, SURFACE));
    // The scale is spelled out by hand because std::to_string(1.75f) would give "1.750000" in the
    // picture's name.
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, "mod_knobs_" + std::string(scale == 1.0f ? "1" : "1.75")));
  }
}

TEST(ModControl, TooltipListsTheRoutesAboveTheKnob) {
  for (const float scale : {1.0f, 1.75f}) {
    Gallery g;
    ViewHarness<M> h(
        [&g] {
          // The 100 on top leaves room for the tooltip, and the window is taller than the plain
          // gallery's by the same amount.
          return ui::Element<M>(ui::container(g.view()).padding(ui::Padding(100, 0, 0, 0)));
        },
        ViewOptions({424, 196}, scale, scale, SURFACE));
    // Across: padding 8, then one cell and its spacing (56 + 12), then half a cell. Form has two
    // routes, so the tooltip has more than one line to lay out.
    h.move_to({8 + 68 + 28, 100 + 8 + 30});  // over Form
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, "mod_knob_tooltip_" + std::string(scale == 1.0f ? "1" : "1.75")));
  }
}
