// What changed between two frames, found without drawing them: a recording pass runs the view's
// draw on a renderer that only fingerprints each primitive (quad, text, frame, cached raster) and
// notes the device pixels it covers; the boxes of the primitives that differ from the previous
// frame's, and whatever a widget drew straight on cairo (always counted as changed), are the
// damage. The frame is then drawn only inside the damage, every primitive outside it skipped.
//
//   DamageTracker t;
//   std::vector<DeviceBox> damage = t.next(runtime, width, height, scale);  // records a frame
//   draw_damaged(cr, runtime, scale, damage);   // draws it, clipped to the damage
#pragma once
#include <cstdint>
#include <vector>

typedef struct _cairo cairo_t;

namespace ui {

class RuntimeBase;

// Device pixels [x0, x1) × [y0, y1).
struct DeviceBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool intersects(const DeviceBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  DeviceBox intersect(const DeviceBox& o) const;
  DeviceBox unite(const DeviceBox& o) const;
  friend bool operator==(const DeviceBox&, const DeviceBox&) = default;
};

// One primitive of a recorded frame.
struct DrawRecord {
  uint64_t fingerprint = 0;  // of everything that decides its pixels, its box included
  DeviceBox box;
};

struct FrameRecording {
  std::vector<DrawRecord> records;  // in drawing order
  DeviceBox raw;                    // what widgets drew straight on cairo (empty: nothing)
  std::vector<DeviceBox> moving;    // where widgets draw with the time (Renderer::moves_within)
};

// The boxes whose pixels may differ between two recordings: the records past the common start
// and end of both lists, or, where the lists line up one to one, the pairs that differ; and both
// frames' raw drawing. Overlapping boxes are merged; none means the frames look the same.
std::vector<DeviceBox> damage_between(const FrameRecording& before, const FrameRecording& after);

// Keeps the last recording of one window.
class DamageTracker {
 public:
  // Records the runtime's current frame for a surface of width × height device pixels at the
  // device scale, and returns its damage against the last one (the whole surface the first time,
  // after reset, or when the surface's size or scale changed). A frame that is the same view
  // drawn again at a later time (RuntimeBase::same_view_again) is not recorded: its damage is
  // where the last recording's widgets said they draw with the time, which also counts as damage
  // of the next recorded frame (the last recording no longer tells what is on screen there).
  std::vector<DeviceBox> next(RuntimeBase& runtime, int width, int height, float scale);
  void reset() {
    valid_ = false;
    moved_.clear();
  }

 private:
  FrameRecording last_;
  std::vector<DeviceBox> moved_;  // drawn since the last recording without being recorded
  int width_ = 0, height_ = 0;
  float scale_ = 0;
  bool valid_ = false;
};

// Draws the runtime's frame into cr (whose user space is device pixels) inside the boxes only:
// cleared to transparent there, then the frame, clipped, with every primitive outside skipped.
void draw_damaged(cairo_t* cr, RuntimeBase& runtime, float scale, const std::vector<DeviceBox>& boxes);

}  // namespace ui
