#pragma once
// What the bank's kernels share: the CPU level they dispatch on, the float control bits an
// addition depends on, the 8-lane vector types with their in-order lane sums, and the bookkeeping
// that opens every sample. Included only by the bank's own sources:
//   modal_bank.cpp         the record: clearing, energy moves, the float mode
//   modal_bank_tuning.cpp  set_mode / set_modes / repeat_modes: the tuning maths and the ramps
//   modal_bank_step.cpp    the per-sample step kernels and their dispatch
//   modal_bank_run.cpp     runs of samples (step_run)

// The vector types here only live inside always-inlined functions, so the ABI note about passing
// AVX-sized vectors without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "dravik/src/check.hpp"
#include "dravik/src/cpu_features.hpp"
#include "src/dsp/modal_bank.hpp"
#include "src/dsp/vec_math.hpp"

namespace tolvar::modal_lanes {

// What this CPU runs: 1 baseline, 2 AVX2, 3 AVX2 and AVX-512.
inline int cpu_level() { return static_cast<int>(dravik::kernel_level()); }
// The level cpu_level gave last, without working it out: 0 before the first ask (and after a
// test moves the cap).
inline int cached_cpu_level() { return dravik::kernel_level_cache().load(std::memory_order_relaxed); }

// The control bits that decide the result of a float addition: flush-to-zero, denormals-are-zero
// and the rounding mode.
constexpr uint32_t kAddCsrBits = 0x8000u | 0x0040u | 0x6000u;

inline uint64_t add_csr() { return _mm_getcsr() & kAddCsrBits; }

using vmath::load_as;
using vmath::store_as;

// 8 floats: one group of modes. GCC lowers it to two SSE registers or one AVX register.
typedef float V8 __attribute__((vector_size(32)));
typedef float V4 __attribute__((vector_size(16)));

// Four 8-lane vectors a, b, c, d transposed: l04 holds lane 0 of a, b, c, d, then lane 4 of the
// same; l15, l26 and l37 likewise.
struct LaneColumns {
  V8 l04, l15, l26, l37;
};

[[gnu::always_inline]] inline LaneColumns lane_columns(const V8& a, const V8& b, const V8& c, const V8& d) {
  const V8 ab_lo = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 ab_hi = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 cd_lo = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 cd_hi = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
  return {__builtin_shufflevector(ab_lo, cd_lo, 0, 1, 8, 9, 4, 5, 12, 13),
          __builtin_shufflevector(ab_lo, cd_lo, 2, 3, 10, 11, 6, 7, 14, 15),
          __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 8, 9, 4, 5, 12, 13),
          __builtin_shufflevector(ab_hi, cd_hi, 2, 3, 10, 11, 6, 7, 14, 15)};
}

// Each of four 8-lane partial sums added up lane by lane, lane 0 first: {Σa, Σb, Σc, Σd}. The
// four are transposed so that one vector addition per lane serves all of them.
[[gnu::always_inline]] inline V4 add_lanes_in_order(const V8& a, const V8& b, const V8& c, const V8& d) {
  const LaneColumns t = lane_columns(a, b, c, d);
  const V8 &l04 = t.l04, &l15 = t.l15, &l26 = t.l26, &l37 = t.l37;
  V4 s = __builtin_shufflevector(l04, l04, 0, 1, 2, 3);
  s += __builtin_shufflevector(l15, l15, 0, 1, 2, 3);
  s += __builtin_shufflevector(l26, l26, 0, 1, 2, 3);
  s += __builtin_shufflevector(l37, l37, 0, 1, 2, 3);
  s += __builtin_shufflevector(l04, l04, 4, 5, 6, 7);
  s += __builtin_shufflevector(l15, l15, 4, 5, 6, 7);
  s += __builtin_shufflevector(l26, l26, 4, 5, 6, 7);
  s += __builtin_shufflevector(l37, l37, 4, 5, 6, 7);
  return s;
}

