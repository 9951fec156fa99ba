#pragma once
// Svf: one channel of the filter effect, a trapezoidal (topology-preserving) state-variable filter
// in its two-integrator form. The tangent is recomputed only when the clamped cutoff or the rate
// changes, its gains only when the tangent or the damping changes, so a steady filter costs a
// handful of multiplications per sample.
#include <cmath>
#include <cstdint>
#include <limits>

#include "dravik/src/effects/stereo_lanes.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {

// The band- and low-pass outputs of one step of a state-variable filter.
struct SvfTaps {
  float band, low;
};

// One trapezoidal step of the integrators s1, s2 with the gains a1, a2, a3 on the input x; a state
// that is not finite first restarts both from 0.
[[gnu::always_inline]] inline SvfTaps svf_tick(float& s1, float& s2, float a1, float a2, float a3, float x) {
  if (!std::isfinite(s1) || !std::isfinite(s2)) {
    s1 = 0.0f;
    s2 = 0.0f;
  }
  const float d = x - s2;
  const float bp = a1 * s1 + a2 * d;
  const float lp = s2 + a2 * s1 + a3 * d;
  s1 = 2.0f * bp - s1;
  s2 = 2.0f * lp - s2;
  return {bp, lp};
}

struct Svf {
  float ic1eq = 0.0f;
  float ic2eq = 0.0f;
  // NaN caches never compare equal, so the first sample always computes g.
  float cached_cutoff = std::numeric_limits<float>::quiet_NaN();
  float cached_rate = std::numeric_limits<float>::quiet_NaN();
  float g = 0.0f;
  // The gains derived from g and the damping k, kept until either moves (NaN: none yet), so a
  // steady filter costs no division.
  float cached_k = std::numeric_limits<float>::quiet_NaN();
  float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
  uint8_t mode = 0;  // FilterMode: 0 low-pass, 1 high-pass, 2 band-pass, 3 notch

  // Sets g for the clamped cutoff fc at `rate` when either moved.
  void set_cutoff(float fc, float rate) {
    if (fc != cached_cutoff || rate != cached_rate) {
      cached_cutoff = fc;
      cached_rate = rate;
      g = std::tan(3.1415927f * fc / rate);
      cached_k = std::numeric_limits<float>::quiet_NaN();
    }
  }
  // Sets a1..a3 for damping k from the current g when k or g moved.
  void set_damping(float k) {
    if (k != cached_k) {
      cached_k = k;
      a1 = 1.0f / (1.0f + g * (g + k));
      a2 = g * a1;
      a3 = g * a2;
    }
  }

  // Zeroes the integrators; the cached coefficient stays valid.
  void clear_state() {
    ic1eq = 0.0f;
    ic2eq = 0.0f;
  }

  // The coefficients for a cutoff, resonance and rate, clamped to their ranges; returns the damping
  // k. Plain compares, not fmin/fmax (library calls without fast-math); a NaN takes the lower
  // limit, as fmax would give it.
  float settle(float cutoff, float resonance, float rate) {
    rate = rate > 1.0f ? rate : 1.0f;
    const float lo_cut = cutoff > 20.0f ? cutoff : 20.0f;
    const float fc = lo_cut < 0.45f * rate ? lo_cut : 0.45f * rate;
    set_cutoff(fc, rate);
    const float r0 = resonance > 0.0f ? resonance : 0.0f;
    const float r = r0 < 0.99f ? r0 : 0.99f;
    const float k = 2.0f * (1.0f - r);
    set_damping(k);
    return k;
  }

