#pragma once
// Float transcendentals for the effects' per-sample paths, written over four-lane vectors so that
// independent evaluations (two channels, two oversampled phases) cost one call, and inlined so the
// per-sample code makes no library calls. Each is accurate to a few units in the last place over
// the range its callers use (the tests compare them with double-precision references):
//   fx_exp4 / fx_exp        e^x, x clamped to -87.3 .. 88 (no infinities, no subnormals)
//   fx_log4 / fx_log        natural logarithm of a positive normal float
//   fx_log1p_exp_neg2       log(1 + e^(-2a)) for a >= 0: the soft clipper's antiderivative tail
//   fx_sin_cos_turns        sine and cosine of 2*pi*p, p in turns (any finite p)
//   fx_tanh                 tanh(x)
// The scalar forms run the vector code on one lane, so a scalar and a vector evaluation of the
// same argument give the same bits. The build keeps floating-point contraction off, so no fused
// multiply-adds change the rounding between builds.
#include <cstdint>
#include <cstring>

namespace dravik {

typedef float FxV4 __attribute__((vector_size(16)));
typedef int32_t FxI4 __attribute__((vector_size(16)));

namespace fx_math_detail {

[[gnu::always_inline]] inline FxV4 splat(float x) { return FxV4{x, x, x, x}; }
[[gnu::always_inline]] inline FxI4 bits(FxV4 v) {
  FxI4 i;
  std::memcpy(&i, &v, sizeof i);
  return i;
}
[[gnu::always_inline]] inline FxV4 from_bits(FxI4 i) {
  FxV4 v;
  std::memcpy(&v, &i, sizeof v);
  return v;
}
[[gnu::always_inline]] inline FxV4 select(FxI4 mask, FxV4 a, FxV4 b) {
  return from_bits((bits(a) & mask) | (bits(b) & ~mask));
}
// Round to the nearest integer (ties to even) for |x| < 2^22, as a float.
[[gnu::always_inline]] inline FxV4 round_near(FxV4 x) {
  const FxV4 magic = splat(12582912.0f);  // 1.5 * 2^23
  return (x + magic) - magic;
}

}  // namespace fx_math_detail

namespace fx_math_detail {

// e^x = 2^n (1 + p) with p = e^r - 1, |r| <= ln 2 / 2, for x already clamped to -87.3 .. 88.
[[gnu::always_inline]] inline void exp_parts(FxV4 x, FxV4& p, FxV4& scale) {
  const FxV4 n = round_near(x * splat(1.44269504f));
  // Cody-Waite: ln 2 split so that n * 0.693145752 is exact.
  const FxV4 r = (x - n * splat(0.693145752f)) - n * splat(1.42860677e-6f);
  FxV4 q = splat(1.0f / 5040.0f);
  q = q * r + splat(1.0f / 720.0f);
  q = q * r + splat(1.0f / 120.0f);
  q = q * r + splat(1.0f / 24.0f);
  q = q * r + splat(1.0f / 6.0f);
  q = q * r + splat(0.5f);
  p = q * r * r + r;
  scale = from_bits((__builtin_convertvector(n, FxI4) + 127) << 23);
}

// e^x - 1 for 0 <= x <= 18.2 (tanh's range), accurate also near 0.
[[gnu::always_inline]] inline FxV4 expm1_small(FxV4 x) {
  FxV4 p, scale;
  exp_parts(x, p, scale);
  return scale * p + (scale - splat(1.0f));
}

}  // namespace fx_math_detail

// e^x per lane; x below -87.3 gives e^-87.3 (about 1.2e-38), above 88 gives e^88.
[[gnu::always_inline]] inline FxV4 fx_exp4(FxV4 x) {
  using namespace fx_math_detail;
  x = x < splat(-87.3f) ? splat(-87.3f) : x;
  x = x > splat(88.0f) ? splat(88.0f) : x;
  FxV4 p, scale;
  exp_parts(x, p, scale);
  return (p + splat(1.0f)) * scale;
}

// log(x) per lane for positive normal x.
[[gnu::always_inline]] inline FxV4 fx_log4(FxV4 x) {
  using namespace fx_math_detail;
  // x = 2^e * m with m in [sqrt(1/2), sqrt(2)).
  const FxI4 i = bits(x) - 0x3f3504f3;
  const FxI4 e = i >> 23;
  const FxV4 f = from_bits(bits(x) - (e << 23)) - splat(1.0f);
  const FxV4 z = f * f;
  // log(1 + f) = f - f^2 / 2 + f^3 P(f), P a minimax fit on the reduced range (no division).
  FxV4 p = splat(7.0376836292e-2f);
  p = p * f - splat(1.1514610310e-1f);
  p = p * f + splat(1.1676998740e-1f);
  p = p * f - splat(1.2420140846e-1f);
  p = p * f + splat(1.4249322787e-1f);
  p = p * f - splat(1.6668057665e-1f);
  p = p * f + splat(2.0000714765e-1f);
  p = p * f - splat(2.4999993993e-1f);
  p = p * f + splat(3.3333331174e-1f);
  const FxV4 ef = __builtin_convertvector(e, FxV4);
  // e * ln 2 in two parts: 0.693359375 is exact in a few bits, -2.12194440e-4 the rest.
  const FxV4 y = (p * f * z + ef * splat(-2.12194440e-4f)) - splat(0.5f) * z;
  return (f + y) + ef * splat(0.693359375f);
}

// log(1 + e^(-2a)) per lane for a >= 0 (the part of log(2 cosh a) beyond |a|).
[[gnu::always_inline]] inline FxV4 fx_log1p_exp_neg2(FxV4 a) {
  using namespace fx_math_detail;
  const FxV4 t = fx_exp4(splat(-2.0f) * a);
  const FxV4 u = splat(1.0f) + t;
  // log(u) plus the part of t that u lost to rounding.
  return fx_log4(u) + (t - (u - splat(1.0f))) / u;
}

// sin(2 pi p) and cos(2 pi p) per lane, p in turns.
[[gnu::always_inline]] inline void fx_sin_cos_turns4(FxV4 p, FxV4& sin_out, FxV4& cos_out) {
  using namespace fx_math_detail;
  p = p - round_near(p);  // -0.5 .. 0.5
  const FxV4 q = round_near(p * splat(4.0f));
  const FxV4 x = (p - q * splat(0.25f)) * splat(6.28318531f);  // -pi/4 .. pi/4
  const FxV4 z = x * x;
  FxV4 sp = splat(1.0f / 362880.0f);
  sp = sp * z - splat(1.0f / 5040.0f);
  sp = sp * z + splat(1.0f / 120.0f);
  sp = sp * z - splat(1.0f / 6.0f);
  const FxV4 sx = sp * z * x + x;
  FxV4 cp = splat(1.0f / 40320.0f);
  cp = cp * z - splat(1.0f / 720.0f);
  cp = cp * z + splat(1.0f / 24.0f);
  cp = cp * z - splat(0.5f);
  const FxV4 cx = cp * z + splat(1.0f);
  // Quadrant q (-2 .. 2): sin(x + q pi/2), cos(x + q pi/2).
  const FxI4 qi = __builtin_convertvector(q, FxI4) & 3;
  const FxI4 swap = (qi & 1) != 0;
  const FxV4 s = select(swap, cx, sx);
  const FxV4 c = select(swap, sx, cx);
  const FxI4 sin_neg = (qi & 2) << 30;            // quadrants 2, 3 negate the sine
  const FxI4 cos_neg = ((qi + 1) & 2) << 30;      // quadrants 1, 2 negate the cosine
  sin_out = from_bits(bits(s) ^ sin_neg);
  cos_out = from_bits(bits(c) ^ cos_neg);
}

// tanh(x) per lane; |x| above 9.1 gives +-1 (within rounding).
[[gnu::always_inline]] inline FxV4 fx_tanh4(FxV4 x) {
  using namespace fx_math_detail;
  const FxI4 sign = bits(x) & static_cast<int32_t>(0x80000000u);
  FxV4 a = from_bits(bits(x) & 0x7fffffff);
  a = a > splat(9.1f) ? splat(9.1f) : a;
  // tanh a = (e^2a - 1) / (e^2a + 1), with e^2a - 1 formed without cancellation.
  const FxV4 em1 = fx_math_detail::expm1_small(splat(2.0f) * a);
  return from_bits(bits(em1 / (em1 + splat(2.0f))) | sign);
}

[[gnu::always_inline]] inline float fx_exp(float x) { return fx_exp4(fx_math_detail::splat(x))[0]; }
[[gnu::always_inline]] inline float fx_log(float x) { return fx_log4(fx_math_detail::splat(x))[0]; }
[[gnu::always_inline]] inline float fx_log1p_exp_neg2(float a) {
  return fx_log1p_exp_neg2(fx_math_detail::splat(a))[0];
}
[[gnu::always_inline]] inline float fx_tanh(float x) { return fx_tanh4(fx_math_detail::splat(x))[0]; }
struct FxSinCos {
  float sin, cos;
};
[[gnu::always_inline]] inline FxSinCos fx_sin_cos_turns(float p) {
  FxV4 s, c;
  fx_sin_cos_turns4(fx_math_detail::splat(p), s, c);
  return {s[0], c[0]};
}

}  // namespace dravik
