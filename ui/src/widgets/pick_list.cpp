/*
 * Places a menu below or above its field and finds the scroll offset that brings an item into
 * view.
 */
#include "ui/widgets/pick_list.hpp"

#include <algorithm>

namespace ui {

Rect menu_bounds(const Rect& field, float content_height, Size window) {
  float h = std::max(0.0f, content_height);
  float below = std::max(0.0f, window.height - field.bottom());
  float above = std::max(0.0f, field.y);
  if (h <= below) return Rect(field.x, field.bottom(), field.width, h);
  if (h <= above) return Rect(field.x, field.y - h, field.width, h);
  // Neither side fits, so the roomier one is filled: 80 below and 120 above cut a height of 200 to
  // 120.
  if (below >= above) return Rect(field.x, field.bottom(), field.width, below);
  return Rect(field.x, 0, field.width, above);
}

// With offset 100 and a view of 50, an item at 140 of height 20 gives 110, just enough to show its
// end.
float scroll_to_reveal(float offset, float top, float height, float view_height) {
  if (top < offset) return top;
  if (top + height > offset + view_height) return top + height - view_height;
  return offset;
}

}  // namespace ui
