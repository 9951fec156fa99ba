#pragma once
// Another X client that owns the CLIPBOARD selection and offers a UTF-8 text, in its own process,
// so that a paste in the process under test (which waits for the owner's answer) meets a real
// owner. It ends with the object, or by itself after 10 s if a test never gets there.
#include <chrono>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

class ClipboardOwner {
 public:
  // Waits (up to 1 s) until the server names the new owner, seen on the test's own connection.
  ClipboardOwner(Display* display, const std::string& text)
      : display_(display), clipboard_(XInternAtom(display, "CLIPBOARD", False)) {
    const Window before = XGetSelectionOwner(display_, clipboard_);
    pid_ = fork();
    if (pid_ == 0) serve(text);
    if (pid_ < 0) return;
    for (int i = 0; i < 200 && !changed(before); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    owns_ = changed(before);
  }
  ~ClipboardOwner() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  bool owns() const { return owns_; }

 private:
  bool changed(Window before) const {
    const Window now = XGetSelectionOwner(display_, clipboard_);
    return now != 0 && now != before;
  }
  // The forked process: owns the selection and answers requests for TARGETS and UTF8_STRING
  // until another client takes the selection over.
  [[noreturn]] static void serve(const std::string& text) {
    alarm(10);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) _exit(1);
    const Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False),
               targets = XInternAtom(d, "TARGETS", False);
    XSetSelectionOwner(d, clipboard, win, CurrentTime);
    XSync(d, False);
    for (;;) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == SelectionClear) _exit(0);
      if (ev.type != SelectionRequest) continue;
      const XSelectionRequestEvent& req = ev.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = req.requestor;
      reply.selection = req.selection;
      reply.target = req.target;
      reply.time = req.time;
      reply.property = 0;  // refused unless answered below
      if (req.target == utf8) {
        XChangeProperty(d, req.requestor, req.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        reply.property = req.property;
      } else if (req.target == targets) {
        Atom offered = utf8;
        XChangeProperty(d, req.requestor, req.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&offered), 1);
        reply.property = req.property;
      }
      XSendEvent(d, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      XFlush(d);
    }
  }

  Display* display_;
  Atom clipboard_;
  pid_t pid_ = -1;
  bool owns_ = false;
};

}  // namespace test_support
