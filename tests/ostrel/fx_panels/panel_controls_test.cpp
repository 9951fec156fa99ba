// The panels' composite controls: the rate control's two forms, the axis pickers' options, a pick,
// and the value text of a routed and an unrouted target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ostrel/fx_panels/fx_page_fixture.hpp"

using namespace fx_page_test;
using dravik::FxKind;

namespace {

// Keeps each choice's own target index, so a test can tell which target is missing, not merely how
// many are left.
std::vector<uint8_t> indices(const std::vector<ostrel::PadChoice>& choices) {
  std::vector<uint8_t> out;
  for (const auto& c : choices) out.push_back(c.index);
  return out;
}

// What a vertical drag on the rate knob of the shown panel moved.
std::vector<std::string> rate_drag_ids(FxPage& p) {
  // Drops what earlier steps recorded, so the ids returned come from this drag alone.
  p.gui().clear();
  const ui::Rect r = p.h->bounds("fx_control_0");
  // Starts 22 below the control's top edge and ends 40 above it, an upward travel of 62.
  p.h->drag({r.x + 28.0f, r.y + 22.0f}, {r.x + 28.0f, r.y - 40.0f});
  std::vector<std::string> ids;
  // Calls in a row on one parameter collapse to one id, so a whole gesture counts once. A drag
  // that also moved a second parameter would add an entry and fail the comparison.
  for (const auto& c : p.gui().calls())
    if (ids.empty() || ids.back() != c.id) ids.push_back(c.id);
  return ids;
}

}  // namespace

TEST(RateControl, SyncTurnsTheRingKnobIntoTheDivisionKnob) {
  FxPage p;
  p.select(FxKind::Chorus);
  // Free: the ring knob on the rate, with a route's ring.
  p.m.route(0, {mod_test::kLfo1, static_cast<uint8_t>(dravik::kFirstFxDestination + 6), 0.5f});
  // The route is set directly on the fixture, not through a page message, so the view has to be
  // rebuilt to take it in.
  p.h->rebuild();
  EXPECT_EQ(rate_drag_ids(p), (std::vector<std::string>{"fx_chorus_rate"}));

  mod_test::set_enum(p.fx().chorus.sync, 5);  // "1/4"
  p.h->rebuild();
  // The same drag at the same spot now has to reach the sync parameter and leave the rate alone.
  EXPECT_EQ(rate_drag_ids(p), (std::vector<std::string>{"fx_chorus_sync"}));
  EXPECT_TRUE(p.gui().gestures_balanced());
  // The division knob shows the division; the "Sync" switch beside it sits 11 below its top.
  const std::vector<std::string> texts = p.h->texts_in("fx_control_0");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Sync"), texts.end());
}

TEST(RateControl, SyncSwitchTogglesBetweenHzAndAQuarter) {
  FxPage p;
  p.select(FxKind::Delay);
  // The passes depend on each other: the first click takes sync to 5, and the second starts from
  // there and returns it to 0.
  for (const int32_t expected : {5, 0}) {
    p.gui().clear();
    std::optional<ui::Rect> sync;
    // Looked up afresh in each pass, since the click before may have changed the layout. If
    // several texts match, the last one wins.
    for (const ui::ShownText& t : p.h->texts())
      if (t.content == "Sync") sync = t.bounds;
    ASSERT_TRUE(sync.has_value());
    EXPECT_GE(sync->y, p.h->bounds("fx_control_1").y + 11.0f);
    p.h->click(sync->center());
    // One complete gesture is three calls, with the new value in the middle one.
    ASSERT_EQ(p.gui().calls().size(), 3u);
    EXPECT_EQ(p.gui().calls()[1].id, "fx_delay_sync");
    EXPECT_EQ(p.fx().delay.sync.value(), expected);
  }
}

TEST(PadPicker, ChoicesLeaveOutTheOtherAxis) {
  FxPage p;
  const std::vector<dravik::FxPadTarget> targets = dravik::fx_pad_targets(p.fx(), FxKind::Rotary);
  ASSERT_EQ(targets.size(), 4u);
  // The second argument is the target index to leave out. The remaining choices keep their
  // original indices, so without 1 the list is 0, 2, 3 and position 1 holds target 2, "Balance".
  EXPECT_EQ(indices(ostrel::choices_without(targets, 1)), (std::vector<uint8_t>{0, 2, 3}));
  EXPECT_EQ(indices(ostrel::choices_without(targets, 0)), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ostrel::choices_without(targets, 1)[1].label, "Balance");
  EXPECT_TRUE(ostrel::choices_without(std::span(targets).first(1), 0).empty());
  EXPECT_EQ(ostrel::choices_without(std::span(targets).first(1), 9).size(), 1u) << "nothing to leave out";
}

