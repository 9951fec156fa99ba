/*
 * Sizes the reverb's delay lines and implements its small signal blocks. Lengths given at a
 * reference rate are scaled to the running rate, and a Diffuser's ring holds exactly its delay, so
 * its oldest sample is the one to read. QuadOsc computes one sine and cosine up front and then
 * only rotates.
 */
#include "dravik/src/effects/reverb_parts.hpp"

#include <algorithm>
#include <cmath>

#include "dravik/src/numeric.hpp"

namespace dravik {

std::size_t scale_reverb_length(std::size_t length, float rate, double reference_rate) {
  // A length of 142 at 44100 Hz against 29761 gives 210.4, so 210.
  const double scaled = std::round(static_cast<double>(length) * static_cast<double>(rate) / reference_rate);
  const std::size_t n = saturating_cast<std::size_t>(scaled);
  return n < 3 ? 2 : n;
}

std::size_t next_prime_at_least(std::size_t n) {
  if (n <= 2) return 2;
  for (std::size_t c = n;; ++c) {
    bool prime = (c % 2) != 0;
    for (std::size_t d = 3; prime && d * d <= c; d += 2) prime = (c % d) != 0;
    if (prime) return c;
  }
}

void LoopRing::clear() {
  std::fill(buf.begin(), buf.end(), 0.0f);
  pos = 0;
}

Diffuser::Diffuser(std::size_t delay_samples, float coefficient)
    : line(std::max<std::size_t>(delay_samples, 2)),
      delay(std::max<std::size_t>(delay_samples, 2)),
      coef(coefficient) {}

QuadOsc::QuadOsc(double freq_hz, float rate, float start_x, float start_y)
    : x(start_x), y(start_y) {
  const double step = freq_hz * kTwoPi / static_cast<double>(rate);
  step_sin = static_cast<float>(std::sin(step));
  step_cos = static_cast<float>(std::cos(step));
}

// Rotates before returning, so the first tick gives the start vector advanced by one step.
std::pair<float, float> QuadOsc::tick() {
  float nx = x * step_cos + y * step_sin;
  float ny = y * step_cos - x * step_sin;
  if (++count == 4096) {
    // Rounding makes the vector drift off the unit circle; pull it back now and then.
    count = 0;
    const float len = std::sqrt(nx * nx + ny * ny);
    nx /= len;
    ny /= len;
  }
  x = nx;
  y = ny;
  return {nx, ny};
}

}  // namespace dravik
