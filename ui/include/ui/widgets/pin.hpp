// A pin: places its child at a point inside a filling area.
#pragma once
#include <algorithm>

#include "ui/widget.hpp"

namespace ui {

// Places its child with the top-left corner at (x, y) inside a filling area.
template <class M>
class Pin final : public Widget<M> {
 public:
  // Takes ownership of the content. The setters below return this same object as an rvalue, so a
  // chain begun on a temporary has to be consumed within the same expression.
  explicit Pin(Element<M> content) : content_(std::move(content)) {}
  Pin&& x(float v) { pos_.x = v; return std::move(*this); }
  Pin&& y(float v) { pos_.y = v; return std::move(*this); }
  Pin&& position(Point p) { pos_ = p; return std::move(*this); }
  Pin&& width(Length w) { width_ = w; return std::move(*this); }
  Pin&& height(Length h) { height_ = h; return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    Limits l = limits.width(width_).height(height_);
    Size avail = l.max;
    // The child may use only what is left to the right of and below the pin point. With 200 by 100
    // available and a pin at (150, 120) it gets at most 50 by 0; the max with zero keeps a point
    // beyond the edge from giving a negative limit.
    Limits cl({0, 0}, {std::max(0.0f, avail.width - pos_.x), std::max(0.0f, avail.height - pos_.y)});
    LayoutNode child = content_->layout(tree.children[0], cl);
    child.move_to(pos_);
    // The pin offset counts as part of the content size, so under shrinking lengths the area
    // reaches the child's far corner: a 30 by 40 child at (10, 20) gives 40 by 60.
    Size size = l.resolve(width_, height_, {pos_.x + child.size.width, pos_.y + child.size.height});
    std::vector<LayoutNode> nodes;
    nodes.push_back(std::move(child));
    return LayoutNode(size, std::move(nodes));
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    content_->draw(tree.children[0], r, s, layout.child(0), cursor, viewport);
  }
  // The content is the sole entry, matching index 0 that the other methods use for both the state
  // tree and the layout.
  std::vector<const WidgetCore*> child_widgets() const override { return {&content_.widget()}; }
  void operate(Tree& tree, Layout layout, Operation& op) override { content_->operate(tree.children[0], layout.child(0), op); }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
    content_->on_event(tree.children[0], e, layout.child(0), cursor, shell, viewport);
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rect& v) const override {
    return content_->mouse_interaction(tree.children[0], layout.child(0), cursor, v);
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    return content_->overlay(tree.children[0], layout.child(0));
  }

 private:
  Element<M> content_;
  Point pos_;
  Length width_ = Length::fill(), height_ = Length::fill();
};

}  // namespace ui
