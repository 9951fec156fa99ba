// One editor of the plug-in in a process of its own, as hosts that run each plug-in apart have it:
//   tolvar_editor_process X Y
// opens the editor in a top-level window at (X, Y) of $DISPLAY, prints "<host window> <editor
// window>" on one line once it is open (or "0 0" when it could not be), and runs the host's loop
// until its standard input closes (the test that started it ended, or let it go).
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "clap_editor_host.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s X Y\n", argv[0]);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::printf("0 0\n");
    return 1;
  }
  plugin_host::ClapModule module(plugin_host::clap_path());
  if (!module.ok()) {
    std::printf("0 0\n");
    return 1;
  }
  int status = 0;
  {
    plugin_host::ClapEditorHost host(module, dpy, std::atoi(argv[1]), std::atoi(argv[2]));
    const Window editor = host.ok() ? host.open() : 0;
    std::printf("%lu %lu\n", editor != 0 ? host.window() : 0, editor);
    std::fflush(stdout);
    if (editor == 0) status = 1;
    // The loop: the fds the plug-in watches and standard input, with the timers about every 5 ms.
    while (editor != 0) {
      std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}};
      for (const auto& f : host.fds()) watched.push_back({f.fd, POLLIN, 0});
      poll(watched.data(), watched.size(), 5);
      if (watched[0].revents != 0) {
        char buf[64];
        if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
      }
      host.run_loop();
    }
  }
  XCloseDisplay(dpy);
  return status;
}
