// The segmented control: sizes and cells as numbers, the hit test, which option is current and
// selected for enumerated, on/off and integer parameters, what a press publishes (the option read
// from the modulated value, the Set decided on the unmodulated one), hover, capture and cursor.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel/src/widgets/segmented.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace {

using editor_support::EditorFixture;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::Segmented;
using ostrel::SegmentedLayout;
using Strings = std::vector<std::string>;

// The control's ParamMessages, or the probe's report of input nothing captured.
using Msg = std::variant<dravik::ParamMessage, std::string>;
constexpr const char* kUncaptured = "uncaptured press";

std::vector<ostrel::SegmentOption> labels(std::initializer_list<const char*> names) {
  std::vector<ostrel::SegmentOption> out;
  for (const char* n : names) out.push_back(ostrel::text_option(n));
  return out;
}

constexpr ui::Point kOrigin{10, 10};  // the control's top-left corner in the window

// One control at kOrigin in a 400 × 200 window, then the probe.
struct SegHarness {
  using Make = std::function<Segmented(tolvar::TolvarParams&)>;
  // Parameter messages are applied to the recording `fx.gui`, where the tests read them as Begin,
  // Set and End texts. The probe's strings are not applied and are only found in h.messages().
  explicit SegHarness(Make make)
      : make_(std::move(make)),
        h([this] { return view(); }, ViewOptions{{400, 200}},
          [this](const Msg& m) {
            if (const auto* p = std::get_if<dravik::ParamMessage>(&m)) fx.gui.apply(*p);
          }) {}

  // Both children must speak one message type, so the control's messages are wrapped in Msg. The
  // probe comes after the control in the row and reports a press that the control did not capture.
  // The padding puts the control's corner at kOrigin.
  ui::Element<Msg> view() {
    ui::Element<Msg> seg = ui::Element<dravik::ParamMessage>(make_(fx.params())).map([](dravik::ParamMessage m) {
      return Msg(m);
    });
    return ui::Row<Msg>().padding(ui::Padding(kOrigin.y, 0, 0, kOrigin.x)).push(ui::test_id("seg", std::move(seg))).push(editor_support::UncapturedProbe<Msg>());
  }
  // Replaces the control but keeps the harness, so the pointer's position and the widget's state
  // carry over to the new one. The tests of the cursor and the hover rely on this.
  void set_make(Make make) {
    make_ = std::move(make);
    h.rebuild();
  }
  // The centre of option i's cell.
  ui::Point centre_of(uint64_t i) { return make_(fx.params()).cell(h.bounds("seg"), i).center(); }
  // Looks through all messages gathered so far, so a test that asks twice must call
  // take_messages() in between or it finds the earlier report again.
  bool uncaptured() {
    for (const Msg& m : h.messages())
      if (const auto* text = std::get_if<std::string>(&m); text && *text == kUncaptured) return true;
    return false;
  }
  ui::MouseInteraction cursor() { return h.window().runtime().mouse_interaction(); }

  EditorFixture fx;
  Make make_;
  // Declared last because its callbacks use `fx` and `make_`: both are built before it and
  // destroyed after it.
  ViewHarness<Msg> h;
};

// The fixed width of 150 gives the offsets used below: segments are 47.333 wide, so segment 0
// covers 2 to 49.333 and segment 1 covers 51.333 to 98.667. Thus x + 50 is in a gap and x + 60 is
// in option 1.
Segmented three_shapes(tolvar::TolvarParams& p) {
  return Segmented(p.fx_params.dist.shape, labels({"Soft", "Hard", "Fold"})).width(ui::Length::fixed(150));
}

// --- Sizes and cells -------------------------------------------------------------------------------

