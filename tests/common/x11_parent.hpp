#pragma once
// The start of a test under a real X server: a connection of the test's own and a mapped parent
// window at the root's origin, as a host gives an editor. Without a display the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>

#include <X11/Xlib.h>

namespace test_support {

class X11ParentTest : public ::testing::Test {
 protected:
  void SetUp() override { open_parent(1000, 800); }
  void TearDown() override {
    close_windows();
    if (dpy) {
      XDestroyWindow(dpy, parent);
      XCloseDisplay(dpy);
    }
  }
  // The windows a case made inside the parent go first.
  virtual void close_windows() {}
  // A parent of width x height that also receives the events of `events`.
  void open_parent(int width, int height, long events = 0) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
    dpy = XOpenDisplay(nullptr);
    if (!dpy) GTEST_SKIP() << "cannot open the display";
    parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, width, height, 0, 0, 0);
    if (events != 0) XSelectInput(dpy, parent, events);
    XMapWindow(dpy, parent);
    XSync(dpy, False);
  }

  Display* dpy = nullptr;
  Window parent = 0;
};

}  // namespace test_support
