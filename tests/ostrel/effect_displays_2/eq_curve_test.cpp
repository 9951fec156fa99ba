// The EQ display: the axes and grid, the response and its shading, which handles are lit, and the
// handles' gestures through the harness (ties, clamps, gesture order, resets, releases anywhere).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravik/src/effects/eq.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/eq_curve.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/effect_displays/test_support.hpp"

using dravik::ParamMessage;
using editor_support::EditorFixture;
using editor_support::Rgba8;
using editor_support::ViewHarness;
using namespace std::chrono_literals;

namespace {

using Calls = std::vector<std::string>;

// Bounds whose plot is 500 × 200 from (8, 8): 0 dB at y = 108, ±24 dB at the edges.
const ui::Rect kBounds{0, 0, 516, 216};

// Every band off: cuts at the ends of their ranges, no gain.
void flatten(dravik::EqParams& eq) {
  eq.lcut.set_plain(20.0f, 0.0f);
  eq.hcut.set_plain(20000.0f, 0.0f);
  // Shelf and mid frequencies and the mid's Q are left as they were, so those three handles drop
  // to the 0 dB line but keep their x position.
  for (host::FloatParam* g : {&eq.lgain, &eq.mgain, &eq.hgain}) g->set_plain(0.0f, 0.0f);
}

// Inverse of the display's logarithmic axis: u runs from 0 at the plot's left edge to 1 at its
// right, over three decades. For example u = 0 gives 20 Hz, u = 1/3 gives 200 Hz and u = 1 gives
// 20 kHz. Tests use it to turn a column or pointer position into the frequency they expect.
float frequency_at(float u) { return 20.0f * std::pow(1000.0f, u); }

TEST(EqCurveScene, GridLabelsAndAxes) {
  const dravik::EqParams eq(dravik::FxValues{}, std::nullopt);
  const auto s = ostrel::eq_curve_scene(eq, kBounds);
  EXPECT_EQ(s.plot, ui::Rect(8, 8, 500, 200));
  // Each fraction is log10(f / 20) / 3. For 100 Hz that is 0.69897 / 3 = 0.23299, which puts the
  // line at 8 + 0.23299 * 500 = 124.5.
  const float fractions[] = {0.23299f, 0.56632f, 0.89966f};
  const char* names[] = {"100", "1k", "10k"};
  // Labels are looked up by text, so the test does not depend on their order in the scene. A
  // missing label gives null, which is why the callers assert before dereferencing.
  auto find = [&](const std::string& text) -> const ostrel::DisplayLabel* {
    for (const auto& l : s.labels)
      if (l.text == text) return &l;
    return nullptr;
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(s.frequency_lines[i], 8.0f + fractions[i] * 500.0f, 0.005f) << names[i];
    const auto* l = find(names[i]);
    ASSERT_NE(l, nullptr) << names[i];
    EXPECT_EQ(l->at, ui::Point(s.frequency_lines[i], 200.0f)) << "8 px above the plot's bottom";
    EXPECT_EQ(l->align, ui::HAlign::Center);
    EXPECT_EQ(l->colour, ostrel::DISPLAY_LABEL);
  }
  // ±12 dB a quarter of the height from the top and bottom, labelled with their sign 7 px above
  // the line's top edge, 4 px in from the left.
  EXPECT_FLOAT_EQ(s.level_lines[0], 58.0f);
  // The plot spans 48 dB over 200 px, so 12 dB is 50 px: 108 - 50 = 58 for the upper line and 108
  // + 50 = 158 for this one.
  EXPECT_FLOAT_EQ(s.level_lines[1], 158.0f);
  EXPECT_FLOAT_EQ(s.zero_y, 108.0f);
  const auto* plus = find("+12");
  const auto* minus = find("-12");
  ASSERT_NE(plus, nullptr);
  ASSERT_NE(minus, nullptr);
  // The line is centred on y = 58 and one pixel thick, so its top edge is 57.5, and 7 px above
  // that is 50.5. The -12 label follows in the same way from 158.
  EXPECT_EQ(plus->at, ui::Point(12.0f, 50.5f));
  EXPECT_EQ(minus->at, ui::Point(12.0f, 150.5f));
  EXPECT_EQ(plus->align, ui::HAlign::Left);
  // The level axis stops at ±24 dB, the frequency axis at 20 Hz and 20 kHz.
  const ui::Rect& p = s.plot;
  struct Level {
    float db, y;
  };
  // Levels beyond the axis stick to the nearest edge: +30 dB lands on y = 8 just as +24 does, and
  // -90 dB on y = 208.
  for (const Level c : {Level{24, 8}, Level{30, 8}, Level{-24, 208}, Level{-90, 208}, Level{12, 58}, Level{0, 108}})
    EXPECT_FLOAT_EQ(ostrel::eq_level_y(p, c.db), c.y) << c.db;
  struct Freq {
    float hz, x;
  };
  // Frequencies are held in the same way, so 5 Hz maps to the left edge and 40 kHz to the right
  // edge instead of running outside the plot.
  for (const Freq c : {Freq{20, 8}, Freq{5, 8}, Freq{20000, 508}, Freq{40000, 508}})
    EXPECT_FLOAT_EQ(ostrel::eq_frequency_x(p, c.hz), c.x) << c.hz;
}

TEST(EqCurveScene, ResponseAndShade) {
  dravik::EqParams eq(dravik::FxValues{}, std::nullopt);
  flatten(eq);
  auto s = ostrel::eq_curve_scene(eq, kBounds);
  // One point per pixel column. This is an assertion because the checks below index the curve
  // directly, up to column 499.
  ASSERT_EQ(s.curve.size(), 500u);
  for (const ui::Point p : s.curve) EXPECT_FLOAT_EQ(p.y, 108.0f);
  EXPECT_TRUE(s.shade.empty()) << "nothing more than half a pixel off 0 dB";
  EXPECT_FLOAT_EQ(s.curve.front().x, 8.0f);
  // Points sit on the left edge of their column, so the last is 8 + 499 = 507 and not the plot's
  // right edge at 508. Column px therefore stands for the fraction px / 500, which the frequencies
  // below rely on.
  EXPECT_FLOAT_EQ(s.curve.back().x, 507.0f);

  // A +12 dB peak centred on column 283: the curve is 50 px above 0 dB there, shaded down to it.
  eq.mfreq.set_plain(frequency_at(283.0f / 500.0f), 0.0f);
  eq.mgain.set_plain(12.0f, 0.0f);
  // A scene is a snapshot of the parameters, so it has to be computed again after each change.
  s = ostrel::eq_curve_scene(eq, kBounds);
  EXPECT_NEAR(s.curve[283].y, 58.0f, 0.01f);
  // Columns close to 0 dB have no shade rectangle, so an index into the shade is not a column
  // number. The rectangle is found by its x instead: column 283 starts at 8 + 283 = 291, a whole
  // number that a float holds exactly.
  const auto column = std::find_if(s.shade.begin(), s.shade.end(), [](const ui::Rect& r) { return r.x == 291.0f; });
  ASSERT_NE(column, s.shade.end());
  EXPECT_NEAR(column->y, 58.0f, 0.01f);
  // The bottom edge must meet the 0 dB line, so that no gap or overlap shows between the shading
  // and the axis.
  EXPECT_NEAR(column->y + column->height, 108.0f, 1e-4f);
  EXPECT_FLOAT_EQ(column->width, 1.0f);
  // A cut: shaded from 0 dB down to the curve.
  eq.mgain.set_plain(-12.0f, 0.0f);
  s = ostrel::eq_curve_scene(eq, kBounds);
  EXPECT_NEAR(s.curve[283].y, 158.0f, 0.01f);
  // A rectangle's y is its top edge. Below 0 dB the top is the axis and the height reaches down to
  // the curve, the reverse of the boost case.
  for (const ui::Rect& r : s.shade) EXPECT_FLOAT_EQ(r.y, 108.0f);
  // The response is the EQ's own: every column against eq_curve_db at its frequency.
  eq.lcut.set_plain(80.0f, 0.0f);
  eq.hgain.set_plain(7.0f, 0.0f);
  s = ostrel::eq_curve_scene(eq, kBounds);
  // The fields are positional and must match the parameters set so far: low cut, low shelf
  // frequency and gain, mid frequency, gain and Q, high shelf frequency and gain, high cut. The
  // low shelf gain of 0 and the high cut of 20000 are what flatten left behind.
  const dravik::EqSettings values{80.0f, eq.lfreq.value(), 0.0f, eq.mfreq.value(), -12.0f, eq.mq.value(),
                                  eq.hfreq.value(), 7.0f, 20000.0f};
  // A stride of 37 samples columns from 0 to 481, spreading the checks over the axis without
  // testing each column.
  for (size_t px = 0; px < 500; px += 37) {
    const float db = dravik::eq_curve_db(values, frequency_at(static_cast<float>(px) / 500.0f), 48000.0f);
    // The level is clamped before it is scaled, because the drawn curve stops at the plot's edges.
    // A level of +6 dB would give 108 - 6 / 48 * 200 = 83.
    EXPECT_NEAR(s.curve[px].y, 108.0f - std::clamp(db, -24.0f, 24.0f) / 48.0f * 200.0f, 1e-3f) << px;
  }
}

TEST(EqCurveScene, HandlesAndWhichAreLit) {
  dravik::EqParams eq(dravik::FxValues{}, std::nullopt);
  flatten(eq);
  eq.lfreq.set_plain(200.0f, 0.0f);
  eq.lgain.set_plain(6.0f, 0.0f);
  const auto points = ostrel::eq_handle_points(ostrel::eq_plot(kBounds), eq);
  // Handle order is low cut, low shelf, mid, high shelf, high cut. The indices here and in the
  // rest of the tests depend on it.
  EXPECT_EQ(points[0], ui::Point(8.0f, 108.0f)) << "the low cut at 20 Hz: left edge, on 0 dB";
  EXPECT_NEAR(points[1].x, 8.0f + 500.0f / 3.0f, 1e-3f) << "200 Hz is a third of the way";
  // 6 dB / 48 dB * 200 px = 25 px above the 0 dB line.
  EXPECT_FLOAT_EQ(points[1].y, 108.0f - 25.0f);
  EXPECT_NEAR(points[4].x, 508.0f, 1e-4f) << "the high cut at 20 kHz";
  EXPECT_FLOAT_EQ(points[4].y, 108.0f);

  struct Case {
    const char* name;
    size_t handle;
    float value;
    bool lit;
  };
  // A gain band is lit when its gain is more than 0.01 dB away from zero in either direction;
  // exactly 0.01 still counts as off. A cut is lit strictly inside its range and grey at both
  // ends, which is why 1000 Hz is grey for the low cut, as its top, and for the high cut, as its
  // bottom.
  const std::vector<Case> cases = {
      {"gain 0", 2, 0.0f, false},          {"gain 0.01 dB", 2, 0.01f, false}, {"gain -0.01 dB", 1, -0.01f, false},
      {"gain 0.011 dB", 2, 0.011f, true},  {"gain -9 dB", 3, -9.0f, true},    {"low cut off (20 Hz)", 0, 20.0f, false},
      {"low cut 100 Hz", 0, 100.0f, true}, {"low cut at its top", 0, 1000.0f, false},
      {"high cut off (20 kHz)", 4, 20000.0f, false}, {"high cut 5 kHz", 4, 5000.0f, true},
      {"high cut at its bottom", 4, 1000.0f, false},
  };
  for (const auto& c : cases) {
    // Fresh parameters for each case, so that the only band away from flat is the one being
    // tested.
    dravik::EqParams e(dravik::FxValues{}, std::nullopt);
    flatten(e);
    // Indexed by handle, so the order must match the handle points. The cuts are represented by
    // their frequency and the other bands by their gain, so a case's value is in Hz or dB
    // depending on its handle.
    host::FloatParam* params[] = {&e.lcut, &e.lgain, &e.mgain, &e.hgain, &e.hcut};
    params[c.handle]->set_plain(c.value, 0.0f);
    EXPECT_EQ(ostrel::eq_band_active(e, c.handle), c.lit) << c.name;
    // The scene must agree with the predicate, since its flags are a separate result that could
    // drift from it.
    EXPECT_EQ(ostrel::eq_curve_scene(e, kBounds).active[c.handle], c.lit) << c.name;
  }
}

TEST(EqCurveDrag, PointerToFrequencyAndGain) {
  const ui::Rect plot = ostrel::eq_plot(kBounds);
  struct Case {
    ui::Point p;
    float hz, db;
  };
  // Points outside the plot are clamped to its edges on both axes. Inside, (133, 58) is 125 / 500
  // = 0.25 along the axis, so 20 * 1000^0.25 = 112.468 Hz, and 50 px above the centre, so 12 dB.
  const std::vector<Case> cases = {{{8, 8}, 20.0f, 24.0f},          {{-40, -40}, 20.0f, 24.0f},
                                   {{258, 108}, 632.456f, 0.0f},    {{508, 208}, 20000.0f, -24.0f},
                                   {{900, 500}, 20000.0f, -24.0f},  {{133, 58}, 112.468f, 12.0f}};
  for (const auto& c : cases) {
    // The tolerance is relative because the axis is logarithmic: 0.0002 Hz at 20 Hz, but 0.2 Hz at
    // 20 kHz.
    EXPECT_NEAR(ostrel::eq_drag_frequency(plot, c.p), c.hz, c.hz * 1e-5f) << c.p.x;
    EXPECT_NEAR(ostrel::eq_drag_gain(plot, c.p), c.db, 1e-4f) << c.p.y;
  }
}

// --- The display in the editor's harness ------------------------------------------------------------

// One display of 516 × 216 at (40, 60) in a 600 × 320 window (its plot: 500 × 200 from (48, 68)),
// bound to the real EQ parameters and rebuilt after every message. An optional veil (an overlay
// that hides the pointer) covers x ≥ 400.
class EqInEditor : public ::testing::Test {
 protected:
  // Builds the harness, so it must run before handle(), cursor() or any gesture. Tests set their
  // parameters first, so the first view already shows them.
  void open(bool veiled = false) {
    h.emplace(
        [this, veiled] {
          ui::Element<ParamMessage> curve = ui::test_id(
              "eq", ostrel::EqCurve(eq(), ostrel::ACCENT).width(ui::Length::fixed(516)).height(ui::Length::fixed(216)));
          // The padding is given as top, right, bottom, left, which places the display's corner at
          // (40, 60).
          ui::Element<ParamMessage> placed(
              ui::Container<ParamMessage>(std::move(curve)).padding(ui::Padding(60, 0, 0, 40)));
          if (!veiled) return placed;
          return ui::Element<ParamMessage>(test_support::Veil<ParamMessage>(std::move(placed), {400, 0, 200, 320}));
        },
        editor_support::ViewOptions({600, 320}), fx.applier());
  }
  dravik::EqParams& eq() { return fx.params().fx_params.eq; }
  // Worked out from the current parameter values on each call, so the result moves when a drag
  // changes the band. Keep a copy for the original position, and call again for the new one.
  ui::Point handle(size_t i) { return ostrel::eq_handle_points(ostrel::eq_plot(h->bounds("eq")), eq())[i]; }
  Calls calls() { return fx.gui.call_texts(); }
  ui::MouseInteraction cursor() { return h->window().runtime().mouse_interaction(); }

