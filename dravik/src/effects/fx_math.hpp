#pragma once
// Branch-free float maths for the effects' block paths: the Soft shape's antiderivative, the
// natural logarithm, the exponential, and sine with cosine. Each is worked out in double and
// rounded to float once, which keeps it within an ulp of the C library's float function over the
// ranges the effects use. One template per function serves the scalar form and the lanes of the
// row forms with the same operations in the same order, so an effect's per-sample path (scalar)
// and its block path (rows) give the same bits, at every kernel level.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <tuple>
#include <type_traits>

namespace dravik {

namespace fx_math_detail {

// The templates take D, double or a vector of doubles, and U, the matching uint64 lanes; vectors go
// in and out by reference, so no call ever passes one in registers of a width its caller lacks.

// Added to a double of magnitude below 2^51, rounds it to an integer held in the low mantissa bits.
constexpr double kRoundShift = 0x1.8p52;


// v with its lowest `bits` mantissa bits cleared: its products with integers below 2^bits are exact.
constexpr double clear_low_bits(double v, int bits) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(v) & ~((uint64_t{1} << bits) - 1));
}

constexpr double kLn2 = std::numbers::ln2;
constexpr double kInvLn2 = 1.0 / std::numbers::ln2;
// ln 2 in two parts (21 and about 40 bits, from the long double value).
constexpr double kLn2Hi = clear_low_bits(kLn2, 32);
constexpr double kLn2Lo = static_cast<double>(std::numbers::ln2_v<long double> - kLn2Hi);
// π/2 in two parts; k × kHalfPi1 is exact for |k| < 2^20.
constexpr double kHalfPi1 = clear_low_bits(static_cast<double>(std::numbers::pi_v<long double> / 2), 20);
constexpr double kHalfPi2 = static_cast<double>(std::numbers::pi_v<long double> / 2 - kHalfPi1);
constexpr double kTwoOverPi = 2.0 / std::numbers::pi;
constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr double kSqrtHalf = std::numbers::sqrt2 / 2.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// Series coefficients, worked out at compile time: exp's 1/k!, sine's (-1)^(k+1) / (2k+3)! (the
// terms after r), cosine's (-1)^k / (2k)!, and atanh's 1/(2k+1).
template <int kCount, typename Fn>
constexpr std::array<double, kCount> series(Fn term) {
  std::array<double, kCount> c{};
  for (int k = 0; k < kCount; ++k) c[static_cast<std::size_t>(k)] = term(k);
  return c;
}
inline constexpr auto kExpCoef = series<12>([](int k) { return 1.0 / factorial(k); });
inline constexpr auto kSinCoef = series<6>([](int k) { return (k % 2 == 0 ? -1.0 : 1.0) / factorial(2 * k + 3); });
inline constexpr auto kCosCoef = series<8>([](int k) { return (k % 2 == 0 ? 1.0 : -1.0) / factorial(2 * k); });
inline constexpr auto kAtanhCoef = series<8>([](int k) { return 1.0 / (2 * k + 1); });

// Σ C[kLo + k] x^k for k < kN by Estrin's scheme (pw[i] holds x^(2^i)): the two halves are
// independent, so the chain of dependent operations is a few steps long rather than kN.
template <const auto& C, std::size_t kLo, std::size_t kN, typename D>
[[gnu::always_inline]] inline void estrin(const D* pw, D& out) {
  if constexpr (kN == 1) {
    out = D{} + C[kLo];
  } else if constexpr (kN == 2) {
    out = pw[0] * C[kLo + 1] + C[kLo];
  } else {
    constexpr std::size_t kHalf = std::bit_floor(kN - 1);
    D low, high;
    estrin<C, kLo, kHalf>(pw, low);
    estrin<C, kLo + kHalf, kN - kHalf>(pw, high);
    out = low + pw[std::countr_zero(kHalf)] * high;
  }
}

