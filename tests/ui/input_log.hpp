// A program that logs its input, for the tests of how input read in one go is handled: every
// pointer motion through a raw-event listener ("move x,y"), and every press, release, key press
// and wheel turn as the widget that fills the window saw it, with the pointer's position and how
// many messages the program had handled when it built the view that widget came from.
#pragma once
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ui/application.hpp"

namespace input_log {

using M = std::string;

inline std::string xy(ui::Point p) {
  return std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y));
}

// Publishes "<what> <x,y> seeing <n>", where n is the count of messages handled before the view
// it belongs to was built.
class LogPad final : public ui::Widget<M> {
 public:
  explicit LogPad(size_t seen) : seen_(seen) {}
  ui::Lengths size() const override { return {ui::Length::fill(), ui::Length::fill()}; }
  ui::LayoutNode layout(ui::Tree&, const ui::Limits& l) override {
    return ui::LayoutNode(l.resolve(ui::Length::fill(), ui::Length::fill(), {}));
  }
  void draw(const ui::Tree&, ui::Renderer&, const ui::DrawStyle&, ui::Layout, ui::Cursor, const ui::Rect&) const override {}
  void on_event(ui::Tree&, const ui::Event& e, ui::Layout, ui::Cursor c, ui::Shell<M>& shell, const ui::Rect&) override {
    std::string what;
    if (ui::event_as<ui::mouse::ButtonPressed>(e)) what = "press";
    else if (ui::event_as<ui::mouse::ButtonReleased>(e)) what = "release";
    else if (const auto* k = ui::event_as<ui::keyboard::KeyPressed>(e)) what = "key " + k->key.character;
    else if (ui::event_as<ui::mouse::WheelScrolled>(e)) what = "wheel";
    else return;
    const auto p = c.position();
    shell.publish(what + " " + (p ? xy(*p) : std::string("nowhere")) + " seeing " + std::to_string(seen_));
  }

 private:
  size_t seen_;
};

struct InputLog {
  using Message = M;
  std::vector<M> log;  // every message, in order
  bool quiet_moves = false;  // a move changes nothing the view shows
  std::function<void(const M&)> busy;  // runs in every update

  ui::Task<M> update(M m) {
    const bool move = is_move(m);
    if (busy) busy(m);
    log.push_back(std::move(m));
    return move && quiet_moves ? ui::Task<M>::view_unchanged() : ui::Task<M>::none();
  }
  ui::Element<M> view(ui::Size) { return ui::Element<M>(LogPad(log.size())); }
  ui::Subscription<M> subscription() {
    return ui::Subscription<M>::events_with([](const ui::Event& e, ui::EventStatus) -> std::optional<M> {
      if (const auto* m = ui::event_as<ui::mouse::CursorMoved>(e)) return "move " + xy(m->position);
      return std::nullopt;
    });
  }

  static bool is_move(const M& m) { return m.rfind("move ", 0) == 0; }
  // The log without the moves, each line cut before " seeing".
  std::vector<M> others() const {
    std::vector<M> out;
    for (const M& m : log)
      if (!is_move(m)) out.push_back(m.substr(0, m.find(" seeing")));
    return out;
  }
  std::vector<M> moves() const {
    std::vector<M> out;
    for (const M& m : log)
      if (is_move(m)) out.push_back(m);
    return out;
  }
  // The lines (not moves) whose widget came from a view built before an earlier message:
  // empty when every press, release, key and wheel met the view as the program's state had it.
  std::vector<M> seen_out_of_date() const {
    std::vector<M> out;
    for (size_t i = 0; i < log.size(); ++i) {
      const size_t at = log[i].find(" seeing ");
      if (is_move(log[i]) || at == std::string::npos) continue;
      if (std::stoul(log[i].substr(at + 8)) != i) out.push_back(log[i] + " (handled as message " + std::to_string(i) + ")");
    }
    return out;
  }
};

}  // namespace input_log
