// The effect panels: each effect's row of controls (count, order, labels, ring or plain, bipolar),
// the row's spread, the display's size beside the pad, what the displays are given, and that every
// drag on a panel closes its gesture, also when the panel goes away in the middle of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ostrel/src/widgets/delay_taps.hpp"
#include "ostrel/src/widgets/reverb_echo.hpp"
#include "tests/ostrel/fx_panels/fx_page_fixture.hpp"

using namespace fx_page_test;
using dravik::FxKind;
using ostrel::PanelControlKind;

namespace {

// One effect's expected row. The test compares both vectors whole with what fx_panel_controls
// returns, so a missing, extra or swapped control fails.
struct Expected {
  FxKind kind;
  std::vector<std::string> labels;  // knobs, rate controls and pickers by label; others by their options
  std::vector<uint8_t> rings;       // the FX modulation index of each ring knob or rate control, in order
};

// Turns a control into one comparable string, chosen by its kind. A Segmented control is named by
// its options joined with bars, so LP, HP, BP and Notch give "LP|HP|BP|Notch". A Shape control
// gives the fixed text "~shape", which checks its place in the row but not its wording.
std::string label_of(const ostrel::PanelControl& c) {
  switch (c.row.kind) {
    case PanelControlKind::Segmented: {
      std::string out;
      // The separator depends on out still being empty, which keeps a bar from appearing before
      // the first option.
      for (const std::string& o : c.option_texts()) out += (out.empty() ? "" : "|") + o;
      return out;
    }
    case PanelControlKind::Shape: return "~shape";
    default: return std::string(c.row.label);
  }
}

const std::vector<Expected>& expected_panels() {
  // Built once at the first call and then shared, so the returned reference stays valid between
  // tests. The ring numbers run on from effect to effect but skip 2, 5, 8, 12, 15 and 18; a panel
  // ring carrying one of those fails the comparison. Rotary's empty list demands that none of its
  // knobs has a ring.
  static const std::vector<Expected> rows{
      {FxKind::Filter, {"LP|HP|BP|Notch", "Cutoff", "Resonance"}, {0, 1}},
      {FxKind::Distortion,
       {"Drive", "Tone", "Soft|Hard|Fold", "Bias", "Low cut", "Presence", "Crossover", "Low keep"},
       {3, 4}},
      {FxKind::Chorus,
       {"Rate", "Depth", "Time", "1|2|3|4", "Spread", "~shape", "Phase", "Tone", "Drift"},
       {6, 7}},
      {FxKind::Flanger, {"Rate", "Depth", "Time", "Feedback", "~shape", "Phase", "Damp"}, {9, 10, 11}},
      {FxKind::Delay, {"Model", "Time", "Feedback", "Low Cut", "High Cut"}, {13, 14}},
      {FxKind::Reverb, {"Model", "Size", "Damping", "Width", "Pre-delay"}, {16, 17}},
      {FxKind::Eq,
       {"Low cut", "Low", "Low gain", "Mid", "Mid gain", "Q", "High", "High gain", "High cut"},
       {19, 20, 21, 22}},
      {FxKind::Rotary, {"Stop|Slow|Fast", "Run|Brake", "Distance", "Spread", "Balance"}, {}},
  };
  return rows;
}

}  // namespace

