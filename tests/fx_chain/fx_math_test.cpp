// The effects' inline sin, cos and tanh against the library functions in double precision rounded
// to float, over a wide table of inputs and the special values.
#include "dravik/src/effects/fx_math.hpp"

#include "dravik/src/effects/delay.hpp"
#include "dravik/src/effects/delay_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace dravik {
namespace {

// Distance in units in the last place between two finite floats of the same sign or zero.
int64_t ulp_distance(float a, float b) {
  const auto key = [](float x) {
    const int32_t i = std::bit_cast<int32_t>(x);
    return i < 0 ? -static_cast<int64_t>(i & 0x7fffffff) : static_cast<int64_t>(i);
  };
  const int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}

// Arguments: every 997th float bit pattern from 0 up to 1e6 (both signs), plus the values around
// multiples of pi/2 where the reduction is most delicate.
std::vector<float> wide_arguments() {
  std::vector<float> xs;
  for (uint32_t b = 0; b < 0x49742400u; b += 997) {
    const float x = std::bit_cast<float>(b);
    xs.push_back(x);
    xs.push_back(-x);
  }
  for (int q = -4000; q <= 4000; ++q) {
    float x = static_cast<float>(q * 1.5707963267948966);
    for (int k = 0; k < 4; ++k) {
      xs.push_back(x);
      x = std::nextafter(x, 1e9f);
    }
  }
  return xs;
}

TEST(FxMath, SinCosTanhWithinOneUlpOfTheRoundedDoubleResult) {
  int64_t worst_sin = 0, worst_cos = 0, worst_tanh = 0;
  std::size_t exact = 0, count = 0;
  for (const float x : wide_arguments()) {
    const double xd = x;
    float s, c;
    fxm::sincos(x, s, c);
    EXPECT_EQ(std::bit_cast<uint32_t>(fxm::sin(x)), std::bit_cast<uint32_t>(s)) << x;
    const float rs = static_cast<float>(std::sin(xd));
    const float rc = static_cast<float>(std::cos(xd));
    const float rt = static_cast<float>(std::tanh(xd));
    const float t = fxm::tanh(x);
    worst_sin = std::max(worst_sin, ulp_distance(s, rs));
    worst_cos = std::max(worst_cos, ulp_distance(c, rc));
    worst_tanh = std::max(worst_tanh, ulp_distance(t, rt));
    exact += (s == rs) + (c == rc) + (t == rt);
    count += 3;
    // The float library functions the effects used before: within one unit of sin and cos, and
    // of tanh within the two units the library's own tanhf may be off by.
    ASSERT_LE(ulp_distance(s, std::sin(x)), 1) << x;
    ASSERT_LE(ulp_distance(c, std::cos(x)), 1) << x;
    ASSERT_LE(ulp_distance(t, std::tanh(x)), 2) << x;
  }
  EXPECT_LE(worst_sin, 1);
  EXPECT_LE(worst_cos, 1);
  EXPECT_LE(worst_tanh, 1);
  // Rounded from double, nearly every result is the correctly rounded one.
  EXPECT_GT(static_cast<double>(exact), 0.999999 * static_cast<double>(count));
}

TEST(FxMath, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Row {
    float x;
    float tanh;
  };
  // tanh: odd, exact zeros and subnormals, saturation to exactly 1 from 9.02 on.
  for (const Row& r : {Row{0.0f, 0.0f}, Row{-0.0f, -0.0f}, Row{tiny, tiny}, Row{-tiny, -tiny}, Row{9.02f, 1.0f},
                       Row{-9.02f, -1.0f}, Row{20.0f, 1.0f}, Row{1e30f, 1.0f}, Row{inf, 1.0f}, Row{-inf, -1.0f}}) {
    EXPECT_EQ(std::bit_cast<uint32_t>(fxm::tanh(r.x)), std::bit_cast<uint32_t>(r.tanh)) << r.x;
  }
  EXPECT_TRUE(std::isnan(fxm::tanh(nan)));
  // sin and cos: exact at 0, NaN for NaN and infinities, the library's values beyond the kernel's
  // range.
  EXPECT_EQ(std::bit_cast<uint32_t>(fxm::sin(-0.0f)), std::bit_cast<uint32_t>(-0.0f));
  float s, c;
  fxm::sincos(0.0f, s, c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  for (const float x : {nan, inf, -inf}) {
    fxm::sincos(x, s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << x;
  }
  for (const float x : {3e6f, -7.5e8f, 1e30f}) {
    fxm::sincos(x, s, c);
    EXPECT_EQ(s, static_cast<float>(std::sin(static_cast<double>(x)))) << x;
    EXPECT_EQ(c, static_cast<float>(std::cos(static_cast<double>(x)))) << x;
  }
}

// The float library functions, and the double ones rounded to float.
struct FloatLib {
  static float sin(float x) { return std::sin(x); }
  static float tanh(float x) { return std::tanh(x); }
};
struct RoundedDoubleLib {
  static float sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
  static float tanh(float x) { return static_cast<float>(std::tanh(static_cast<double>(x))); }
};

// The tape delay at rest, written plainly with the library functions of Lib: wow and flutter
// (sines of the two phases), cubic reads, the loop filter, the tanh saturation.
template <typename Lib>
std::vector<float> reference_tape_delay(const std::vector<float>& in, float time, float fb, float low_cut,
                                        float high_cut, float rate) {
  constexpr float kTwoPi = 6.2831855f;
  DelayLine line(static_cast<std::size_t>(std::ceil((2.5f + 0.00165f) * rate)) + 4);
  const auto [hc, lc] = one_pole_cut_coeffs(low_cut, high_cut, rate);
  float wow = 0.0f, flutter = 0.0f, s0 = 0.0f, s1 = 0.0f;
  std::vector<float> out;
  for (const float x : in) {
    wow += 0.6f / rate;
    wow -= std::floor(wow);
    flutter += 7.0f / rate;
    flutter -= std::floor(flutter);
    const float depth = std::min(time / 0.0033f, 1.0f);
    const float m = depth * (0.0015f * Lib::sin(kTwoPi * wow) + 0.00015f * Lib::sin(kTwoPi * flutter));
    const float r = line.read_cubic((time + m) * rate - 1.0f);
    s0 = s0 + hc * (x + fb * r - s0);
    s1 = s1 + lc * (s0 - s1);
    const float w = s0 - s1;
    line.push(Lib::tanh(1.2f * w) / 1.2f);
    out.push_back(r);
  }
  return out;
}

// The left channel of the tape delay against the references, over two seconds of a loud signal
// with heavy feedback, so the saturation works hard and errors build up round the loop. Against
// the double functions rounded to float it agrees to float precision. The float library's tanh is
// up to two units off in places; those differences recirculate through the feedback (up to about
// 1e-5 of the peak after two seconds at 0.95), which bounds the distance to the float reference.
TEST(FxMath, TapeDelayAgreesWithTheLibraryFunctions) {
  constexpr float kRate = 48000.0f;
  const std::vector<float> in = [] {
    std::vector<float> x(96000);
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = (i < 24000 ? 1.5f : 0.0f) * static_cast<float>(std::sin(0.013 * static_cast<double>(i)));
    return x;
  }();
  struct Row {
    float time, fb, low_cut, high_cut;
  };
  for (const Row& row : {Row{0.3f, 0.9f, 120.0f, 8000.0f}, Row{0.002f, 0.7f, 20.0f, 20000.0f}, Row{0.05f, 0.95f, 400.0f, 3000.0f}}) {
    FxValues v;
    v.delay_type = static_cast<uint8_t>(DelayType::Tape);
    v.delay_time = row.time;
    v.delay_fb = row.fb;
    v.delay_lcut = row.low_cut;
    v.delay_hcut = row.high_cut;
    Delay delay(kRate, 2.5f);
    const auto ref = reference_tape_delay<RoundedDoubleLib>(in, row.time, row.fb, row.low_cut, row.high_cut, kRate);
    const auto ref_float = reference_tape_delay<FloatLib>(in, row.time, row.fb, row.low_cut, row.high_cut, kRate);
    float peak = 0.0f, worst = 0.0f, worst_float = 0.0f;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const float l = delay.process(in[i], 0.0f, v).first;
      peak = std::max(peak, std::fabs(ref[i]));
      worst = std::max(worst, std::fabs(l - ref[i]));
      worst_float = std::max(worst_float, std::fabs(l - ref_float[i]));
    }
    EXPECT_GT(peak, 0.3f) << row.time;
    EXPECT_LE(worst, 1e-6f * peak) << row.time;
    EXPECT_LE(worst_float, 2e-5f * peak) << row.time;
  }
}

}  // namespace
}  // namespace dravik
