/*
 * Draws a rotor seen from above with two mirrored handles, and lets either handle set distance and
 * spread together. rotary_frame fits the figure into the bounds, rotary_handles maps the values to
 * screen points in that frame, and rotary_drag_values maps a pointer back to values. draw and
 * on_event both get their frame from frame_of, which returns the one stored in RotaryPadState
 * during a drag and a freshly fitted one otherwise. A press stores the frame, a release drops it,
 * and the state's destructor sends the Ends of a drag still open.
 */
#include "ostrel/src/widgets/rotary_pad.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"

namespace ostrel {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
// Radii of the horn and drum rings, and how far the figure reaches left of the rotor's centre,
// in units of distance.
constexpr float kHornRadius = 0.15f;
constexpr float kDrumRadius = 0.05f;
constexpr float kReachBehind = 0.38f;
// The line stands 0.12 units inside the figure's left limit of 0.38, the same margin rotary_frame
// adds on the other sides.
constexpr float kBackLine = 0.26f;

// The clamp affects only the picture: distances outside 0.4 to 2 are drawn at the limit, while the
// parameter keeps its value.
float drawn_distance(float distance) { return std::clamp(distance, 0.4f, 2.0f); }
// The spread is the full angle between the handles, so each stands half of it off the axis: 90
// degrees gives pi / 4.
float half_angle(float spread_degrees) { return std::clamp(spread_degrees, 0.0f, 180.0f) / 2.0f * kPi / 180.0f; }

}  // namespace

RotaryFrame rotary_frame(const ui::Rect& bounds, float distance, float spread_degrees) {
  const float iw = std::max(bounds.width - 16.0f, 1.0f), ih = std::max(bounds.height - 16.0f, 1.0f);
  const float d = drawn_distance(distance);
  const float ex = std::max(d, kHornRadius) + 0.12f;
  const float ey = std::max(d * std::sin(half_angle(spread_degrees)), kHornRadius) + 0.12f;
  // The tighter direction sets the scale. Bounds of 316 by 216 with distance 1 and spread 90 leave
  // 300 by 200; the width allows 300 / 1.5 = 200 px per unit, the height 200 / 1.654 = 121, so 121
  // is used.
  const float scale = std::min(iw / (ex + kReachBehind), ih / (2.0f * ey));
  // The figure reaches further right than left, so the rotor's centre is moved left by half the
  // difference to centre the whole figure.
  return {bounds.x + 8.0f + iw / 2.0f - scale * (ex - kReachBehind) / 2.0f, bounds.y + 8.0f + ih / 2.0f, scale, ey};
}

std::array<ui::Point, 2> rotary_handles(const RotaryFrame& frame, float distance, float spread_degrees) {
  const float d = drawn_distance(distance) * frame.scale;
  const float a = half_angle(spread_degrees);
  const float x = frame.cx + d * std::cos(a), dy = d * std::sin(a);
  // Index 0 is the lower handle on screen. At spread 0 both points coincide, and the hit test then
  // picks index 0.
  return {ui::Point{x, frame.cy + dy}, ui::Point{x, frame.cy - dy}};
}

RotaryDrag rotary_drag_values(const RotaryFrame& frame, ui::Point p) {
  const float u = (p.x - frame.cx) / frame.scale, v = (p.y - frame.cy) / frame.scale;
  // The absolute value makes both handles give the same spread. A pointer one unit right and one
  // unit down gives 90 degrees and distance 1.41; one left of the rotor's centre gives more than
  // 180 before the clamp.
  const float degrees = 2.0f * std::atan2(std::fabs(v), u) * 180.0f / kPi;
  return {std::sqrt(u * u + v * v), std::clamp(degrees, 0.0f, 180.0f)};
}

RotaryPadState::~RotaryPadState() {
  if (!drag.dragging || !end_when_gone) return;
  // One press begins a gesture on both parameters, so both need an End.
  for (host::FloatParam* p : dragged)
    if (p) end_when_gone({dravik::ParamGesture::End, 0.0f, host::ParamHandle(*p)});
}

RotaryFrame RotaryPad::frame_of(const RotaryPadState& st, const ui::Rect& bounds) const {
  // The fit depends on the very values a drag changes. Without the stored frame the scale would
  // shift under the pointer and feed back into the next value.
  return st.frozen ? *st.frozen : rotary_frame(bounds, distance, spread);
}

