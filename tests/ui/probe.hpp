// Small widgets and programs for the toolkit's tests.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ui/application.hpp"
#include "ui/window.hpp"

namespace probe {

// A leaf with given lengths and intrinsic size, following the leaf rule (Fixed clamped, Shrink
// takes the intrinsic size, Fill the maximum).
class Box final : public ui::WidgetCore {
 public:
  Box(ui::Length w, ui::Length h, ui::Size intrinsic = {0, 0}) : w_(w), h_(h), intrinsic_(intrinsic) {}
  ui::Lengths size() const override { return {w_, h_}; }
  ui::LayoutNode layout(ui::Tree&, const ui::Limits& l) override { return ui::LayoutNode(l.resolve(w_, h_, intrinsic_)); }
  void draw(const ui::Tree&, ui::Renderer&, const ui::DrawStyle&, ui::Layout, ui::Cursor, const ui::Rect&) const override {}

 private:
  ui::Length w_, h_;
  ui::Size intrinsic_;
};

// Lays out one element at the given window size and returns the root node.
template <class M>
ui::LayoutNode layout_of(ui::Element<M>& e, ui::Size window) {
  static ui::Tree tree;
  tree = ui::Tree::of(e.widget());
  return e->layout(tree, ui::Limits({0, 0}, window));
}

// A program whose view and update are given by the test.
template <class M>
struct Scripted {
  using Message = M;
  std::function<ui::Element<M>(ui::Size)> view_fn;
  std::function<ui::Task<M>(M)> update_fn;
  std::function<ui::Subscription<M>()> subscription_fn;
  std::vector<M> received;

  Scripted(std::function<ui::Element<M>(ui::Size)> v, std::function<ui::Task<M>(M)> u = {},
           std::function<ui::Subscription<M>()> s = {})
      : view_fn(std::move(v)), update_fn(std::move(u)), subscription_fn(std::move(s)) {}
  ui::Task<M> update(M m) {
    received.push_back(m);
    return update_fn ? update_fn(m) : ui::Task<M>::none();
  }
  ui::Element<M> view(ui::Size s) { return view_fn(s); }
  ui::Subscription<M> subscription() { return subscription_fn ? subscription_fn() : ui::Subscription<M>::none(); }
};

inline ui::Settings test_settings() {
  ui::Settings s;
  s.fonts = {ui::fonts::geist_regular(), ui::fonts::geist_medium(), ui::fonts::geist_semibold(),
             ui::fonts::geist_mono_regular(), ui::fonts::geist_mono_medium()};
  s.default_font = ui::Font::with_family("Geist");
  return s;
}

template <class M>
struct Harness {
  ui::Runtime<Scripted<M>>* runtime;
  ui::OffscreenWindow window;
  Harness(Scripted<M> app, ui::Size size = {200, 200}, float scale = 1)
      : runtime(new ui::Runtime<Scripted<M>>(test_settings(), size, std::move(app))),
        window(std::unique_ptr<ui::RuntimeBase>(runtime), size, scale) {}
  Scripted<M>& app() { return runtime->app(); }
  std::vector<M>& received() { return app().received; }
};

}  // namespace probe
