/*
 * Limits a scroll offset to the content and turns an offset into the rail and scroller rectangles
 * of a vertical bar.
 */
#include "ui/widgets/scrollable.hpp"

#include <cmath>

namespace ui {

float clamp_scroll(float offset, float content_height, float visible_height) {
  float max_off = std::max(0.0f, content_height - visible_height);
  // NaN and both infinities go to the start, so even positive infinity does not mean the end.
  if (!std::isfinite(offset)) return 0;
  return std::max(0.0f, std::min(offset, max_off));
}

ScrollbarGeometry scrollbar_geometry(const Rect& b, float content_h, float offset, float width, float margin,
                                     float scroller_width) {
  ScrollbarGeometry g;
  if (!(content_h > b.height) || b.height <= 0) return g;
  g.visible = true;
  g.rail = Rect(b.right() - margin - width, b.y, width, b.height);
  float ratio = b.height / content_h;
  // At least 10 high, however long the content. A height of 100 with content 400 and offset 150
  // gives h 25, track 75 and a scroller 37.5 below the top.
  float h = std::max(10.0f, b.height * ratio);
  float track = b.height - h;
  float max_off = content_h - b.height;
  float y = b.y + (max_off > 0 ? offset / max_off * track : 0);
  float sw = std::min(scroller_width, width);
  g.scroller = Rect(g.rail.x + (width - sw) / 2, y, sw, h);
  return g;
}

}  // namespace ui