TEST(Segmented, SizesAndCellsAsNumbers) {
  struct Case {
    const char* name;
    SegmentedLayout layout;
    size_t options;
    // Without a value a row is 28 high and each grid row 40. In a grid it also decides the gap: 4
    // with a row height, 6 without.
    std::optional<float> row_height;
    float height;
    uint64_t probe;      // the option whose cell is checked
    ui::Rect cell;       // relative to the control's corner, 150 wide
  };
  const float w3 = (150.0f - 4.0f - 4.0f) / 3.0f;  // 47.333: inset 2 each side, two gaps of 2
  // A row has an inset of 2 and gaps of 2: two options give (150 - 4 - 2) / 2 = 72, the second
  // starting at 2 + 72 + 2 = 76. A grid has gaps but no inset: seven options in three columns are
  // (150 - 12) / 3 = 46 wide, three rows take 3 × 40 + 2 × 6 = 132, and option 6 starts the third
  // row at 2 × (40 + 6) = 92.
  const std::vector<Case> cases = {
      {"row, three options", SegmentedLayout::row(), 3, std::nullopt, 28, 0, {2, 2, w3, 24}},
      {"row, second segment", SegmentedLayout::row(), 3, std::nullopt, 28, 1, {2 + w3 + 2, 2, w3, 24}},
      {"row, third segment", SegmentedLayout::row(), 3, std::nullopt, 28, 2, {100.6667f, 2, w3, 24}},
      {"row of a custom height", SegmentedLayout::row(), 2, 20.0f, 20, 1, {76, 2, 72, 16}},
      {"LFO picker: 3 columns, rows of 20, gap 4", SegmentedLayout::grid(3), 6, 20.0f, 44, 4,
       {(150 - 8) / 3.0f + 4, 24, (150 - 8) / 3.0f, 20}},
      {"grid of 7 without a row height: 3 rows of 40, gaps 6", SegmentedLayout::grid(3), 7, std::nullopt, 132, 6,
       {0, 92, 46, 40}},
      {"grid option 5: top-left filled row by row", SegmentedLayout::grid(3), 6, std::nullopt, 86, 5, {104, 46, 46, 40}},
      {"grid without options keeps one row", SegmentedLayout::grid(3), 0, std::nullopt, 40, 0, {0, 0, 46, 40}},
      {"one column", SegmentedLayout::grid(1), 2, 30.0f, 64, 1, {0, 34, 150, 30}},
  };
  for (const Case& c : cases) {
    auto make = [&c](tolvar::TolvarParams& p) {
      // The parentheses matter: they ask for c.options copies of one option, where braces could be
      // read as a list of elements. The number of options need not match the variants of `body`,
      // as only the geometry is tested.
      std::vector<ostrel::SegmentOption> opts(c.options, ostrel::text_option("x"));
      return Segmented(p.body, std::move(opts)).layout(c.layout).row_height(c.row_height).width(ui::Length::fixed(150));
    };
    SegHarness s(make);
    const ui::Rect b = s.h.bounds("seg");
    EXPECT_EQ(b, (ui::Rect{kOrigin.x, kOrigin.y, 150, c.height})) << c.name;
    // The cell is asked for in bounds at 0, 0, so the expected numbers do not depend on kOrigin.
    // They are compared with a tolerance because thirds such as 47.333 have no exact float.
    const ui::Rect cell = make(s.fx.params()).cell({0, 0, 150, c.height}, c.probe);
    EXPECT_NEAR(cell.x, c.cell.x, 1e-3) << c.name;
    EXPECT_NEAR(cell.y, c.cell.y, 1e-3) << c.name;
    EXPECT_NEAR(cell.width, c.cell.width, 1e-3) << c.name;
    EXPECT_NEAR(cell.height, c.cell.height, 1e-3) << c.name;
  }
}

TEST(Segmented, WidthFollowsItsLength) {
  // No width is set here, so the control fills the row: 400 - 10 for the left padding - 1 for the
  // probe = 389.
  SegHarness fill([](tolvar::TolvarParams& p) { return Segmented(p.body, labels({"a", "b"})); });
  EXPECT_EQ(fill.h.bounds("seg").width, 400 - kOrigin.x - 1);  // fill: what the probe leaves
  SegHarness shrink([](tolvar::TolvarParams& p) { return Segmented(p.body, labels({"a"})).width(ui::Length::shrink()); });
  // The label does not count: a shrinking control has no width of its own and comes out at 0.
  EXPECT_EQ(shrink.h.bounds("seg").width, 0);
}

// --- Hit test -----------------------------------------------------------------------------------------

