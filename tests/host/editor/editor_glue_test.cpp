// The editor glue on its own: sizes and scales of the editor object, the zoom cell, and (under an
// X display) the application's context across one window's life.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "host/editor_glue.hpp"
#include "host/param.hpp"

// Xlib last: its macros would clash with names above.
#include <X11/Xlib.h>

namespace {

struct Probe {
  int boots = 0;
  std::shared_ptr<host::EditorContext> context;  // the last application's
};

// A toolkit program that only records what it was given.
class ProbeApp {
 public:
  enum class Message { Noop };
  struct Shared {
    std::shared_ptr<Probe> probe;
  };
  static ui::Settings settings(const host::WindowOptions&) { return {}; }
  static host::EditorSizing sizing() { return {200.0f, 100.0f, 0.5f, {3000, 2000}}; }
  explicit ProbeApp(host::EditorBoot<Shared> boot) : shared_(std::move(boot.shared)) {
    ++shared_.probe->boots;
    shared_.probe->context = std::move(boot.context);
  }
  void update(Message) {}
  ui::Element<Message> view(ui::Size) { return ui::Space(ui::Length::fill(), ui::Length::fill()); }

 private:
  Shared shared_;
};

// An application that ends a gesture when it goes, as a widget dropped mid-drag does.
class EndsOnCloseApp {
 public:
  enum class Message { Noop };
  struct Shared {};
  static ui::Settings settings(const host::WindowOptions&) { return {}; }
  static host::EditorSizing sizing() { return {}; }
  explicit EndsOnCloseApp(host::EditorBoot<Shared> boot) : context_(std::move(boot.context)) {}
  ~EndsOnCloseApp() {
    context_->gui().gui_end_gesture(host::ParamHandle{});
    context_->set_zoom(3.0f);
    context_->store_window_state();
  }
  void update(Message) {}
  ui::Element<Message> view(ui::Size) { return ui::Space(ui::Length::fill(), ui::Length::fill()); }

 private:
  std::shared_ptr<host::EditorContext> context_;
};

class RecordingHost final : public host::EditorHost, public host::GuiContext {
 public:
  host::GuiContext& gui_context() override { return *this; }
  bool request_resize(host::PhysicalSize size) override {
    requests.push_back(size);
    return true;
  }
  host::PluginApi plugin_api() const override { return host::PluginApi::Vst3; }
  void gui_begin_gesture(const host::ParamHandle&) override { ++gestures; }
  void gui_set_normalized(const host::ParamHandle&, float) override { ++gestures; }
  void gui_end_gesture(const host::ParamHandle&) override { ++gestures; }
  std::vector<host::PhysicalSize> requests;
  int gestures = 0;
};

struct Made {
  std::shared_ptr<host::EditorWindowState> state = std::make_shared<host::EditorWindowState>(host::EditorWindowState{1100.0f, 700.0f});
  std::shared_ptr<std::atomic<float>> zoom = std::make_shared<std::atomic<float>>(1.0f);
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  std::shared_ptr<host::Editor> editor;
};

Made make(float initial_scale, bool with_zoom_cell = true) {
  Made m;
  m.state->width = 400;
  m.state->height = 300;
  std::shared_ptr<const std::atomic<float>> cell;
  if (with_zoom_cell) cell = m.zoom;
  m.editor = host::create_editor<ProbeApp>(m.state, ProbeApp::Shared{m.probe}, initial_scale,
                                           std::make_shared<std::atomic<bool>>(true), cell);
  return m;
}

// One connection for the whole run: an X server resets itself when its last client leaves and
// refuses connections meanwhile. Null without a display.
Display* test_display() {
  static Display* dpy = [] {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != 0 ? XOpenDisplay(nullptr) : nullptr;
  }();
  return dpy;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(EditorGlue, InitialScaleIsTakenOnlyAboveZero) {
  struct Case {
    float initial;
    float scale;
  };
  for (const Case& c : {Case{1.25f, 1.25f}, Case{2.0f, 2.0f}, Case{0.0f, 1.0f}, Case{-1.0f, 1.0f}, Case{kNaN, 1.0f}}) {
    const Made m = make(c.initial, false);
    EXPECT_EQ(m.state->scale, c.scale) << c.initial;
    EXPECT_FALSE(m.state->open);
  }
}

TEST(EditorGlue, ClosedSizeFollowsAUsableZoomCell) {
  struct Case {
    float zoom;
    host::PhysicalSize size;
  };
  // Window state scale 1.25 from the initial scale; the cell wins when it is above 0 and finite.
  for (const Case& c : {Case{1.5f, {600, 450}}, Case{1.0f, {400, 300}}, Case{0.0f, {500, 375}},
                        Case{-2.0f, {500, 375}}, Case{kNaN, {500, 375}}, Case{kInf, {500, 375}}}) {
    Made m = make(1.25f);
    m.zoom->store(c.zoom);
    EXPECT_EQ(m.editor->size(), c.size) << c.zoom;
  }
}

TEST(EditorGlue, HostScaleAndSizesWhileClosed) {
  Made m = make(1.0f);
  m.editor->set_host_scale(2.0);
  EXPECT_EQ(m.editor->size(), (host::PhysicalSize{800, 600}));
  for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    m.editor->set_host_scale(bad);
    EXPECT_EQ(m.editor->host_scale(), 2.0) << bad;
  }
  // A host size while closed becomes the logical size the window opens with.
  EXPECT_TRUE(m.editor->set_size({1000, 500}));
  EXPECT_FLOAT_EQ(m.state->width, 500.0f);
  EXPECT_FLOAT_EQ(m.state->height, 250.0f);
  EXPECT_EQ(m.editor->size(), (host::PhysicalSize{1000, 500}));
  // The smallest window is the 200 × 100 layout at zoom 0.5, times the host's scale of 2.
  EXPECT_EQ(m.editor->adjust_size({0, 0}), (host::PhysicalSize{200, 100}));
  EXPECT_EQ(m.editor->adjust_size({7, 900}), (host::PhysicalSize{200, 900}));
  EXPECT_FALSE(m.editor->is_open());
  EXPECT_EQ(m.editor->fd(), -1);
  EXPECT_EQ(m.editor->window_id(), 0u);
  m.editor->tick();  // nothing open: nothing happens
  m.editor->on_fd();
}

TEST(EditorGlue, AParentThatDoesNotExistOpensNothing) {
  if (test_display() == nullptr) GTEST_SKIP() << "no X display";
  Made m = make(1.0f);
  RecordingHost host;
  EXPECT_FALSE(m.editor->open(0x7FFFFFF0ul, host));
  EXPECT_FALSE(m.editor->is_open());
  EXPECT_FALSE(m.state->open);
  ASSERT_NE(m.probe->context, nullptr);
  EXPECT_EQ(m.probe->context->plugin_api(), host::PluginApi::Standalone) << "the context of a window that never opened";
}

TEST(EditorGlue, TheApplicationsContextAcrossOneWindow) {
  Display* dpy = test_display();
  if (dpy == nullptr) GTEST_SKIP() << "no X display";
  const unsigned long root = DefaultRootWindow(dpy);
  Made m = make(1.0f);
  m.zoom->store(1.25f);  // restored since the editor was made
  RecordingHost host;
  ASSERT_TRUE(m.editor->open(root, host));
  EXPECT_FALSE(m.editor->open(root, host)) << "one window at a time";
  EXPECT_TRUE(m.state->open);
  EXPECT_EQ(m.probe->boots, 1);
  EXPECT_EQ(m.state->scale, 1.25f);
  EXPECT_EQ(m.editor->size(), (host::PhysicalSize{500, 375}));
  std::shared_ptr<host::EditorContext> ctx = m.probe->context;
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->plugin_api(), host::PluginApi::Vst3);
  EXPECT_EQ(ctx->scale(), 1.25f);
  ctx->gui().gui_begin_gesture(host::ParamHandle{});
  EXPECT_EQ(host.gestures, 1);

