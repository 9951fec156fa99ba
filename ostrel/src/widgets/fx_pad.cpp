/*
 * Turns mouse events on a square pad into parameter gestures and paints the pad from the
 * parameters' current values. Each press, move, release or wheel event collects its messages in
 * one local list, which is published in order at the end of the branch. What must outlast a single
 * event, such as the open drag, the hover flag and the modifiers, lives in the tree's state, which
 * drawing and the cursor shape read too. Hit testing and painting share one area calculation, so
 * the puck lands under the pointer. A Begin must come before its values, and its End after them.
 */
#include "ostrel/src/widgets/fx_pad.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/widgets/display_common.hpp"
#include "ui/clock.hpp"

namespace ostrel {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// The line from the home ring to a modulated puck.
constexpr ui::Color kModulationLine = ui::Color::rgb8(203, 99, 182, 0.7f);
// Fine mode moves a tenth of the pointer's way; the wheel a little per line.
constexpr float kFine = 0.1f;
constexpr float kWheelStep = 0.03f;
constexpr float kPixelsPerLine = 40.0f;

// The NaN test comes first because std::clamp would hand a NaN straight back; infinities clamp to
// the nearer end.
float unit_value(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Counts UTF-8 code points rather than bytes, so a two-byte letter such as é widens the readout
// box by one character, not two.
size_t character_count(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // not a UTF-8 continuation byte
  }));
}

std::string value_text(host::FloatParam& param, float normalized) {
  return host::param_normalized_to_text(host::ParamHandle(param), normalized, true);
}

}  // namespace

// Sends Ends only while a drag is still open. A release clears the dragging flag, so a drag that
// finished normally is not ended a second time here.
FxPadState::~FxPadState() {
  if (!dragging || !end_when_gone) return;
  for (host::FloatParam* p : {drag_x, drag_y})
    if (p) end_when_gone({dravik::ParamGesture::End, 0.0f, host::ParamHandle(*p)});
}

// The floor of 1 keeps the divisions by width and height defined on a widget of 32 px or less. A
// 280 px pad gives an area of 248 px.
FxPadArea fx_pad_area(const ui::Rect& bounds) {
  return {bounds.x + 16.0f, bounds.y + 16.0f, std::max(bounds.width - 32.0f, 1.0f),
          std::max(bounds.height - 32.0f, 1.0f)};
}

// Inverse of the area's at(), with v flipped because screen y grows downwards. On a 280 px pad at
// the origin, the point (78, 78) gives u = 62 / 248 = 0.25 and v = 1 − 0.25 = 0.75.
std::pair<float, float> fx_pad_values_at(const FxPadArea& area, ui::Point p) {
  return {unit_value((p.x - area.left) / area.width), unit_value(1.0f - (p.y - area.top) / area.height)};
}

std::string fx_pad_readout_line(std::string_view label, host::FloatParam& param, float normalized) {
  std::string line(label);
  line += "  ";
  line += value_text(param, normalized);
  return line;
}

ui::Rect fx_pad_readout_box(const ui::Rect& bounds, ui::Point p, size_t characters) {
  // Takes 0.6 of the 11 px font size as each character's advance, plus 8 px of padding on both
  // sides: 20 characters make 148 px. The font size and the padding must match the text drawing in
  // draw().
  const float bw = static_cast<float>(characters) * 11.0f * 0.6f + 16.0f;
  float bx = p.x + 18.0f;
  // With a 148 px box in a 280 px pad at x = 0 and the puck at 200, the right edge would be 366,
  // past 276, so the box starts at 200 − 18 − 148 = 34.
  if (bounds.x + bounds.width - 4.0f < p.x + 18.0f + bw) bx = p.x - 18.0f - bw;
  bx = std::max(bx, bounds.x + 4.0f);
  float by = p.y - 54.0f;
  if (by < bounds.y + 4.0f) by = p.y + 16.0f;
  return {bx, by, bw, 42.0f};
}

float FxPad::shown_x() const { return x_shown.value_or(x_target->unmodulated_normalized()); }
float FxPad::shown_y() const { return y_shown.value_or(y_target->unmodulated_normalized()); }

std::array<std::string, 2> FxPad::readout_lines() const {
  return {fx_pad_readout_line(x_label, *x_target, shown_x()), fx_pad_readout_line(y_label, *y_target, shown_y())};
}

ui::LayoutNode FxPad::layout(ui::Tree&, const ui::Limits& limits) {
  const ui::Size resolved = limits.resolve(width, height, {0, 0});
  const float side = std::min(resolved.width, resolved.height);
  return ui::LayoutNode(ui::Size{side, side});
}

