// A vertical scrollable: content of unbounded height seen through a window with a scrollbar.
#pragma once
#include <algorithm>
#include <optional>

#include "ui/widget.hpp"

namespace ui {

// Lays content out at its full height and shows part of it through a window, moved by one offset
// kept in the state tree. Layout clamps that offset to the new sizes; afterwards pointer positions
// and viewports are shifted by plus the offset on their way into the content, while drawing,
// operations and overlays are shifted by minus the offset on their way out. An event is tried on
// the scrollbar first, then on the content, and a wheel step scrolls here only if the content did
// not capture it. The scrollbar rectangles are not stored but computed anew from bounds, content
// height and offset.
struct ScrollState {
  float offset = 0;  // content pixels scrolled out at the top
  std::optional<float> grab;  // pointer offset inside the scroller while dragging it
};
struct ScrollbarGeometry {
  Rect rail, scroller;
  bool visible = false;
};
ScrollbarGeometry scrollbar_geometry(const Rect& bounds, float content_height, float offset,
                                     float width, float margin, float scroller_width);
// Each change of the offset in the class below goes through this function, whether it comes from
// layout, a drag, a press on the rail or the wheel.
float clamp_scroll(float offset, float content_height, float visible_height);

template <class M>
class Scrollable final : public Widget<M> {
 public:
  static constexpr float kLinePixels = 60;
  explicit Scrollable(Element<M> content) : content_(std::move(content)) {
    auto hint = content_->size_hint();
    // The width follows the content's hint while the height keeps its shrink default; a later call
    // to width() replaces this.
    width_ = hint.width.fluid();
  }
  Scrollable&& width(Length w) { width_ = w; return std::move(*this); }
  Scrollable&& height(Length h) { height_ = h; return std::move(*this); }
  Scrollable&& scrollbar(float width, float margin, float scroller_width) {
    bar_w_ = width;
    bar_margin_ = margin;
    scroller_w_ = scroller_width;
    return std::move(*this);
  }
  Scrollable&& rail_color(Color c) { rail_ = c; return std::move(*this); }
  Scrollable&& scroller_color(Color c) { scroller_ = c; return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  Tag tag() const override { return Tag::of<ScrollState>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<ScrollState>(); }
  std::vector<const WidgetCore*> child_widgets() const override { return {&content_.widget()}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    Limits l = limits.width(width_).height(height_);
    // The content is held to the window's width but may grow to any height, so its node carries
    // the full height that the scroll range is computed from.
    Limits cl({0, 0}, {l.max.width, kInfinity});
    cl.compress_height = true;
    LayoutNode content = content_->layout(tree.children[0], cl);
    Size size = l.resolve(width_, height_, content.size);
    auto& st = tree.state_as<ScrollState>();
    // The content may have become shorter or the window taller since the last layout. An offset of
    // 500 left from longer content lies past the end once 600 pixels are seen through 300, where
    // the furthest scroll is 300.
    st.offset = clamp_scroll(st.offset, content.size.height, size.height);
    std::vector<LayoutNode> nodes;
    nodes.push_back(std::move(content));
    return LayoutNode(size, std::move(nodes));
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    const auto& st = tree.state_as<ScrollState>();
    Rect b = layout.bounds();
    Layout cl = layout.child(0);
    Rect visible = b.intersection(viewport);
    // With an offset of 200, a pointer 50 below the window's top is 250 down the content. Outside
    // the window the content gets no pointer at all, otherwise parts scrolled out of sight would
    // react to it.
    Cursor inner = cursor.is_over(b) ? cursor.translated({0, st.offset}) : Cursor::unavailable();
    r.with_layer(b, [&] {
      r.with_translation({0, -st.offset}, [&] {
        content_->draw(tree.children[0], r, s, cl, inner, visible.translated({0, st.offset}));
      });
    });
    // Drawn after the content's layer and outside its translation, so the scrollbar lies on top
    // and stays put while the content moves.
    auto g = scrollbar_geometry(b, cl.bounds().height, st.offset, bar_w_, bar_margin_, scroller_w_);
    if (g.visible) {
      r.fill_quad({g.rail, {Color::kTransparent, 0, Radius(bar_w_ / 2)}}, rail_);
      r.fill_quad({g.scroller, {Color::kTransparent, 0, Radius(scroller_w_ / 2)}}, scroller_);
    }
  }
  // In window coordinates, like everything operations see.
  void operate(Tree& tree, Layout layout, Operation& op) override {
    float offset = tree.state_as<ScrollState>().offset;
    content_->operate(tree.children[0], layout.child(0).translated({0, -offset}), op);
  }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
    auto& st = tree.state_as<ScrollState>();
    Rect b = layout.bounds();
    float content_h = layout.child(0).bounds().height;
    auto g = scrollbar_geometry(b, content_h, st.offset, bar_w_, bar_margin_, scroller_w_);
    // During a drag, moves and the left release are consumed here before the content sees them,
    // wherever the pointer is, so the drag goes on when it strays off the rail. Other events carry
    // on below.
    if (st.grab) {
      if (auto* mv = event_as<mouse::CursorMoved>(e)) {
        // The scroller's travel maps onto the scroll range. With a rail of 300, a scroller of 100,
        // content of 900 and a window of 300, a top of 50 gives 50 / 200 * 600 = 150. A track of
        // zero leaves nothing to drag along and would divide by zero.
        float track = g.rail.height - g.scroller.height;
        if (track > 0) {
          float top = mv->position.y - *st.grab - g.rail.y;
          st.offset = clamp_scroll(top / track * (content_h - b.height), content_h, b.height);
        }
        shell.request_redraw();
        shell.capture_event();
        return;
      }
      if (auto* rl = event_as<mouse::ButtonReleased>(e); rl && rl->button == MouseButton::Left) {
        st.grab.reset();
        shell.capture_event();
        return;
      }
    }
    if (auto* p = event_as<mouse::ButtonPressed>(e); p && p->button == MouseButton::Left && g.visible &&
                                                       cursor.is_over(g.rail)) {
      Point at = *cursor.position();
      if (!g.scroller.contains(at)) {  // jump so the scroller centres on the pointer
        float track = g.rail.height - g.scroller.height;
        float top = at.y - g.scroller.height / 2 - g.rail.y;
        if (track > 0) st.offset = clamp_scroll(top / track * (content_h - b.height), content_h, b.height);
        // The offset has just changed, so the scroller must be placed again before the grab is
        // measured from it; with the old rectangle the next pointer move would make the content
        // jump.
        g = scrollbar_geometry(b, content_h, st.offset, bar_w_, bar_margin_, scroller_w_);
      }
      st.grab = at.y - g.scroller.y;
      shell.capture_event();
      shell.request_redraw();
      return;
    }
    Cursor inner = cursor.is_over(b) ? cursor.translated({0, st.offset}) : Cursor::unavailable();
    Rect vp = b.intersection(viewport).translated({0, st.offset});
    // Content coordinates: shift pointer positions carried by the event itself as well.
    content_->on_event(tree.children[0], translate_event(e, {0, st.offset}), layout.child(0), inner, shell, vp);
    // Content that used the event keeps it, so with nested scrollables the inner one takes the
    // wheel first.
    if (shell.is_event_captured()) return;
    if (auto* w = event_as<mouse::WheelScrolled>(e); w && cursor.is_over(b)) {
      float dy = w->delta.unit == ScrollDelta::Unit::Lines ? w->delta.y * kLinePixels : w->delta.y;
      float before = st.offset;
      // A positive wheel delta moves towards the top: two lines are 120 pixels, taking an offset
      // of 200 to 80.
      st.offset = clamp_scroll(st.offset - dy, content_h, b.height);
      // At either end the offset stays the same and the event is left uncaptured, so an enclosing
      // scrollable can take over.
      if (st.offset != before) {
        shell.capture_event();
        shell.request_redraw();
      }
    }
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rect& v) const override {
    const auto& st = tree.state_as<ScrollState>();
    Rect b = layout.bounds();
    if (st.grab) return MouseInteraction::Grabbing;
    Cursor inner = cursor.is_over(b) ? cursor.translated({0, st.offset}) : Cursor::unavailable();
    return content_->mouse_interaction(tree.children[0], layout.child(0), inner, b.intersection(v).translated({0, st.offset}));
  }
  // Overlays of the content (an open pick list, a tooltip) move with the scrolled content.
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    auto inner = content_->overlay(tree.children[0], layout.child(0));
    if (!inner) return nullptr;
    return std::make_unique<ShiftedOverlay>(std::move(inner), Vector{0, -tree.state_as<ScrollState>().offset});
  }

