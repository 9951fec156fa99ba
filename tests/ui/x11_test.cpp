// The X11 child window under a real X server (Xvfb in CI); skipped when there is no DISPLAY.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "probe.hpp"
#include "ui/window.hpp"

// Xlib after the toolkit's headers: its macros (None, Status, ...) would clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include "tests/common/x11_clipboard_owner.hpp"
#include "tests/common/x11_parent.hpp"
#include "tests/common/x11_wait.hpp"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace ui;

namespace {

using M = std::string;

struct Probe {
  using Message = M;
  std::vector<M> received;
  std::vector<Size> views;
  std::optional<ScreenPoint> pointer_seen;
  int hidden_count = 99, shown_count = 99;
  X11Window* window = nullptr;  // for choosing a zoom from inside the program
  Task<M> update(M m) {
    if (m == "key KeyZ z" && window) window->set_size({250, 150}, 2.0f);
    if (m == "key KeyW w") {
      // What an endless drag does: read the position, warp, hide and show the pointer.
      pointer_seen = os::get_cursor_pos();
      os::set_cursor_pos(5, 6);
      hidden_count = os::show_cursor(false);
      shown_count = os::show_cursor(true);
    }
    received.push_back(std::move(m));
    return Task<M>::none();
  }
  Element<M> view(Size s) {
    views.push_back(s);
    return Element<M>(Container<M>(text("embedded")).style([] {
      ContainerStyle cs;
      cs.background = Color{1, 0.5f, 0, 1};
      return cs;
    }).width(Length::fill()).height(Length::fill()));
  }
  Subscription<M> subscription() {
    return Subscription<M>::batch({
        Subscription<M>::on_refresh([] { return M("refresh"); }),
        Subscription<M>::on_resize([](Size s) { return "resize " + std::to_string(int(s.width)) + "x" + std::to_string(int(s.height)); }),
        Subscription<M>::events_with([](const Event& e, ui::EventStatus) -> std::optional<M> {
          if (auto* m = event_as<mouse::CursorMoved>(e))
            return "move " + std::to_string(int(std::lround(m->position.x))) + "," + std::to_string(int(std::lround(m->position.y)));
          if (auto* k = event_as<keyboard::KeyPressed>(e))
            return "key " + std::string(key_code_name(k->code)) + " " + k->text + (k->repeat ? " repeat" : "");
          if (auto* k = event_as<keyboard::KeyReleased>(e)) return "up " + std::string(key_code_name(k->code));
          return std::nullopt;
        }),
    });
  }
};

class X11Test : public test_support::X11ParentTest {
 protected:
  template <class App = Probe>
  std::unique_ptr<X11Window> open(App** app, Size logical = {300, 200}, float scale = 1.5f) {
    auto* rt = new Runtime<App>(probe::test_settings(), logical);
    *app = &rt->app();
    std::string error;
    auto w = X11Window::open(parent, logical, scale, std::unique_ptr<RuntimeBase>(rt), &error);
    EXPECT_TRUE(w) << error;
    if (w) shown(*w);
    return w;
  }
  // Real input through the server (XTest): it goes where the server sends it, to the window
  // under the pointer or to the one with the keyboard focus.
  void click_at(X11Window& w, int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);  // the parent and the window sit at the root's origin
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    handled(w);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    handled(w);
  }
  void type(X11Window& w, const std::vector<const char*>& keysyms, const char* modifier = nullptr) {
    ::KeyCode mod = modifier ? XKeysymToKeycode(dpy, XStringToKeysym(modifier)) : 0;
    if (mod) XTestFakeKeyEvent(dpy, mod, True, CurrentTime);
    for (const char* k : keysyms) {
      ::KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(k));
      XTestFakeKeyEvent(dpy, code, True, CurrentTime);
      XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    }
    if (mod) XTestFakeKeyEvent(dpy, mod, False, CurrentTime);
    handled(w);
  }
  Window focus_window() {
    Window f = 0;
    int revert = 0;
    XSync(dpy, False);
    XGetInputFocus(dpy, &f, &revert);
    return f;
  }
  std::vector<Window> children_of_parent() {
    Window root = 0, par = 0, *kids = nullptr;
    unsigned n = 0;
    XSync(dpy, False);
    XQueryTree(dpy, parent, &root, &par, &kids, &n);
    std::vector<Window> out(kids, kids + n);
    if (kids) XFree(kids);
    return out;
  }
  Size size_of(Window w) {
    XSync(dpy, False);
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, w, &a);
    return {float(a.width), float(a.height)};
  }
  void send_key(X11Window& w, const char* keysym, int type = KeyPress) {
    XKeyEvent k{};
    k.type = type;
    k.display = dpy;
    k.window = w.window_id();
    k.root = DefaultRootWindow(dpy);
    k.same_screen = True;
    k.keycode = XKeysymToKeycode(dpy, XStringToKeysym(keysym));
    XSendEvent(dpy, w.window_id(), True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&k));
    XSync(dpy, False);
  }
  // Until the server shows the window (its map done, its exposure on the way) and the window has
  // handled what came of it: what it presents from then on comes of the case's own steps.
  void shown(X11Window& w) {
    EXPECT_TRUE(until(w, [&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(dpy, w.window_id(), &a) != 0 && a.map_state == IsViewable;
    })) << "the window is not shown";
    handled(w);
  }
  // Until the window has handled every event the server made for it so far and the frame after
  // them, and the server has done what the window asked meanwhile.
  void handled(X11Window& w) {
    ASSERT_TRUE(test_support::wait_handled(dpy, w.window_id(), [&] { w.tick(); })) << "the window handles no events";
  }
  // Ticks the window until done() holds.
  bool until(X11Window& w, const std::function<bool()>& done) {
    return test_support::wait_until(dpy, [&] { w.tick(); }, done);
  }
};