TEST(Segmented, HitTest) {
  // The bounds go straight to segment_at, so no window or layout takes part, and `at` is in the
  // same coordinates as `bounds`, not relative to the corner.
  struct Case {
    const char* name;
    std::function<Segmented(tolvar::TolvarParams&)> make;
    ui::Rect bounds;
    ui::Point at;
    std::optional<Segmented::Hit> hit;
  };
  using Hit = Segmented::Hit;
  auto row = [](tolvar::TolvarParams& p) { return three_shapes(p); };
  auto lfo_grid = [](tolvar::TolvarParams& p) {
    return Segmented(p.body, labels({"1", "2", "3", "4", "5", "6"})).layout(SegmentedLayout::grid(3)).row_height(20);
  };
  auto masked = [](tolvar::TolvarParams& p) { return three_shapes(p).disabled_options(0b010); };
  // The mask has 64 bits, all set here, so options 64 and 65 have no bit that could disable them.
  // The cases take one option on each side of that limit.
  auto many = [](tolvar::TolvarParams& p) {
    return Segmented(p.body, std::vector<ostrel::SegmentOption>(66, ostrel::text_option("x"))).disabled_options(~0ull);
  };
  auto empty = [](tolvar::TolvarParams& p) { return Segmented(p.body, {}); };
  auto off = [](tolvar::TolvarParams& p) { return three_shapes(p).disabled(true); };
  // With the inset of 2 the inner area is x from 12 to 158 and y from 12 to 36. The first edge
  // belongs to it and the last does not: x = 12 hits, y = 36 misses and y = 35 still hits.
  const ui::Rect r{10, 10, 150, 28};
  // 66 segments in 660: (660 − 4 − 2 × 65) / 66 wide each.
  const float w66 = (660.0f - 4.0f - 130.0f) / 66.0f;
  // Inset, then i steps of one segment and its gap, then half a segment. Each segment is about
  // 7.97 wide, so option 64 has its centre at 2 + 64 × 9.97 + 3.98, about 644.
  auto centre66 = [w66](int i) { return ui::Point{2 + i * (w66 + 2) + w66 / 2, 14}; };
  const std::vector<Case> cases = {
      {"x + 50: the gap between segments 0 and 1", row, r, {60, 24}, std::nullopt},
      {"(x + 60, y + 14): option 1", row, r, {70, 24}, Hit{true, 1}},
      {"y + 1: the top inset", row, r, {70, 11}, std::nullopt},
      {"y + H - 2: the bottom inset", row, r, {70, 36}, std::nullopt},
      {"y + H - 3: still inside", row, r, {70, 35}, Hit{true, 1}},
      {"x + 1: the left inset", row, r, {11, 24}, std::nullopt},
      {"x + 2: the first segment's edge", row, r, {12, 24}, Hit{true, 0}},
      {"x + 148: the right inset", row, r, {158, 24}, std::nullopt},
      {"outside", row, r, {200, 24}, std::nullopt},
      {"a disabled option is found, not enabled", masked, r, {70, 24}, Hit{false, 1}},
      {"grid: no outer inset", lfo_grid, {0, 0, 150, 44}, {0, 0}, Hit{true, 0}},
      {"grid: second row, middle column", lfo_grid, {0, 0, 150, 44}, {60, 30}, Hit{true, 4}},
      {"grid: between columns", lfo_grid, {0, 0, 150, 44}, {49, 30}, std::nullopt},
      {"grid: between rows", lfo_grid, {0, 0, 150, 44}, {60, 22}, std::nullopt},
      {"options from 64 on cannot be disabled", many, {0, 0, 660, 28}, centre66(64), Hit{true, 64}},
      {"option 63 can", many, {0, 0, 660, 28}, centre66(63), Hit{false, 63}},
      {"without options the inner row is option 0", empty, r, {20, 24}, Hit{true, 0}},
      {"a disabled control hits nothing", off, r, {70, 24}, std::nullopt},
  };
  EditorFixture fx;
  for (const Case& c : cases) {
    const auto got = c.make(fx.params()).segment_at(c.bounds, c.at);
    // Has to stop the test on a mismatch, since the lines below read both values. If neither has
    // one, the case is done.
    ASSERT_EQ(got.has_value(), c.hit.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->enabled, c.hit->enabled) << c.name;
    EXPECT_EQ(got->index, c.hit->index) << c.name;
  }
}

TEST(Segmented, CursorIsTheHandOnlyOverAnEnabledOption) {
  SegHarness s([](tolvar::TolvarParams& p) { return three_shapes(p).disabled_options(0b100); });
  const ui::Rect b = s.h.bounds("seg");
  s.h.move_to({b.x + 60, b.y + 14});
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Pointer);
  s.h.move_to({b.x + 50, b.y + 14});  // gap
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Inherit);
  s.h.move_to(s.centre_of(2));  // disabled option
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Inherit);
  s.h.move_to(s.centre_of(0));
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Pointer);
  // The pointer stays over option 0, which showed the hand just before, so the change comes from
  // disabling alone, without a move.
  s.set_make([](tolvar::TolvarParams& p) { return three_shapes(p).disabled(true); });
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Inherit);
}

