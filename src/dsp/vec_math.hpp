#pragma once
// Branch-free double-precision expm1 and sincos, written once for a plain double and for vectors
// of 4 or 8 doubles (GCC vector extension, split into as many SSE2 or AVX registers as needed). Used where many
// modes are retuned at once. Accurate to about 2e-16 relative (expm1) and 1e-16 absolute
// (sin, cos) within their ranges, so single-precision results rounded from them match those of
// the standard functions.
#include <bit>
#include <cstdint>
#include <cstring>

// The vector types only live inside always-inlined functions, so the ABI note about passing them
// by value without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolvar::vmath {

typedef double V4d __attribute__((vector_size(32)));
typedef int64_t V4i __attribute__((vector_size(32)));
typedef uint64_t V4u __attribute__((vector_size(32)));
typedef double V8d __attribute__((vector_size(64)));
typedef int64_t V8i __attribute__((vector_size(64)));
typedef uint64_t V8u __attribute__((vector_size(64)));

template <typename D>
struct Lanes;
template <>
struct Lanes<double> {
  using I = int64_t;
  using U = uint64_t;
  [[gnu::always_inline]] static double select(bool m, double a, double b) { return m ? a : b; }
};
template <>
struct Lanes<V4d> {
  using I = V4i;
  using U = V4u;
  [[gnu::always_inline]] static V4d select(const V4i& m, const V4d& a, const V4d& b) { return m ? a : b; }
};

template <>
struct Lanes<V8d> {
  using I = V8i;
  using U = V8u;
  [[gnu::always_inline]] static V8d select(const V8i& m, const V8d& a, const V8d& b) { return m ? a : b; }
};