  // Declared before the harness so that it is destroyed after it: the harness's view reads these
  // parameters and its messages are applied through this fixture.
  EditorFixture fx;
  std::optional<ViewHarness<ParamMessage>> h;
};

TEST_F(EqInEditor, LowShelfWinsATieWithTheMid) {
  flatten(eq());
  for (host::FloatParam* f : {&eq().lfreq, &eq().mfreq}) f->set_plain(300.0f, 0.0f);
  for (host::FloatParam* g : {&eq().lgain, &eq().mgain}) g->set_plain(6.0f, 0.0f);
  open();
  EXPECT_EQ(h->bounds("eq"), ui::Rect(40, 60, 516, 216));
  // The tie only exists if both points are exactly equal, so the rest of the test is meaningless
  // without this.
  ASSERT_EQ(handle(1), handle(2));
  // A separate display on the same parameters, used only to ask the hit test directly without
  // sending events.
  const ostrel::EqCurve probe(eq(), ostrel::ACCENT);
  EXPECT_EQ(probe.handle_at(h->bounds("eq"), handle(1)), 1u);
  EXPECT_EQ(probe.handle_at(h->bounds("eq"), handle(1) + ui::Vector{0, 10}), 1u) << "10 px still reaches";
  EXPECT_EQ(probe.handle_at(h->bounds("eq"), handle(1) + ui::Vector{0, 10.01f}), std::nullopt);
  // Pressing 3 px off centre is well within the 10 px reach, so the grab does not depend on
  // hitting the exact point.
  h->press_at(handle(1) + ui::Vector{3, 0});
  h->release();
  // A press and release without movement opens and closes both gestures but sets no value. The
  // absence of any mid parameter shows that the lower index won the tie.
  EXPECT_EQ(calls(), (Calls{"Begin fx_eq_lfreq", "Begin fx_eq_lgain", "End fx_eq_lfreq", "End fx_eq_lgain"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(EqInEditor, DragSetsFrequencyThenGainAndClampsAtTheEdges) {
  flatten(eq());
  eq().lfreq.set_plain(200.0f, 0.0f);
  eq().lgain.set_plain(6.0f, 0.0f);
  open();
  const ui::Point p = handle(1);
  h->press_at(p);
  // x is 0.4 of the way along, 20 * 1000^0.4 = 317 Hz. y is 50 px below the plot's top, a quarter
  // of the 48 dB span down from +24.
  h->move_to({48.0f + 500.0f * 0.4f, 68.0f + 50.0f});  // 317 Hz, +12 dB
  EXPECT_NEAR(eq().lfreq.unmodulated_value(), frequency_at(0.4f), 0.05f);
  EXPECT_NEAR(eq().lgain.unmodulated_value(), 12.0f, 1e-4f);
  h->move_to({0, 319});  // left of and below the plot: 20 Hz and −24 dB, held by the ranges
  // The axis is wider than the parameters: the pointer asks for 20 Hz and -24 dB, but the shelf's
  // own ranges stop at 30 Hz and -18 dB.
  EXPECT_EQ(eq().lfreq.unmodulated_value(), 30.0f);
  EXPECT_EQ(eq().lgain.unmodulated_value(), -18.0f);
  const size_t before = calls().size();
  // Still outside the plot on both axes, so it resolves to the same clamped values, and unchanged
  // values must not be sent again.
  h->move_to({2, 318});
  EXPECT_EQ(calls().size(), before) << "nothing changes beyond the edges";
  h->release();
  const Calls c = calls();
  // Two Begins, two Sets for each of the two moves that changed something, and two Ends. Asserted
  // because the checks below index into the list.
  ASSERT_EQ(c.size(), 8u) << testing::PrintToString(c);
  EXPECT_EQ(c[0], "Begin fx_eq_lfreq");
  EXPECT_EQ(c[1], "Begin fx_eq_lgain");
  EXPECT_TRUE(c[2].starts_with("Set fx_eq_lfreq"));
  EXPECT_TRUE(c[3].starts_with("Set fx_eq_lgain"));
  EXPECT_TRUE(c[4].starts_with("Set fx_eq_lfreq"));
  EXPECT_TRUE(c[5].starts_with("Set fx_eq_lgain"));
  EXPECT_EQ(c[6], "End fx_eq_lfreq");
  EXPECT_EQ(c[7], "End fx_eq_lgain");
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(EqInEditor, GreyLowCutAtTwentyHertzIsStillGrabbed) {
  flatten(eq());
  open();
  const ui::Point p = handle(0);
  EXPECT_EQ(p, ui::Point(48, 168));
  // Pixels come from the last rendered frame, so a render is needed before reading them, and again
  // after the drag below.
  h->render();
  EXPECT_TRUE(editor_support::near(h->pixel_at(p), editor_support::rgba8(0.2275f, 0.2471f, 0.2745f))) << "grey";
  h->press_at(p);
  h->move_to({48.0f + 250.0f, 40});  // the middle of the axis; the y does not matter
  EXPECT_NEAR(eq().lcut.unmodulated_value(), 632.456f, 0.05f);
  h->render();
  // The handle has moved with the drag, so its position is asked for again instead of reusing p.
  EXPECT_TRUE(editor_support::near(h->pixel_at(handle(0)), editor_support::rgba8(1.0f, 0.5412f, 0.2392f))) << "lit";
  h->move_to({-30, 40});
  EXPECT_EQ(eq().lcut.unmodulated_value(), 20.0f);
  h->release();
  EXPECT_EQ(calls().front(), "Begin fx_eq_lcut");
  EXPECT_EQ(calls().back(), "End fx_eq_lcut");
  for (const auto& call : fx.gui.calls()) EXPECT_EQ(call.id, "fx_eq_lcut") << "a cut has no gain";
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(EqInEditor, DoubleClickResetsFrequencyThenGain) {
  flatten(eq());
  eq().hfreq.set_plain(3000.0f, 0.0f);
  eq().hgain.set_plain(-9.0f, 0.0f);
  open();
  const ui::Point p = handle(3);
  h->double_click(p);
  using K = editor_support::GestureCall::Kind;
  // The first click is an ordinary grab, giving the four interleaved calls with no Set. The second
  // click resets: each parameter gets its own complete Begin, Set, End, with frequency finished
  // before gain begins.
  const std::vector<std::pair<K, std::string>> expected = {
      {K::Begin, "fx_eq_hfreq"}, {K::Begin, "fx_eq_hgain"}, {K::End, "fx_eq_hfreq"}, {K::End, "fx_eq_hgain"},
      {K::Begin, "fx_eq_hfreq"}, {K::Set, "fx_eq_hfreq"},   {K::End, "fx_eq_hfreq"},
      {K::Begin, "fx_eq_hgain"}, {K::Set, "fx_eq_hgain"},   {K::End, "fx_eq_hgain"}};
  const auto& c = fx.gui.calls();
  ASSERT_EQ(c.size(), expected.size()) << testing::PrintToString(calls());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(c[i].kind, expected[i].first) << i;
    EXPECT_EQ(c[i].id, expected[i].second) << i;
  }
  EXPECT_NEAR(eq().hfreq.unmodulated_value(), 6000.0f, 0.01f);
  EXPECT_EQ(eq().hgain.unmodulated_value(), 0.0f);
  // No drag came of it.
  fx.gui.clear();
  // Moving well away with no button held would send Sets if the reset had left a drag open.
  h->move_to({p.x - 80, p.y + 40});
  EXPECT_TRUE(calls().empty());
  // A cut handle resets only its frequency.
  eq().hcut.set_plain(4000.0f, 0.0f);
  // The high cut was changed directly and not through a message, so nothing has rebuilt the view
  // yet.
  h->rebuild();
  // Lets time pass so that the coming clicks are not counted together with the earlier double
  // click.
  h->advance(1s);
  h->double_click(handle(4));
  // The value in the text is normalised: 1 is the top of the range, 20 kHz, where the high cut is
  // off.
  EXPECT_EQ(calls(), (Calls{"Begin fx_eq_hcut", "End fx_eq_hcut", "Begin fx_eq_hcut", "Set fx_eq_hcut 1",
                            "End fx_eq_hcut"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(EqInEditor, HoverPublishesNothingAndAStrayReleaseNothing) {
  flatten(eq());
  eq().mgain.set_plain(4.0f, 0.0f);
  open();
  const ui::Point p = handle(2);
  // 20 px is beyond the 10 px reach, so the display leaves the cursor to whatever surrounds it;
  // the 6 px offset below is within reach.
  h->move_to(p + ui::Vector{20, 0});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
  h->move_to(p + ui::Vector{6, 0});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grab);
  h->move_to(p);
  h->release();
  // The display ends at y = 60 + 216 = 276, so this press misses it.
  h->press_at({300, 290});  // below the display, on nothing
  h->release();
  EXPECT_TRUE(calls().empty());
  h->press_at(p);
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grabbing);
  h->release();
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grab);
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(EqInEditor, DragEndsOnAReleaseOverAnOverlayOrOutsideTheWindow) {
  flatten(eq());
  eq().mgain.set_plain(4.0f, 0.0f);
  eq().mfreq.set_plain(500.0f, 0.0f);
  open(/*veiled=*/true);
  ui::Point p = handle(2);
  // The veil starts at x = 400 and a handle reaches 10 px, so below 390 the whole grab area is
  // uncovered. At 500 Hz the handle is at about x = 281.
  ASSERT_LT(p.x, 390.0f);
  h->press_at(p);
  h->move_to({p.x + 30, p.y});
  h->move_to({450, p.y});  // under the veil: the display sees no pointer
  // Counted after the move under the veil, so the check on the release holds whether or not that
  // move sent anything.
  const size_t dragged = calls().size();
  h->release();
  ASSERT_EQ(calls().size(), dragged + 2);
  EXPECT_EQ(calls()[dragged], "End fx_eq_mfreq");
  EXPECT_EQ(calls()[dragged + 1], "End fx_eq_mgain");
  h->move_to(handle(2));
  EXPECT_EQ(calls().size(), dragged + 2) << "nothing left open";

  // The first drag moved the band, so the second has to grab it at its new place.
  p = handle(2);
  h->press_at(p);
  h->move_to({p.x, p.y + 20});
  // The pointer leaves the window with the button still down, and the release arrives afterwards.
  // The drag must end even though no position is available.
  h->leave();
  h->release();
  EXPECT_EQ(calls().back(), "End fx_eq_mgain");
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(EqInEditor, HandleRadiiWithoutARing) {
  flatten(eq());
  eq().mgain.set_plain(10.0f, 0.0f);
  open();
  const ui::Point p = handle(2);
  const Rgba8 accent = editor_support::rgba8(1.0f, 0.5412f, 0.2392f);
  // Tests a pixel at a horizontal offset from the centre against the accent, with a tolerance of
  // 16 to absorb antialiasing. It reads the latest frame, so the same call gives different answers
  // before and after a hover.
  auto lit = [&](float dx) { return editor_support::near(h->pixel_at({p.x + dx, p.y - 0.5f}), accent, 16); };
  // Beside the handle, away from the curve (the curve runs level through a peak's centre).
  h->move_to({300, 300});
  h->render();
  // 3.5 lies inside the idle radius of 4.5, while 5.5 on the other side lies outside it.
  EXPECT_TRUE(lit(3.5f)) << "radius 4.5";
  EXPECT_FALSE(lit(-5.5f));
  const Rgba8 ring_place_idle = h->pixel_at({p.x, p.y + 11.0f});
  h->move_to(p + ui::Vector{2, 2});
  h->render();
  // An offset of 5 is outside the idle radius but inside the hovered one, so this pixel tells the
  // two sizes apart. The -7 check below bounds the growth from above.
  EXPECT_TRUE(lit(-5.0f)) << "radius 6 while hovered";
  // Compared with the idle frame instead of a fixed colour, so only a change caused by hovering
  // fails it.
  EXPECT_EQ(h->pixel_at({p.x, p.y + 11.0f}), ring_place_idle) << "no ring";
  EXPECT_FALSE(lit(-7.0f));
}

// A display that leaves the view (page rebuilt, window closed) in the middle of a drag sends the
// drag's Ends to its sink; after a release there is nothing left to end.
TEST(EqCurveGone, DragOpenWhenTheDisplayGoesAwayEndsThroughTheSink) {
  struct Case {
    const char* what;
    bool released, close_window;
  };
  for (const Case c : {Case{"page rebuilt", false, false}, Case{"window closed", false, true},
                       Case{"after the release", true, false}}) {
    EditorFixture fx;
    dravik::EqParams& eq = fx.params().fx_params.eq;
    eq.lgain.set_plain(6.0f, 0.0f);
    // Held by pointer so that the harness can be destroyed before the recorded calls are examined,
    // while the fixture outlives it.
    auto h = std::make_unique<ViewHarness<ParamMessage>>(
        [&] {
          return ui::Element<ParamMessage>(
              ostrel::EqCurve(eq, ostrel::ACCENT).end_when_gone([&](const ParamMessage& m) { fx.gui.apply(m); }));
        },
        editor_support::ViewOptions({516, 216}), fx.applier());
    // The display fills the 516 by 216 window, so kBounds describes it without asking the harness.
    const ui::Point p = ostrel::eq_handle_points(ostrel::eq_plot(kBounds), eq)[1];
    h->press_at(p);
    h->move_to({p.x + 30, p.y + 20});
    if (c.released) h->release();
    // Replacing the view removes the display while the window stays open. The window-closed case
    // skips this, so there the display goes away only with the harness.
    if (!c.close_window) h->set_view([] { return ui::Element<ParamMessage>(ui::Space::with_width(ui::Length::fixed(10))); });
    h.reset();
    const Calls calls = fx.gui.call_texts();
    // Two Begins and two Ends at the least, which also keeps the end() - 2 below within the list.
    ASSERT_GE(calls.size(), 4u) << c.what;
    EXPECT_EQ(Calls(calls.end() - 2, calls.end()), (Calls{"End fx_eq_lfreq", "End fx_eq_lgain"})) << c.what;
    // In the released case this is what catches a second pair of Ends, since the last two calls
    // would look the same.
    EXPECT_TRUE(fx.gui.gestures_balanced()) << c.what;
  }
}

// Three settings: the defaults with a mid boost; shelves, a high cut and the mid hovered; every
// band off (all handles grey, the curve flat).
class EqGallery : public ::testing::TestWithParam<float> {};

TEST_P(EqGallery, Settings) {
  std::unique_ptr<dravik::EqParams> eqs[3];
  // These outlive the harness below, whose view refers to them each time it is built.
  for (auto& e : eqs) e = std::make_unique<dravik::EqParams>(dravik::FxValues{}, std::nullopt);
  eqs[0]->mgain.set_plain(6.0f, 0.0f);
  eqs[0]->mq.set_plain(2.0f, 0.0f);
  eqs[1]->lfreq.set_plain(150.0f, 0.0f);
  eqs[1]->lgain.set_plain(9.0f, 0.0f);
  eqs[1]->mfreq.set_plain(800.0f, 0.0f);
  eqs[1]->mgain.set_plain(-5.0f, 0.0f);
  eqs[1]->hfreq.set_plain(5000.0f, 0.0f);
  eqs[1]->hgain.set_plain(-6.0f, 0.0f);
  eqs[1]->hcut.set_plain(12000.0f, 0.0f);
  flatten(*eqs[2]);
  auto sized = [](dravik::EqParams& e, float w, float h) {
    return ui::Element<ParamMessage>(ostrel::EqCurve(e, ostrel::ACCENT).width(ui::Length::fixed(w)).height(ui::Length::fixed(h)));
  };
  ViewHarness<ParamMessage> h(
      [&] { return test_support::gallery_of_three(sized(*eqs[0], 380, 200), sized(*eqs[1], 380, 200), sized(*eqs[2], 380, 160)); },
      editor_support::ViewOptions(test_support::kGallerySize, GetParam()));
  // The second display sits at (404, 12): its mid handle, hovered.
  const ui::Point mid = ostrel::eq_handle_points(ostrel::eq_plot({404, 12, 380, 200}), *eqs[1])[2];
  // A small offset keeps the pointer within the handle's reach, so the picture shows it in its
  // hovered size.
  h.move_to(mid + ui::Vector{2, -1});
  // Each scale has its own reference picture, because text and edges are rasterised differently at
  // 1.75.
  EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, GetParam() == 1.0f ? "eq_curve_1" : "eq_curve_1.75"));
  // Hovering changes only the drawing, so no parameter message may come of it.
  EXPECT_TRUE(h.messages().empty());
}

// GoogleTest allows only letters, digits and underscores in these names, so 1.75 is written as
// x1_75.
INSTANTIATE_TEST_SUITE_P(Scales, EqGallery, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1" : "x1_75"; });

}  // namespace
