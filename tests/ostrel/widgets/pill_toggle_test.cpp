// The pill toggle through the editor harness: its size, the one gesture a press publishes, its
// edges, the pressed and disabled looks, touch, and a gallery of its states in both forms.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/src/widgets/pill_toggle.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/widgets/widget_params.hpp"
#include "ui/widgets.hpp"

using dravik::ParamMessage;
using editor_support::Rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::PillToggle;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

// Space around the pill on each side, so its top-left corner lies at (10, 10) in the view; tests
// add this to offsets measured from the pill.
constexpr float kPad = 10.0f;

Rgba8 rgb(ui::Color c) { return editor_support::rgba8(c.r, c.g, c.b, c.a); }

// A message the pill publishes goes to gui.apply, which stores the value in p, so a test can check
// both the recorded calls and the parameter. Member order matters: gui is built from p's entries,
// and h_ comes last so that the harness, whose callbacks use the other members through this, is
// destroyed first.
class PillTest : public ::testing::Test {
 protected:
  // The first call builds the harness; later calls only swap make_ and rebuild, so their
  // device_scale has no effect. The stored function runs again on each rebuild, so whatever it
  // captures by reference must still exist then.
  ViewHarness<ParamMessage>& show(std::function<PillToggle()> make, float device_scale = 1.0f) {
    make_ = std::move(make);
    if (h_) {
      h_->rebuild();
    } else {
      h_ = std::make_unique<ViewHarness<ParamMessage>>(
          [this] {
            // The id wraps the pill inside the padded container, so bounds("pill") measures the
            // pill without its padding.
            return ui::Element<ParamMessage>(
                ui::container(ui::test_id("pill", ui::Element<ParamMessage>(make_()))).padding(kPad));
          },
          ViewOptions({80, 50}, device_scale, 1.0f, ostrel::SURFACE), [this](const ParamMessage& m) { gui.apply(m); },
          [this] {
            // Notes how the widgets answered each event and returns nothing, so watching publishes
            // no message of its own.
            return ui::Subscription<ParamMessage>::events_with(
                [this](const ui::Event&, ui::EventStatus s) -> std::optional<ParamMessage> {
                  statuses.push_back(s);
                  return std::nullopt;
                });
          });
    }
    return *h_;
  }
  ViewHarness<ParamMessage>& h() { return *h_; }
  // Fails any test that leaves a gesture open, which also covers the last case of a loop.
  void TearDown() override { EXPECT_TRUE(gui.gestures_balanced()); }
  ui::MouseInteraction cursor() { return h().window().runtime().mouse_interaction(); }
  // The label's colour: the darkest-to-brightest middle of the "O" is hard to hit, so this takes
  // the brightest pixel of the label's box.
  Rgba8 brightest_label_pixel(float text_start) {
    // Rendering here means a caller may read other pixels of the same frame straight afterwards.
    h().render();
    Rgba8 best{};
    // A step of 0.25 is one device pixel at scale 4, the scale the callers pass to show, so no
    // pixel of the box is skipped.
    for (float y = kPad + 6; y < kPad + 17; y += 0.25f)
      for (float x = kPad + text_start; x < kPad + text_start + 14; x += 0.25f) {
        const Rgba8 px = h().pixel_at({x, y});
        if (px.r + px.g + px.b > best.r + best.g + best.b) best = px;
      }
    return best;
  }

  widget_tests::WidgetParams p;
  editor_support::RecordingGuiContext gui{p.entries()};
  std::vector<ui::EventStatus> statuses;

 private:
  std::function<PillToggle()> make_;
  std::unique_ptr<ViewHarness<ParamMessage>> h_;
};