// A vector read from / written to memory of any alignment.
template <typename V>
[[gnu::always_inline]] inline V load_as(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename V>
[[gnu::always_inline]] inline void store_as(void* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

template <typename D>
[[gnu::always_inline]] inline D splat(double v) {
  return D{} + v;
}

// a > lo ? a : lo, so a NaN gives lo (like std::fmax).
template <typename D>
[[gnu::always_inline]] inline D max_or(const D& a, double lo) {
  return Lanes<D>::select(a > lo, a, splat<D>(lo));
}
// a < hi ? a : hi, so a NaN gives hi (like std::fmin).
template <typename D>
[[gnu::always_inline]] inline D min_or(const D& a, double hi) {
  return Lanes<D>::select(a < hi, a, splat<D>(hi));
}

// Adding and subtracting 1.5 * 2^52 rounds a double to the nearest integer, whose value then
// sits in the low bits of the sum.
constexpr double kRoundShifter = 6755399441055744.0;
constexpr int64_t kRoundShifterBits = std::bit_cast<int64_t>(kRoundShifter);

// Bits are reinterpreted with the builtin rather than std::bit_cast: an unoptimised build leaves
// std::bit_cast out of line, and a vector passed to it from an AVX function would cross the ABI
// of a non-AVX function.

// expm1(x) for x in [-60, 700]; below -60 it returns expm1(-60), which rounds to -1.
template <typename D>
[[gnu::always_inline]] inline D expm1(const D& x_in) {
  D x = x_in;
  using I = typename Lanes<D>::I;
  using U = typename Lanes<D>::U;
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2Hi = 6.93147180369123816490e-01;  // low bits zero: k * kLn2Hi is exact
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  x = Lanes<D>::select(x < -60.0, splat<D>(-60.0), x);
  x = Lanes<D>::select(x > 700.0, splat<D>(700.0), x);
  const D shifted = x * kLog2e + kRoundShifter;
  const D kd = shifted - kRoundShifter;
  const I ki = __builtin_bit_cast(I, shifted) - kRoundShifterBits;
  const D r = (x - kd * kLn2Hi) - kd * kLn2Lo;  // |r| <= ln2 / 2
  // Taylor series of expm1(r) to r^13: the first omitted term is below 2e-17 relative. The
  // polynomial in r (degree 11) is evaluated in pairs (Estrin) to keep the dependency chain short.
  const D r2 = r * r;
  const D r4 = r2 * r2;
  const D r8 = r4 * r4;
  const D q0 = (r * (1.0 / 6.0) + 0.5) + r2 * (r * (1.0 / 120.0) + 1.0 / 24.0);
  const D q1 = (r * (1.0 / 5040.0) + 1.0 / 720.0) + r2 * (r * (1.0 / 362880.0) + 1.0 / 40320.0);
  const D q2 = (r * (1.0 / 39916800.0) + 1.0 / 3628800.0) + r2 * (r * (1.0 / 6227020800.0) + 1.0 / 479001600.0);
  const D p = (q0 + r4 * q1) + r8 * q2;
  const D em = r + r2 * p;
  const D scale = __builtin_bit_cast(D, __builtin_bit_cast(U, ki + 1023) << 52);
  return scale * em + (scale - 1.0);  // 2^k (e^r - 1) + (2^k - 1); exact for k = 0
}

// Arguments up to this magnitude are reduced accurately by the three-part pi/2 below.
constexpr double kSinCosMaxArg = 1048576.0;

// sin and cos of x for |x| <= kSinCosMaxArg (larger or non-finite arguments give garbage; the
// caller falls back to the standard functions for those).
template <typename D>
[[gnu::always_inline]] inline void sincos(const D& x, D& s_out, D& c_out) {
  using I = typename Lanes<D>::I;
  using U = typename Lanes<D>::U;
  constexpr double kTwoOverPi = 0.63661977236758134308;
  // pi/2 in three parts of 33 bits each, so q * part is exact for |q| < 2^20.
  constexpr double kPio2_1 = 1.57079632673412561417e+00;
  constexpr double kPio2_2 = 6.07710050630396597660e-11;
  constexpr double kPio2_3 = 2.02226624871116645580e-21;
  const D shifted = x * kTwoOverPi + kRoundShifter;
  const D qd = shifted - kRoundShifter;
  const I q = __builtin_bit_cast(I, shifted) - kRoundShifterBits;
  const D r = ((x - qd * kPio2_1) - qd * kPio2_2) - qd * kPio2_3;  // |r| <= pi/4
  const D z = r * r;
  // Taylor series to r^15 and r^16; over |r| <= pi/4 the first omitted terms are below 5e-17.
  // Polynomials in z (degree 7) are evaluated in pairs (Estrin) to keep the dependency chains short.
  const D z2 = z * z;
  const D z4 = z2 * z2;
  const D ps = ((z * (1.0 / 120.0) - 1.0 / 6.0) + z2 * (z * (1.0 / 362880.0) - 1.0 / 5040.0)) +
               z4 * ((z * (1.0 / 6227020800.0) - 1.0 / 39916800.0) + z2 * (-1.0 / 1307674368000.0));
  const D s = r + (r * z) * ps;
  const D pc = ((0.5 - z * (1.0 / 24.0)) + z2 * (1.0 / 720.0 - z * (1.0 / 40320.0))) +
               z4 * ((1.0 / 3628800.0 - z * (1.0 / 479001600.0)) +
                     z2 * (1.0 / 87178291200.0 - z * (1.0 / 20922789888000.0)));
  const D c = 1.0 - z * pc;
  // Quadrant q: odd quadrants swap sine and cosine; the sign bits follow q & 2 and (q + 1) & 2.
  const U swap = 0 - __builtin_bit_cast(U, q & 1);
  const U sb = __builtin_bit_cast(U, s);
  const U cb = __builtin_bit_cast(U, c);
  const U sin_sign = __builtin_bit_cast(U, q & 2) << 62;
  const U cos_sign = __builtin_bit_cast(U, (q + 1) & 2) << 62;
  s_out = __builtin_bit_cast(D, ((sb & ~swap) | (cb & swap)) ^ sin_sign);
  c_out = __builtin_bit_cast(D, ((cb & ~swap) | (sb & swap)) ^ cos_sign);
}

}  // namespace tolvar::vmath

#pragma GCC diagnostic pop
