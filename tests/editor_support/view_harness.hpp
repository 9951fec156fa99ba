#pragma once
// Shows any element, widget or page in an offscreen window and drives it: pointer, wheel, keys
// with modifiers, touch and an injected clock; renders to pixels and PNG; finds the rectangle of
// an element named with ui::test_id and the texts the view shows.
//
//   editor_support::EditorFixture fx;
//   editor_support::ViewHarness<dravik::ParamMessage> h(
//       [&] { return ui::test_id("knob", Knob(...)); },
//       {{120, 120}, 1.75f}, fx.applier());
//   h.drag({60, 60}, {60, 20});
//   EXPECT_TRUE(fx.gui.gestures_balanced());
//   EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, "knob_dragged_1.75"));
//
// Every view build runs with the UI scale of the window's logical size (as the editor's
// scaled_view sets it) unless the options force one.
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/src/ui_scale.hpp"
#include "tests/editor_support/reference.hpp"
#include "ui/ui.hpp"

namespace editor_support {

struct ViewOptions {
  ViewOptions() = default;
  ViewOptions(ui::Size logical, float device = 1.0f, std::optional<float> forced_ui_scale = {},
              ui::Color back = ui::Color::kBlack)
      : size(logical), device_scale(device), ui_scale(forced_ui_scale), background(back) {}

  ui::Size size{200, 200};                // logical pixels
  float device_scale = 1.0f;              // pixels per logical pixel (zoom × host scale)
  std::optional<float> ui_scale;          // forced UI scale; else from the logical size
  ui::Color background = ui::Color::kBlack;
};

// The editor's toolkit settings: the Geist faces, Geist regular by default at 16, antialiased.
ui::Settings editor_test_settings(ui::Color background = ui::Color::kBlack);

// The key code a named key comes with.
ui::KeyCode key_code_of(ui::NamedKey key);

template <class M>
class ViewHarness {
 public:
  using ViewFn = std::function<ui::Element<M>()>;
  using UpdateFn = std::function<void(const M&)>;
  using SubscriptionFn = std::function<ui::Subscription<M>()>;

  explicit ViewHarness(ViewFn view, ViewOptions options = {}, UpdateFn update = {}, SubscriptionFn subscription = {})
      : state_(std::make_shared<State>()) {
    state_->view = std::move(view);
    state_->update = std::move(update);
    state_->subscription = std::move(subscription);
    state_->ui_scale = options.ui_scale;
    auto* rt = new ui::Runtime<Program>(editor_test_settings(options.background), options.size, Program{state_});
    window_ = std::make_unique<ui::OffscreenWindow>(std::unique_ptr<ui::RuntimeBase>(rt), options.size,
                                                    options.device_scale);
  }

  ui::OffscreenWindow& window() { return *window_; }
  ui::PointerRecorder& pointer() { return window_->pointer(); }

  // --- The view ----------------------------------------------------------------------------------
  // A new view function, built at once (a widget that goes away, a state that changes).
  void set_view(ViewFn view) {
    state_->view = std::move(view);
    rebuild();
  }
  // Builds the view again (as after a message) without a message.
  void rebuild() { window_->inject(ui::window::Resized{window_->logical_size()}); }
  void resize(ui::Size logical, float device_scale) { window_->resize(logical, device_scale); }
  void force_ui_scale(std::optional<float> scale) {
    state_->ui_scale = scale;
    rebuild();
  }
  uint64_t view_count() const { return state_->views; }
  // The UI scale the last view build ran with.
  float last_ui_scale() const { return state_->last_scale; }

  // --- Messages ----------------------------------------------------------------------------------
  std::vector<M>& messages() { return state_->messages; }
  std::vector<M> take_messages() { return std::exchange(state_->messages, {}); }

  // --- Pointer -------------------------------------------------------------------------------------
  void move_to(ui::Point p, ui::Modifiers mods = {}) { window_->move_to(p, mods); }
  void press(ui::MouseButton b = ui::MouseButton::Left, ui::Modifiers mods = {}) { window_->press(b, mods); }
  void release(ui::MouseButton b = ui::MouseButton::Left, ui::Modifiers mods = {}) { window_->release(b, mods); }
  void press_at(ui::Point p, ui::Modifiers mods = {}, ui::MouseButton b = ui::MouseButton::Left) {
    move_to(p, mods);
    press(b, mods);
  }
  void click(ui::Point p, ui::Modifiers mods = {}) { window_->click(p, mods); }
  // Two clicks 50 ms apart at the same place.
  void double_click(ui::Point p, ui::Modifiers mods = {}) {
    click(p, mods);
    advance(std::chrono::milliseconds(50));
    click(p, mods);
  }
  // Press at from, move in steps along the straight line to to, release there.
  void drag(ui::Point from, ui::Point to, int steps = 4, ui::Modifiers mods = {},
            ui::MouseButton b = ui::MouseButton::Left) {
    press_at(from, mods, b);
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      move_to({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, mods);
    }
    release(b, mods);
  }
  void leave() { window_->inject(ui::mouse::CursorLeft{}); }
  void wheel_lines(float dx, float dy) {
    window_->inject(ui::mouse::WheelScrolled{{ui::ScrollDelta::Unit::Lines, dx, dy}});
  }
  void wheel_pixels(float dx, float dy) {
    window_->inject(ui::mouse::WheelScrolled{{ui::ScrollDelta::Unit::Pixels, dx, dy}});
  }

