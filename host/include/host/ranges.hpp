#pragma once
// Parameter ranges: how a plain value maps to the normalised 0..1 that hosts and widgets use.
// Plain values are clamped into the range (NaN goes to the minimum), normalised values into 0..1.
#include <cstdint>

namespace host {

// A float range. Reversed is a flag on top of the base mapping, so Reversed(Reversed(r)) is r and
// the type stays a plain copyable value.
struct FloatParamRange {
  enum class Kind : uint8_t { Linear, Skewed, SkewedAroundCentre };

  Kind kind = Kind::Linear;
  float min = 0.0f;
  float max = 1.0f;
  float factor = 1.0f;  // skew factor (Skewed, SkewedAroundCentre)
  float centre = 0.0f;  // plain value at normalised 0.5 (SkewedAroundCentre)
  bool reversed = false;

  static constexpr FloatParamRange linear(float min, float max) {
    return {Kind::Linear, min, max, 1.0f, 0.0f, false};
  }
  static constexpr FloatParamRange skewed(float min, float max, float factor) {
    return {Kind::Skewed, min, max, factor, 0.0f, false};
  }
  static constexpr FloatParamRange skewed_around_centre(float min, float max, float factor,
                                                        float centre) {
    return {Kind::SkewedAroundCentre, min, max, factor, centre, false};
  }
  static constexpr FloatParamRange reversed_of(FloatParamRange inner) {
    inner.reversed = !inner.reversed;
    return inner;
  }
};

// Linear: n = (p - min) / (max - min).
// Skewed: n = u^factor with u the linear position.
// SkewedAroundCentre: each half around the centre is skewed on its own; the centre sits at 0.5.
// Reversed: n = 1 - inner(p).
float float_range_normalize(const FloatParamRange& range, float plain);
float float_range_unnormalize(const FloatParamRange& range, float normalized);
// round(p / step) * step (halves away from zero), then clamped into the range. step <= 0 or not a
// number only clamps.
float float_range_snap(const FloatParamRange& range, float plain, float step);
float float_range_clamp(const FloatParamRange& range, float plain);

struct IntParamRange {
  int32_t min = 0;
  int32_t max = 1;
  bool reversed = false;

  static constexpr IntParamRange linear(int32_t min, int32_t max) { return {min, max, false}; }
  static constexpr IntParamRange reversed_of(IntParamRange inner) {
    inner.reversed = !inner.reversed;
    return inner;
  }
};

// (v - min) / (max - min), clamped to 0..1 (0 for an empty range); Reversed gives 1 - that.
float int_range_normalize(const IntParamRange& range, int32_t value);
// min + round(n * (max - min)), halves away from zero; Reversed mirrors. NaN counts as 0.
int32_t int_range_unnormalize(const IntParamRange& range, float normalized);
int32_t int_range_clamp(const IntParamRange& range, int32_t value);
// max - min: the number of steps a host sees.
inline int32_t int_range_step_count(const IntParamRange& range) {
  if (range.max <= range.min) return 0;
  const int64_t span = static_cast<int64_t>(range.max) - range.min;
  return span > INT32_MAX ? INT32_MAX : static_cast<int32_t>(span);
}

}  // namespace host
