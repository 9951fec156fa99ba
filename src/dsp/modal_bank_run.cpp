#include "src/dsp/modal_bank.hpp"

// Runs of samples (ModalBank::step_run): each chunk of modes stays in registers for the whole run.

// The vector types here only live inside always-inlined functions, so the ABI note about passing
// AVX-sized vectors without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "dravik/src/check.hpp"
#include "dravik/src/cpu_features.hpp"
#include "src/dsp/modal_bank_lanes.hpp"

namespace tolvar {

namespace {

using namespace modal_lanes;

// The per-sample kernel reads every row of the bank each sample. A run keeps a chunk of modes'
// rows in registers and steps that chunk through all the samples, leaving each sample's 8 partial
// sums in memory; chunks go in ascending mode order, so every partial sum still sees its groups in
// ascending order and the results are those of the per-sample kernel, bit for bit.

// No initialisers: a run's first chunk starts the sums of the samples it has. left and right are
// side by side, one 16-lane vector for the wide kernel.
struct alignas(32) RunSums {
  V8 left, right, mono;
};

// The inputs of a run, worked out as the per-sample kernel would one sample at a time.
struct RunInput {
  float x[ModalBank::kMaxRun];
  float force[ModalBank::kMaxRun];
  bool any_force;
};

inline void run_input(ModalBank& b, const float* feed, const float* force, uint32_t n, RunInput& in) {
  in.any_force = false;
  for (uint32_t i = 0; i < n; ++i) {
    const float f = force != nullptr ? force[i] : 0.0f;
    const float x = take_feed(b, feed[i], f);
    in.x[i] = x;
    in.force[i] = f;
    // A force of +0 takes no term in the per-sample kernel; taking it here subtracts enabled * +0,
    // which is +0 (enabled is 0 or 1) and leaves every value as it is.
    in.any_force = in.any_force || std::bit_cast<uint32_t>(f) != 0;
  }
}

// U vectors of modes from k on, through the whole run.
template <typename V, std::size_t U, bool kPoleRamp, bool kGainRamp, bool kForce, bool kFirst>
[[gnu::always_inline]] inline void run_chunk(ModalBank& b, std::size_t k, const RunInput& in, uint32_t n,
                                             RunSums* s) {
  constexpr std::size_t W = sizeof(V) / sizeof(float);
  V ig[U], qd[U], re[U], im[U], a[U], c[U], gl[U], gr[U], gm[U], en[U];
  V a_s[U], c_s[U], ig_s[U], qd_s[U], gl_s[U], gr_s[U], gm_s[U];
  for (std::size_t j = 0; j < U; ++j) {
    const std::size_t m = k + j * W;
    ig[j] = load_as<V>(&b.input_gain[m]);
    qd[j] = load_as<V>(&b.quadrature[m]);
    re[j] = load_as<V>(&b.state_re[m]);
    im[j] = load_as<V>(&b.state_im[m]);
    a[j] = load_as<V>(&b.coef_re[m]);
    c[j] = load_as<V>(&b.coef_im[m]);
    gl[j] = load_as<V>(&b.gain_left[m]);
    gr[j] = load_as<V>(&b.gain_right[m]);
    gm[j] = load_as<V>(&b.gain_mono[m]);
    if constexpr (kForce) en[j] = load_as<V>(&b.enabled[m]);
    if constexpr (kPoleRamp) {
      a_s[j] = load_as<V>(&b.coef_re_step[m]);
      c_s[j] = load_as<V>(&b.coef_im_step[m]);
      ig_s[j] = load_as<V>(&b.input_gain_step[m]);
      qd_s[j] = load_as<V>(&b.quadrature_step[m]);
    }
    if constexpr (kGainRamp) {
      gl_s[j] = load_as<V>(&b.gain_left_step[m]);
      gr_s[j] = load_as<V>(&b.gain_right_step[m]);
      gm_s[j] = load_as<V>(&b.gain_mono_step[m]);
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const float x = in.x[i];
    // The first chunk starts the sums from zero (0 + p, as the per-sample kernel does).
    V16 lr = kFirst ? V16{} : load_as<V16>(&s[i].left);  // left in lanes 0-7, right in 8-15
    V8 mono = kFirst ? V8{} : s[i].mono;
    for (std::size_t j = 0; j < U; ++j) {
      const V u = x * ig[j];
      const V r1 = re[j] * a[j] - im[j] * c[j] + u;
      V i1 = re[j] * c[j] + im[j] * a[j] - u * qd[j];
      if constexpr (kForce) i1 -= en[j] * in.force[i];
      re[j] = r1;
      im[j] = i1;
      const V pl = r1 * gl[j], pr = r1 * gr[j];
      if constexpr (sizeof(V) == sizeof(V16)) {
        // Left and right side by side: one addition serves both, low group first.
        lr += __builtin_shufflevector(pl, pr, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
        lr += __builtin_shufflevector(pl, pr, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
      } else {
        lr += __builtin_shufflevector(pl, pr, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      }
      accumulate(mono, r1 * gm[j]);
      if constexpr (kPoleRamp) {
        a[j] += a_s[j];
        c[j] += c_s[j];
        ig[j] += ig_s[j];
        qd[j] += qd_s[j];
      }
      if constexpr (kGainRamp) {
        gl[j] += gl_s[j];
        gr[j] += gr_s[j];
        gm[j] += gm_s[j];
      }
    }
    store_as(&s[i].left, lr);
    s[i].mono = mono;
  }
  for (std::size_t j = 0; j < U; ++j) {
    const std::size_t m = k + j * W;
    store_as(&b.state_re[m], re[j]);
    store_as(&b.state_im[m], im[j]);
    if constexpr (kPoleRamp) {
      store_as(&b.coef_re[m], a[j]);
      store_as(&b.coef_im[m], c[j]);
      store_as(&b.input_gain[m], ig[j]);
      store_as(&b.quadrature[m], qd[j]);
    }
    if constexpr (kGainRamp) {
      store_as(&b.gain_left[m], gl[j]);
      store_as(&b.gain_right[m], gr[j]);
      store_as(&b.gain_mono[m], gm[j]);
    }
  }
}

// The whole run: chunks of two vectors, then what is left one vector (and, with 16-mode vectors,
// one group) at a time.
template <bool kPoleRamp, bool kGainRamp, bool kWide, bool kForce>
[[gnu::always_inline]] inline void run_groups(ModalBank& b, std::size_t count, const RunInput& in, uint32_t n,
                                              RunSums* s) {
  constexpr std::size_t kLanes = ModalBank::kLanes;
  std::size_t k = 0;
  // Chunks of two vectors (32 modes with AVX-512): more rows held at once run out of registers.
  if constexpr (kWide) {
    if (count >= 4 * kLanes) {
      run_chunk<V16, 2, kPoleRamp, kGainRamp, kForce, true>(b, 0, in, n, s);
      k = 4 * kLanes;
    } else if (count >= 2 * kLanes) {
      run_chunk<V16, 1, kPoleRamp, kGainRamp, kForce, true>(b, 0, in, n, s);
      k = 2 * kLanes;
    } else if (count >= kLanes) {
      run_chunk<V8, 1, kPoleRamp, kGainRamp, kForce, true>(b, 0, in, n, s);
      k = kLanes;
    }
    for (; k + 4 * kLanes <= count; k += 4 * kLanes) run_chunk<V16, 2, kPoleRamp, kGainRamp, kForce, false>(b, k, in, n, s);
    for (; k + 2 * kLanes <= count; k += 2 * kLanes) run_chunk<V16, 1, kPoleRamp, kGainRamp, kForce, false>(b, k, in, n, s);
  } else {
    if (count >= 2 * kLanes) {
      run_chunk<V8, 2, kPoleRamp, kGainRamp, kForce, true>(b, 0, in, n, s);
      k = 2 * kLanes;
    } else if (count >= kLanes) {
      run_chunk<V8, 1, kPoleRamp, kGainRamp, kForce, true>(b, 0, in, n, s);
      k = kLanes;
    }
    for (; k + 2 * kLanes <= count; k += 2 * kLanes) run_chunk<V8, 2, kPoleRamp, kGainRamp, kForce, false>(b, k, in, n, s);
  }
  for (; k < count; k += kLanes) run_chunk<V8, 1, kPoleRamp, kGainRamp, kForce, false>(b, k, in, n, s);
}

// The lanes of eight samples' partial sums added up, lane 0 first, for all eight at once: the 8 x 8
// block is transposed so that one vector addition per lane serves the eight samples.
[[gnu::always_inline]] inline V8 add_lanes_of_eight(const RunSums* s, V8 RunSums::*sum) {
  const V8 &r0 = s[0].*sum, &r1 = s[1].*sum, &r2 = s[2].*sum, &r3 = s[3].*sum;
  const V8 &r4 = s[4].*sum, &r5 = s[5].*sum, &r6 = s[6].*sum, &r7 = s[7].*sum;
  // Pairs of samples interleaved: {lanes 0, 1, 4, 5} and {lanes 2, 3, 6, 7}.
  const V8 t0 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t1 = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 t2 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t3 = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 t4 = __builtin_shufflevector(r4, r5, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t5 = __builtin_shufflevector(r4, r5, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 t6 = __builtin_shufflevector(r6, r7, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t7 = __builtin_shufflevector(r6, r7, 2, 10, 3, 11, 6, 14, 7, 15);
  // Four samples per half: lane l of samples 0-3 beside lane l + 4 of the same samples.
  const V8 u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
  // Lane l of samples 0-7.
  const V8 c0 = __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
  const V8 c1 = __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
  const V8 c2 = __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
  const V8 c3 = __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
  const V8 c4 = __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
  const V8 c5 = __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
  const V8 c6 = __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
  const V8 c7 = __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
  return ((((((c0 + c1) + c2) + c3) + c4) + c5) + c6) + c7;
}

template <bool kPoleRamp, bool kGainRamp, bool kWide>
[[gnu::always_inline]] inline void run_kernel(ModalBank& b, const float* feed, const float* force, uint32_t n,
                                              float* left, float* right, float* mono) {
  TOLVAR_CHECK(n <= ModalBank::kMaxRun, "modal bank: run longer than kMaxRun");
  const std::size_t count = stepped_modes(b);
  RunInput in;
  run_input(b, feed, force, n, in);
  RunSums s[ModalBank::kMaxRun];
  if (count == 0)
    for (uint32_t i = 0; i < n; ++i) s[i] = RunSums{V8{}, V8{}, V8{}};
  if (in.any_force)
    run_groups<kPoleRamp, kGainRamp, kWide, true>(b, count, in, n, s);
  else
    run_groups<kPoleRamp, kGainRamp, kWide, false>(b, count, in, n, s);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    store_as(left + i, add_lanes_of_eight(s + i, &RunSums::left));
    store_as(right + i, add_lanes_of_eight(s + i, &RunSums::right));
    store_as(mono + i, add_lanes_of_eight(s + i, &RunSums::mono));
  }
  for (; i < n; ++i) {
    const V4 out = add_lanes_in_order(s[i].left, s[i].right, s[i].mono, V8{});
    left[i] = out[0];
    right[i] = out[1];
    mono[i] = out[2];
  }
}

#define TOLVAR_RUN_SWITCH(wide)                                                          \
  switch (ramps_running(bank, float_mode)) {                                             \
    case 0: return run_kernel<false, false, wide>(bank, feed, force, n, left, right, mono); \
    case 1: return run_kernel<true, false, wide>(bank, feed, force, n, left, right, mono);  \
    case 2: return run_kernel<false, true, wide>(bank, feed, force, n, left, right, mono);  \
    default: return run_kernel<true, true, wide>(bank, feed, force, n, left, right, mono);  \
  }
void run_generic(ModalBank& bank, const float* feed, const float* force, uint32_t n, float* left, float* right,
                 float* mono, uint64_t float_mode) {
  TOLVAR_RUN_SWITCH(false)
}
[[gnu::target("avx2")]] void run_avx2(ModalBank& bank, const float* feed, const float* force, uint32_t n,
                                      float* left, float* right, float* mono, uint64_t float_mode) {
  TOLVAR_RUN_SWITCH(false)
}
#if DRAVIK_AVX512_VECTORS
[[gnu::target("avx512f")]] void run_avx512(ModalBank& bank, const float* feed, const float* force, uint32_t n,
                                           float* left, float* right, float* mono, uint64_t float_mode) {
  TOLVAR_RUN_SWITCH(true)
}
#endif
#undef TOLVAR_RUN_SWITCH

void run_at(ModalBank& bank, const float* feed, const float* force, uint32_t n, float* left, float* right,
            float* mono, uint64_t float_mode, int level) {
  switch (level) {
#if DRAVIK_AVX512_VECTORS
    case 3: return run_avx512(bank, feed, force, n, left, right, mono, float_mode);
#endif
    case 2: return run_avx2(bank, feed, force, n, left, right, mono, float_mode);
    default: return run_generic(bank, feed, force, n, left, right, mono, float_mode);
  }
}
}  // namespace

void ModalBank::step_run(const float* feed, const float* force, uint32_t n, float* left, float* right, float* mono,
                         uint64_t float_mode) {
  run_at(*this, feed, force, n, left, right, mono, float_mode, cpu_level());
}

void ModalBank::step_run(const float* feed, const float* force, uint32_t n, float* left, float* right,
                         float* mono) {
  step_run(feed, force, n, left, right, mono, add_csr());
}

void modal_bank_step_run_at(ModalBank& bank, const float* feed, const float* force, uint32_t n, float* left,
                            float* right, float* mono, dravik::KernelLevel level) {
  run_at(bank, feed, force, n, left, right, mono, add_csr(), static_cast<int>(dravik::kernel_level(level)));
}

}  // namespace tolvar
