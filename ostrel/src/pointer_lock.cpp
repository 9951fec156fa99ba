/*
 * Turns pointer positions into drag deltas, hiding the cursor and warping it back while a drag is
 * locked. begin() sets the anchor, delta() follows each move and end() closes the drag. Mode
 * Locked means that one hide is still owed a show, so each way out of it must show the pointer or
 * hand that duty to another object.
 */
#include "ostrel/src/pointer_lock.hpp"

#include "ui/pointer.hpp"

namespace ostrel {

DragLock::DragLock(DragLock&& other) noexcept
    : mode_(other.mode_),
      anchor_x_(other.anchor_x_),
      anchor_y_(other.anchor_y_),
      screen_x_(other.screen_x_),
      screen_y_(other.screen_y_),
      last_x_(other.last_x_),
      last_y_(other.last_y_) {
  // Leaves the source's destructor nothing to show.
  other.mode_ = Mode::Idle;
}

DragLock& DragLock::operator=(DragLock&& other) noexcept {
  if (this != &other) {
    // Settles this object's own hide before its mode is overwritten.
    end();
    mode_ = other.mode_;
    anchor_x_ = other.anchor_x_;
    anchor_y_ = other.anchor_y_;
    screen_x_ = other.screen_x_;
    screen_y_ = other.screen_y_;
    last_x_ = other.last_x_;
    last_y_ = other.last_y_;
    other.mode_ = Mode::Idle;
  }
  return *this;
}

DragLock::~DragLock() {
  if (mode_ == Mode::Locked) show_pointer();
}

void DragLock::begin(float x, float y, bool lock) {
  if (mode_ == Mode::Locked) show_pointer();
  mode_ = Mode::Tracking;
  if (lock) {
    if (const auto p = ui::os::get_cursor_pos()) {
      screen_x_ = p->x;
      screen_y_ = p->y;
      ui::os::show_cursor(false);
      mode_ = Mode::Locked;
    }
  }
  anchor_x_ = last_x_ = x;
  anchor_y_ = last_y_ = y;
}

ui::Vector DragLock::delta(float x, float y) {
  if (mode_ == Mode::Locked) {
    // The anchor stays put because the pointer returns to it: from 100, a move to 103 yields 3,
    // and so does the next one.
    const float dx = x - anchor_x_;
    const float dy = y - anchor_y_;
    // A NaN counts as motion.
    if (!(dx == 0.0f && dy == 0.0f)) ui::os::set_cursor_pos(screen_x_, screen_y_);
    return {dx, dy};
  }
  const ui::Vector d{x - last_x_, y - last_y_};
  last_x_ = x;
  last_y_ = y;
  return d;
}

void DragLock::end() {
  if (mode_ == Mode::Idle) return;
  const bool was_locked = mode_ == Mode::Locked;
  mode_ = Mode::Idle;
  if (was_locked) show_pointer();
}

void show_pointer() { ui::os::show_cursor(true); }

}  // namespace ostrel