TEST_F(X11Test, OpensAsAChildTicksResizesClosesAndReopens) {
  Probe* app = nullptr;
  auto w = open(&app);
  ASSERT_TRUE(w);
  EXPECT_EQ(children_of_parent(), (std::vector<Window>{w->window_id()}));
  EXPECT_EQ(size_of(w->window_id()), (Size{450, 300}));  // logical × scale
  EXPECT_GE(w->fd(), 0);
  EXPECT_TRUE(until(*w, [&] { return w->present_count() >= 1; })) << "nothing presented";

  // The refresh flag is swapped at a tick and emits once.
  auto flag = std::make_shared<std::atomic<bool>>(true);
  w->set_refresh_flag(flag);
  handled(*w);
  EXPECT_FALSE(flag->load());
  EXPECT_EQ(std::count(app->received.begin(), app->received.end(), "refresh"), 1);

  // A resize by the host: new logical size and scale.
  w->set_size({400, 250}, 2.0f);
  handled(*w);
  EXPECT_EQ(size_of(w->window_id()), (Size{800, 500}));
  EXPECT_EQ(w->logical_size(), (Size{400, 250}));
  EXPECT_EQ(app->views.back(), (Size{400, 250}));
  EXPECT_NE(std::find(app->received.begin(), app->received.end(), "resize 400x250"), app->received.end());

  // Closing removes the child; a new window opens in its place.
  w.reset();
  EXPECT_TRUE(children_of_parent().empty());
  w = open(&app, {200, 100}, 1.0f);
  ASSERT_TRUE(w);
  EXPECT_EQ(children_of_parent().size(), 1u);
  EXPECT_TRUE(until(*w, [&] { return w->present_count() >= 1; })) << "nothing presented";
}

TEST_F(X11Test, PointerAndKeysArriveInLogicalUnitsWithPhysicalCodes) {
  Probe* app = nullptr;
  auto w = open(&app, {300, 200}, 2.0f);
  ASSERT_TRUE(w);
  XWarpPointer(dpy, 0, w->window_id(), 0, 0, 0, 0, 100, 60);
  handled(*w);
  EXPECT_NE(std::find(app->received.begin(), app->received.end(), "move 50,30"), app->received.end());

  app->received.clear();
  send_key(*w, "a");
  send_key(*w, "a");  // held: a second press without a release is a repeat
  send_key(*w, "a", KeyRelease);
  send_key(*w, "semicolon");
  handled(*w);
  EXPECT_EQ(app->received, (std::vector<M>{"key KeyA a", "key KeyA a repeat", "up KeyA", "key Semicolon ;"}));
}

