#pragma once
// A widget that tells which input got past the widgets before it. Put it after the widget under
// test in a row: rows stop offering an event once a child captures it, so every press, release or
// wheel event the probe reports is one the widget let through.
//
//   ui::Row<Msg>().push(widget_as_msg).push(editor_support::UncapturedProbe<Msg>())
//   // messages "uncaptured press", "uncaptured release", "uncaptured wheel" (M built from a string)
#include <string>

#include "ui/widget.hpp"

namespace editor_support {

template <class M>
class UncapturedProbe final : public ui::Widget<M> {
 public:
  ui::Lengths size() const override { return {ui::Length::fixed(1), ui::Length::fixed(1)}; }
  ui::LayoutNode layout(ui::Tree&, const ui::Limits&) override { return ui::LayoutNode({1, 1}); }
  void draw(const ui::Tree&, ui::Renderer&, const ui::DrawStyle&, ui::Layout, ui::Cursor,
            const ui::Rect&) const override {}
  void on_event(ui::Tree&, const ui::Event& e, ui::Layout, ui::Cursor, ui::Shell<M>& shell,
                const ui::Rect&) override {
    if (ui::event_as<ui::mouse::ButtonPressed>(e) || ui::event_as<ui::touch::FingerPressed>(e))
      shell.publish(M(std::string("uncaptured press")));
    else if (ui::event_as<ui::mouse::ButtonReleased>(e) || ui::event_as<ui::touch::FingerLifted>(e) ||
             ui::event_as<ui::touch::FingerLost>(e))
      shell.publish(M(std::string("uncaptured release")));
    else if (ui::event_as<ui::mouse::WheelScrolled>(e))
      shell.publish(M(std::string("uncaptured wheel")));
  }
};

}  // namespace editor_support
