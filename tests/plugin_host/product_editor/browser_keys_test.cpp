// The preset browser's keys in the product's editor, loaded from Tolvar.vst3 and embedded in the
// test host's X11 window as a DAW embeds it. After a row click (which takes the focus away from the
// search field) the arrows still audition, Enter keeps the preset and closes the browser, Escape
// goes back to the preset from before: through the view's onKeyDown, as hosts that pass keys that
// way call it, and through real X keys, as a host that leaves the keyboard focus to the editor
// delivers them. A key the editor does not use (Space, a DAW's transport) stays the host's: onKeyDown
// answers false, and an X key typed into the editor's window goes on to the host's window. While
// the search field has the focus it types letters and Space, and leaves the host its shortcuts
// (F-keys, Ctrl+S); while the host's window has it, the field types nothing. A picked preset
// reaches the host without an edit of the read-only "Preset".
// Cases skip when there is no display.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <utility>

#include "product_ids.hpp"
#include "tests/common/vst3_bring_up.hpp"
// Last: it brings Xlib, whose macros would clash with names above.
#include "editor_fixture.hpp"
#include <X11/keysym.h>

namespace {

using namespace vst3_test;

// Where the editor lays out what these cases touch at 1100 × 700 and zoom 1, in the window's
// pixels: the preset bar's name button, and the first rows of the browser's list (26 high).
constexpr int kBarX = 330, kBarY = 26;
constexpr int kRowX = 240, kFirstRowY = 169, kRowHeight = 26;
constexpr int kSearchX = 640, kSearchY = 103;  // the search field's middle

// The format's virtual key codes (VirtualKeyCodes) of onKeyDown and onKeyUp.
constexpr int16_t kVkReturn = 4, kVkPause = 5, kVkEscape = 6, kVkSpace = 7, kVkUp = 12, kVkDown = 14, kVkInsert = 21,
                  kVkF1 = 40;
constexpr int16_t kCommand = 1 << 2;  // KeyModifier: Ctrl off the Mac

class BrowserKeysVst3 : public ::testing::Test, protected Vst3BringUp, protected ViewHost {
 protected:
  void SetUp() override {
    if (window.ok() && window.has_xtest()) window.park_pointer();
    ASSERT_NO_FATAL_FAILURE(bring_up(product_test::kVst3ClassId));
    ASSERT_EQ(plugin->controller->setComponentHandler(&handler), kResultOk);
    preset = product_test::expected_param_id("preset");
  }
  void TearDown() override {
    if (view != nullptr) {
      view->removed();
      EXPECT_EQ(view->release(), 0u);
    }
    tear_down();
    expect_frame_released();
  }

  // The view attached to the host's window, drawn, with the host's window holding the keyboard
  // focus as a DAW's window does.
  Window open() {
    view = create_view(plugin->controller);
    if (view == nullptr) return 0;
    if (view->attached(reinterpret_cast<void*>(window.parent()), kPlatformTypeX11EmbedWindowID) != kResultOk)
      return 0;
    child = window.child();
    if (child == 0) return 0;
    window.drawn(child);
    XSetInputFocus(window.display(), window.parent(), RevertToParent, CurrentTime);
    window.handled(child);
    return child;
  }

  double value() const { return plugin->controller->getParamNormalized(preset); }
  // Turns the host's loop until the preset parameter differs from `from`; the value then.
  double changed_from(double from) {
    window.until([&] { return value() != from; });
    return value();
  }
  Window focus() const {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(window.display(), &f, &revert);
    return f;
  }
  // Turns the host's loop until the window `w` holds the keyboard focus.
  bool focus_reaches(Window w) {
    return window.until([&] { return focus() == w; });
  }

  // With the server's pointer, the editor taking the press before the release comes.
  void click(int x, int y) {
    window.pointer_to(child, x, y);
    window.handled(child);
    window.pointer_button(true);
    window.handled(child);
    window.pointer_button(false);
    window.handled(child);
    window.park_pointer();
    window.handled(child);
  }
  // The bar opens the browser (its search field takes the keys); a row click auditions that row.
  // The preset parameter's value after the audition.
  double open_browser_and_click_row(int row) {
    const double before = value();
    click(kBarX, kBarY);
    EXPECT_TRUE(focus_reaches(child)) << "the search field takes the keyboard focus";
    click(kRowX, kFirstRowY + row * kRowHeight + kRowHeight / 2);
    return changed_from(before);
  }
  // A real key, through the server, to whichever window holds the keyboard focus.
  void key(KeySym sym) {
    Display* d = window.display();
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    window.handled(child);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    window.handled(child);
  }
  // The view's key calls, press then release; the press's answer and the release's.
  std::pair<TResult, TResult> host_key(char16_t character, int16_t code, int16_t modifiers = 0) {
    const TResult down = view->onKeyDown(character, code, modifiers);
    const TResult up = view->onKeyUp(character, code, modifiers);
    window.handled(child);
    return {down, up};
  }

