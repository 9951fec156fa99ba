#include "src/engine/output_stage.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>

#include "dravik/src/params/mod_types.hpp"

namespace tolvar {

namespace {

// std::fmax for the meters' operands, without the library call: a NaN operand gives the other.
// Both operands are never negative there, so the sign of a zero never arises (fmax leaves it open).
inline float max_of(float a, float b) { return (a > b || b != b) ? a : b; }

// Every sample of both channels is exactly zero (either sign).
bool all_zero(const float* left, const float* right, uint32_t n) {
  uint32_t bits = 0;
  for (uint32_t j = 0; j < n; ++j) bits |= (std::bit_cast<uint32_t>(left[j]) | std::bit_cast<uint32_t>(right[j])) & 0x7fffffffu;
  return bits == 0;
}

// x[j] .. x[n - 1] are all the same bits as x[j].
bool same_to_end(const float* x, uint32_t j, uint32_t n) {
  // The differing bits ORed together: a loop without an early exit, which the compiler vectorises.
  const uint32_t first = std::bit_cast<uint32_t>(x[j]);
  uint32_t differ = 0;
  for (uint32_t k = j + 1; k < n; ++k) differ |= std::bit_cast<uint32_t>(x[k]) ^ first;
  return differ == 0;
}

// safe_sample without a branch, for loops over rows.
inline float safe_sample_lane(float x) noexcept {
  const float high = x > 4.0f ? 4.0f : x;
  const float clamped = x < -4.0f ? -4.0f : high;
  return std::fabs(x) <= std::numeric_limits<float>::max() ? clamped : 0.0f;
}

// A peak meter: the new peak or the old one decayed, whichever is larger; NaN is ignored.
void meter(std::atomic<float>& cell, float peak, float decay) {
  const float held = cell.load(std::memory_order_relaxed) * decay;
  cell.store(std::fmax(peak, held), std::memory_order_relaxed);
}

}  // namespace

std::pair<float, float> run_output_stage(OutputStage& stage, float left, float right, const ParamFrame& frame,
                                         const MatrixRoutes& routes, const ModSourceValues& sources,
                                         float expression, const BlockCoeffs& coeffs) noexcept {
  meter(stage.meters.pre_fx_peak, std::fmax(std::fabs(left), std::fabs(right)), coeffs.meter_decay);

  dravik::FxValues values = frame.fx;
  if (routes_reach_effects(routes)) {
    ModOffsets offsets;
    evaluate_matrix(routes, sources, offsets);
    apply_fx_modulation(values, stage.fx_params,
                        std::span<const float, dravik::kFxModTargetCount>(
                            offsets.data() + dravik::kFirstFxDestination, dravik::kFxModTargetCount));
  }
  std::tie(left, right) = stage.chain.process_sample(left, right, values);

  stage.output_gain += (expression - stage.output_gain) * coeffs.gain_smooth;
  const float g = frame.gain * 0.14791083f * stage.output_gain;
  left = safe_sample(left * g);
  right = safe_sample(right * g);

  meter(stage.meters.output_peak, std::max(std::fabs(left), std::fabs(right)), coeffs.meter_decay);
  stage.osc.push((left + right) * 0.5f);
  return {left, right};
}

bool run_output_stage_silence(OutputStage& stage, float* left, float* right, uint32_t n, const dravik::FxValues& fx,
                              float expression, const BlockCoeffs& coeffs) noexcept {
  if (!stage.chain.pass_silence(fx, n)) return false;
  const float decay = coeffs.meter_decay;
  float pre = stage.meters.pre_fx_peak.load(std::memory_order_relaxed);
  for (uint32_t j = 0; j < n && pre != 0.0f; ++j) pre = max_of(0.0f, pre * decay);
  stage.meters.pre_fx_peak.store(pre, std::memory_order_relaxed);
  // The expression smoothing stops moving on its fixed point.
  for (uint32_t j = 0; j < n; ++j) {
    const float next = stage.output_gain + (expression - stage.output_gain) * coeffs.gain_smooth;
    if (next == stage.output_gain) break;
    stage.output_gain = next;
  }
  float out = stage.meters.output_peak.load(std::memory_order_relaxed);
  for (uint32_t j = 0; j < n && out != 0.0f; ++j) out = max_of(0.0f, out * decay);
  stage.meters.output_peak.store(out, std::memory_order_relaxed);
  stage.osc.push_silence(n);
  if (left != nullptr) std::fill_n(left, n, 0.0f);
  if (right != nullptr) std::fill_n(right, n, 0.0f);
  return true;
}

void run_output_stage_block(OutputStage& stage, float* left, float* right, uint32_t n, const dravik::FxValues& fx,
                            const float* gain, const float* expression, const BlockCoeffs& coeffs) noexcept {
  // The meters are updated as meter() would, held in a register over the run and stored once
  // (the editor reads them between blocks). They are separate cells, so all the pre-effect updates
  // may come first.
  const float decay = coeffs.meter_decay;
  float pre = stage.meters.pre_fx_peak.load(std::memory_order_relaxed);
  // A meter at 0 stays there through silence.
  if (pre != 0.0f || !all_zero(left, right, n))
    for (uint32_t j = 0; j < n; ++j) pre = max_of(max_of(std::fabs(left[j]), std::fabs(right[j])), pre * decay);
  stage.meters.pre_fx_peak.store(pre, std::memory_order_relaxed);

  stage.chain.process_block(left, right, n, fx);

  float out = stage.meters.output_peak.load(std::memory_order_relaxed);
  if (all_zero(left, right, n)) {
    // Silence out of the effects stays +0 at any gain (never negative): only the expression
    // smoothing, the meter's decay and the oscilloscope move, each as the loop below moves them.
    for (uint32_t j = 0; j < n; ++j) {
      const float next = stage.output_gain + (expression[j] - stage.output_gain) * coeffs.gain_smooth;
      // Resting on its target's fixed point with the same expression to come: nothing moves.
      if (next == stage.output_gain && same_to_end(expression, j, n)) break;
      stage.output_gain = next;
    }
    for (uint32_t j = 0; j < n && out != 0.0f; ++j) out = max_of(0.0f, out * decay);
    stage.osc.push_silence(n);
    std::fill_n(left, n, 0.0f);
    std::fill_n(right, n, 0.0f);
    stage.meters.output_peak.store(out, std::memory_order_relaxed);
    return;
  }
  // In chunks, each stage over the whole chunk: the expression smoothing and the meter are
  // recursions, the gain and the safety are not.
  constexpr uint32_t kChunk = 64;
  float og = stage.output_gain;
  for (uint32_t c = 0; c < n; c += kChunk) {
    const uint32_t m = n - c < kChunk ? n - c : kChunk;
    const float* e = expression + c;
    float smoothed[kChunk], peak[kChunk], mono[kChunk];
    uint32_t j = 0;
    for (; j < m; ++j) {
      const float next = og + (e[j] - og) * coeffs.gain_smooth;
      // Resting on its target's fixed point with the same expression to come: it stays there.
      if (next == og && same_to_end(e, j, m)) break;
      og = next;
      smoothed[j] = og;
    }
    for (; j < m; ++j) smoothed[j] = og;
    float* l = left + c;
    float* r = right + c;
    const float* g = gain + c;
    for (j = 0; j < m; ++j) {
      const float k = g[j] * 0.14791083f * smoothed[j];
      const float sl = safe_sample_lane(l[j] * k);
      const float sr = safe_sample_lane(r[j] * k);
      const float al = std::fabs(sl), ar = std::fabs(sr);
      peak[j] = al < ar ? ar : al;
      mono[j] = (sl + sr) * 0.5f;
      l[j] = sl;
      r[j] = sr;
    }
    for (j = 0; j < m; ++j) out = max_of(peak[j], out * decay);
    stage.osc.push_block(mono, m);
  }
  stage.output_gain = og;
  stage.meters.output_peak.store(out, std::memory_order_relaxed);
}

}  // namespace tolvar
