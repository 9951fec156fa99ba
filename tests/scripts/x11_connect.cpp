// An X client that only connects: exits 0 when the server at $DISPLAY admits it, 1 when it is
// refused or there is no server.
#include <X11/Xlib.h>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 1;
  XCloseDisplay(d);
  return 0;
}
