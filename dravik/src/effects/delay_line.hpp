#pragma once
// DelayLine: the ring buffer of samples every time-based effect is built from, and flush_denormal,
// the rule applied before a value goes back into a recursive state.
//
// Ages count backwards from the newest sample: the value of the last push has age 0. Every read
// clamps its age into the ring, so no input can reach outside the buffer. Lines are sized once, by
// their owner when it is built for a sample rate; the audio path only pushes, reads and clears.
#include <cmath>
#include <cstddef>
#include <vector>

namespace dravik {

// x when it is a normal finite number, else +0 (zero, subnormal, infinite and NaN all give +0).
inline float flush_denormal(float x) { return std::isnormal(x) ? x : 0.0f; }

class DelayLine {
 public:
  // A line of two zero samples, so that a default-built member is still safe to read.
  DelayLine();
  // A line of n zero samples; n must be at least 2.
  explicit DelayLine(std::size_t n);

  std::size_t size() const { return buf_.size(); }

  void push(float v) {
    buf_[pos_] = v;
    if (++pos_ == buf_.size()) pos_ = 0;
  }

  // The sample of age n - 1, the one the next push overwrites: a line of exactly the loop's length
  // reads its recirculating sample here without any index arithmetic.
  float oldest() const { return buf_[pos_]; }

  // The sample of age min(k, n - 1).
  float read(std::size_t k) const {
    const std::size_t n = buf_.size();
    return at_age(k < n ? k : n - 1);
  }

  // Linear interpolation between ages floor(a) and floor(a) + 1, a clamped to 0..n - 1 (NaN reads 0).
  float read_linear(float a) const {
    const std::size_t n = buf_.size();
    // Plain comparisons rather than fmin/fmax: the compiler turns them into single instructions
    // (fmin/fmax are library calls without fast-math); NaN fails the first test and reads as 0.
    a = a > 0.0f ? a : 0.0f;
    a = a < static_cast<float>(n - 1) ? a : static_cast<float>(n - 1);
    std::size_t i = static_cast<std::size_t>(a);
    if (i > n - 1) i = n - 1;  // n - 1 may round up as a float on very long lines
    const float f = a - static_cast<float>(i);
    const float s0 = at_age(i);
    // Age n wraps onto the newest sample; its weight is 0 there.
    const float s1 = at_age(i + 1 < n ? i + 1 : 0);
    return s0 + (s1 - s0) * f;
  }

  // Four-point Lagrange interpolation at age d, d clamped to 1..max(n - 3, 1) (NaN reads as 1).
  float read_cubic(float d) const {
    const std::size_t n = buf_.size();
    const float hi = n > 4 ? static_cast<float>(n - 3) : 1.0f;
    d = d > 1.0f ? d : 1.0f;  // NaN reads as 1
    d = d < hi ? d : hi;
    std::size_t i = static_cast<std::size_t>(d);
    if (n > 4 && i > n - 3) i = n - 3;  // n - 3 may round up as a float on very long lines
    const float x = d - static_cast<float>(i);
    float sm1, s0, s1, s2;
    if (n >= 4) {
      // Ages i + 2 down to i - 1 sit at rising indices; read them in one run unless the run wraps.
      std::size_t j = pos_ + (n - 1 - (i + 2));
      if (j >= n) j -= n;
      if (j + 3 < n) {
        const float* p = buf_.data() + j;
        s2 = p[0];
        s1 = p[1];
        s0 = p[2];
        sm1 = p[3];
      } else {
        sm1 = at_age(i - 1);
        s0 = at_age(i);
        s1 = at_age(i + 1);
        s2 = at_age(i + 2);
      }
    } else {
      // Too short for four distinct points: clamp each age instead.
      sm1 = read(i - 1);
      s0 = read(i);
      s1 = read(i + 1);
      s2 = read(i + 2);
    }
    const float w0 = -x * (x - 1.0f) * (x - 2.0f) / 6.0f;
    const float w1 = (x + 1.0f) * (x - 1.0f) * (x - 2.0f) / 2.0f;
    const float w2 = -x * (x + 1.0f) * (x - 2.0f) / 2.0f;
    const float w3 = x * (x + 1.0f) * (x - 1.0f) / 6.0f;
    return ((w0 * sm1 + w1 * s0) + w2 * s1) + w3 * s2;
  }

  // Every sample back to 0 and the write position to the start; the length stays.
  void clear();

 private:
  // Requires k < n.
  float at_age(std::size_t k) const {
    const std::size_t n = buf_.size();
    std::size_t idx = pos_ + (n - 1 - k);
    if (idx >= n) idx -= n;
    return buf_[idx];
  }

  std::vector<float> buf_;
  std::size_t pos_ = 0;
};

}  // namespace dravik
