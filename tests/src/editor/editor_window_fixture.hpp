#pragma once
// The whole editor as the toolkit runs it, in an offscreen window of a chosen logical size and
// device scale, on the harness's fixture with a fake window context.
#include <memory>

#include "src/editor/app.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/src/editor/app_fixture.hpp"

namespace editor_test {

struct EditorWindow {
  explicit EditorWindow(ui::Size logical = {1100, 700}, float device_scale = 1.0f,
                        host::PluginApi api = host::PluginApi::Clap)
      : context(std::make_shared<FakeWindowContext>(fx.gui, api)) {
    auto rt = std::make_unique<ui::Runtime<tolvar::TolvarGui>>(
        tolvar::TolvarGui::settings({}), logical,
        host::EditorBoot<tolvar::EditorShared>{fx.shared, context});
    runtime = rt.get();
    window = std::make_unique<ui::OffscreenWindow>(std::move(rt), logical, device_scale);
  }

  tolvar::TolvarGui& gui() { return runtime->app(); }
  tolvar::TolvarParams& params() { return fx.params(); }
  // Handles a message as the runtime does after an event: update, then a new view.
  void send(tolvar::GuiMessage m) {
    tolvar::gui_update(gui(), std::move(m));
    rebuild();
  }
  // A new view of the current state (as after any handled message).
  void rebuild() { window->inject(ui::window::Resized{window->logical_size()}); }
  std::optional<ui::Rect> bounds(const std::string& name) { return window->bounds_of(name); }
  std::vector<ui::Rect> all_bounds(const std::string& name) { return runtime->all_bounds_of(name); }
  // The texts shown inside the named element, in tree order.
  std::vector<std::string> texts_in(const std::string& name) {
    std::vector<std::string> out;
    const auto area = bounds(name);
    if (!area) return out;
    for (const ui::ShownText& t : runtime->shown_texts())
      if (area->contains(t.bounds.center())) out.push_back(t.content);
    return out;
  }
  editor_support::Rgba8 pixel_at(ui::Point p) {
    window->render();
    return editor_support::surface_pixel(window->surface(), static_cast<int>(p.x * window->scale()),
                                         static_cast<int>(p.y * window->scale()));
  }

  editor_support::EditorFixture fx;
  std::shared_ptr<FakeWindowContext> context;
  ui::Runtime<tolvar::TolvarGui>* runtime = nullptr;
  std::unique_ptr<ui::OffscreenWindow> window;
};

}  // namespace editor_test