 private:
  // Only layout applies the shift; the other methods receive the layout made from the moved node
  // and pass it on unchanged. The shift is fixed when the overlay is created.
  class ShiftedOverlay final : public Overlay<M> {
   public:
    ShiftedOverlay(std::unique_ptr<Overlay<M>> o, Vector shift) : o_(std::move(o)), shift_(shift) {}
    LayoutNode layout(Size window) override {
      LayoutNode n = o_->layout(window);
      n.position = n.position + shift_;
      return n;
    }
    void draw(Renderer& r, const DrawStyle& s, Layout l, Cursor c) const override { o_->draw(r, s, l, c); }
    void on_event(const Event& e, Layout l, Cursor c, Shell<M>& shell) override { o_->on_event(e, l, c, shell); }
    MouseInteraction mouse_interaction(Layout l, Cursor c) const override { return o_->mouse_interaction(l, c); }
    bool is_over(Layout l, Point p) const override { return o_->is_over(l, p); }

   private:
    std::unique_ptr<Overlay<M>> o_;
    Vector shift_;
  };
  // Events of other kinds are returned as they are; for a button press or a wheel step the content
  // finds the pointer through the shifted cursor instead.
  static Event translate_event(const Event& e, Vector v) {
    if (auto* m = event_as<mouse::CursorMoved>(e)) return mouse::CursorMoved{m->position + v};
    if (auto* f = event_as<touch::FingerPressed>(e)) return touch::FingerPressed{f->id, f->position + v};
    if (auto* f = event_as<touch::FingerMoved>(e)) return touch::FingerMoved{f->id, f->position + v};
    if (auto* f = event_as<touch::FingerLifted>(e)) return touch::FingerLifted{f->id, f->position + v};
    if (auto* f = event_as<touch::FingerLost>(e)) return touch::FingerLost{f->id, f->position + v};
    return e;
  }
  Element<M> content_;
  Length width_ = Length::shrink(), height_ = Length::shrink();
  float bar_w_ = 10, bar_margin_ = 0, scroller_w_ = 10;
  Color rail_ = Color{0, 0, 0, 0.08f}, scroller_ = Color{0, 0, 0, 0.35f};
};
template <class M>
Scrollable<M> scrollable(Element<M> content) { return Scrollable<M>(std::move(content)); }

}  // namespace ui
