// The widget model.
//
//   Tag, Tree ........ per-widget state kept across view rebuilds by type and position
//   WidgetCore ....... the message-independent operations, in this order: measure (size), size
//                      hint, layout, draw, state tag, new state, children, diff, operate
//   Widget<M> ........ adds on event and overlay (cursor = mouse_interaction sits in the core)
//   Shell<M> ......... what on_event may do: publish messages, request a redraw, capture
//   Element<M> ....... an owned widget; map() turns its messages into another type
//   Overlay<M> ....... floating content drawn above everything and offered events first
//   Operation ........ a walk over the tree (focus tasks, focus queries, test names)
#pragma once
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ui/event.hpp"
#include "ui/layout.hpp"
#include "ui/renderer.hpp"

namespace ui {

struct Tag {
  const void* id = nullptr;
  static Tag stateless() { return {}; }
  template <class T>
  static Tag of() {
    static const char kMarker = 0;
    return {&kMarker};
  }
  friend bool operator==(Tag, Tag) = default;
};

struct StateBase {
  virtual ~StateBase() = default;
};
template <class T>
struct StateBox final : StateBase {
  template <class... A>
  explicit StateBox(A&&... a) : value(std::forward<A>(a)...) {}
  T value;
};
template <class T, class... A>
std::unique_ptr<StateBase> make_state(A&&... a) {
  return std::make_unique<StateBox<T>>(std::forward<A>(a)...);
}

// A widget received state of another type: a programming error.
[[noreturn]] void state_type_mismatch();

class WidgetCore;

struct Tree {
  Tag tag;
  std::unique_ptr<StateBase> state;
  std::vector<Tree> children;

  static Tree of(const WidgetCore& widget);
  // Keeps the state when the widget has the same tag, otherwise replaces it (the old state's
  // destructor runs).
  void diff(const WidgetCore& widget);
  // Children by position: kept ones diffed, surplus dropped, new ones created.
  void diff_children(const std::vector<const WidgetCore*>& widgets);

  template <class T>
  T& state_as() {
    auto* box = dynamic_cast<StateBox<T>*>(state.get());
    if (!box) state_type_mismatch();
    return box->value;
  }
  template <class T>
  const T& state_as() const {
    auto* box = dynamic_cast<const StateBox<T>*>(state.get());
    if (!box) state_type_mismatch();
    return box->value;
  }
};

struct Lengths {
  Length width, height;
};

// What a widget inherits when drawn: the text colour of the nearest styled container.
struct DrawStyle {
  Color text_color = Color::kBlack;
  // Whether keys typed now reach the window: a focused input looks focused only then.
  bool keyboard_focus = true;
};

// Walks the widget tree; the text input answers focusable(), an element named for tests
// (test_id) answers named(), a text element answers text() and a widget that draws its own
// labels answers drawn_label() (so tests read what a view shows).
class Operation {
 public:
  virtual ~Operation() = default;
  virtual void focusable(bool& focused, const std::string& id, const Rect& bounds) {
    (void)focused; (void)id; (void)bounds;
  }
  virtual void named(const std::string& name, const Rect& bounds) { (void)name; (void)bounds; }
  virtual void text(const std::string& content, const Rect& bounds) { (void)content; (void)bounds; }
  // A label that a widget draws itself rather than through a text element (a knob's name under
  // its face): the run and the anchor it gives Renderer::fill_text.
  virtual void drawn_label(const TextRun& run, Point anchor) { (void)run; (void)anchor; }
  // A widget that needs key events now (an open menu); a focused input says so through focusable().
  virtual void keyboard_wanted() {}
};

// Widgets are not clipped to their bounds: a widget may draw outside them (a highlight line
// one pixel below a panel), and asks for a clip layer (Renderer::with_layer, a container's clip)
// where it wants one. Containers skip drawing a child only when it lies this far out of sight.
inline constexpr float kDrawOverflow = 8;

// Modifier changes go to every widget: a widget that captures one does not hide it from the
// others (knobs read Shift and Ctrl from them whether or not they hold the pointer or focus).
inline bool reaches_every_widget(const Event& e) { return std::holds_alternative<keyboard::ModifiersChanged>(e); }

class WidgetCore {
 public:
  virtual ~WidgetCore() = default;
  // 1. measure: the width and height lengths.
  virtual Lengths size() const = 0;
  // 2. size hint: what a parent reads to choose its own lengths.
  virtual Lengths size_hint() const { return size(); }
  // 3. layout within limits.
  virtual LayoutNode layout(Tree& tree, const Limits& limits) = 0;
  // 4. draw.
  virtual void draw(const Tree& tree, Renderer& renderer, const DrawStyle& style, Layout layout,
                    Cursor cursor, const Rect& viewport) const = 0;
  // 5. state tag and 6. new state.
  virtual Tag tag() const { return Tag::stateless(); }
  virtual std::unique_ptr<StateBase> state() const { return nullptr; }
  // 7. children and 8. diff: by default from child_widgets().
  virtual std::vector<Tree> children() const;
  virtual void diff(Tree& tree) const { tree.diff_children(child_widgets()); }
  // 9. operate.
  virtual void operate(Tree& tree, Layout layout, Operation& op);
  // 11. cursor.
  virtual MouseInteraction mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                             const Rect& viewport) const;

