#pragma once
// Another X client beside the host and the plug-in, as a musician's desktop has them (a terminal,
// xev, a second program): a connection of its own and a top-level window that can hold the
// keyboard focus and records the keys it receives (and may send them back, as a host returns keys
// it has no use for). A client whose window takes the id of one that was destroyed: X gives a
// closed client's range of ids to the next client that connects, so an id kept after its window
// died can name a stranger's window. And a stand-in window manager that maps late.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace test_support {

// The key events `w` received on the connection `dpy` (which selected them) since the last look,
// as "press <keysym>" or "release <keysym>", marked " sent" when another client sent them; each
// event is also handed to `each`.
inline std::vector<std::string> key_events(Display* dpy, Window w, const std::function<void(XEvent&)>& each = {}) {
  std::vector<std::string> out;
  XSync(dpy, False);
  XEvent e{};
  while (XCheckWindowEvent(dpy, w, KeyPressMask | KeyReleaseMask, &e)) {
    const char* name = XKeysymToString(XLookupKeysym(&e.xkey, 0));
    out.push_back(std::string(e.type == KeyPress ? "press " : "release ") + (name ? name : "?") +
                  (e.xkey.send_event ? " sent" : ""));
    if (each) each(e);
  }
  return out;
}

class OtherClient {
 public:
  // A client of $DISPLAY with an unmapped 200 × 100 top-level window; ok() is false without one.
  OtherClient() : OtherClient(open_display(), 0) {}
  ~OtherClient() { close(); }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  // A client whose window has the id `id`, which no window may have now; nullptr when no new
  // connection gets the range of ids it lies in within a few seconds.
  static std::unique_ptr<OtherClient> with_window_id(Window id) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<Display*> held;  // clients that took lower ranges, kept so the next gets a higher one
    std::unique_ptr<OtherClient> out;
    while (!out && std::chrono::steady_clock::now() < end) {
      Display* d = open_display();
      if (d == nullptr) break;
      // Every client's range has the same size: the id's range is the id less the bits of one.
      const unsigned long range = id & ~reinterpret_cast<_XPrivDisplay>(d)->private4;
      const unsigned long base = reinterpret_cast<_XPrivDisplay>(d)->private3;
      if (base == range) {
        out.reset(new OtherClient(d, id));
      } else if (base < range) {
        held.push_back(d);
      } else {
        // The range is not free yet: the server has still to see the old client go.
        XCloseDisplay(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    for (Display* d : held) XCloseDisplay(d);
    return out;
  }

  bool ok() const { return dpy_ != nullptr; }
  Display* display() const { return dpy_; }
  Window window() const { return win_; }

  void map() {
    XMapWindow(dpy_, win_);
    XSync(dpy_, False);
    for (int i = 0; i < 5000 && !viewable(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Mapped, with the keyboard focus, as a window a user clicked last.
  void take_focus() {
    map();
    XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
    XSync(dpy_, False);
  }
  // The key events its window received since the last call (key_events).
  std::vector<std::string> keys() { return key_events(dpy_, win_); }
  // The same, each also sent back to the window `to`, as a host does with keys it has no use for;
  // the sent copies name `to` as their window.
  std::vector<std::string> echo_keys_to(Window to) {
    std::vector<std::string> out = key_events(dpy_, win_, [&](XEvent& e) {
      e.xkey.window = to;
      e.xkey.subwindow = None;
      XSendEvent(dpy_, to, False, e.type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    });
    XSync(dpy_, False);
    return out;
  }
  // Disconnects: the server destroys its window.
  void close() {
    if (dpy_ == nullptr) return;
    XCloseDisplay(dpy_);
    dpy_ = nullptr;
    win_ = 0;
  }

 private:
  static Display* open_display() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != 0 ? XOpenDisplay(nullptr) : nullptr;
  }

  // id 0: the window takes the client's next id; else that id, from the client's own range.
  OtherClient(Display* d, Window id) : dpy_(d) {
    if (dpy_ == nullptr) return;
    auto* priv = reinterpret_cast<_XPrivDisplay>(dpy_);
    const auto alloc = priv->resource_alloc;
    static Window wanted = 0;
    if (id != 0) {
      wanted = id;
      priv->resource_alloc = [](Display*) -> XID { return wanted; };
    }
    XSetWindowAttributes a{};
    a.event_mask = KeyPressMask | KeyReleaseMask;
    win_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 1300, 0, 200, 100, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWEventMask, &a);
    priv->resource_alloc = alloc;
    XSync(dpy_, False);
  }
  bool viewable() {
    XWindowAttributes a{};
    return XGetWindowAttributes(dpy_, win_, &a) != 0 && a.map_state == IsViewable;
  }

  Display* dpy_ = nullptr;
  Window win_ = 0;
};

// A stand-in window manager for the children of one window (never the root, which other tests
// share): on a connection of its own it redirects their map requests, as a window manager does,
// and maps the windows only when told, as one that maps a host's window a little late.
class LateMapper {
 public:
  explicit LateMapper(Window frame) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == 0 || (dpy_ = XOpenDisplay(nullptr)) == nullptr) return;
    XSelectInput(dpy_, frame, SubstructureRedirectMask);
    XSync(dpy_, False);
  }
  ~LateMapper() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }
  LateMapper(const LateMapper&) = delete;
  LateMapper& operator=(const LateMapper&) = delete;

  bool ok() const { return dpy_ != nullptr; }
  // Maps every window whose map request has come so far; how many.
  int map_requested() {
    XSync(dpy_, False);
    int n = 0;
    XEvent e{};
    while (XCheckTypedEvent(dpy_, MapRequest, &e)) {
      XMapWindow(dpy_, e.xmaprequest.window);
      ++n;
    }
    XSync(dpy_, False);
    return n;
  }

 private:
  Display* dpy_ = nullptr;
};

}  // namespace test_support
