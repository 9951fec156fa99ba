/*
 * Turns mouse and touch input over a horizontal track into Begin, Set and End messages for one
 * float parameter, and draws the track from that parameter's current value. The event handler
 * gathers an event's messages in a local list and publishes them together at the end, while the
 * state kept in the tree carries the open gesture from one event to the next. A press copies the
 * parameter and the sink into that state, and later moves and the release work from the copy.
 * Plain drags map the pointer straight to a value; fine drags add up small steps and leave an
 * offset behind when they finish.
 */
#include "ostrel/src/widgets/param_slider.hpp"

#include <algorithm>
#include <cmath>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"
#include "ui/clock.hpp"

namespace ostrel {

using dravik::ParamMessage;

namespace {

// Half the 12 px thumb, so the thumb stays inside the bounds at both 0 and 1.
constexpr float kTrackInset = 6.0f;
constexpr float kFine = 0.1f;
constexpr float kLabelRow = 15.0f;
constexpr ui::Color kThumbLight = ui::Color::rgb8(164, 170, 177);
constexpr ui::Color kThumbDark = ui::Color::rgb8(128, 134, 142);

// 0..1; a value that is not a number counts as 0.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// At least 1, because both the pointer mapping and the fine drag divide by it; a slider 12 px wide
// or less would otherwise give zero or a negative width.
float track_width(const ui::Rect& b) { return std::max(b.width - 2.0f * kTrackInset, 1.0f); }

}  // namespace

ParamSliderState::~ParamSliderState() {
  // No shell is at hand here, so the End goes through the sink. The parameter is dereferenced, so
  // it must still be alive when the state is destroyed. A gesture already closed by end_drag has
  // cleared `dragging` and sends nothing more.
  if (dragging && param && end_when_gone) end_when_gone({dravik::ParamGesture::End, 0.0f, host::ParamHandle(*param)});
}

float ParamSlider::track_fraction(const ui::Rect& b, float x) {
  // With bounds at x = 10 and width 212 the track is 200 px from 16, so a pointer at 66 gives
  // 0.25.
  return clamp01((x - (b.x + kTrackInset)) / track_width(b));
}

ui::LayoutNode ParamSlider::layout(ui::Tree&, const ui::Limits& limits) {
  const float w = limits.resolve(width_, ui::Length::shrink(), {0.0f, 0.0f}).width;
  // Only a fixed length is taken as it is; another kind falls back to the default height for the
  // label setting. The limit's maximum then caps either one.
  float h = height_.kind() == ui::Length::Kind::Fixed ? height_.value() : label_ ? 31.0f : 12.0f;
  h = std::min(h, limits.max.height);
  return ui::LayoutNode({w, h});
}

// --- Events --------------------------------------------------------------------------------------

void ParamSlider::end_drag(ParamSliderState& st, Messages& out) const {
  // Sends an End only while a gesture is open, so calling this with nothing open is harmless; the
  // press and the disabled branch both rely on that.
  if (st.dragging && st.param) drag_end(out, host::ParamHandle(*st.param));
  st.drag.end();
  st.offset = 0.0f;
  st.dragging = false;
}

void ParamSlider::leave_fine(ParamSliderState& st, float u) {
  // Without an active fine drag the offset must stay as it is; recomputing it on each plain move
  // would pin the value to the old fine_value.
  if (!st.drag.dragging()) return;
  st.drag.end();
  // With the fine value at 0.30 and the pointer at 0.70 the offset becomes -0.40, so moving on to
  // 0.75 gives 0.35 instead of a jump.
  st.offset = st.fine_value - u;
}

// Begin goes out before a Set can. A plain press then sets the value under the pointer, while a
// Shift press leaves the value alone until the first move.
void ParamSlider::drag_press(ParamSliderState& st, Messages& out, ui::Point p, float u, bool shift, bool lock) const {
  st.param = param_;
  st.end_when_gone = end_when_gone_;
  drag_begin(out, host::ParamHandle(*param_));
  st.dragging = true;
  st.offset = 0.0f;
  st.drag.end();
  if (shift) {
    st.drag.begin(p.x, p.y, lock);
    // Starts from the value without modulation, so a modulated reading isn't written back as the
    // parameter's own value.
    st.fine_value = param_->unmodulated_normalized();
    return;
  }
  publish_set_float(out, *param_, u);
}

void ParamSlider::drag_move(ParamSliderState& st, Messages& out, ui::Point p, float u, bool shift, bool lock,
                            float t_w) const {
  float v;
  if (shift) {
    // Shift went down in the middle of a plain drag: the fine drag starts here, from the value the
    // parameter has now.
    if (!st.drag.dragging()) {
      st.drag.begin(p.x, p.y, lock);
      st.fine_value = st.param->unmodulated_normalized();
    }
    const ui::Vector d = st.drag.delta(p.x, p.y);
    // Steps add up in fine_value: 20 px on a 200 px track adds 0.1 × 20 / 200 = 0.01. Clamping the
    // sum itself means that turning back at an end takes effect at once.
    st.fine_value = clamp01(st.fine_value + kFine * d.x / t_w);
    v = st.fine_value;
  } else {
    leave_fine(st, u);
    v = clamp01(u + st.offset);
  }
  publish_set_float(out, *st.param, v);
}

void ParamSlider::on_press(ParamSliderState& st, Messages& out, const ui::Rect& b, ui::Point p, bool mouse,
                           ui::ShellBase& shell) const {
  // A press while a gesture is still open (its release never reached the slider) closes it first,
  // so that no Begin is left without its End.
  end_drag(st, out);
  const ui::Click click(p, ui::MouseButton::Left, ui::clock::now(), st.last_click);
  st.last_click = click;
  // A reset leaves `dragging` false, so moves up to the release change nothing and the release
  // sends no End of its own.
  if (st.modifiers.ctrl || click.kind() == ui::Click::Kind::Double) {
    reset_float_to_default(out, *param_);
  } else {
    // Only the mouse asks for the pointer lock; a finger passes false.
    drag_press(st, out, p, track_fraction(b, p.x), st.modifiers.shift, mouse);
  }
  shell.request_redraw();
  shell.capture_event();
}

void ParamSlider::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                           ui::Shell<ParamMessage>& shell, const ui::Rect&) {
  ParamSliderState& st = tree.state_as<ParamSliderState>();
  const ui::Rect b = layout.bounds();
  const ui::Point pointer = cursor.position().value_or(ui::Point{0.0f, 0.0f});
  Messages out;
  auto set_hovered = [&](bool over) {
    if (st.hovered == over) return;
    st.hovered = over;
    shell.request_redraw();
  };
  auto move = [&](ui::Point p, bool over, bool mouse) {
    set_hovered(over);
    // Tests the open gesture and not the bounds, so a drag goes on when the pointer leaves the
    // slider.
    if (!st.dragging || !st.param) return;
    drag_move(st, out, p, track_fraction(b, p.x), st.modifiers.shift, mouse, track_width(b));
    shell.request_redraw();
    shell.capture_event();
  };
  auto release = [&](bool over) {
    if (!st.dragging) return;
    end_drag(st, out);
    st.hovered = over;
    shell.request_redraw();
    shell.capture_event();
  };

  if (disabled_) {
    // Runs for whatever event arrives first after disabling, so an open gesture is closed without
    // waiting for its release.
    end_drag(st, out);
    set_hovered(false);
  } else if (const auto* m = ui::event_as<ui::keyboard::ModifiersChanged>(event)) {
    st.modifiers = m->modifiers;
    // Letting go of Shift fixes the offset at once, even before the pointer moves again.
    leave_fine_unless(st, track_fraction(b, pointer.x), st.modifiers.shift);
  } else if (const auto* p = ui::event_as<ui::mouse::ButtonPressed>(event)) {
    if (p->button == ui::MouseButton::Left && cursor.is_over(b)) on_press(st, out, b, pointer, true, shell);
  } else if (const auto* f = ui::event_as<ui::touch::FingerPressed>(event)) {
    if (b.contains(f->position)) on_press(st, out, b, f->position, false, shell);
  } else if (const auto* mv = ui::event_as<ui::mouse::CursorMoved>(event)) {
    move(mv->position, cursor.is_over(b), true);
  } else if (const auto* fm = ui::event_as<ui::touch::FingerMoved>(event)) {
    move(fm->position, b.contains(fm->position), false);
  } else if (const auto* r = ui::event_as<ui::mouse::ButtonReleased>(event)) {
    if (r->button == ui::MouseButton::Left) release(cursor.is_over(b));
  } else if (const auto* fl = ui::event_as<ui::touch::FingerLifted>(event)) {
    release(b.contains(fl->position));
  } else if (const auto* lost = ui::event_as<ui::touch::FingerLost>(event)) {
    release(b.contains(lost->position));
  }
  // The branches above only append to the list, so the messages go out in the order they were
  // made, as with a press's Begin and Set.
  publish_all(shell, out);
}

