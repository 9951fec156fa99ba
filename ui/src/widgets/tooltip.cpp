/*
 * Computes the top left corner of a tooltip from its target or the cursor, then pushes it back
 * into the viewport.
 */
#include "ui/widgets/tooltip.hpp"

#include <algorithm>

namespace ui {

Point tooltip_origin(TooltipPosition pos, const Rect& c, Size tip, float gap, std::optional<Point> cursor,
                     const Rect& vp) {
  Point p;
  switch (pos) {
    case TooltipPosition::Top: p = {c.center().x - tip.width / 2, c.y - gap - tip.height}; break;
    case TooltipPosition::Bottom: p = {c.center().x - tip.width / 2, c.bottom() + gap}; break;
    case TooltipPosition::Left: p = {c.x - gap - tip.width, c.center().y - tip.height / 2}; break;
    case TooltipPosition::Right: p = {c.right() + gap, c.center().y - tip.height / 2}; break;
    case TooltipPosition::FollowCursor: {
      // Without a cursor position the tip sits over the target's center.
      Point at = cursor.value_or(c.center());
      p = {at.x - tip.width / 2, at.y - gap - tip.height};
      break;
    }
  }
  // Kept inside the window.
  p.x = std::max(vp.x, std::min(p.x, vp.right() - tip.width));
  // The lower bound is applied last, so a tip too tall for the viewport keeps its top visible:
  // height 120 in 0 to 100 gives min(p.y, -20), then 0.
  p.y = std::max(vp.y, std::min(p.y, vp.bottom() - tip.height));
  return p;
}

}  // namespace ui
