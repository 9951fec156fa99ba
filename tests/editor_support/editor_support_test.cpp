// The harness itself: the fixture, the recording context, input, clock, UI scale, element
// bounds, pixels and the reference comparison.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ostrel/src/gestures.hpp"
#include "tests/editor_support/editor_support.hpp"

using editor_support::EditorFixture;
using editor_support::Rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using dravik::ParamGesture;
using dravik::ParamMessage;
using namespace std::chrono_literals;

namespace {

// The fixture sizes its arrays from the plug-in's own constants, so the literals below fail when a
// mode, source or offset count changes.
TEST(EditorFixture, HoldsTheEditorsRecordAtDefaults) {
  EditorFixture fx;
  const tolvar::EditorShared& s = fx.shared;
  // An ASSERT, because the checks after it dereference these pointers and a null one would crash
  // the whole test program.
  ASSERT_TRUE(s.params && s.held_notes && s.osc_buffer && s.mode_levels && s.level_meters && s.mod_source_values &&
              s.mod_offsets);
  EXPECT_EQ(s.mode_levels->size(), 64u);
  EXPECT_EQ(s.mod_source_values->size(), 13u);
  EXPECT_EQ(s.mod_offsets->size(), 64u);
  EXPECT_EQ(fx.params().hardness.unmodulated_value(), 0.5f);
}

TEST(RecordingGuiContext, RecordsIdentifiersAndStoresSets) {
  EditorFixture fx;
  // One SetOnce is recorded as Begin, Set and End, while a Begin or End message records one call,
  // so these three messages give five texts.
  fx.gui.apply(ParamMessage{ParamGesture::SetOnce, 0.25f, host::ParamHandle(fx.params().hardness)});
  fx.gui.apply(ParamMessage{ParamGesture::Begin, 0.0f, host::ParamHandle(fx.params().lfo1.sync)});
  fx.gui.apply(ParamMessage{ParamGesture::End, 0.0f, host::ParamHandle(fx.params().lfo1.sync)});
  EXPECT_EQ(fx.gui.call_texts(),
            (std::vector<std::string>{"Begin hardness", "Set hardness 0.25", "End hardness", "Begin lfo1_sync",
                                      "End lfo1_sync"}));
  EXPECT_EQ(fx.params().hardness.unmodulated_value(), 0.25f);
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST(RecordingGuiContext, BalanceCheckNamesTheFault) {
  EditorFixture fx;
  host::ParamHandle a(fx.params().hardness), b(fx.params().colour);
  using G = ParamGesture;
  struct Case {
    std::vector<std::pair<G, host::ParamHandle>> steps;
    bool balanced;
    const char* fault;  // part of the failure text
  };
  // Open gestures are tracked per parameter, so the interleaved first case is balanced. The check
  // stops at the first fault: in the last case the End of b fails at call 1, before the still open
  // Begin of a could be reported as never ending.
  const Case cases[] = {
      {{{G::Begin, a}, {G::Set, a}, {G::Begin, b}, {G::End, a}, {G::Set, b}, {G::End, b}}, true, ""},
      {{{G::SetOnce, a}, {G::SetOnce, a}}, true, ""},
      {{{G::Begin, a}, {G::Set, a}}, false, "never ends"},
      {{{G::Begin, a}, {G::Begin, a}, {G::End, a}}, false, "second Begin"},
      {{{G::End, a}}, false, "without a Begin"},
      {{{G::Begin, a}, {G::Set, b}, {G::End, a}}, false, "outside a gesture"},
      {{{G::Begin, a}, {G::End, b}}, false, "without a Begin"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Without this, the unfinished Begin of the third case would turn the fourth case's first
    // Begin into the second one, and the fault would be found at the wrong call.
    fx.gui.clear();
    for (auto& [g, h] : cases[i].steps) fx.gui.apply(ParamMessage{g, 0.5f, h});
    const auto r = fx.gui.gestures_balanced();
    EXPECT_EQ(static_cast<bool>(r), cases[i].balanced) << i;
    EXPECT_NE(std::string(r.message()).find(cases[i].fault), std::string::npos) << i << ": " << r.message();
  }
}

// A widget that reports every event it sees as text, and the clock and UI scale at its build.
class Recorder final : public ui::Widget<std::string> {
 public:
  // The side is in logical pixels and is not multiplied by the UI scale, so a box stays 40 wide
  // while the padding around it grows.
  explicit Recorder(float side) : side_(side) {}
  ui::Lengths size() const override { return {ui::Length::fixed(side_), ui::Length::fixed(side_)}; }
  ui::LayoutNode layout(ui::Tree&, const ui::Limits& l) override {
    return ui::LayoutNode(l.resolve(ui::Length::fixed(side_), ui::Length::fixed(side_), {}));
  }
  void draw(const ui::Tree&, ui::Renderer& r, const ui::DrawStyle&, ui::Layout l, ui::Cursor, const ui::Rect&) const override {
    // PixelsAtBothScales looks for exactly this colour as its orange, so the two have to change
    // together.
    r.fill_quad({l.bounds(), {}, {}, false}, ui::Color::rgb8(255, 138, 61));
  }
  // Turns an event into at most one text and publishes it as the widget's message, which is how
  // the injected input ends up in the harness's messages().
  void on_event(ui::Tree&, const ui::Event& e, ui::Layout l, ui::Cursor c, ui::Shell<std::string>& shell,
                const ui::Rect&) override {
    auto mods = [](ui::Modifiers m) {
      return std::string(m.shift ? "S" : "") + (m.ctrl ? "C" : "") + (m.alt ? "A" : "");
    };
    auto at = [&](ui::Point p) {
      // Positions are relative to the box's corner: a pointer at 20 with 16 of padding gives 4.
      // The cast cuts towards zero, so half a pixel left of the box also prints 0.
      return std::to_string(static_cast<int>(p.x - l.bounds().x)) + "," + std::to_string(static_cast<int>(p.y - l.bounds().y));
    };
    std::string s;
    // Moves and releases are reported wherever the pointer is, a press only over the box. The
    // is_over test also comes before the cursor position is dereferenced.
    if (auto* m = ui::event_as<ui::mouse::CursorMoved>(e)) s = "move " + at(m->position);
    else if (ui::event_as<ui::mouse::ButtonPressed>(e) && c.is_over(l.bounds())) s = "press " + at(*c.position());
    else if (ui::event_as<ui::mouse::ButtonReleased>(e)) s = "release";
    else if (auto* w = ui::event_as<ui::mouse::WheelScrolled>(e))
      s = std::string(w->delta.unit == ui::ScrollDelta::Unit::Lines ? "lines " : "pixels ") + std::to_string(int(w->delta.y));
    else if (auto* k = ui::event_as<ui::keyboard::KeyPressed>(e))
      s = "key " + std::string(ui::key_code_name(k->code)) + " " + mods(k->modifiers) + " '" + k->text + "'";
    else if (auto* k = ui::event_as<ui::keyboard::ModifiersChanged>(e)) s = "mods " + mods(k->modifiers);
    else if (auto* t = ui::event_as<ui::touch::FingerPressed>(e)) s = "finger " + std::to_string(t->id) + " " + at(t->position);
    else if (auto* t = ui::event_as<ui::touch::FingerLifted>(e)) s = "lift " + std::to_string(t->id);
    // A press off the box or an event that no branch handles leaves the text empty and publishes
    // nothing, so expected lists need not mention it.
    if (!s.empty()) shell.publish(s);
  }

 private:
  float side_;
};

// Padding and spacing through the scaled helpers: their numbers show the UI scale of the build.
ui::Element<std::string> recorder_view(float side, int count = 1) {
  std::vector<ui::Element<std::string>> items;
  // The names run a, b, c and so on in row order; these are what the tests pass to bounds().
  for (int i = 0; i < count; ++i)
    items.push_back(ui::test_id(std::string(1, char('a' + i)), Recorder(side)));
  return ui::Element<std::string>(
      ui::Row<std::string>(std::move(items)).spacing(ostrel::ui_px_8()).padding(ui::Padding(ostrel::ui_px_16())));
}

TEST(ViewHarness, LaysOutAtTheUiScaleOfItsSizeAndReportsNamedBounds) {
  struct Case {
    ui::Size size;
    std::optional<float> forced;
    float scale;
  };
  // In the second case both sides are 1.5 times those of the first (1650/1100 and 1050/700). In
  // the third the forced scale wins over whatever the size would give.
  const Case cases[] = {{{1100, 700}, {}, 1.0f}, {{1650, 1050}, {}, 1.5f}, {{300, 200}, 1.75f, 1.75f}};
  for (const Case& c : cases) {
    ViewHarness<std::string> h([] { return recorder_view(40, 2); }, ViewOptions{c.size, 1.0f, c.forced});
    EXPECT_EQ(h.last_ui_scale(), c.scale);
    EXPECT_EQ(ostrel::ui_scale(), 1.0f) << "the scale holds only while a view is built";
    // At 1.75 the padding is 28 and the gap 14, so b starts at 28 + 40 + 14 = 82; at 1.5 they are
    // 24 and 12, and b starts at 76.
    const float pad = std::round(16 * c.scale), gap = std::round(8 * c.scale);
    EXPECT_EQ(h.bounds("a"), (ui::Rect{pad, pad, 40, 40}));
    EXPECT_EQ(h.bounds("b"), (ui::Rect{pad + 40 + gap, pad, 40, 40}));
    EXPECT_FALSE(h.bounds_of("c"));
  }
}

TEST(ViewHarness, InjectsPointerWheelKeysAndTouch) {
  ViewHarness<std::string> h([] { return recorder_view(40); }, {{200, 100}});
  const ui::Modifiers shift{.shift = true}, ctrl{.ctrl = true};
  h.move_to({20, 20});
  // Takes no position: the press lands where the last move left the pointer, so the move has to
  // come first.
  h.press();
  // A change of modifiers arrives as its own event before the pointer event: "mods S" before this
  // move, and "mods " before the release, which is sent without shift.
  h.move_to({30, 25}, shift);
  h.release();
  h.wheel_lines(0, -2);
  h.wheel_pixels(0, 15);
  h.key_press(ui::NamedKey::Escape);
  // A key press carries its modifiers itself, with no separate "mods" text expected. With ctrl
  // held the key's text is empty; the same key without it types v.
  h.key_press("v", ui::KeyCode::KeyV, ctrl);
  h.key_press("v", ui::KeyCode::KeyV);
  // The box ends at 56, so this finger is outside it and is still reported: touches are not tested
  // against the bounds as mouse presses are.
  h.touch_press(7, {60, 30});
  h.touch_lift(7, {60, 30});
  EXPECT_EQ(h.messages(), (std::vector<std::string>{"move 4,4", "press 4,4", "mods S", "move 14,9", "mods ", "release",
                                             "lines -2", "pixels 15", "key Escape  ''", "key KeyV C ''",
                                             "key KeyV  'v'", "finger 7 44,14", "lift 7"}));
}

TEST(ViewHarness, ClockMovesOnlyWhenTold) {
  // Declared before the harness because the view function keeps a reference to it and writes it on
  // every build.
  ui::Instant built{};
  ViewHarness<std::string> h([&] {
    built = ui::clock::now();
    return recorder_view(10);
  });
  const ui::Instant t0 = h.now();
  EXPECT_EQ(ui::clock::now(), t0);
  h.advance(250ms);
  EXPECT_EQ(ui::clock::now() - t0, 250ms);
  // The view reads the clock while it is built, so this build has to see the advanced time.
  h.rebuild();
  EXPECT_EQ(built, t0 + 250ms);
  // The two steps add up exactly: 250 + 45 = 295 ms.
  h.run_for(45ms);
  EXPECT_EQ(h.now() - t0, 295ms);
}

TEST(ViewHarness, PixelsAtBothScales) {
  const Rgba8 orange{255, 138, 61, 255}, black{0, 0, 0, 255};
  // At 1.75 the box edges fall on whole device pixels, 16 * 1.75 = 28 and 56 * 1.75 = 98, so no
  // edge pixel is blended. The probes at 15.5, 55.5 and 56.5 land in pixels 27, 97 and 98, just
  // either side of those edges.
  for (float scale : {1.0f, 1.75f}) {
    ViewHarness<std::string> h([] { return recorder_view(40); }, {{200, 100}, scale});
    h.render();
    EXPECT_EQ(h.window().pixel_width(), std::lround(200 * scale));
    // The first box covers 16..56 logical: its first and last logical pixels, and the padding.
    EXPECT_EQ(h.pixel_at({16, 16}), orange) << scale;
    EXPECT_EQ(h.pixel_at({55.5f, 55.5f}), orange) << scale;
    EXPECT_EQ(h.pixel_at({15.5f, 30}), black) << scale;
    EXPECT_EQ(h.pixel_at({56.5f, 30}), black) << scale;
  }
}

// Comparison against a reference written by the harness itself into a scratch folder: the same
// view passes, a changed one fails and leaves the new image and the difference image behind.
TEST(ViewHarness, ReferenceComparisonWritesTheImagesOfAFailure) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(TOLVAR_ARTIFACT_DIR) / "self_test";
  // Images left by an earlier run would break the check that no difference image exists and could
  // satisfy the later checks that one does.
  fs::remove_all(root);
  const editor_support::ReferenceDirs dirs{(root / "ref").string(), (root / "out").string()};
  const char* update = std::getenv("TOLVAR_UPDATE_UI_REFERENCES");
  // Copied before the environment is changed, since setenv and unsetenv may invalidate the pointer
  // from getenv. Afterwards that pointer only tells whether the variable was set.
  const std::string saved = update ? update : "";
  float side = 40;
  ViewHarness<std::string> h([&] { return recorder_view(side); }, {{120, 80}});
  // While the variable is set the call writes the reference; once it is unset the same call
  // compares against it.
  setenv("TOLVAR_UPDATE_UI_REFERENCES", "1", 1);
  EXPECT_TRUE(h.matches_reference(dirs, "boxes"));
  unsetenv("TOLVAR_UPDATE_UI_REFERENCES");
  EXPECT_TRUE(h.matches_reference(dirs, "boxes"));
  EXPECT_FALSE(fs::exists(root / "out" / "boxes.diff.png"));
  side = 41;  // one more row and column of orange: 81 pixels
  // The view reads side only when it is built, so the new value needs a rebuild to reach the
  // pixels.
  h.rebuild();
  const auto r = h.matches_reference(dirs, "boxes");
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("81 pixels differ"), std::string::npos) << r.message();
  // The limit is inclusive: 81 differing pixels pass with max_pixels at 81.
  EXPECT_TRUE(h.matches_reference(dirs, "boxes", {.channel = 4, .max_pixels = 81}));
  EXPECT_TRUE(fs::exists(root / "out" / "boxes.actual.png"));
  EXPECT_TRUE(fs::exists(root / "out" / "boxes.diff.png"));
  // With the update variable unset, an absent reference is a failure.
  const auto missing = h.matches_reference(dirs, "absent");
  EXPECT_FALSE(missing);
  // If the variable was not set at the start, the unsetenv above has already left it that way.
  if (update) setenv("TOLVAR_UPDATE_UI_REFERENCES", saved.c_str(), 1);
}

}  // namespace
