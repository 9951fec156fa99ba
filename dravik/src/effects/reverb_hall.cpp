/*
 * Runs a stereo signal through eight feedback delay lines, either one sample at a time or in
 * stretches. Both paths keep the same order: diffuse the input, read the lines, damp what was
 * read, mix the eight results, then push input plus feedback. They share the lines, diffusers,
 * damping states and oscillators, so a stretch picks up where single samples left off. The output
 * gain starts at zero, so nothing is heard until a caller sets it along with the loop
 * coefficients.
 */
#include "dravik/src/effects/reverb_hall.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "dravik/src/effects/reverb_stretch.hpp"

namespace dravik {

// Each line gets its length plus room for the modulation swing and the cubic read's neighbours. At
// 44100 Hz the depth is 11.025 samples, which rounds up to 12, so a ring is requested 16 samples
// longer than its line. Prime lengths keep the echoes of different lines from falling together
// often.
HallReverb::HallReverb(float rate) {
  depth = 0.00025f * rate;
  const std::size_t mod_room = saturating_cast<std::size_t>(std::ceil(0.00025 * static_cast<double>(rate)));
  constexpr float kDiag = 0.70710677f;
  // Sine and cosine pairs 45 degrees apart, all on the unit circle, so the eight lines start at
  // different points of their swing.
  constexpr std::array<std::pair<float, float>, 8> kStart{{
      {0.0f, 1.0f}, {kDiag, kDiag}, {1.0f, 0.0f}, {kDiag, -kDiag},
      {0.0f, -1.0f}, {-kDiag, -kDiag}, {-1.0f, 0.0f}, {-kDiag, kDiag},
  }};
  for (std::size_t k = 0; k < 8; ++k) {
    line_len[k] = next_prime_at_least(scale_reverb_length(kLineLength[k], rate, kRoomHallReferenceRate));
    lines[k] = LoopRing(line_len[k] + mod_room + 4);
    osc[k] = QuadOsc(kModRate[k], rate, kStart[k].first, kStart[k].second);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    diffusers_l[i] = Diffuser(scale_reverb_length(kDiffuserLeft[i], rate, kRoomHallReferenceRate), kDiffuserCoef);
    diffusers_r[i] = Diffuser(scale_reverb_length(kDiffuserRight[i], rate, kRoomHallReferenceRate), kDiffuserCoef);
  }
}

StereoOut HallReverb::process(float xl, float xr) {
  float dl = xl;
  float dr = xr;
  for (Diffuser& d : diffusers_l) dl = d.process(dl);
  for (Diffuser& d : diffusers_r) dr = d.process(dr);

  std::array<float, 8> o;
  for (std::size_t k = 0; k < 8; ++k) {
    const float x = osc[k].tick().first;
    // Read before this sample's push: the delay swings by +-depth around line_len.
    const float v = lines[k].read_cubic(static_cast<float>(line_len[k] - 1) + x * depth);
    const LoopCoeffs& c = coeffs[k];
    // One-pole lowpass whose two weights sum to one, so steady input passes at unity. A pole of 0
    // makes the state equal v, and a bright of 1 bypasses the state in the output.
    damp_state[k] = flush_denormal(c.pole * damp_state[k] + (1.0f - c.pole) * v);
    o[k] = c.gain * (c.bright * v + (1.0f - c.bright) * damp_state[k]);
  }
  // 8 x 8 Hadamard matrix (Sylvester order) as three butterfly stages.
  for (std::size_t span = 1; span < 8; span *= 2) {
    for (std::size_t i = 0; i < 8; i += 2 * span) {
      for (std::size_t j = i; j < i + span; ++j) {
        const float a = o[j];
        const float b = o[j + span];
        o[j] = a + b;
        o[j + span] = a - b;
      }
    }
  }
  constexpr float kNorm = 0.35355338f;  // 1 / sqrt(8): energy-preserving mixing
  for (std::size_t k = 0; k < 4; ++k) lines[k].push(flush_denormal(0.5f * dl + kNorm * o[k]));
  for (std::size_t k = 4; k < 8; ++k) lines[k].push(flush_denormal(0.5f * dr + kNorm * o[k]));
  // Entries 1 and 2 add the lines with different sign patterns, which is what sets the two
  // channels apart even though both contain all eight lines.
  return {kNorm * o[1] * out_gain, kNorm * o[2] * out_gain};
}

// Oscillator phases, coefficients and the output gain are left as they are, so the modulation
// carries on from where it stood.
void HallReverb::clear() {
  for (LoopRing& l : lines) l.clear();
  for (Diffuser& d : diffusers_l) d.clear();
  for (Diffuser& d : diffusers_r) d.clear();
  damp_state.fill(0.0f);
}

namespace {

using namespace reverb_stretch;

// The hall's eight oscillators over a stretch into xs (their sines), as tick does; all eight share
// one count when they were only ever ticked together, else they tick one by one.
[[gnu::always_inline]] inline void hall_oscillators(std::array<QuadOsc, 8>& osc, float (*xs)[kMaxStretch],
                                                    std::size_t len) {
  bool together = true;
  for (const QuadOsc& o : osc) together = together && o.count == osc[0].count;
  if (!together) {
    for (std::size_t j = 0; j < len; ++j)
      for (std::size_t k = 0; k < 8; ++k) xs[k][j] = osc[k].tick().first;
    return;
  }
  float x[8], y[8], c[8], s[8];
  for (std::size_t k = 0; k < 8; ++k) {
    x[k] = osc[k].x;
    y[k] = osc[k].y;
    c[k] = osc[k].step_cos;
    s[k] = osc[k].step_sin;
  }
  uint32_t count = osc[0].count;
  for (std::size_t j = 0; j < len; ++j) {
    // Both new coordinates need the old x and y, so they go into temporaries first.
    float nx[8], ny[8];
    for (std::size_t k = 0; k < 8; ++k) {
      nx[k] = x[k] * c[k] + y[k] * s[k];
      ny[k] = y[k] * c[k] - x[k] * s[k];
    }
    // Rounding slowly moves the points off the unit circle. Dividing by the radius pulls them back
    // every 4096 steps, and the count is written back below so that the interval spans stretches.
    if (++count == 4096) {
      count = 0;
      for (std::size_t k = 0; k < 8; ++k) {
        const float l = std::sqrt(nx[k] * nx[k] + ny[k] * ny[k]);
        nx[k] /= l;
        ny[k] /= l;
      }
    }
    for (std::size_t k = 0; k < 8; ++k) {
      x[k] = nx[k];
      y[k] = ny[k];
      xs[k][j] = nx[k];
    }
  }
  for (std::size_t k = 0; k < 8; ++k) {
    osc[k].x = x[k];
    osc[k].y = y[k];
    osc[k].count = count;
  }
}

// One stretch of the hall, len at most kMaxStretch, at most every diffuser's length and short enough
// that no line's read reaches a sample pushed within the stretch.
template <typename V>
[[gnu::always_inline]] inline void hall_chunk(HallReverb& h, const float* xl, const float* xr, float* out_l,
                                              float* out_r, std::size_t len) {
  alignas(64) float dl[kMaxStretch], dr[kMaxStretch], w[kMaxStretch];
  alignas(64) float rows[8][kMaxStretch];
  alignas(64) float xs[8][kMaxStretch];
  std::memcpy(dl, xl, len * sizeof(float));
  std::memcpy(dr, xr, len * sizeof(float));
  for (Diffuser& d : h.diffusers_l) diffuser_run(d, dl, len);
  for (Diffuser& d : h.diffusers_r) diffuser_run(d, dr, len);

  hall_oscillators(h.osc, xs, len);
  for (std::size_t k = 0; k < 8; ++k)
    modulated_reads(h.lines[k], static_cast<float>(h.line_len[k] - 1), h.depth, xs[k], rows[k], len);

  // Coefficients are regrouped by field so that several lines fit in one vector. They are read
  // once per stretch and must not change during it.
  float pole[8], pass[8], gain[8], bright[8], dull[8];
  for (std::size_t k = 0; k < 8; ++k) {
    pole[k] = h.coeffs[k].pole;
    pass[k] = 1.0f - h.coeffs[k].pole;
    gain[k] = h.coeffs[k].gain;
    bright[k] = h.coeffs[k].bright;
    dull[k] = 1.0f - h.coeffs[k].bright;
  }
  float* row_ptrs[8];
  for (std::size_t k = 0; k < 8; ++k) row_ptrs[k] = rows[k];
  const LoopLanes lanes{pole, pass, gain, bright, dull, h.damp_state.data()};
  loop_filters<V, false>(lanes, 8, row_ptrs, nullptr, len);

  // The Hadamard butterflies, each over the whole stretch.
  for (std::size_t span = 1; span < 8; span *= 2)
    for (std::size_t i = 0; i < 8; i += 2 * span)
      for (std::size_t k = i; k < i + span; ++k) {
        float* __restrict a = rows[k];
        float* __restrict b = rows[k + span];
        for (std::size_t j = 0; j < len; ++j) {
          const float s = a[j] + b[j];
          b[j] = a[j] - b[j];
          a[j] = s;
        }
      }
  constexpr float kNorm = 0.35355338f;
  // The pushes come after all the reads. The rows stay unscaled here because the outputs below
  // still need rows 1 and 2.
  for (std::size_t k = 0; k < 8; ++k) {
    const float* d = k < 4 ? dl : dr;
    for (std::size_t j = 0; j < len; ++j) w[j] = flush_lane(0.5f * d[j] + kNorm * rows[k][j]);
    ring_write(h.lines[k], w, len);
  }
  const float g = h.out_gain;
  for (std::size_t j = 0; j < len; ++j) {
    out_l[j] = kNorm * rows[1][j] * g;
    out_r[j] = kNorm * rows[2][j] * g;
  }
}

// The three versions share one signature so that run_chunks can take any of them. hall_chunk is
// forced inline so that its body is built with the instruction set of the function around it.
#define DRAVIK_HALL_ARGS HallReverb &h, const float *xl, const float *xr, float *out_l, float *out_r, std::size_t len
#if DRAVIK_AVX512_VECTORS
__attribute__((target("avx512f"))) void hall_chunk_avx512(DRAVIK_HALL_ARGS) {
  hall_chunk<V8>(h, xl, xr, out_l, out_r, len);
}
#endif
__attribute__((target("avx2"))) void hall_chunk_avx2(DRAVIK_HALL_ARGS) { hall_chunk<V8>(h, xl, xr, out_l, out_r, len); }
void hall_chunk_plain(DRAVIK_HALL_ARGS) { hall_chunk<V4>(h, xl, xr, out_l, out_r, len); }
#undef DRAVIK_HALL_ARGS

}  // namespace

void HallReverb::process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n) {
  // The reads sit at least line_len - 1 - depth samples back (the oscillators stay on the unit
  // circle but for rounding); a stretch must not reach that far.
  std::size_t chunk = kMaxStretch;
  for (std::size_t k = 0; k < 8; ++k) {
    // At 44100 Hz this is ceil(11.135) + 3 = 15, so a line of 1201 samples allows 1186. The extra
    // one percent covers radius drift between renormalisations, and the 3 covers the one-sample
    // offset and the cubic's neighbours.
    const std::size_t reach = saturating_cast<std::size_t>(std::ceil(1.01 * static_cast<double>(depth))) + 3;
    chunk = std::min(chunk, line_len[k] > reach ? line_len[k] - reach : 0);
  }
  for (const auto* ds : {&diffusers_l, &diffusers_r})
    for (const Diffuser& d : *ds) chunk = std::min(chunk, d.line.size());
  // A line no longer than its reach gives 0 instead of wrapping below zero, and such short lines
  // are run sample by sample.
  if (chunk == 0) {
    for (uint32_t j = 0; j < n; ++j) std::tie(out_l[j], out_r[j]) = process(xl[j], xr[j]);
    return;
  }
  run_chunks(*this, chunk, xl, xr, out_l, out_r, n, hall_chunk_plain, hall_chunk_avx2,
             DRAVIK_AVX512_KERNEL(hall_chunk_avx512));
}

}  // namespace dravik