  // The direct children, in tree order (empty for leaves).
  virtual std::vector<const WidgetCore*> child_widgets() const { return {}; }
};

class ShellBase {
 public:
  void request_redraw() { redraw_ = true; }
  void capture_event() { captured_ = true; }
  void invalidate_layout() { relayout_ = true; }
  bool is_event_captured() const { return captured_; }
  bool redraw_requested() const { return redraw_; }
  bool layout_invalidated() const { return relayout_; }
  void merge_flags(const ShellBase& o) {
    redraw_ |= o.redraw_;
    captured_ |= o.captured_;
    relayout_ |= o.relayout_;
  }
  void reset_capture() { captured_ = false; }
  // Whether keys typed now reach the window (it holds the keyboard focus); a key that arrives
  // without it (the pointer over the window, the focus on an ancestor) is meant for the host.
  bool keyboard_focus() const { return keyboard_focus_; }
  void set_keyboard_focus(bool f) { keyboard_focus_ = f; }

 private:
  bool redraw_ = false, captured_ = false, relayout_ = false;
  bool keyboard_focus_ = true;
};

template <class M>
class Shell : public ShellBase {
 public:
  explicit Shell(std::vector<M>& out) : out_(&out) {}
  void publish(M message) { out_->push_back(std::move(message)); }

 private:
  std::vector<M>* out_;
};

template <class M>
class Overlay {
 public:
  virtual ~Overlay() = default;
  // Positions in the node are absolute window coordinates.
  virtual LayoutNode layout(Size window) = 0;
  virtual void draw(Renderer& renderer, const DrawStyle& style, Layout layout, Cursor cursor) const = 0;
  virtual void on_event(const Event& event, Layout layout, Cursor cursor, Shell<M>& shell) {
    (void)event; (void)layout; (void)cursor; (void)shell;
  }
  virtual MouseInteraction mouse_interaction(Layout layout, Cursor cursor) const {
    (void)layout; (void)cursor;
    return MouseInteraction::Inherit;
  }
  // Whether the overlay hides the pointer from the widgets below.
  virtual bool is_over(Layout layout, Point p) const { return layout.bounds().contains(p); }
};

template <class M>
class Widget : public WidgetCore {
 public:
  using Message = M;
  // 10. on event.
  virtual void on_event(Tree& tree, const Event& event, Layout layout, Cursor cursor,
                        Shell<M>& shell, const Rect& viewport) {
    (void)tree; (void)event; (void)layout; (void)cursor; (void)shell; (void)viewport;
  }
  // 12. overlay.
  virtual std::unique_ptr<Overlay<M>> overlay(Tree& tree, Layout layout) {
    (void)tree; (void)layout;
    return nullptr;
  }
};

template <class M>
class Element;

