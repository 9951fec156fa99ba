#pragma once
// fast_tanh (src/dsp/fast_math.hpp) for a vector of floats (GCC vector extension): every lane goes
// through the same IEEE operations in the same order as the scalar function, so with FMA
// contraction off each lane gives the scalar result bit for bit (NaN payloads aside). Both of the
// scalar branches are computed and the lane picks its own; the tests compare the two forms over
// a dense sweep of inputs.
//
//   fast_tanh_lanes<F, D>(x)   F: N floats, D: N doubles (for instance 8 floats and 8 doubles
//                              inside an AVX-512 function)
#include <cstdint>

#include "src/dsp/vec_math.hpp"

// The vector types only live inside always-inlined functions, so the ABI note about passing them
// by value without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolvar::fast_tanh_detail {

// The integer vectors of a float or double vector's lane count: what its comparisons give
// (signed) and an unsigned one of the same shape.
template <typename V>
using MaskOf = decltype(V{} < V{});
template <typename V>
struct UnsignedOf;
template <typename V>
  requires(sizeof(V{}[0]) == 4)
struct UnsignedOf<V> {
  typedef uint32_t type __attribute__((vector_size(sizeof(V))));
};
template <typename V>
  requires(sizeof(V{}[0]) == 8)
struct UnsignedOf<V> {
  typedef uint64_t type __attribute__((vector_size(sizeof(V))));
};

// fast_math_detail::expm1_short, lane by lane.
template <typename D>
[[gnu::always_inline]] inline D expm1_short(const D& y) {
  using I = MaskOf<D>;
  using U = typename UnsignedOf<D>::type;
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2 = 0.6931471805599453;
  const D shifted = y * kLog2e + vmath::kRoundShifter;
  const D kd = shifted - vmath::kRoundShifter;
  const I k = __builtin_bit_cast(I, shifted) - vmath::kRoundShifterBits;
  const D r = y - kd * kLn2;
  const D r2 = r * r;
  const D r4 = r2 * r2;
  const D p = ((0.5 + r * (1.0 / 6.0)) + r2 * (1.0 / 24.0 + r * (1.0 / 120.0))) +
              r4 * ((1.0 / 720.0 + r * (1.0 / 5040.0)) + r2 * (1.0 / 40320.0 + r * (1.0 / 362880.0)));
  const D em = r + r2 * p;
  const D scale = __builtin_bit_cast(D, __builtin_bit_cast(U, k + 1023) << 52);
  return scale * em + (scale - 1.0);
}

// fast_math_detail::tanh_small, lane by lane.
template <typename D>
[[gnu::always_inline]] inline D tanh_small(const D& x) {
  const D u = x * x;
  const D u2 = u * u;
  const D u4 = u2 * u2;
  const D p = ((-0.33333333330183745 + u * 0.13333332615350418) +
               u2 * (-0.05396798348797654 + u * 0.021865573468906514)) +
              u4 * ((-0.00883507109676353 + u * 0.003479914972375457) +
                    u2 * (-0.001198577584792352 + u * 0.00025407582101150665));
  return x * (1.0 + u * p);
}

}  // namespace tolvar::fast_tanh_detail

namespace tolvar {

// The lane masks and the clamp at 10 work on the floats (|x| and 10 convert to double exactly,
// so they select what the scalar's double comparisons select): masks of double vectors wider than
// the CPU's registers would be taken apart lane by lane.
template <typename F, typename D>
[[gnu::always_inline]] inline F fast_tanh_lanes(const F& x) {
  using namespace fast_tanh_detail;
  using FU = typename UnsignedOf<F>::type;
  static_assert(sizeof(F) * 2 == sizeof(D), "as many doubles as floats");
  const F small = __builtin_convertvector(tanh_small(__builtin_convertvector(x, D)), F);
  const F ax = __builtin_bit_cast(F, __builtin_bit_cast(FU, x) & 0x7fffffffu);
  const F a = ax > 10.0f ? F{} + 10.0f : ax;  // a NaN stays NaN
  const D t = expm1_short(-2.0 * __builtin_convertvector(a, D));
  const F large = __builtin_convertvector(-t / (t + 2.0), F);
  const FU sign = __builtin_bit_cast(FU, x) & 0x80000000u;
  const F signed_large = __builtin_bit_cast(F, (__builtin_bit_cast(FU, large) & 0x7fffffffu) | sign);
  return ax < 0.75f ? small : signed_large;
}

}  // namespace tolvar

#pragma GCC diagnostic pop