TEST_F(X11Test, PointerServicesReachTheWindowWhileItRunsTheProgram) {
  Probe* app = nullptr;
  auto w = open(&app);
  ASSERT_TRUE(w);
  EXPECT_FALSE(os::get_cursor_pos());  // no window is running the program here
  XWarpPointer(dpy, 0, DefaultRootWindow(dpy), 0, 0, 0, 0, 40, 30);
  XSync(dpy, False);
  send_key(*w, "w");  // the probe uses the services when it gets this key
  handled(*w);
  ASSERT_TRUE(app->pointer_seen);
  EXPECT_EQ(*app->pointer_seen, (ScreenPoint{40, 30}));
  EXPECT_EQ(app->hidden_count, -1);
  EXPECT_EQ(app->shown_count, 0);
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
  EXPECT_EQ(rx, 5);
  EXPECT_EQ(ry, 6);
}

// Hosts may destroy their window, and ours with it, before they close the editor. Without care
// the next frame's requests fail and Xlib's default error handler ends the process.
TEST_F(X11Test, SurvivesTheHostDestroyingItsWindowFirst) {
  Probe* app = nullptr;
  auto w = open(&app);
  ASSERT_TRUE(w);
  XDestroyWindow(dpy, parent);
  XSync(dpy, False);
  // Frames before and after the window has seen its destruction: none may fail.
  const auto frames = [&] {
    for (int i = 0; i < 3; ++i) {
      XSync(dpy, False);
      w->tick();
    }
  };
  w->runtime().handle(mouse::CursorMoved{{10, 10}});  // something to draw
  frames();
  w->set_size({100, 100}, 1.0f);
  frames();
  w.reset();
  // Also when the window goes without our having seen it.
  parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 400, 300, 0, 0, 0);
  XMapWindow(dpy, parent);
  XSync(dpy, False);
  w = open(&app);
  ASSERT_TRUE(w);
  XDestroyWindow(dpy, parent);
  XSync(dpy, False);
  w.reset();
  parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 400, 300, 0, 0, 0);
}

TEST_F(X11Test, AZoomChosenInsideTheProgramResizesAfterTheFrame) {
  Probe* app = nullptr;
  auto w = open(&app);
  ASSERT_TRUE(w);
  app->window = w.get();
  handled(*w);
  send_key(*w, "z");
  handled(*w);
  EXPECT_EQ(size_of(w->window_id()), (Size{500, 300}));
  EXPECT_EQ(app->views.back(), (Size{250, 150}));
  EXPECT_FLOAT_EQ(w->scale(), 2.0f);
  w->set_size({0, 100}, 1.0f);  // refused: no window of no size
  EXPECT_EQ(w->logical_size(), (Size{250, 150}));
}

// A box whose colour the program toggles, beside a plain background; it counts its views.
struct Toggle {
  using Message = M;
  bool on = false;
  Task<M> update(M m) {
    if (m == "toggle") on = !on;
    return Task<M>::none();
  }
  Element<M> view(Size) {
    Row<M> row;
    row.push(Space(Length::fixed(30), Length::fixed(10)));
    row.push(Container<M>(Space(Length::fixed(20), Length::fixed(10))).style([on = on] {
      ContainerStyle cs;
      cs.background = on ? Color{0, 0, 1, 1} : Color{1, 0, 0, 1};
      return cs;
    }));
    Column<M> col;
    col.push(Space(Length::fill(), Length::fixed(40)));
    col.push(std::move(row));
    return Element<M>(std::move(col));
  }
  Subscription<M> subscription() {
    return Subscription<M>::batch({
        Subscription<M>::on_refresh([] { return M("refresh"); }),
        Subscription<M>::events_with([](const Event& e, ui::EventStatus) -> std::optional<M> {
          if (auto* k = event_as<keyboard::KeyPressed>(e); k && k->code == ui::KeyCode::KeyT) return M("toggle");
          return std::nullopt;
        }),
    });
  }
};

