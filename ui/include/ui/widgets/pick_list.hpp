// A pick list: a field showing the selected option and a menu of the options.
#pragma once
#include <algorithm>
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/style.hpp"
#include "ui/text.hpp"
#include "ui/widget.hpp"
#include "ui/widgets/scrollable.hpp"
#include "ui/widgets/support.hpp"

namespace ui {

// Where a menu of the given content height goes beside its field: below when it fits, else above
// when it fits there, else on the side with more room, as high as that side allows (the menu then
// scrolls).
Rect menu_bounds(const Rect& field, float content_height, Size window);
// The scroll offset that brings [top, top + height) of the content into a view of view_height
// scrolled by offset, moving it as little as possible.
float scroll_to_reveal(float offset, float top, float height, float view_height);

// Shows the current choice in a field and, while open, a scrolling menu of the options as an
// overlay. A press on the field sets open in the tree's State; overlay then builds a Menu that
// borrows this widget and that State. The menu handles pointer, wheel and keys, publishes the
// message for the chosen option and clears open, after which overlay returns null. Highlight and
// scroll offset live in the State too, so they outlast each Menu object. The selection itself is
// never changed here, only reported.
template <class M, class T>
class PickList final : public Widget<M> {
 public:
  using StyleFn = std::function<PickListStyle(PickListStatus)>;
  using MenuStyleFn = std::function<MenuStyle()>;
  static constexpr float kWheelLineItems = 3;  // items scrolled per wheel line
  struct State {
    bool open = false;
    bool field_hovered = false;
    // May be out of range if the list has become shorter since it was set, so Enter checks it
    // before use.
    std::optional<size_t> highlighted;  // the menu item under the pointer or chosen by the arrow keys
    float scroll = 0;                   // content pixels scrolled out at the menu's top
    // A one-time request: Menu::layout clears it, since only there is the menu's height known.
    bool reveal = false;                // bring the highlighted item into view at the next layout
  };

  PickList(std::vector<T> options, std::optional<T> selected, std::function<M(T)> on_select,
           std::function<std::string(const T&)> label)
      : options_(std::move(options)), selected_(std::move(selected)), on_select_(std::move(on_select)),
        label_(std::move(label)) {}
  PickList&& placeholder(std::string p) { placeholder_ = std::move(p); return std::move(*this); }
  PickList&& text_size(float s) { text_size_ = s; return std::move(*this); }
  PickList&& font(Font f) { font_ = std::move(f); return std::move(*this); }
  PickList&& padding(Padding p) { padding_ = p; return std::move(*this); }
  PickList&& width(Length w) { width_ = w; return std::move(*this); }
  PickList&& style(StyleFn fn) { style_ = std::move(fn); return std::move(*this); }
  PickList&& menu_style(MenuStyleFn fn) { menu_style_ = std::move(fn); return std::move(*this); }
  // The open menu is at least this wide (a narrow field whose options need more room); it stays
  // inside the window.
  PickList&& menu_width(float w) { menu_width_ = w; return std::move(*this); }

  Lengths size() const override { return {width_, Length::shrink()}; }
  Tag tag() const override { return Tag::of<State>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<State>(); }

