// The stock elements: text, space, container, row, column, stack, pin, button, mouse area,
// tooltip, pick list, text input and vertical scrollable. Element<M>::map (widget.hpp) covers
// message mapping.
#pragma once
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/click.hpp"
#include "ui/style.hpp"
#include "ui/text.hpp"
#include "ui/widget.hpp"

namespace ui {

// --- Helpers shared by the stock widgets (non-template parts) --------------------------------

void draw_container_style(Renderer& r, const Rect& bounds, const ContainerStyle& style);
// Button, pick list, its open menu and text input all paint their box through this before their
// content. Callers without a shadow pass an empty one, and snap comes from the style for a button
// but is fixed to true for the others.
void draw_background(Renderer& r, const Rect& bounds, const std::optional<Background>& bg,
                     const Border& border, const Shadow& shadow, bool snap);
// A padded box around one child: own lengths, optional maxima, the child aligned inside.
LayoutNode padded_layout(const Limits& limits, Length width, Length height, float max_width,
                         float max_height, const Padding& padding, Alignment align_x,
                         Alignment align_y, const std::function<LayoutNode(const Limits&)>& child);
// A small downward chevron, as the pick list's handle.
void draw_chevron_down(Renderer& r, const Rect& box, Color color);

// --- Text ---------------------------------------------------------------------------------------

class Text final : public WidgetCore {
 public:
  explicit Text(std::string content) : content_(std::move(content)) {}
  // Every setter comes in two forms: on a named object it returns an lvalue reference, on a
  // temporary an rvalue reference, so a chain like text("a").size(12) can be moved straight into
  // its destination. Binding the result of such a chain to a reference would dangle, because the
  // temporary dies at the end of the statement. The argument tells this setter from size() below,
  // which reports lengths.
  Text& size(float px) & { size_ = px; return *this; }
  Text&& size(float px) && { size_ = px; return std::move(*this); }
  Text& line_height(float relative) & { line_height_ = relative; return *this; }
  Text&& line_height(float relative) && { line_height_ = relative; return std::move(*this); }
  Text& font(Font f) & { font_ = std::move(f); return *this; }
  Text&& font(Font f) && { font_ = std::move(f); return std::move(*this); }
  Text& color(Color c) & { color_ = c; return *this; }
  Text&& color(Color c) && { color_ = c; return std::move(*this); }
  Text& width(Length w) & { width_ = w; return *this; }
  Text&& width(Length w) && { width_ = w; return std::move(*this); }
  Text& height(Length h) & { height_ = h; return *this; }
  Text&& height(Length h) && { height_ = h; return std::move(*this); }
  Text& align_x(HAlign a) & { align_x_ = a; return *this; }
  Text&& align_x(HAlign a) && { align_x_ = a; return std::move(*this); }
  Text& align_y(VAlign a) & { align_y_ = a; return *this; }
  Text&& align_y(VAlign a) && { align_y_ = a; return std::move(*this); }
  Text& wrapping(Wrapping w) & { wrapping_ = w; return *this; }
  Text&& wrapping(Wrapping w) && { wrapping_ = w; return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& r, const DrawStyle& style, Layout layout, Cursor cursor,
            const Rect& viewport) const override;

 private:
  float resolved_size() const;
  Font resolved_font() const;
  std::string content_;
  std::optional<float> size_;
  // The same factor that pick list and text input multiply by their text size to get the height of
  // one line; a size of 20 gives 26.
  float line_height_ = 1.3f;
  std::optional<Font> font_;
  std::optional<Color> color_;
  Length width_ = Length::shrink(), height_ = Length::shrink();
  HAlign align_x_ = HAlign::Left;
  VAlign align_y_ = VAlign::Top;
  Wrapping wrapping_ = Wrapping::Word;
};
inline Text text(std::string content) { return Text(std::move(content)); }

// --- Space ----------------------------------------------------------------------------------------

class Space final : public WidgetCore {
 public:
  Space(Length w, Length h) : w_(w), h_(h) {}
  static Space with_width(Length w) { return Space(w, Length::shrink()); }
  static Space with_height(Length h) { return Space(Length::shrink(), h); }
  Lengths size() const override { return {w_, h_}; }
  // There is no content, so the intrinsic size handed to resolve is zero on both axes and only the
  // lengths and the limits decide the result.
  LayoutNode layout(Tree&, const Limits& limits) override { return LayoutNode(limits.resolve(w_, h_, {0, 0})); }
  void draw(const Tree&, Renderer&, const DrawStyle&, Layout, Cursor, const Rect&) const override {}

