#pragma once
// Inline single-precision maths for per-sample paths, in place of the library calls where those
// are not inlined and cost a call per sample.
//
//   fast_tanh(float)   hyperbolic tangent, within one unit in the last place of the correctly
//                      rounded result for every input (see below)
//
// Plain arithmetic, selects and bit casts: no table and no call.
#include <bit>
#include <cmath>
#include <cstdint>

#include "src/dsp/vec_math.hpp"

namespace tolvar {

// The detail templates also take vectors; they only live inside always-inlined functions, so the
// ABI note about passing vectors by value without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace fast_math_detail {

using vmath::kRoundShifter;
using vmath::kRoundShifterBits;

// The integers of a double or of a vector of doubles (GCC vector extension): signed as its
// comparisons give them, and unsigned, of the same shape.
template <typename D>
struct IntsOf {
  using I = decltype(D{} < D{});
  typedef uint64_t U __attribute__((vector_size(sizeof(D))));
};
template <>
struct IntsOf<double> {
  using I = int64_t;
  using U = uint64_t;
};

// exp(y) - 1 for y in [-20, 0] (or NaN, which gives NaN), relative error below 3e-11: enough for
// single-precision results derived from it. y = k ln2 + r with |r| <= ln2 / 2; k ln2 has at most
// 5 integer bits, so one double ln2 reduces accurately enough. D is double or a vector of doubles;
// each lane goes through the same operations, so both give the same bits.
template <typename D>
[[gnu::always_inline]] inline D expm1_short(const D& y) {
  using I = typename IntsOf<D>::I;
  using U = typename IntsOf<D>::U;
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2 = 0.6931471805599453;
  const D shifted = y * kLog2e + kRoundShifter;
  const D kd = shifted - kRoundShifter;
  const I k = __builtin_bit_cast(I, shifted) - kRoundShifterBits;
  const D r = y - kd * kLn2;
  // Taylor series of expm1(r) to r^9; the first omitted term, r^10 / 10!, is below 7e-12 for
  // |r| <= ln2 / 2. The polynomial (degree 7) is evaluated in pairs to keep the chain short.
  const D r2 = r * r;
  const D r4 = r2 * r2;
  const D p = ((0.5 + r * (1.0 / 6.0)) + r2 * (1.0 / 24.0 + r * (1.0 / 120.0))) +
              r4 * ((1.0 / 720.0 + r * (1.0 / 5040.0)) + r2 * (1.0 / 40320.0 + r * (1.0 / 362880.0)));
  const D em = r + r2 * p;                                                   // e^r - 1
  const D scale = __builtin_bit_cast(D, __builtin_bit_cast(U, k + 1023) << 52);  // 2^k
  return scale * em + (scale - 1.0);  // 2^k (e^r - 1) + (2^k - 1); exact for k = 0
}

// tanh(x) for |x| < 0.75 in double: x (1 + x^2 P(x^2)), P of degree 7 interpolating
// (tanh(x) - x) / x^3 at Chebyshev nodes in x^2; relative error below 2e-11. Exactly odd. D as
// for expm1_short.
template <typename D>
[[gnu::always_inline]] inline D tanh_small(const D& x) {
  const D u = x * x;
  const D u2 = u * u;
  const D u4 = u2 * u2;
  const D p = ((-0.33333333330183745 + u * 0.13333332615350418) +
               u2 * (-0.05396798348797654 + u * 0.021865573468906514)) +
              u4 * ((-0.00883507109676353 + u * 0.003479914972375457) +
                    u2 * (-0.001198577584792352 + u * 0.00025407582101150665));
  return x * (1.0 + u * p);  // -0 stays -0
}

}  // namespace fast_math_detail

#pragma GCC diagnostic pop

// tanh(x) in single precision, computed in double and rounded once: the double result is within
// 3e-11 relative of tanh, so the float is the correctly rounded one except for inputs whose tanh
// lies that close to halfway between two floats, where it is one unit off. Below 0.75 in
// magnitude a polynomial (no division); above, -t / (t + 2) with t = expm1(-2 |x|) and the sign
// put back. Exactly odd (-0 gives -0), monotonic, saturates to +-1 (every |x| from 10 up,
// infinities included, gives exactly 1; the float tanh rounds to 1 from 9.011 up), NaN gives
// NaN, a subnormal x gives x. The one branch, on |x| < 0.75, follows the signal's level.
[[gnu::always_inline]] inline float fast_tanh(float x) {
  const double xd = x;
  double a = std::fabs(xd);
  if (a < 0.75) return static_cast<float>(fast_math_detail::tanh_small<double>(xd));
  a = a > 10.0 ? 10.0 : a;  // a NaN stays NaN
  const double t = fast_math_detail::expm1_short<double>(-2.0 * a);
  return std::copysign(static_cast<float>(-t / (t + 2.0)), x);
}

}  // namespace tolvar
