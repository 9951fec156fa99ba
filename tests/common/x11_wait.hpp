#pragma once
// Waiting for a window under a real X server, in tests that drive it with input through the
// server (XTest, XSendEvent) and read back what the server or the window holds.
//
// The window under test talks to the server on a connection of its own. An XSync on the test's
// connection says the server has handled the test's requests, not that the window has read the
// events they made, nor that the server has done what the window asked in answer (a focus, a
// warp, a cursor, pixels): on a loaded machine either can come any number of frames later. So a
// test turns the loop that feeds the window (a host's fd and timer callbacks, or the window's own
// tick) until what it checks holds, with a limit far beyond any normal delay:
// - wait_until(dpy, turn, done): until done() holds, for a state the test expects;
// - wait_handled(dpy, window, turn): until the window has handled every event the server made for
//   it so far and drawn the frame after them, and the server has done what it asked meanwhile:
//   after input whose outcome is known in a frame, for a case that expects nothing to happen, and
//   between the press and the release of a click that must not arrive as one batch.
#include <chrono>
#include <functional>
#include <thread>

#include <X11/Xlib.h>

namespace test_support {

inline constexpr std::chrono::milliseconds kX11WaitLimit{10000};

// Sync, turn, check, and again about every millisecond until done() holds or limit has passed.
// Returns done()'s last answer.
inline bool wait_until(Display* dpy, const std::function<void()>& turn, const std::function<bool()>& done,
                       std::chrono::milliseconds limit = kX11WaitLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    XSync(dpy, False);
    turn();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A selection request goes to the window's client behind every event the server has made for it
// until now, and an X client answers each with a SelectionNotify (a refusal here, for a selection
// it does not own): once the answer is back, the window has handled them all, and the server has
// done what the window asked while it did. One turn more runs a frame after them; a second
// request behind that frame's requests makes sure the server has done them too (pixels, cursor,
// focus), and that the window has handled what they made (a warp's motion, an exposure).
// Returns whether both answers came within limit each.
inline bool wait_handled(Display* dpy, Window window, const std::function<void()>& turn,
                         std::chrono::milliseconds limit = kX11WaitLimit) {
  static unsigned long serial = 0;
  const Atom fence = XInternAtom(dpy, "TOLVAR_TEST_FENCE", False);
  const Window requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  bool answered = true;
  for (int round = 0; round < 2 && answered; ++round) {
    XEvent request{};
    request.xselectionrequest.type = SelectionRequest;
    request.xselectionrequest.owner = window;
    request.xselectionrequest.requestor = requestor;
    request.xselectionrequest.selection = fence;
    request.xselectionrequest.target = fence;
    request.xselectionrequest.property = fence;
    request.xselectionrequest.time = ++serial;
    XSendEvent(dpy, window, False, NoEventMask, &request);  // to the client that made the window
    XEvent answer{};
    answered = wait_until(dpy, turn, [&] {
      while (XCheckTypedWindowEvent(dpy, requestor, SelectionNotify, &answer))
        if (answer.xselection.time == serial) return true;
      return false;
    }, limit);
    if (answered) turn();
  }
  XDestroyWindow(dpy, requestor);
  XSync(dpy, False);
  return answered;
}

}  // namespace test_support