TEST(FxPanel, EachEffectHasItsControlsInOrderWithTheirLabelsAndRings) {
  FxPage p;
  for (const Expected& e : expected_panels()) {
    SCOPED_TRACE(static_cast<int>(e.kind));
    const std::vector<ostrel::PanelControl> controls = ostrel::fx_panel_controls(p.fx(), e.kind);
    std::vector<std::string> labels;
    std::vector<uint8_t> rings;
    for (const ostrel::PanelControl& c : controls) {
      labels.push_back(label_of(c));
      // Rings are collected from Knob and Rate controls alone. A picker or switch that carried a
      // modulation index would be passed over here, and a knob marked kNoFxModTarget is a plain
      // one.
      const bool float_knob = c.row.kind == PanelControlKind::Knob || c.row.kind == PanelControlKind::Rate;
      if (float_knob && c.mod_target != dravik::kNoFxModTarget) rings.push_back(c.mod_target);
      // Kinds other than Knob, Rate among them, must not be marked bipolar.
      if (c.row.kind != PanelControlKind::Knob) {
        EXPECT_FALSE(c.row.bipolar);
      }
    }
    EXPECT_EQ(labels, e.labels);
    EXPECT_EQ(rings, e.rings);

    // The page shows exactly that many controls, left to right.
    p.select(e.kind);
    std::vector<ui::Rect> shown;
    // The ids count up from 0 without gaps, so the loop needs no limit and stops at the first id
    // that has no bounds. A control with a skipped number would go unseen and show up as a wrong
    // count below.
    for (std::size_t i = 0;; ++i) {
      const auto r = p.h->bounds_of("fx_control_" + std::to_string(i));
      if (!r) break;
      shown.push_back(*r);
    }
    ASSERT_EQ(shown.size(), e.labels.size());
    // The comparison is strict, so neighbours must have space between them and not merely touch.
    // Starting at 1 keeps shown[i - 1] in range, even for an empty row.
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i].x, shown[i - 1].right());
  }
}

TEST(FxPanel, OnlyFlangerFeedbackAndRotaryBalanceAreBipolar) {
  // Effects are walked by number and their controls in row order, so the expected list is ordered
  // too: Flanger, effect 3, comes before Rotary, effect 7. The parameter name is collected instead
  // of the label because "Feedback" labels a control on both the Flanger and the Delay panel.
  FxPage p;
  std::vector<std::string> bipolar;
  for (uint8_t k = 0; k < dravik::kFxCount; ++k)
    for (const ostrel::PanelControl& c : ostrel::fx_panel_controls(p.fx(), static_cast<FxKind>(k)))
      if (c.row.bipolar) bipolar.push_back(std::string(c.row.parameter));
  EXPECT_EQ(bipolar, (std::vector<std::string>{"Flanger Feedback", "Rotary Balance"}));
}

TEST(FxPanel, NoPanelControlsTheMixOrTheOnSwitch) {
  FxPage p;
  for (uint8_t k = 0; k < dravik::kFxCount; ++k) {
    const auto kind = static_cast<FxKind>(k);
    for (const ostrel::PanelControl& c : ostrel::fx_panel_controls(p.fx(), kind)) {
      // The parameter handles are compared, not the labels, so a mix control under another label
      // would still be caught.
      EXPECT_NE(c.param, host::ParamHandle(ostrel::fx_mix_param(p.fx(), kind))) << c.row.parameter;
      EXPECT_NE(c.param, host::ParamHandle(p.fx().on(kind))) << c.row.parameter;
    }
  }
}

TEST(FxPanel, FilterControlsSpreadOneTwoTwoOneBesideA280Pad) {
  for (const float scale : {1.0f, 1.75f}) {
    SCOPED_TRACE(scale);
    FxPage p(scale);
    p.select(FxKind::Filter);
    const ui::Rect row = p.h->bounds("fx_controls");
    const ui::Rect c0 = p.h->bounds("fx_control_0"), c1 = p.h->bounds("fx_control_1"),
                   c2 = p.h->bounds("fx_control_2");
    // One share of the free width, measured at the left edge instead of computed from the control
    // widths. The row divides its free space into six shares, 1 + 2 + 2 + 1: with a unit of 30 the
    // gaps are 30, 60, 60 and 30. The lower limit matters because a unit of 0 would let a row
    // without gaps pass the checks that follow.
    const float unit = c0.x - row.x;
    EXPECT_GT(unit, 20.0f);
    EXPECT_NEAR(c1.x - c0.right(), 2 * unit, 1.0f);
    EXPECT_NEAR(c2.x - c1.right(), 2 * unit, 1.0f);
    EXPECT_NEAR(row.right() - c2.right(), unit, 1.0f);
    // The literal sizes here hold at both scales, while the gaps below grow with the scale: 12
    // becomes 21 at 1.75.
    EXPECT_EQ(c0.width, 180.0f) << "the mode switch";
    EXPECT_EQ(c0.height, 28.0f + 20.0f) << "28 high with 10 above and below";

    const ui::Rect column = p.h->bounds("fx_pad_column");
    const ui::Rect display = p.h->bounds("fx_display");
    const ui::Rect panel = p.h->bounds("fx_panel");
    EXPECT_EQ(column.width, 280.0f);
    EXPECT_FLOAT_EQ(column.right(), panel.right());
    EXPECT_FLOAT_EQ(column.x - display.right(), std::round(12.0f * scale)) << "the display takes the rest";
    EXPECT_FLOAT_EQ(display.x, panel.x);
    EXPECT_FLOAT_EQ(row.y - p.h->bounds("fx_display_row").bottom(), std::round(12.0f * scale));
    EXPECT_FLOAT_EQ(row.bottom(), panel.bottom()) << "the display row takes what the controls leave";
  }
}

