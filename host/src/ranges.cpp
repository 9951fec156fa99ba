/*
 * Converts parameter values between plain units and the normalized 0 to 1 scale, for float and
 * integer ranges. Normalizing clamps the value, scales it to a linear position, bends float
 * positions by the range's skew and flips the result last if the range is reversed; unnormalizing
 * undoes those steps in the opposite order. The arithmetic runs in double, and nothing is kept
 * between calls.
 */
#include "host/ranges.hpp"

#include <cmath>

namespace host {
namespace {

// NaN-ignoring clamp: a NaN goes to lo.
double clamp_to(double v, double lo, double hi) { return std::fmin(std::fmax(v, lo), hi); }

}  // namespace

float float_range_clamp(const FloatParamRange& range, float plain) {
  return static_cast<float>(clamp_to(plain, range.min, range.max));
}

float float_range_normalize(const FloatParamRange& range, float plain) {
  const double lo = range.min;
  const double hi = range.max;
  // Written as a negation so that a NaN bound also ends here. An empty range gives 0 even when
  // reversed, and the division below can't be by zero.
  if (!(hi > lo)) return 0.0f;
  const double u = (clamp_to(plain, lo, hi) - lo) / (hi - lo);
  const double f = range.factor;
  double n = u;
  switch (range.kind) {
    case FloatParamRange::Kind::Linear: break;
    case FloatParamRange::Kind::Skewed: n = std::pow(u, f); break;
    case FloatParamRange::Kind::SkewedAroundCentre: {
      // The centre lands on 0.5 and each side gets its own curve. With range 0 to 10, centre 2 and
      // factor 0.5, cp is 0.2; plain 4 gives u = 0.4, (0.4 - 0.2) / 0.8 = 0.25, and n = 0.5 + 0.5
      // * 0.5 = 0.75.
      const double cp = (clamp_to(range.centre, lo, hi) - lo) / (hi - lo);
      if (u > cp) {
        n = 0.5 + 0.5 * std::pow((u - cp) / (1.0 - cp), f);
      } else if (u < cp) {
        n = 0.5 - 0.5 * std::pow((cp - u) / cp, f);
      } else {
        n = 0.5;
      }
      break;
    }
  }
  if (range.reversed) n = 1.0 - n;
  return static_cast<float>(clamp_to(n, 0.0, 1.0));
}

float float_range_unnormalize(const FloatParamRange& range, float normalized) {
  const double lo = range.min;
  const double hi = range.max;
  double n = clamp_to(normalized, 0.0, 1.0);
  // The flip was applied last when normalizing, so it is undone first, before the curve.
  if (range.reversed) n = 1.0 - n;
  if (!(hi > lo)) return range.min;
  const double inv_f = 1.0 / static_cast<double>(range.factor);
  double u = n;
  switch (range.kind) {
    case FloatParamRange::Kind::Linear: break;
    case FloatParamRange::Kind::Skewed: u = std::pow(n, inv_f); break;
    case FloatParamRange::Kind::SkewedAroundCentre: {
      const double cp = (clamp_to(range.centre, lo, hi) - lo) / (hi - lo);
      if (n > 0.5) {
        // Inverse of the upper curve: n = 0.75 with factor 0.5 gives 0.5 squared = 0.25, so u =
        // 0.2 + 0.8 * 0.25 = 0.4.
        u = cp + (1.0 - cp) * std::pow(2.0 * n - 1.0, inv_f);
      } else if (n < 0.5) {
        u = cp - cp * std::pow(1.0 - 2.0 * n, inv_f);
      } else {
        u = cp;
      }
      break;
    }
  }
  return static_cast<float>(clamp_to(lo + u * (hi - lo), lo, hi));
}

float float_range_snap(const FloatParamRange& range, float plain, float step) {
  double p = plain;
  if (step > 0.0f && std::isfinite(step) && std::isfinite(p)) {
    // Steps count from zero, not from range.min. The clamp comes afterwards, so an end of the
    // range can be returned off the grid: step 4 with max 10 takes plain 10 to 12, then back to
    // 10.
    p = std::round(p / step) * static_cast<double>(step);
  }
  return static_cast<float>(clamp_to(p, range.min, range.max));
}

float int_range_normalize(const IntParamRange& range, int32_t value) {
  if (range.max <= range.min) return 0.0f;
  // Widened before subtracting, since the span of a full int32_t range doesn't fit in int32_t.
  const double span = static_cast<double>(range.max) - range.min;
  double n = clamp_to((static_cast<double>(value) - range.min) / span, 0.0, 1.0);
  if (range.reversed) n = 1.0 - n;
  return static_cast<float>(n);
}

int32_t int_range_unnormalize(const IntParamRange& range, float normalized) {
  if (range.max <= range.min) return range.min;
  double n = clamp_to(normalized, 0.0, 1.0);
  if (range.reversed) n = 1.0 - n;
  const double span = static_cast<double>(range.max) - range.min;
  const double v = static_cast<double>(range.min) + std::round(n * span);
  return static_cast<int32_t>(clamp_to(v, range.min, range.max));
}

int32_t int_range_clamp(const IntParamRange& range, int32_t value) {
  if (range.max <= range.min) return range.min;
  return value < range.min ? range.min : (value > range.max ? range.max : value);
}

}  // namespace host
