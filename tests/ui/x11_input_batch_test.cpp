// Input floods through a real X server (Xvfb in CI; skipped without DISPLAY): a mouse's motion
// with presses, releases, keys and wheel turns in between, made by XTest, read by the toolkit's
// X11 window driven as a host drives it (a pump when its connection is readable, a frame tick
// every 15 ms).
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "input_log.hpp"
#include "tests/common/x11_parent.hpp"
#include "probe.hpp"
#include "ui/window.hpp"

// Xlib after the toolkit's headers: its macros (None, Status, ...) would clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace ui;
using input_log::InputLog;
using M = input_log::M;
using namespace std::chrono_literals;

namespace {

constexpr int kScale = 2;  // physical pixels per logical pixel

// A position in even physical pixels as the program sees it.
std::string logical(int x, int y) { return std::to_string(x / kScale) + "," + std::to_string(y / kScale); }

class X11InputBatch : public test_support::X11ParentTest {
 protected:
  void close_windows() override { window.reset(); }
  // Opens the window (300 × 200 logical at the parent's origin), waits until it is on the screen,
  // puts the pointer over it and gives it the keyboard focus.
  bool open() {
    runtime = new Runtime<InputLog>(probe::test_settings(), {300, 200});
    std::string error;
    window = X11Window::open(parent, {300, 200}, kScale, std::unique_ptr<RuntimeBase>(runtime), &error);
    if (!window) {
      ADD_FAILURE() << error;
      return false;
    }
    if (!drive([&] { return window->present_count() > 0; })) return false;
    XSetInputFocus(dpy, window->window_id(), RevertToParent, CurrentTime);
    XTestFakeMotionEvent(dpy, -1, 300, 200, CurrentTime);
    XSync(dpy, False);
    return drive([&] { return !app().moves().empty(); });
  }
  InputLog& app() { return runtime->app(); }

  // What one call into the window (a pump, or a frame tick with its own pump) did.
  struct Call {
    bool tick;
    uint64_t views;  // views built
    size_t others;   // presses, releases, keys and wheel turns handled
  };
  // Runs the window as a host's loop does until done() or 20 s have passed, noting each call.
  bool drive(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    auto next_tick = std::chrono::steady_clock::now();
    while (!done()) {
      const auto now = std::chrono::steady_clock::now();
      if (now > limit) return false;
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - now).count();
      pollfd pf{window->fd(), POLLIN, 0};
      const bool readable = wait > 0 && poll(&pf, 1, static_cast<int>(wait)) > 0;
      if (!readable && std::chrono::steady_clock::now() < next_tick) continue;
      const uint64_t views = runtime->view_count();
      const size_t others = app().others().size();
      if (readable) {
        window->pump();
      } else {
        window->tick();
        next_tick += 15ms;
      }
      calls.push_back({!readable, runtime->view_count() - views, app().others().size() - others});
    }
    return true;
  }

  Runtime<InputLog>* runtime = nullptr;
  std::unique_ptr<X11Window> window;
  std::vector<Call> calls;
};

// A flood of motion (20 runs of 50 moves) with a press, a release, a key or a wheel turn after
// each run, all queued before the window reads any: every one of those is handled, in order, at
// the pointer's position then, and meets an up-to-date view; the motion itself costs no view per
// move, and reaches the program as the latest position of each run.
TEST_F(X11InputBatch, AMotionFloodKeepsEveryOtherEventInOrderAndBuildsAViewPerFrame) {
  ASSERT_TRUE(open());
  app().log.clear();
  calls.clear();
  const ::KeyCode a = XKeysymToKeycode(dpy, XStringToKeysym("a"));
  std::vector<M> expected;
  int x = 0, y = 0, sent = 0;
  for (int run = 0; run < 21; ++run) {
    for (int j = 0; j < 50; ++j) {
      const int k = run * 50 + j;
      x = 20 + 2 * (k * 3 % 270);  // even physical pixels: whole logical ones
      y = 20 + 2 * (k * 7 % 170);
      XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
      ++sent;
    }
    if (run == 20) break;  // the flood ends with motion
    auto there = [&](std::string what) {
      expected.push_back(what.append(" ").append(logical(x, y)));
    };
    switch (run % 4) {
      case 0: XTestFakeButtonEvent(dpy, 1, True, CurrentTime); there("press"); break;
      case 1: XTestFakeButtonEvent(dpy, 1, False, CurrentTime); there("release"); break;
      case 2:
        XTestFakeKeyEvent(dpy, a, True, CurrentTime);
        XTestFakeKeyEvent(dpy, a, False, CurrentTime);
        there("key a");
        break;
      case 3:
        XTestFakeButtonEvent(dpy, 4, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 4, False, CurrentTime);
        there("wheel");
        break;
    }
  }
  XSync(dpy, False);
  const M last_move = "move " + logical(x, y);
  ASSERT_TRUE(drive([&] { return app().others().size() == expected.size() && !app().moves().empty() &&
                                 app().moves().back() == last_move; }))
      << "handled: " << testing::PrintToString(app().others());
  EXPECT_EQ(app().others(), expected);
  EXPECT_EQ(app().seen_out_of_date(), std::vector<M>{});
  EXPECT_LT(app().moves().size() * 10, static_cast<size_t>(sent)) << "runs of motion are read as their latest position";
  // A view per frame at most, and around each other event (one before it, for the motion
  // before it, and one after its own message).
  for (const Call& c : calls) EXPECT_LE(c.views, 2 * c.others + (c.tick ? 1 : 0)) << (c.tick ? "tick" : "pump");
}

// A busy program (3 ms per key) with 30 keys queued: a pump gives the host's loop its thread back
// after a few, and the rest, already read from the connection (so it is no longer readable), are
// handled by the following calls, in order.
TEST_F(X11InputBatch, ABusyProgramGivesTheLoopBackAndCatchesUpLater) {
  ASSERT_TRUE(open());
  app().log.clear();
  app().busy = [](const M& m) {
    if (m.rfind("key", 0) == 0) std::this_thread::sleep_for(3ms);
  };
  const ::KeyCode a = XKeysymToKeycode(dpy, XStringToKeysym("a"));
  for (int i = 0; i < 30; ++i) {
    XTestFakeKeyEvent(dpy, a, True, CurrentTime);
    XTestFakeKeyEvent(dpy, a, False, CurrentTime);
  }
  XSync(dpy, False);
  pollfd pf{window->fd(), POLLIN, 0};
  ASSERT_EQ(poll(&pf, 1, 5000), 1);
  std::this_thread::sleep_for(50ms);  // the rest arrives behind the first
  window->pump();
  EXPECT_LT(app().others().size(), 10u) << "the first pump stops early";
  ASSERT_TRUE(drive([&] { return app().others().size() == 30; })) << app().others().size();
  EXPECT_EQ(app().others(), std::vector<M>(30, "key a 150,100"));
}

}  // namespace