// Nothing changed, nothing drawn; a rebuilt view that looks the same draws nothing either; a
// change draws and presents only its own pixels; exposure presents again without drawing.
TEST_F(X11Test, PresentsOnlyWhatChanged) {
  Toggle* app = nullptr;
  auto w = open(&app, {200, 100}, 1.5f);
  ASSERT_TRUE(w);
  uint64_t draws = w->draw_count(), presents = w->present_count();
  if (XShmQueryExtension(dpy)) {
    EXPECT_TRUE(w->uses_shared_memory());
  }
  EXPECT_GE(draws, 1u);
  EXPECT_GE(presents, 1u);

  handled(*w);  // idle frames
  XWarpPointer(dpy, 0, w->window_id(), 0, 0, 0, 0, 150, 20);  // pointer moves over nothing that hovers
  handled(*w);
  EXPECT_EQ(w->draw_count(), draws);
  EXPECT_EQ(w->present_count(), presents);

  auto flag = std::make_shared<std::atomic<bool>>(true);
  w->set_refresh_flag(flag);  // the view is rebuilt: it looks the same, nothing is drawn
  handled(*w);
  EXPECT_EQ(w->draw_count(), draws);
  EXPECT_EQ(w->present_count(), presents);

  send_key(*w, "t");  // the box turns blue: exactly its pixels go to the server
  handled(*w);
  EXPECT_EQ(w->draw_count(), draws + 1);
  EXPECT_EQ(w->present_count(), presents + 1);
  EXPECT_EQ(w->last_damage(), (std::vector<Rect>{Rect(45, 60, 30, 15)}));  // (30, 40, 20, 10) × 1.5
  XImage* img = XGetImage(dpy, w->window_id(), 50, 65, 1, 1, AllPlanes, ZPixmap);
  ASSERT_TRUE(img);
  EXPECT_EQ(XGetPixel(img, 0, 0) & 0xFFFFFF, 0x0000FFu);  // on the screen
  XDestroyImage(img);

  XClearArea(dpy, w->window_id(), 0, 0, 0, 0, True);  // the server asks for everything again
  handled(*w);
  EXPECT_EQ(w->draw_count(), draws + 1);
  EXPECT_EQ(w->present_count(), presents + 2);
  EXPECT_EQ(w->last_damage(), (std::vector<Rect>{Rect(0, 0, 300, 150)}));
}

// A text input inside the host's window: typing reaches it only while the window holds the X
// keyboard focus, which a click takes and Escape, Enter or a click elsewhere gives back.
struct Field {
  using Message = M;
  std::string value;
  std::vector<M> received;
  Task<M> update(M m) {
    received.push_back(m);
    if (m.rfind("input:", 0) == 0) value = m.substr(6);
    return Task<M>::none();
  }
  Element<M> view(Size) {
    Column<M> col;
    col.push(TextInput<M>("search", value).id("search").on_input([](std::string s) { return "input:" + s; })
                 .on_submit("submit").width(Length::fixed(150)));
    col.push(Space(Length::fill(), Length::fill()));
    return Element<M>(std::move(col));
  }
};

TEST_F(X11Test, AClickedTextInputTakesTheKeyboardFocusAndGivesItBack) {
  Field* app = nullptr;
  auto w = open(&app, {300, 200}, 1.0f);
  ASSERT_TRUE(w);
  XSetInputFocus(dpy, parent, RevertToParent, CurrentTime);  // the host has the focus
  ASSERT_EQ(focus_window(), parent);
  type(*w, {"x"});
  EXPECT_TRUE(app->received.empty());  // not ours

  struct Release {
    const char* how;
    std::function<void()> act;
    std::vector<M> expected;
  };
  const Release releases[] = {
      {"Escape", [&] { type(*w, {"Escape"}); }, {"input:a", "input:ab"}},
      {"Enter", [&] { type(*w, {"Return"}); }, {"input:aba", "input:abab", "submit"}},
      {"a click elsewhere", [&] { click_at(*w, 200, 150); }, {"input:ababa", "input:ababab"}},
  };
  for (const auto& r : releases) {
    app->received.clear();
    click_at(*w, 20, 10);  // on the field
    EXPECT_EQ(focus_window(), w->window_id()) << r.how;
    EXPECT_TRUE(w->holds_keyboard_focus()) << r.how;
    type(*w, {"End", "a", "b"});  // End: the quick second click selected the whole value
    r.act();
    EXPECT_EQ(app->received, r.expected) << r.how;
    EXPECT_EQ(focus_window(), parent) << "given back after " << r.how;
    EXPECT_FALSE(w->holds_keyboard_focus()) << r.how;
    type(*w, {"z"});  // goes to the host again
    EXPECT_EQ(app->received, r.expected) << r.how;
  }
}

