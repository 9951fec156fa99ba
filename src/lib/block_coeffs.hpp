#pragma once
// The per-block values every sample of a block reads: rate-dependent decays and smoothing
// factors, the glide coefficient and the tempo. Computed once at the start of each block.
#include <cstdint>

namespace tolvar {

struct BlockCoeffs {
  float sample_rate = 44100.0f;
  float decay_20s = 0.0f;         // per-sample factor falling by 10^-20 over 20 s
  float decay_200ms = 0.0f;       // fade of a killed feedback loop
  uint32_t samples_150ms = 0;     // quiet time before a loop is killed
  float inv_samples_3ms = 0.0f;   // step of a voice's 3 ms fade
  float smooth_30ms = 0.0f;       // smoothing of a voice's form
  float smooth_5ms = 0.0f;        // smoothing of the release damping
  float fade_3ms = 0.0f;          // glide energy rising, per 16 samples
  float glide_coeff = 0.0f;       // glide energy falling, per 16 samples
  float tempo = 120.0f;           // beats per minute
  float gain_smooth = 0.0f;       // output gain toward the expression controller
  float meter_decay = 0.0f;       // fall of the level meters
};

// sample_rate in Hz, glide_time in seconds (unsmoothed), tempo in beats per minute. Every product
// with the rate is formed in single precision.
BlockCoeffs compute_block_coeffs(float sample_rate, float glide_time, float tempo);

}  // namespace tolvar