TEST(PadPicker, PickingTheFourthTargetOnXSetsPadXToThreeInOneGesture) {
  FxPage p;
  p.select(FxKind::Rotary);
  EXPECT_EQ(p.h->texts_in("fx_picker_x").front(), "X");
  EXPECT_EQ(p.h->texts_in("fx_picker_y").front(), "Y");
  // Open the X list (Spread selected, then Balance and Mix), go down twice, take it.
  p.h->click(p.h->bounds("fx_picker_x").center() - ui::Vector{60.0f, 0.0f});
  // Y holds target 1, so the X list runs 0, 2, 3: two steps down from Spread pass index 2 and land
  // on 3.
  p.h->key_press(ui::NamedKey::ArrowDown);
  p.h->key_press(ui::NamedKey::ArrowDown);
  p.h->key_press(ui::NamedKey::Enter);
  const auto& calls = p.gui().calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(editor_support::to_string(calls[0]), "Begin fx_x_8");
  EXPECT_EQ(calls[1].id, "fx_x_8");
  // The recorded call carries the normalized value, 0.2, while the parameter itself then reads 3.
  EXPECT_FLOAT_EQ(calls[1].value, 0.2f);
  EXPECT_EQ(editor_support::to_string(calls[2]), "End fx_x_8");
  EXPECT_EQ(p.fx().pads[7].x.value(), 3);
  p.h->rebuild();
  // Y must still be on target 1 after the pick on X.
  EXPECT_EQ(dravik::fx_pad_axes(p.fx(), FxKind::Rotary), (std::pair<uint8_t, uint8_t>{3, 1}));
}

TEST(PadPicker, ValueTextShowsTheModulatedValueOfARoutedTargetWithItsUnit) {
  FxPage p;
  p.select(FxKind::Filter);  // X Cutoff, Y Resonance
  host::FloatParam& cutoff = p.fx().filter.cutoff;
  // Reads the picker's last text anew on each call, so it follows every rebuild; the first text is
  // the axis letter.
  const auto value_text = [&] { return p.h->texts_in("fx_picker_x").back(); };
  EXPECT_EQ(value_text(), host::param_normalized_to_text(host::ParamHandle(cutoff), cutoff.unmodulated_normalized()));

  p.m.route(0, {mod_test::kLfo1, static_cast<uint8_t>(dravik::kFirstFxDestination + 0), 0.5f});
  p.m.offset(dravik::kFirstFxDestination + 0, 0.25f);
  p.h->rebuild();
  // The expected value adds the 0.25 offset in normalized terms; the route's 0.5 does not enter
  // into it.
  const float live = cutoff.unmodulated_normalized() + 0.25f;
  EXPECT_EQ(value_text(), host::param_normalized_to_text(host::ParamHandle(cutoff), live));
  // Guards against both values rounding to the same text, which would let the check above pass
  // without any modulation shown.
  EXPECT_NE(value_text(), host::param_normalized_to_text(host::ParamHandle(cutoff), cutoff.unmodulated_normalized()));
  EXPECT_TRUE(value_text().ends_with("kHz")) << value_text();
}

TEST(ModelPicker, OffersTheTypesByNameAndPicksInOneGesture) {
  FxPage p;
  p.select(FxKind::Delay);
  const std::vector<std::string> texts = p.h->texts_in("fx_control_0");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Model"), texts.end());
  const host::EnumParam& type = p.fx().delay.type;
  std::vector<std::string> names(type.variant_names().begin(), type.variant_names().end());
  EXPECT_EQ(names, (std::vector<std::string>{"Digital", "Ping-Pong", "Tape", "BBD"}));
  p.h->click(p.h->bounds("fx_control_0").center() - ui::Vector{0.0f, 8.0f});
  // One step down from "Digital" at index 0 reaches "Ping-Pong" at index 1.
  p.h->key_press(ui::NamedKey::ArrowDown);
  p.h->key_press(ui::NamedKey::Enter);
  ASSERT_EQ(p.gui().calls().size(), 3u);
  EXPECT_EQ(p.gui().calls()[1].id, "fx_delay_type");
  EXPECT_EQ(p.fx().delay.type.value(), 1);
}
