/*
 * Builds a two-control editor whose widgets only send messages, while update() alone touches the
 * parameter and the zoom. A drag on the strip sends Begin, Set and End, which become one host
 * gesture around the value changes. The view is rebuilt after each message from the parameter's
 * current value, so what is drawn follows the parameter and not the mouse.
 */
#include "tests/test_instrument/editor.hpp"

#include <algorithm>

#include "ui/widgets.hpp"

namespace test_instrument {

namespace {

using M = EditorMessage;

constexpr ui::Color kBackground = ui::Color::rgb8(0x20, 0x22, 0x26);
constexpr ui::Color kWell = ui::Color::rgb8(0x30, 0x33, 0x38);
constexpr ui::Color kBar = ui::Color::rgb8(0xFF, 0x8A, 0x3D);

// The gain strip: a plain vertical drag over the whole height.
class GainStrip final : public ui::Widget<M> {
 public:
  // Kept in the widget tree, not in the widget, because the widget is replaced whenever the view
  // is rebuilt, which happens in the middle of a drag.
  struct State {
    bool dragging = false;
    float start_y = 0.0f;
    float start_value = 0.0f;
  };
  explicit GainStrip(float value) : value_(value) {}

  ui::Lengths size() const override { return {ui::Length::fixed(kStripWidth), ui::Length::fill()}; }
  ui::LayoutNode layout(ui::Tree&, const ui::Limits& limits) override {
    return ui::LayoutNode(limits.resolve(size().width, size().height, {0, 0}));
  }
  void draw(const ui::Tree&, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
            const ui::Rect&) const override {
    const ui::Rect b = layout.bounds();
    r.fill_quad(ui::Quad(b), kWell);
    // Clamped so the bar cannot leave the strip. It grows from the bottom: at 0.25 and height 300,
    // h is 75 and the bar starts 225 below the top.
    const float h = b.height * std::clamp(value_, 0.0f, 1.0f);
    if (h > 0.0f) r.fill_quad(ui::Quad(ui::Rect{b.x, b.y + b.height - h, b.width, h}), kBar);
  }
  ui::Tag tag() const override { return ui::Tag::of<State>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<State>(); }
  void on_event(ui::Tree& tree, const ui::Event& e, ui::Layout layout, ui::Cursor cursor, ui::Shell<M>& shell,
                const ui::Rect&) override {
    State& st = tree.state_as<State>();
    const ui::Rect b = layout.bounds();
    if (const auto* p = ui::event_as<ui::mouse::ButtonPressed>(e)) {
      if (p->button != ui::MouseButton::Left || !cursor.is_over(b)) return;
      // Remembers where the drag began, so later moves are measured from here and rounding does
      // not add up from move to move.
      st = {true, cursor.position()->y, value_};
      shell.publish({M::Kind::Begin, 0.0f});
      shell.capture_event();
    } else if (const auto* m = ui::event_as<ui::mouse::CursorMoved>(e)) {
      if (!st.dragging) return;
      // Up is positive because y grows downwards: starting at 0.5, a move 60 up in a strip 300
      // high gives 0.5 + 60 / 300 = 0.7. There is no bounds check, so the drag goes on outside the
      // strip.
      const float v = std::clamp(st.start_value + (st.start_y - m->position.y) / b.height, 0.0f, 1.0f);
      // Only a change is sent (the window repeats the position with the release).
      if (v != value_) shell.publish({M::Kind::Set, v});
      shell.capture_event();
    } else if (const auto* rl = ui::event_as<ui::mouse::ButtonReleased>(e)) {
      // The cursor position is not tested, so a release outside the strip still sends the End that
      // matches the Begin.
      if (rl->button != ui::MouseButton::Left || !st.dragging) return;
      st.dragging = false;
      shell.publish({M::Kind::End, 0.0f});
      shell.capture_event();
    }
  }
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect&) const override {
    if (tree.state_as<State>().dragging) return ui::MouseInteraction::Grabbing;
    return cursor.is_over(layout.bounds()) ? ui::MouseInteraction::Grab : ui::MouseInteraction::Inherit;
  }

 private:
  float value_;
};

}  // namespace

ui::Settings TestEditor::settings(const host::WindowOptions&) {
  ui::Settings s;
  s.background = kBackground;
  return s;
}

TestEditor::TestEditor(host::EditorBoot<Shared> boot)
    : shared_(std::move(boot.shared)), context_(std::move(boot.context)) {}

void TestEditor::update(Message message) {
  host::GuiContext& gui = context_->gui();
  const host::ParamHandle gain(*shared_.gain);
  switch (message.kind) {
    case M::Kind::Begin: gui.gui_begin_gesture(gain); break;
    case M::Kind::Set: gui.gui_set_normalized(gain, message.value); break;
    case M::Kind::End: gui.gui_end_gesture(gain); break;
    case M::Kind::ToggleZoom: {
      // Any scale other than exactly 1 goes back to 1, so a zoom of 0.75 also becomes 1 first and
      // not 1.5.
      const float z = context_->scale() == 1.0f ? kZoomedScale : 1.0f;
      context_->set_zoom(z);
      // The shared value outlives this editor: the instrument saves it, and make_test_editor
      // starts the next editor from it.
      shared_.zoom->store(z);
      break;
    }
    case M::Kind::StoreWindowState: context_->store_window_state(); break;
    case M::Kind::Tick: break;  // the view is rebuilt after every message
  }
}

ui::Element<M> TestEditor::view(ui::Size) {
  ui::Row<M> row;
  // Reads the value without modulation, so the strip shows the setting that a drag changes.
  row.push(GainStrip(host::param_unmodulated_normalized(host::ParamHandle(*shared_.gain))));
  row.push(ui::mouse_area<M>(ui::Space(ui::Length::fixed(60), ui::Length::fixed(60)))
               .on_press({M::Kind::ToggleZoom, 0.0f})
               .interaction(ui::MouseInteraction::Pointer));
  row.width(ui::Length::fill()).height(ui::Length::fill());
  return ui::Element<M>(std::move(row));
}

ui::Subscription<M> TestEditor::subscription() {
  std::vector<ui::Subscription<M>> subs;
  // The tick changes nothing itself, but as a message it causes a rebuild, which brings in gain
  // changes made outside the editor.
  subs.push_back(ui::Subscription<M>::on_refresh([] { return M{M::Kind::Tick, 0.0f}; }));
  subs.push_back(ui::Subscription<M>::on_resize([](ui::Size) { return M{M::Kind::StoreWindowState, 0.0f}; }));
  return ui::Subscription<M>::batch(std::move(subs));
}

std::shared_ptr<host::Editor> make_test_editor(std::shared_ptr<host::EditorWindowState> state,
                                               TestEditor::Shared shared,
                                               std::shared_ptr<std::atomic<bool>> refresh) {
  // The scale and the zoom pointer are taken out first because the call below moves from shared,
  // and the order in which its arguments are evaluated is not fixed.
  const float initial_scale = shared.zoom->load();
  std::shared_ptr<const std::atomic<float>> zoom_cell = shared.zoom;
  return host::create_editor<TestEditor>(std::move(state), std::move(shared), initial_scale, std::move(refresh),
                                         std::move(zoom_cell));
}

}  // namespace test_instrument
