// A container: one child with lengths, padding, maximum size, alignment, an optional clip and a style.
#pragma once
#include <functional>

#include "ui/style.hpp"
#include "ui/widget.hpp"
#include "ui/widgets/support.hpp"

namespace ui {

// Places one child inside padding, size limits and an alignment, and paints an optional style
// behind it. Layout goes through padded_layout, which gets the child's own layout as a callback;
// events, operations, pointer shape and overlays pass straight to the child. It keeps no state of
// its own in the tree, so the child is always reached as child 0 of both the tree and the layout.
template <class M>
class Container final : public Widget<M> {
 public:
  using StyleFn = std::function<ContainerStyle()>;
  // Lengths start from the child's hint, read through content_ since the parameter is already
  // moved from.
  explicit Container(Element<M> content) : content_(std::move(content)) {
    auto hint = content_->size_hint();
    width_ = hint.width.fluid();
    height_ = hint.height.fluid();
  }
  Container&& width(Length w) { width_ = w; return std::move(*this); }
  Container&& height(Length h) { height_ = h; return std::move(*this); }
  Container&& max_width(float w) { max_w_ = w; return std::move(*this); }
  Container&& max_height(float h) { max_h_ = h; return std::move(*this); }
  Container&& padding(Padding p) { padding_ = p; return std::move(*this); }
  Container&& align_x(Alignment a) { align_x_ = a; return std::move(*this); }
  Container&& align_y(Alignment a) { align_y_ = a; return std::move(*this); }
  // Sets the length and the alignment together. A later width call changes only the length, and
  // the centering stays.
  Container&& center_x(Length w) { width_ = w; align_x_ = Alignment::Center; return std::move(*this); }
  Container&& center_y(Length h) { height_ = h; align_y_ = Alignment::Center; return std::move(*this); }
  Container&& clip(bool c) { clip_ = c; return std::move(*this); }
  Container&& style(StyleFn fn) { style_ = std::move(fn); return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    return padded_layout(limits, width_, height_, max_w_, max_h_, padding_, align_x_, align_y_,
                         [&](const Limits& l) { return content_->layout(tree.children[0], l); });
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& inherited, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    Rect b = layout.bounds();
    DrawStyle ds = inherited;
    // Without a style nothing is painted and the inherited text color goes on to the child; a
    // style changes it only when it names one.
    if (style_) {
      ContainerStyle s = style_();
      draw_container_style(r, b, s);
      if (s.text_color) ds.text_color = *s.text_color;
    }
    // A clipped child also gets a narrower viewport, so it can skip what the clip would hide. With
    // the container spanning 0 to 100 and the viewport 50 to 300, the child sees 50 to 100.
    auto body = [&] { content_->draw(tree.children[0], r, ds, layout.child(0), cursor, clip_ ? b.intersection(viewport) : viewport); };
    if (clip_)
      r.with_layer(b, body);
    else
      body();
  }
  std::vector<const WidgetCore*> child_widgets() const override { return {&content_.widget()}; }
  void operate(Tree& tree, Layout layout, Operation& op) override {
    content_->operate(tree.children[0], layout.child(0), op);
  }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
    content_->on_event(tree.children[0], e, layout.child(0), cursor, shell, viewport);
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                     const Rect& viewport) const override {
    return content_->mouse_interaction(tree.children[0], layout.child(0), cursor, viewport);
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    return content_->overlay(tree.children[0], layout.child(0));
  }

 private:
  Element<M> content_;
  Length width_, height_;
  // Infinity means no maximum.
  float max_w_ = kInfinity, max_h_ = kInfinity;
  Padding padding_;
  Alignment align_x_ = Alignment::Start, align_y_ = Alignment::Start;
  bool clip_ = false;
  StyleFn style_;
};
template <class M>
Container<M> container(Element<M> content) { return Container<M>(std::move(content)); }

}  // namespace ui
