#pragma once
// The product's editor loaded from Tolvar.clap by the test host and opened as a child of the
// host's X11 window, driven by real input through the X server (XTest): a click on the preset bar
// opens the browser and puts the keyboard focus in its search field.
//
// The editor opens at 1100 × 700 at scale 1, at the root's origin: the header's preset bar spans
// x 228..528 (3 + 13 of side padding, the 200-wide title block, a gap of 12), y 10..42, and its
// name button the middle of it; the browser's rows are 26 high from y 156, their names at x 240.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clap_host.hpp"
// Last: it brings Xlib, whose macros (None, Bool, Status, ...) would clash with names above.
#include "editor_fixture.hpp"

#include "tests/common/x11_other_client.hpp"

namespace clap_browser_test {

namespace clap = host::clap;

constexpr int kBarNameX = 378, kBarNameY = 26;  // the preset bar's name button
constexpr int kRowX = 240, kFirstRowY = 169, kRowHeight = 26;  // the first row's middle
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
  Window focus() const {
    Window f = 0;
    int revert = 0;
    XSync(window.display(), False);
    XGetInputFocus(window.display(), &f, &revert);
    return f;
  }
  bool editor_has_focus() const { return child != 0 && focus() == child; }

  // Real input through the server: to the window under the pointer, keys to the focused one.
  void click(int x, int y) { click_in(child, x, y); }
  void click_in(Window editor, int x, int y) {
    window.pointer_to(editor, x, y);
    window.pointer_button(true);
    window.handled(editor);
    window.pointer_button(false);
    window.handled(editor);
  }
  // A key with a modifier held around it (Control_L, Alt_L).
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
  // A key's press or its release alone.
  void key_down(const char* keysym) { key_event(keysym, true); }
  void key_up(const char* keysym) { key_event(keysym, false); }
  void key_event(const char* keysym, bool down) {
    Display* d = window.display();
    const ::KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
    ASSERT_NE(code, 0) << keysym;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    window.handled(child);
  }
  // The host's loop turns for `time`, as while a key is held, then until the editor has handled
  // everything.
  void run_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      run_loop();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (child != 0) window.handled(child);
  }
  void type(const std::string& text) {
    for (char c : text) key(c == ' ' ? "space" : std::string(1, c).c_str());
  }
  // "bell dark" typed into the search field, then Arrow Down: the first match, the Tibetan Bowl
  // (which nothing else typed into the field before would find).
  void expect_typed_search_finds_the_tibetan_bowl() {
    type("bell dark");
    key("Down");
    EXPECT_TRUE(until([&] { return preset() == kTibetanBowl; })) << preset();
  }
  void open_browser() {
    click(kBarNameX, kBarNameY);
    ASSERT_TRUE(until([&] { return editor_has_focus(); })) << "the search field did not take the keyboard";
  }

  // The host's window records the keys it receives, typed into it or sent on by the editor.
  void watch_host_keys() {
    XSelectInput(window.display(), window.parent(), KeyPressMask | KeyReleaseMask);
    XSync(window.display(), False);
  }
  std::vector<std::string> host_keys() { return test_support::key_events(window.display(), window.parent()); }
  // The host gives its own window the keyboard focus (a click on its menu bar).
  void host_takes_focus() {
    XSetInputFocus(window.display(), window.parent(), RevertToParent, CurrentTime);
    XSync(window.display(), False);
    window.handled(child);
  }

  // A host's window inside an outer window (a window manager's frame, or the host's main window),
  // both 1200 × 900 at the root's origin and mapped. Going, it closes an editor opened in it.
  class NestedHostWindow {
   public:
    explicit NestedHostWindow(ClapBrowserTest& test) : test_(test), dpy_(test.window.display()) {
      outer = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1200, 900, 0, 0, 0);
      host = XCreateSimpleWindow(dpy_, outer, 0, 0, 1200, 900, 0, 0, 0);
      XMapWindow(dpy_, host);
      XMapWindow(dpy_, outer);
      XSync(dpy_, False);
    }
    ~NestedHostWindow() {
      if (test_.child != 0) test_.gui->destroy(test_.plugin());
      test_.child = 0;
      XDestroyWindow(dpy_, outer);
      XSync(dpy_, False);
    }
    NestedHostWindow(const NestedHostWindow&) = delete;
    NestedHostWindow& operator=(const NestedHostWindow&) = delete;

    Window outer = 0, host = 0;

   private:
    ClapBrowserTest& test_;
    Display* dpy_;
  };

  clap::ClapId preset_id = clap::kInvalidId;
  Window child = 0;
};

// Another client's window has the keyboard focus when the browser opens.
class ClapBrowserBesideAnotherClient : public ClapBrowserTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ClapBrowserTest::SetUp());
    if (IsSkipped()) return;
    other = std::make_unique<test_support::OtherClient>();
    ASSERT_TRUE(other->ok());
    other->take_focus();
    ASSERT_EQ(focus(), other->window());
  }
  // The editor open and drawn, its browser open and its search field holding the keyboard.
  void open_search() {
    ASSERT_NO_FATAL_FAILURE(open_editor());
    ASSERT_NO_FATAL_FAILURE(open_browser());
  }
  bool focus_reaches(Window w) { return until([&] { return focus() == w; }); }

  std::unique_ptr<test_support::OtherClient> other;
};

}  // namespace clap_browser_test
