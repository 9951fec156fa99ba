// A stack of layers drawn in order; the top layer gets events first.
#pragma once
#include <vector>

#include "ui/widget.hpp"

namespace ui {

// Lays several layers over one another in a shared area whose size is settled by the first layer.
// Layout and drawing run from the first layer to the last, so later ones cover earlier ones, while
// events and the mouse interaction are asked for from the last back to the first. Layer i,
// tree.children[i] and layout.child(i) belong together in these passes, so their order must stay
// the same.
template <class M>
class Stack final : public Widget<M> {
 public:
  Stack() = default;
  explicit Stack(std::vector<Element<M>> layers) {
    for (auto& l : layers) push(std::move(l));
  }
  Stack&& push(Element<M> layer) {
    auto hint = layer->size_hint();
    // Each pushed layer's hint is merged into the stack's lengths, so lengths set explicitly
    // belong after the last push.
    width_ = width_.enclose(hint.width);
    height_ = height_.enclose(hint.height);
    layers_.push_back(std::move(layer));
    return std::move(*this);
  }
  Stack&& width(Length w) { width_ = w; return std::move(*this); }
  Stack&& height(Length h) { height_ = h; return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    // Without layers there is no first one to take the size from, so the content size is zero.
    if (layers_.empty()) return LayoutNode(limits.resolve(width_, height_, {0, 0}));
    Limits l = limits.width(width_).height(height_);
    LayoutNode base = layers_[0]->layout(tree.children[0], l);
    Size size = l.resolve(width_, height_, base.size);
    std::vector<LayoutNode> nodes;
    nodes.push_back(std::move(base));
    // Upper layers are limited to the settled size and cannot enlarge the stack: over a 200 by 100
    // base, each gets at most 200 by 100.
    for (size_t i = 1; i < layers_.size(); ++i)
      nodes.push_back(layers_[i]->layout(tree.children[i], Limits({0, 0}, size)));
    return LayoutNode(size, std::move(nodes));
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    for (size_t i = 0; i < layers_.size(); ++i)
      layers_[i]->draw(tree.children[i], r, s, layout.child(i), cursor, viewport);
  }
  std::vector<const WidgetCore*> child_widgets() const override { return cores_of(layers_); }
  void operate(Tree& tree, Layout layout, Operation& op) override {
    for (size_t i = 0; i < layers_.size(); ++i) layers_[i]->operate(tree.children[i], layout.child(i), op);
  }
  // The top layer first.
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
    // The test comes before the decrement, so the unsigned index visits 2, 1, 0 for three layers
    // and stops without wrapping.
    for (size_t i = layers_.size(); i-- > 0;) {
      layers_[i]->on_event(tree.children[i], e, layout.child(i), cursor, shell, viewport);
      // A captured event stays hidden from the layers beneath, except for kinds that must reach
      // every widget.
      if (shell.is_event_captured() && !reaches_every_widget(e)) return;
    }
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                     const Rect& viewport) const override {
    for (size_t i = layers_.size(); i-- > 0;) {
      auto m = layers_[i]->mouse_interaction(tree.children[i], layout.child(i), cursor, viewport);
      // Inherit means the layer has no wish of its own, so the one beneath is asked.
      if (m != MouseInteraction::Inherit) return m;
    }
    return MouseInteraction::Inherit;
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    return children_overlay(layers_, tree.children, layout);
  }

 private:
  std::vector<Element<M>> layers_;
  Length width_ = Length::shrink(), height_ = Length::shrink();
};

}  // namespace ui
