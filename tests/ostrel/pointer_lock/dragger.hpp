// A widget that drags without end the way the knob does: it asks for the pointer lock on a mouse
// press and not on a touch, adds up the deltas and reports each step as text.
#pragma once
#include <string>

#include "ostrel/src/pointer_lock.hpp"
#include "ui/ui.hpp"

namespace pointer_lock_test {

// Kept in the widget tree, not in Dragger, so a drag goes on when the view builds a new Dragger.
// When the widget leaves the tree, the lock is destroyed with this state, and that brings a hidden
// pointer back.
struct DragState {
  ostrel::DragLock lock;
  ui::Vector total;
};

// The casts cut toward zero, so 0.9 and -0.9 both read "0"; exact text needs whole-number motion.
inline std::string delta_text(ui::Vector d) {
  return std::to_string(static_cast<int>(d.x)) + "," + std::to_string(static_cast<int>(d.y));
}

class Dragger final : public ui::Widget<std::string> {
 public:
  static constexpr float kSide = 100;
  ui::Lengths size() const override { return {ui::Length::fixed(kSide), ui::Length::fixed(kSide)}; }
  ui::LayoutNode layout(ui::Tree&, const ui::Limits& l) override {
    return ui::LayoutNode(l.resolve(ui::Length::fixed(kSide), ui::Length::fixed(kSide), {}));
  }
  void draw(const ui::Tree&, ui::Renderer&, const ui::DrawStyle&, ui::Layout, ui::Cursor, const ui::Rect&) const override {}
  ui::Tag tag() const override { return ui::Tag::of<DragState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<DragState>(); }

  void on_event(ui::Tree& tree, const ui::Event& e, ui::Layout l, ui::Cursor c, ui::Shell<std::string>& shell,
                const ui::Rect&) override {
    auto& st = tree.state_as<DragState>();
    // Only a press is tested against the bounds. Moves and releases ask lock.dragging() instead,
    // so a drag goes on outside the widget.
    if (ui::event_as<ui::mouse::ButtonPressed>(e) && c.is_over(l.bounds())) {
      const ui::Point p = *c.position();
      st.lock.begin(p.x, p.y, true);
      shell.capture_event();
      // The lock is asked after begin, since true is only a request: without a known screen
      // position the drag merely tracks.
      shell.publish(st.lock.locked() ? "press locked" : "press tracking");
    } else if (auto* m = ui::event_as<ui::mouse::CursorMoved>(e); m && st.lock.dragging()) {
      move(st, m->position, shell);
    } else if (ui::event_as<ui::mouse::ButtonReleased>(e) && st.lock.dragging()) {
      st.lock.end();
      shell.publish("release");
    } else if (auto* f = ui::event_as<ui::touch::FingerPressed>(e); f && l.bounds().contains(f->position)) {
      st.lock.begin(f->position.x, f->position.y, false);
      shell.capture_event();
      shell.publish(st.lock.locked() ? "finger locked" : "finger tracking");
    } else if (auto* f = ui::event_as<ui::touch::FingerMoved>(e); f && st.lock.dragging()) {
      move(st, f->position, shell);
    } else if ((ui::event_as<ui::touch::FingerLifted>(e) || ui::event_as<ui::touch::FingerLost>(e)) &&
               st.lock.dragging()) {
      st.lock.end();
      shell.publish("lift");
    }
  }

 private:
  // Calls delta once per event, because the call itself has effects: it may warp a locked pointer,
  // and when tracking it moves the last point, so a second call would give 0,0.
  static void move(DragState& st, ui::Point p, ui::Shell<std::string>& shell) {
    const ui::Vector d = st.lock.delta(p.x, p.y);
    st.total = st.total + d;
    shell.publish("move " + delta_text(d));
  }
};

}  // namespace pointer_lock_test
