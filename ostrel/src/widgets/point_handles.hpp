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
// A handle is hit within 10 px (the nearest wins, ties to the lower index); a press may take a
// handle from up to 10 px outside the display's bounds, hover lights a handle only inside them.
// A drag ends on the left button's release wherever the pointer is, also when the toolkit has
// no position for it (over an overlay or outside the window), so no gesture stays open.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ui/click.hpp"
#include "ui/event.hpp"
#include "ui/geometry.hpp"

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

}  // namespace ostrel
