// The editor object of one instance through the host layer's editor glue, in a real X11 window:
// every opening boots a fresh application; zoom and window size outlive the window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "host/editor_glue.hpp"
#include "src/lib/plugin.hpp"
#include "tests/src/editor/app_fixture.hpp"

// Xlib last: its macros would clash with names above.
#include <X11/Xlib.h>

#include "tests/common/x11_wait.hpp"

using namespace tolvar;
using editor_test::ScopedEnv;

namespace {

Display* test_display() {
  static Display* dpy = [] {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != 0 ? XOpenDisplay(nullptr) : nullptr;
  }();
  return dpy;
}

class Host final : public host::EditorHost {
 public:
  explicit Host(host::GuiContext& gui) : gui_(gui) {}
  host::GuiContext& gui_context() override { return gui_; }
  bool request_resize(host::PhysicalSize) override { return true; }

 private:
  host::GuiContext& gui_;
};

// Ticks the window until done() holds, then until it has handled every event the server has made
// for it: X delivers the window's own configure events later, and each may resize the runtime on
// its way to the last size. Whether done() holds then.
bool settle(Display* dpy, host::Editor& editor, const std::function<bool()>& done) {
  const auto tick = [&] { editor.tick(); };
  if (!test_support::wait_until(dpy, tick, done)) return false;
  return test_support::wait_handled(dpy, editor.window_id(), tick) && done();
}

TolvarGui& app_of(host::Editor& editor) {
  auto& glue = dynamic_cast<host::UiEditor&>(editor);
  return dynamic_cast<ui::Runtime<TolvarGui>&>(glue.window()->runtime()).app();
}

}  // namespace

TEST(EditorWindow, ReopeningResetsTheInterfaceButKeepsZoomAndSize) {
  Display* dpy = test_display();
  if (dpy == nullptr) GTEST_SKIP() << "no X display";
  ScopedEnv env("SYNTH_PAGE", nullptr);
  editor_support::EditorFixture fx;
  auto window_state = std::make_shared<host::EditorWindowState>(host::EditorWindowState{tolvar::kEditorWidth, tolvar::kEditorHeight});
  std::shared_ptr<host::Editor> editor = make_editor(window_state, fx.shared, std::make_shared<std::atomic<bool>>(true));
  Host host(fx.gui);
  const unsigned long root = DefaultRootWindow(dpy);

  ASSERT_TRUE(editor->open(root, host));
  {
    TolvarGui& app = app_of(*editor);
    EXPECT_EQ(app.editor.gui->plugin_api(), host::PluginApi::Clap);
    app.update(page_message(3));
    app.update(fx_rack_message(ostrel::FxRackMessage::Grab{5}));
    app.update(fx_rack_message(ostrel::FxRackMessage::Drop{}));
    app.update(editor_message(EditorMessage::Browser{dravik::PresetBrowserMessage::Toggle{0}}));
    app.update(editor_message(EditorMessage::Browser{dravik::PresetBrowserMessage::SetType{5}}));
    app.update(editor_message(EditorMessage::Browser{dravik::PresetBrowserMessage::SetSearch{"dark"}}));
    app.update(modulation_message(ostrel::ModulationMessage::PressSource{2}));
    app.update(modulation_message(ostrel::ModulationMessage::LeftReleased{}));
    app.update(GuiMessage::HoverEnter{4});
    ASSERT_EQ(app.modulation.armed_source, 2);
    ASSERT_EQ(app.fx_rack.selected_effect, 5);
    ASSERT_TRUE(app.editor.browser.open);

    app.update(editor_message(zoom_choice_message(1.25f)));
    EXPECT_TRUE(settle(dpy, *editor, [&] { return editor->size() == host::PhysicalSize{1375, 875}; }));
    // Once the host's answers to the zoom's request are over, the host makes the window larger:
    // the user's size, which the next opening keeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(host::Editor::kAnswerMs + 100));
    ASSERT_TRUE(editor->set_size({1500, 1000}));
    EXPECT_TRUE(settle(dpy, *editor, [&] { return window_state->width == 1200.0f && window_state->height == 800.0f; }));
  }
  EXPECT_EQ(window_state->scale, 1.25f);
  EXPECT_FLOAT_EQ(window_state->width, 1200.0f);
  EXPECT_FLOAT_EQ(window_state->height, 800.0f);
  EXPECT_EQ(fx.params().ui_zoom->load(), 1.25f);

  editor->close();
  ASSERT_TRUE(editor->open(root, host));
  {
    TolvarGui& app = app_of(*editor);
    EXPECT_EQ(app.page, 0u);
    EXPECT_EQ(app.fx_rack.selected_effect, 1);
    EXPECT_EQ(app.modulation.armed_source, 255);
    EXPECT_EQ(app.hovered_section, 255);
    EXPECT_FALSE(app.editor.browser.open);
    EXPECT_TRUE(app.editor.browser.is_unfiltered());
    EXPECT_EQ(app.editor.browser.preset_at_open, 255);
    EXPECT_EQ(app.editor.requested_preset, 255);
  }
  EXPECT_EQ(window_state->scale, 1.25f);
  EXPECT_EQ(editor->size(), (host::PhysicalSize{1500, 1000}));
  editor->close();
}
