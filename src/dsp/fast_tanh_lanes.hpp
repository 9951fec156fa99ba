#pragma once
// fast_tanh (src/dsp/fast_math.hpp) for a vector of floats (GCC vector extension): every lane goes
// through the same IEEE operations in the same order as the scalar function, so with FMA
// contraction off each lane gives the scalar result bit for bit (NaN payloads aside). Both of the
// scalar branches are computed and the lane picks its own; the tests compare the two forms over
// a dense sweep of inputs.
//
//   fast_tanh_lanes<F, D>(x)        F: N floats, D: N doubles (for instance 8 floats and 8
//                                   doubles inside an AVX-512 function)
//   fast_tanh_small_lanes<F, D>(x)  the branch below 0.75 in magnitude alone, for callers that
//   fast_tanh_large_lanes<F, D>(x)  know no lane needs the other one
#include <cstdint>

#include "src/dsp/fast_math.hpp"

// The vector types only live inside always-inlined functions, so the ABI note about passing them
// by value without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolvar::fast_tanh_detail {

// The unsigned integer vector of a float vector's shape.
template <typename F>
struct UnsignedOf {
  typedef uint32_t type __attribute__((vector_size(sizeof(F))));
};

}  // namespace tolvar::fast_tanh_detail

namespace tolvar {

// The scalar function's branch below 0.75 in magnitude, for every lane.
template <typename F, typename D>
[[gnu::always_inline]] inline F fast_tanh_small_lanes(const F& x) {
  static_assert(sizeof(F) * 2 == sizeof(D), "as many doubles as floats");
  return __builtin_convertvector(fast_math_detail::tanh_small(__builtin_convertvector(x, D)), F);
}

// The scalar function's branch from 0.75 up in magnitude (and for NaN), for every lane. The clamp
// at 10 works on the floats (|x| and 10 convert to double exactly, so it selects what the scalar's
// double comparison selects).
template <typename F, typename D>
[[gnu::always_inline]] inline F fast_tanh_large_lanes(const F& x) {
  using FU = typename fast_tanh_detail::UnsignedOf<F>::type;
  static_assert(sizeof(F) * 2 == sizeof(D), "as many doubles as floats");
  const F ax = __builtin_bit_cast(F, __builtin_bit_cast(FU, x) & 0x7fffffffu);
  const F a = ax > 10.0f ? F{} + 10.0f : ax;  // a NaN stays NaN
  const D t = fast_math_detail::expm1_short(-2.0 * __builtin_convertvector(a, D));
  const F large = __builtin_convertvector(-t / (t + 2.0), F);
  const FU sign = __builtin_bit_cast(FU, x) & 0x80000000u;
  return __builtin_bit_cast(F, (__builtin_bit_cast(FU, large) & 0x7fffffffu) | sign);
}

// Both branches, each lane picking its own. The lane mask works on the floats: masks of double
// vectors wider than the CPU's registers would be taken apart lane by lane.
template <typename F, typename D>
[[gnu::always_inline]] inline F fast_tanh_lanes(const F& x) {
  using FU = typename fast_tanh_detail::UnsignedOf<F>::type;
  const F ax = __builtin_bit_cast(F, __builtin_bit_cast(FU, x) & 0x7fffffffu);
  return ax < 0.75f ? fast_tanh_small_lanes<F, D>(x) : fast_tanh_large_lanes<F, D>(x);
}

}  // namespace tolvar

#pragma GCC diagnostic pop
