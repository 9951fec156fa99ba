// A program that asks for the keys (keyboard_wanted) in an X11 child window under a real X
// server: the window takes the keyboard focus from the host while the program asks, keeps it
// whatever is clicked, passes the keys the program does not use on to the host's window, and
// gives the focus back when the program stops asking. Skipped when there is no DISPLAY.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "probe.hpp"
#include "ui/window.hpp"

// Xlib after the toolkit's headers: its macros (None, Status, ...) would clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include "tests/common/x11_other_client.hpp"
#include "tests/common/x11_parent.hpp"
#include "tests/common/x11_wait.hpp"

using namespace ui;

namespace {

using M = std::string;

// Uses Enter (a listener's message) and nothing else; asks for the keys while `wanted`.
struct KeyTaker {
  using Message = M;
  bool wanted = false;
  std::vector<M> received;
  bool keyboard_wanted() const { return wanted; }
  Task<M> update(M m) {
    received.push_back(std::move(m));
    return Task<M>::none();
  }
  Element<M> view(Size) { return Element<M>(Space(Length::fill(), Length::fill())); }
  Subscription<M> subscription() {
    return Subscription<M>::events_with([](const Event& e, EventStatus) -> std::optional<M> {
      if (auto* k = event_as<keyboard::KeyPressed>(e); k != nullptr && k->key.named == NamedKey::Enter) return "enter";
      return std::nullopt;
    });
  }
};

class X11KeysTest : public test_support::X11ParentTest {
 protected:
  void SetUp() override {
    open_parent(400, 300, KeyPressMask | KeyReleaseMask);
    if (IsSkipped()) return;
    auto* rt = new Runtime<KeyTaker>(probe::test_settings(), Size{300, 200});
    app = &rt->app();
    std::string error;
    window = X11Window::open(parent, {300, 200}, 1.0f, std::unique_ptr<RuntimeBase>(rt), &error);
    ASSERT_TRUE(window) << error;
    XSetInputFocus(dpy, parent, RevertToParent, CurrentTime);  // the host has the focus
    handled();
  }
  void close_windows() override { window.reset(); }
  // Ticks the window until it has handled every event made for it so far, drawn the frame after
  // them, and the server has done what it asked meanwhile.
  void handled() {
    ASSERT_TRUE(test_support::wait_handled(dpy, window->window_id(), [&] { window->tick(); }))
        << "the window handles no events";
  }
  // Ticks the window until the keyboard focus is on w.
  bool focus_reaches(Window w) {
    return test_support::wait_until(dpy, [&] { window->tick(); }, [&] { return focus() == w; });
  }
  Window focus() {
    Window f = 0;
    int revert = 0;
    XSync(dpy, False);
    XGetInputFocus(dpy, &f, &revert);
    return f;
  }
  // Real keys through the server (XTest), to whichever window has the keyboard focus.
  void type(const char* keysym) {
    const ::KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysym));
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    handled();
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    handled();
  }
  // The key events the host's window received since the last call.
  std::vector<std::string> host_got() { return test_support::key_events(dpy, parent); }

  KeyTaker* app = nullptr;
  std::unique_ptr<X11Window> window;
};

TEST_F(X11KeysTest, AProgramAskingForKeysHoldsTheFocusAndPassesOnWhatItDoesNotUse) {
  ASSERT_EQ(focus(), parent);
  app->wanted = true;
  EXPECT_TRUE(focus_reaches(window->window_id())) << "taken once the program asks";

  // A click on nothing in particular keeps it.
  XTestFakeMotionEvent(dpy, -1, 150, 100, CurrentTime);
  handled();
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  handled();
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  handled();
  EXPECT_EQ(focus(), window->window_id()) << "kept after a click";
  host_got();

  struct Case {
    const char* keysym;
    std::vector<M> program;
    std::vector<std::string> host;
  };
  const Case cases[] = {
      {"Return", {"enter"}, {}},                                          // used: the host sees nothing
      {"space", {}, {"press space sent", "release space sent"}},          // unused: the host's
      {"a", {}, {"press a sent", "release a sent"}},
  };
  for (const Case& c : cases) {
    app->received.clear();
    type(c.keysym);
    EXPECT_EQ(app->received, c.program) << c.keysym;
    EXPECT_EQ(host_got(), c.host) << c.keysym;
  }

  // A key another client sent to the window (a host passing on what it did not use) is not sent
  // back, or the two would pass it to and fro for ever.
  XKeyEvent k{};
  k.type = KeyPress;
  k.display = dpy;
  k.window = window->window_id();
  k.root = DefaultRootWindow(dpy);
  k.same_screen = True;
  k.keycode = XKeysymToKeycode(dpy, XStringToKeysym("space"));
  XSendEvent(dpy, window->window_id(), False, KeyPressMask, reinterpret_cast<XEvent*>(&k));
  handled();
  EXPECT_TRUE(host_got().empty());

  app->wanted = false;
  EXPECT_TRUE(focus_reaches(parent)) << "given back when the program stops asking";
  // With the pointer away from the editor (over it, the server would hand it keys of its focused
  // ancestor).
  XTestFakeMotionEvent(dpy, -1, 350, 250, CurrentTime);
  handled();
  type("space");
  EXPECT_EQ(host_got(), (std::vector<std::string>{"press space", "release space"})) << "typed into the host directly";
}

}  // namespace
