#pragma once
// The editor glue: an Editor that shows an application of the GUI toolkit in an X11 child window.
//
// An editor application is a toolkit program (ui/application.hpp) with three more members:
//     using Shared = ...;                               the record of handles it is given
//     static ui::Settings settings(const WindowOptions&);
//     static EditorSizing sizing();                     the sizes its window can take
// and a constructor taking EditorBoot<Shared>. Every opening of the window builds a fresh
// application from a copy of the record and a new EditorContext; closing drops it.
//
//     std::shared_ptr<host::Editor> editor =
//         host::create_editor<MyGui>(window_state, shared, zoom, refresh, zoom_cell);

#include <atomic>
#include <chrono>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/editor.hpp"
#include "ui/application.hpp"
#include "ui/window.hpp"

namespace host {

// What the application is told before its window opens.
struct WindowOptions {
  ui::Size size{};  // logical, from the window state
  float scale = 1.0f;              // zoom
};

template <class Shared>
struct EditorBoot {
  Shared shared;
  std::shared_ptr<EditorContext> context;
};

template <class App>
concept EditorApplication = requires(const WindowOptions& options) {
  typename App::Message;
  typename App::Shared;
  { App::settings(options) } -> std::convertible_to<ui::Settings>;
  { App::sizing() } -> std::convertible_to<EditorSizing>;
} && std::constructible_from<App, EditorBoot<typename App::Shared>> &&
    std::copy_constructible<typename App::Shared>;

// The application-independent part of the glue.
class UiEditor final : public Editor {
 public:
  // Builds the runtime of a fresh application for one window.
  using RuntimeFactory = std::function<std::unique_ptr<ui::RuntimeBase>(
      std::shared_ptr<EditorContext> context, const WindowOptions& options)>;

  UiEditor(std::shared_ptr<EditorWindowState> state, std::shared_ptr<std::atomic<bool>> refresh,
           std::shared_ptr<const std::atomic<float>> zoom_cell, EditorSizing sizing, RuntimeFactory factory);
  ~UiEditor() override;
  UiEditor(const UiEditor&) = delete;
  UiEditor& operator=(const UiEditor&) = delete;

  EditorWindowState& window_state() override { return *state_; }
  void set_host_scale(double scale) override;
  double host_scale() const override { return host_scale_; }
  PhysicalSize size() const override;
  PhysicalSize adjust_size(PhysicalSize wanted) const override;
  bool set_size(PhysicalSize size) override;
  bool open(unsigned long parent, EditorHost& host) override;
  void close() override;
  bool is_open() const override { return window_ != nullptr; }
  unsigned long window_id() const override;
  void set_visible(bool visible) override;
  int fd() const override;
  void on_fd() override;
  void tick() override;
  bool key(const HostKey& key, bool down) override;

  // The open window, for tests of the glue itself.
  ui::X11Window* window() const { return window_.get(); }

 private:
  class Context;
  friend class Context;

  void set_zoom(float z);
  void store_window_state();
  // The zoom a window opening now takes: the zoom cell's when usable, else the window state's.
  float opening_zoom() const;
  PhysicalSize min_size() const;
  PhysicalSize max_size() const;
  // The stored logical size at a zoom, in pixels, within the screen and the editor's range.
  PhysicalSize wanted_size(float zoom) const;
  // The logical size and device scale that fill a window of px pixels: the zoom's scale, or a
  // smaller one where the layout would not fit at it.
  std::pair<ui::Size, float> fill(PhysicalSize px) const;
  // A size the host gave the open window (set_size, or a resize of the window itself): laid out,
  // and stored as the user's unless it answers a request of ours.
  // window_resized: the window has the new size already (the host resized it directly).
  void host_resized(PhysicalSize px, bool window_resized);
  std::optional<ui::Size> screen_size() const;
  // Tells the host about a size the window took by itself, once the window's own work is done
  // (a host may answer with a synchronous resize).
  void flush_resize_request();

  std::shared_ptr<EditorWindowState> state_;
  std::shared_ptr<std::atomic<bool>> refresh_;
  std::shared_ptr<const std::atomic<float>> zoom_cell_;
  EditorSizing sizing_;
  RuntimeFactory factory_;
  double host_scale_ = 1.0;
  float zoom_ = 1.0f;  // of the open window
  EditorHost* host_ = nullptr;
  std::shared_ptr<Context> context_;
  std::unique_ptr<ui::X11Window> window_;
  // The screen's pixels, from the open window, else the last one that told them (or the display,
  // asked once); none without a display.
  mutable std::optional<ui::Size> screen_;
  mutable bool screen_asked_ = false;
  // The size the host's area has, as far as the window knows: what it opened with, what the host
  // gave it, or what it asked for and was not refused.
  PhysicalSize host_size_{};
  bool resize_pending_ = false;
  bool in_request_ = false;  // inside the host's request_resize
  bool answered_ = false;    // the host resized the window during that call
  std::chrono::steady_clock::time_point asked_at_{};       // the last request
  std::chrono::steady_clock::time_point answers_until_{};  // host resizes until then answer it
  bool busy_ = false;  // inside the window's own work (tick, pump)
  std::vector<HostKey> used_keys_;  // pressed through the host and used, not yet released
};

// Builds the editor object once per plug-in instance. initial_scale becomes the window state's
// scale when it is above 0; zoom_cell (optional) is read again whenever a window opens, so a zoom
// restored with the saved state reaches the window.
template <EditorApplication App>
std::shared_ptr<Editor> create_editor(std::shared_ptr<EditorWindowState> window_state,
                                      typename App::Shared shared, float initial_scale,
                                      std::shared_ptr<std::atomic<bool>> refresh,
                                      std::shared_ptr<const std::atomic<float>> zoom_cell = nullptr) {
  if (initial_scale > 0.0f) window_state->scale = initial_scale;
  auto factory = [shared = std::move(shared)](std::shared_ptr<EditorContext> context,
                                              const WindowOptions& options) -> std::unique_ptr<ui::RuntimeBase> {
    ui::Settings settings = App::settings(options);
    return std::make_unique<ui::Runtime<App>>(
        std::move(settings), options.size, EditorBoot<typename App::Shared>{shared, std::move(context)});
  };
  return std::make_shared<UiEditor>(std::move(window_state), std::move(refresh), std::move(zoom_cell),
                                    EditorSizing(App::sizing()), std::move(factory));
}

}  // namespace host