void FxPad::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                 const ui::Rect&) const {
  const auto& st = tree.state_as<FxPadState>();
  const ui::Rect bounds = layout.bounds();
  const FxPadArea a = fx_pad_area(bounds);
  draw_display_well(r, bounds);
  for (const float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    const ui::Color c = f == 0.5f ? DISPLAY_GRID_STRONG : DISPLAY_GRID;
    fill_vline(r, a.left + f * a.width, a.top, a.height, c);
    fill_hline(r, a.left, a.top + f * a.height, a.width, c);
  }

  const float sx = shown_x(), sy = shown_y();
  const float ux = x_target->unmodulated_normalized(), uy = y_target->unmodulated_normalized();
  const ui::Point p = a.at(sx, sy);
  const bool dragging = st.dragging;
  const bool active = dragging || st.hovered;
  draw_puck_halo(r, a.rect(), p.x, p.y, dragging, colour);
  const ui::Color guide = colour.with_alpha(0.45f);
  // The two guides run from the puck to the left and bottom edges, so their lengths show the x and
  // y values.
  fill_rect(r, {a.left, p.y - 0.5f, p.x - a.left, 1.0f}, guide);
  fill_rect(r, {p.x - 0.5f, p.y, 1.0f, a.bottom() - p.y}, guide);
  // A difference of 0.002 is about half a pixel on a 248 px area, so smaller ones draw no line.
  // The line is painted before the puck, which covers its end.
  if (std::fabs(sx - ux) > 0.002f || std::fabs(sy - uy) > 0.002f) {
    const ui::Point home = a.at(ux, uy);
    stroke_line(r, home.x, home.y, p.x, p.y, 1.5f, kModulationLine);
    stroke_arc(r, home.x, home.y, 5.0f, 0.0f, kTwoPi, 1.5f, DISPLAY_NEUTRAL);
  }
  if (active) stroke_arc(r, p.x, p.y, 13.5f, 0.0f, kTwoPi, 1.5f, colour.with_alpha(dragging ? 0.85f : 0.5f));
  fill_circle(r, p.x, p.y, dragging ? 7.5f : 6.0f, colour);

  const float label_y = bounds.y + bounds.height - 8.0f;
  draw_display_label(r, value_text(*x_target, 0.0f), a.left, label_y, ui::HAlign::Left, DISPLAY_LABEL, bounds);
  draw_display_label(r, value_text(*x_target, 1.0f), a.left + a.width, label_y, ui::HAlign::Right, DISPLAY_LABEL,
                     bounds);
  draw_display_label(r, value_text(*y_target, 1.0f), bounds.x + 4.0f, a.top + 6.0f, ui::HAlign::Left, DISPLAY_LABEL,
                     bounds);
  draw_display_label(r, value_text(*y_target, 0.0f), bounds.x + 4.0f, a.bottom() - 6.0f, ui::HAlign::Left,
                     DISPLAY_LABEL, bounds);

  if (!active) return;
  const std::array<std::string, 2> lines = readout_lines();
  const ui::Rect box = fx_pad_readout_box(bounds, p, std::max(character_count(lines[0]), character_count(lines[1])));
  fill_rounded_rect(r, box, 6.0f, DISPLAY_GRID.with_alpha(0.96f));
  static const ui::Font kMonoMedium = ui::Font::with_family("Geist Mono", ui::Weight::Medium);
  // A clip far larger than any window, so the readout text is not cut where its box reaches past
  // the pad.
  const ui::Rect no_clip{-1e9f, -1e9f, 2e9f, 2e9f};
  for (int i = 0; i < 2; ++i) {
    draw_text(r, lines[i], kMonoMedium, 11.0f, box.x + 8.0f, box.y + 13.0f + 16.0f * static_cast<float>(i),
              ui::HAlign::Left, TEXT, no_clip);
  }
}