 private:
  Length w_, h_;
};
// Fills along the width and shrinks in height, so in a row it pushes its neighbours apart without
// asking for any height of its own.
inline Space horizontal_space() { return Space(Length::fill(), Length::shrink()); }
inline Space vertical_space() { return Space(Length::shrink(), Length::fill()); }

// --- Container ------------------------------------------------------------------------------------

template <class M>
class Container final : public Widget<M> {
 public:
  using StyleFn = std::function<ContainerStyle()>;
  explicit Container(Element<M> content) : content_(std::move(content)) {
    // The lengths start out derived from the child's size hint, passed through fluid(). A later
    // width() or height() call replaces the derived value instead of combining with it. The hint
    // is read through content_, because the parameter has already been moved from.
    auto hint = content_->size_hint();
    width_ = hint.width.fluid();
    height_ = hint.height.fluid();
  }
  Container& width(Length w) & { width_ = w; return *this; }
  Container&& width(Length w) && { width_ = w; return std::move(*this); }
  Container& height(Length h) & { height_ = h; return *this; }
  Container&& height(Length h) && { height_ = h; return std::move(*this); }
  Container& max_width(float w) & { max_w_ = w; return *this; }
  Container&& max_width(float w) && { max_w_ = w; return std::move(*this); }
  Container& max_height(float h) & { max_h_ = h; return *this; }
  Container&& max_height(float h) && { max_h_ = h; return std::move(*this); }
  Container& padding(Padding p) & { padding_ = p; return *this; }
  Container&& padding(Padding p) && { padding_ = p; return std::move(*this); }
  Container& align_x(Alignment a) & { align_x_ = a; return *this; }
  Container&& align_x(Alignment a) && { align_x_ = a; return std::move(*this); }
  Container& align_y(Alignment a) & { align_y_ = a; return *this; }
  Container&& align_y(Alignment a) && { align_y_ = a; return std::move(*this); }
  // Sets the width and the alignment in one call. A later width() or align_x() overrides just its
  // own half, and centring shows only where the resolved width is larger than the child.
  Container& center_x(Length w) & { width_ = w; align_x_ = Alignment::Center; return *this; }
  Container&& center_x(Length w) && { width_ = w; align_x_ = Alignment::Center; return std::move(*this); }
  Container& center_y(Length h) & { height_ = h; align_y_ = Alignment::Center; return *this; }
  Container&& center_y(Length h) && { height_ = h; align_y_ = Alignment::Center; return std::move(*this); }
  Container& clip(bool c) & { clip_ = c; return *this; }
  Container&& clip(bool c) && { clip_ = c; return std::move(*this); }
  Container& style(StyleFn fn) & { style_ = std::move(fn); return *this; }
  Container&& style(StyleFn fn) && { style_ = std::move(fn); return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    // The child is laid out through a callback because the limits left for it are known only
    // inside padded_layout, after padding and maxima are taken off. The lambda captures by
    // reference, so it must not be kept beyond this call. The other methods rely on the returned
    // node having the child as child(0).
    return padded_layout(limits, width_, height_, max_w_, max_h_, padding_, align_x_, align_y_,
                         [&](const Limits& l) { return content_->layout(tree.children[0], l); });
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& inherited, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    Rect b = layout.bounds();
    // A copy, so that a text colour set by this container reaches its descendants but not its
    // siblings.
    DrawStyle ds = inherited;
    if (style_) {
      // The style function runs again at each draw, so it may return a different look from one
      // frame to the next. Without one, no background is painted and the inherited text colour
      // passes through.
      ContainerStyle s = style_();
      draw_container_style(r, b, s);
      if (s.text_color) ds.text_color = *s.text_color;
    }
    // With clipping on, the child also gets a viewport cut down to this box. The layer hides what
    // sticks out, while the smaller viewport lets a nested row or column skip children that could
    // not be seen anyway.
    auto body = [&] { content_->draw(tree.children[0], r, ds, layout.child(0), cursor, clip_ ? b.intersection(viewport) : viewport); };
    if (clip_)
      r.with_layer(b, body);
    else
      body();
  }
  // The order of this list has to match the indexes into tree.children used by the other methods,
  // here just index 0.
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
  // Infinity stands for no maximum.
  float max_w_ = kInfinity, max_h_ = kInfinity;
  Padding padding_;
  Alignment align_x_ = Alignment::Start, align_y_ = Alignment::Start;
  bool clip_ = false;
  StyleFn style_;
};
template <class M>
Container<M> container(Element<M> content) { return Container<M>(std::move(content)); }

// --- Row and column -------------------------------------------------------------------------------

template <class M, Axis kAxis>
class Flex final : public Widget<M> {
 public:
  Flex() = default;
  // Goes through push for each child, because push also folds the child's size hint into the
  // lengths; moving the vector in directly would leave both lengths at shrink.
  explicit Flex(std::vector<Element<M>> children) {
    for (auto& c : children) push(std::move(c));
  }
  Flex& push(Element<M> child) & {
    // The hint must be read before the child is moved into the vector. Every push runs both
    // lengths through enclose again, so a width() or height() given before a push can still be
    // altered by it, while one given after the last push stands.
    auto hint = child->size_hint();
    width_ = width_.enclose(hint.width);
    height_ = height_.enclose(hint.height);
    children_.push_back(std::move(child));
    return *this;
  }
  // Inside this body the object is an lvalue, so the inner call picks the & overload and does not
  // recurse; the outer move turns the result back into an rvalue for further chaining.
  Flex&& push(Element<M> child) && { return std::move(push(std::move(child))); }
  // The child comes from a factory that runs only when cond is true, so it may use values that
  // exist only in that case. When cond is false nothing takes the child's place, and the children
  // pushed afterwards get an index one lower in the layout and in tree.children.
  Flex& push_if(bool cond, const std::function<Element<M>()>& make) & {
    if (cond) push(make());
    return *this;
  }
  Flex&& push_if(bool cond, const std::function<Element<M>()>& make) && { return std::move(push_if(cond, make)); }
  Flex& spacing(float s) & { spacing_ = s; return *this; }
  Flex&& spacing(float s) && { spacing_ = s; return std::move(*this); }
  Flex& padding(Padding p) & { padding_ = p; return *this; }
  Flex&& padding(Padding p) && { padding_ = p; return std::move(*this); }
  Flex& width(Length w) & { width_ = w; return *this; }
  Flex&& width(Length w) && { width_ = w; return std::move(*this); }
  Flex& height(Length h) & { height_ = h; return *this; }
  Flex&& height(Length h) && { height_ = h; return std::move(*this); }
  Flex& align(Alignment a) & { align_ = a; return *this; }
  Flex&& align(Alignment a) && { align_ = a; return std::move(*this); }
  size_t len() const { return children_.size(); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    // Plain pointers for the duration of the call; children_ keeps the ownership. Their order must
    // equal that of tree.children, since flex_layout receives both lists side by side.
    std::vector<WidgetCore*> items;
    for (auto& c : children_) items.push_back(&c.widget());
    return flex_layout(kAxis, limits, width_, height_, padding_, spacing_, align_, items, tree.children);
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    for (size_t i = 0; i < children_.size(); ++i) {
      Layout cl = layout.child(i);
      // The bounds are grown by kDrawOverflow first, so that a child lying just outside the
      // viewport is still drawn if its paint, such as a shadow, reaches beyond its bounds.
      // Skipping affects drawing only: events and operations still visit the child.
      if (!cl.bounds().expand(kDrawOverflow).intersects(viewport)) continue;  // out of sight
      children_[i]->draw(tree.children[i], r, s, cl, cursor, viewport);
    }
  }
  std::vector<const WidgetCore*> child_widgets() const override { return cores_of(children_); }
  void operate(Tree& tree, Layout layout, Operation& op) override {
    // Visits every child, in view or not, so that an operation such as FocusOperation can reach an
    // input that is scrolled out of sight.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->operate(tree.children[i], layout.child(i), op);
  }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
    for (size_t i = 0; i < children_.size(); ++i) {
      children_[i]->on_event(tree.children[i], e, layout.child(i), cursor, shell, viewport);
      // Once a child captures the event, its later siblings no longer see it. Events for which
      // reaches_every_widget holds go on to the rest all the same, so that siblings can keep their
      // own state in step.
      if (shell.is_event_captured() && !reaches_every_widget(e)) return;
    }
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                     const Rect& viewport) const override {
    for (size_t i = 0; i < children_.size(); ++i) {
      auto m = children_[i]->mouse_interaction(tree.children[i], layout.child(i), cursor, viewport);
      // The first child that asks for a shape wins. Inherit means no opinion, and is passed up
      // when no child has one so that the parent can decide.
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

// --- Stack and pin --------------------------------------------------------------------------------

template <class M>
class Stack final : public Widget<M> {
 public:
  Stack() = default;
  explicit Stack(std::vector<Element<M>> layers) {
    for (auto& l : layers) push(std::move(l));
  }
  Stack& push(Element<M> layer) & {
    // Here too the hint is read before the move, and the lengths enclose the hints of all layers,
    // although layout below takes the intrinsic size from the first layer alone.
    auto hint = layer->size_hint();
    width_ = width_.enclose(hint.width);
    height_ = height_.enclose(hint.height);
    layers_.push_back(std::move(layer));
    return *this;
  }
  Stack&& push(Element<M> layer) && { return std::move(push(std::move(layer))); }
  Stack& width(Length w) & { width_ = w; return *this; }
  Stack&& width(Length w) && { width_ = w; return std::move(*this); }
  Stack& height(Length h) & { height_ = h; return *this; }
  Stack&& height(Length h) && { height_ = h; return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    // Without this return the next lines would index layers_[0] and tree.children[0] in empty
    // vectors.
    if (layers_.empty()) return LayoutNode(limits.resolve(width_, height_, {0, 0}));
    Limits l = limits.width(width_).height(height_);
    // The first layer is the base: it alone is measured against the stack's own limits, and its
    // size feeds the size of the stack. The layers above are then held to that result. If it comes
    // to 200 by 100, each of them gets at most 200 by 100, with a minimum of zero so that it may
    // stay smaller.
    LayoutNode base = layers_[0]->layout(tree.children[0], l);
    Size size = l.resolve(width_, height_, base.size);
    std::vector<LayoutNode> nodes;
    nodes.push_back(std::move(base));
    for (size_t i = 1; i < layers_.size(); ++i)
      nodes.push_back(layers_[i]->layout(tree.children[i], Limits({0, 0}, size)));
    return LayoutNode(size, std::move(nodes));
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    // Drawn from first to last, so later layers cover earlier ones; events and mouse shape run
    // through the layers in the opposite order.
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
    // The test compares before the decrement, so i runs from the last index down to 0 and the body
    // is skipped for an empty stack. A condition of i >= 0 would never end, as size_t is unsigned.
    for (size_t i = layers_.size(); i-- > 0;) {
      layers_[i]->on_event(tree.children[i], e, layout.child(i), cursor, shell, viewport);
      if (shell.is_event_captured() && !reaches_every_widget(e)) return;
    }
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                     const Rect& viewport) const override {
    // The same top-down order as on_event, so the pointer shape comes from the layer that would be
    // offered a press first.
    for (size_t i = layers_.size(); i-- > 0;) {
      auto m = layers_[i]->mouse_interaction(tree.children[i], layout.child(i), cursor, viewport);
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

// Places its child with the top-left corner at (x, y) inside a filling area.
template <class M>
class Pin final : public Widget<M> {
 public:
  explicit Pin(Element<M> content) : content_(std::move(content)) {}
  Pin& x(float v) & { pos_.x = v; return *this; }
  Pin&& x(float v) && { pos_.x = v; return std::move(*this); }
  Pin& y(float v) & { pos_.y = v; return *this; }
  Pin&& y(float v) && { pos_.y = v; return std::move(*this); }
  Pin& position(Point p) & { pos_ = p; return *this; }
  Pin&& position(Point p) && { pos_ = p; return std::move(*this); }
  Pin& width(Length w) & { width_ = w; return *this; }
  Pin&& width(Length w) && { width_ = w; return std::move(*this); }
  Pin& height(Length h) & { height_ = h; return *this; }
  Pin&& height(Length h) && { height_ = h; return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    Limits l = limits.width(width_).height(height_);
    Size avail = l.max;
    // The child may use what remains to the right of and below its position. With 300 by 200
    // available and a position of (250, 220) that is 50 by 0; without the clamp the height would
    // be -20.
    Limits cl({0, 0}, {std::max(0.0f, avail.width - pos_.x), std::max(0.0f, avail.height - pos_.y)});
    LayoutNode child = content_->layout(tree.children[0], cl);
    // The position is relative to the pin's own node. It is set after the child's layout, once the
    // node exists, and before the node is moved into the list.
    child.move_to(pos_);
    // The intrinsic size runs from the pin's own corner to the far corner of the child: a 40 by 20
    // child at (250, 10) counts as 290 by 30. It matters when an axis shrinks; by default both
    // axes fill.
    Size size = l.resolve(width_, height_, {pos_.x + child.size.width, pos_.y + child.size.height});
    std::vector<LayoutNode> nodes;
    nodes.push_back(std::move(child));
    return LayoutNode(size, std::move(nodes));
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    content_->draw(tree.children[0], r, s, layout.child(0), cursor, viewport);
  }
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

// --- Button ---------------------------------------------------------------------------------------

template <class M>
class Button final : public Widget<M> {
 public:
  using StyleFn = std::function<ButtonStyle(ButtonStatus)>;
  // True from a press inside the button until the release or the loss of the finger, wherever the
  // pointer goes in between. It sits in the tree node created by state(), so draw and on_event
  // share it.
  struct State { bool pressed = false; };
  explicit Button(Element<M> content) : content_(std::move(content)) {
    auto hint = content_->size_hint();
    width_ = hint.width.fluid();
    height_ = hint.height.fluid();
  }
  // Without a press message the button is disabled.
  Button& on_press(M m) & { on_press_ = std::move(m); return *this; }
  Button&& on_press(M m) && { on_press_ = std::move(m); return std::move(*this); }
  // An empty optional disables the button, even if a message had been set before.
  Button& on_press_maybe(std::optional<M> m) & { on_press_ = std::move(m); return *this; }
  Button&& on_press_maybe(std::optional<M> m) && { on_press_ = std::move(m); return std::move(*this); }
  Button& padding(Padding p) & { padding_ = p; return *this; }
  Button&& padding(Padding p) && { padding_ = p; return std::move(*this); }
  Button& width(Length w) & { width_ = w; return *this; }
  Button&& width(Length w) && { width_ = w; return std::move(*this); }
  Button& height(Length h) & { height_ = h; return *this; }
  Button&& height(Length h) && { height_ = h; return std::move(*this); }
  Button& style(StyleFn fn) & { style_ = std::move(fn); return *this; }
  Button&& style(StyleFn fn) && { style_ = std::move(fn); return std::move(*this); }
  Button& clip(bool c) & { clip_ = c; return *this; }
  Button&& clip(bool c) && { clip_ = c; return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    // The content starts at the top-left of the padded box. To centre a label in a button wider
    // than the label, the content itself has to do the centring, for instance as a container that
    // fills the width.
    return padded_layout(limits, width_, height_, kInfinity, kInfinity, padding_, Alignment::Start,
                         Alignment::Start, [&](const Limits& l) { return content_->layout(tree.children[0], l); });
  }
  // tag(), state() and every state_as call in this class must name the same type, because the tree
  // node holds the state behind a common base.
  Tag tag() const override { return Tag::of<State>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<State>(); }
  std::vector<const WidgetCore*> child_widgets() const override { return {&content_.widget()}; }

  // The order of the tests is the priority: a button without a message looks disabled even while
  // marked pressed, and a held button keeps its pressed look after the pointer has slid off it.
  // Hover is worked out from the cursor on each call and not stored.
  ButtonStatus status(const Tree& tree, Layout layout, Cursor cursor) const {
    if (!on_press_) return ButtonStatus::Disabled;
    if (tree.state_as<State>().pressed) return ButtonStatus::Pressed;
    if (cursor.is_over(layout.bounds())) return ButtonStatus::Hovered;
    return ButtonStatus::Active;
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle&, Layout layout, Cursor cursor,
            const Rect& viewport) const override {
    Rect b = layout.bounds();
    ButtonStatus st = status(tree, layout, cursor);
    ButtonStyle s = style_ ? style_(st) : default_button_style(st);
    draw_background(r, b, s.background, s.border, s.shadow, s.snap);
    // A fresh style instead of the inherited one, so the content takes its text colour from the
    // button's current status and not from the surroundings.
    DrawStyle ds{s.text_color};
    auto body = [&] { content_->draw(tree.children[0], r, ds, layout.child(0), cursor, viewport); };
    if (clip_) r.with_layer(b, body); else body();
  }
  void operate(Tree& tree, Layout layout, Operation& op) override { content_->operate(tree.children[0], layout.child(0), op); }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
    // The content goes first, so an interactive widget inside the button can take the press for
    // itself; the button then leaves its own state untouched.
    content_->on_event(tree.children[0], e, layout.child(0), cursor, shell, viewport);
    if (shell.is_event_captured()) return;
    auto& st = tree.state_as<State>();
    Rect b = layout.bounds();
    // Mouse and touch events are reduced to three flags and one position, so the rules below are
    // written once. Events that set no flag, such as a right click, fall through to the hover
    // branch, which ignores all but pointer moves.
    bool press = false, release = false, lost = false;
    // Mouse buttons are judged at the cursor position; the touch branches replace it with the
    // position carried by the event. It can be empty, which is why it is tested before each use.
    std::optional<Point> at = cursor.position();
    if (auto* p = event_as<mouse::ButtonPressed>(e)) press = p->button == MouseButton::Left;
    else if (auto* f = event_as<touch::FingerPressed>(e)) { press = true; at = f->position; }
    else if (auto* rl = event_as<mouse::ButtonReleased>(e)) release = rl->button == MouseButton::Left;
    else if (auto* fl = event_as<touch::FingerLifted>(e)) { release = true; at = fl->position; }
    else if (event_as<touch::FingerLost>(e)) lost = true;
    // A press only arms the button; the message waits for the release. It is captured so that
    // nothing further on reacts to the same press.
    if (press && on_press_ && at && b.contains(*at)) {
      st.pressed = true;
      shell.capture_event();
      shell.request_redraw();
    } else if (release && st.pressed) {
      // Disarmed before the position is looked at, so a release outside cancels the click: press
      // inside, slide off, let go, and no message is sent. The message is tested again as well,
      // since it may have been taken away while the button was held.
      st.pressed = false;
      shell.request_redraw();
      if (on_press_ && at && b.contains(*at)) {
        shell.publish(*on_press_);
        shell.capture_event();
      }
    } else if (lost && st.pressed) {
      // A lost finger disarms the button without a message, wherever it was.
      st.pressed = false;
      shell.request_redraw();
    } else if (event_as<mouse::CursorMoved>(e) || event_as<mouse::CursorLeft>(e)) {
      // No hover flag is stored to compare against, so every pointer move asks for a redraw and
      // draw works out the status anew.
      shell.request_redraw();  // hover look
    }
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rect& v) const override {
    auto m = content_->mouse_interaction(tree.children[0], layout.child(0), cursor, v);
    // A shape asked for by the content takes precedence over the button's pointer shape. A
    // disabled button shows no shape of its own.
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
  StyleFn style_;
  bool clip_ = false;
};
template <class M>
Button<M> button(Element<M> content) { return Button<M>(std::move(content)); }

// --- Mouse area -----------------------------------------------------------------------------------

template <class M>
class MouseArea final : public Widget<M> {
 public:
  // Whether the pointer was inside at the last move. Comparing with it turns a stream of moves
  // into single enter and exit messages.
  struct State { bool hovered = false; };
  explicit MouseArea(Element<M> content) : content_(std::move(content)) {}
  MouseArea& on_press(M m) & { on_press_ = std::move(m); return *this; }
  MouseArea&& on_press(M m) && { on_press_ = std::move(m); return std::move(*this); }
  MouseArea& on_release(M m) & { on_release_ = std::move(m); return *this; }
  MouseArea&& on_release(M m) && { on_release_ = std::move(m); return std::move(*this); }
  MouseArea& on_enter(M m) & { on_enter_ = std::move(m); return *this; }
  MouseArea&& on_enter(M m) && { on_enter_ = std::move(m); return std::move(*this); }
  MouseArea& on_exit(M m) & { on_exit_ = std::move(m); return *this; }
  MouseArea&& on_exit(M m) && { on_exit_ = std::move(m); return std::move(*this); }
  MouseArea& interaction(MouseInteraction i) & { interaction_ = i; return *this; }
  MouseArea&& interaction(MouseInteraction i) && { interaction_ = i; return std::move(*this); }

  // Both the lengths and the hint are passed through, so wrapping an element in a mouse area does
  // not change how its parent sizes it.
  Lengths size() const override { return content_->size(); }
  Lengths size_hint() const override { return content_->size_hint(); }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    std::vector<LayoutNode> nodes;
    nodes.push_back(content_->layout(tree.children[0], limits));
    // Copied out first, because nodes is moved from in the next statement. The area is as large as
    // its content, which stays at the origin of the node as child(0).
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
      // Three moves inside in a row send one enter message, on the first of them. The flag is
      // updated even when no message is set, so the two sides stay in step.
      if (over != st.hovered) {
        st.hovered = over;
        if (over && on_enter_) shell.publish(*on_enter_);
        if (!over && on_exit_) shell.publish(*on_exit_);
      }
      // Pointer moves are not captured here, so neighbouring areas can notice their own enter and
      // exit.
      return;
    }
    // Unlike moves, presses and releases count only if the content left them alone, so a button
    // inside the area does not trigger the area too.
    if (shell.is_event_captured()) return;
    if (auto* p = event_as<mouse::ButtonPressed>(e)) {
      if (p->button == MouseButton::Left && on_press_ && cursor.is_over(b)) {
        shell.publish(*on_press_);
        shell.capture_event();
      }
    } else if (auto* rl = event_as<mouse::ButtonReleased>(e)) {
      // No earlier press is required, unlike for a button: a pointer pressed elsewhere and
      // released over this area counts, which suits dropping something here.
      if (rl->button == MouseButton::Left && on_release_ && cursor.is_over(b)) {
        shell.publish(*on_release_);
        shell.capture_event();
      }
    }
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rect& v) const override {
    auto m = content_->mouse_interaction(tree.children[0], layout.child(0), cursor, v);
    if (m != MouseInteraction::Inherit) return m;
    // Binds as (interaction_ && over) ? shape : Inherit, so the optional is read only when it
    // holds a value.
    return interaction_ && cursor.is_over(layout.bounds()) ? *interaction_ : MouseInteraction::Inherit;
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    return content_->overlay(tree.children[0], layout.child(0));
  }

 private:
  Element<M> content_;
  std::optional<M> on_press_, on_release_, on_enter_, on_exit_;
  std::optional<MouseInteraction> interaction_;
};
template <class M>
MouseArea<M> mouse_area(Element<M> content) { return MouseArea<M>(std::move(content)); }

// --- Tooltip --------------------------------------------------------------------------------------

enum class TooltipPosition : uint8_t { Top, Bottom, Left, Right, FollowCursor };

// Where a tooltip of the given size goes beside the content, kept inside the viewport.
Point tooltip_origin(TooltipPosition pos, const Rect& content, Size tip, float gap,
                     std::optional<Point> cursor, const Rect& viewport);

// Shows a second element near the first while the pointer is over it. The content is laid out,
// drawn and sent events in place; the tip exists only through overlay(), which wraps it in a
// TipOverlay. What on_event learns about the pointer reaches overlay() through the state in the
// tree.
template <class M>
class Tooltip final : public Widget<M> {
 public:
  // overlay() is given neither cursor nor viewport, so on_event leaves both here at each pointer
  // move. An empty hover means that no tip is shown.
  struct State { std::optional<Point> hover; Rect viewport; };
  using StyleFn = std::function<ContainerStyle()>;
  Tooltip(Element<M> content, Element<M> tip, TooltipPosition pos)
      : content_(std::move(content)), tip_(std::move(tip)), pos_(pos) {}
  Tooltip& gap(float g) & { gap_ = g; return *this; }
  Tooltip&& gap(float g) && { gap_ = g; return std::move(*this); }
  Tooltip& padding(float p) & { padding_ = p; return *this; }
  Tooltip&& padding(float p) && { padding_ = p; return std::move(*this); }
  Tooltip& style(StyleFn fn) & { style_ = std::move(fn); return *this; }
  Tooltip&& style(StyleFn fn) && { style_ = std::move(fn); return std::move(*this); }

  Lengths size() const override { return content_->size(); }
  Lengths size_hint() const override { return content_->size_hint(); }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    std::vector<LayoutNode> nodes;
    // Only the content gets a layout node here. The tip has a state node, tree.children[1], but no
    // layout.child(1); it is laid out later, against the viewport, by TipOverlay.
    nodes.push_back(content_->layout(tree.children[0], limits));
    Size s = nodes[0].size;
    return LayoutNode(s, std::move(nodes));
  }
  Tag tag() const override { return Tag::of<State>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<State>(); }
  // Index 0 is the content and index 1 the tip. The tip is listed although it is not drawn in
  // place, so that it has a state node whether or not it is showing.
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
      // Gives the position only while the pointer is over the content, so it serves both as the
      // hover test and as the point the tip is placed by.
      auto now = cursor.position_over(layout.bounds());
      // A redraw is requested here only when the tip has to appear or vanish; moves within the
      // content just refresh the stored position.
      if (now.has_value() != st.hover.has_value()) shell.request_redraw();
      st.hover = now;
      st.viewport = viewport;
    }
    content_->on_event(tree.children[0], e, layout.child(0), cursor, shell, viewport);
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rect& v) const override {
    return content_->mouse_interaction(tree.children[0], layout.child(0), cursor, v);
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    // The content may have an overlay of its own, such as an open pick list, which must not be
    // lost while the tip shows. With both present they are returned together as a group, the
    // content's overlay first.
    auto inner = content_->overlay(tree.children[0], layout.child(0));
    auto& st = tree.state_as<State>();
    if (!st.hover) return inner;
    // The overlay borrows this widget and the tip's state node by pointer, so it must be dropped
    // before either goes away or tree.children is reallocated.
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
      // A stored viewport without width cannot hold a tip, so the whole window is used in its
      // place.
      Rect vp = viewport_.width > 0 ? viewport_ : Rect({0, 0}, window);
      float p = t_->padding_;
      // The padding is taken off on both sides before the tip is measured: a viewport 200 wide
      // with a padding of 5 leaves 190. The clamp keeps the limit from going negative in a very
      // small viewport.
      Limits l({0, 0}, {std::max(0.0f, vp.width - 2 * p), std::max(0.0f, vp.height - 2 * p)});
      LayoutNode tip = t_->tip_->layout(*tree_, l);
      tip.move_to({p, p});
      // Adds the padding back around the measured tip. An 80 by 20 tip with a padding of 5 sits at
      // (5, 5) in a box of 90 by 30.
      Size outer = tip.size.expand(2 * p, 2 * p);
      std::vector<LayoutNode> nodes;
      nodes.push_back(std::move(tip));
      LayoutNode n(outer, std::move(nodes));
      // Comes last because the origin depends on the full size of the padded box, which has to fit
      // inside the viewport.
      n.move_to(tooltip_origin(t_->pos_, content_, outer, t_->gap_, cursor_, vp));
      return n;
    }
    void draw(Renderer& r, const DrawStyle& s, Layout layout, Cursor cursor) const override {
      DrawStyle ds = s;
      if (t_->style_) {
        ContainerStyle cs = t_->style_();
        draw_container_style(r, layout.bounds(), cs);
        if (cs.text_color) ds.text_color = *cs.text_color;
      }
      // The tip's own box serves as its viewport. The tip can lie outside the area its content was
      // drawn in, and with that older viewport a row or column in it might skip its children.
      Rect vp = layout.bounds();
      t_->tip_->draw(*tree_, r, ds, layout.child(0), cursor, vp);
    }
    // Reports no point as covered, so a tip under the pointer does not count as being in the way
    // of what lies beneath it.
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

// --- Pick list ------------------------------------------------------------------------------------

template <class M, class T>
class PickList final : public Widget<M> {
 public:
  using StyleFn = std::function<PickListStyle(PickListStatus)>;
  using MenuStyleFn = std::function<MenuStyle()>;
  // open decides whether overlay() returns a menu. The field and its menu share this one state:
  // the field opens it, and either the field or a choice in the menu closes it.
  struct State { bool open = false; std::optional<size_t> hovered; };

  // label turns an option into the text shown, so T needs no text form of its own, and on_select
  // turns the chosen option into a message. Both are called without a test, and calling an empty
  // std::function throws, so neither may be empty.
  PickList(std::vector<T> options, std::optional<T> selected, std::function<M(T)> on_select,
           std::function<std::string(const T&)> label)
      : options_(std::move(options)), selected_(std::move(selected)), on_select_(std::move(on_select)),
        label_(std::move(label)) {}
  PickList& placeholder(std::string p) & { placeholder_ = std::move(p); return *this; }
  PickList&& placeholder(std::string p) && { placeholder_ = std::move(p); return std::move(*this); }
  PickList& text_size(float s) & { text_size_ = s; return *this; }
  PickList&& text_size(float s) && { text_size_ = s; return std::move(*this); }
  PickList& font(Font f) & { font_ = std::move(f); return *this; }
  PickList&& font(Font f) && { font_ = std::move(f); return std::move(*this); }
  PickList& padding(Padding p) & { padding_ = p; return *this; }
  PickList&& padding(Padding p) && { padding_ = p; return std::move(*this); }
  PickList& width(Length w) & { width_ = w; return *this; }
  PickList&& width(Length w) && { width_ = w; return std::move(*this); }
  PickList& style(StyleFn fn) & { style_ = std::move(fn); return *this; }
  PickList&& style(StyleFn fn) && { style_ = std::move(fn); return std::move(*this); }
  PickList& menu_style(MenuStyleFn fn) & { menu_style_ = std::move(fn); return *this; }
  PickList&& menu_style(MenuStyleFn fn) && { menu_style_ = std::move(fn); return std::move(*this); }

  Lengths size() const override { return {width_, Length::shrink()}; }
  Tag tag() const override { return Tag::of<State>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<State>(); }

  LayoutNode layout(Tree&, const Limits& limits) override {
    float ts = resolved_text_size();
    // Must stay the same formula as in Menu::item_height, so that menu rows come out as tall as
    // the unstretched field.
    float line = ts * 1.3f;
    float widest = 0;
    auto& fs = FontSystem::instance();
    // Measuring every label is needed only when the width shrinks to its content; otherwise widest
    // stays 0 and the limits decide. All options are measured, not just the selected one, so the
    // field keeps its width when the selection changes.
    if (width_.kind() == Length::Kind::Shrink) {
      for (auto& o : options_) widest = std::max(widest, fs.measure(label_(o), resolved_font(), ts, 1.3f).width);
      if (!placeholder_.empty()) widest = std::max(widest, fs.measure(placeholder_, resolved_font(), ts, 1.3f).width);
    }
    // For example, a text size of 20, a widest label of 80, and paddings of 20 across and 10 down
    // give 80 + 16 + 20 = 116 wide and 26 + 10 = 36 high.
    Size intrinsic{widest + handle_width(ts) + padding_.horizontal(), line + padding_.vertical()};
    Limits l = limits.width(width_).height(Length::shrink());
    return LayoutNode(l.resolve(width_, Length::shrink(), intrinsic));
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle&, Layout layout, Cursor cursor,
            const Rect&) const override {
    const auto& st = tree.state_as<State>();
    Rect b = layout.bounds();
    bool over = cursor.is_over(b);
    PickListStatus status = st.open ? (over ? PickListStatus::OpenedHovered : PickListStatus::Opened)
                                    : (over ? PickListStatus::Hovered : PickListStatus::Active);
    PickListStyle s = style_ ? style_(status) : default_pick_list_style(status);
    draw_background(r, b, s.background, s.border, {}, true);
    float ts = resolved_text_size();
    Rect inner = b.shrink(padding_.left, padding_.top, padding_.right, padding_.bottom);
    // Choosing in the menu does not change selected_; it only publishes a message. The new choice
    // shows once the owner builds the pick list with it.
    std::string shown = selected_ ? label_(*selected_) : placeholder_;
    TextRun run;
    run.content = shown;
    run.font = resolved_font();
    run.size = ts;
    // Leaves out the same handle width that layout added, so the label does not run into the
    // chevron. The clamp covers a field narrower than the handle.
    run.bounds = {std::max(0.0f, inner.width - handle_width(ts)), inner.height};
    run.align_y = VAlign::Center;
    run.wrapping = Wrapping::None;
    r.fill_text(run, {inner.x, inner.center().y}, selected_ ? s.text_color : s.placeholder_color, b);
    // The chevron is half the text size wide and ends at the right padding edge. At a text size of
    // 20 its box is 10 by 6, starting 5 above the middle of the field.
    float hs = ts * 0.5f;
    draw_chevron_down(r, Rect(inner.right() - hs, inner.center().y - hs / 2, hs, hs / 2 + 1), s.handle_color);
  }
  void on_event(Tree& tree, const Event& e, Layout layout, Cursor cursor, Shell<M>& shell,
                const Rect&) override {
    auto& st = tree.state_as<State>();
    if (auto* p = event_as<mouse::ButtonPressed>(e); p && p->button == MouseButton::Left) {
      if (st.open) {  // a press that the menu did not take closes it
        // Captured, so the click that closes the menu does not also set off the widget it lands
        // on.
        st.open = false;
        shell.capture_event();
        shell.request_redraw();
      } else if (cursor.is_over(layout.bounds())) {
        st.open = true;
        st.hovered.reset();
        shell.capture_event();
        shell.request_redraw();
      }
    } else if (event_as<mouse::CursorMoved>(e)) {
      shell.request_redraw();
    }
  }
  MouseInteraction mouse_interaction(const Tree&, Layout layout, Cursor cursor, const Rect&) const override {
    return cursor.is_over(layout.bounds()) ? MouseInteraction::Pointer : MouseInteraction::Inherit;
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    auto& st = tree.state_as<State>();
    if (!st.open) return nullptr;
    // The menu points back at this widget and at the state in the tree, so neither may go away
    // while it exists. The field's bounds are copied.
    return std::make_unique<Menu>(this, &st, layout.bounds());
  }

 private:
  float resolved_text_size() const { return text_size_ ? *text_size_ : FontSystem::instance().default_size(); }
  Font resolved_font() const { return font_ ? *font_ : FontSystem::instance().default_font(); }
  // The chevron's width plus a gap of 6: a text size of 20 gives 16. Layout and draw both use it,
  // which keeps the reserved and the painted width equal.
  static float handle_width(float ts) { return ts * 0.5f + 6; }

  class Menu final : public Overlay<M> {
   public:
    Menu(PickList* p, State* st, Rect field) : p_(p), st_(st), field_(field) {}
    float item_height() const { return p_->resolved_text_size() * 1.3f + p_->padding_.vertical(); }
    LayoutNode layout(Size window) override {
      float h = item_height() * static_cast<float>(p_->options_.size());
      float y = field_.bottom();
      // The menu hangs below the field when it fits. In a window 600 high, a field from 500 to 530
      // with a menu of 150 would end at 680, so the menu goes above, at 350. With a menu of 550
      // neither side has room and it starts at 600 - 550 = 50.
      if (y + h > window.height) {
        if (field_.y - h >= 0) y = field_.y - h;  // no room below: above
        else y = std::max(0.0f, window.height - h);  // room on neither side: as far up as fits
      }
      LayoutNode n({field_.width, h});
      n.move_to({field_.x, y});
      return n;
    }
    void draw(Renderer& r, const DrawStyle&, Layout layout, Cursor cursor) const override {
      MenuStyle s = p_->menu_style_ ? p_->menu_style_() : default_menu_style();
      Rect b = layout.bounds();
      draw_background(r, b, s.background, s.border, s.shadow, true);
      float ih = item_height();
      for (size_t i = 0; i < p_->options_.size(); ++i) {
        Rect item(b.x, b.y + ih * static_cast<float>(i), b.width, ih);
        // The highlighted row is found from the cursor at draw time, which is why on_event asks
        // for a redraw at every pointer move.
        bool hot = cursor.is_over(item);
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
    }
    void on_event(const Event& e, Layout layout, Cursor cursor, Shell<M>& shell) override {
      Rect b = layout.bounds();
      if (event_as<mouse::CursorMoved>(e)) {
        shell.request_redraw();
        return;
      }
      auto* rl = event_as<mouse::ButtonReleased>(e);
      auto* pr = event_as<mouse::ButtonPressed>(e);
      if ((rl && rl->button == MouseButton::Left) || (pr && pr->button == MouseButton::Left)) {
        // Left uncaptured, a press outside the menu goes on to the field, whose on_event closes
        // the menu.
        if (!cursor.is_over(b)) return;
        // Covers the press as well as the release. If the press were let through, the field would
        // take it as a press outside and close the menu before the release could choose a row.
        shell.capture_event();
        if (pr) return;  // select on release, like a native menu
        // The distance from the top divided by the row height, with the fraction dropped: 80 down
        // in rows of 36 is 2.2, so row 2. The is_over test above ensures that there is a position
        // and that the distance is not negative, which the cast to an unsigned type needs.
        auto idx = static_cast<size_t>((cursor.position()->y - b.y) / item_height());
        // Rounding at the very bottom edge can give an index equal to the number of options, which
        // must not be read.
        if (idx < p_->options_.size()) {
          shell.publish(p_->on_select_(p_->options_[idx]));
          // This is the field's own state, so the next call to overlay() returns nothing and the
          // menu disappears.
          st_->open = false;
          shell.request_redraw();
        }
      }
    }
    MouseInteraction mouse_interaction(Layout layout, Cursor cursor) const override {
      return cursor.is_over(layout.bounds()) ? MouseInteraction::Pointer : MouseInteraction::Inherit;
    }

   private:
    PickList* p_;
    State* st_;
    Rect field_;
  };

  std::vector<T> options_;
  std::optional<T> selected_;
  std::function<M(T)> on_select_;
  std::function<std::string(const T&)> label_;
  std::string placeholder_;
  std::optional<float> text_size_;
  std::optional<Font> font_;
  Padding padding_{5, 10};
  Length width_ = Length::shrink();
  StyleFn style_;
  MenuStyleFn menu_style_;
};
template <class M>
PickList<M, std::string> pick_list(std::vector<std::string> options, std::optional<std::string> selected,
                                   std::function<M(std::string)> on_select) {
  // The options are strings already, so the label function returns them unchanged.
  return PickList<M, std::string>(std::move(options), std::move(selected), std::move(on_select),
                                  [](const std::string& s) { return s; });
}

// --- Text input -----------------------------------------------------------------------------------

// The editing core of a text input, apart from drawing, so it can be tested on its own.
struct TextEditState {
  // Set by a press inside the input and also from outside: operate() hands out a reference to it,
  // through which the focus operations below read and write it.
  bool focused = false;
  size_t caret = 0;                   // byte offset
  std::optional<size_t> anchor;       // selection start, when a selection exists
  // The previous click, handed to the next one so that it can tell a single click from a double or
  // triple.
  std::optional<Click> last_click;
  // Set by a single press and cleared by the left button's release anywhere. While it is set,
  // pointer moves carry the caret and so stretch the selection.
  bool dragging = false;
  // The caret may lie before the anchor when selecting leftwards: anchor 7 and caret 3 give [3,
  // 7).
  std::pair<size_t, size_t> selection() const;  // ordered [begin, end); empty when none
};
// The input publishes a message for Changed and for Submit. None and Moved are treated alike
// there: redraw and capture, with no message.
enum class EditResult : uint8_t { None, Changed, Submit, Moved };
// Applies a key press to value/state; returns what happened.
EditResult apply_key(TextEditState& st, std::string& value, const keyboard::KeyPressed& key);
// Byte offset nearest to x (logical units from the text start).
size_t caret_at(std::string_view value, const Font& font, float size, float x);

// A one-line field that does not own its text. value_ is what the owner passed in; a key press
// edits a copy and publishes the result, and the field shows it once it is built again with the
// new value. Focus, caret and selection live in the tree's TextEditState, so they can be out of
// step with the value and are clamped to its length before use.
template <class M>
class TextInput final : public Widget<M> {
 public:
  using StyleFn = std::function<TextInputStyle(TextInputStatus)>;
  TextInput(std::string placeholder, std::string value)
      : placeholder_(std::move(placeholder)), value_(std::move(value)) {}
  TextInput& id(std::string id) & { id_ = std::move(id); return *this; }
  TextInput&& id(std::string id) && { id_ = std::move(id); return std::move(*this); }
  // Without an input handler the field is disabled.
  TextInput& on_input(std::function<M(std::string)> f) & { on_input_ = std::move(f); return *this; }
  TextInput&& on_input(std::function<M(std::string)> f) && { on_input_ = std::move(f); return std::move(*this); }
  TextInput& on_submit(M m) & { on_submit_ = std::move(m); return *this; }
  TextInput&& on_submit(M m) && { on_submit_ = std::move(m); return std::move(*this); }
  TextInput& size(float s) & { size_ = s; return *this; }
  TextInput&& size(float s) && { size_ = s; return std::move(*this); }
  TextInput& font(Font f) & { font_ = std::move(f); return *this; }
  TextInput&& font(Font f) && { font_ = std::move(f); return std::move(*this); }
  TextInput& padding(Padding p) & { padding_ = p; return *this; }
  TextInput&& padding(Padding p) && { padding_ = p; return std::move(*this); }
  TextInput& width(Length w) & { width_ = w; return *this; }
  TextInput&& width(Length w) && { width_ = w; return std::move(*this); }
  TextInput& style(StyleFn fn) & { style_ = std::move(fn); return *this; }
  TextInput&& style(StyleFn fn) && { style_ = std::move(fn); return std::move(*this); }

  Lengths size() const override { return {width_, Length::shrink()}; }
  Tag tag() const override { return Tag::of<TextEditState>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<TextEditState>(); }
  LayoutNode layout(Tree&, const Limits& limits) override {
    // The intrinsic width is four times the text size plus padding and ignores the value, so a
    // shrinking field does not grow while typing. The default width fills, and then this figure is
    // not needed.
    Size intrinsic{padding_.horizontal() + text_size() * 4, text_size() * 1.3f + padding_.vertical()};
    return LayoutNode(limits.width(width_).resolve(width_, Length::shrink(), intrinsic));
  }
  void operate(Tree& tree, Layout layout, Operation& op) override {
    // Passes the flag by reference, which lets an operation give or take the focus and not just
    // read it.
    op.focusable(tree.state_as<TextEditState>().focused, id_, layout.bounds());
  }
  TextInputStatus status(const TextEditState& st, bool over) const {
    if (!on_input_) return TextInputStatus::Disabled;
    if (st.focused) return over ? TextInputStatus::FocusedHovered : TextInputStatus::Focused;
    return over ? TextInputStatus::Hovered : TextInputStatus::Active;
  }
  void draw(const Tree& tree, Renderer& r, const DrawStyle&, Layout layout, Cursor cursor,
            const Rect&) const override {
    const auto& st = tree.state_as<TextEditState>();
    Rect b = layout.bounds();
    TextInputStyle s = style_ ? style_(status(st, cursor.is_over(b))) : default_text_input_style(status(st, cursor.is_over(b)));
    draw_background(r, b, s.background, s.border, {}, true);
    Rect inner = b.shrink(padding_.left, padding_.top, padding_.right, padding_.bottom);
    Font f = resolved_font();
    float ts = text_size();
    // Horizontal positions in the text, indexed by byte offset. Offsets up to and including
    // value_.size() are used, the last one being the end of the text.
    auto carets = FontSystem::instance().caret_positions(value_, f, ts);
    // The state can hold a caret from a longer value that the owner has since replaced, so it is
    // clamped before it is used as an index.
    size_t caret = std::min(st.caret, value_.size());
    float scroll = scroll_for(st, inner.width);
    // Clips to the area inside the padding. Scrolled text starts to the left of it and a long
    // value runs past its right edge.
    r.with_layer(inner, [&] {
      if (st.focused) {
        auto [s0, s1] = st.selection();
        s0 = std::min(s0, value_.size());
        s1 = std::min(s1, value_.size());
        // Painted before the text so that the letters stay readable on top of it. Both ends come
        // from the same table of positions and are shifted by the same scroll as the text.
        if (s1 > s0)
          r.fill_quad({Rect(inner.x + carets[s0] - scroll, inner.y, carets[s1] - carets[s0], inner.height)}, s.selection);
      }
      TextRun run;
      // Only a view is taken; both strings are members and outlive the run.
      run.content = value_.empty() ? std::string_view(placeholder_) : std::string_view(value_);
      run.font = f;
      run.size = ts;
      run.align_y = VAlign::Center;
      run.wrapping = Wrapping::None;
      r.fill_text(run, {inner.x - scroll, inner.center().y}, value_.empty() ? s.placeholder : s.value, inner);
      // The caret is a bar one unit wide, drawn only when nothing is selected.
      if (st.focused && st.selection().first == st.selection().second)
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
      // A disabled field counts as not hit, so a press on it is not captured.
      bool over = cursor.is_over(b) && on_input_;
      if (!over) {
        // Dropping the anchor clears the selection along with the focus. The press is left
        // uncaptured so that the widget it was meant for still gets it.
        if (st.focused) { st.focused = false; st.anchor.reset(); shell.request_redraw(); }
        return;
      }
      Point at = *cursor.position();
      Click click(at, MouseButton::Left, clock::now(), st.last_click);
      st.last_click = click;
      st.focused = true;
      // Turns the pointer into a position in the text: at 130, with the inner edge at 105 and a
      // scroll of 40, it is 65. The scroll depends on the caret, so this has to be worked out
      // before st.caret changes below.
      size_t pos = caret_at(value_, resolved_font(), text_size(), at.x - inner.x + scroll_for(st, inner.width));
      if (click.kind() == Click::Kind::Single) {
        st.caret = pos;
        // Anchor and caret start at the same place, an empty selection that a drag then widens by
        // moving the caret alone.
        st.anchor = pos;
        st.dragging = true;
      } else {  // double and triple select everything: the field holds one short line
        // The caret goes to the end, not the start. dragging is not set here, so moving the
        // pointer afterwards does not shrink the selection.
        st.anchor = 0;
        st.caret = value_.size();
      }
      shell.capture_event();
      shell.request_redraw();
    } else if (auto* rl = event_as<mouse::ButtonReleased>(e); rl && rl->button == MouseButton::Left) {
      st.dragging = false;
    } else if (auto* mv = event_as<mouse::CursorMoved>(e)) {
      if (st.dragging && st.focused) {
        // Uses the position in the event and does not ask whether it is over the field, so a
        // selection can be drawn on past the edge. The scroll is worked out again for each move,
        // so the text follows the caret.
        st.caret = caret_at(value_, resolved_font(), text_size(), mv->position.x - inner.x + scroll_for(st, inner.width));
        shell.request_redraw();
      }
    } else if (auto* k = event_as<keyboard::KeyPressed>(e)) {
      if (!st.focused || !on_input_) return;
      // Edits a copy, as value_ changes only through the owner. The caret and anchor in st are
      // updated at once, ahead of the new value.
      std::string value = value_;
      EditResult res = apply_key(st, value, *k);
      // Escape only gives up the focus. It returns before anything is published and without
      // capturing, so other widgets can react to the same key.
      if (k->key.named == NamedKey::Escape) {
        st.focused = false;
        st.anchor.reset();
        shell.request_redraw();
        return;
      }
      if (res == EditResult::Changed) shell.publish(on_input_(value));
      if (res == EditResult::Submit && on_submit_) shell.publish(*on_submit_);
      shell.request_redraw();
      // Every other key press is captured while the input is focused, even one that changed
      // nothing, so that typing does not set off shortcuts elsewhere. The matching key releases
      // are captured below.
      shell.capture_event();
    } else if (event_as<keyboard::KeyReleased>(e)) {
      if (st.focused) shell.capture_event();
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
    // With the caret at 250 and 200 visible the shift is 250 - 200 + 1 = 51, the extra 1 making
    // room for the caret bar. With the caret at 120 the result would be negative, so nothing is
    // shifted. The shift is not stored; it follows from the caret each time.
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

// The operation behind a focus task: the input with the id gains focus, every other loses it.
class FocusOperation final : public Operation {
 public:
  explicit FocusOperation(std::string id) : id_(std::move(id)) {}
  void focusable(bool& focused, const std::string& id, const Rect&) override {
    // Assigns in both directions, so one pass also takes the focus from every other input it
    // visits. An empty id matches nothing, not even inputs without an id, and so just clears the
    // focus. Inputs that share the id would all gain it.
    focused = !id_.empty() && id == id_;
    // Collects over the whole pass; a plain assignment would keep the result of the last input
    // only.
    found_ |= focused;
  }
  bool found() const { return found_; }

 private:
  std::string id_;
  bool found_ = false;
};
// Whether any input holds the focus (the window then asks for keyboard input).
class FocusQuery final : public Operation {
 public:
  void focusable(bool& focused, const std::string&, const Rect&) override { any_ |= focused; }
  bool any() const { return any_; }

 private:
  bool any_ = false;
};
// A press anywhere outside a focused input takes its focus, even when another widget captures
// the press before the input sees it.
class UnfocusOutside final : public Operation {
 public:
  explicit UnfocusOutside(Point p) : p_(p) {}
  void focusable(bool& focused, const std::string&, const Rect& bounds) override {
    // The point and the bounds have to be in the same coordinates. Scrollable::operate shifts the
    // layout it passes on, so the bounds are where the input is seen and p_ can be a window
    // position.
    if (focused && !bounds.contains(p_)) {
      focused = false;
      changed_ = true;
    }
  }
  bool changed() const { return changed_; }

 private:
  Point p_;
  bool changed_ = false;
};

// --- Vertical scrollable --------------------------------------------------------------------------

struct ScrollState {
  float offset = 0;  // content pixels scrolled out at the top
  std::optional<float> grab;  // pointer offset inside the scroller while dragging it
};
// Drawing and hit testing both get this from scrollbar_geometry with the same arguments, so the
// bar reacts exactly where it is painted.
struct ScrollbarGeometry {
  Rect rail, scroller;
  bool visible = false;
};
ScrollbarGeometry scrollbar_geometry(const Rect& bounds, float content_height, float offset,
                                     float width, float margin, float scroller_width);
// Every change of the offset goes through this: a new layout, dragging, a jump on the rail and the
// wheel.
float clamp_scroll(float offset, float content_height, float visible_height);

// The content is laid out at full height as if it were never scrolled, and its layout keeps those
// positions. The offset is applied on the way through instead: drawing and operation bounds move
// up by it, while cursor, event positions and viewport move down by it into content coordinates. A
// new method that forwards to the content has to do the same.
template <class M>
class Scrollable final : public Widget<M> {
 public:
  static constexpr float kLinePixels = 60;
  explicit Scrollable(Element<M> content) : content_(std::move(content)) {
    // Only the width follows the content's hint. The height stays at shrink unless set, as a
    // scrollable is meant to be shorter than what it holds.
    auto hint = content_->size_hint();
    width_ = hint.width.fluid();
  }
  Scrollable& width(Length w) & { width_ = w; return *this; }
  Scrollable&& width(Length w) && { width_ = w; return std::move(*this); }
  Scrollable& height(Length h) & { height_ = h; return *this; }
  Scrollable&& height(Length h) && { height_ = h; return std::move(*this); }
  Scrollable& scrollbar(float width, float margin, float scroller_width) & {
    bar_w_ = width; bar_margin_ = margin; scroller_w_ = scroller_width;
    return *this;
  }
  Scrollable&& scrollbar(float width, float margin, float scroller_width) && {
    return std::move(scrollbar(width, margin, scroller_width));
  }
  Scrollable& rail_color(Color c) & { rail_ = c; return *this; }
  Scrollable&& rail_color(Color c) && { rail_ = c; return std::move(*this); }
  Scrollable& scroller_color(Color c) & { scroller_ = c; return *this; }
  Scrollable&& scroller_color(Color c) && { scroller_ = c; return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  Tag tag() const override { return Tag::of<ScrollState>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<ScrollState>(); }
  std::vector<const WidgetCore*> child_widgets() const override { return {&content_.widget()}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override {
    Limits l = limits.width(width_).height(height_);
    // The width is limited as usual but the height is unbounded, so the content reports its
    // natural height. A child that wants to fill has no finite height to take there, hence
    // compress_height below.
    Limits cl({0, 0}, {l.max.width, kInfinity});
    cl.compress_height = true;
    LayoutNode content = content_->layout(tree.children[0], cl);
    Size size = l.resolve(width_, height_, content.size);
    auto& st = tree.state_as<ScrollState>();
    // The content may have become shorter or the window taller since the last pass, which would
    // leave the old offset beyond the end.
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
    // At an offset of 300 a pointer at y 50 is over what the content knows as y 350. Outside the
    // bounds the cursor is withheld, so rows that are scrolled out of sight do not light up under
    // a pointer that is elsewhere.
    Cursor inner = cursor.is_over(b) ? cursor.translated({0, st.offset}) : Cursor::unavailable();
    r.with_layer(b, [&] {
      // The layer is opened first, in untranslated coordinates, so the clip stays put while the
      // content moves under it. The viewport passed on is shifted the other way to match the
      // content's own positions; rows and columns in it use that to skip what is out of sight.
      r.with_translation({0, -st.offset}, [&] {
        content_->draw(tree.children[0], r, s, cl, inner, visible.translated({0, st.offset}));
      });
    });
    // Drawn after the content and outside the translation, so the bar lies on top and does not
    // scroll along.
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
    // While the scroller is held, moves and the release are handled here before the content sees
    // them, and without asking whether the pointer is over the bar. A drag therefore goes on when
    // the pointer strays sideways.
    if (st.grab) {
      if (auto* mv = event_as<mouse::CursorMoved>(e)) {
        // The distance the scroller can travel. It is zero when the scroller fills the rail, and
        // the test below then prevents a division by zero.
        float track = g.rail.height - g.scroller.height;
        if (track > 0) {
          // Where the scroller's top should be, measured from the top of the rail. With a track of
          // 150 and content of 800 in a view of 200, a top of 75 is halfway and gives 75 / 150 *
          // 600 = 300.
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
        // The scroller has just moved, so its place is worked out again before the grab is
        // measured. With the old place, the next pointer move would make it jump.
        g = scrollbar_geometry(b, content_h, st.offset, bar_w_, bar_margin_, scroller_w_);
      }
      // Remembers where on the scroller it was taken: a pointer at 120 with the scroller's top at
      // 95 gives 25, which each later move subtracts again.
      st.grab = at.y - g.scroller.y;
      shell.capture_event();
      shell.request_redraw();
      return;
    }
    Cursor inner = cursor.is_over(b) ? cursor.translated({0, st.offset}) : Cursor::unavailable();
    Rect vp = b.intersection(viewport).translated({0, st.offset});
    // Content coordinates: shift pointer positions carried by the event itself as well.
    content_->on_event(tree.children[0], translate_event(e, {0, st.offset}), layout.child(0), inner, shell, vp);
    // The content comes first, so with nested scrollables the inner one gets the wheel before the
    // outer.
    if (shell.is_event_captured()) return;
    if (auto* w = event_as<mouse::WheelScrolled>(e); w && cursor.is_over(b)) {
      // Wheel steps given in lines are turned into pixels, 60 for each; other deltas are used as
      // they are. The result is subtracted from the offset, so a positive delta moves back towards
      // the top.
      float dy = w->delta.unit == ScrollDelta::Unit::Lines ? w->delta.y * kLinePixels : w->delta.y;
      float before = st.offset;
      st.offset = clamp_scroll(st.offset - dy, content_h, b.height);
      // At either end nothing changes and the event stays uncaptured, which lets an outer
      // scrollable carry on with the same wheel movement.
      if (st.offset != before) {
        shell.capture_event();
        shell.request_redraw();
      }
    }
  }
  MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor, const Rect& v) const override {
    const auto& st = tree.state_as<ScrollState>();
    Rect b = layout.bounds();
    // Holds for the whole drag, even when the pointer has left the scrollable.
    if (st.grab) return MouseInteraction::Grabbing;
    Cursor inner = cursor.is_over(b) ? cursor.translated({0, st.offset}) : Cursor::unavailable();
    return content_->mouse_interaction(tree.children[0], layout.child(0), inner, b.intersection(v).translated({0, st.offset}));
  }
  // Overlays of the content (an open pick list, a tooltip) move with the scrolled content.
  std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) override {
    auto inner = content_->overlay(tree.children[0], layout.child(0));
    if (!inner) return nullptr;
    // The content builds its overlay from unscrolled positions, so the wrapper moves it up by the
    // current offset to where its field or text is seen.
    return std::make_unique<ShiftedOverlay>(std::move(inner), Vector{0, -tree.state_as<ScrollState>().offset});
  }

 private:
  // Only layout() applies the shift. The other calls are given the layout made from that node,
  // already in window coordinates like the cursor, so they are passed on unchanged; shifting there
  // as well would count the offset twice.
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
  // Covers the pointer events that carry a position of their own; the rest, such as keys and the
  // wheel, are returned as they came. An event type with a position that is added later needs a
  // line here, or the content would receive it in window coordinates.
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
  // Layout gives the content the full width and sets nothing aside for the bar, so the bar lies
  // over the content's edge. The default colours below are mostly transparent, which lets the
  // content show through.
  float bar_w_ = 10, bar_margin_ = 0, scroller_w_ = 10;
  Color rail_ = Color{0, 0, 0, 0.08f}, scroller_ = Color{0, 0, 0, 0.35f};
};
template <class M>
Scrollable<M> scrollable(Element<M> content) { return Scrollable<M>(std::move(content)); }

}  // namespace ui
