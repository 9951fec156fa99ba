/*
 * Turns the sample rate into per-sample and per-16-sample factors of the form exp(-k / (seconds *
 * rate)), so a fade keeps its length in seconds when the rate changes.
 */
#include "src/lib/block_coeffs.hpp"

#include <cmath>

#include "dravik/src/numeric.hpp"

namespace tolvar {

BlockCoeffs compute_block_coeffs(float sample_rate, float glide_time, float tempo) {
  const float sr = sample_rate;
  BlockCoeffs c;
  c.sample_rate = sr;
  c.decay_20s = std::exp(-46.051704f / (20.0f * sr));
  c.decay_200ms = std::exp(-1.0f / (0.2f * sr));
  c.samples_150ms = dravik::saturating_cast<uint32_t>(0.15f * sr);
  // The floor of one sample keeps the step at 1 or less; at 44100 Hz it is 1 / 132.3, about
  // 0.0076.
  c.inv_samples_3ms = 1.0f / std::fmax(0.003f * sr, 1.0f);
  c.smooth_30ms = 1.0f - std::exp(-1.0f / (0.03f * sr));
  c.smooth_5ms = 1.0f - std::exp(-1.0f / (0.005f * sr));
  c.fade_3ms = std::exp(-16.0f / (0.003f * sr));
  // The 0.0001 s floor keeps a zero glide time from dividing by zero.
  c.glide_coeff = std::exp(-16.0f / (std::fmax(glide_time, 0.0001f) * sr));
  c.tempo = tempo;
  c.gain_smooth = c.smooth_5ms;
  c.meter_decay = sr > 0.0f ? std::exp(-1.0f / (0.5f * sr)) : 0.0f;
  return c;
}

}  // namespace tolvar