ui::LayoutNode RotaryPad::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width, height, {0, 0}));
}

void RotaryPad::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                     const ui::Rect&) const {
  const auto& st = tree.state_as<RotaryPadState>();
  const ui::Rect bounds = layout.bounds();
  const RotaryFrame f = frame_of(st, bounds);
  const float cx = f.cx, cy = f.cy, s = f.scale;
  draw_display_well(r, bounds);
  fill_rect(r, {cx - kBackLine * s - 0.5f, cy - f.half_height * s, 1.0f, 2.0f * f.half_height * s}, DISPLAY_FAINT);

  // The handles use the current values even in a stored frame, so they move during a drag while
  // the rings and the back line stay still.
  const auto handles = rotary_handles(f, distance, spread);
  const std::optional<size_t> active = active_handle(st.drag);
  for (size_t i = 0; i < handles.size(); ++i) {
    const ui::Point h = handles[i];
    stroke_line(r, cx, cy, h.x, h.y, 1.0f, colour.with_alpha(0.25f));
    // An empty optional equals no index, so without an active handle neither ring is drawn.
    if (active == i) stroke_arc(r, h.x, h.y, 9.0f, 0.0f, kTwoPi, 1.5f, colour.with_alpha(0.6f));
    fill_circle(r, h.x, h.y, kHandleRadius, colour);
  }

  stroke_ring(r, 0, 48, cx, cy, kHornRadius * s, 1.5f, colour.with_alpha(0.8f));
  stroke_ring(r, 0, 48, cx, cy, kDrumRadius * s, 1.5f, colour.with_alpha(0.5f));
  if (rotor_phases) {
    const auto pointer = [&](float phase, float radius, float line_width, ui::Color c) {
      // Phases are counted in turns: 0 points right and 0.25 points down, as y grows downwards.
      const float a = phase * kTwoPi;
      const float x = cx + std::cos(a) * radius * s, y = cy + std::sin(a) * radius * s;
      stroke_line(r, cx, cy, x, y, line_width, c);
      fill_circle(r, x, y, 3.0f, c);
    };
    pointer(rotor_phases->first, kHornRadius, 2.5f, colour);
    pointer(rotor_phases->second, kDrumRadius, 2.0f, colour.with_alpha(0.7f));
  }
  fill_circle(r, cx, cy, 2.0f, colour);
}

void RotaryPad::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                         ui::Shell<dravik::ParamMessage>& shell, const ui::Rect&) {
  auto& st = tree.state_as<RotaryPadState>();
  const ui::Rect bounds = layout.bounds();
  const RotaryFrame f = frame_of(st, bounds);
  const auto handles = rotary_handles(f, distance, spread);
  const auto ev = handle_drag_event(st.drag, event, cursor, bounds, handles);
  if (!ev) return;
  ParamMessages out;
  // Either handle moves both parameters, so the list is the same whatever the event's index.
  host::FloatParam* const params[] = {distance_param, spread_param};
  publish_handle_gestures(out, *ev, params);
  switch (ev->kind) {
    case HandleEvent::Kind::Press:
      // This is the frame the hit test has just used, so the first drag step starts from the
      // picture the user pressed on.
      st.frozen = f;
      st.dragged = {distance_param, spread_param};
      st.end_when_gone = end_when_gone;
      break;
    // From here the frame is fitted to the new values again, so the figure may change scale on the
    // next draw.
    case HandleEvent::Kind::Release: st.frozen.reset(); break;
    case HandleEvent::Kind::Drag: {
      const RotaryDrag v = rotary_drag_values(f, ev->position);
      publish_set_float(out, *distance_param, host::float_range_normalize(distance_param->range(), v.distance));
      publish_set_float(out, *spread_param, host::float_range_normalize(spread_param->range(), v.spread_degrees));
      break;
    }
    // A double click opens no drag, so there is no frame to store or drop.
    case HandleEvent::Kind::DoubleClick:
    case HandleEvent::Kind::HoverChange: break;
  }
  publish_all(shell, out);
  respond_to_handle_event(shell, *ev);
}

ui::MouseInteraction RotaryPad::mouse_interaction(const ui::Tree& tree, ui::Layout, ui::Cursor,
                                                  const ui::Rect&) const {
  return handle_cursor(tree.state_as<RotaryPadState>().drag);
}

}  // namespace ostrel
