#pragma once
// Performance controls: the velocity group and its response curve, the "Bend Range" and "Gain"
// parameters, and the 5 ms smoother of the sustain pedal.
#include <vector>

#include "host/param.hpp"
#include "host/param_builders.hpp"
#include "host/params.hpp"

namespace dravik {

struct VelocityParams {
  explicit VelocityParams(float sens_default);

  host::FloatParam sens;   // "Vel Sens", 0..1
  host::FloatParam curve;  // "Vel Curve", -1..1
};

// "sens", "curve".
std::vector<host::ParamListEntry> velocity_param_list(VelocityParams& vel);

// Strike gain of a velocity: sens * x^(2^(1.5 curve)) + (1 - sens), x the velocity clamped to 0..1.
// Reads the plain values, not the smoothed ones.
float velocity_response(const VelocityParams& vel, float velocity);

// "Bend Range": semitones 0..24, default 2.
host::IntParamDef bend_range_param();
// "Gain": a linear gain factor from -60 dB up to max_db, skewed so normalised 0.5 sits at the
// decibel midpoint; text in dB with 2 decimals.
host::FloatParamDef gain_param(float default_db, float max_db);

// The sustain pedal and its latch, smoothed with a 5 ms one-pole.
struct PedalSmoother {
  float coefficient = 0.0f;
  float pedal = 0.0f;
  float latch = 0.0f;
};

// A smoother for the rate with both values at 0. A rate that is not a finite number above 0 gives
// the coefficient of 48000 Hz.
PedalSmoother smoothing_coefficient(float sample_rate);
// New coefficient only; the smoothed values stay.
void set_smoothing_rate(PedalSmoother& smoother, float sample_rate);

}  // namespace dravik