  // n samples in place with the same cutoff, resonance and rate: the outputs of n calls of process.
  // The coefficients are settled by the first sample; the states stay in locals.
  void process_block(float* x, uint32_t n, float cutoff, float resonance, float rate) {
    const float k = settle(cutoff, resonance, rate);
    const float c1 = a1, c2 = a2, c3 = a3;
    float s1 = ic1eq, s2 = ic2eq;
    const auto run = [&](auto pick) {
      for (uint32_t i = 0; i < n; ++i) {
        const float in = x[i];
        const SvfTaps t = svf_tick(s1, s2, c1, c2, c3, in);
        // Fed silence, the band state can flip its sign near 1e-37 for ever and the low one hold.
        drop_stalled(s1, s2, in);
        x[i] = pick(in, t.band, t.low);
      }
    };
    switch (mode) {
      case 1: run([k](float in, float bp, float lp) { return in - k * bp - lp; }); break;
      case 2: run([](float, float bp, float) { return bp; }); break;
      case 3: run([k](float in, float bp, float lp) { return lp + (in - k * bp - lp); }); break;
      default: run([](float, float, float lp) { return lp; }); break;
    }
    ic1eq = s1;
    ic2eq = s2;
  }

  // Two filters (both channels of the effect) over n samples each, with the same values: the
  // outputs of process_block on each. The channels run as two lanes of one vector, every lane
  // with the operations and tests of process_block's loop.
  static void process_pair_block(Svf& left, Svf& right, float* xl, float* xr, uint32_t n, float cutoff,
                                 float resonance, float rate) {
    if (left.mode != right.mode) {
      left.process_block(xl, n, cutoff, resonance, rate);
      right.process_block(xr, n, cutoff, resonance, rate);
      return;
    }
    const float kl = left.settle(cutoff, resonance, rate);
    const float kr = right.settle(cutoff, resonance, rate);
    const Lanes k = lanes(kl, kr);
    const Lanes c1 = lanes(left.a1, right.a1), c2 = lanes(left.a2, right.a2), c3 = lanes(left.a3, right.a3);
    Lanes s1 = lanes(left.ic1eq, right.ic1eq), s2 = lanes(left.ic2eq, right.ic2eq);
    const auto run = [&](auto pick) {
      for (uint32_t i = 0; i < n; ++i) {
        const Lanes in = lanes(xl[i], xr[i]);
        // svf_tick: a state that is not finite restarts both from 0.
        // The tests only steer branches (nearly never taken), so they stay off the recursion's
        // chain of dependent operations.
        const LaneMask finite = lanes_finite(s1) & lanes_finite(s2);
        if (__builtin_expect(lane_bits(finite) != 3, 0)) {
          s1 = finite ? s1 : Lanes{};
          s2 = finite ? s2 : Lanes{};
        }
        Lanes bp, lp;
        svf_tick_lanes(s1, s2, c1, c2, c3, in, bp, lp);
        // drop_stalled, lane by lane.
        const LaneMask stalled = (in == 0.0f) & ((s1 != 0.0f) | (s2 != 0.0f)) & (lanes_abs(s1) < kStallLevel) &
                                 (lanes_abs(s2) < kStallLevel);
        if (__builtin_expect(lane_bits(stalled) != 0, 0)) {
          s1 = stalled ? Lanes{} : s1;
          s2 = stalled ? Lanes{} : s2;
        }
        const Lanes y = pick(in, bp, lp);
        xl[i] = y[0];
        xr[i] = y[1];
      }
    };
    switch (left.mode) {
      case 1: run([k](Lanes in, Lanes bp, Lanes lp) { return in - k * bp - lp; }); break;
      case 2: run([](Lanes, Lanes bp, Lanes) { return bp; }); break;
      case 3: run([k](Lanes in, Lanes bp, Lanes lp) { return lp + (in - k * bp - lp); }); break;
      default: run([](Lanes, Lanes, Lanes lp) { return lp; }); break;
    }
    left.ic1eq = s1[0];
    right.ic1eq = s1[1];
    left.ic2eq = s2[0];
    right.ic2eq = s2[1];
  }

  float process(float x, float cutoff, float resonance, float rate) {
    const float k = settle(cutoff, resonance, rate);
    const auto [bp, lp] = svf_tick(ic1eq, ic2eq, a1, a2, a3, x);
    drop_stalled(ic1eq, ic2eq, x);
    const float hp = x - k * bp - lp;
    switch (mode) {
      case 1: return hp;
      case 2: return bp;
      case 3: return lp + hp;
      default: return lp;
    }
  }
};

}  // namespace dravik