// --- Current and selected option --------------------------------------------------------------------

TEST(Segmented, CurrentAndSelectedOptionByMember) {
  EditorFixture fx;
  tolvar::TolvarParams& p = fx.params();
  // Enumerated, three variants over 0..2; host modulation decides what is shown.
  p.fx_params.dist.shape.set_plain(0);
  p.fx_params.dist.shape.set_modulation(0.74f);  // round(2 × 0.74) = 1
  const auto shapes = [&] { return Segmented(p.fx_params.dist.shape, labels({"Soft", "Hard", "Fold"})); };
  EXPECT_EQ(shapes().index_span(), 2u);
  EXPECT_EQ(shapes().current_option(), 1u);
  EXPECT_EQ(shapes().selected_option(), 1u);
  EXPECT_EQ(shapes().selected_override(0).selected_option(), 0u);
  // The span is the last index, 2, and not the number of options, so 7 becomes 2.
  EXPECT_EQ(shapes().selected_override(7).selected_option(), 2u);  // limited to the span
  // On/off: any override but 0 selects option 1.
  p.fx_params.rotary.brake.set_plain(false);
  const auto brake = [&] { return Segmented(p.fx_params.rotary.brake, labels({"Run", "Brake"})); };
  EXPECT_EQ(brake().current_option(), 0u);
  EXPECT_EQ(brake().selected_override(5).selected_option(), 1u);
  // The plain value stays false; the modulated value, 0 + 0.6, already reads as on.
  p.fx_params.rotary.brake.set_modulation(0.6f);
  EXPECT_EQ(brake().current_option(), 1u);
  // Integer 1..4: the step count 3 is the span; 1 + round(3 × 0.5) = 3 shows option 2.
  p.fx_params.chorus.voices.set_plain(1);
  p.fx_params.chorus.voices.set_modulation(0.5f);
  const auto voices = [&] { return Segmented(p.fx_params.chorus.voices, labels({"1", "2", "3", "4"})); };
  EXPECT_EQ(voices().kind(), Segmented::Kind::Integer);
  EXPECT_EQ(voices().index_span(), 3u);
  EXPECT_EQ(voices().current_option(), 2u);
  // Six variants (body material); an enumerated parameter reached as IntParam stays enumerated.
  p.body.set_plain(5);
  // The reference hides the enumerated type from the compiler, so the control has to learn the
  // kind from the object itself.
  host::IntParam& body_as_int = p.body;
  EXPECT_EQ(Segmented(body_as_int, labels({"a"})).kind(), Segmented::Kind::Enumerated);
  // One label for six variants: the current option follows the parameter and is not limited to the
  // labels given.
  EXPECT_EQ(Segmented(p.body, labels({"a"})).current_option(), 5u);
}

// --- Publishing ----------------------------------------------------------------------------------------

