// A single-line text input with a widget id, focus, selection and editing keys.
#pragma once
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/click.hpp"
#include "ui/clock.hpp"
#include "ui/style.hpp"
#include "ui/text.hpp"
#include "ui/widget.hpp"
#include "ui/widgets/support.hpp"

namespace ui {

// The editing core of a text input, apart from drawing, so it can be tested on its own.
struct TextEditState {
  bool focused = false;
  size_t caret = 0;                   // byte offset
  std::optional<size_t> anchor;       // selection start, when a selection exists
  std::optional<Click> last_click;
  bool dragging = false;
  bool hovered = false;
  std::pair<size_t, size_t> selection() const;  // ordered [begin, end); empty when none
};
// None: one of the field's own keys that changed nothing here (Backspace at the start, Ctrl+C
// without a selection); Unused: a key the field has no use for at all (a function key, Insert,
// Ctrl or Alt with a key that is not one of the field's, a key that types no text), which the
// field leaves to whoever else takes keys.
enum class EditResult : uint8_t { None, Changed, Submit, Moved, Unused };
// Applies a key press to value/state; returns what happened. Besides typing: Backspace, Delete,
// arrows (with Ctrl or the logo key by word, with Shift selecting), Home, End, Ctrl+A (select
// all), Ctrl+C, Ctrl+X and Ctrl+V through the clipboard service (clipboard.hpp).
EditResult apply_key(TextEditState& st, std::string& value, const keyboard::KeyPressed& key);
// Byte offset nearest to x (logical units from the text start).
size_t caret_at(std::string_view value, const Font& font, float size, float x);

template <class M>
class TextInput final : public Widget<M> {
 public:
  using StyleFn = std::function<TextInputStyle(TextInputStatus)>;
  TextInput(std::string placeholder, std::string value)
      : placeholder_(std::move(placeholder)), value_(std::move(value)) {}
  TextInput&& id(std::string id) { id_ = std::move(id); return std::move(*this); }
  // Without an input handler the field is disabled.
  TextInput&& on_input(std::function<M(std::string)> f) { on_input_ = std::move(f); return std::move(*this); }
  TextInput&& on_submit(M m) { on_submit_ = std::move(m); return std::move(*this); }
  TextInput&& size(float s) { size_ = s; return std::move(*this); }
  TextInput&& font(Font f) { font_ = std::move(f); return std::move(*this); }
  TextInput&& padding(Padding p) { padding_ = p; return std::move(*this); }
  TextInput&& width(Length w) { width_ = w; return std::move(*this); }
  TextInput&& style(StyleFn fn) { style_ = std::move(fn); return std::move(*this); }