// The polynomial with coefficients C (lowest first, at most 16) at x.
template <const auto& C, typename D>
[[gnu::always_inline]] inline void polynomial(const D& x, D& out) {
  constexpr std::size_t kN = std::tuple_size_v<std::remove_cvref_t<decltype(C)>>;
  static_assert(kN >= 1 && kN <= 16);
  D pw[4];
  pw[0] = x;
  for (int i = 1; i < 4; ++i) pw[i] = pw[i - 1] * pw[i - 1];  // the powers not needed are dropped
  estrin<C, 0, kN>(pw, out);
}

// e^y for |y| up to 700, relative error about 1e-14. y = k ln 2 + r with |r| <= ln 2 / 2; e^r by
// its Taylor series to r^11 (the first term left out, r^12/12!, is below 7e-15 there); 2^k put
// straight into the exponent bits. D is double or a vector of doubles, U the matching uint64.
template <typename D, typename U>
[[gnu::always_inline]] inline void exp_lanes(const D& y, D& out) {
  const D t = y * kInvLn2 + kRoundShift;
  const D k = t - kRoundShift;
  const D r = (y - k * kLn2Hi) - k * kLn2Lo;
  D p;
  polynomial<kExpCoef>(r, p);
  // The low bits of t hold k in two's complement; shifted up they give k × 2^52.
  const U scale = (__builtin_bit_cast(U, t) << 52) + (uint64_t{1023} << 52);
  out = p * __builtin_bit_cast(D, scale);
}

// e^y with y clamped to ±200 first (the exponent bits hold 2^k only within about ±700; beyond ±200
// the float result is 0 or infinity either way): what fx_exp and its rows work out.
template <typename D, typename U>
[[gnu::always_inline]] inline void clamped_exp_lanes(const D& y, D& out) {
  D d = y < -200.0 ? D{} - 200.0 : y;
  d = d > 200.0 ? D{} + 200.0 : d;
  exp_lanes<D, U>(d, out);
}

// ln v for v within [√½, √2]: 2 atanh(s) with s = (v - 1) / (v + 1), |s| <= 0.1716, by its series
// to s^15 (the first term left out, 2 s^17 / 17, is below 2e-14).
template <typename D>
[[gnu::always_inline]] inline void log_near_one_lanes(const D& v, D& out) {
  const D s = (v - 1.0) / (v + 1.0);
  const D z = s * s;
  D p;
  polynomial<kAtanhCoef>(z, p);
  out = (2.0 * s) * p;
}

// ln d for positive normal d: d = m 2^e with m in [√½, √2), read from the bits.
template <typename D, typename U>
[[gnu::always_inline]] inline void log_lanes(const D& d, D& out) {
  const U bits = __builtin_bit_cast(U, d);
  // e + 1024, kept positive so that the shift is a logical one.
  const U biased = (bits - std::bit_cast<uint64_t>(kSqrtHalf) + (uint64_t{1024} << 52)) >> 52;
  const D m = __builtin_bit_cast(D, bits - ((biased << 52) - (uint64_t{1024} << 52)));
  const D e = __builtin_bit_cast(D, biased | std::bit_cast<uint64_t>(0x1p52)) - (0x1p52 + 1024.0);
  D lm;
  log_near_one_lanes(m, lm);
  out = e * kLn2Hi + (lm + e * kLn2Lo);
}

// The Soft shape's antiderivative log(2 cosh x) = |x| + log1p(exp(-2|x|)). From |x| = 8 on the
// second term is below half an ulp of |x| in float and the result is |x| itself.
template <typename D, typename U>
[[gnu::always_inline]] inline void soft_antiderivative_lanes(const D& x, D& out) {
  const D a = x < 0.0 ? -x : x;
  const D am = a > 8.0 ? D{} + 8.0 : a;
  D e;
  exp_lanes<D, U>(-2.0 * am, e);
  const D u = 1.0 + e;  // 1 + e^(-2|x|), within (1, 2]
  // log1p by ln of u or of u / 2, whichever lies within [√½, √2].
  const auto high = u > kSqrt2;
  const D v = high ? 0.5 * u : u;
  D lv;
  log_near_one_lanes(v, lv);
  const D l = lv + (high ? D{} + kLn2 : D{});
  out = a >= 8.0 ? a : am + l;
}

