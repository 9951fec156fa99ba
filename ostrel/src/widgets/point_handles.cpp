/*
 * Turns toolkit events into handle events for the displays and gives them a shared way to publish
 * and draw the result. handle_drag_event runs on each event: it finds the handle under the pointer
 * with pick_handle and nearest_handle, records drag and hover in the caller's HandleDragState, and
 * returns an event only when something changed. The caller passes that event to
 * publish_handle_gestures and respond_to_handle_event, while active_handle and handle_cursor read
 * the same state later for drawing and the cursor.
 */
#include "ostrel/src/widgets/point_handles.hpp"

#include <cmath>

#include <numbers>

#include "ostrel/src/draw.hpp"
#include "ui/clock.hpp"

namespace ostrel {
namespace {

float distance(ui::Point a, ui::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A NaN distance fails the comparison, so it never qualifies.
bool within_reach(float d) { return d <= kHandleHitRadius; }

}  // namespace

// The first point in reach seeds the search and nearest_handle tries to beat it with the points
// after it. With points at x = 0 and 12 and the pointer at 7, point 0 starts with distance 7 and
// point 1 wins with 5.
std::optional<size_t> pick_handle(std::span<const ui::Point> points, ui::Point position) {
  for (size_t i = 0; i < points.size(); ++i) {
    const float d = distance(points[i], position);
    if (within_reach(d)) return nearest_handle(points.subspan(i + 1), i, d, position);
  }
  return std::nullopt;
}

size_t nearest_handle(std::span<const ui::Point> remaining, size_t first_index, float first_distance,
                      ui::Point position) {
  size_t best = first_index;
  float best_distance = first_distance;
  for (size_t k = 0; k < remaining.size(); ++k) {
    const float d = distance(remaining[k], position);
    // Strictly smaller only: among equal distances the lower index stays.
    if (within_reach(d) && d < best_distance) {
      // Element 0 of `remaining` is point first_index + 1 of the full list, hence the offset.
      best = first_index + 1 + k;
      best_distance = d;
    }
  }
  return best;
}

std::optional<HandleEvent> handle_drag_event(HandleDragState& state, const ui::Event& event,
                                             const ui::Cursor& cursor, const ui::Rect& bounds,
                                             std::span<const ui::Point> points) {
  using Kind = HandleEvent::Kind;
  constexpr HandleEvent kHoverChange{Kind::HoverChange, 0, {}};
  // The release is taken before anything else, even without a pointer position, so that a drag
  // always ends and its gestures close.
  if (const auto* released = ui::event_as<ui::mouse::ButtonReleased>(event)) {
    if (released->button != ui::MouseButton::Left) return std::nullopt;
    const bool was_dragging = state.dragging;
    state.dragging = false;
    // The index comes from the state, not from a new hit test, so the End reaches the handle that
    // got the Begin even if the pointer is now far from it.
    if (was_dragging) return HandleEvent{Kind::Release, state.drag_index, {}};
    return std::nullopt;
  }

  const std::optional<ui::Point> pointer = cursor.position();
  if (!pointer) return std::nullopt;

  if (const auto* pressed = ui::event_as<ui::mouse::ButtonPressed>(event)) {
    // A second press while a drag is open (its release never reached us) starts nothing: the
    // open drag goes on and its release ends it, so each Begin keeps exactly one End.
    if (pressed->button != ui::MouseButton::Left || state.dragging) return std::nullopt;
    const std::optional<size_t> hit = pick_handle(points, *pointer);
    if (!hit) return std::nullopt;
    // The click is built from the previous one before that is overwritten, which lets it count as
    // a double click. Presses that miss return earlier and leave last_click alone.
    const ui::Click click(*pointer, ui::MouseButton::Left, ui::clock::now(), state.last_click);
    state.last_click = click;
    // No drag opens here: the reset carries its own Begin and End, so the release that follows
    // must find `dragging` false and return nothing.
    if (click.kind() == ui::Click::Kind::Double) return HandleEvent{Kind::DoubleClick, *hit, {}};
    state.dragging = true;
    state.drag_index = *hit;
    return HandleEvent{Kind::Press, *hit, {}};
  }

  if (!ui::event_as<ui::mouse::CursorMoved>(event)) return std::nullopt;
  // An open drag skips the hit test and the bounds, so the handle follows the pointer anywhere.
  // The hover fields keep their values from before the press until the first move after the
  // release.
  if (state.dragging) return HandleEvent{Kind::Drag, state.drag_index, *pointer};

  for (size_t f = 0; f < points.size(); ++f) {
    const float d = distance(points[f], *pointer);
    if (!within_reach(d)) continue;
    const size_t j = nearest_handle(points.subspan(f + 1), f, d, *pointer);
    const bool over = cursor.is_over(bounds);
    const bool was_hovered = state.hovered;
    const size_t old_index = state.hover_index;
    state.hovered = over;
    state.hover_index = j;
    // A handle in reach but outside the bounds counts as not hovered, so leaving the bounds is
    // reported once and further moves out there give nothing.
    if (!over) return was_hovered ? std::optional(kHoverChange) : std::nullopt;
    if (!was_hovered || old_index != j) return kHoverChange;
    return std::nullopt;
  }
  const bool was_hovered = state.hovered;
  state.hovered = false;
  return was_hovered ? std::optional(kHoverChange) : std::nullopt;
}

std::optional<size_t> active_handle(const HandleDragState& state) {
  if (state.dragging) return state.drag_index;
  if (state.hovered) return state.hover_index;
  return std::nullopt;
}

ui::MouseInteraction handle_cursor(const HandleDragState& state) {
  if (state.dragging) return ui::MouseInteraction::Grabbing;
  if (state.hovered) return ui::MouseInteraction::Grab;
  return ui::MouseInteraction::Inherit;
}

void publish_handle_gestures(ParamMessages& out, const HandleEvent& event,
                             std::span<host::FloatParam* const> params) {
  // Each pointer is dereferenced for a press, a double click or a release, so none may be null.
  for (host::FloatParam* param : params) {
    switch (event.kind) {
      case HandleEvent::Kind::Press: drag_begin(out, *param); break;
      case HandleEvent::Kind::DoubleClick: reset_float_to_default(out, *param); break;
      case HandleEvent::Kind::Release: drag_end(out, *param); break;
      case HandleEvent::Kind::Drag:
      case HandleEvent::Kind::HoverChange: break;
    }
  }
}

void respond_to_handle_event(ui::ShellBase& shell, const HandleEvent& event) {
  if (event.kind != HandleEvent::Kind::HoverChange) shell.capture_event();
  shell.request_redraw();
}

void draw_point_handle(ui::Renderer& r, ui::Point centre, ui::Color colour, bool active) {
  if (active) {
    stroke_arc(r, centre.x, centre.y, kHandleRingRadius, 0.0f, 2.0f * std::numbers::pi_v<float>, 1.5f,
               colour.with_alpha(0.55f));
  }
  fill_circle(r, centre.x, centre.y, active ? kActiveHandleRadius : kHandleRadius, colour);
}

}  // namespace ostrel
