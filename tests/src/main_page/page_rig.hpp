#pragma once
// The Main page on a booted editor application, shown by the harness in the room the page gets
// inside the editor's window: the messages go through the editor's own update, as in the window.
#include <cmath>
#include <memory>
#include <optional>

#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "src/editor/app.hpp"
#include "src/editor/main_page.hpp"
#include "src/params/params.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/src/editor/app_fixture.hpp"

namespace main_page_test {

inline constexpr ui::Size kBaseWindow{1100, 700};
inline constexpr ui::Size kLargeWindow{1925, 1225};  // the largest UI scale, 1.75
inline constexpr ui::Color kEditorBackground = ui::Color::rgb8(8, 9, 10);

// The page's room in a window: the page area keeps 3 at the sides and the bottom and 3 between its
// parts, above the page the header (52), below it the footer (22 and scaled 4 above and below) and
// the keyboard strip (56).
inline float window_ui_scale(ui::Size window) {
  return ostrel::ui_scale_for_window(window.width, window.height, ostrel::kBaseWidth, ostrel::kBaseHeight);
}
inline ui::Size page_size(ui::Size window) {
  const float footer = 22.0f + 2.0f * std::round(4.0f * window_ui_scale(window));
  return {window.width - 6.0f, window.height - 52.0f - footer - 56.0f - 3.0f * 3.0f - 3.0f};
}

class PageRig {
 public:
  // On the harness's own parameter set and buffers.
  explicit PageRig(ui::Size window = kBaseWindow, float device_scale = 1.0f)
      : fixture_(std::make_unique<editor_support::EditorFixture>()),
        shared(fixture_->shared),
        recorder(fixture_->gui),
        context(std::make_shared<editor_test::FakeWindowContext>(recorder, host::PluginApi::Clap)),
        gui(tolvar::gui_boot({shared, context})),
        h(view(), options(window, device_scale), update()) {}
  // On the record a plug-in shares with its editor (an engine may be writing it).
  PageRig(tolvar::EditorShared record, ui::Size window, float device_scale)
      : own_recorder_(std::make_unique<editor_support::RecordingGuiContext>(*record.params)),
        shared(std::move(record)),
        recorder(*own_recorder_),
        context(std::make_shared<editor_test::FakeWindowContext>(recorder, host::PluginApi::Clap)),
        gui(tolvar::gui_boot({shared, context})),
        h(view(), options(window, device_scale), update()) {}

  tolvar::TolvarParams& params() { return *shared.params; }
  // A message straight to the editor's update (not through the page), then a rebuild.
  void send(tolvar::GuiMessage m) {
    tolvar::gui_update(gui, std::move(m));
    h.rebuild();
  }
  void tick() { send(tolvar::editor_message(tolvar::EditorMessage::Tick{})); }
  // The centre of a named element.
  ui::Point centre(const std::string& name) {
    const ui::Rect r = h.bounds(name);
    return {r.x + r.width / 2.0f, r.y + r.height / 2.0f};
  }
  // The centre of a named knob's face (its top is the element's top).
  ui::Point face(const std::string& name) {
    const ui::Rect r = h.bounds(name);
    return {r.x + r.width / 2.0f, r.y + (r.width - 12.0f) / 2.0f};
  }

 private:
  std::unique_ptr<editor_support::EditorFixture> fixture_;
  std::unique_ptr<editor_support::RecordingGuiContext> own_recorder_;

  std::function<ui::Element<tolvar::GuiMessage>()> view() {
    return [this] { return tolvar::main_page_view(gui); };
  }
  std::function<void(const tolvar::GuiMessage&)> update() {
    return [this](const tolvar::GuiMessage& m) { tolvar::gui_update(gui, m); };
  }
  static editor_support::ViewOptions options(ui::Size window, float device_scale) {
    return editor_support::ViewOptions(page_size(window), device_scale, window_ui_scale(window), kEditorBackground);
  }

 public:
  tolvar::EditorShared shared;
  editor_support::RecordingGuiContext& recorder;
  std::shared_ptr<editor_test::FakeWindowContext> context;
  tolvar::TolvarGui gui;
  editor_support::ViewHarness<tolvar::GuiMessage> h;
};

}  // namespace main_page_test
