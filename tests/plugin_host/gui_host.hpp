#pragma once
// What the editor cases of the test host share: the host's X11 window that editors are embedded
// in (on one display connection for the whole run), and the CLAP host's gui, timer and file
// descriptor services.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "clap_host.hpp"
#include "tests/common/x11_wait.hpp"

// Xlib last: its macros (None, Bool, Status, ...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace plugin_host {

// One connection for the whole run: an X server resets itself when its last client leaves, and
// refuses connections meanwhile.
inline Display* shared_display() {
  static Display* dpy = [] {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != 0 ? XOpenDisplay(nullptr) : nullptr;
  }();
  return dpy;
}

// The test host's own connection and the window it embeds editors in. Whatever the plug-in does
// on its own connection is waited for: its requests and the events it reads travel apart from
// the host's, and it handles events only when the host's loop turns (`turn`).
class HostWindow {
 public:
  HostWindow() {
    dpy_ = shared_display();
    if (dpy_ == nullptr) return;
    const int screen = DefaultScreen(dpy_);
    parent_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 0, 0, 1200, 900, 0, BlackPixel(dpy_, screen),
                                  BlackPixel(dpy_, screen));
    XMapWindow(dpy_, parent_);
    XSync(dpy_, False);
  }
  ~HostWindow() {
    if (dpy_ == nullptr) return;
    XDestroyWindow(dpy_, parent_);
    XSync(dpy_, False);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // One pass of the host's loop that feeds the plug-in's window (its fd and timer callbacks);
  // the fixture that owns the loop sets it.
  std::function<void()> turn = [] {};

  // Turns the loop until done() holds (or a limit far beyond any normal delay); done()'s answer.
  bool until(const std::function<bool()>& done) const { return test_support::wait_until(dpy_, turn, done); }
  // Turns the loop until the plug-in's window w has handled every event the server made for it
  // so far and drawn the frame after them, and the server has done what it asked meanwhile.
  void handled(Window w) const {
    EXPECT_TRUE(test_support::wait_handled(dpy_, w, turn)) << "the plug-in's window handles no events";
  }

  bool ok() const { return dpy_ != nullptr; }
  Display* display() const { return dpy_; }
  Window parent() const { return parent_; }

  // The children of the host's window, or of another window `of`.
  std::vector<Window> children(Window of = 0) const {
    XSync(dpy_, False);
    Window root = 0, up = 0, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(dpy_, of != 0 ? of : parent_, &root, &up, &kids, &n) != 0) out.assign(kids, kids + n);
    if (kids != nullptr) XFree(kids);
    return out;
  }
  // The one child window (of the host's window, or of `of`), 0 when there is not exactly one.
  Window child(Window of = 0) const {
    std::vector<Window> c;
    until([&] { return (c = children(of)).size() == 1; });
    return c.size() == 1 ? c[0] : 0;
  }
  XWindowAttributes attributes(Window w) const {
    XWindowAttributes a{};
    XSync(dpy_, False);
    XGetWindowAttributes(dpy_, w, &a);
    return a;
  }
  // The plug-in's requests travel on its own connection, which the server may serve after ours:
  // what it asked for is waited for.
  XWindowAttributes attributes_when(Window w, const std::function<bool(const XWindowAttributes&)>& done) const {
    XWindowAttributes a{};
    until([&] { return done(a = attributes(w)); });
    return a;
  }
  XWindowAttributes mapped(Window w, int state) const {
    return attributes_when(w, [&](const XWindowAttributes& a) { return a.map_state == state; });
  }
  XWindowAttributes sized(Window w, int width, int height) const {
    return attributes_when(w, [&](const XWindowAttributes& a) { return a.width == width && a.height == height; });
  }
  // How many distinct colours the window shows.
  size_t colours(Window w) const {
    const XWindowAttributes a = attributes(w);
    XImage* img = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
    if (img == nullptr) return 0;
    std::set<unsigned long> seen;
    for (int y = 0; y < a.height; y += 4)
      for (int x = 0; x < a.width; x += 4) seen.insert(XGetPixel(img, x, y));
    XDestroyImage(img);
    return seen.size();
  }

  // One pixel of the window as the server shows it (0 outside it).
  unsigned long pixel(Window w, int x, int y) const {
    XSync(dpy_, False);
    XImage* img = XGetImage(dpy_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (img == nullptr) return 0;
    const unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
  }

  // The colours once the plug-in has presented something besides its background.
  size_t drawn(Window w) const {
    size_t n = 0;
    until([&] { return (n = colours(w)) >= 2; });
    return n;
  }

  // The server's own pointer (XTest), as a user moves it: to a point of the window (in its
  // pixels), and the left button. What the plug-in reads of the pointer (its position, warps while
  // a knob holds it) is then what a user's pointer would give. The input and the events sent below
  // are on their way when these return: handled() waits for the plug-in to take them.
  bool has_xtest() const {
    int ev = 0, err = 0, major = 0, minor = 0;
    return XTestQueryExtension(dpy_, &ev, &err, &major, &minor) != 0;
  }
  void pointer_to(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window ignored = 0;
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), x, y, &rx, &ry, &ignored);
    XTestFakeMotionEvent(dpy_, -1, rx, ry, CurrentTime);
    delivered();
  }
  void pointer_button(bool down) {
    XTestFakeButtonEvent(dpy_, 1, down ? True : False, CurrentTime);
    delivered();
  }
  // Away from every window of the test (the screen's bottom-right corner), so nothing stays
  // hovered for the next look or the next case.
  void park_pointer() {
    const int screen = DefaultScreen(dpy_);
    XTestFakeMotionEvent(dpy_, screen, DisplayWidth(dpy_, screen) - 1, DisplayHeight(dpy_, screen) - 1, CurrentTime);
    delivered();
  }

  // Pointer events as the X server would deliver them to the window (in its pixels).
  void press(Window w, int x, int y) { button(w, ButtonPress, x, y); }
  void release(Window w, int x, int y) { button(w, ButtonRelease, x, y); }
  void move(Window w, int x, int y) {
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.display = dpy_;
    e.xmotion.window = w;
    e.xmotion.root = DefaultRootWindow(dpy_);
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.state = Button1Mask;
    e.xmotion.same_screen = True;
    XSendEvent(dpy_, w, False, PointerMotionMask, &e);
    delivered();
  }

 private:
  void button(Window w, int type, int x, int y) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = dpy_;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(dpy_);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    e.xbutton.same_screen = True;
    XSendEvent(dpy_, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    delivered();
  }
  void delivered() { XSync(dpy_, False); }

  Display* dpy_ = nullptr;
  Window parent_ = 0;
};

