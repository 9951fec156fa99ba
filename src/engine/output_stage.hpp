#pragma once
// The output stage: after the voices of one sample, the pre-effect meter, the effect-destination
// modulation, the effect slots, the output level with the expression controller, the safety
// (non-finite to 0, clamp to +-4), the output meter and the oscilloscope.
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "dravik/src/effects/chain.hpp"
#include "dravik/src/level_meters.hpp"
#include "dravik/src/osc_buffer.hpp"
#include "src/engine/block_coeffs.hpp"
#include "src/engine/param_frame.hpp"
#include "src/engine/voice_mod.hpp"

namespace tolvar {

// What the stage touches besides the sample itself.
struct OutputStage {
  dravik::FxChain& chain;
  const dravik::FxParams& fx_params;
  dravik::LevelMeters& meters;
  dravik::OscBuffer& osc;
  float& output_gain;  // the smoothed expression multiplier
};

// Clamps a sample to +-4; not finite gives 0.
inline float safe_sample(float x) noexcept {
  if (!std::isfinite(x)) return 0.0f;
  return x < -4.0f ? -4.0f : (x > 4.0f ? 4.0f : x);
}

// left and right are the voice sums; sources the block-wide source values of this sample.
std::pair<float, float> run_output_stage(OutputStage& stage, float left, float right, const ParamFrame& frame,
                                         const MatrixRoutes& routes, const ModSourceValues& sources,
                                         float expression, const BlockCoeffs& coeffs) noexcept;

// The stage over n consecutive samples whose frames share the effect values fx and whose routes
// reach no effect: left and right hold the voice sums and receive the output, gain[j] is the
// frame's gain and expression[j] the expression of sample j. The same outputs, meter values and
// oscilloscope samples as run_output_stage on each sample in turn; the effects walk their slots
// once per run.
void run_output_stage_block(OutputStage& stage, float* left, float* right, uint32_t n, const dravik::FxValues& fx,
                            const float* gain, const float* expression, const BlockCoeffs& coeffs) noexcept;

// n samples of silence from the voices, with one gain and one expression, when the effects rest
// on silence (FxChain::pass_silence): the same outputs (+0), meter values and oscilloscope samples
// as run_output_stage_block, written to left and right. Returns false, having done nothing, when
// the effects do not rest.
bool run_output_stage_silence(OutputStage& stage, float* left, float* right, uint32_t n, const dravik::FxValues& fx,
                              float expression, const BlockCoeffs& coeffs) noexcept;

}  // namespace tolvar
