#pragma once
// Inline single-precision sin, cos and tanh for the effects' per-sample paths (oscillators, tape
// and bucket-brigade saturation), in place of the library calls.
//
// Each is worked out in double precision and rounded once to float: the double result is within
// about 1e-16 (sin, cos: absolute; tanh: relative) of the true value, so the float returned is the
// correctly rounded one except where the true value lies that close to halfway between two floats.
// The library's float functions are not always correctly rounded either, so results may differ
// from theirs by one unit in the last place, never more.
//
// The kernels are templates over the number type, so a block of values can go through them as
// vectors (GCC vector extension) with the same operations in the same order, hence the same bits.
#include <bit>
#include <cmath>
#include <cstdint>

namespace dravik::fxm {

// Adding and subtracting 1.5 * 2^52 rounds a double to the nearest integer, whose value then sits
// in the low bits of the sum.
inline constexpr double kRoundShifter = 6755399441055744.0;
inline constexpr int64_t kRoundShifterBits = std::bit_cast<int64_t>(kRoundShifter);

// Largest |x| the sine and cosine kernels reduce accurately (the three-part pi/2 below keeps
// q * part exact while |q| < 2^20).
inline constexpr double kSinCosMaxArg = 1048576.0;

template <typename D, typename I>
[[gnu::always_inline]] inline D bits_to(const I& v) {
  return __builtin_bit_cast(D, v);
}

// sin and cos of x, |x| <= kSinCosMaxArg (anything else gives garbage: callers check). D is double
// or a vector of doubles, I the signed integer type of the same shape.
template <typename D, typename I>
[[gnu::always_inline]] inline void sincos_kernel(const D& x, D& s_out, D& c_out) {
  constexpr double kTwoOverPi = 0.63661977236758134308;
  // pi/2 in three parts of 33 bits each.
  constexpr double kPio2_1 = 1.57079632673412561417e+00;
  constexpr double kPio2_2 = 6.07710050630396597660e-11;
  constexpr double kPio2_3 = 2.02226624871116645580e-21;
  const D shifted = x * kTwoOverPi + kRoundShifter;
  const D qd = shifted - kRoundShifter;
  const I q = __builtin_bit_cast(I, shifted) - kRoundShifterBits;
  const D r = ((x - qd * kPio2_1) - qd * kPio2_2) - qd * kPio2_3;  // |r| <= pi/4
  const D z = r * r;
  // Taylor series to r^15 (sine) and r^16 (cosine): over |r| <= pi/4 the first omitted terms are
  // below 5e-17. Polynomials in z evaluated in pairs to keep the dependency chains short.
  const D z2 = z * z;
  const D z4 = z2 * z2;
  const D ps = ((z * (1.0 / 120.0) - 1.0 / 6.0) + z2 * (z * (1.0 / 362880.0) - 1.0 / 5040.0)) +
               z4 * ((z * (1.0 / 6227020800.0) - 1.0 / 39916800.0) + z2 * (-1.0 / 1307674368000.0));
  const D s = r + (r * z) * ps;
  const D pc = ((0.5 - z * (1.0 / 24.0)) + z2 * (1.0 / 720.0 - z * (1.0 / 40320.0))) +
               z4 * ((1.0 / 3628800.0 - z * (1.0 / 479001600.0)) +
                     z2 * (1.0 / 87178291200.0 - z * (1.0 / 20922789888000.0)));
  const D c = 1.0 - z * pc;
  // Quadrant q: odd quadrants swap sine and cosine; the signs follow q & 2 and (q + 1) & 2.
  const I swap = 0 - (q & 1);
  const I sb = __builtin_bit_cast(I, s);
  const I cb = __builtin_bit_cast(I, c);
  const I sin_sign = (q & 2) << 62;
  const I cos_sign = ((q + 1) & 2) << 62;
  s_out = __builtin_bit_cast(D, ((sb & ~swap) | (cb & swap)) ^ sin_sign);
  c_out = __builtin_bit_cast(D, ((cb & ~swap) | (sb & swap)) ^ cos_sign);
}

// e^y - 1 for y in [-60, 0]; relative error about 2e-16.
template <typename D, typename I>
[[gnu::always_inline]] inline D expm1_nonpositive_kernel(const D& y) {
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2Hi = 6.93147180369123816490e-01;  // low bits zero: k * kLn2Hi is exact
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  const D shifted = y * kLog2e + kRoundShifter;
  const D kd = shifted - kRoundShifter;
  const I k = __builtin_bit_cast(I, shifted) - kRoundShifterBits;
  const D r = (y - kd * kLn2Hi) - kd * kLn2Lo;  // |r| <= ln2 / 2
  // Taylor series of e^r - 1 to r^13; the first omitted term is below 2e-17 relative.
  const D r2 = r * r;
  const D r4 = r2 * r2;
  const D r8 = r4 * r4;
  const D q0 = (r * (1.0 / 6.0) + 0.5) + r2 * (r * (1.0 / 120.0) + 1.0 / 24.0);
  const D q1 = (r * (1.0 / 5040.0) + 1.0 / 720.0) + r2 * (r * (1.0 / 362880.0) + 1.0 / 40320.0);
  const D q2 = (r * (1.0 / 39916800.0) + 1.0 / 3628800.0) + r2 * (r * (1.0 / 6227020800.0) + 1.0 / 479001600.0);
  const D p = (q0 + r4 * q1) + r8 * q2;
  const D em = r + r2 * p;
  const D scale = __builtin_bit_cast(D, (k + 1023) << 52);  // 2^k
  return scale * em + (scale - 1.0);  // 2^k (e^r - 1) + (2^k - 1); exact for k = 0
}

// tanh of a >= 0 (a at most 20; NaN stays NaN): -t / (t + 2) with t = e^(-2a) - 1.
template <typename D, typename I>
[[gnu::always_inline]] inline D tanh_nonnegative_kernel(const D& a) {
  const D t = expm1_nonpositive_kernel<D, I>(-2.0 * a);
  return -t / (t + 2.0);
}

// sin(x) for a float x, rounded once from double; sin(-0) is -0.
[[gnu::always_inline]] inline float sin(float x) {
  const double xd = x;
  if (!(std::fabs(xd) <= kSinCosMaxArg)) return static_cast<float>(std::sin(xd));
  if (xd == 0.0) return x;
  double s, c;
  sincos_kernel<double, int64_t>(xd, s, c);
  return static_cast<float>(s);
}

// sin(x) and cos(x) for a float x, each rounded once from double; sin(-0) is -0.
[[gnu::always_inline]] inline void sincos(float x, float& s_out, float& c_out) {
  const double xd = x;
  if (!(std::fabs(xd) <= kSinCosMaxArg) || xd == 0.0) {
    s_out = static_cast<float>(std::sin(xd));
    c_out = static_cast<float>(std::cos(xd));
    return;
  }
  double s, c;
  sincos_kernel<double, int64_t>(xd, s, c);
  s_out = static_cast<float>(s);
  c_out = static_cast<float>(c);
}

// tanh(x) for a float x, rounded once from double. Odd (-0 gives -0), saturates to +-1 (every
// |x| from 9.02 up, infinities included, gives exactly 1 in magnitude), NaN gives NaN.
[[gnu::always_inline]] inline float tanh(float x) {
  double a = std::fabs(static_cast<double>(x));
  a = a > 20.0 ? 20.0 : a;  // a NaN stays NaN
  const double t = tanh_nonnegative_kernel<double, int64_t>(a);
  return std::copysign(static_cast<float>(t), x);
}

}  // namespace dravik::fxm
