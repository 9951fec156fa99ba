/*
 * Finds which device pixels differ between two frames and redraws only those. DamageTracker::next
 * records the view without painting it, compares the recording with the one kept from the previous
 * call, and returns merged boxes clipped to the surface. draw_damaged then takes such boxes and
 * paints the view through them. The tracker's state assumes that what it returns is drawn, since
 * each call measures from the last.
 */
#include "ui/damage.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "ui/application.hpp"
#include "ui/renderer.hpp"

namespace ui {

DeviceBox DeviceBox::intersect(const DeviceBox& o) const {
  DeviceBox b{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  // Boxes that do not meet would give crossed corners, so a default box is returned instead.
  if (b.empty()) return {};
  return b;
}

DeviceBox DeviceBox::unite(const DeviceBox& o) const {
  // An empty box adds nothing, so its corners must not stretch the result. This lets a union start
  // from a default box.
  if (empty()) return o;
  if (o.empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

namespace {

// Merges boxes that overlap or nearly touch, so a frame clips to a few rectangles; more than a
// handful left become their union.
std::vector<DeviceBox> merged(std::vector<DeviceBox> boxes) {
  constexpr int kNear = 8;
  constexpr size_t kMaxBoxes = 24;
  constexpr size_t kMaxToMerge = 256;  // beyond this the merging itself would cost more than it saves
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const DeviceBox& b) { return b.empty(); }), boxes.end());
  if (boxes.size() > kMaxToMerge) {
    DeviceBox all;
    for (const DeviceBox& b : boxes) all = all.unite(b);
    return {all};
  }
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t i = 0; i < boxes.size() && !changed; ++i) {
      // Growing one box is enough to catch near neighbours: 0 to 10 grows to reach 18, so a box
      // from 15 to 20 joins it and the two become 0 to 20.
      const DeviceBox grown{boxes[i].x0 - kNear, boxes[i].y0 - kNear, boxes[i].x1 + kNear, boxes[i].y1 + kNear};
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        if (grown.intersects(boxes[j])) {
          boxes[i] = boxes[i].unite(boxes[j]);
          boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
          // The scan starts over after each merge, since the larger box may now reach ones already
          // passed. It ends because every merge removes a box.
          changed = true;
          break;
        }
      }
    }
  }
  if (boxes.size() > kMaxBoxes) {
    DeviceBox all;
    for (const DeviceBox& b : boxes) all = all.unite(b);
    boxes = {all};
  }
  return boxes;
}

}  // namespace

std::vector<DeviceBox> damage_between(const FrameRecording& before, const FrameRecording& after) {
  const std::vector<DrawRecord>& a = before.records;
  const std::vector<DrawRecord>& b = after.records;
  std::vector<DeviceBox> boxes;
  // Walk both lists together; where they part, look a little way ahead in each for where they
  // meet again, so a primitive added, removed or changed damages only its own box.
  constexpr size_t kLookAhead = 32;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].fingerprint == b[j].fingerprint) {
      ++i;
      ++j;
      continue;
    }
    size_t skip_a = 0, skip_b = 0;
    // The nearest meeting point wins. For A B C against A X B C, B is found one step ahead in the
    // new list, so only X is damaged and B and C match again.
    for (size_t k = 1; k <= kLookAhead; ++k) {
      if (i + k < a.size() && a[i + k].fingerprint == b[j].fingerprint) {
        skip_a = k;
        break;
      }
      if (j + k < b.size() && b[j + k].fingerprint == a[i].fingerprint) {
        skip_b = k;
        break;
      }
    }
    if (skip_a == 0 && skip_b == 0) {  // one replaced by another
      boxes.push_back(a[i++].box);
      boxes.push_back(b[j++].box);
    }
    for (; skip_a > 0; --skip_a) boxes.push_back(a[i++].box);
    for (; skip_b > 0; --skip_b) boxes.push_back(b[j++].box);
  }
  for (; i < a.size(); ++i) boxes.push_back(a[i].box);
  for (; j < b.size(); ++j) boxes.push_back(b[j].box);
  // Raw ink has no fingerprint to compare, so its old and new areas are damaged each time;
  // merged() drops them when empty.
  boxes.push_back(before.raw);
  boxes.push_back(after.raw);
  return merged(std::move(boxes));
}

std::vector<DeviceBox> DamageTracker::next(RuntimeBase& runtime, int width, int height, float scale) {
  const DeviceBox surface{0, 0, width, height};
  const bool same_surface = valid_ && width == width_ && height == height_ && scale == scale_;
  // The short path repaints only the moving areas and leaves last_ untouched. moved_ gathers what
  // was repainted meanwhile, for the next full comparison. With no moving box on the surface, the
  // full path runs.
  if (same_surface && runtime.same_view_again()) {
    std::vector<DeviceBox> boxes;
    for (const DeviceBox& m : last_.moving)
      if (const DeviceBox in = m.intersect(surface); !in.empty()) boxes.push_back(in);
    if (!boxes.empty()) {
      boxes = merged(std::move(boxes));
      moved_.insert(moved_.end(), boxes.begin(), boxes.end());
      moved_ = merged(std::move(moved_));
      return boxes;
    }
  }
  FrameRecording now;
  // Widgets that draw straight on cairo draw into a recording surface: its ink is their damage.
  cairo_surface_t* raw = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* cr = cairo_create(raw);
  {
    Renderer r(cr, scale, &now);
    runtime.draw(r);
  }
  cairo_destroy(cr);
  double x = 0, y = 0, w = 0, h = 0;
  cairo_recording_surface_ink_extents(raw, &x, &y, &w, &h);
  cairo_surface_destroy(raw);
  // Ink is rounded outwards with one extra pixel: from 2.3 to 7.3 becomes 1 to 9.
  if (w > 0 && h > 0)
    now.raw = DeviceBox{static_cast<int>(std::floor(x)) - 1, static_cast<int>(std::floor(y)) - 1,
                        static_cast<int>(std::ceil(x + w)) + 1, static_cast<int>(std::ceil(y + h)) + 1};
  std::vector<DeviceBox> damage;
  if (!same_surface) {
    damage = {surface};
  } else {
    std::vector<DeviceBox> found = damage_between(last_, now);
    // last_ predates the moving repaints, so their areas are added even where the two recordings
    // agree.
    if (!moved_.empty()) {
      found.insert(found.end(), moved_.begin(), moved_.end());
      found = merged(std::move(found));
    }
    for (const DeviceBox& b : found)
      if (const DeviceBox in = b.intersect(surface); !in.empty()) damage.push_back(in);
  }
  moved_.clear();
  last_ = std::move(now);
  width_ = width;
  height_ = height;
  scale_ = scale;
  valid_ = true;
  return damage;
}

void draw_damaged(cairo_t* cr, RuntimeBase& runtime, float scale, const std::vector<DeviceBox>& boxes) {
  if (boxes.empty()) return;
  cairo_save(cr);
  // cairo_save does not set the current path aside, so a leftover one would become part of the
  // clip.
  cairo_new_path(cr);
  for (const DeviceBox& b : boxes) cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
  cairo_clip(cr);
  {
    Renderer r(cr, scale);
    // The renderer is given the address of boxes, so its scope ends while they are still alive.
    r.set_cull(&boxes);
    runtime.draw(r);
  }
  cairo_restore(cr);
}

}  // namespace ui
