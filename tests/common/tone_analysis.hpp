#pragma once
// Measurements on rendered audio: power at one frequency (Hann-windowed Goertzel), the strongest
// frequency in a range, RMS.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace test_support {

// Power of x[from, from + count) at frequency f, normalised by the length.
inline double tone_power(const std::vector<float>& x, std::size_t from, std::size_t count, double f,
                         double sample_rate) {
  const double w = 2.0 * std::numbers::pi * f / sample_rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    // The window keeps neighbouring partials from leaking into each other.
    const double h = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count));
    const double s = h * x[from + i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double p = s1 * s1 + s2 * s2 - c * s1 * s2;
  return p / (static_cast<double>(count) * static_cast<double>(count));
}

// The frequency in [lo, hi], in steps of `step` Hz, with the most power.
inline double strongest_frequency(const std::vector<float>& x, std::size_t from, std::size_t count, double lo,
                                  double hi, double step, double sample_rate) {
  double best = lo, best_power = -1.0;
  for (double f = lo; f <= hi; f += step) {
    const double p = tone_power(x, from, count, f, sample_rate);
    if (p > best_power) {
      best_power = p;
      best = f;
    }
  }
  return best;
}

inline double rms(const std::vector<float>& x, std::size_t from, std::size_t count) {
  double s = 0.0;
  for (std::size_t i = 0; i < count; ++i) s += static_cast<double>(x[from + i]) * x[from + i];
  return std::sqrt(s / static_cast<double>(count));
}

// Partial ratios of a free-free beam: (x_n / x_1)^2, x the roots of cos x cosh x = 1.
inline constexpr double kFreeBeamRoots[4] = {4.7300407449, 7.8532046241, 10.9956078380, 14.1371654913};

}  // namespace test_support
