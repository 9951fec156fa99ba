#pragma once
// What the effect-display tests share: a veil over part of the window, and whole renders as pixels.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/editor_support/editor_support.hpp"
#include "ui/ui.hpp"

namespace test_support {

// An element with an overlay over part of the window that takes no input of its own: while the
// pointer is over it, the widgets below see no pointer position (as under an open menu).
template <class M>
class Veil final : public ui::Widget<M> {
 public:
  Veil(ui::Element<M> inner, ui::Rect veil) : inner_(std::move(inner)), veil_(veil) {}
  ui::Lengths size() const override { return inner_->size(); }
  ui::LayoutNode layout(ui::Tree& t, const ui::Limits& l) override { return inner_->layout(t, l); }
  void draw(const ui::Tree& t, ui::Renderer& r, const ui::DrawStyle& s, ui::Layout l, ui::Cursor c,
            const ui::Rect& v) const override {
    inner_->draw(t, r, s, l, c, v);
  }
  ui::Tag tag() const override { return inner_->tag(); }
  std::unique_ptr<ui::StateBase> state() const override { return inner_->state(); }
  std::vector<ui::Tree> children() const override { return inner_->children(); }
  void diff(ui::Tree& t) const override { inner_->diff(t); }
  std::vector<const ui::WidgetCore*> child_widgets() const override { return inner_->child_widgets(); }
  ui::MouseInteraction mouse_interaction(const ui::Tree& t, ui::Layout l, ui::Cursor c,
                                         const ui::Rect& v) const override {
    return inner_->mouse_interaction(t, l, c, v);
  }
  void on_event(ui::Tree& t, const ui::Event& e, ui::Layout l, ui::Cursor c, ui::Shell<M>& shell,
                const ui::Rect& v) override {
    inner_->on_event(t, e, l, c, shell, v);
  }
  std::unique_ptr<ui::Overlay<M>> overlay(ui::Tree&, ui::Layout) override {
    return std::make_unique<Sheet>(veil_);
  }

 private:
  class Sheet final : public ui::Overlay<M> {
   public:
    explicit Sheet(ui::Rect r) : r_(r) {}
    ui::LayoutNode layout(ui::Size) override { return std::move(ui::LayoutNode(r_.size()).move_to(r_.position())); }
    void draw(ui::Renderer&, const ui::DrawStyle&, ui::Layout, ui::Cursor) const override {}

   private:
    ui::Rect r_;
  };
  ui::Element<M> inner_;
  ui::Rect veil_;
};

// An empty view. A harness opens with it and then sets the display, so that the display is placed
// under the harness's own clock (its first view is built before that clock is in place).
template <class M>
ui::Element<M> empty_view() {
  return ui::Element<M>(ui::Space(ui::Length::fill(), ui::Length::fill()));
}

// Renders the view and returns every device pixel, row by row.
template <class M>
std::vector<editor_support::Rgba8> rendered_pixels(editor_support::ViewHarness<M>& h) {
  h.render();
  std::vector<editor_support::Rgba8> out;
  const int w = h.window().pixel_width(), ht = h.window().pixel_height();
  out.reserve(static_cast<size_t>(w) * static_cast<size_t>(ht));
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x) out.push_back(h.pixel(x, y));
  return out;
}

// An animated display: its picture moves with the clock, a rebuild keeps its start, and when it
// leaves the view and comes back later it starts again from the picture it first showed.
inline void expect_time_from_placement(const std::function<ui::Element<dravik::ParamMessage>()>& display,
                                       ui::Size size) {
  using namespace std::chrono_literals;
  editor_support::ViewHarness<dravik::ParamMessage> h(empty_view<dravik::ParamMessage>,
                                                      editor_support::ViewOptions(size));
  h.set_view(display);
  const auto opened = rendered_pixels(h);
  h.advance(300ms);
  const auto later = rendered_pixels(h);
  EXPECT_NE(later, opened) << "the picture moves with the clock";
  h.rebuild();
  EXPECT_EQ(rendered_pixels(h), later) << "a rebuild keeps the start";
  h.set_view(empty_view<dravik::ParamMessage>);
  h.advance(1700ms);
  h.set_view(display);
  EXPECT_EQ(rendered_pixels(h), opened) << "placed anew, it starts again";
}

// Two displays side by side above a third, 12 px apart and from the window's edges: the first two
// 380 × 200, the third 380 × 160 (each display is sized by its caller), in kGallerySize.
inline constexpr ui::Size kGallerySize{796, 408};
inline ui::Element<dravik::ParamMessage> gallery_of_three(ui::Element<dravik::ParamMessage> a,
                                                          ui::Element<dravik::ParamMessage> b,
                                                          ui::Element<dravik::ParamMessage> c) {
  ui::Row<dravik::ParamMessage> top;
  top.spacing(12);
  top.push(std::move(a));
  top.push(std::move(b));
  ui::Column<dravik::ParamMessage> all;
  all.spacing(12).padding(12);
  all.push(std::move(top));
  all.push(std::move(c));
  return ui::Element<dravik::ParamMessage>(std::move(all));
}

// Places the gallery, lets `after` pass and compares the picture with reference/<name>_<scale>.png.
inline ::testing::AssertionResult gallery_matches(const std::function<ui::Element<dravik::ParamMessage>()>& gallery,
                                                  float device_scale, ui::Duration after, const std::string& name) {
  editor_support::ViewHarness<dravik::ParamMessage> h(empty_view<dravik::ParamMessage>,
                                                      editor_support::ViewOptions(kGallerySize, device_scale));
  h.set_view(gallery);
  h.advance(after);
  return h.matches_reference(TOLVAR_REFERENCES, name + (device_scale == 1.0f ? "_1" : "_1.75"));
}

}  // namespace test_support
