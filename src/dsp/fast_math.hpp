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

namespace fast_math_detail {

using vmath::kRoundShifter;
using vmath::kRoundShifterBits;

// exp(y) - 1 for y in [-20, 0] (or NaN, which gives NaN), relative error below 3e-11: enough for
// single-precision results derived from it. y = k ln2 + r with |r| <= ln2 / 2; k ln2 has at most
// 5 integer bits, so one double ln2 reduces accurately enough.
[[gnu::always_inline]] inline double expm1_short(double y) {
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2 = 0.6931471805599453;
  const double shifted = y * kLog2e + kRoundShifter;
  const double kd = shifted - kRoundShifter;
  const int64_t k = std::bit_cast<int64_t>(shifted) - kRoundShifterBits;
  const double r = y - kd * kLn2;
  // Taylor series of expm1(r) to r^9; the first omitted term, r^10 / 10!, is below 7e-12 for
  // |r| <= ln2 / 2. The polynomial (degree 7) is evaluated in pairs to keep the chain short.
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double p = ((0.5 + r * (1.0 / 6.0)) + r2 * (1.0 / 24.0 + r * (1.0 / 120.0))) +
                   r4 * ((1.0 / 720.0 + r * (1.0 / 5040.0)) + r2 * (1.0 / 40320.0 + r * (1.0 / 362880.0)));
  const double em = r + r2 * p;  // e^r - 1
  const double scale = std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52);  // 2^k
  return scale * em + (scale - 1.0);  // 2^k (e^r - 1) + (2^k - 1); exact for k = 0
}

// tanh(x) for |x| < 0.75 in double: x (1 + x^2 P(x^2)), P of degree 7 interpolating
// (tanh(x) - x) / x^3 at Chebyshev nodes in x^2; relative error below 2e-11. Exactly odd.
[[gnu::always_inline]] inline double tanh_small(double x) {
  const double u = x * x;
  const double u2 = u * u;
  const double u4 = u2 * u2;
  const double p = ((-0.33333333330183745 + u * 0.13333332615350418) +
                    u2 * (-0.05396798348797654 + u * 0.021865573468906514)) +
                   u4 * ((-0.00883507109676353 + u * 0.003479914972375457) +
                         u2 * (-0.001198577584792352 + u * 0.00025407582101150665));
  return x * (1.0 + u * p);  // -0 stays -0
}

}  // namespace fast_math_detail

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
  if (a < 0.75) return static_cast<float>(fast_math_detail::tanh_small(xd));
  a = a > 10.0 ? 10.0 : a;  // a NaN stays NaN
  const double t = fast_math_detail::expm1_short(-2.0 * a);
  return std::copysign(static_cast<float>(-t / (t + 2.0)), x);
}

}  // namespace tolvar
