// Rows and columns: children placed along one axis by their lengths (Row<M>, Column<M>).
#pragma once
#include <functional>
#include <vector>

#include "ui/widget.hpp"

namespace ui {

// Lines up any number of children along the axis given as a template argument, so rows and columns
// share this code. Pushing a child also folds its size hint into the lengths, and flex_layout then
// computes the positions. Drawing, events and operations walk the children in push order, with the
// same index used for the child, its tree node and its layout, so the three must stay in step.
template <class M, Axis kAxis>
class Flex final : public Widget<M> {
 public:
  Flex() = default;
  explicit Flex(std::vector<Element<M>> children) {
    for (auto& c : children) push(std::move(c));
  }
  Flex&& push(Element<M> child) {
    // The hint has to be read before the child is moved into the list. Each push passes the
    // current lengths through enclose, so an explicit width or height is sure to stand only when
    // set after the last push.
    auto hint = child->size_hint();
    width_ = width_.enclose(hint.width);
    height_ = height_.enclose(hint.height);
    children_.push_back(std::move(child));
    return std::move(*this);
  }
  // make runs only when cond holds, so an unwanted child is never built.
  Flex&& push_if(bool cond, const std::function<Element<M>()>& make) {
    if (cond) push(make());
    return std::move(*this);
  }
  Flex&& spacing(float s) { spacing_ = s; return std::move(*this); }
  Flex&& padding(Padding p) { padding_ = p; return std::move(*this); }
  Flex&& width(Length w) { width_ = w; return std::move(*this); }
  Flex&& height(Length h) { height_ = h; return std::move(*this); }
  Flex&& align(Alignment a) { align_ = a; return std::move(*this); }
  size_t len() const { return children_.size(); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    // Borrowed pointers for this one call; children_ keeps the ownership.
    std::vector<WidgetCore*> items;
    for (auto& c : children_) items.push_back(&c.widget());
    return flex_layout(kAxis, limits, width_, height_, padding_, spacing_, align_, items, tree.children);
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    for (size_t i = 0; i < children_.size(); ++i) {
      Layout cl = layout.child(i);
      // The margin keeps a child whose bounds lie just outside the viewport but whose painting may
      // spill into it.
      if (!cl.bounds().expand(kDrawOverflow).intersects(viewport)) continue;  // out of sight
      children_[i]->draw(tree.children[i], r, s, cl, cursor, viewport);
    }
  }
  std::vector<const WidgetCore*> child_widgets() const override { return cores_of(children_); }
  void operate(Tree& tree, Layout layout, Operation& op) override {
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->operate(tree.children[i], layout.child(i), op);
  }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
    for (size_t i = 0; i < children_.size(); ++i) {
      children_[i]->on_event(tree.children[i], e, layout.child(i), cursor, shell, viewport);
      // A captured event stops here, so later siblings miss it, except for the kinds that must
      // reach every widget.
      if (shell.is_event_captured() && !reaches_every_widget(e)) return;
    }
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                     const Rect& viewport) const override {
    for (size_t i = 0; i < children_.size(); ++i) {
      auto m = children_[i]->mouse_interaction(tree.children[i], layout.child(i), cursor, viewport);
      // The first child with an opinion decides; later ones are not asked.
      if (m != MouseInteraction::Inherit) return m;
    }
    return MouseInteraction::Inherit;
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    return children_overlay(children_, tree.children, layout);
  }

 private:
  std::vector<Element<M>> children_;
  float spacing_ = 0;
  Padding padding_;
  Length width_ = Length::shrink(), height_ = Length::shrink();
  Alignment align_ = Alignment::Start;
};
template <class M>
using Row = Flex<M, Axis::Horizontal>;
template <class M>
using Column = Flex<M, Axis::Vertical>;

}  // namespace ui
