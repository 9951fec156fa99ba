/*
 * Drawing helpers shared by the effect displays: elapsed time for animation, small text lines,
 * curve thinning and the filling of many rectangles at once. Thinning runs once over the points
 * and keeps its state in a moving anchor and a range of slopes. Filling groups neighbouring
 * rectangles into runs and hands the renderer a single frame holding one path.
 */
#include "ostrel/src/widgets/display_common.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include "ostrel/src/draw.hpp"

namespace ostrel {

float seconds_since(ui::Instant start) {
  const ui::Duration d = ui::clock::now() - start;
  if (d.count() <= 0) return 0.0f;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

void draw_display_label(ui::Renderer& r, std::string_view text, float x, float y, ui::HAlign align,
                        ui::Color colour, const ui::Rect& clip) {
  static const ui::Font kMono = ui::Font::with_family("Geist Mono");
  draw_text(r, text, kMono, 9.0f, x, y, align, colour, clip);
}

void draw_display_labels(ui::Renderer& r, std::span<const DisplayLabel> labels, const ui::Rect& clip) {
  for (const DisplayLabel& l : labels) draw_display_label(r, l.text, l.at.x, l.at.y, l.align, l.colour, clip);
}

std::vector<ui::Point> thin_curve(std::span<const ui::Point> points, float tolerance) {
  const size_t n = points.size();
  if (n <= 2) return {points.begin(), points.end()};
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<ui::Point> out{points[0]};
  size_t anchor = 0;
  // The slopes from the anchor that pass within the tolerance of every point since it.
  float lo = -kInf, hi = kInf;
  // Both comparisons of x are written negated so that a NaN coordinate also counts as not fitting.
  const auto fits = [&](size_t i) {
    const float dx = points[i].x - points[anchor].x;
    if (!(dx > 0.0f) || !(points[i].x > points[i - 1].x)) return false;
    const float slope = (points[i].y - points[anchor].y) / dx;
    return slope >= lo && slope <= hi;  // false for a slope that is not a number
  };
  const auto restart_at = [&](size_t i) {
    anchor = i;
    out.push_back(points[i]);
    lo = -kInf;
    hi = kInf;
  };
  for (size_t i = 1; i < n; ++i) {
    if (!fits(i)) {
      // The point before the misfit becomes the new anchor, then the misfit is tried again with an
      // open slope range. With tolerance 0.05 and points (0,0), (1,0), (2,1), the second leaves
      // slopes −0.05..0.05; the third needs 0.5, so (1,0) is kept.
      if (i - 1 > anchor) restart_at(i - 1);
      if (!fits(i)) {
        restart_at(i);
        continue;
      }
    }
    const float dx = points[i].x - points[anchor].x;
    // The range only narrows until the next restart, so a later point that fits also stays within
    // tolerance of those skipped before it.
    lo = std::max(lo, (points[i].y - tolerance - points[anchor].y) / dx);
    hi = std::min(hi, (points[i].y + tolerance - points[anchor].y) / dx);
  }
  if (anchor != n - 1) out.push_back(points[n - 1]);
  return out;
}

void fill_rects(ui::Renderer& r, std::span<const ui::Rect> rects, ui::Color colour) {
  if (rects.empty()) return;
  // Each run of side-by-side rectangles becomes one outline: along their tops left to right,
  // back along their bottoms. Far fewer edges than a path of separate rectangles, the same area.
  ui::PathBuilder b;
  size_t first = 0;
  while (first < rects.size()) {
    size_t last = first;
    // Only the x edges decide whether a run goes on; tops and heights may differ, which gives a
    // stepped outline.
    while (last + 1 < rects.size() &&
           std::fabs(rects[last + 1].x - (rects[last].x + rects[last].width)) < 1e-3f)
      ++last;
    b.move_to(rects[first].position());
    for (size_t k = first; k <= last; ++k) {
      b.line_to({rects[k].x, rects[k].y});
      b.line_to({rects[k].x + rects[k].width, rects[k].y});
    }
    // The test comes before the decrement, so the body sees last down to first and the unsigned
    // index stays valid when first is 0.
    for (size_t k = last + 1; k-- > first;) {
      const float bottom = rects[k].y + rects[k].height;
      b.line_to({rects[k].x + rects[k].width, bottom});
      b.line_to({rects[k].x, bottom});
    }
    b.close();
    first = last + 1;
  }
  ui::Frame frame({0, 0});
  frame.fill(b.build(), colour);
  r.draw_frame(frame, {0, 0});
}

}  // namespace ostrel