TEST_F(X11Test, CtrlVPastesWhatAnotherClientPutOnTheClipboard) {
  Field* app = nullptr;
  auto w = open(&app, {300, 200}, 1.0f);
  ASSERT_TRUE(w);
  test_support::ClipboardOwner owner(dpy, "Bell — tone\nline two");
  ASSERT_TRUE(owner.owns());
  click_at(*w, 20, 10);
  type(*w, {"v"}, "Control_L");
  EXPECT_EQ(app->received, (std::vector<M>{"input:Bell — tone line two"}));
}

// Ctrl+C makes the window the CLIPBOARD's owner; another client converts it to UTF8_STRING.
TEST_F(X11Test, CtrlCOffersTheSelectionToOtherClients) {
  Field* app = nullptr;
  auto w = open(&app, {300, 200}, 1.0f);
  ASSERT_TRUE(w);
  click_at(*w, 20, 10);
  type(*w, {"b", "e", "l", "l"});
  type(*w, {"a", "c"}, "Control_L");  // select all, copy
  Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False), utf8 = XInternAtom(dpy, "UTF8_STRING", False),
       prop = XInternAtom(dpy, "TEST_PASTE", False);
  ASSERT_EQ(XGetSelectionOwner(dpy, clipboard), w->window_id());
  Window requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(dpy, clipboard, utf8, prop, requestor, CurrentTime);
  XEvent ev{};
  // The window answers from its event loop.
  ASSERT_TRUE(until(*w, [&] { return XCheckTypedWindowEvent(dpy, requestor, SelectionNotify, &ev) != 0; }));
  ASSERT_EQ(ev.xselection.property, prop);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy, requestor, prop, 0, 1024, True, AnyPropertyType, &type, &format, &n, &after, &data);
  EXPECT_EQ(type, utf8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), n), "bell");
  XFree(data);
  XDestroyWindow(dpy, requestor);
}

// The server confirms each resize of ours later; a late notice of an earlier size must not look
// like the host resizing the window back.
TEST_F(X11Test, LateNoticesOfOurOwnResizesChangeNothing) {
  Probe* app = nullptr;
  auto w = open(&app, {300, 200}, 1.0f);
  ASSERT_TRUE(w);
  w->set_size({250, 150}, 1.0f);
  w->set_size({400, 300}, 1.0f);
  handled(*w);
  EXPECT_EQ(w->logical_size(), (Size{400, 300}));
  auto latest = std::find(app->views.begin(), app->views.end(), Size{400, 300});
  ASSERT_NE(latest, app->views.end());
  EXPECT_TRUE(std::all_of(latest, app->views.end(), [](Size s) { return s == Size{400, 300}; }))
      << "a view at an earlier size came after the latest resize";
  EXPECT_EQ(size_of(w->window_id()), (Size{400, 300}));
  // A resize from outside still reaches the program.
  XResizeWindow(dpy, w->window_id(), 320, 240);
  handled(*w);
  EXPECT_EQ(w->logical_size(), (Size{320, 240}));
}

TEST_F(X11Test, AnUnusableParentIsReported) {
  std::string error;
  auto rt = std::make_unique<Runtime<Probe>>(probe::test_settings(), Size{100, 100});
  auto w = X11Window::open(0x7ffffff0, {100, 100}, 1, std::move(rt), &error);
  EXPECT_FALSE(w);
  EXPECT_EQ(error, "the parent window does not exist");
}

}  // namespace
