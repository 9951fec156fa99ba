// OS pointer services for endless drags: read the pointer's screen position, warp it, hide and
// show it with a display counter (every hide is matched by one show). A window installs its
// backend on the thread while it runs the program, so widget code (and state destructors) reach
// the right window.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace ui {

struct ScreenPoint {
  int32_t x = 0, y = 0;
  friend bool operator==(ScreenPoint, ScreenPoint) = default;
};

class PointerBackend {
 public:
  virtual ~PointerBackend() = default;
  virtual std::optional<ScreenPoint> position() = 0;
  virtual void warp(ScreenPoint p) = 0;
  virtual void set_hidden(bool hidden) = 0;
  int display_count = 0;  // the show/hide counter of this window
};

namespace os {
// Nothing when no window is current or the pointer is on another screen.
std::optional<ScreenPoint> get_cursor_pos();
void set_cursor_pos(int32_t x, int32_t y);
// Display counter: show adds one, hide takes one; the pointer is hidden while it is below 0.
// Returns the new count.
int show_cursor(bool show);
}  // namespace os

// Makes a backend current on this thread for its lifetime (nests).
class ScopedPointerBackend {
 public:
  explicit ScopedPointerBackend(PointerBackend* b);
  ~ScopedPointerBackend();
  ScopedPointerBackend(const ScopedPointerBackend&) = delete;
  ScopedPointerBackend& operator=(const ScopedPointerBackend&) = delete;

 private:
  PointerBackend* previous_;
};

// A backend that only records, for tests and the offscreen window.
class PointerRecorder final : public PointerBackend {
 public:
  std::optional<ScreenPoint> position() override { return pos_; }
  void warp(ScreenPoint p) override { warps.push_back(p); pos_ = p; }
  void set_hidden(bool h) override { hidden = h; }
  void place(std::optional<ScreenPoint> p) { pos_ = p; }
  std::vector<ScreenPoint> warps;
  bool hidden = false;

 private:
  std::optional<ScreenPoint> pos_ = ScreenPoint{0, 0};
};

}  // namespace ui