ui::MouseInteraction ParamSlider::mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                                    const ui::Rect&) const {
  if (disabled_) return ui::MouseInteraction::Inherit;
  const ParamSliderState& st = tree.state_as<ParamSliderState>();
  // Must come before the dragging test, since a locked drag is also an open gesture and would show
  // the pointer again.
  if (st.drag.locked()) return ui::MouseInteraction::Hidden;
  if (st.dragging || cursor.is_over(layout.bounds())) return ui::MouseInteraction::Pointer;
  return ui::MouseInteraction::Inherit;
}

// --- Drawing -------------------------------------------------------------------------------------

void ParamSlider::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout,
                       ui::Cursor cursor, const ui::Rect& viewport) const {
  const ParamSliderState& st = tree.state_as<ParamSliderState>();
  const ui::Rect b = layout.bounds();
  const float x = b.x, y = b.y, w = b.width, h = b.height;
  const float t_w = track_width(b);
  // The thumb follows normalized(), while fine drags start from the unmodulated value, so the two
  // can differ under modulation.
  const float v = clamp01(param_->normalized());
  const bool dragging = st.dragging && !disabled_;

  const ui::Color fill = disabled_ ? MUTED_GREY : colour_;
  const ui::Color label_colour = disabled_ ? HINT_GREY : TEXT_DIM;
  const ui::Color value_colour = disabled_ ? HINT_GREY : dragging ? colour_ : TEXT;
  const float o = disabled_ ? 0.4f : 1.0f;

  if (label_) {
    ui::TextRun run;
    run.content = *label_;
    run.font = font_;
    run.size = text_size_;
    run.line_height = 1.3f;
    run.bounds = {w, kLabelRow};
    run.align_x = ui::HAlign::Left;
    run.align_y = ui::VAlign::Center;
    run.wrapping = ui::Wrapping::None;
    r.fill_text(run, {x, y + kLabelRow / 2.0f}, label_colour, viewport);
    const std::string value_text = host::param_value_text(host::ParamHandle(*param_));
    run.content = value_text;
    run.font = ui::Font::with_family("Geist Mono");
    run.align_x = ui::HAlign::Right;
    r.fill_text(run, {x + w, y + kLabelRow / 2.0f}, value_colour, viewport);
  }

  draw_raised_panel(r, {x + 3.0f, y + h - 9.0f, t_w + 6.0f, 6.0f}, 3.0f, o);
  const float f = x + kTrackInset + v * t_w;
  const float s = bipolar_ ? x + kTrackInset + t_w / 2.0f : x + kTrackInset;
  // The min lets the fill run left of its start: bipolar at 0.25 on a 200 px track from 6 spans 54
  // to 108. At the start value a 4 px stub remains.
  fill_rounded_rect(r, {std::min(s, f) - 2.0f, y + h - 8.0f, std::abs(f - s) + 4.0f, 4.0f}, 2.0f, fill);

  // Reads the cursor directly; the stored hover flag serves to request the redraw when it changes.
  const float k = !disabled_ && (cursor.is_over(b) || st.dragging) ? 0.08f : 0.0f;
  const ui::Rect thumb{f - 6.0f, y + h - 12.0f, 12.0f, 12.0f};
  draw_gradient_pill(r, thumb, 6.0f, lerp_color(kThumbLight, ui::Color::kWhite, k),
                     lerp_color(kThumbDark, ui::Color::kWhite, k), o);
  if (dragging)
    r.fill_quad(ui::Quad(thumb, ui::Border{colour_.with_alpha(0.6f), 1.0f, ui::Radius(6.0f)}, {}, false),
                ui::Color::kTransparent);
}

}  // namespace ostrel