// The pad is square at every size, side min(280, the room its box gets), centred in the box; the
// pickers and the hint keep their places and never reach the controls. A diagonal drag therefore
// moves both targets alike.
TEST(FxPanel, PadIsSquareAndCentredInItsBoxAndBothAxesMoveAlike) {
  for (const float scale : {1.0f, 1.75f}) {
    SCOPED_TRACE(scale);
    FxPage p(scale);
    p.select(FxKind::Filter);
    const ui::Rect pad = p.h->bounds("fx_pad");
    const ui::Rect box = p.h->bounds("fx_pad_box");
    // Rounded to whole pixels: 6 at scale 1, and 10.5 rounds up to 11 at scale 1.75.
    const float gap = std::round(6.0f * scale);
    // The box keeps its full width when its height limits the pad. With a box 200 high the pad
    // would be 200 square, with 40 free on its left and right.
    EXPECT_EQ(box.width, 280.0f);
    EXPECT_EQ(pad.width, pad.height);
    EXPECT_EQ(pad.width, std::min(280.0f, box.height));
    EXPECT_FLOAT_EQ(pad.center().x, box.center().x);
    EXPECT_FLOAT_EQ(pad.center().y, box.center().y);
    if (scale == 1.75f) EXPECT_EQ(pad.width, 280.0f) << "the row has room";
    else EXPECT_GT(pad.width, 150.0f);
    EXPECT_FLOAT_EQ(box.y, p.h->bounds("fx_picker_y").bottom() + gap);
    EXPECT_FLOAT_EQ(p.h->bounds("fx_picker_x").y, box.bottom() + gap);
    EXPECT_LE(p.h->bounds("fx_pad_hint").bottom(), p.h->bounds("fx_display_row").bottom() + 0.01f);

    // From the centre a quarter of the pad area right and a quarter up: both targets at 0.75.
    const std::vector<dravik::FxPadTarget> targets = dravik::fx_pad_targets(p.fx(), FxKind::Filter);
    // The axes are indices into targets, telling which parameter the pad's x and y drive. The
    // parameters are read through these pointers after the drag, so the list can be fetched before
    // it.
    const auto [x, y] = dravik::fx_pad_axes(p.fx(), FxKind::Filter);
    // The value range covers the pad's width less 32. On a 280 pad that leaves 248, so a quarter
    // is 62 pixels and moves a target from 0.5 at the centre to 0.75. Up is a smaller y, hence the
    // minus sign in the drag's end point.
    const float quarter = (pad.width - 32.0f) / 4.0f;
    p.h->drag(pad.center(), {pad.center().x + quarter, pad.center().y - quarter});
    EXPECT_NEAR(targets[x].param->unmodulated_normalized(), 0.75f, 0.01f);
    EXPECT_NEAR(targets[y].param->unmodulated_normalized(), 0.75f, 0.01f);
  }
  FxPage p(1.0f);
  EXPECT_EQ(p.h->texts_in("fx_pad_hint"),
            (std::vector<std::string>{"Shift fine \u00B7 double-click reset \u00B7 wheel mix"}));
}