  // "bell dark" typed into the search field through onKeyDown, each key the field's; Arrow Down
  // then auditions its first match.
  void expect_typed_search_finds_the_tibetan_bowl() {
    const double at_open = value();
    for (char16_t c : std::u16string(u"bell dark")) {
      const int16_t code = c == u' ' ? kVkSpace : 0;
      EXPECT_EQ(host_key(c, code), std::make_pair(kResultTrue, kResultTrue)) << static_cast<char>(c);
    }
    EXPECT_EQ(host_key(0, kVkDown).first, kResultTrue);
    EXPECT_NEAR(changed_from(at_open), 52.0 / 152.0, 1e-6) << "the Tibetan Bowl, the first bell tagged dark";
  }

  ComponentHandler handler;
  IPlugView* view = nullptr;
  Window child = 0;
  ParamID preset = 0;
};

TEST_F(BrowserKeysVst3, ViewKeyCallsWorkAfterARowClickAndLeaveOtherKeysToTheHost) {
  SKIP_WITHOUT_POINTER(window);
  ASSERT_NE(open(), 0u);
  const double at_open = value();

  // Audition the third row, then step through the list with the arrows.
  const double clicked = open_browser_and_click_row(2);
  ASSERT_NE(clicked, at_open);
  EXPECT_EQ(host_key(0, kVkDown), std::make_pair(kResultTrue, kResultTrue)) << "Arrow Down is the editor's";
  const double next = changed_from(clicked);
  EXPECT_GT(next, clicked) << "Arrow Down auditions the next preset";
  EXPECT_EQ(host_key(0, kVkUp), std::make_pair(kResultTrue, kResultTrue));
  EXPECT_DOUBLE_EQ(changed_from(next), clicked) << "Arrow Up goes back one";

  // A key the editor does not use is left to the host, press and release.
  EXPECT_EQ(host_key(u' ', kVkSpace), std::make_pair(kResultFalse, kResultFalse)) << "Space is the host's";
  EXPECT_DOUBLE_EQ(value(), clicked);

  // Escape goes back to the preset from before the browser opened, and closes it: the arrows
  // are the host's again.
  EXPECT_EQ(host_key(0, kVkEscape), std::make_pair(kResultTrue, kResultTrue));
  EXPECT_DOUBLE_EQ(changed_from(clicked), at_open);
  EXPECT_EQ(host_key(0, kVkDown).first, kResultFalse) << "with the browser closed, Arrow Down is the host's";
  EXPECT_DOUBLE_EQ(value(), at_open);

  // Enter keeps the auditioned preset and closes the browser.
  const double kept = open_browser_and_click_row(1);
  ASSERT_NE(kept, at_open);
  EXPECT_EQ(host_key(0, kVkReturn), std::make_pair(kResultTrue, kResultTrue));
  EXPECT_EQ(host_key(0, kVkDown).first, kResultFalse) << "Enter closed the browser";
  EXPECT_DOUBLE_EQ(value(), kept);
}

TEST_F(BrowserKeysVst3, XKeysReachTheBrowserAfterARowClickAndUnusedOnesGoToTheHost) {
  SKIP_WITHOUT_POINTER(window);
  ASSERT_NE(open(), 0u);
  Display* d = window.display();
  const double at_open = value();

  const double clicked = open_browser_and_click_row(2);
  ASSERT_NE(clicked, at_open);
  EXPECT_TRUE(focus_reaches(child)) << "the editor keeps the keyboard focus while the browser is open";
  key(XK_Down);
  const double next = changed_from(clicked);
  EXPECT_GT(next, clicked) << "Arrow Down auditions the next preset";

  // Space is not the editor's: it travels on to the host's window, press and release.
  XSelectInput(d, window.parent(), KeyPressMask | KeyReleaseMask);
  XSync(d, False);
  key(XK_space);
  XEvent got{};
  bool pressed = false, released = false;
  window.until([&] {
    while (XCheckWindowEvent(d, window.parent(), KeyPressMask | KeyReleaseMask, &got)) {
      if (got.xkey.keycode != XKeysymToKeycode(d, XK_space)) continue;
      EXPECT_TRUE(got.xkey.send_event) << "passed on by the editor, not typed into the host's window";
      (got.type == KeyPress ? pressed : released) = true;
    }
    return pressed && released;
  });
  XSelectInput(d, window.parent(), NoEventMask);
  EXPECT_TRUE(pressed) << "Space's press reaches the host";
  EXPECT_TRUE(released) << "Space's release reaches the host";
  EXPECT_DOUBLE_EQ(value(), next) << "Space changes nothing in the browser";

  // Escape goes back and gives the keyboard focus back to the host.
  key(XK_Escape);
  EXPECT_DOUBLE_EQ(changed_from(next), at_open) << "Escape goes back to the preset from before";
  EXPECT_TRUE(focus_reaches(window.parent())) << "the focus goes back to the host with the browser closed";

  // Enter keeps the auditioned preset, closes the browser and gives the focus back.
  const double kept = open_browser_and_click_row(1);
  ASSERT_NE(kept, at_open);
  key(XK_Return);
  EXPECT_TRUE(focus_reaches(window.parent())) << "Enter closed the browser";
  EXPECT_DOUBLE_EQ(value(), kept);
}

}  // namespace

