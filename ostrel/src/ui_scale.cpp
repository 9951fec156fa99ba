#include "ostrel/src/ui_scale.hpp"

#include <cmath>

namespace ostrel {

namespace {
thread_local float tl_ui_scale = 1.0f;
}  // namespace

float ui_scale_for_window(float width, float height, float base_width, float base_height) {
  if (base_width <= 0.0f || base_height <= 0.0f) return 1.0f;
  // fmin ignores a NaN ratio in favour of the other.
  const float r = std::fmin(width / base_width, height / base_height);
  if (!std::isfinite(r)) return 1.0f;
  return std::fmin(std::fmax(r, 1.0f), kMaxUiScale);
}

float& ui_scale_cell() { return tl_ui_scale; }

float ui_px(float n) { return std::round(tl_ui_scale * n); }

}  // namespace ostrel