#define SKIP_WITHOUT_DISPLAY(window) \
  if (!(window).ok()) GTEST_SKIP() << "no X display"
// For cases that move the server's pointer or press its keys.
#define SKIP_WITHOUT_POINTER(window) \
  SKIP_WITHOUT_DISPLAY(window);      \
  if (!(window).has_xtest()) GTEST_SKIP() << "no XTest on the display"

namespace clap = host::clap;

// The host's gui, timer and file descriptor services, recording what the plug-in asks for.
class ClapGuiServices {
 public:
  explicit ClapGuiServices(plugin_host::ClapTestHost& host) : host_(host.host()) {
    live_.push_back(this);
    gui_.resize_hints_changed = [](const clap::Host*) {};
    gui_.request_resize = [](const clap::Host* host, uint32_t w, uint32_t h) {
      of(host)->resize_requests.push_back({w, h});
      return true;
    };
    gui_.request_show = [](const clap::Host*) { return true; };
    gui_.request_hide = [](const clap::Host*) { return true; };
    gui_.closed = [](const clap::Host*, bool) {};
    timer_.register_timer = [](const clap::Host* host, uint32_t period, clap::ClapId* id) {
      ClapGuiServices* s = of(host);
      *id = s->next_timer_++;
      s->timers.push_back({*id, period});
      return true;
    };
    timer_.unregister_timer = [](const clap::Host* host, clap::ClapId id) {
      auto& t = of(host)->timers;
      for (auto it = t.begin(); it != t.end(); ++it) {
        if (it->id == id) {
          t.erase(it);
          return true;
        }
      }
      return false;
    };
    fd_.register_fd = [](const clap::Host* host, int fd, uint32_t flags) {
      of(host)->fds.push_back({fd, flags});
      return true;
    };
    fd_.modify_fd = [](const clap::Host*, int, uint32_t) { return true; };
    fd_.unregister_fd = [](const clap::Host* host, int fd) {
      auto& f = of(host)->fds;
      for (auto it = f.begin(); it != f.end(); ++it) {
        if (it->fd == fd) {
          f.erase(it);
          return true;
        }
      }
      return false;
    };
    host.extension_hook = [this](const char* id) -> const void* {
      if (std::strcmp(id, clap::kExtGui) == 0) return &gui_;
      if (std::strcmp(id, clap::kExtTimerSupport) == 0) return &timer_;
      if (std::strcmp(id, clap::kExtPosixFdSupport) == 0) return &fd_;
      return nullptr;
    };
  }

  ~ClapGuiServices() { std::erase(live_, this); }
  // One pass of the host's loop for the plug-in `p`, which registered its fds and timers here:
  // each fd as readable, then every timer (over copies: a callback may register or unregister).
  void run_loop(const clap::Plugin* p) const {
    const auto* fd = static_cast<const clap::PluginPosixFdSupport*>(p->get_extension(p, clap::kExtPosixFdSupport));
    const auto* timer = static_cast<const clap::PluginTimerSupport*>(p->get_extension(p, clap::kExtTimerSupport));
    for (const Fd& f : std::vector<Fd>(fds)) fd->on_fd(p, f.fd, clap::kPosixFdRead);
    for (const Timer& t : std::vector<Timer>(timers)) timer->on_timer(p, t.id);
  }
  ClapGuiServices(const ClapGuiServices&) = delete;
  ClapGuiServices& operator=(const ClapGuiServices&) = delete;

  struct Timer {
    clap::ClapId id;
    uint32_t period;
  };
  struct Fd {
    int fd;
    uint32_t flags;
  };
  struct Size {
    uint32_t w, h;
    friend bool operator==(const Size&, const Size&) = default;
  };
  std::vector<Timer> timers;
  std::vector<Fd> fds;
  std::vector<Size> resize_requests;

 private:
  // The host callbacks carry the host record, not us: each instance of the services is found by
  // the record it serves (a test may run two plug-in instances, each with its own host).
  static ClapGuiServices* of(const clap::Host* host) {
    for (ClapGuiServices* s : live_)
      if (s->host_ == host) return s;
    std::fprintf(stderr, "a host callback for a host record with no services\n");
    std::abort();
  }
  static inline std::vector<ClapGuiServices*> live_;
  const clap::Host* host_;
  clap::HostGui gui_{};
  clap::HostTimerSupport timer_{};
  clap::HostPosixFdSupport fd_{};
  clap::ClapId next_timer_ = 7;
};

}  // namespace plugin_host
