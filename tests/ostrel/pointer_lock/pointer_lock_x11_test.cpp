// The pointer lock in a real X11 window against the real X pointer (Xvfb in CI; skipped without
// DISPLAY). The pointer's visibility is read from the server (XFixes cursor image) and its
// position with XQueryPointer; presses and motion come from XTest, or are sent to the window
// where a real pointer motion must not reach it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "dragger.hpp"
#include "ui/window.hpp"

// Xlib after the toolkit's headers: its macros (None, Status, ...) would clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include "tests/common/x11_wait.hpp"

using Strings = std::vector<std::string>;

namespace {

constexpr int kParentX = 100, kParentY = 100;  // the window's origin on the screen

// The dragger, which disappears at the next refresh.
struct Program {
  using Message = std::string;
  std::vector<std::string> received;
  bool shown = true;
  ui::Task<std::string> update(std::string m) {
    if (m == "refresh") shown = false;
    else received.push_back(std::move(m));
    return ui::Task<std::string>::none();
  }
  ui::Element<std::string> view(ui::Size) {
    if (!shown) return ui::Element<std::string>(ui::Space::with_width(ui::Length::fixed(10)));
    return ui::Element<std::string>(pointer_lock_test::Dragger());
  }
  ui::Subscription<std::string> subscription() {
    return ui::Subscription<std::string>::on_refresh([] { return std::string("refresh"); });
  }
};

class PointerLockX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    dpy = XOpenDisplay(nullptr);
    if (!dpy) GTEST_SKIP() << "cannot open the display";
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor) || !XFixesQueryExtension(dpy, &ev, &err))
      GTEST_SKIP() << "no XTEST or XFIXES";
    parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), kParentX, kParentY, 300, 300, 0, 0, 0);
    XMapWindow(dpy, parent);
    XSync(dpy, False);
    auto* rt = new ui::Runtime<Program>(ui::Settings{}, ui::Size{200, 200});
    app = &rt->app();
    std::string error;
    window = ui::X11Window::open(parent, {200, 200}, 1.0f, std::unique_ptr<ui::RuntimeBase>(rt), &error);
    ASSERT_TRUE(window) << error;
    refresh = std::make_shared<std::atomic<bool>>(false);
    window->set_refresh_flag(refresh);
    handled();
  }
  void TearDown() override {
    window.reset();
    if (dpy) {
      XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
      XDestroyWindow(dpy, parent);
      XCloseDisplay(dpy);
    }
  }
  // Until the window has handled what the server sent it and drawn the frame after, and the
  // server has done what the window asked meanwhile (warps, the cursor).
  void handled() {
    ASSERT_TRUE(test_support::wait_handled(dpy, window->window_id(), [&] { window->tick(); }))
        << "the window handles no events";
  }
  void pointer_to(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    handled();
  }
  void button(bool down) {
    XTestFakeButtonEvent(dpy, 1, down ? True : False, CurrentTime);
    handled();
  }
  ui::ScreenPoint pointer() {
    Window r = 0, c = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &r, &c, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
  }
  // Whether the cursor the server shows is fully transparent.
  bool cursor_hidden() {
    XSync(dpy, False);
    XFixesCursorImage* image = XFixesGetCursorImage(dpy);
    if (!image) return false;
    bool blank = true;
    for (int i = 0; i < image->width * image->height; ++i)
      if ((image->pixels[i] >> 24 & 0xFF) != 0) blank = false;
    XFree(image);
    return blank;
  }
  // A button or motion event sent to the window alone (the real pointer stays where it is).
  void send(int type, int x, int y) {
    XEvent e{};
    if (type == MotionNotify) {
      e.xmotion = XMotionEvent{};
      e.xmotion.type = MotionNotify;
      e.xmotion.window = window->window_id();
      e.xmotion.root = DefaultRootWindow(dpy);
      e.xmotion.x = x;
      e.xmotion.y = y;
      e.xmotion.state = Button1Mask;
      e.xmotion.same_screen = True;
    } else {
      e.xbutton = XButtonEvent{};
      e.xbutton.type = type;
      e.xbutton.window = window->window_id();
      e.xbutton.root = DefaultRootWindow(dpy);
      e.xbutton.x = x;
      e.xbutton.y = y;
      e.xbutton.button = Button1;
      e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
      e.xbutton.same_screen = True;
    }
    const long mask = type == MotionNotify ? PointerMotionMask : type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    XSendEvent(dpy, window->window_id(), True, mask, &e);
    handled();
  }

  Display* dpy = nullptr;
  Window parent = 0;
  std::unique_ptr<ui::X11Window> window;
  Program* app = nullptr;
  std::shared_ptr<std::atomic<bool>> refresh;
};

TEST_F(PointerLockX11, AMouseDragHidesThePointerOnceAndShowsItOnce) {
  const ui::ScreenPoint press{kParentX + 50, kParentY + 50};
  pointer_to(press.x, press.y);
  ASSERT_FALSE(cursor_hidden());
  // Two drags in a row: a hide left over, or a show too many, would show in the second.
  for (int drag = 0; drag < 2; ++drag) {
    button(true);
    EXPECT_TRUE(cursor_hidden()) << drag;
    pointer_to(press.x + 20, press.y - 10);
    EXPECT_EQ(pointer(), press) << "put back where the drag began";
    EXPECT_TRUE(cursor_hidden()) << drag;
    button(false);
    EXPECT_FALSE(cursor_hidden()) << drag;
    EXPECT_EQ(pointer(), press);
  }
  // The warp's own motion event lands on the anchor (no motion, no further warp); the window
  // reports the release's position as a move before the release.
  EXPECT_EQ(app->received, (Strings{"press locked", "move 20,-10", "move 0,0", "move 0,0", "release", "press locked",
                                    "move 20,-10", "move 0,0", "move 0,0", "release"}));
}

// The real pointer rests outside the window while the press and motion are sent to the window:
// only a warp can bring the pointer back to where it was at the press.
TEST_F(PointerLockX11, NoWarpForADragWithoutMotion) {
  const ui::ScreenPoint at_press{20, 20}, elsewhere{30, 25};
  pointer_to(at_press.x, at_press.y);
  send(ButtonPress, 50, 50);
  ASSERT_EQ(app->received, (Strings{"press locked"}));
  pointer_to(elsewhere.x, elsewhere.y);  // outside the window: it sees nothing of this
  send(MotionNotify, 50, 50);            // a move without motion
  EXPECT_EQ(pointer(), elsewhere);
  send(MotionNotify, 58, 50);            // a move with motion puts the pointer back
  EXPECT_EQ(pointer(), at_press);
  send(ButtonRelease, 58, 50);
  EXPECT_EQ(app->received, (Strings{"press locked", "move 0,0", "move 8,0", "move 8,0", "release"}));
}

TEST_F(PointerLockX11, TheWidgetGoneMidDragShowsThePointerAgain) {
  pointer_to(kParentX + 50, kParentY + 50);
  button(true);
  pointer_to(kParentX + 60, kParentY + 50);
  ASSERT_TRUE(cursor_hidden());
  refresh->store(true);  // the next frame's view has no dragger
  handled();
  EXPECT_FALSE(app->shown);
  EXPECT_FALSE(cursor_hidden()) << "the button is still down, the pointer shows";
  button(false);
  EXPECT_FALSE(cursor_hidden());
}

}  // namespace
