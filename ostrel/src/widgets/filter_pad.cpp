#include "ostrel/src/widgets/filter_pad.hpp"

#include <algorithm>
#include <cmath>

#include "ostrel/src/widgets/log_axis.hpp"

namespace ostrel {

FilterPadArea filter_pad_area(const ui::Rect& bounds) {
  return {bounds.x + 8.0f, bounds.y + 8.0f, std::max(bounds.width - 16.0f, 1.0f),
          std::max(bounds.height - 16.0f, 1.0f)};
}

float filter_magnitude(uint8_t mode, float cutoff, float resonance, float f) {
  const float fc = std::max(cutoff, kLogAxisLowHz);
  const float q = std::clamp(resonance, 0.0f, 1.0f) * 19.5f + 0.5f;
  const float b = f / fc;
  const float c = 1.0f - b * b;
  const float d = std::sqrt((b / q) * (b / q) + c * c);
  if (d < 1e-9f) return 0.0f;
  switch (mode) {
    case 1: return b * b / d;
    case 2: return (b / q) / d;
    case 3: return std::fabs(c) / d;
    default: return 1.0f / d;
  }
}

float filter_level_db(uint8_t mode, float cutoff, float resonance, float f) {
  return 20.0f * std::log10(std::max(filter_magnitude(mode, cutoff, resonance, f), 1e-9f));
}

float filter_level_y(const FilterPadArea& area, float db) { return area.top + (12.0f - db) / 60.0f * area.height; }

float filter_frequency_x(const FilterPadArea& area, float f) { return area.left + log_axis_position(f) * area.width; }

std::vector<ui::Point> filter_curve(const FilterPadArea& area, uint8_t mode, float cutoff, float resonance) {
  const auto n = static_cast<uint32_t>(area.width);  // the width is at least 1
  std::vector<ui::Point> points;
  points.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const float f = log_axis_frequency(static_cast<float>(i) / area.width);
    const float y = filter_level_y(area, filter_level_db(mode, cutoff, resonance, f));
    points.push_back({area.left + static_cast<float>(i), std::clamp(y, area.top, area.bottom())});
  }
  return points;
}

ui::Point filter_handle_point(const FilterPadArea& area, uint8_t mode, float cutoff, float resonance) {
  // Below 20 Hz the response is that of a 20 Hz filter, read at the cutoff itself.
  const float y = filter_level_y(area, filter_level_db(mode, cutoff, resonance, cutoff));
  return {filter_frequency_x(area, cutoff), std::clamp(y, area.top, area.bottom())};
}

float filter_drag_cutoff(const FilterPadArea& area, ui::Point p) {
  return log_axis_frequency(std::clamp((p.x - area.left) / area.width, 0.0f, 1.0f));
}

float filter_drag_resonance(float start_y, float start_resonance, ui::Point p) {
  return std::clamp(start_resonance + (start_y - p.y) / 160.0f, 0.0f, 1.0f);
}

}  // namespace ostrel
