/*
 * Draws a labelled pill for an on/off parameter and flips that parameter on a left press or a
 * touch inside it. The whole gesture is built and published within that one event, so nothing has
 * to be closed later and the stored pressed flag affects only the look. Layout and drawing take
 * their measures from the same form table, which keeps the dot and label in step with the measured
 * width.
 */
#include "ostrel/src/widgets/pill_toggle.hpp"

#include <cmath>
#include <vector>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"

namespace ostrel {

namespace {

// The two forms.
struct Form {
  float text_size;
  // Text start plus the space right of the label: 20 + 9 in the regular form, 16 + 7 in the
  // compact one.
  float added_width;
  // The regular form is laid out 1 px taller than its pill, which leaves room for the pill to sink
  // when lit.
  float layout_height;
  float pill_height;
  float radius;
  float dot_centre;  // from the left edge
  float dot_radius;
  float text_start;  // from the left edge
  bool sinks_when_lit;
};
constexpr Form kRegular{11.0f, 29.0f, 23.0f, 22.0f, 5.0f, 11.5f, 2.5f, 20.0f, true};
constexpr Form kCompact{10.5f, 23.0f, 18.0f, 18.0f, 4.0f, 9.0f, 2.0f, 16.0f, false};
constexpr float kHoverLift = 0.08f;
constexpr float kDisabledOpacity = 0.4f;

const Form& form_of(bool compact) { return compact ? kCompact : kRegular; }

}  // namespace

PillToggle::PillToggle(host::BoolParam& param, std::string_view label) : param_(&param), label_(label) {}

ui::Size PillToggle::measured_size() const {
  const Form& f = form_of(compact_);
  // "On" in the regular form gives 2 × 11 × 0.6 + 29 = 42.2, rounded up to 43; the compact form
  // gives 35.6, so 36.
  return {std::ceil(text_width_estimate(label_, f.text_size) + f.added_width), f.layout_height};
}

ui::Lengths PillToggle::size() const {
  const ui::Size s = measured_size();
  return {ui::Length::fixed(s.width), ui::Length::fixed(s.height)};
}

// The limits are ignored: the pill keeps its measured size even in a narrower space.
ui::LayoutNode PillToggle::layout(ui::Tree&, const ui::Limits&) { return ui::LayoutNode(measured_size()); }

void PillToggle::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                          ui::Shell<dravik::ParamMessage>& shell, const ui::Rect&) {
  PillToggleState& st = tree.state_as<PillToggleState>();
  if (disabled_) {
    if (st.hovered || st.pressed) {
      // Clears both flags, so a toggle disabled while held doesn't come back looking pressed or
      // hovered.
      st.hovered = st.pressed = false;
      shell.request_redraw();
    }
    return;
  }
  const ui::Rect b = layout.bounds();
  bool press = false;
  bool over = cursor.is_over(b);
  if (ui::event_as<ui::mouse::CursorMoved>(event)) {
    if (st.hovered != over) {
      st.hovered = over;
      shell.request_redraw();
    }
    return;
  }
  if (const auto* p = ui::event_as<ui::mouse::ButtonPressed>(event)) {
    press = p->button == ui::MouseButton::Left;
  } else if (const auto* f = ui::event_as<ui::touch::FingerPressed>(event)) {
    press = true;
    // A touch is tested at the finger's own position, not at the cursor's.
    over = b.contains(f->position);
  } else if (const auto* r = ui::event_as<ui::mouse::ButtonReleased>(event)) {
    // The bounds aren't checked, so a release outside the pill still ends the pressed look.
    if (r->button == ui::MouseButton::Left && st.pressed) {
      st.pressed = false;
      shell.request_redraw();
    }
    return;
  } else if (ui::event_as<ui::touch::FingerLifted>(event) || ui::event_as<ui::touch::FingerLost>(event)) {
    if (st.pressed) {
      st.pressed = false;
      shell.request_redraw();
    }
    return;
  }
  // Other buttons, presses elsewhere and unrelated events stop here without being captured.
  if (!press || !over) return;
  const host::ParamHandle h(*param_);
  // The new state is the opposite of what is shown, and exactly 0.5 counts as off.
  const bool next = !(param_->normalized() > 0.5f);
  std::vector<dravik::ParamMessage> out;
  drag_begin(out, h);
  // Compared with the unmodulated value: if modulation shows an off parameter as on, `next` is
  // off, which it already holds, so just Begin and End go out.
  if (next != param_->unmodulated_value()) out.push_back({dravik::ParamGesture::Set, next ? 1.0f : 0.0f, h});
  drag_end(out, h);
  publish_all(shell, out);
  st.pressed = true;
  shell.request_redraw();
  shell.capture_event();
}

ui::MouseInteraction PillToggle::mouse_interaction(const ui::Tree&, ui::Layout layout, ui::Cursor cursor,
                                                   const ui::Rect&) const {
  if (disabled_) return ui::MouseInteraction::Inherit;
  return cursor.is_over(layout.bounds()) ? ui::MouseInteraction::Pointer : ui::MouseInteraction::Inherit;
}

void PillToggle::draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle&, ui::Layout layout,
                      ui::Cursor, const ui::Rect& viewport) const {
  const PillToggleState& st = tree.state_as<PillToggleState>();
  const Form& f = form_of(compact_);
  const ui::Rect b = layout.bounds();
  const bool on = param_->normalized() > 0.5f;
  // A press that switches the parameter off keeps the lit cap until the release, while the dot
  // follows the parameter alone.
  const bool lit = on || st.pressed;
  const ui::Rect pill(b.x, b.y + (lit && f.sinks_when_lit ? 1.0f : 0.0f), b.width, f.pill_height);
  const float t = st.hovered && !disabled_ ? kHoverLift : 0.0f;
  const ui::Color c1 = lerp_color(RAISED_TOP, ui::Color::kWhite, t);
  const ui::Color c2 = lerp_color(RAISED_BOTTOM, ui::Color::kWhite, t);
  const float o = disabled_ ? kDisabledOpacity : 1.0f;
  if (lit)
    draw_lit_cap(renderer, pill, f.radius, c1, c2, o);
  else
    draw_gradient_pill(renderer, pill, f.radius, c1, c2, o);
  // Taken from the shifted pill, so dot and label sink together with it.
  const float mid = pill.y + f.pill_height / 2.0f;
  // The chosen colour's own alpha is scaled by the opacity, so a translucent colour stays
  // translucent when disabled.
  const ui::Color dot = on ? colour_.with_alpha(colour_.a * o) : MUTED_GREY.with_alpha(o);
  fill_circle(renderer, b.x + f.dot_centre, mid, f.dot_radius, dot);
  const ui::Color text = (on || st.hovered ? TEXT : TEXT_DIM).with_alpha(o);
  draw_text(renderer, label_, ui::Font::with_family("Geist"), f.text_size, b.x + f.text_start, mid, ui::HAlign::Left,
            text, viewport);
}

}  // namespace ostrel
