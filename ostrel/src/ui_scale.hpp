#pragma once
// The UI scale: one factor per build of the editor's view, from the window's size, by which the
// views grow their paddings and gaps (1 at 1100 × 700, up to 1.75). It lives in a thread-local
// cell, 1.0 until set, and means something only while a view is being built: views read it
// through the ui_px_* helpers and never receive it as an argument. Text sizes, radii, borders and
// the widgets' own geometry do not follow it.
#include <utility>

#include "ui/geometry.hpp"

namespace ostrel {

inline constexpr float kBaseWidth = 1100.0f;
inline constexpr float kBaseHeight = 700.0f;
inline constexpr float kMaxUiScale = 1.75f;

// min(width / base width, height / base height) clamped to 1..1.75; a ratio that is not a number
// gives way to the other; 1 when a base side is at most 0 or the ratio is not finite.
float ui_scale_for_window(float width, float height, float base_width, float base_height);

// The calling thread's scale cell, for reading and writing.
float& ui_scale_cell();
inline float ui_scale() { return ui_scale_cell(); }

// round(scale × n), halves away from zero.
float ui_px(float n);
inline float ui_px_16() { return ui_px(16); }
inline float ui_px_12() { return ui_px(12); }
inline float ui_px_10() { return ui_px(10); }
inline float ui_px_8() { return ui_px(8); }
inline float ui_px_6() { return ui_px(6); }
inline float ui_px_4() { return ui_px(4); }

// Sets this thread's scale for its lifetime and puts the previous one back (nests).
class ScopedUiScale {
 public:
  explicit ScopedUiScale(float scale) : saved_(ui_scale_cell()) { ui_scale_cell() = scale; }
  ~ScopedUiScale() { ui_scale_cell() = saved_; }
  ScopedUiScale(const ScopedUiScale&) = delete;
  ScopedUiScale& operator=(const ScopedUiScale&) = delete;

 private:
  float saved_;
};

// The editor's view function: the scale for the available size (base 1100 × 700) holds while
// build() makes the root view, then the thread's previous scale comes back.
template <class Build>
auto scaled_view(ui::Size available, Build&& build) {
  ScopedUiScale scope(ui_scale_for_window(available.width, available.height, kBaseWidth, kBaseHeight));
  return std::forward<Build>(build)();
}

}  // namespace ostrel
