/*
 * Defines the velocity, bend range and gain parameters and the arithmetic behind them. The strike
 * response reads the velocity group's plain values, the gain builder derives its range skew from
 * decibels, and both pedal functions share one coefficient formula.
 */
#include "dravik/src/params/velocity.hpp"

#include <algorithm>
#include <cmath>

#include "dravik/src/params/param_util.hpp"

namespace dravik {

VelocityParams::VelocityParams(float sens_default)
    : sens(float_def("Vel Sens", sens_default, host::FloatParamRange::linear(0.0f, 1.0f),
                     host::SmoothStyle::linear(20), "", host::fmt_rounded(2))),
      curve(float_def("Vel Curve", 0.0f, host::FloatParamRange::linear(-1.0f, 1.0f), host::SmoothStyle::none(), "",
                      host::fmt_rounded(2))) {}

std::vector<host::ParamListEntry> velocity_param_list(VelocityParams& vel) {
  return {{"sens", vel.sens, ""}, {"curve", vel.curve, ""}};
}

float velocity_response(const VelocityParams& vel, float velocity) {
  const float sens = vel.sens.value();
  const float curve = vel.curve.value();
  // NaN velocity counts as 0.
  const float x = std::fmin(std::fmax(velocity, 0.0f), 1.0f);
  // The exponent runs from about 0.35 at curve -1 through 1 to about 2.83 at curve 1; velocity 0.5
  // with curve 1 and sens 0.5 gives about 0.57.
  const float p = std::exp2(1.5f * curve);
  return sens * std::pow(x, p) + (1.0f - sens);
}

host::IntParamDef bend_range_param() {
  return host::param_with_unit(host::int_param_new("Bend Range", 2, host::IntParamRange::linear(0, 24)), " st");
}

host::FloatParamDef gain_param(float default_db, float max_db) {
  constexpr float kMinGain = 0.001f;  // -60 dB
  const float default_gain = host::db_to_gain(default_db);
  const float max_gain = host::db_to_gain(max_db);
  const float mid_gain = host::db_to_gain((max_db + -60.0f) / 2.0f);
  // Needs max_db above -60, or the ratio has no usable logarithm. With max_db 12 the midpoint is
  // -24 dB, a gain of 0.063, and the factor is about 0.167.
  const float factor = std::log(0.5f) / std::log((mid_gain - kMinGain) / (max_gain - kMinGain));
  auto d = float_def("Gain", default_gain, host::FloatParamRange::skewed(kMinGain, max_gain, factor),
                     host::SmoothStyle::logarithmic(50), " dB", host::fmt_gain_db(2));
  return host::param_with_parser(std::move(d), host::parse_gain_db);
}

namespace {
float pedal_coefficient(float sample_rate) {
  if (std::isfinite(sample_rate) && sample_rate > 0.0f)
    return 1.0f - std::exp(-1.0f / (std::fmax(sample_rate, 1.0f) * 0.005f));
  // 5 ms at 48000 Hz is 240 samples.
  return 1.0f - std::exp(-1.0f / 240.0f);
}
}  // namespace

PedalSmoother smoothing_coefficient(float sample_rate) { return {pedal_coefficient(sample_rate), 0.0f, 0.0f}; }

// Leaving pedal and latch alone avoids a jump to 0 when the rate changes.
void set_smoothing_rate(PedalSmoother& smoother, float sample_rate) {
  smoother.coefficient = pedal_coefficient(sample_rate);
}

}  // namespace dravik