TEST(Segmented, PressPublishesOneGestureOnlyWhenNeeded) {
  // `calls` holds the exact texts in order, and an empty list means no gesture at all. `captured`
  // is kept apart from it, because a press on the current option publishes nothing and is still
  // captured.
  struct Case {
    const char* name;
    std::function<Segmented(tolvar::TolvarParams&)> make;
    std::function<void(tolvar::TolvarParams&)> setup;
    uint64_t press;
    Strings calls;
    bool captured = true;
  };
  const std::string sh = "fx_dist_shape";
  auto shapes = [](tolvar::TolvarParams& p) { return three_shapes(p); };
  // Makes the setup of a case: `v` is the unmodulated value and `mod` an offset on the normalized
  // scale, so 0 with 0.74 is shown as round(2 × 0.74) = 1.
  auto shape_at = [](int32_t v, float mod = 0.0f) {
    return [v, mod](tolvar::TolvarParams& p) {
      p.fx_params.dist.shape.set_plain(v);
      p.fx_params.dist.shape.set_modulation(mod);
    };
  };
  auto brake = [](tolvar::TolvarParams& p) {
    return Segmented(p.fx_params.rotary.brake, labels({"Run", "Brake"})).width(ui::Length::fixed(150));
  };
  auto brake_at = [](bool on) { return [on](tolvar::TolvarParams& p) { p.fx_params.rotary.brake.set_plain(on); }; };
  auto voices = [](tolvar::TolvarParams& p) {
    return Segmented(p.fx_params.chorus.voices, labels({"1", "2", "3", "4"})).width(ui::Length::fixed(200));
  };
  auto voices_at = [](int32_t v, float mod = 0.0f) {
    return [v, mod](tolvar::TolvarParams& p) {
      p.fx_params.chorus.voices.set_plain(v);
      p.fx_params.chorus.voices.set_modulation(mod);
    };
  };
  // A press is compared twice. If it equals the option shown, which includes modulation, nothing
  // is published. Otherwise a gesture begins and ends, with a Set between only if the option
  // differs from the unmodulated value. With value 0 shown as 1, pressing 1 gives nothing, 0 gives
  // Begin and End, and 2 gives a Set too. Set carries the normalized value: option 1 of voices is
  // the plain value 2, so (2 - 1) / (4 - 1) = 0.33333334.
  const std::vector<Case> cases = {
      {"enumerated: option 2 sets 1.0", shapes, shape_at(0), 2,
       {"Begin " + sh, "Set " + sh + " 1", "End " + sh}},
      {"enumerated: option 1 sets 0.5", shapes, shape_at(0), 1, {"Begin " + sh, "Set " + sh + " 0.5", "End " + sh}},
      {"the current option: nothing, still captured", shapes, shape_at(2), 2, {}},
      {"modulated onto option 1: pressing it does nothing", shapes, shape_at(0, 0.74f), 1, {}},
      {"modulated away: option 0 equals the unmodulated value, no Set", shapes, shape_at(0, 0.74f), 0,
       {"Begin " + sh, "End " + sh}},
      {"modulated: option 2 compares with the unmodulated 0", shapes, shape_at(0, 0.74f), 2,
       {"Begin " + sh, "Set " + sh + " 1", "End " + sh}},
      {"an option beyond the variants is limited to the last",
       [](tolvar::TolvarParams& p) {
         return Segmented(p.fx_params.dist.shape, labels({"a", "b", "c", "d"})).width(ui::Length::fixed(200));
       },
       shape_at(0), 3, {"Begin " + sh, "Set " + sh + " 1", "End " + sh}},
      {"a disabled option: nothing, not captured",
       [](tolvar::TolvarParams& p) { return three_shapes(p).disabled_options(0b100); }, shape_at(0), 2, {}, false},
      {"a disabled control: nothing, not captured",
       [](tolvar::TolvarParams& p) { return three_shapes(p).disabled(true); }, shape_at(0), 2, {}, false},
      {"on/off: option 0 sets 0.0", brake, brake_at(true), 0,
       {"Begin fx_rotary_brake", "Set fx_rotary_brake 0", "End fx_rotary_brake"}},
      {"on/off: option 1 sets 1.0", brake, brake_at(false), 1,
       {"Begin fx_rotary_brake", "Set fx_rotary_brake 1", "End fx_rotary_brake"}},
      {"integer 1..4: option 3 sets normalize(4) = 1.0", voices, voices_at(1), 3,
       {"Begin fx_chorus_voices", "Set fx_chorus_voices 1", "End fx_chorus_voices"}},
      {"integer 1..4: option 1 sets normalize(2)", voices, voices_at(4), 1,
       {"Begin fx_chorus_voices", "Set fx_chorus_voices 0.33333334", "End fx_chorus_voices"}},
      {"integer modulated onto option 2: option 0 has no Set", voices, voices_at(1, 0.5f), 0,
       {"Begin fx_chorus_voices", "End fx_chorus_voices"}},
      {"six variants: option 5 sets 1.0",
       [](tolvar::TolvarParams& p) {
         return Segmented(p.body, labels({"Off", "Wood", "Metal", "Glass", "Card", "Tube"})).width(ui::Length::fixed(300));
       },
       [](tolvar::TolvarParams& p) { p.body.set_plain(0); }, 5, {"Begin body", "Set body 1", "End body"}},
  };
  for (const Case& c : cases) {
    // A new harness for each case, so calls and messages of one case cannot count in the next.
    SegHarness s(c.make);
    c.setup(s.fx.params());
    // The setup changes the parameters behind the view's back, so the view is built again before
    // the press.
    s.h.rebuild();
    s.h.click(s.centre_of(c.press));
    EXPECT_EQ(s.fx.gui.call_texts(), c.calls) << c.name;
    EXPECT_TRUE(s.fx.gui.gestures_balanced()) << c.name;
    // The probe speaks only if the control let the press through, hence the negation.
    EXPECT_EQ(s.uncaptured(), !c.captured) << c.name;
  }
}

