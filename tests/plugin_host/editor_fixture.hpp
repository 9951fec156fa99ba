#pragma once
// The test fixtures of an editor: one plug-in instance of the CLAP binary at clap_path() with its
// gui, timer and fd extensions and the host's services, window and loop; and the frame and window
// a VST3 host gives an IPlugView, with its run loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tests/plugin_host/vst3_host.hpp"
// Last: it brings Xlib, whose macros would clash with names above.
#include "gui_host.hpp"

namespace plugin_host {

// One plug-in instance of the binary at clap_path() with its gui, timer and fd extensions, the
// host's services and window, and the host's loop.
class ClapGuiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    window.turn = [this] { run_loop(); };
    module = std::make_unique<plugin_host::ClapModule>(plugin_host::clap_path());
    ASSERT_TRUE(module->ok()) << module->library.error();
    make_instance();
  }
  void TearDown() override {
    inst.reset();
    module.reset();
  }
  void make_instance() {
    inst.reset();
    inst = std::make_unique<plugin_host::ClapInstance>(*module, host);
    ASSERT_TRUE(inst->ok());
    const clap::Plugin* p = inst->plugin;
    gui = static_cast<const clap::PluginGui*>(p->get_extension(p, clap::kExtGui));
    timer = static_cast<const clap::PluginTimerSupport*>(p->get_extension(p, clap::kExtTimerSupport));
    fd = static_cast<const clap::PluginPosixFdSupport*>(p->get_extension(p, clap::kExtPosixFdSupport));
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(fd, nullptr);
  }
  const clap::Plugin* plugin() const { return inst->plugin; }

  ClapGuiServices::Size size() const {
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(gui->get_size(plugin(), &w, &h));
    return {w, h};
  }
  // create, set_parent, show, in the host's window or in `in`: the editor's window is the
  // parent's one child.
  Window open(Window in = 0) {
    EXPECT_TRUE(gui->create(plugin(), clap::kWindowApiX11, false));
    clap::Window w{};
    w.api = clap::kWindowApiX11;
    w.x11 = in != 0 ? in : window.parent();
    EXPECT_TRUE(gui->set_parent(plugin(), &w));
    EXPECT_TRUE(gui->show(plugin()));
    return window.child(in);
  }
  // One pass of the host's event loop: the fds it watches, then every timer (none before the
  // plug-in is made, and none once it is gone).
  void run_loop(int passes = 1) {
    if (!inst) return;
    for (int i = 0; i < passes; ++i) services.run_loop(plugin());
  }

  HostWindow window;
  plugin_host::ClapTestHost host;
  ClapGuiServices services{host};
  std::unique_ptr<plugin_host::ClapModule> module;
  std::unique_ptr<plugin_host::ClapInstance> inst;
  const clap::PluginGui* gui = nullptr;
  const clap::PluginTimerSupport* timer = nullptr;
  const clap::PluginPosixFdSupport* fd = nullptr;
};

}  // namespace plugin_host

namespace vst3_test {

// The frame around the view: records resize requests and answers them as a host does, with
// onSize, or by `answer` when a test sets its own policy; offers the run loop.
class Frame final : public IPlugFrame {
 public:
  TResult queryInterface(const char* iid, void** obj) override {
    *obj = nullptr;
    if (kFUnknownIid.matches(iid) || kIPlugFrameIid.matches(iid)) {
      addRef();
      *obj = static_cast<IPlugFrame*>(this);
      return kResultOk;
    }
    if (kIRunLoopIid.matches(iid)) return loop.queryInterface(iid, obj);
    return kNoInterface;
  }
  uint32_t addRef() override { return counter.add(); }
  uint32_t release() override { return counter.sub(); }
  TResult resizeView(IPlugView* view, ViewRect* r) override {
    requests.push_back(*r);
    return answer ? answer(view, r) : view->onSize(r);
  }

  RunLoop loop;
  std::vector<ViewRect> requests;
  std::function<TResult(IPlugView*, ViewRect*)> answer;
  RefCounter counter;
};

// What a VST3 host keeps for an editor view: the window it attaches views to and the frame it
// gives them.
struct ViewHost {
  ViewHost() { window.turn = [this] { frame.loop.run(); }; }
  ViewHost(const ViewHost&) = delete;
  ViewHost& operator=(const ViewHost&) = delete;

  // The controller's "editor" view with the frame set; nullptr when it offers none.
  IPlugView* create_view(IEditController* controller) {
    IPlugView* v = controller->createView("editor");
    if (v != nullptr) v->setFrame(&frame);
    return v;
  }
  static std::pair<int32_t, int32_t> size_of(IPlugView* v) {
    ViewRect r{};
    EXPECT_EQ(v->getSize(&r), kResultOk);
    return {r.right - r.left, r.bottom - r.top};
  }
  // Once the plug-in is gone: it gave back the frame and its run loop, timers and handlers.
  void expect_frame_released() const {
    EXPECT_EQ(frame.counter.refs(), 0) << "the plug-in keeps a reference to the frame";
    EXPECT_EQ(frame.loop.counter.refs(), 0) << "the plug-in keeps a reference to the frame's run loop";
    EXPECT_TRUE(frame.loop.timers.empty());
    EXPECT_TRUE(frame.loop.handlers.empty());
  }

  plugin_host::HostWindow window;
  Frame frame;
};

}  // namespace vst3_test
