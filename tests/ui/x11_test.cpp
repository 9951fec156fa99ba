// The X11 child window under a real X server (Xvfb in CI); skipped when there is no DISPLAY.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "probe.hpp"
#include "ui/window.hpp"

// Xlib after the toolkit's headers: its macros (None, Status, ...) would clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    dpy = XOpenDisplay(nullptr);
    if (!dpy) GTEST_SKIP() << "cannot open the display";
    parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1000, 800, 0, 0, 0);
    XMapWindow(dpy, parent);
    XSync(dpy, False);
  }
  void TearDown() override {
    if (dpy) {
      XDestroyWindow(dpy, parent);
      XCloseDisplay(dpy);
    }
  }
  std::unique_ptr<X11Window> open(Probe** app, Size logical = {300, 200}, float scale = 1.5f) {
    auto* rt = new Runtime<Probe>(probe::test_settings(), logical);
    *app = &rt->app();
    std::string error;
    auto w = X11Window::open(parent, logical, scale, std::unique_ptr<RuntimeBase>(rt), &error);
    EXPECT_TRUE(w) << error;
    return w;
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
  // Lets the server deliver, then runs a few frames.
  void frames(X11Window& w, int n = 3) {
    for (int i = 0; i < n; ++i) {
      XSync(dpy, False);
      w.tick();
    }
  }
  Display* dpy = nullptr;
  Window parent = 0;
};

TEST_F(X11Test, OpensAsAChildTicksResizesClosesAndReopens) {
  Probe* app = nullptr;
  auto w = open(&app);
  ASSERT_TRUE(w);
  EXPECT_EQ(children_of_parent(), (std::vector<Window>{w->window_id()}));
  EXPECT_EQ(size_of(w->window_id()), (Size{450, 300}));  // logical × scale
  EXPECT_GE(w->fd(), 0);
  frames(*w);
  EXPECT_GE(w->present_count(), 1u);

  // The refresh flag is swapped at a tick and emits once.
  auto flag = std::make_shared<std::atomic<bool>>(true);
  w->set_refresh_flag(flag);
  frames(*w);
  EXPECT_FALSE(flag->load());
  EXPECT_EQ(std::count(app->received.begin(), app->received.end(), "refresh"), 1);

  // A resize by the host: new logical size and scale.
  w->set_size({400, 250}, 2.0f);
  frames(*w);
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
  frames(*w);
  EXPECT_GE(w->present_count(), 1u);
}

TEST_F(X11Test, PointerAndKeysArriveInLogicalUnitsWithPhysicalCodes) {
  Probe* app = nullptr;
  auto w = open(&app, {300, 200}, 2.0f);
  ASSERT_TRUE(w);
  frames(*w);
  XWarpPointer(dpy, 0, w->window_id(), 0, 0, 0, 0, 100, 60);
  frames(*w);
  EXPECT_NE(std::find(app->received.begin(), app->received.end(), "move 50,30"), app->received.end());

  app->received.clear();
  send_key(*w, "a");
  send_key(*w, "a");  // held: a second press without a release is a repeat
  send_key(*w, "a", KeyRelease);
  send_key(*w, "semicolon");
  frames(*w);
  EXPECT_EQ(app->received, (std::vector<M>{"key KeyA a", "key KeyA a repeat", "up KeyA", "key Semicolon ;"}));
}

TEST_F(X11Test, PointerServicesReachTheWindowWhileItRunsTheProgram) {
  Probe* app = nullptr;
  auto w = open(&app);
  ASSERT_TRUE(w);
  frames(*w);
  EXPECT_FALSE(os::get_cursor_pos());  // no window is running the program here
  XWarpPointer(dpy, 0, DefaultRootWindow(dpy), 0, 0, 0, 0, 40, 30);
  XSync(dpy, False);
  send_key(*w, "w");  // the probe uses the services when it gets this key
  frames(*w);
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
  frames(*w);
  XDestroyWindow(dpy, parent);
  XSync(dpy, False);
  w->runtime().handle(mouse::CursorMoved{{10, 10}});  // something to draw
  frames(*w);
  w->set_size({100, 100}, 1.0f);
  frames(*w);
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
  frames(*w);
  send_key(*w, "z");
  frames(*w);
  EXPECT_EQ(size_of(w->window_id()), (Size{500, 300}));
  EXPECT_EQ(app->views.back(), (Size{250, 150}));
  EXPECT_FLOAT_EQ(w->scale(), 2.0f);
  w->set_size({0, 100}, 1.0f);  // refused: no window of no size
  EXPECT_EQ(w->logical_size(), (Size{250, 150}));
}

TEST_F(X11Test, AnUnusableParentIsReported) {
  std::string error;
  auto rt = std::make_unique<Runtime<Probe>>(probe::test_settings(), Size{100, 100});
  auto w = X11Window::open(0x7ffffff0, {100, 100}, 1, std::move(rt), &error);
  EXPECT_FALSE(w);
  EXPECT_EQ(error, "the parent window does not exist");
}

}  // namespace