// Arguments beyond this size give NaN: k × kHalfPi1 would no longer be exact.
constexpr double kSinCosMax = 0x1p20;

// sin d and cos d: d = k π/2 + r with |r| <= π/4; both series of r to r^13 and r^14 (the first
// terms left out are below 3e-14 and 1e-15), then the quadrant k mod 4 swaps and signs them.
template <typename D, typename U>
[[gnu::always_inline]] inline void sin_cos_lanes(const D& x, D& sin_out, D& cos_out) {
  // One comparison, on |x|, that feeds the selection straight away: AVX-512F without its DQ part
  // has no instruction that turns a comparison into a vector of lanes, so two would be combined
  // lane by lane.
  const D ax = __builtin_bit_cast(D, __builtin_bit_cast(U, x) & ~(uint64_t{1} << 63));
  const D d = ax <= kSinCosMax ? x : D{} + kNaN;
  const D t = d * kTwoOverPi + kRoundShift;
  const D k = t - kRoundShift;
  const D r = (d - k * kHalfPi1) - k * kHalfPi2;
  const D z = r * r;
  D ps, c;
  polynomial<kSinCoef>(z, ps);
  polynomial<kCosCoef>(z, c);
  const D s = r + (r * z) * ps;
  const U q = __builtin_bit_cast(U, t);  // k mod 4 in the low two bits
  const auto odd = (q & uint64_t{1}) != uint64_t{0};
  const D sv = odd ? c : s;
  const D cv = odd ? s : c;
  sin_out = __builtin_bit_cast(D, __builtin_bit_cast(U, sv) ^ ((q & uint64_t{2}) << 62));
  cos_out = __builtin_bit_cast(D, __builtin_bit_cast(U, cv) ^ (((q + uint64_t{1}) & uint64_t{2}) << 62));
}

}  // namespace fx_math_detail

// log(2 cosh x): the antiderivative of tanh up to a constant (|x| itself from 8 on).
inline float fx_soft_antiderivative(float x) {
  double y;
  fx_math_detail::soft_antiderivative_lanes<double, uint64_t>(x, y);
  return static_cast<float>(y);
}

// ln x for positive normal x (the level match takes it within 0.02 .. 16).
inline float fx_log(float x) {
  double y;
  fx_math_detail::log_lanes<double, uint64_t>(x, y);
  return static_cast<float>(y);
}

// e^x; 0 below about -104, infinity above about 89, NaN for NaN.
inline float fx_exp(float x) {
  double e;
  fx_math_detail::clamped_exp_lanes<double, uint64_t>(x, e);
  return static_cast<float>(e);
}

// sin x and cos x for |x| <= 2^20 (the effects use 0 .. 8π); NaN beyond and for NaN.
inline void fx_sin_cos(float x, float& s, float& c) {
  double sd, cd;
  fx_math_detail::sin_cos_lanes<double, uint64_t>(x, sd, cd);
  s = static_cast<float>(sd);
  c = static_cast<float>(cd);
}
inline float fx_sin(float x) {
  float s, c;
  fx_sin_cos(x, s, c);
  return s;
}

// The same over rows of n values, at the process's kernel level (kernel_level): y[j] is the
// scalar function of x[j] to the bit. Outputs may be the inputs.
void fx_soft_antiderivative_rows(const float* x, float* y, uint32_t n);
void fx_log_rows(const float* x, float* y, uint32_t n);
void fx_exp_rows(const float* x, float* y, uint32_t n);
void fx_sin_rows(const float* x, float* y, uint32_t n);
void fx_sin_cos_rows(const float* x, float* s, float* c, uint32_t n);

}  // namespace dravik
