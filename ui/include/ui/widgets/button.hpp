// A button: content, padding, lengths and a style by status; publishes on a release inside.
#pragma once
#include <functional>
#include <optional>

#include "ui/style.hpp"
#include "ui/widget.hpp"
#include "ui/widgets/support.hpp"

namespace ui {

// Turns a left click or a tap on its content into one published message. Layout pads the content,
// draw asks status for the current look and hands the resulting text color down, and on_event
// offers the event to the content before acting on it. The pressed and hovered flags live in a
// State in the widget tree, where the press and its later release find each other; the members
// hold only the content and its settings.
template <class M>
class Button final : public Widget<M> {
 public:
  using StyleFn = std::function<ButtonStyle(ButtonStatus)>;
  struct State {
    bool pressed = false;
    bool hovered = false;
  };
  // The hint is read through content_ because the parameter has already been moved from. A later
  // width or height call replaces what is taken here.
  explicit Button(Element<M> content) : content_(std::move(content)) {
    auto hint = content_->size_hint();
    width_ = hint.width.fluid();
    height_ = hint.height.fluid();
  }
  // Without a press message the button is disabled.
  Button&& on_press(M m) { on_press_ = std::move(m); return std::move(*this); }
  Button&& on_press_maybe(std::optional<M> m) { on_press_ = std::move(m); return std::move(*this); }
  Button&& padding(Padding p) { padding_ = p; return std::move(*this); }
  Button&& width(Length w) { width_ = w; return std::move(*this); }
  Button&& height(Length h) { height_ = h; return std::move(*this); }
  Button&& style(StyleFn fn) { style_ = std::move(fn); return std::move(*this); }
  Button&& clip(bool c) { clip_ = c; return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    return padded_layout(limits, width_, height_, kInfinity, kInfinity, padding_, Alignment::Start,
                         Alignment::Start, [&](const Limits& l) { return content_->layout(tree.children[0], l); });
  }
  Tag tag() const override { return Tag::of<State>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<State>(); }
  std::vector<const WidgetCore*> child_widgets() const override { return {&content_.widget()}; }

  ButtonStatus status(const Tree& tree, Layout layout, Cursor cursor) const {
    // The order matters: a missing message wins over everything, and a held press wins over the
    // pointer position. A button dragged off while held therefore still looks Pressed.
    if (!on_press_) return ButtonStatus::Disabled;
    if (tree.state_as<State>().pressed) return ButtonStatus::Pressed;
    if (cursor.is_over(layout.bounds())) return ButtonStatus::Hovered;
    return ButtonStatus::Active;
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& inherited, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    Rect b = layout.bounds();
    ButtonStatus st = status(tree, layout, cursor);
    ButtonStyle s = style_ ? style_(st) : default_button_style(st);
    draw_background(r, b, s.background, s.border, s.shadow, s.snap);
    DrawStyle ds = inherited;
    ds.text_color = s.text_color;
    auto body = [&] { content_->draw(tree.children[0], r, ds, layout.child(0), cursor, viewport); };
    // With clip set, the same drawing runs inside a layer bounded by the button, so oversized
    // content is cut at its edge.
    if (clip_) r.with_layer(b, body); else body();
  }
  void operate(Tree& tree, Layout layout, Operation& op) override { content_->operate(tree.children[0], layout.child(0), op); }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
    content_->on_event(tree.children[0], e, layout.child(0), cursor, shell, viewport);
    // Content that captures the event, such as a nested button, keeps this button from reacting as
    // well.
    if (shell.is_event_captured()) return;
    auto& st = tree.state_as<State>();
    Rect b = layout.bounds();
    bool press = false, release = false, lost = false;
    // Touch events carry their own position, which replaces the cursor's below.
    std::optional<Point> at = cursor.position();
    if (auto* p = event_as<mouse::ButtonPressed>(e)) press = p->button == MouseButton::Left;
    else if (auto* f = event_as<touch::FingerPressed>(e)) { press = true; at = f->position; }
    else if (auto* rl = event_as<mouse::ButtonReleased>(e)) release = rl->button == MouseButton::Left;
    else if (auto* fl = event_as<touch::FingerLifted>(e)) { release = true; at = fl->position; }
    else if (event_as<touch::FingerLost>(e)) lost = true;
    if (press && on_press_ && at && b.contains(*at)) {
      st.pressed = true;
      shell.capture_event();
      shell.request_redraw();
    } else if (release && st.pressed) {
      // The press ends wherever the release happens, but the message needs a release inside. Press
      // inside, drag off, let go: a redraw and no message.
      st.pressed = false;
      shell.request_redraw();
      if (on_press_ && at && b.contains(*at)) {
        shell.publish(*on_press_);
        shell.capture_event();
      }
    } else if (lost && st.pressed) {
      // A lost finger ends the press without publishing.
      st.pressed = false;
      shell.request_redraw();
    } else if (event_as<mouse::CursorMoved>(e) || event_as<mouse::CursorLeft>(e)) {
      // The flag only detects a change, so moves within the button ask for no redraw; status reads
      // the cursor itself.
      bool over = cursor.is_over(b);
      if (over != st.hovered) {  // the hover look
        st.hovered = over;
        shell.request_redraw();
      }
    }
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rect& v) const override {
    auto m = content_->mouse_interaction(tree.children[0], layout.child(0), cursor, v);
    // A pointer shape chosen by the content wins over the button's.
    if (m != MouseInteraction::Inherit) return m;
    return on_press_ && cursor.is_over(layout.bounds()) ? MouseInteraction::Pointer : MouseInteraction::Inherit;
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    return content_->overlay(tree.children[0], layout.child(0));
  }

 private:
  Element<M> content_;
  std::optional<M> on_press_;
  Padding padding_{5, 10};
  Length width_, height_;
  // When empty, draw uses default_button_style.
  StyleFn style_;
  bool clip_ = false;
};
template <class M>
Button<M> button(Element<M> content) { return Button<M>(std::move(content)); }

}  // namespace ui