namespace {

// Through onKeyDown, as Ardour hands over the keys its own window got: with the search field
// focused (the browser just opened), the field types and the host keeps its shortcuts.
TEST_F(BrowserKeysVst3, TheFocusedSearchFieldLeavesTheHostItsShortcuts) {
  SKIP_WITHOUT_POINTER(window);
  ASSERT_NE(open(), 0u);
  click(kBarX, kBarY);
  ASSERT_TRUE(focus_reaches(child)) << "the search field takes the keyboard focus";
  const std::pair<TResult, TResult> host_s{kResultFalse, kResultFalse};
  EXPECT_EQ(host_key(0, kVkF1), host_s) << "F1";
  EXPECT_EQ(host_key(u's', 0, kCommand), host_s) << "Ctrl+S";
  EXPECT_EQ(host_key(u'q', 0, kCommand), host_s) << "Ctrl+Q";
  EXPECT_EQ(host_key(0, kVkInsert), host_s) << "Insert";
  EXPECT_EQ(host_key(0, kVkPause), host_s) << "Pause";

  expect_typed_search_finds_the_tibetan_bowl();
}

// The host takes the keyboard focus on its own window and hands the editor the keys it gets: the
// search field, which looks unfocused now, types none of them. A click on it takes the keys again.
TEST_F(BrowserKeysVst3, TheSearchFieldTypesNoKeyWhileTheFocusIsElsewhere) {
  SKIP_WITHOUT_POINTER(window);
  ASSERT_NE(open(), 0u);
  click(kBarX, kBarY);
  ASSERT_TRUE(focus_reaches(child)) << "the search field takes the keyboard focus";
  XSetInputFocus(window.display(), window.parent(), RevertToParent, CurrentTime);
  window.handled(child);
  EXPECT_EQ(host_key(u'x', 0), std::make_pair(kResultFalse, kResultFalse)) << "x is the host's";

  // "bell dark" finds the Tibetan Bowl first, which "xbell dark" would not.
  click(kSearchX, kSearchY);
  ASSERT_TRUE(focus_reaches(child));
  expect_typed_search_finds_the_tibetan_bowl();
}

// A row click loads the preset: the sound's parameters come as edits, the read-only "Preset" as
// a reread of the values, and the saved state names the preset as before.
TEST_F(BrowserKeysVst3, APickedPresetIsNoEditOfThePresetParameter) {
  SKIP_WITHOUT_POINTER(window);
  ASSERT_NE(open(), 0u);
  handler.calls.clear();
  const double picked = open_browser_and_click_row(2);
  EXPECT_NEAR(picked, 2.0 / 152.0, 1e-6);
  int edits = 0;
  for (const ComponentHandler::Call& c : handler.calls) {
    if (c.what == 'r') continue;
    ++edits;
    EXPECT_NE(c.id_or_flags, preset) << "an edit (" << c.what << ") of the read-only Preset";
  }
  EXPECT_GT(edits, 300) << "the sound's parameters still come as edits";
  EXPECT_GE(handler.restarts(kParamValuesChanged), 1) << "the host is told to read the values again";
  MemoryStream saved;
  ASSERT_EQ(plugin->component->getState(&saved), kResultOk);
  EXPECT_EQ(nlohmann::json::parse(saved.data).at("params").at("preset"), nlohmann::json({{"string", "upright_pizz"}}));
}

}  // namespace
