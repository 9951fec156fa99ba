// The preset browser of the product's editor as a musician reaches it in a DAW: Tolvar.clap loaded
// by the test host, its editor opened through CLAP gui ("x11") as a child of the host's X11 window,
// and real input through the X server (XTest), so keys go wherever the server's keyboard focus
// is. A click on the preset bar opens the browser and puts the focus in its search field; typing,
// the arrow keys, Enter, Escape and a paste from the CLIPBOARD then do their work, seen from the
// host as the "Preset" parameter's value and the window's keyboard focus.
//
// The editor opens at 1100 × 700 at scale 1, at the root's origin: the header's preset bar spans
// x 228..528 (3 + 13 of side padding, the 200-wide title block, a gap of 12), y 10..42, and its
// name button the middle of it. Skips without an X display or XTest.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clap_host.hpp"
// Last: it brings Xlib, whose macros (None, Bool, Status, ...) would clash with names above.
#include "editor_fixture.hpp"

#include "tests/common/x11_clipboard_owner.hpp"

namespace {

namespace clap = host::clap;

constexpr int kBarNameX = 378, kBarNameY = 26;  // the preset bar's name button
// Presets by index: what "bell dark" finds, and the first "gong".
constexpr int kTibetanBowl = 52, kTempleBell = 60, kGamelanGong = 70;

class ClapBrowserTest : public plugin_host::ClapGuiFixture {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_POINTER(window);
    ASSERT_NO_FATAL_FAILURE(ClapGuiFixture::SetUp());
    preset_id = inst->param_by_name("Preset").id;
    ASSERT_NE(preset_id, clap::kInvalidId);
    // The keyboard focus starts on the host's window, as in a DAW.
    XSetInputFocus(window.display(), window.parent(), RevertToParent, CurrentTime);
    XSync(window.display(), False);
  }
  void TearDown() override {
    if (child != 0) gui->destroy(plugin());
    ClapGuiFixture::TearDown();
  }

  // create, set_parent, show; then frames until the editor has drawn.
  void open_editor() {
    child = open();
    ASSERT_NE(child, 0u);
    ASSERT_TRUE(until([&] { return window.colours(child) >= 2; })) << "the editor drew nothing";
  }
  // Runs the loop until done holds, then until the editor has handled everything sent so far, so
  // that nothing is left pending; whether done still holds.
  bool until(const std::function<bool()>& done) {
    if (!window.until(done)) return false;
    if (child != 0) window.handled(child);
    return done();
  }

  int preset() const { return static_cast<int>(std::lround(inst->value(preset_id))); }
  bool editor_has_focus() const {
    Window focus = 0;
    int revert = 0;
    XSync(window.display(), False);
    XGetInputFocus(window.display(), &focus, &revert);
    return focus == child;
  }

  // Real input through the server: to the window under the pointer, keys to the focused one.
  void click(int x, int y) {
    window.pointer_to(child, x, y);
    window.pointer_button(true);
    window.handled(child);
    window.pointer_button(false);
    window.handled(child);
  }
  void key(const char* keysym, const char* modifier = nullptr) {
    Display* d = window.display();
    const ::KeyCode mod = modifier ? XKeysymToKeycode(d, XStringToKeysym(modifier)) : 0;
    const ::KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
    ASSERT_NE(code, 0) << keysym;
    if (mod) XTestFakeKeyEvent(d, mod, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (mod) XTestFakeKeyEvent(d, mod, False, CurrentTime);
    window.handled(child);
  }
  void type(const std::string& text) {
    for (char c : text) key(c == ' ' ? "space" : std::string(1, c).c_str());
  }
  void open_browser() {
    click(kBarNameX, kBarNameY);
    ASSERT_TRUE(until([&] { return editor_has_focus(); })) << "the search field did not take the keyboard";
  }

  clap::ClapId preset_id = clap::kInvalidId;
  Window child = 0;
};

TEST_F(ClapBrowserTest, SearchAuditionKeepGoBackAndPasteWithARealKeyboard) {
  ASSERT_NO_FATAL_FAILURE(open_editor());
  ASSERT_EQ(preset(), 0);
  EXPECT_FALSE(editor_has_focus());

  ASSERT_NO_FATAL_FAILURE(open_browser());
  type("bell dark");
  // The first step lands on the first match, not on the preset after Init: the list is filtered.
  key("Down");
  EXPECT_TRUE(until([&] { return preset() == kTibetanBowl; })) << preset();
  key("Down");
  EXPECT_TRUE(until([&] { return preset() == kTempleBell; })) << preset();
  key("Up");
  EXPECT_TRUE(until([&] { return preset() == kTibetanBowl; })) << preset();
  EXPECT_TRUE(editor_has_focus()) << "auditioning keeps the search field";

  // Enter keeps the auditioned preset; the browser closes and the keyboard goes back to the host.
  key("Return");
  EXPECT_TRUE(until([&] { return !editor_has_focus(); })) << "the browser is still open";
  EXPECT_EQ(preset(), kTibetanBowl);

  // Reopened (the search is still set), stepped, and left with Escape: back to the preset at
  // opening.
  ASSERT_NO_FATAL_FAILURE(open_browser());
  key("Down");
  EXPECT_TRUE(until([&] { return preset() == kTempleBell; })) << preset();
  key("Escape");
  EXPECT_TRUE(until([&] { return preset() == kTibetanBowl && !editor_has_focus(); })) << preset();

  // A search pasted from another client's CLIPBOARD over the selected old one.
  test_support::ClipboardOwner owner(window.display(), "gong");
  ASSERT_TRUE(owner.owns());
  ASSERT_NO_FATAL_FAILURE(open_browser());
  key("a", "Control_L");
  key("v", "Control_L");
  key("Down");
  EXPECT_TRUE(until([&] { return preset() == kGamelanGong; })) << preset();
  key("Escape");
  EXPECT_TRUE(until([&] { return preset() == kTibetanBowl && !editor_has_focus(); })) << preset();
}

}  // namespace