  // A zoom outside a tick tells the host at once; the logical size stays.
  ctx->set_zoom(2.0f);
  m.editor->tick();
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0], (host::PhysicalSize{800, 600}));
  EXPECT_EQ(m.editor->size(), (host::PhysicalSize{800, 600}));
  EXPECT_EQ(ctx->scale(), 2.0f);
  EXPECT_EQ(m.state->scale, 2.0f);

  // Once the host's answers to that request are over, the host resizes: the user's size, which
  // the logical size follows.
  std::this_thread::sleep_for(std::chrono::milliseconds(host::Editor::kAnswerMs + 100));
  ASSERT_TRUE(m.editor->set_size({1000, 700}));
  m.editor->tick();
  ctx->store_window_state();
  EXPECT_FLOAT_EQ(m.state->width, 500.0f);
  EXPECT_FLOAT_EQ(m.state->height, 350.0f);
  // The next zoom asks for the user's size at that zoom.
  ctx->set_zoom(1.5f);
  ASSERT_EQ(host.requests.size(), 2u);
  EXPECT_EQ(host.requests[1], (host::PhysicalSize{750, 525}));
  ctx->set_zoom(2.0f);

  m.editor->close();
  EXPECT_FALSE(m.state->open);
  // The closed window's context is inert.
  ctx->gui().gui_end_gesture(host::ParamHandle{});
  ctx->set_zoom(3.0f);
  ctx->store_window_state();
  EXPECT_EQ(host.gestures, 1);
  EXPECT_EQ(host.requests.size(), 3u);
  EXPECT_EQ(m.state->scale, 2.0f);

  // Opening again builds a fresh application with the zoom cell's value.
  ASSERT_TRUE(m.editor->open(root, host));
  EXPECT_EQ(m.probe->boots, 2);
  EXPECT_NE(m.probe->context, ctx);
  EXPECT_EQ(m.state->scale, 1.25f) << "the zoom cell is the editor's to write";
  m.editor->close();
}

TEST(EditorGlue, AnApplicationGoingAtCloseStillReachesTheHost) {
  Display* dpy = test_display();
  if (dpy == nullptr) GTEST_SKIP() << "no X display";
  auto state = std::make_shared<host::EditorWindowState>();
  std::shared_ptr<host::Editor> editor =
      host::create_editor<EndsOnCloseApp>(state, {}, 1.0f, std::make_shared<std::atomic<bool>>(true));
  RecordingHost host;
  ASSERT_TRUE(editor->open(DefaultRootWindow(dpy), host));
  editor->close();
  EXPECT_EQ(host.gestures, 1) << "the End reaches the host";
  EXPECT_EQ(state->scale, 1.0f) << "a zoom asked for while the window goes does nothing";
  EXPECT_TRUE(host.requests.empty());
  EXPECT_FALSE(editor->is_open());
}

}  // namespace
