#pragma once
// Numeric helpers shared by the whole product: saturating float-to-integer conversion, the IEEE
// total order used by stable sorts, and the constants the DSP code shares.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>

namespace dravik {

// One full turn in radians: 2 pi, rounded once to double and once to float (6.2831855f).
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr float kTwoPiF = 2.0f * std::numbers::pi_v<float>;
static_assert(kTwoPiF == 6.2831855f);

// ln 1000: a decay r^n reaches -60 dB after t seconds at rate sr when r = exp(-ln 1000 / (t sr)).
inline constexpr double kLn1000 = 6.907755278982137;
inline constexpr float kLn1000F = static_cast<float>(kLn1000);
static_assert(kLn1000F == 6.9077554f);

// The sample rate at which the engine's and the effects' per-sample constants are stated (pulse
// lengths, growth per sample, reverb line lengths); other rates scale them by rate / 44100.
inline constexpr float kReferenceRate = 44100.0f;

// Whether the first N bytes at a and b are the same, compared 16 and 8 bytes at a time in
// registers (the library's memcmp is a call once N passes a few words).
template <std::size_t N>
[[gnu::always_inline]] inline bool same_bytes(const void* a, const void* b) noexcept {
  typedef uint64_t Pair __attribute__((vector_size(16)));
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  Pair diff{};
  std::size_t i = 0;
  for (; i + 16 <= N; i += 16) {
    Pair x, y;
    std::memcpy(&x, p + i, 16);
    std::memcpy(&y, q + i, 16);
    diff |= x ^ y;
  }
  uint64_t rest = 0;
  for (; i + 8 <= N; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    rest |= x ^ y;
  }
  for (; i < N; ++i) rest |= static_cast<uint64_t>(p[i] ^ q[i]);
  return (diff[0] | diff[1] | rest) == 0;
}

// Float to integer with saturation: values beyond the target's range give its min or max, NaN gives 0.
// The fractional part is truncated toward zero, like a plain cast.
template <typename Int, typename Float>
constexpr Int saturating_cast(Float v) {
  static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
  if (v != v) return Int{0};
  constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::min());
  constexpr Float hi = static_cast<Float>(std::numeric_limits<Int>::max());
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// Key that orders floats by the IEEE 754 totalOrder predicate (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN).
constexpr int32_t total_order_key(float v) {
  const int32_t bits = std::bit_cast<int32_t>(v);
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}
constexpr int64_t total_order_key(double v) {
  const int64_t bits = std::bit_cast<int64_t>(v);
  return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}

// std::fmax and std::fmin without the library call (they stay calls without fast-math), with the
// results of the x86-64 C library for quiet operands: a NaN operand gives the other one, two NaNs
// the first, and of two equal operands (+0 and -0) the second.
template <typename Float>
constexpr Float max_num(Float x, Float y) {
  return (x > y || y != y) ? x : y;
}
template <typename Float>
constexpr Float min_num(Float x, Float y) {
  return (x < y || y != y) ? x : y;
}

// Every one of the n values at x is zero, of either sign: their bits but the sign, ORed together,
// are 0 (NaN and infinities are not zero). One pass the compiler vectorises.
inline bool zero_values(const float* x, std::size_t n) {
  uint32_t bits = 0;
  for (std::size_t j = 0; j < n; ++j) bits |= std::bit_cast<uint32_t>(x[j]);
  return (bits & 0x7fffffffu) == 0;
}

// x is zero, of either sign (zero_values of the one value), as one integer test.
inline bool zero_value(float x) { return (std::bit_cast<uint32_t>(x) & 0x7fffffffu) == 0; }

// x after as many of `steps` additions x = x + inc (in double, one rounding each) as keep every
// sum strictly inside x's binade [2^(e-1), 2^e); the additions made are taken off `steps`. Inside one
// binade every sum rounds to the same grid of spacing u, so each addition adds the same multiple
// of u (inc rounded to the grid), and k of them add k times that at once: the same bits as adding
// one by one. Nothing is added (steps left as they are) for x not above 0, an increment not
// finite, one falling exactly half-way between two multiples of u, or a first sum that leaves the
// binade: the caller's own single addition takes those. An increment below half a grid step
// leaves x as it is, so it takes all the steps.
inline double add_within_binade(double x, double inc, uint32_t& steps) {
  if (steps == 0 || !(x > 0.0) || !std::isfinite(x) || !std::isfinite(inc)) return x;
  int e = 0;
  (void)std::frexp(x, &e);  // x in [2^(e-1), 2^e)
  const double u = std::ldexp(1.0, e - 53);
  const double q = inc / u;  // exact: u is a power of two
  if (!(std::fabs(q) < 0x1p52)) return x;
  const double r = std::nearbyint(q);
  if (std::fabs(q - r) == 0.5) return x;
  if (r == 0.0) {
    steps = 0;
    return x;
  }
  // Grid steps left to the binade's edge in the direction of travel (an integer below 2^53).
  const double room = r > 0.0 ? (std::ldexp(1.0, e) - x) / u : (x - std::ldexp(1.0, e - 1)) / u;
  double most = std::floor((room - 1.0) / std::fabs(r));
  if (most * std::fabs(r) > room - 1.0) most -= 1.0;  // the quotient rounded up to a whole number
  if (!(most >= 1.0)) return x;
  const uint32_t k = most < static_cast<double>(steps) ? static_cast<uint32_t>(most) : steps;
  steps -= k;
  return x + static_cast<double>(k) * (r * u);
}

// Fed 0, recursive filter states this close to 0 can stop short of it once the audio thread
// flushes denormal results to zero: a product with a gain underflows and the state holds, or flips
// its sign, near 1e-37 for ever, and an effect that puts it out never falls silent. Such states (far
// below anything audible, under -580 dB) are dropped to 0, where they were headed. Only an input of
// exactly 0 drops them, sample by sample, so the output does not depend on the block size.
inline constexpr float kStallLevel = 1e-29f;
// s set to 0 when x is exactly 0 and s is under kStallLevel; a zero keeps its sign.
[[gnu::always_inline]] inline void drop_stalled(float& s, float x) {
  if (x == 0.0f && s != 0.0f && std::fabs(s) < kStallLevel) s = 0.0f;
}
// The two states of one filter both set to 0 when x is exactly 0 and both are under kStallLevel.
[[gnu::always_inline]] inline void drop_stalled(float& s1, float& s2, float x) {
  if (x == 0.0f && (s1 != 0.0f || s2 != 0.0f) && std::fabs(s1) < kStallLevel && std::fabs(s2) < kStallLevel) {
    s1 = 0.0f;
    s2 = 0.0f;
  }
}

// a < b in IEEE total order.
template <typename Float>
constexpr bool total_less(Float a, Float b) {
  return total_order_key(a) < total_order_key(b);
}

}  // namespace dravik