TEST(FxPanel, DisplayValueIsTheModulatedOneOnlyWithARoute) {
  FxPage p;
  host::FloatParam& cutoff = p.fx().filter.cutoff;
  mod_test::set_plain(cutoff, 1000.0f);
  // Made before the route and the offset exist and used again after them, so the test also relies
  // on it seeing later changes to the modulation.
  const ostrel::ModulatedFxControl modulated = ostrel::make_modulated_fx_control(p.m.state, p.m.slots(), p.fx());
  EXPECT_FLOAT_EQ(ostrel::display_value(cutoff, 0, modulated), cutoff.value()) << "no route: the plain value";

  // The route only opens the way for modulation. Its depth of 0.5 does not enter the expected
  // value, which is the knob's own normalized position plus the offset of 0.1, converted to a
  // plain value.
  p.m.route(0, {mod_test::kLfo1, static_cast<uint8_t>(dravik::kFirstFxDestination + 0), 0.5f});
  p.m.offset(dravik::kFirstFxDestination + 0, 0.1f);
  const float expected = cutoff.preview_plain(cutoff.unmodulated_normalized() + 0.1f);
  EXPECT_FLOAT_EQ(ostrel::display_value(cutoff, 0, modulated), expected);
  // Guards against an offset without effect, which would make the modulated and the plain value
  // equal and the check above meaningless.
  EXPECT_GT(expected, 1000.0f);
  EXPECT_FLOAT_EQ(ostrel::display_value(cutoff, dravik::kNoFxModTarget, modulated), cutoff.value())
      << "a field without a modulation index never reads the route";
}

TEST(FxPanel, SyncedChorusRunsItsDisplayAtTheDivisionsRateAt120) {
  FxPage p;
  dravik::ChorusParams& c = p.fx().chorus;
  mod_test::set_plain(c.rate, 3.3f);
  const ostrel::ModulatedFxControl modulated = ostrel::make_modulated_fx_control(p.m.state, p.m.slots(), p.fx());
  // Route and offset stay in place for the whole test, so the synced readings below also show that
  // neither the 3.3 knob value nor its modulation reaches a synced display.
  p.m.route(0, {mod_test::kLfo1, static_cast<uint8_t>(dravik::kFirstFxDestination + 6), 0.5f});
  p.m.offset(dravik::kFirstFxDestination + 6, 0.2f);
  EXPECT_NE(ostrel::display_rate(c.rate, c.sync, 6, modulated), 2.0f) << "free: the modulated rate";
  // At 120 beats per minute a quarter note lasts 0.5 s, which is 2 cycles a second. A 1/32 note is
  // an eighth of that, 0.0625 s, which gives the 16 expected further down.
  mod_test::set_enum(c.sync, 5);  // "1/4"
  EXPECT_FLOAT_EQ(ostrel::display_rate(c.rate, c.sync, 6, modulated), 2.0f);
  mod_test::set_enum(c.sync, 12);  // "1/32"
  EXPECT_FLOAT_EQ(ostrel::display_rate(c.rate, c.sync, 6, modulated), 16.0f);
}

TEST(FxPanel, EveryDragOnEveryPanelClosesItsGesture) {
  for (uint8_t k = 0; k < dravik::kFxCount; ++k) {
    SCOPED_TRACE(static_cast<int>(k));
    // A new page for each effect, so the calls checked at the end come from this panel's drags
    // alone.
    FxPage p;
    p.select(static_cast<FxKind>(k));
    for (std::size_t i = 0;; ++i) {
      const auto r = p.h->bounds_of("fx_control_" + std::to_string(i));
      if (!r) break;
      // The same offset from the top left corner serves every kind of control, and the drag goes
      // 30 up from there.
      const ui::Point from{r->x + 28.0f, r->y + 22.0f};
      p.h->drag(from, {from.x, from.y - 30.0f});
    }
    const ui::Rect pad = p.h->bounds("fx_pad");
    p.h->drag(pad.center(), {pad.x + 40.0f, pad.y + 40.0f});
    const ui::Rect display = p.h->bounds("fx_display");
    p.h->drag(display.center(), {display.x + 30.0f, display.y + 30.0f});
    // An empty call list counts as balanced, so without this check a page whose drags reached
    // nothing would pass.
    EXPECT_FALSE(p.gui().calls().empty());
    EXPECT_TRUE(p.gui().gestures_balanced());
  }
}

