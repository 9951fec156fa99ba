#pragma once
// A plug-in instance with a host record, services and loop of its own, whose editor opens in a
// top-level window of its own at a given place on the screen: a second editor beside a test's, in
// the test's process or, run by editor_process/main.cpp, in a process of its own as hosts that keep
// each plug-in apart run it.
#include <memory>
#include <vector>

#include "clap_host.hpp"
// Last: it brings Xlib, whose macros would clash with names above.
#include "gui_host.hpp"

namespace plugin_host {

class ClapEditorHost {
 public:
  // The editor's size when it opens; the host's window is as large.
  static constexpr int kWidth = 1100, kHeight = 700;

  ClapEditorHost(const ClapModule& module, Display* dpy, int x, int y) : dpy_(dpy) {
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), x, y, kWidth, kHeight, 0, 0, 0);
    XMapWindow(dpy_, window_);
    XSync(dpy_, False);
    inst_ = std::make_unique<ClapInstance>(module, host_);
    if (!inst_->ok()) return;
    const clap::Plugin* p = inst_->plugin;
    gui_ = static_cast<const clap::PluginGui*>(p->get_extension(p, clap::kExtGui));
  }
  ~ClapEditorHost() {
    if (editor_ != 0) gui_->destroy(inst_->plugin);
    inst_.reset();
    XDestroyWindow(dpy_, window_);
    XSync(dpy_, False);
  }
  ClapEditorHost(const ClapEditorHost&) = delete;
  ClapEditorHost& operator=(const ClapEditorHost&) = delete;

  // The plug-in offers the gui and the timer and fd extensions the loop uses.
  bool ok() const {
    const clap::Plugin* p = inst_->plugin;
    return gui_ != nullptr && p->get_extension(p, clap::kExtTimerSupport) != nullptr &&
           p->get_extension(p, clap::kExtPosixFdSupport) != nullptr;
  }
  Window window() const { return window_; }
  Window editor() const { return editor_; }

  // create, set_parent, show: the editor's window, 0 when a step failed.
  Window open() {
    const clap::Plugin* p = inst_->plugin;
    clap::Window w{};
    w.api = clap::kWindowApiX11;
    w.x11 = window_;
    if (!gui_->create(p, clap::kWindowApiX11, false)) return 0;
    if (!gui_->set_parent(p, &w) || !gui_->show(p)) {
      gui_->destroy(p);
      return 0;
    }
    // The plug-in made its window before set_parent returned.
    Window root = 0, up = 0, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy_, window_, &root, &up, &kids, &n) != 0 && n == 1) editor_ = kids[0];
    if (kids != nullptr) XFree(kids);
    if (editor_ == 0) gui_->destroy(p);
    return editor_;
  }

  // One pass of the host's loop: the fds it watches, then every timer.
  void run_loop() { services_.run_loop(inst_->plugin); }
  const std::vector<ClapGuiServices::Fd>& fds() const { return services_.fds; }

 private:
  Display* dpy_;
  Window window_ = 0, editor_ = 0;
  ClapTestHost host_;
  ClapGuiServices services_{host_};
  std::unique_ptr<ClapInstance> inst_;
  const clap::PluginGui* gui_ = nullptr;
};

}  // namespace plugin_host
