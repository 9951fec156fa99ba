// Names an element for tests, so a test reads its laid-out rectangle by the name.
#pragma once
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/text.hpp"
#include "ui/widget.hpp"

namespace ui {

// Names an element for tests: after layout, a test reads its rectangle by the name
// (RuntimeBase::bounds_of, OffscreenWindow::bounds_of). Everything else passes through, the
// state tree included, so naming an element changes neither its layout nor its state, and costs
// nothing until a test asks.
template <class M>
class TestId final : public Widget<M> {
 public:
  TestId(std::string name, Element<M> inner) : name_(std::move(name)), inner_(std::move(inner)) {}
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
  void operate(Tree& t, Layout l, Operation& op) override {
    op.named(name_, l.bounds());
    inner_->operate(t, l, op);
  }
  MouseInteraction mouse_interaction(const Tree& t, Layout l, Cursor c, const Rect& v) const override {
    return inner_->mouse_interaction(t, l, c, v);
  }
  std::vector<const WidgetCore*> child_widgets() const override { return inner_->child_widgets(); }
  void on_event(Tree& t, const Event& e, Layout l, Cursor c, Shell<M>& shell, const Rect& v) override {
    inner_->on_event(t, e, l, c, shell, v);
  }
  std::unique_ptr<Overlay<M>> overlay(Tree& t, Layout l) override { return inner_->overlay(t, l); }

 private:
  std::string name_;
  Element<M> inner_;
};
template <class M>
Element<M> test_id(std::string name, Element<M> content) {
  return Element<M>(std::make_unique<TestId<M>>(std::move(name), std::move(content)));
}
// For a widget that publishes messages; a passive one (text, space) needs test_id<M>(...).
template <class W, class D = std::decay_t<W>,
          std::enable_if_t<std::is_base_of_v<Widget<typename D::Message>, D> && !std::is_lvalue_reference_v<W>, int> = 0>
Element<typename D::Message> test_id(std::string name, W&& widget) {
  return test_id(std::move(name), Element<typename D::Message>(std::move(widget)));
}

// Collects the rectangles of the elements named for tests.
class NamedBounds final : public Operation {
 public:
  explicit NamedBounds(std::string name) : name_(std::move(name)) {}
  void named(const std::string& name, const Rect& bounds) override {
    if (name == name_) found_.push_back(bounds);
  }
  const std::vector<Rect>& found() const { return found_; }

 private:
  std::string name_;
  std::vector<Rect> found_;
};

// One text element of the view: its content and laid-out rectangle (scrolled content reports
// where it is on screen, also out of sight).
struct ShownText {
  std::string content;
  Rect bounds;
};

// Collects every text element, in tree order.
class ShownTexts final : public Operation {
 public:
  void text(const std::string& content, const Rect& bounds) override { found_.push_back({content, bounds}); }
  const std::vector<ShownText>& found() const { return found_; }

 private:
  std::vector<ShownText> found_;
};

// One label a widget draws itself: its content and where it leaves ink (text_ink_box).
struct DrawnLabel {
  std::string content;
  Rect ink;
  Point anchor;
};

// Collects the labels that widgets draw themselves, in tree order; a label that inks nothing is
// left out.
class DrawnLabels final : public Operation {
 public:
  void drawn_label(const TextRun& run, Point anchor) override {
    if (const std::optional<Rect> ink = text_ink_box(run, anchor))
      found_.push_back({std::string(run.content), *ink, anchor});
  }
  const std::vector<DrawnLabel>& found() const { return found_; }

 private:
  std::vector<DrawnLabel> found_;
};

}  // namespace ui
