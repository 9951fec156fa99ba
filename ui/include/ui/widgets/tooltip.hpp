// A tooltip: content with a floating tip shown while the pointer is over it, kept inside the window.
#pragma once
#include <functional>
#include <optional>

#include "ui/style.hpp"
#include "ui/widget.hpp"
#include "ui/widgets/support.hpp"

namespace ui {

enum class TooltipPosition : uint8_t { Top, Bottom, Left, Right, FollowCursor };

// Where a tooltip of the given size goes beside the content, kept inside the viewport.
Point tooltip_origin(TooltipPosition pos, const Rect& content, Size tip, float gap,
                     std::optional<Point> cursor, const Rect& viewport);

template <class M>
class Tooltip final : public Widget<M> {
 public:
  // Both fields are refreshed by pointer moves and leaves. overlay() receives neither cursor nor
  // viewport, so it reads them from here; an empty hover means no tip.
  struct State { std::optional<Point> hover; Rect viewport; };
  using StyleFn = std::function<ContainerStyle()>;
  Tooltip(Element<M> content, Element<M> tip, TooltipPosition pos)
      : content_(std::move(content)), tip_(std::move(tip)), pos_(pos) {}
  // The setters hand back an rvalue, so they chain on the temporary that tooltip() returns and the
  // result can still be moved from.
  Tooltip&& gap(float g) { gap_ = g; return std::move(*this); }
  Tooltip&& padding(float p) { padding_ = p; return std::move(*this); }
  Tooltip&& style(StyleFn fn) { style_ = std::move(fn); return std::move(*this); }

  Lengths size() const override { return content_->size(); }
  Lengths size_hint() const override { return content_->size_hint(); }
  // The node holds the content alone, at the content's size, which is why the other methods use
  // child(0) for it. The tip takes no room here; TipOverlay lays it out on its own.
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    std::vector<LayoutNode> nodes;
    nodes.push_back(content_->layout(tree.children[0], limits));
    Size s = nodes[0].size;
    return LayoutNode(s, std::move(nodes));
  }
  Tag tag() const override { return Tag::of<State>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<State>(); }
  // The order matters: tree.children[0] is used for the content and tree.children[1] for the tip.
  std::vector<const WidgetCore*> child_widgets() const override { return {&content_.widget(), &tip_.widget()}; }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    content_->draw(tree.children[0], r, s, layout.child(0), cursor, viewport);
  }
  void operate(Tree& tree, Layout layout, Operation& op) override { content_->operate(tree.children[0], layout.child(0), op); }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
    auto& st = tree.state_as<State>();
    if (event_as<mouse::CursorMoved>(e) || event_as<mouse::CursorLeft>(e)) {
      // An empty result clears the hover, so the next overlay() call leaves the tip out. The event
      // goes on to the content either way.
      auto now = cursor.position_over(layout.bounds());
      if (now.has_value() != st.hover.has_value()) shell.request_redraw();
      st.hover = now;
      st.viewport = viewport;
    }
    content_->on_event(tree.children[0], e, layout.child(0), cursor, shell, viewport);
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rect& v) const override {
    return content_->mouse_interaction(tree.children[0], layout.child(0), cursor, v);
  }
  // Gives the content's own overlay alone when nothing is hovered, the tip alone when the content
  // has none, and otherwise a group with the content's overlay first and the tip second.
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    auto inner = content_->overlay(tree.children[0], layout.child(0));
    auto& st = tree.state_as<State>();
    if (!st.hover) return inner;
    // The overlay keeps raw pointers to this widget and to the tip's tree, so it must not outlive
    // either.
    auto tip = std::make_unique<TipOverlay>(this, &tree.children[1], layout.bounds(), st.hover, st.viewport);
    if (!inner) return tip;
    std::vector<std::unique_ptr<Overlay<M>>> both;
    both.push_back(std::move(inner));
    both.push_back(std::move(tip));
    return std::make_unique<OverlayGroup<M>>(std::move(both));
  }

 private:
  class TipOverlay final : public Overlay<M> {
   public:
    TipOverlay(Tooltip* t, Tree* tree, Rect content, std::optional<Point> cursor, Rect viewport)
        : t_(t), tree_(tree), content_(content), cursor_(cursor), viewport_(viewport) {}
    LayoutNode layout(Size window) override {
      // A stored viewport without width falls back to the whole window.
      Rect vp = viewport_.width > 0 ? viewport_ : Rect({0, 0}, window);
      float p = t_->padding_;
      // Padding comes off both sides before the tip is measured: a 200 × 100 viewport with padding
      // 5 leaves it at most 190 × 90. The floor at zero keeps a tiny viewport from giving negative
      // limits.
      Limits l({0, 0}, {std::max(0.0f, vp.width - 2 * p), std::max(0.0f, vp.height - 2 * p)});
      LayoutNode tip = t_->tip_->layout(*tree_, l);
      tip.move_to({p, p});
      Size outer = tip.size.expand(2 * p, 2 * p);
      std::vector<LayoutNode> nodes;
      nodes.push_back(std::move(tip));
      LayoutNode n(outer, std::move(nodes));
      // The outer size is what gets placed, so a 60 × 20 tip with padding 5 is positioned as a 70
      // × 30 box.
      n.move_to(tooltip_origin(t_->pos_, content_, outer, t_->gap_, cursor_, vp));
      return n;
    }
    void draw(Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor) const override {
      // The style is copied so that a text colour from style_ reaches the tip without changing the
      // caller's.
      DrawStyle ds = s;
      if (t_->style_) {
        ContainerStyle cs = t_->style_();
        draw_container_style(r, layout.bounds(), cs);
        if (cs.text_color) ds.text_color = *cs.text_color;
      }
      Rect vp = layout.bounds();
      t_->tip_->draw(*tree_, r, ds, layout.child(0), cursor, vp);
    }
    bool is_over(Layout, Point) const override { return false; }

   private:
    Tooltip* t_;
    Tree* tree_;
    Rect content_;
    std::optional<Point> cursor_;
    Rect viewport_;
  };

  Element<M> content_, tip_;
  TooltipPosition pos_;
  float gap_ = 0, padding_ = 5;
  StyleFn style_;
};
template <class M>
Tooltip<M> tooltip(Element<M> content, Element<M> tip, TooltipPosition pos) {
  return Tooltip<M>(std::move(content), std::move(tip), pos);
}

}  // namespace ui