  Lengths size() const override { return {width_, Length::shrink()}; }
  Tag tag() const override { return Tag::of<TextEditState>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<TextEditState>(); }
  LayoutNode layout(Tree&, const Limits& limits) override {
    Size intrinsic{padding_.horizontal() + text_size() * 4, text_size() * 1.3f + padding_.vertical()};
    return LayoutNode(limits.width(width_).resolve(width_, Length::shrink(), intrinsic));
  }
  void operate(Tree& tree, Layout layout, Operation& op) override {
    auto& st = tree.state_as<TextEditState>();
    const bool was_focused = st.focused;
    op.focusable(st.focused, id_, layout.bounds());
    // Focused by the program (a focus task), the field goes on from the end of what it holds.
    if (st.focused && !was_focused) {
      st.caret = value_.size();
      st.anchor.reset();
    }
  }
  // Focused only while typed keys reach the window: with the keyboard elsewhere the field keeps
  // its focus for when they come back, but looks as it would without it.
  TextInputStatus status(const TextEditState& st, bool over, bool keyboard_focus) const {
    if (!on_input_) return TextInputStatus::Disabled;
    if (st.focused && keyboard_focus) return over ? TextInputStatus::FocusedHovered : TextInputStatus::Focused;
    return over ? TextInputStatus::Hovered : TextInputStatus::Active;
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& ds, Layout layout, Cursor cursor,
            const Rect&) const override {
    const auto& st = tree.state_as<TextEditState>();
    Rect b = layout.bounds();
    const TextInputStatus status_now = status(st, cursor.is_over(b), ds.keyboard_focus);
    TextInputStyle s = style_ ? style_(status_now) : default_text_input_style(status_now);
    const bool focused = st.focused && ds.keyboard_focus;
    draw_background(r, b, s.background, s.border, {}, true);
    Rect inner = b.shrink(padding_.left, padding_.top, padding_.right, padding_.bottom);
    Font f = resolved_font();
    float ts = text_size();
    auto carets = FontSystem::instance().caret_positions(value_, f, ts);
    size_t caret = std::min(st.caret, value_.size());
    float scroll = scroll_for(st, inner.width);
    r.with_layer(inner, [&] {
      if (focused) {
        auto [s0, s1] = st.selection();
        s0 = std::min(s0, value_.size());
        s1 = std::min(s1, value_.size());
        if (s1 > s0)
          r.fill_quad({Rect(inner.x + carets[s0] - scroll, inner.y, carets[s1] - carets[s0], inner.height)}, s.selection);
      }
      TextRun run;
      run.content = value_.empty() ? std::string_view(placeholder_) : std::string_view(value_);
      run.font = f;
      run.size = ts;
      run.align_y = VAlign::Center;
      run.wrapping = Wrapping::None;
      r.fill_text(run, {inner.x - scroll, inner.center().y}, value_.empty() ? s.placeholder : s.value, inner);
      if (focused && st.selection().first == st.selection().second)
        r.fill_quad({Rect(inner.x + carets[caret] - scroll, inner.y + 1, 1, inner.height - 2)}, s.value);
    });
  }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect&) override {
    auto& st = tree.state_as<TextEditState>();
    Rect b = layout.bounds();
    Rect inner = b.shrink(padding_.left, padding_.top, padding_.right, padding_.bottom);
    st.caret = std::min(st.caret, value_.size());
    if (auto* p = event_as<mouse::ButtonPressed>(e); p && p->button == MouseButton::Left) {
      bool over = cursor.is_over(b) && on_input_;
      if (!over) {
        if (st.focused) { st.focused = false; st.anchor.reset(); shell.request_redraw(); }
        return;
      }
      Point at = *cursor.position();
      Click click(at, MouseButton::Left, clock::now(), st.last_click);
      st.last_click = click;
      st.focused = true;
      size_t pos = caret_at(value_, resolved_font(), text_size(), at.x - inner.x + scroll_for(st, inner.width));
      if (click.kind() == Click::Kind::Single) {
        st.caret = pos;
        st.anchor = pos;
        st.dragging = true;
      } else {  // double and triple select everything: the field holds one short line
        st.anchor = 0;
        st.caret = value_.size();
      }
      shell.capture_event();
      shell.request_redraw();
    } else if (auto* rl = event_as<mouse::ButtonReleased>(e); rl && rl->button == MouseButton::Left) {
      st.dragging = false;
    } else if (auto* mv = event_as<mouse::CursorMoved>(e)) {
      if (cursor.is_over(b) != st.hovered) {
        st.hovered = !st.hovered;
        shell.request_redraw();
      }
      if (st.dragging && st.focused) {
        st.caret = caret_at(value_, resolved_font(), text_size(), mv->position.x - inner.x + scroll_for(st, inner.width));
        shell.request_redraw();
      }
    } else if (event_as<mouse::CursorLeft>(e)) {
      if (st.hovered) {
        st.hovered = false;
        shell.request_redraw();
      }
    } else if (auto* k = event_as<keyboard::KeyPressed>(e)) {
      // A key that reaches the window while the keyboard focus is elsewhere is not typed here.
      if (!st.focused || !on_input_ || !shell.keyboard_focus()) return;
      if (k->key.named == NamedKey::Escape) {
        st.focused = false;
        st.anchor.reset();
        shell.request_redraw();
        return;
      }
      std::string value = value_;
      EditResult res = apply_key(st, value, *k);
      // Not captured: the key goes on to the program's listeners and, unused there, to the host
      // (a DAW's F-keys and Ctrl+S work while the field has the focus).
      if (res == EditResult::Unused) return;
      if (res == EditResult::Changed) shell.publish(on_input_(value));
      if (res == EditResult::Submit) {
        if (on_submit_) shell.publish(*on_submit_);
        // Done with the field: the keyboard goes back to where it was (Escape does the same).
        st.focused = false;
        st.anchor.reset();
      }
      shell.request_redraw();
      shell.capture_event();
    }
  }
  MouseInteraction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rect&) const override {
    return cursor.is_over(layout.bounds()) && on_input_ ? MouseInteraction::Text : MouseInteraction::Inherit;
  }

 private:
  float text_size() const { return size_ ? *size_ : FontSystem::instance().default_size(); }
  Font resolved_font() const { return font_ ? *font_ : FontSystem::instance().default_font(); }
  // How far the text is shifted left so that the caret stays in view in a field narrower than
  // the value.
  float scroll_for(const TextEditState& st, float visible_width) const {
    auto carets = FontSystem::instance().caret_positions(value_, resolved_font(), text_size());
    return std::max(0.0f, carets[std::min(st.caret, value_.size())] - visible_width + 1);
  }
  std::string id_;
  std::string placeholder_, value_;
  std::function<M(std::string)> on_input_;
  std::optional<M> on_submit_;
  std::optional<float> size_;
  std::optional<Font> font_;
  Padding padding_{5};
  Length width_ = Length::fill();
  StyleFn style_;
};
template <class M>
TextInput<M> text_input(std::string placeholder, std::string value) {
  return TextInput<M>(std::move(placeholder), std::move(value));
}

}  // namespace ui