void FxPad::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                     ui::Shell<dravik::ParamMessage>& shell, const ui::Rect&) {
  auto& st = tree.state_as<FxPadState>();
  const ui::Rect bounds = layout.bounds();
  const bool over = cursor.is_over(bounds);
  // Runs ahead of every early return below, so hover stays current whatever the event is, and a
  // redraw is requested only when it changes.
  if (over != st.hovered) {
    st.hovered = over;
    shell.request_redraw();
  }
  const FxPadArea area = fx_pad_area(bounds);
  ParamMessages out;

  // Modifiers are remembered here for the press and move branches to read. The event is not
  // captured.
  if (const auto* changed = ui::event_as<ui::keyboard::ModifiersChanged>(event)) {
    st.modifiers = changed->modifiers;
    return;
  }

  if (const auto* pressed = ui::event_as<ui::mouse::ButtonPressed>(event)) {
    const std::optional<ui::Point> p = cursor.position();
    // A press while a drag is open (its release never reached the pad) starts nothing: the open
    // drag goes on and its release ends it, so each Begin keeps exactly one End.
    if (pressed->button != ui::MouseButton::Left || !over || !p || st.dragging) return;
    const ui::Click click(*p, ui::MouseButton::Left, ui::clock::now(), st.last_click);
    st.last_click = click;
    // A double click opens no drag, so the release that follows it finds dragging false and does
    // nothing.
    if (click.kind() == ui::Click::Kind::Double) {
      reset_float_to_default(out, *x_target);
      reset_float_to_default(out, *y_target);
    } else {
      drag_begin(out, *x_target);
      drag_begin(out, *y_target);
      std::pair<float, float> v{x_target->unmodulated_normalized(), y_target->unmodulated_normalized()};
      // With Shift held the press opens the gestures but leaves the puck where it is; the drag
      // then starts from the unmodulated values.
      if (!st.modifiers.shift) {
        v = fx_pad_values_at(area, *p);
        publish_set_float(out, *x_target, v.first);
        publish_set_float(out, *y_target, v.second);
      }
      st.dragging = true;
      st.last_pointer = *p;
      st.value_x = v.first;
      st.value_y = v.second;
      st.drag_x = x_target;
      st.drag_y = y_target;
      st.end_when_gone = end_when_gone;
    }
    publish_all(shell, out);
    shell.capture_event();
    shell.request_redraw();
    return;
  }

  if (const auto* moved = ui::event_as<ui::mouse::CursorMoved>(event)) {
    if (!st.dragging) return;
    const ui::Point q = moved->position;
    if (st.modifiers.shift) {
      // On a 248 px area, 62 px to the right adds 62 / 248 × 0.1 = 0.025. The sum is clamped at
      // every move, so travel beyond an end is dropped and turning back takes effect at once.
      const float dx = (q.x - st.last_pointer.x) / area.width * kFine;
      const float dy = (q.y - st.last_pointer.y) / area.height * kFine;
      st.value_x = unit_value(st.value_x + dx);
      st.value_y = unit_value(st.value_y - dy);
    } else {
      std::tie(st.value_x, st.value_y) = fx_pad_values_at(area, q);
    }
    // Updated in both modes, so pressing Shift in mid-drag continues from the current pointer
    // without a jump.
    st.last_pointer = q;
    publish_set_float(out, *st.drag_x, st.value_x);
    publish_set_float(out, *st.drag_y, st.value_y);
    publish_all(shell, out);
    shell.capture_event();
    shell.request_redraw();
    return;
  }

  if (const auto* released = ui::event_as<ui::mouse::ButtonReleased>(event)) {
    // The pointer's position is not tested, so a release outside the pad ends the drag too.
    if (released->button != ui::MouseButton::Left || !st.dragging) return;
    st.dragging = false;
    drag_end(out, *st.drag_x);
    drag_end(out, *st.drag_y);
    publish_all(shell, out);
    shell.capture_event();
    shell.request_redraw();
    return;
  }

  if (const auto* wheel = ui::event_as<ui::mouse::WheelScrolled>(event)) {
    if (!over || st.dragging || !mix) return;
    const float lines =
        wheel->delta.unit == ui::ScrollDelta::Unit::Lines ? wheel->delta.y : wheel->delta.y / kPixelsPerLine;
    // A NaN would pass through the clamp below and reach the parameter.
    if (!std::isfinite(lines)) return;
    // Each wheel event is a complete gesture of its own: 80 px counts as 2 lines and moves the mix
    // by 0.06. No redraw is requested, as the pad does not draw the mix.
    drag_begin(out, *mix);
    publish_set_float(out, *mix, std::clamp(mix->unmodulated_normalized() + kWheelStep * lines, 0.0f, 1.0f));
    drag_end(out, *mix);
    publish_all(shell, out);
    shell.capture_event();
  }
}

ui::MouseInteraction FxPad::mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                              const ui::Rect&) const {
  // Tested before the hover, so the grabbing cursor stays when a drag leaves the pad.
  if (tree.state_as<FxPadState>().dragging) return ui::MouseInteraction::Grabbing;
  if (cursor.is_over(layout.bounds())) return ui::MouseInteraction::Crosshair;
  return ui::MouseInteraction::Inherit;
}

}  // namespace ostrel