namespace detail {
// A widget without messages, usable in a view of any message type.
template <class M, class W>
class Passive final : public Widget<M> {
 public:
  explicit Passive(W w) : w_(std::move(w)) {}
  Lengths size() const override { return w_.size(); }
  Lengths size_hint() const override { return w_.size_hint(); }
  LayoutNode layout(Tree& t, const Limits& l) override { return w_.layout(t, l); }
  void draw(const Tree& t, Renderer& r, const DrawStyle& s, Layout l, Cursor c,
            const Rect& v) const override { w_.draw(t, r, s, l, c, v); }
  Tag tag() const override { return w_.tag(); }
  std::unique_ptr<StateBase> state() const override { return w_.state(); }
  std::vector<Tree> children() const override { return w_.children(); }
  void diff(Tree& t) const override { w_.diff(t); }
  void operate(Tree& t, Layout l, Operation& op) override { w_.operate(t, l, op); }
  MouseInteraction mouse_interaction(const Tree& t, Layout l, Cursor c, const Rect& v) const override {
    return w_.mouse_interaction(t, l, c, v);
  }
  std::vector<const WidgetCore*> child_widgets() const override { return w_.child_widgets(); }

 private:
  W w_;
};
}  // namespace detail

template <class M>
class Element {
 public:
  using Message = M;
  Element() = default;
  explicit Element(std::unique_ptr<Widget<M>> w) : w_(std::move(w)) {}
  // Implicit on purpose, so widgets pass where elements are expected. Only from rvalues: a named
  // widget is handed over with std::move, never silently emptied.
  template <class W, class D = std::decay_t<W>,
            std::enable_if_t<std::is_base_of_v<WidgetCore, D> && !std::is_same_v<D, Element> &&
                                 !std::is_lvalue_reference_v<W>,
                             int> = 0>
  Element(W&& w) {  // NOLINT
    if constexpr (std::is_base_of_v<Widget<M>, D>)
      w_ = std::make_unique<D>(std::move(w));
    else
      w_ = std::make_unique<detail::Passive<M, D>>(std::move(w));
  }
  Widget<M>& widget() const { return *w_; }
  Widget<M>* operator->() const { return w_.get(); }
  explicit operator bool() const { return static_cast<bool>(w_); }

  template <class F>
  auto map(F f) &&;

 private:
  std::unique_ptr<Widget<M>> w_;
};

// Overlays of several children, drawn in order; the last one gets events first.
template <class M>
class OverlayGroup final : public Overlay<M> {
 public:
  explicit OverlayGroup(std::vector<std::unique_ptr<Overlay<M>>> items) : items_(std::move(items)) {}
  LayoutNode layout(Size window) override {
    std::vector<LayoutNode> nodes;
    for (auto& o : items_) nodes.push_back(o->layout(window));
    return LayoutNode(window, std::move(nodes));
  }
  void draw(Renderer& r, const DrawStyle& s, Layout l, Cursor c) const override {
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->draw(r, s, l.child(i), c);
  }
  void on_event(const Event& e, Layout l, Cursor c, Shell<M>& shell) override {
    for (size_t i = items_.size(); i-- > 0;) {
      items_[i]->on_event(e, l.child(i), c, shell);
      if (shell.is_event_captured() && !reaches_every_widget(e)) return;
    }
  }
  MouseInteraction mouse_interaction(Layout l, Cursor c) const override {
    for (size_t i = items_.size(); i-- > 0;) {
      auto m = items_[i]->mouse_interaction(l.child(i), c);
      if (m != MouseInteraction::Inherit) return m;
    }
    return MouseInteraction::Inherit;
  }
  bool is_over(Layout l, Point p) const override {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i]->is_over(l.child(i), p)) return true;
    return false;
  }

 private:
  std::vector<std::unique_ptr<Overlay<M>>> items_;
};

// Overlays of a container's children: none, one, or a group.
template <class M>
std::unique_ptr<Overlay<M>> children_overlay(std::vector<Element<M>>& children,
                                             std::vector<Tree>& trees, Layout layout) {
  std::vector<std::unique_ptr<Overlay<M>>> found;
  for (size_t i = 0; i < children.size() && i < trees.size() && i < layout.child_count(); ++i)
    if (auto o = children[i]->overlay(trees[i], layout.child(i))) found.push_back(std::move(o));
  if (found.empty()) return nullptr;
  if (found.size() == 1) return std::move(found.front());
  return std::make_unique<OverlayGroup<M>>(std::move(found));
}

template <class M>
std::vector<const WidgetCore*> cores_of(const std::vector<Element<M>>& elements) {
  std::vector<const WidgetCore*> out;
  out.reserve(elements.size());
  for (auto& e : elements) out.push_back(&e.widget());
  return out;
}