  // --- Keys ----------------------------------------------------------------------------------------
  void modifiers(ui::Modifiers mods) { window_->inject(ui::keyboard::ModifiersChanged{mods}); }
  void key_press(ui::NamedKey key, ui::Modifiers mods = {}, bool repeat = false) {
    ui::keyboard::KeyPressed k;
    k.key.named = key;
    k.code = key_code_of(key);
    k.modifiers = mods;
    k.repeat = repeat;
    if (key == ui::NamedKey::Space && !mods.ctrl && !mods.alt && !mods.logo) k.text = " ";
    window_->inject(k);
  }
  void key_release(ui::NamedKey key, ui::Modifiers mods = {}) {
    window_->inject(ui::keyboard::KeyReleased{ui::Key{key, {}}, key_code_of(key), mods});
  }
  // A character key ("v" with KeyV); it types its text unless Ctrl, Alt or the logo key is held.
  void key_press(std::string character, ui::KeyCode code, ui::Modifiers mods = {}, bool repeat = false) {
    ui::keyboard::KeyPressed k;
    k.key.character = character;
    k.code = code;
    k.modifiers = mods;
    k.repeat = repeat;
    if (!mods.ctrl && !mods.alt && !mods.logo) k.text = std::move(character);
    window_->inject(k);
  }
  void key_release(std::string character, ui::KeyCode code, ui::Modifiers mods = {}) {
    window_->inject(ui::keyboard::KeyReleased{ui::Key{ui::NamedKey::Unnamed, std::move(character)}, code, mods});
  }
  void type_text(const std::string& text) { window_->type_text(text); }
  void focus_window(bool focused) {
    if (focused) window_->inject(ui::window::Focused{});
    else window_->inject(ui::window::Unfocused{});
  }

  // --- Touch ---------------------------------------------------------------------------------------
  void touch_press(uint64_t id, ui::Point p) { window_->inject(ui::touch::FingerPressed{id, p}); }
  void touch_move(uint64_t id, ui::Point p) { window_->inject(ui::touch::FingerMoved{id, p}); }
  void touch_lift(uint64_t id, ui::Point p) { window_->inject(ui::touch::FingerLifted{id, p}); }
  void touch_lost(uint64_t id, ui::Point p) { window_->inject(ui::touch::FingerLost{id, p}); }

  // --- Time ----------------------------------------------------------------------------------------
  ui::Instant now() const { return window_->now(); }
  void advance(ui::Duration d) { window_->advance(d); }
  // Frame ticks of 15 ms until d has passed.
  void run_for(ui::Duration d) { window_->run_for(d); }
  void tick(bool refresh = false) {
    window_->set_refresh(refresh);
    window_->tick();
  }

  // --- Output --------------------------------------------------------------------------------------
  void render() { window_->render(); }
  cairo_surface_t* surface() { return window_->surface(); }
  bool write_png(const std::string& path) {
    render();
    return window_->write_png(path);
  }
  // A device pixel of the last render.
  Rgba8 pixel(int x, int y) { return surface_pixel(window_->surface(), x, y); }
  // The device pixel under a logical point of the last render.
  Rgba8 pixel_at(ui::Point logical) {
    const float s = window_->scale();
    return pixel(static_cast<int>(std::floor(logical.x * s)), static_cast<int>(std::floor(logical.y * s)));
  }
  // Renders and compares with reference/<name>.png.
  ::testing::AssertionResult matches_reference(const ReferenceDirs& dirs, const std::string& name,
                                               ReferenceTolerance tolerance = {}) {
    render();
    return editor_support::matches_reference(window_->surface(), dirs, name, tolerance);
  }

  // The laid-out rectangle (logical window coordinates) of the first element named with
  // ui::test_id; nothing when the view has none of that name.
  std::optional<ui::Rect> bounds_of(const std::string& name) { return window_->bounds_of(name); }
  // Every element of that name, in tree order.
  std::vector<ui::Rect> all_bounds_of(const std::string& name) { return window_->runtime().all_bounds_of(name); }
  // Fails the test when the name is not in the view.
  ui::Rect bounds(const std::string& name) {
    auto r = bounds_of(name);
    EXPECT_TRUE(r.has_value()) << "no element named " << name;
    return r.value_or(ui::Rect{});
  }
  // Every text element of the view (content and rectangle), in tree order.
  std::vector<ui::ShownText> texts() { return window_->runtime().shown_texts(); }
  // Every label a widget draws itself (a knob's name), with the box its glyphs ink, in tree order.
  std::vector<ui::DrawnLabel> drawn_labels() { return window_->runtime().drawn_labels(); }
  // The contents of the text elements whose centre lies inside the first element of that name, in
  // tree order; empty when the name is not in the view.
  std::vector<std::string> texts_in(const std::string& name) {
    std::vector<std::string> out;
    const auto area = bounds_of(name);
    if (!area) return out;
    for (const ui::ShownText& t : texts())
      if (area->contains(t.bounds.center())) out.push_back(t.content);
    return out;
  }

 private:
  struct State {
    ViewFn view;
    UpdateFn update;
    SubscriptionFn subscription;
    std::optional<float> ui_scale;
    std::vector<M> messages;
    uint64_t views = 0;
    float last_scale = 1.0f;
  };
  struct Program {
    using Message = M;
    std::shared_ptr<State> s;
    void update(M m) {
      s->messages.push_back(m);
      if (s->update) s->update(s->messages.back());
    }
    ui::Element<M> view(ui::Size available) {
      const float scale = s->ui_scale ? *s->ui_scale
                                      : ostrel::ui_scale_for_window(available.width, available.height,
                                                                    ostrel::kBaseWidth, ostrel::kBaseHeight);
      ostrel::ScopedUiScale scope(scale);
      ++s->views;
      s->last_scale = scale;
      return s->view();
    }
    ui::Subscription<M> subscription() {
      return s->subscription ? s->subscription() : ui::Subscription<M>::none();
    }
  };

  std::shared_ptr<State> state_;
  std::unique_ptr<ui::OffscreenWindow> window_;
};

}  // namespace editor_support
