#pragma once
// Svf: one channel of the filter effect, a trapezoidal (topology-preserving) state-variable filter
// in its two-integrator form. The tangent is recomputed only when the clamped cutoff or the rate
// changes, so a steady filter costs a handful of multiplications per sample.
#include <cmath>
#include <cstdint>
#include <limits>

namespace dravik {

struct Svf {
  float ic1eq = 0.0f;
  float ic2eq = 0.0f;
  // NaN caches never compare equal, so the first sample always computes g.
  float cached_cutoff = std::numeric_limits<float>::quiet_NaN();
  float cached_rate = std::numeric_limits<float>::quiet_NaN();
  float g = 0.0f;
  uint8_t mode = 0;  // FilterMode: 0 low-pass, 1 high-pass, 2 band-pass, 3 notch

  // Zeroes the integrators; the cached coefficient stays valid.
  void clear_state() {
    ic1eq = 0.0f;
    ic2eq = 0.0f;
  }

  float process(float x, float cutoff, float resonance, float rate) {
    if (!std::isfinite(ic1eq) || !std::isfinite(ic2eq)) {
      ic1eq = 0.0f;
      ic2eq = 0.0f;
    }
    rate = std::fmax(rate, 1.0f);
    const float fc = std::fmin(std::fmax(cutoff, 20.0f), 0.45f * rate);
    if (fc != cached_cutoff || rate != cached_rate) {
      cached_cutoff = fc;
      cached_rate = rate;
      g = std::tan(3.1415927f * fc / rate);
    }
    const float r = std::fmin(std::fmax(resonance, 0.0f), 0.99f);
    const float k = 2.0f * (1.0f - r);
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float d = x - ic2eq;
    const float bp = a1 * ic1eq + a2 * d;
    const float lp = ic2eq + a2 * ic1eq + a3 * d;
    ic1eq = 2.0f * bp - ic1eq;
    ic2eq = 2.0f * lp - ic2eq;
    const float hp = x - k * bp - lp;
    switch (mode) {
      case 1: return hp;
      case 2: return bp;
      case 3: return lp + hp;
      default: return lp;
    }
  }
};

}  // namespace dravik