TEST(FxPanel, ADragOpenWhenThePanelChangesStillEndsOnce) {
  // The Size knob and the pad meet a widget of their own kind in the Filter panel (they end on
  // the release); the pre-delay handle's display is replaced by the filter's (its End goes
  // through the sink at once).
  FxPage p;
  p.select(FxKind::Reverb);
  const ui::Rect size_knob = p.h->bounds("fx_control_1");
  const ui::Rect pad = p.h->bounds("fx_pad");
  const ostrel::ReverbEchoLayout echo = ostrel::reverb_echo_layout(p.h->bounds("fx_display"));
  // The handle's place comes from the layout function and the current pre-delay. It is computed
  // once before the loop, so it holds only while the two earlier drags leave the pre-delay as it
  // was.
  const ui::Point handle{ostrel::reverb_echo_time_x(echo, p.fx().reverb.pre.value()), echo.centre_y};
  for (const ui::Point at : {ui::Point{size_knob.x + 28.0f, size_knob.y + 22.0f}, pad.center(), handle}) {
    SCOPED_TRACE(at.x);
    // Each pass starts with an empty record, so an unfinished gesture is charged to the drag that
    // left it open.
    p.gui().clear();
    p.h->press_at(at);
    p.h->move_to({at.x + 10.0f, at.y - 20.0f});
    // The gesture must be open before the panel changes; otherwise the balance below would prove
    // nothing.
    ASSERT_FALSE(p.gui().calls().empty());
    p.select(FxKind::Filter);  // the Reverb panel leaves the view mid-drag
    // Movement with the button still down after the switch, followed by the release: neither may
    // leave a gesture open or end one twice.
    p.h->move_to({at.x + 20.0f, at.y - 30.0f});
    p.h->release();
    EXPECT_TRUE(p.gui().gestures_balanced());
    // Brings the Reverb panel back, since the next press point was measured on it.
    p.select(FxKind::Reverb);
  }
}

TEST(FxPanel, SyncedDelayShowsTheDivisionsTimeAndItsEchoCannotBeDragged) {
  FxPage p;
  dravik::DelayParams& d = p.fx().delay;
  mod_test::set_plain(d.time, 0.3f);
  mod_test::set_plain(d.fb, 0.5f);
  p.select(FxKind::Delay);
  const ui::Rect display = p.h->bounds("fx_display");
  // Where the display puts the echo point for a time (s), as the panel builds it while free.
  const auto echo_at = [&](float time) {
    const ostrel::DelayTaps taps(&d.time, d.fb, &d.lcut, d.hcut, ostrel::ACCENT, time, d.fb.value());
    const ostrel::DelayTapsValues values = taps.values();
    return ostrel::delay_handle_points(ostrel::delay_taps_layout(values, display), values).front();
  };
  // Looks for the id on a Begin, a Set or an End alike, so even a gesture that changed no value
  // counts as touching the parameter.
  const auto touched = [&](const std::string& id) {
    for (const auto& c : p.gui().calls())
      if (c.id == id) return true;
    return false;
  };

  ui::Point echo = echo_at(0.3f);
  p.h->drag(echo, {echo.x + 30.0f, echo.y + 10.0f});
  EXPECT_TRUE(touched("fx_delay_time")) << "free, the echo point drags the time";
  EXPECT_TRUE(p.gui().gestures_balanced());

  // The free drag has already recorded fx_delay_time; left in the list, it would make the checks
  // for an untouched time fail.
  p.gui().clear();
  mod_test::set_enum(d.sync, 5);  // "1/4": 0.5 s at 120 beats per minute
  // The division was set on the parameter directly, so the page has to be built again before its
  // display is synced.
  p.h->rebuild();
  const ostrel::ModulatedFxControl modulated = ostrel::make_modulated_fx_control(p.m.state, p.m.slots(), p.fx());
  EXPECT_FLOAT_EQ(ostrel::display_delay_time(p.fx(), modulated), 0.5f);
  // Aims at where the synced echo is drawn, 0.5 s, and not at the knob's time. A press elsewhere
  // could leave both parameters alone merely by missing the point.
  echo = echo_at(0.5f);
  p.h->drag(echo, {echo.x + 30.0f, echo.y + 10.0f});
  EXPECT_FALSE(touched("fx_delay_time"));
  EXPECT_FALSE(touched("fx_delay_fb"));
  EXPECT_TRUE(p.gui().gestures_balanced());
}
