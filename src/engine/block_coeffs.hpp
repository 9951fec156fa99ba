#pragma once
// Per-block coefficients: computed once at the start of every audio block from the sample rate,
// the tempo and the glide time, and read for every sample of that block (the parameter frame
// copies most of them).
#include <cstdint>

namespace tolvar {

struct BlockCoeffs {
  float sample_rate = 44100.0f;
  float decay_20s = 0.0f;         // per-sample factor falling by 10^-20 over 20 s (held peak)
  float decay_200ms = 0.0f;       // exp(-1 / (0.2 sr)): fading of a killed feedback loop
  uint32_t samples_150ms = 0;     // quiet time before a loop is killed
  float inv_samples_3ms = 0.0f;   // step of a voice's 3 ms fade
  float smooth_30ms = 0.0f;       // one-pole coefficient of a voice's form
  float smooth_5ms = 0.0f;        // one-pole coefficient of the release damping
  float fade_3ms = 0.0f;          // glide energy rising, per 16 samples
  float glide_coeff = 0.0f;       // glide energy falling, per 16 samples
  float tempo = 120.0f;           // beats per minute, 120 when the host gives none
  float gain_smooth = 0.0f;       // one-pole coefficient of the expression gain
  float meter_decay = 0.0f;       // fall of the level meters
};

// The coefficients for a sample rate, the "glide_time" value in seconds (current, unsmoothed) and
// a tempo. Every product with the sample rate is formed in single precision.
BlockCoeffs make_block_coeffs(float sample_rate, float glide_time, float tempo);

}  // namespace tolvar
