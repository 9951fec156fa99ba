#pragma once
// The parameter slider: a horizontal slider for one float parameter, with an optional label row
// (label on the left, the parameter's value text on the right). A press jumps the value to the
// pointer and a drag follows it; with Shift the drag turns fine (a tenth of the speed, relative to
// where it was, the pointer hidden and put back through DragLock); a Ctrl-press or a double click
// resets to the default. Every press opens a gesture that its release (or a disable) closes; a
// slider that goes away mid-drag sends that End to `end_when_gone`.
//
//   col.push(ostrel::ParamSlider(slot.amt).width(ui::Length::fill()).colour(route_colour).bipolar(true)
//                .end_when_gone([&ctx](const dravik::ParamMessage& m) { dravik::apply_param_change(ctx, m); }));
//
// The track is inset 6 pixels on each side; the slider is 12 high without a label, 31 with one
// (the label row takes the top 15), unless a fixed height is given.
#include <cstdint>
#include <optional>
#include <string>

#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/pointer_lock.hpp"
#include "ui/click.hpp"
#include "ui/widget.hpp"

namespace ostrel {

struct ParamSliderState {
  ParamSliderState() = default;
  ParamSliderState(const ParamSliderState&) = delete;
  ParamSliderState& operator=(const ParamSliderState&) = delete;
  // Gone with a gesture open: the End goes to `end_when_gone` (the lock shows the pointer).
  ~ParamSliderState();

  DragLock drag;              // the fine drag's lock; idle while no fine drag runs
  float fine_value = 0.0f;    // normalised value of the fine drag, unsnapped
  float offset = 0.0f;        // added to the track fraction after a fine drag, so nothing jumps
  bool dragging = false;      // a gesture is open
  std::optional<ui::Click> last_click;
  ui::Modifiers modifiers;    // as last reported; Shift and Ctrl are read only from here
  bool hovered = false;
  // Taken from the slider at the press, so the gesture ends on what it began on.
  host::FloatParam* param = nullptr;
  GoneSink end_when_gone;
};

class ParamSlider final : public ui::Widget<dravik::ParamMessage> {
 public:
  explicit ParamSlider(host::FloatParam& param) : param_(&param) {}

  // Options; each returns the slider as an rvalue, so they chain on a temporary.
  ParamSlider&& font(ui::Font f) { font_ = std::move(f); return std::move(*this); }
  // A fixed height replaces the default one (31 with a label, 12 without).
  ParamSlider&& height(ui::Length h) { height_ = h; return std::move(*this); }
  ParamSlider&& width(ui::Length w) { width_ = w; return std::move(*this); }
  // The value fill, the value text while dragging and the ring round the dragged thumb.
  ParamSlider&& colour(ui::Color c) { colour_ = c; return std::move(*this); }
  // Present: a label row with the label and the value text.
  ParamSlider&& label(std::optional<std::string> text) { label_ = std::move(text); return std::move(*this); }
  ParamSlider&& text_size(float s) { text_size_ = s; return std::move(*this); }
  // The fill starts at the middle of the track.
  ParamSlider&& bipolar(bool on) { bipolar_ = on; return std::move(*this); }
  // Ignores input, ends an open drag, draws greyed.
  ParamSlider&& disabled(bool on) { disabled_ = on; return std::move(*this); }
  // Where the End of an open gesture goes when the slider leaves the view mid-drag.
  ParamSlider&& end_when_gone(GoneSink sink) { end_when_gone_ = std::move(sink); return std::move(*this); }

  // The track fraction of a pointer at x for the bounds: clamp((x − (left + 6)) / track, 0, 1).
  static float track_fraction(const ui::Rect& bounds, float x);

  // Widget operations.
  ui::Lengths size() const override { return {width_, height_}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<ParamSliderState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<ParamSliderState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;

 private:
  using Messages = std::vector<dravik::ParamMessage>;
  // Closes an open gesture: End, the lock released, the offset cleared.
  void end_drag(ParamSliderState& st, Messages& out) const;
  void drag_press(ParamSliderState& st, Messages& out, ui::Point p, float u, bool shift, bool lock) const;
  void drag_move(ParamSliderState& st, Messages& out, ui::Point p, float u, bool shift, bool lock,
                 float track_width) const;
  static void leave_fine(ParamSliderState& st, float u);
  static void leave_fine_unless(ParamSliderState& st, float u, bool shift) {
    if (!shift) leave_fine(st, u);
  }
  void on_press(ParamSliderState& st, Messages& out, const ui::Rect& b, ui::Point p, bool mouse,
                ui::ShellBase& shell) const;

  host::FloatParam* param_;
  ui::Font font_ = ui::Font::with_family("Geist");
  ui::Length height_ = ui::Length::shrink();
  ui::Length width_ = ui::Length::fill();
  ui::Color colour_ = ACCENT;
  std::optional<std::string> label_;
  float text_size_ = 11.0f;
  bool bipolar_ = false;
  bool disabled_ = false;
  GoneSink end_when_gone_;
};

}  // namespace ostrel
