// The preset bar on the harness: its texts and position in the browser's list, what its buttons
// send, its layout, its look; and inside the editor application, where its arrows load presets
// and an edited sound is offered as no preset to go back to.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dravik/src/presets/preset.hpp"
#include "ostrel/src/palette.hpp"
#include "src/editor/preset_bar.hpp"
#include "src/params/params.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/src/editor/app_fixture.hpp"
#include "tests/src/preset_browser/browser_test_support.hpp"

using namespace tolvar;
using browser_test::fresh_state;
using browser_test::Msg;
using browser_test::near_colour;
using browser_test::shown;
using editor_support::ViewHarness;
using editor_support::ViewOptions;

namespace {

// The header gives the bar 300; the window leaves 3 around it.
constexpr float kBarWidth = 300;
constexpr ui::Size kWindow{306, 38};

ui::Element<Msg> placed(ui::Element<Msg> bar) {
  return ui::Container<Msg>(ui::test_id("preset_bar", std::move(bar))).padding(ui::Padding(3));
}

dravik::PresetBrowserState of_type(uint8_t type) {
  dravik::PresetBrowserState s = fresh_state();
  s.type_filter = type;
  return s;
}

TEST(PresetBar, TextsShowNameEditMarkTypeAndPosition) {
  struct Case {
    const char* what;
    dravik::PresetBrowserState state;
    uint8_t preset;
    bool modified;
    std::vector<std::string> texts;
  };
  const std::string arrow = "\uE800", back = "\u2039", forward = "\u203A";
  const std::vector<Case> cases{
      {"fresh editor", fresh_state(), 0, false, {back, "Init", "Init \u00B7 1/153", arrow, forward}},
      {"edited", fresh_state(), 0, true, {back, "Init", "*", "Init \u00B7 1/153", arrow, forward}},
      {"Bass filter, preset 3", of_type(1), 3, false,
       {back, std::string(dravik::preset_name(3)), "Bass \u00B7 3/8", arrow, forward}},
      {"Bass filter, preset 20: the whole list", of_type(1), 20, false,
       {back, std::string(dravik::preset_name(20)), "Keys \u00B7 21/153", arrow, forward}},
      {"last preset", fresh_state(), 152, true,
       {back, std::string(dravik::preset_name(152)), "*", "FX \u00B7 153/153", arrow, forward}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewHarness<Msg> h([&] { return placed(preset_bar(c.state, c.preset, c.modified).width(ui::Length::fixed(kBarWidth))); },
                       ViewOptions{kWindow});
    std::vector<std::string> texts;
    for (const ui::ShownText& t : h.texts()) texts.push_back(t.content);
    EXPECT_EQ(texts, c.texts);
  }
}

// The position counts in the filtered list while the preset is in it, else in the whole list.
TEST(PresetBar, PositionInTheFilteredListElseTheWholeList) {
  dravik::PresetBrowserState bell_dark = fresh_state();
  bell_dark.search = "bell dark";
  struct Case {
    const dravik::PresetBrowserState* state;
    uint8_t preset;
    std::size_t position, total;
  };
  const dravik::PresetBrowserState fresh = fresh_state(), bass = of_type(1);
  for (const Case& c : {Case{&fresh, 0, 1, 153}, Case{&fresh, 152, 153, 153}, Case{&bass, 1, 1, 8},
                        Case{&bass, 8, 8, 8}, Case{&bass, 0, 1, 153}, Case{&bell_dark, 60, 2, 2},
                        Case{&bell_dark, 61, 62, 153}}) {
    const PresetPosition p = preset_position(*c.state, c.preset);
    EXPECT_EQ(p.position, c.position) << int(c.preset);
    EXPECT_EQ(p.total, c.total) << int(c.preset);
  }
}

TEST(PresetBar, ButtonsSendStepAndToggle) {
  struct Case {
    const char* button;
    bool modified;
    std::string sent;
  };
  for (const Case& c : {Case{"preset_bar_back", false, "Step back"}, Case{"preset_bar_forward", false, "Step forward"},
                        Case{"preset_bar_open", false, "Toggle 12"}, Case{"preset_bar_open", true, "Toggle 255"},
                        Case{"preset_bar_forward", true, "Step forward"}}) {
    SCOPED_TRACE(std::string(c.button) + (c.modified ? " edited" : ""));
    const dravik::PresetBrowserState state = fresh_state();
    ViewHarness<Msg> h([&] { return placed(preset_bar(state, 12, c.modified).width(ui::Length::fixed(kBarWidth))); },
                       ViewOptions{kWindow});
    h.click(h.bounds(c.button).center());
    EXPECT_EQ(shown(h.take_messages()), std::vector<std::string>{c.sent});
  }
}

// 32 high with 2 and 4 of padding; 28-wide arrows at both ends 2 from the name button, which fills
// the rest; inside it the position text ends scaled 4 before the arrow glyph, 6 from its edge.
TEST(PresetBar, Layout) {
  for (float scale : {1.0f, 1.75f}) {
    SCOPED_TRACE(scale);
    const dravik::PresetBrowserState state = fresh_state();
    ViewHarness<Msg> h([&] { return placed(preset_bar(state, 0, true).width(ui::Length::fixed(kBarWidth))); },
                       ViewOptions{kWindow, 1.0f, scale});
    const ui::Rect bar = h.bounds("preset_bar"), back = h.bounds("preset_bar_back"),
                   open = h.bounds("preset_bar_open"), forward = h.bounds("preset_bar_forward");
    EXPECT_EQ(bar, (ui::Rect{3, 3, kBarWidth, kPresetBarHeight}));
    EXPECT_FLOAT_EQ(back.x, bar.x + 4);
    EXPECT_FLOAT_EQ(back.width, 28);
    EXPECT_FLOAT_EQ(open.x, back.right() + 2);
    EXPECT_FLOAT_EQ(forward.x, open.right() + 2);
    EXPECT_FLOAT_EQ(forward.right(), bar.right() - 4);
    EXPECT_FLOAT_EQ(forward.width, 28);
    for (const ui::Rect& r : {back, open, forward}) EXPECT_NEAR(r.center().y, bar.center().y, 0.5f);
    const std::vector<ui::ShownText> texts = h.texts();
    ASSERT_EQ(texts.size(), 6u);
    const ui::Rect name = texts[1].bounds, star = texts[2].bounds, position = texts[3].bounds, glyph = texts[4].bounds;
    const float gap = std::round(4 * scale);
    EXPECT_FLOAT_EQ(name.x, open.x + 6);
    EXPECT_FLOAT_EQ(star.x, name.right() + gap);
    EXPECT_FLOAT_EQ(position.x, star.right() + gap);
    EXPECT_FLOAT_EQ(glyph.x, position.right() + gap);
    EXPECT_FLOAT_EQ(glyph.right(), open.right() - 6);
  }
}

TEST(PresetBar, Pictures) {
  struct Case {
    const char* name;
    uint8_t preset;
    bool modified;
  };
  for (const Case& c : {Case{"preset_bar_plain", 0, false}, Case{"preset_bar_modified", 60, true}}) {
    for (float scale : {1.0f, 1.75f}) {
      const dravik::PresetBrowserState state = fresh_state();
      ViewHarness<Msg> h([&] { return placed(preset_bar(state, c.preset, c.modified).width(ui::Length::fixed(kBarWidth))); },
                         ViewOptions{kWindow, scale, scale, ostrel::HEADER_FILL});
      if (c.modified) h.move_to(h.bounds("preset_bar_forward").center());  // the hover look
      const std::string name = std::string(c.name) + (scale == 1.0f ? "_1" : "_1.75");
      EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, name)) << name;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Inside the editor application: the bar shows the shown preset and its messages do what they say.

struct BarInApp {
  BarInApp()
      : h([this] {
            const uint8_t shown = displayed_preset(app.gui.editor, current_preset(app.params()));
            return placed(preset_bar(app.gui.editor.browser, shown, app.gui.modified).width(ui::Length::fixed(kBarWidth)));
          },
          ViewOptions{kWindow}, [this](const Msg& m) { app.send_editor(browser_message(m)); }) {}
  int preset() { return app.params().preset.value(); }
  void click(const char* button) { h.click(h.bounds(button).center()); }
  std::string position() { return h.texts()[h.texts().size() - 3].content; }

  editor_test::App app;
  ViewHarness<Msg> h;
};

TEST(PresetBarInEditor, ArrowsWrapAroundTheList) {
  BarInApp bar;
  ASSERT_EQ(bar.preset(), 0);
  bar.click("preset_bar_back");
  EXPECT_EQ(bar.preset(), 152) << "back from the first entry loads the last";
  EXPECT_EQ(bar.position(), "FX \u00B7 153/153");
  bar.click("preset_bar_forward");
  EXPECT_EQ(bar.preset(), 0) << "forward from the last entry loads the first";
  bar.click("preset_bar_forward");
  EXPECT_EQ(bar.preset(), 1);

  // The same within the Bass list, with the browser closed.
  bar.app.gui.editor.browser.type_filter = 1;
  bar.h.rebuild();
  EXPECT_EQ(bar.position(), "Bass \u00B7 1/8");
  bar.click("preset_bar_back");
  EXPECT_EQ(bar.preset(), 8);
  EXPECT_EQ(bar.position(), "Bass \u00B7 8/8");
  bar.click("preset_bar_forward");
  EXPECT_EQ(bar.preset(), 1);
  EXPECT_FALSE(bar.app.gui.editor.browser.open);
  EXPECT_TRUE(bar.app.fx.gui.gestures_balanced());
}

// A step shows its preset at once, while the host has not applied the request yet.
TEST(PresetBarInEditor, ShowsTheRequestedPresetWhileItIsHeld) {
  BarInApp bar;
  bar.app.fx.gui.set_store_values(false);  // the host has not applied anything
  bar.click("preset_bar_forward");
  EXPECT_EQ(bar.preset(), 0);
  EXPECT_EQ(bar.h.texts()[1].content, dravik::preset_name(1));
  EXPECT_EQ(bar.position(), "Bass \u00B7 2/153");
}

// An edit shows "*" after the next tick; opening the browser then offers no preset to go back
// to, so Escape loads nothing.
TEST(PresetBarInEditor, EditedSoundOpensTheBrowserWithNoPresetToGoBackTo) {
  BarInApp bar;
  bar.click("preset_bar_forward");
  bar.app.tick();
  bar.h.rebuild();
  EXPECT_EQ(bar.h.texts().size(), 5u) << "no \"*\" on the preset as loaded";
  TolvarParams& p = bar.app.params();
  bar.app.send(param_message({dravik::ParamGesture::SetOnce, p.hardness.normalized() < 0.5f ? 0.9f : 0.1f,
                              host::ParamHandle(p.hardness)}));
  bar.app.tick();
  bar.h.rebuild();
  ASSERT_EQ(bar.h.texts().size(), 6u);
  EXPECT_EQ(bar.h.texts()[2].content, "*");
  bar.h.render();
  const ui::Rect star = bar.h.texts()[2].bounds;
  int lit = 0;
  for (float x = star.x; x < star.right(); x += 1)
    for (float y = star.y; y < star.bottom(); y += 1) {
      const editor_support::Rgba8 px = bar.h.pixel_at({x, y});
      lit += px.r > 100 && px.r > px.b + 60;  // orange, not the greys around it
    }
  EXPECT_GE(lit, 3) << "the \"*\" is in the accent";

  bar.click("preset_bar_open");
  EXPECT_TRUE(bar.app.gui.editor.browser.open);
  EXPECT_EQ(bar.app.gui.editor.browser.preset_at_open, dravik::kNoPreset);
  bar.app.fx.gui.clear();
  bar.app.send_editor(browser_message(Msg::Escape{}));
  EXPECT_FALSE(bar.app.gui.editor.browser.open);
  EXPECT_TRUE(bar.app.fx.gui.calls().empty()) << "the edited sound stays";
  EXPECT_EQ(bar.preset(), 1);
}

}  // namespace