  LayoutNode layout(Tree&, const Limits& limits) override {
    float ts = resolved_text_size();
    // Text takes 1.3 times its size as line height; Menu::item_height uses the same factor, so
    // rows and field are equally tall.
    float line = ts * 1.3f;
    float widest = 0;
    auto& fs = FontSystem::instance();
    // Labels are measured only when the width follows the content; for other lengths widest stays
    // 0 and the width comes from the limits. Measuring all options, not just the chosen one, keeps
    // the field from changing width with the selection.
    if (width_.kind() == Length::Kind::Shrink) {
      for (auto& o : options_) widest = std::max(widest, fs.measure(label_(o), resolved_font(), ts, 1.3f).width);
      if (!placeholder_.empty()) widest = std::max(widest, fs.measure(placeholder_, resolved_font(), ts, 1.3f).width);
    }
    // At text size 16 the handle takes 16 * 0.5 + 6 = 14 pixels beside the widest label, and the
    // line is 20.8 high before padding.
    Size intrinsic{widest + handle_width(ts) + padding_.horizontal(), line + padding_.vertical()};
    Limits l = limits.width(width_).height(Length::shrink());
    return LayoutNode(l.resolve(width_, Length::shrink(), intrinsic));
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle&, Layout layout, Cursor cursor,
            const Rect&) const override {
    const auto& st = tree.state_as<State>();
    Rect b = layout.bounds();
    bool over = cursor.is_over(b);
    // Open or closed comes from the State, hover from the cursor at drawing time.
    PickListStatus status = st.open ? (over ? PickListStatus::OpenedHovered : PickListStatus::Opened)
                                    : (over ? PickListStatus::Hovered : PickListStatus::Active);
    PickListStyle s = style_ ? style_(status) : default_pick_list_style(status);
    draw_background(r, b, s.background, s.border, {}, true);
    float ts = resolved_text_size();
    Rect inner = b.shrink(padding_.left, padding_.top, padding_.right, padding_.bottom);
    std::string shown = selected_ ? label_(*selected_) : placeholder_;
    TextRun run;
    run.content = shown;
    run.font = resolved_font();
    run.size = ts;
    // Room for the handle is taken off the text, and the maximum keeps a very narrow field from
    // giving a negative width.
    run.bounds = {std::max(0.0f, inner.width - handle_width(ts)), inner.height};
    run.align_y = VAlign::Center;
    run.wrapping = Wrapping::None;
    r.fill_text(run, {inner.x, inner.center().y}, selected_ ? s.text_color : s.placeholder_color, b);
    // At text size 16 the arrow's box is 8 wide and 5 high, flush with the inner right edge and
    // roughly centered in height.
    float hs = ts * 0.5f;
    draw_chevron_down(r, Rect(inner.right() - hs, inner.center().y - hs / 2, hs, hs / 2 + 1), s.handle_color);
  }
  // An open menu wants the arrow keys, Enter and Escape.
  void operate(Tree& tree, Layout, Operation& op) override {
    if (tree.state_as<State>().open) op.keyboard_wanted();
  }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect&) override {
    auto& st = tree.state_as<State>();
    if (auto* p = event_as<mouse::ButtonPressed>(e); p && p->button == MouseButton::Left) {
      // This holds for a press on the field as well, so a second press there closes the menu
      // instead of opening it again. Capturing it keeps the closing press from also triggering
      // something else.
      if (st.open) {  // a press that the menu did not take closes it
        st.open = false;
        shell.capture_event();
        shell.request_redraw();
      } else if (cursor.is_over(layout.bounds())) {
        st.open = true;
        // Starting from the current choice lets the arrow keys go on from it, and reveal scrolls
        // it into view when the menu is first laid out.
        st.highlighted = selected_index();
        st.scroll = 0;
        st.reveal = true;
        shell.capture_event();
        shell.request_redraw();
      }
    } else if (event_as<mouse::CursorMoved>(e) || event_as<mouse::CursorLeft>(e)) {
      bool over = cursor.is_over(layout.bounds());
      if (over != st.field_hovered) {
        // Kept only to notice a change and ask for a redraw; draw does not read it.
        st.field_hovered = over;
        shell.request_redraw();
      }
    }
  }
  MouseInteraction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rect&) const override {
    return cursor.is_over(layout.bounds()) ? MouseInteraction::Pointer : MouseInteraction::Inherit;
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    auto& st = tree.state_as<State>();
    if (!st.open) return nullptr;
    // The menu holds plain pointers to this widget and its State, so it must not outlive either.
    // The field's bounds are copied.
    return std::make_unique<Menu>(this, &st, layout.bounds());
  }

 private:
  float resolved_text_size() const { return text_size_ ? *text_size_ : FontSystem::instance().default_size(); }
  Font resolved_font() const { return font_ ? *font_ : FontSystem::instance().default_font(); }
  static float handle_width(float ts) { return ts * 0.5f + 6; }
  std::optional<size_t> selected_index() const {
    // Options without an equality operator still compile; their menu just opens with nothing
    // highlighted.
    if constexpr (std::equality_comparable<T>) {
      if (!selected_) return std::nullopt;
      // With duplicates the first match is taken, and a selection that is not among the options
      // gives none.
      auto it = std::find(options_.begin(), options_.end(), *selected_);
      if (it != options_.end()) return static_cast<size_t>(it - options_.begin());
    }
    return std::nullopt;
  }

  // The open menu. It owns nothing but a copy of the field's rectangle; what must last between
  // events is written to the borrowed State.
  class Menu final : public Overlay<M> {
   public:
    Menu(PickList* p, State* st, Rect field) : p_(p), st_(st), field_(field) {}
    float item_height() const { return p_->resolved_text_size() * 1.3f + p_->padding_.vertical(); }
    float content_height() const { return item_height() * static_cast<float>(p_->options_.size()); }
    LayoutNode layout(Size window) override {
      Rect b = menu_bounds(field_, content_height(), window);
      // The wider menu is shifted left to stay in the window. With a window of 800, x at 700 and a
      // minimum of 200, x becomes 600. In a window of 150 the width shrinks to 150 and x becomes
      // 0.
      if (p_->menu_width_ > b.width) {
        b.width = std::min(p_->menu_width_, window.width);
        b.x = std::max(0.0f, std::min(b.x, window.width - b.width));
      }
      // The highlighted row is brought into view using the final height from menu_bounds.
      if (st_->reveal && st_->highlighted) {
        float ih = item_height();
        st_->scroll = scroll_to_reveal(st_->scroll, ih * static_cast<float>(*st_->highlighted), ih, b.height);
      }
      // Cleared even when nothing is highlighted. If it stayed set, each layout would pull the
      // menu back to the highlight and undo wheel scrolling.
      st_->reveal = false;
      // Runs on every layout because the window or the options may have changed since the offset
      // was stored.
      st_->scroll = clamp_scroll(st_->scroll, content_height(), b.height);
      LayoutNode n(b.size());
      n.move_to(b.position());
      return n;
    }
    void draw(Renderer& r, const DrawStyle&, Layout layout, Cursor) const override {
      MenuStyle s = p_->menu_style_ ? p_->menu_style_() : default_menu_style();
      Rect b = layout.bounds();
      // The border goes on top, so a highlighted item at an edge leaves it whole.
      draw_background(r, b, s.background, Border{Color::kTransparent, 0, s.border.radius}, s.shadow, true);
      float ih = item_height();
      // Guards the division below; written this way it also rejects a NaN height.
      if (!(ih > 0)) return;
      // Rows above the view are skipped. With rows of 20 and a scroll of 50, drawing starts at row
      // 2, whose top lies 10 above the menu; the layer cuts off that part.
      size_t first = static_cast<size_t>(std::max(0.0f, st_->scroll / ih));
      r.with_layer(b, [&] {
        for (size_t i = first; i < p_->options_.size(); ++i) {
          Rect item(b.x, b.y + ih * static_cast<float>(i) - st_->scroll, b.width, ih);
          // Rows only go further down from here, so the first one below the menu ends the loop.
          if (item.y >= b.bottom()) break;
          // An empty highlight compares unequal to every index, so then no row is marked.
          bool hot = st_->highlighted == i;
          if (hot) draw_background(r, item, s.selected_background, Border{Color::kTransparent, 0, s.border.radius}, {}, true);
          std::string lbl = p_->label_(p_->options_[i]);
          TextRun run;
          run.content = lbl;
          run.font = p_->resolved_font();
          run.size = p_->resolved_text_size();
          run.bounds = {item.width - p_->padding_.horizontal(), item.height};
          run.align_y = VAlign::Center;
          run.wrapping = Wrapping::None;
          r.fill_text(run, {item.x + p_->padding_.left, item.center().y}, hot ? s.selected_text_color : s.text_color, item);
        }
      });
      // A second pass without background or shadow paints just the border over the rows.
      draw_background(r, b, std::nullopt, s.border, {}, true);
    }
    void on_event(const Event& e, Layout layout, Cursor cursor, Shell<M>& shell) override {
      Rect b = layout.bounds();
      const size_t n = p_->options_.size();
      if (event_as<mouse::CursorMoved>(e)) {
        // Leaving the menu keeps the highlight, so the arrow keys go on from it.
        if (auto idx = item_at(b, cursor)) highlight(*idx, shell);
        return;
      }
      if (auto* w = event_as<mouse::WheelScrolled>(e)) {
        if (!cursor.is_over(b)) return;
        // Line deltas become pixels: with rows of 30, two lines make 2 * 3 * 30 = 180. Pixel
        // deltas are used as they are.
        float dy = w->delta.unit == ScrollDelta::Unit::Lines ? w->delta.y * kWheelLineItems * item_height() : w->delta.y;
        float before = st_->scroll;
        // A positive delta moves towards the top, hence the subtraction.
        st_->scroll = clamp_scroll(st_->scroll - dy, content_height(), b.height);
        if (st_->scroll != before) {
          shell.request_redraw();
          // The rows have moved under a resting pointer, so the highlight is looked up again.
          if (auto idx = item_at(b, cursor)) highlight(*idx, shell);
        }
        // Captured even when the menu is already at its end, so the wheel does not go on to scroll
        // something behind it.
        shell.capture_event();
        return;
      }
      if (auto* k = event_as<keyboard::KeyPressed>(e)) {
        switch (k->key.named) {
          case NamedKey::ArrowDown:
          case NamedKey::ArrowUp: {
            // With no options n - 1 would wrap around to a huge index. The break still leads to
            // the capture below.
            if (n == 0) break;
            bool down = k->key.named == NamedKey::ArrowDown;
            // Without a highlight, Down starts at the first option and Up at the last. The ends
            // hold rather than wrap: among 5 options, Down from index 4 stays at 4.
            size_t next = !st_->highlighted ? (down ? 0 : n - 1)
                          : down ? std::min(*st_->highlighted + 1, n - 1)
                                 : (*st_->highlighted == 0 ? 0 : *st_->highlighted - 1);
            highlight(next, shell);
            float ih = item_height();
            float before = st_->scroll;
            // Scrolls at once, by as little as needed, so the new row is visible without waiting
            // for a reveal.
            st_->scroll = scroll_to_reveal(st_->scroll, ih * static_cast<float>(next), ih, b.height);
            if (st_->scroll != before) shell.request_redraw();
            break;
          }
          case NamedKey::Enter:
            // Nothing is published without a valid highlight, but Enter closes the menu either
            // way.
            if (st_->highlighted && *st_->highlighted < n) shell.publish(p_->on_select_(p_->options_[*st_->highlighted]));
            close(shell);
            break;
          case NamedKey::Escape: close(shell); break;
          // Other keys return before the capture and stay available to other widgets.
          default: return;
        }
        shell.capture_event();
        return;
      }
      auto* rl = event_as<mouse::ButtonReleased>(e);
      auto* pr = event_as<mouse::ButtonPressed>(e);
      if ((rl && rl->button == MouseButton::Left) || (pr && pr->button == MouseButton::Left)) {
        // A press outside is left uncaptured, which lets the field's own on_event see it and close
        // the menu.
        if (!cursor.is_over(b)) return;
        shell.capture_event();
        if (pr) return;  // select on release, like a native menu
        // The release is not matched to a press inside the menu, so pressing elsewhere and letting
        // go over a row selects it. A release over no row leaves the menu open.
        if (auto idx = item_at(b, cursor)) {
          shell.publish(p_->on_select_(p_->options_[*idx]));
          close(shell);
        }
      }
    }
    MouseInteraction mouse_interaction(Layout layout, Cursor cursor) const override {
      return cursor.is_over(layout.bounds()) ? MouseInteraction::Pointer : MouseInteraction::Inherit;
    }

   private:
    std::optional<size_t> item_at(const Rect& b, Cursor cursor) const {
      auto at = cursor.position_over(b);
      float ih = item_height();
      if (!at || !(ih > 0)) return std::nullopt;
      // Converts a window position to a row: 15 below the menu's top with a scroll of 50 and rows
      // of 20 gives 65 / 20, so row 3. Space after the last row yields none.
      auto idx = static_cast<size_t>((at->y - b.y + st_->scroll) / ih);
      if (idx >= p_->options_.size()) return std::nullopt;
      return idx;
    }
    void highlight(size_t idx, Shell<M>& shell) {
      // Repeated moves over the same row cause no redraw.
      if (idx == st_->highlighted) return;
      st_->highlighted = idx;
      shell.request_redraw();
    }
    void close(Shell<M>& shell) {
      // PickList::overlay reads this flag and returns no menu the next time it is asked. Highlight
      // and scroll stay behind until the next opening resets them.
      st_->open = false;
      shell.request_redraw();
    }
    PickList* p_;
    State* st_;
    Rect field_;
  };

  std::vector<T> options_;
  // Set only by the constructor. Choosing an option publishes a message and leaves this as it is,
  // so the field shows a new choice once a pick list is built with it.
  std::optional<T> selected_;
  std::function<M(T)> on_select_;
  std::function<std::string(const T&)> label_;
  std::string placeholder_;
  // Left empty, the font system's default size applies, and likewise its default font for font_.
  std::optional<float> text_size_;
  std::optional<Font> font_;
  Padding padding_{5, 10};
  Length width_ = Length::shrink();
  StyleFn style_;
  MenuStyleFn menu_style_;
  // At 0 no minimum applies and the menu keeps the width from menu_bounds.
  float menu_width_ = 0;
};
template <class M>
PickList<M, std::string> pick_list(std::vector<std::string> options, std::optional<std::string> selected,
                                   std::function<M(std::string)> on_select) {
  // Strings serve as their own labels.
  return PickList<M, std::string>(std::move(options), std::move(selected), std::move(on_select),
                                  [](const std::string& s) { return s; });
}

}  // namespace ui
