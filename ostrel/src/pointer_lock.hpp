#pragma once
// Endless drags: while a mouse drag is open the pointer is hidden and put back where the press
// happened after every move, so the drag never runs into the edge of the screen. The widgets that
// drag without end (knob, parameter slider, LFO preview) keep a DragLock in their state.
//
// Hides and shows go through the toolkit's display counter (ui::os::show_cursor): every hide is
// matched by exactly one show, on release, on a new begin or when the state is destroyed.
#include <cstdint>

#include "ui/geometry.hpp"

namespace ostrel {

class DragLock {
 public:
  enum class Mode : uint32_t {
    Tracking = 0,  // pointer visible, deltas from the last position
    Locked = 1,    // pointer hidden, deltas from the anchor, pointer put back after each move
    Idle = 2,      // no drag
  };

  DragLock() = default;
  // Moving hands the hidden pointer over; the source becomes idle. Copies would show it twice.
  DragLock(DragLock&& other) noexcept;
  DragLock& operator=(DragLock&& other) noexcept;
  DragLock(const DragLock&) = delete;
  DragLock& operator=(const DragLock&) = delete;
  // A state destroyed in the middle of a locked drag shows the pointer again.
  ~DragLock();

  // Starts a drag at window position (x, y). With lock and a readable screen position the pointer
  // is hidden and the drag locked; otherwise it tracks. A lock still held is released first.
  void begin(float x, float y, bool lock);
  // Motion since the anchor (locked; a non-zero motion puts the pointer back) or since the last
  // position (tracking, idle).
  ui::Vector delta(float x, float y);
  // Ends the drag; shows the pointer when it was locked. Nothing when idle.
  void end();

  Mode mode() const { return mode_; }
  bool locked() const { return mode_ == Mode::Locked; }
  bool dragging() const { return mode_ != Mode::Idle; }
  ui::Point anchor() const { return {anchor_x_, anchor_y_}; }

 private:
  Mode mode_ = Mode::Idle;
  float anchor_x_ = 0.0f, anchor_y_ = 0.0f;
  int32_t screen_x_ = 0, screen_y_ = 0;  // the pointer on the screen at the press
  float last_x_ = 0.0f, last_y_ = 0.0f;
};

// One show of the pointer.
void show_pointer();

}  // namespace ostrel
