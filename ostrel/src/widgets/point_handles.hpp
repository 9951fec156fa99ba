#pragma once
// Point handles: small circles on an effect display that stand for parameter values and are
// dragged with the left button (the delay, reverb, filter and rotary displays).
//
// The rule here knows nothing of parameters. A display keeps one `HandleDragState` in its tree
// state, rebuilds the list of its handle points from the current values before every call, and
// hands each toolkit event to `handle_drag_event`; the answer says what happened to which handle
// (by its index in the list), and the display publishes its gestures from it:
//
//   Press i          Begin for every parameter of handle i            capture, redraw
//   DoubleClick i    a reset (Begin, Set when needed, End) for each   capture, redraw
//   Drag i, p        Sets computed from p by the display              capture, redraw
//   Release i        End for every parameter of handle i              capture, redraw
//   HoverChange      nothing                                          redraw
//
// `publish_handle_gestures`, `respond_to_handle_event` and `draw_point_handle` give that table and
// the shared look (a disc of radius 5; the active one 6.5 inside a ring of radius 11) to every
// display, so a display writes only where its handles are and what a drag computes:
//
//   auto& st = tree.state_as<MyState>();
//   const std::array<ui::Point, 2> pts = my_handle_points(layout.bounds(), values);
//   const auto ev = handle_drag_event(st.drag, event, cursor, layout.bounds(), pts);
//   if (!ev) return;
//   ParamMessages out;
//   publish_handle_gestures(out, *ev, params_of_handle(ev->index));  // Begin / reset / End
//   if (ev->kind == HandleEvent::Kind::Drag) publish_set_float(out, ..., value_at(ev->position));
//   publish_all(shell, out);
//   respond_to_handle_event(shell, *ev);
//
// A handle is hit within 10 px (the nearest wins, ties to the lower index); a press may take a
// handle from up to 10 px outside the display's bounds, hover lights a handle only inside them.
// A drag ends on the left button's release wherever the pointer is, also when the toolkit has
// no position for it (over an overlay or outside the window), so no gesture stays open.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ui/click.hpp"
#include "ui/event.hpp"
#include "ui/geometry.hpp"
#include "ui/renderer.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// Distance within which a handle is hit, logical pixels.
inline constexpr float kHandleHitRadius = 10.0f;

struct HandleDragState {
  bool dragging = false;
  size_t drag_index = 0;  // meaningful while dragging
  bool hovered = false;   // the pointer rests on a handle inside the bounds, no drag in progress
  size_t hover_index = 0;  // meaningful while hovered
  std::optional<ui::Click> last_click;  // the last press that hit a handle, for click counting
};

struct HandleEvent {
  enum class Kind : uint8_t { Press, DoubleClick, Drag, Release, HoverChange };
  Kind kind = Kind::HoverChange;
  size_t index = 0;       // the handle; not used by HoverChange
  ui::Point position{};   // the pointer, for Drag
  friend bool operator==(const HandleEvent&, const HandleEvent&) = default;
};

// The handle under a press: the nearest one within the hit radius, the lower index among equal
// distances; none when no handle is that close (a distance that is not a number never counts).
std::optional<size_t> pick_handle(std::span<const ui::Point> points, ui::Point position);

// The same rule continued over `remaining`, the points after `first_index`, whose distance
// `first_distance` is the best so far. Returns the winner's index in the full list.
size_t nearest_handle(std::span<const ui::Point> remaining, size_t first_index, float first_distance,
                      ui::Point position);

// One toolkit event through the rule; `cursor` is the pointer as the toolkit gives it to the
// display (its position is used, never one carried by the event), `bounds` the display's layout
// bounds and `points` its handles. Updates `state`.
std::optional<HandleEvent> handle_drag_event(HandleDragState& state, const ui::Event& event,
                                             const ui::Cursor& cursor, const ui::Rect& bounds,
                                             std::span<const ui::Point> points);

// The handle drawn large: the dragged one while dragging, else the hovered one.
std::optional<size_t> active_handle(const HandleDragState& state);

// The cursor over a handle display: grabbing while dragging, grab while hovered, else none.
ui::MouseInteraction handle_cursor(const HandleDragState& state);

// The gestures common to every handle display, for the parameters of the event's handle in the
// handle's own order: Press → Begin each; DoubleClick → a reset of each (Begin, Set to the default
// when it differs, End); Release → End each. Drag and HoverChange publish nothing here: what a
// drag sets is the display's.
void publish_handle_gestures(ParamMessages& out, const HandleEvent& event,
                             std::span<host::FloatParam* const> params);

// Captures every handle event but a hover change, and asks for a redraw for all of them.
void respond_to_handle_event(ui::ShellBase& shell, const HandleEvent& event);

// Radii of the shared handle look.
inline constexpr float kHandleRadius = 5.0f;
inline constexpr float kActiveHandleRadius = 6.5f;
inline constexpr float kHandleRingRadius = 11.0f;

// One handle: a disc of radius 5 in the colour, or, while active (dragged or hovered), a ring of
// radius 11 and width 1.5 in the colour at alpha 0.55 around a disc of radius 6.5.
void draw_point_handle(ui::Renderer& r, ui::Point centre, ui::Color colour, bool active);

}  // namespace ostrel