// Turns an element's messages into another type.
template <class M, class N>
class Map final : public Widget<N> {
 public:
  Map(Element<M> inner, std::function<N(M)> f) : inner_(std::move(inner)), f_(std::move(f)) {}
  Lengths size() const override { return inner_->size(); }
  Lengths size_hint() const override { return inner_->size_hint(); }
  LayoutNode layout(Tree& t, const Limits& l) override { return inner_->layout(t, l); }
  void draw(const Tree& t, Renderer& r, const DrawStyle& s, Layout l, Cursor c, const Rect& v) const override {
    inner_->draw(t, r, s, l, c, v);
  }
  Tag tag() const override { return inner_->tag(); }
  std::unique_ptr<StateBase> state() const override { return inner_->state(); }
  std::vector<Tree> children() const override { return inner_->children(); }
  void diff(Tree& t) const override { inner_->diff(t); }
  void operate(Tree& t, Layout l, Operation& op) override { inner_->operate(t, l, op); }
  MouseInteraction mouse_interaction(const Tree& t, Layout l, Cursor c, const Rect& v) const override {
    return inner_->mouse_interaction(t, l, c, v);
  }
  std::vector<const WidgetCore*> child_widgets() const override { return inner_->child_widgets(); }
  void on_event(Tree& t, const Event& e, Layout l, Cursor c, Shell<N>& shell, const Rect& v) override {
    std::vector<M> local;
    Shell<M> inner_shell(local);
    inner_shell.set_keyboard_focus(shell.keyboard_focus());
    inner_->on_event(t, e, l, c, inner_shell, v);
    shell.merge_flags(inner_shell);
    for (auto& m : local) shell.publish(f_(std::move(m)));
  }
  std::unique_ptr<Overlay<N>> overlay(Tree& t, Layout l) override {
    auto o = inner_->overlay(t, l);
    if (!o) return nullptr;
    return std::make_unique<MapOverlay>(std::move(o), f_);
  }

 private:
  class MapOverlay final : public Overlay<N> {
   public:
    MapOverlay(std::unique_ptr<Overlay<M>> o, std::function<N(M)> f) : o_(std::move(o)), f_(std::move(f)) {}
    LayoutNode layout(Size w) override { return o_->layout(w); }
    void draw(Renderer& r, const DrawStyle& s, Layout l, Cursor c) const override { o_->draw(r, s, l, c); }
    void on_event(const Event& e, Layout l, Cursor c, Shell<N>& shell) override {
      std::vector<M> local;
      Shell<M> inner_shell(local);
      inner_shell.set_keyboard_focus(shell.keyboard_focus());
      o_->on_event(e, l, c, inner_shell);
      shell.merge_flags(inner_shell);
      for (auto& m : local) shell.publish(f_(std::move(m)));
    }
    MouseInteraction mouse_interaction(Layout l, Cursor c) const override { return o_->mouse_interaction(l, c); }
    bool is_over(Layout l, Point p) const override { return o_->is_over(l, p); }

   private:
    std::unique_ptr<Overlay<M>> o_;
    std::function<N(M)> f_;
  };
  Element<M> inner_;
  std::function<N(M)> f_;
};

template <class M>
template <class F>
auto Element<M>::map(F f) && {
  using N = std::decay_t<std::invoke_result_t<F, M>>;
  return Element<N>(std::make_unique<Map<M, N>>(std::move(*this), std::function<N(M)>(std::move(f))));
}

// The operation behind a focus task: the input with the id gains focus, every other loses it.
class FocusOperation final : public Operation {
 public:
  explicit FocusOperation(std::string id) : id_(std::move(id)) {}
  void focusable(bool& focused, const std::string& id, const Rect&) override {
    focused = !id_.empty() && id == id_;
    found_ |= focused;
  }
  bool found() const { return found_; }

 private:
  std::string id_;
  bool found_ = false;
};
// Whether any input holds the focus or a widget wants keys (the window then asks for keyboard
// input).
class FocusQuery final : public Operation {
 public:
  void focusable(bool& focused, const std::string&, const Rect&) override { any_ |= focused; }
  void keyboard_wanted() override { any_ = true; }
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

}  // namespace ui