TEST(Segmented, OnlyLeftPressesAndFingersSelect) {
  SegHarness s([](tolvar::TolvarParams& p) { return three_shapes(p); });
  s.fx.params().fx_params.dist.shape.set_plain(0);
  // Option 2 is enabled and not current, so a left press here would publish a Set; the silence
  // below is due to the button and the wheel.
  s.h.move_to(s.centre_of(2));
  s.h.press(ui::MouseButton::Right);
  s.h.release(ui::MouseButton::Right);
  s.h.wheel_lines(0, 1);
  EXPECT_TRUE(s.fx.gui.calls().empty());
  EXPECT_TRUE(s.uncaptured());  // the right press went through
  // Drops the report of the right press, so that the uncaptured() below speaks of the touch alone.
  s.h.take_messages();
  s.h.touch_press(1, s.centre_of(1));
  s.h.touch_lift(1, s.centre_of(1));
  EXPECT_EQ(s.fx.gui.call_texts(), (Strings{"Begin fx_dist_shape", "Set fx_dist_shape 0.5", "End fx_dist_shape"}));
  EXPECT_FALSE(s.uncaptured());
  // With the pointer gone (left the window) a press is ignored.
  s.fx.gui.clear();
  // The last pointer position was over option 2, so a control that remembered it would still
  // publish here.
  s.h.leave();
  s.h.press();
  EXPECT_TRUE(s.fx.gui.calls().empty());
}

TEST(Segmented, DraggingAcrossSegmentsChangesOnlyTheHover) {
  SegHarness s([](tolvar::TolvarParams& p) { return three_shapes(p); });
  s.fx.params().fx_params.dist.shape.set_plain(0);
  // The drag starts on the option already current, so the press itself publishes nothing and any
  // call recorded would come from the motion or the release.
  s.h.drag(s.centre_of(0), s.centre_of(2), 6);
  EXPECT_TRUE(s.fx.gui.calls().empty());
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Pointer);
  // The view is rebuilt from the parameter: option 0 is still the one selected.
  EXPECT_EQ(three_shapes(s.fx.params()).selected_option(), 0u);
}

// The hover shows as a faint fill in the segment; it follows enabled options only and a disabled
// control drops it at its next event.
TEST(Segmented, HoverFollowsEnabledOptionsAndDisablingDropsIt) {
  SegHarness s([](tolvar::TolvarParams& p) { return three_shapes(p).disabled_options(0b100); });
  s.fx.params().fx_params.dist.shape.set_plain(0);
  s.h.rebuild();
  // Built without the disabled mask, which changes no cell. The cell is taken once, as the control
  // keeps its place through the whole test.
  const ui::Rect c1 = three_shapes(s.fx.params()).cell(s.h.bounds("seg"), 1);
  const ui::Point probe{c1.x + 5, c1.y + 4};  // inside the rounded segment, clear of the label
  // Parked outside the control, which ends at 160, 38, to record the pixel without a hover as the
  // measure for the rest.
  s.h.move_to({300, 150});
  s.h.render();
  const auto idle = s.h.pixel_at(probe);
  s.h.move_to(s.centre_of(1));
  s.h.render();
  const auto hovered = s.h.pixel_at(probe);
  // Option 0 is the selected one, so segment 1 has no selection fill and the change of the pixel
  // comes from the hover alone.
  EXPECT_GT(hovered.r, idle.r) << "the hover fill lightens the segment";
  s.h.move_to(s.centre_of(2));  // a disabled option: no hover anywhere
  s.h.render();
  EXPECT_EQ(s.h.pixel_at(probe), idle);

  // Disabled with option 1 hovered: the next event (here the rebuild's own) clears the hover, so
  // enabled again the control shows none until the pointer moves.
  s.h.move_to(s.centre_of(1));
  // Two rebuilds with the pointer at rest over option 1. The first must clear the stored hover; if
  // it did not, the second would draw the fill again and the pixel would differ from idle.
  s.set_make([](tolvar::TolvarParams& p) { return three_shapes(p).disabled(true); });
  s.set_make([](tolvar::TolvarParams& p) { return three_shapes(p).disabled_options(0b100); });
  s.h.render();
  EXPECT_EQ(s.h.pixel_at(probe), idle);
}

}  // namespace