// The same for five partial sums: {Σa, Σb, Σc, Σd, Σe} in lanes 0 to 4. The fifth rides in the
// upper half of the vectors that add up the other four, so the five take one chain of additions.
[[gnu::always_inline]] inline V8 add_lanes_in_order(const V8& a, const V8& b, const V8& c, const V8& d,
                                                    const V8& e) {
  const LaneColumns t = lane_columns(a, b, c, d);
  const V8 &l04 = t.l04, &l15 = t.l15, &l26 = t.l26, &l37 = t.l37;
  // e1: lanes 1 and 5 of e first in their halves; e2, e3 likewise.
  const V8 e1 = __builtin_shufflevector(e, e, 1, 1, 1, 1, 5, 5, 5, 5);
  const V8 e2 = __builtin_shufflevector(e, e, 2, 2, 2, 2, 6, 6, 6, 6);
  const V8 e3 = __builtin_shufflevector(e, e, 3, 3, 3, 3, 7, 7, 7, 7);
  V8 s = __builtin_shufflevector(l04, e, 0, 1, 2, 3, 8, 9, 10, 11);
  s += __builtin_shufflevector(l15, e1, 0, 1, 2, 3, 8, 9, 10, 11);
  s += __builtin_shufflevector(l26, e2, 0, 1, 2, 3, 8, 9, 10, 11);
  s += __builtin_shufflevector(l37, e3, 0, 1, 2, 3, 8, 9, 10, 11);
  s += __builtin_shufflevector(l04, e, 4, 5, 6, 7, 12, 13, 14, 15);
  s += __builtin_shufflevector(l15, e1, 4, 5, 6, 7, 12, 13, 14, 15);
  s += __builtin_shufflevector(l26, e2, 4, 5, 6, 7, 12, 13, 14, 15);
  s += __builtin_shufflevector(l37, e3, 4, 5, 6, 7, 12, 13, 14, 15);
  return s;
}

// 16 floats: two groups of modes, for the AVX-512 kernel.
typedef float V16 __attribute__((vector_size(64)));


// Adds one group's products to the 8 partial sums; two groups' products are added low group
// first, so every partial sum sees its groups in ascending order whatever the vector width.
[[gnu::always_inline]] inline void accumulate(V8& s, const V8& p) { s += p; }
[[gnu::always_inline, maybe_unused]] inline void accumulate(V8& s, const V16& p) {
  s += __builtin_shufflevector(p, p, 0, 1, 2, 3, 4, 5, 6, 7);
  s += __builtin_shufflevector(p, p, 8, 9, 10, 11, 12, 13, 14, 15);
}
[[gnu::always_inline]] inline void accumulate_negated(V8& s, const V8& p) { s -= p; }
[[gnu::always_inline, maybe_unused]] inline void accumulate_negated(V8& s, const V16& p) {
  s -= __builtin_shufflevector(p, p, 0, 1, 2, 3, 4, 5, 6, 7);
  s -= __builtin_shufflevector(p, p, 8, 9, 10, 11, 12, 13, 14, 15);
}

// The bookkeeping that opens every sample: the clock, the time of the last input and the feed
// history. Returns x, the feed's difference from two samples before.
[[gnu::always_inline]] inline float take_feed(ModalBank& b, float feed, float force) {
  b.clock += 1;
  const float x = feed - b.feed_prev2;
  // force != 0 || x != 0 in one comparison of both (a NaN is an input too), without branches.
  const V4 pair = {force, x, 0.0f, 0.0f};
  const bool input = _mm_movemask_ps(reinterpret_cast<__m128>(pair != 0.0f)) != 0;
  b.last_input = input ? b.clock : b.last_input;
  b.feed_prev2 = b.feed_prev1;
  b.feed_prev1 = feed;
  return x;
}

// The modes the step runs, checked: a multiple of 8, at most 64.
[[gnu::always_inline]] inline std::size_t stepped_modes(const ModalBank& b) {
  const std::size_t count = b.mode_count;
  TOLVAR_CHECK(count <= ModalBank::kModes && count % ModalBank::kLanes == 0,
               "modal bank: mode count must be a multiple of 8 and at most 64");
  return count;
}

// Which ramps the bank's step has to add: bit 0 the poles, bit 1 the gains.
inline unsigned ramps_running(const ModalBank& b, uint64_t float_mode) {
  if (float_mode != b.settled_csr) return 3u;
  // Every mode settled, the usual case, whatever the count.
  if ((b.settled_poles & b.settled_gains) == ~uint64_t{0}) return 0u;
  const uint64_t need = b.mode_count >= ModalBank::kModes ? ~uint64_t{0} : (uint64_t{1} << b.mode_count) - 1;
  return ((b.settled_poles & need) != need ? 1u : 0u) | ((b.settled_gains & need) != need ? 2u : 0u);
}

}  // namespace tolvar::modal_lanes
