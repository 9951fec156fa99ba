#pragma once
// The pill toggle: an on/off switch for one on/off parameter, a small pill with an indicator dot
// and a label that lights while the parameter is on. A press flips the parameter at once as one
// whole gesture (Begin, Set when needed, End) and shows a pressed look until the release.
//
//   row.push(ostrel::PillToggle(fx.filter.on, "On").colour(ostrel::ACCENT).compact(true));
#include <cstdint>
#include <string_view>
#include <utility>

#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/palette.hpp"
#include "ui/widget.hpp"

namespace ostrel {

struct PillToggleState {
  bool hovered = false;  // the pointer inside the bounds, as of the last mouse move
  bool pressed = false;  // a toggling press not yet released
};

class PillToggle final : public ui::Widget<dravik::ParamMessage> {
 public:
  // The label is static text, drawn right of the dot.
  PillToggle(host::BoolParam& param, std::string_view label);

  // Options; each returns the toggle as an rvalue, so they chain on a temporary.
  // The dot's colour while the parameter is on.
  PillToggle&& colour(ui::Color c) { colour_ = c; return std::move(*this); }
  // Ignores input, drawn at 40 % opacity.
  PillToggle&& disabled(bool on) { disabled_ = on; return std::move(*this); }
  // The smaller form.
  PillToggle&& compact(bool on) { compact_ = on; return std::move(*this); }

  host::BoolParam& param() const { return *param_; }
  // ceil(label characters × text size × 0.6 + the form's added width) × the form's layout height.
  ui::Size measured_size() const;

  ui::Lengths size() const override;
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<PillToggleState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<PillToggleState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;

 private:
  host::BoolParam* param_;
  std::string_view label_;
  ui::Color colour_ = ACCENT;
  bool disabled_ = false;
  bool compact_ = false;
};

}  // namespace ostrel
