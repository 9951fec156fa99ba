// A pointer area: press, release, enter and exit messages and a cursor kind around its content.
#pragma once
#include <optional>

#include "ui/widget.hpp"

namespace ui {

// Adds pointer messages and a pointer shape to its content without changing how the content looks
// or measures. Events go to the content first; pointer moves then update the hovered flag in the
// tree's State, and left presses and releases are handled only if the content did not capture
// them. The enter and exit messages come from changes of that flag, so they depend on the State
// living on between events.
template <class M>
class MouseArea final : public Widget<M> {
 public:
  struct State { bool hovered = false; };
  explicit MouseArea(Element<M> content) : content_(std::move(content)) {}
  MouseArea&& on_press(M m) { on_press_ = std::move(m); return std::move(*this); }
  MouseArea&& on_release(M m) { on_release_ = std::move(m); return std::move(*this); }
  MouseArea&& on_enter(M m) { on_enter_ = std::move(m); return std::move(*this); }
  MouseArea&& on_exit(M m) { on_exit_ = std::move(m); return std::move(*this); }
  MouseArea&& interaction(MouseInteraction i) { interaction_ = i; return std::move(*this); }

  // Size and hint are the content's own, so wrapping an element leaves its place in a parent's
  // layout as it was.
  Lengths size() const override { return content_->size(); }
  Lengths size_hint() const override { return content_->size_hint(); }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    std::vector<LayoutNode> nodes;
    nodes.push_back(content_->layout(tree.children[0], limits));
    // The size is copied out before the vector holding it is moved into the new node.
    Size s = nodes[0].size;
    return LayoutNode(s, std::move(nodes));
  }
  Tag tag() const override { return Tag::of<State>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<State>(); }
  std::vector<const WidgetCore*> child_widgets() const override { return {&content_.widget()}; }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    content_->draw(tree.children[0], r, s, layout.child(0), cursor, viewport);
  }
  void operate(Tree& tree, Layout layout, Operation& op) override { content_->operate(tree.children[0], layout.child(0), op); }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
    content_->on_event(tree.children[0], e, layout.child(0), cursor, shell, viewport);
    auto& st = tree.state_as<State>();
    Rect b = layout.bounds();
    // Enter and exit follow the pointer even when a child took the event.
    if (event_as<mouse::CursorMoved>(e) || event_as<mouse::CursorLeft>(e)) {
      bool over = cursor.is_over(b);
      // Only a change publishes: three moves inside the area give one enter message, and the first
      // move outside gives one exit. The flag is updated even when no message is set.
      if (over != st.hovered) {
        st.hovered = over;
        if (over && on_enter_) shell.publish(*on_enter_);
        if (!over && on_exit_) shell.publish(*on_exit_);
      }
      // Moves are never captured here, so other widgets can follow the pointer too.
      return;
    }
    if (shell.is_event_captured()) return;
    if (auto* p = event_as<mouse::ButtonPressed>(e)) {
      // Without a press message the press stays uncaptured and remains available to widgets around
      // this one.
      if (p->button == MouseButton::Left && on_press_ && cursor.is_over(b)) {
        shell.publish(*on_press_);
        shell.capture_event();
      }
    } else if (auto* rl = event_as<mouse::ButtonReleased>(e)) {
      // No earlier press is required: a button pressed elsewhere and released over the area
      // publishes as well.
      if (rl->button == MouseButton::Left && on_release_ && cursor.is_over(b)) {
        shell.publish(*on_release_);
        shell.capture_event();
      }
    }
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rect& v) const override {
    auto m = content_->mouse_interaction(tree.children[0], layout.child(0), cursor, v);
    // The content's pointer shape comes first; the area's own applies only where the content
    // returns Inherit.
    if (m != MouseInteraction::Inherit) return m;
    return interaction_ && cursor.is_over(layout.bounds()) ? *interaction_ : MouseInteraction::Inherit;
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    return content_->overlay(tree.children[0], layout.child(0));
  }

 private:
  Element<M> content_;
  // An empty message switches that reaction off.
  std::optional<M> on_press_, on_release_, on_enter_, on_exit_;
  std::optional<MouseInteraction> interaction_;
};
template <class M>
MouseArea<M> mouse_area(Element<M> content) { return MouseArea<M>(std::move(content)); }

}  // namespace ui
