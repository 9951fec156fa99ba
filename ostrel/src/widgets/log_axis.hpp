#pragma once
// The effect displays' logarithmic frequency axis, 20 Hz to 20 kHz: a position u in 0..1 of the
// width stands for 20 × 1000^u Hz ("100", "1k" and "10k" at 0.23299, 0.56632 and 0.89966).
#include <algorithm>
#include <cmath>

namespace ostrel {

inline constexpr float kLogAxisLowHz = 20.0f;

// Frequency at position u (not clamped).
inline float log_axis_frequency(float u) { return kLogAxisLowHz * std::pow(1000.0f, u); }

// Position 0..1 of a frequency; below 20 Hz gives 0, above 20 kHz gives 1.
inline float log_axis_position(float f) {
  const float u = (std::log(std::max(f, kLogAxisLowHz)) - std::log(kLogAxisLowHz)) / std::log(1000.0f);
  return std::clamp(u, 0.0f, 1.0f);
}

}  // namespace ostrel