TEST_F(PillTest, SizeFromTheLabelsCharacters) {
  struct Case {
    const char* label;
    bool compact;
    float w, h;
  };
  // Widths are rounded up to whole pixels. The one-character label gives 6.6 + 29 = 35.6, so 36,
  // and compact 6.3 + 23 = 29.3, so 30. Counting its two bytes as characters would give 43 and 36
  // instead.
  const Case cases[] = {
      {"On", false, 43, 23},     // 2 × 11 × 0.6 + 29 = 42.2
      {"On", true, 36, 18},      // 2 × 10.5 × 0.6 + 23 = 35.6
      {"\u00b1", false, 36, 23}, // one character in two bytes
      {"\u00b1", true, 30, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.label << (c.compact ? " compact" : " regular"));
    show([this, &c] { return PillToggle(p.on, c.label).compact(c.compact); });
    const ui::Rect r = h().bounds("pill");
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
  }
}

TEST_F(PillTest, PressFlipsWithOneGesture) {
  struct Case {
    const char* name;
    bool on;
    float modulation;
    Strings calls;
    bool after;
  };
  const Case cases[] = {
      {"off to on", false, 0.0f, {"Begin on", "Set on 1", "End on"}, true},
      {"on to off", true, 0.0f, {"Begin on", "Set on 0", "End on"}, false},
      // Host modulation shows it on; the press computes off, which is what it already holds.
      {"modulated on, held off", false, 0.8f, {"Begin on", "End on"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checks what the previous case left before clear drops its calls.
    EXPECT_TRUE(gui.gestures_balanced());
    gui.clear();
    // The parameter outlives each case, so both its held value and its modulation are set anew,
    // even when the modulation is zero.
    p.on.set_plain(c.on);
    p.on.set_modulation(c.modulation);
    show([this] { return PillToggle(p.on, "On"); });
    // Drops whatever show caused, so that the count below covers the click alone.
    statuses.clear();
    h().click({kPad + 5, kPad + 5});
    EXPECT_EQ(gui.call_texts(), c.calls);
    // Reads the held value without modulation; in the third case the modulated one would still
    // show on.
    EXPECT_EQ(p.on.unmodulated_value(), c.after);
    EXPECT_TRUE(gui.gestures_balanced());
    // Stops the test on a wrong count, because the next lines index the list.
    ASSERT_EQ(statuses.size(), 3u);  // move, press, release
    EXPECT_EQ(statuses[1], ui::EventStatus::Captured);
    // The press has already published the whole gesture, so the release is left for others to use.
    EXPECT_EQ(statuses[2], ui::EventStatus::Ignored);
  }
}

// The bounds are half open: the left and top edges belong to the pill, the right and bottom ones
// do not. With a width of 43, x = 42.9 toggles and x = 43 misses.
TEST_F(PillTest, EdgesAndButtons) {
  struct Case {
    const char* name;
    ui::Point at;  // from the pill's top-left corner (43 × 23)
    ui::MouseButton button;
    bool toggles;
  };
  const Case cases[] = {
      {"top-left corner", {0, 0}, ui::MouseButton::Left, true},
      {"just inside the bottom-right corner", {42.9f, 22.9f}, ui::MouseButton::Left, true},
      {"right edge", {43, 10}, ui::MouseButton::Left, false},
      {"bottom edge", {10, 23}, ui::MouseButton::Left, false},
      {"right button", {10, 10}, ui::MouseButton::Right, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(gui.gestures_balanced());
    gui.clear();
    // Starting from off makes the value after the press equal to the case's toggles flag.
    p.on.set_plain(false);
    show([this] { return PillToggle(p.on, "On"); });
    const ui::Point pt{kPad + c.at.x, kPad + c.at.y};
    h().press_at(pt, {}, c.button);
    h().release(c.button);
    EXPECT_EQ(p.on.unmodulated_value(), c.toggles);
    // The cursor follows position alone: the right button case lies inside, so it shows the
    // pointer although it toggles nothing.
    EXPECT_EQ(cursor(), c.at.x < 43 && c.at.y < 23 ? ui::MouseInteraction::Pointer : ui::MouseInteraction::Inherit);
  }
}

TEST_F(PillTest, HeldPressLooksLitAndSunkWhileTheDotShowsTheNewValue) {
  // An on toggle pressed and held turns off: the regular pill still looks lit and sits one pixel
  // lower until the release; the dot is already grey.
  p.on.set_plain(true);
  // At scale 4 a logical pixel is four device pixels high, so a shift of one pixel can be sampled
  // well away from its blurred edges.
  show([this] { return PillToggle(p.on, "On"); }, 4.0f);
  const ui::Point top_row{kPad + 20.0f, kPad + 0.5f};  // inside the first pixel row of the bounds
  // The same dot sampled in both positions: y = 22 when the pill is sunk, y = 21 when it is
  // raised.
  const ui::Point dot_lit{kPad + 11.5f, kPad + 1.0f + 11.0f}, dot_up{kPad + 11.5f, kPad + 11.0f};
  h().render();
  const Rgba8 background = rgb(ostrel::SURFACE);
  // A lit pill is sunk, so the first row of its bounds shows the surface behind it.
  EXPECT_TRUE(editor_support::near(h().pixel_at(top_row), background, 3));
  EXPECT_TRUE(editor_support::near(h().pixel_at(dot_lit), rgb(ostrel::ACCENT), 6));
  h().press_at({kPad + 20, kPad + 10});
  h().render();
  // The value changes on the press, before any release.
  EXPECT_FALSE(p.on.unmodulated_value());
  EXPECT_TRUE(editor_support::near(h().pixel_at(top_row), background, 3));
  EXPECT_TRUE(editor_support::near(h().pixel_at(dot_lit), rgb(ostrel::MUTED_GREY), 6));
  h().release();
  h().render();
  EXPECT_FALSE(editor_support::near(h().pixel_at(top_row), background, 3));  // raised again
  EXPECT_TRUE(editor_support::near(h().pixel_at(dot_up), rgb(ostrel::MUTED_GREY), 6));
}

TEST_F(PillTest, DisabledIgnoresInputAndForgetsHoverAndPress) {
  bool disabled = false;
  p.on.set_plain(false);
  // The flag is captured by reference and read when the view is built, so a change to it takes
  // effect only at the next rebuild.
  show([this, &disabled] { return PillToggle(p.on, "On").disabled(disabled); }, 4.0f);
  const ui::Point inside{kPad + 5, kPad + 5};
  const ui::Point top_row{kPad + 20.0f, kPad + 0.5f};
  const Rgba8 idle_text = brightest_label_pixel(20.0f);
  // Uses the frame that brightest_label_pixel has just rendered.
  const Rgba8 raised_top = h().pixel_at(top_row);
  h().move_to(inside);
  EXPECT_GT(brightest_label_pixel(20.0f).r, idle_text.r + 40);  // hovered: TEXT over TEXT_DIM
  h().press();  // on, and held
  disabled = true;
  h().rebuild();
  // The press made while enabled was captured, so its status must go before the loop below expects
  // only ignored events.
  statuses.clear();
  h().wheel_lines(0, 1);  // any event clears hover and press
  h().press();
  h().release();
  // The calls are counted from the start of the test: the one gesture is from the enabled press,
  // and the disabled press added nothing.
  EXPECT_EQ(gui.call_texts(), (Strings{"Begin on", "Set on 1", "End on"}));
  for (ui::EventStatus s : statuses) EXPECT_EQ(s, ui::EventStatus::Ignored);
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
  // Off again and enabled without a pointer move: neither hovered nor held.
  p.on.set_plain(false);
  disabled = false;
  h().rebuild();
  // The pointer still rests on the pill. A remembered hover would brighten the label, and a
  // remembered press would keep the top row at the background colour.
  EXPECT_TRUE(editor_support::near(brightest_label_pixel(20.0f), idle_text, 3));
  EXPECT_TRUE(editor_support::near(h().pixel_at(top_row), raised_top, 3));
}

TEST_F(PillTest, TouchTogglesAndFingerMovesDoNotHover) {
  p.on.set_plain(false);
  show([this] { return PillToggle(p.on, "On"); }, 4.0f);
  const Rgba8 idle_text = brightest_label_pixel(20.0f);
  h().touch_press(1, {kPad + 30, kPad + 12});
  h().touch_lift(1, {kPad + 30, kPad + 12});
  EXPECT_EQ(gui.call_texts(), (Strings{"Begin on", "Set on 1", "End on"}));
  // Back to off, so that the label is compared in the state in which idle_text was taken.
  p.on.set_plain(false);
  h().touch_move(2, {kPad + 30, kPad + 12});
  EXPECT_TRUE(editor_support::near(brightest_label_pixel(20.0f), idle_text, 3));
}

// --- Gallery -------------------------------------------------------------------------------------

TEST(PillToggleDrawing, Gallery) {
  // Rows: regular, compact. Columns: off, on, hovered off, hovered on, held (an on toggle pressed
  // off), disabled off, disabled on, another dot colour.
  struct Cell {
    bool on;
    bool disabled;
    ui::Color colour;
    std::function<void(ViewHarness<ParamMessage>&, ui::Point)> act;
  };
  const ui::Color other = ui::Color::rgb8(106, 157, 234);
  auto hover = [](ViewHarness<ParamMessage>& h, ui::Point c) { h.move_to(c); };
  // No release follows, so the cell is drawn while the press is held.
  auto hold = [](ViewHarness<ParamMessage>& h, ui::Point c) { h.press_at(c); };
  const std::vector<Cell> cells = {
      {false, false, ostrel::ACCENT, {}}, {true, false, ostrel::ACCENT, {}},   {false, false, ostrel::ACCENT, hover},
      {true, false, ostrel::ACCENT, hover}, {true, false, ostrel::ACCENT, hold}, {false, true, ostrel::ACCENT, {}},
      {true, true, ostrel::ACCENT, {}},   {true, false, other, {}},
  };
  constexpr float kCellW = 60.0f, kCellH = 36.0f;
  for (float scale : {1.0f, 1.75f}) {
    // Cell size in device pixels: 60 × 36 at scale 1.75 gives 105 × 63, and eight columns by two
    // rows make an image of 840 × 126.
    const int cw = static_cast<int>(std::lround(kCellW * scale)), ch = static_cast<int>(std::lround(kCellH * scale));
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw * static_cast<int>(cells.size()), ch * 2);
    cairo_t* cr = cairo_create(out);
    for (int row = 0; row < 2; ++row) {
      for (size_t col = 0; col < cells.size(); ++col) {
        const Cell& c = cells[col];
        // Each cell has its own parameters and harness, so no hover or press carries over. The
        // harness is declared last because its callbacks refer to the other two.
        widget_tests::WidgetParams p;
        editor_support::RecordingGuiContext gui{p.entries()};
        p.on.set_plain(c.on);
        const bool compact = row == 1;
        ViewHarness<ParamMessage> h(
            [&] {
              return ui::Element<ParamMessage>(
                  ui::container(ui::Element<ParamMessage>(
                                    PillToggle(p.on, "On").compact(compact).disabled(c.disabled).colour(c.colour)))
                      .padding(ui::Padding(7, 0, 0, 9)));
            },
            ViewOptions({kCellW, kCellH}, scale, 1.0f, ostrel::SURFACE), [&](const ParamMessage& m) { gui.apply(m); });
        // The padding puts the pill's corner at (9, 7), so the point (24, 15) is inside both the
        // regular and the compact form.
        if (c.act) c.act(h, {9 + 15, 7 + 8});
        h.render();
        // Offsets are in device pixels, as the harness surface already is: the last column at
        // scale 1.75 starts at 7 × 105 = 735.
        cairo_set_source_surface(cr, h.surface(), cw * static_cast<double>(col), ch * static_cast<double>(row));
        cairo_paint(cr);
      }
    }
    cairo_destroy(cr);
    EXPECT_TRUE(editor_support::matches_reference(out, TOLVAR_REFERENCES,
                                                  scale == 1.0f ? "pill_toggles_1" : "pill_toggles_1.75"));
    cairo_surface_destroy(out);
  }
}

}  // namespace
