#pragma once
// DelayLine: the ring buffer of samples every time-based effect is built from, and flush_denormal,
// the rule applied before a value goes back into a recursive state.
//
// Ages count backwards from the newest sample: the value of the last push has age 0. Every read
// clamps its age into the ring, so no input can reach outside the buffer. Lines are sized once, by
// their owner when it is built for a sample rate; the audio path only pushes, reads and clears.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dravik {

// x when it is a normal finite number, else +0 (zero, subnormal, infinite and NaN all give +0).
inline float flush_denormal(float x) { return std::isnormal(x) ? x : 0.0f; }

// The ring of a DelayLine seen from a loop: the buffer, its length and the write position as plain
// values, so that a block loop can keep them in registers (stores into audio buffers cannot alias
// them) and hand the position back with DelayLine::sync when done. Every read is the DelayLine's
// own: DelayLine's methods run through a view.
class LineView {
 public:
  LineView(float* buf, std::size_t n, std::size_t pos) : buf_(buf), n_(n), pos_(pos) {}

  std::size_t size() const { return n_; }
  std::size_t pos() const { return pos_; }

  void push(float v) {
    buf_[pos_] = v;
    if (++pos_ == n_) pos_ = 0;
  }

  // count values pushed in turn, copied in runs up to the end of the ring: the same ring as count
  // calls of push.
  void push_row(const float* v, std::size_t count) {
    while (count > 0) {
      const std::size_t m = count < n_ - pos_ ? count : n_ - pos_;
      std::memcpy(buf_ + pos_, v, m * sizeof(float));
      pos_ += m;
      if (pos_ == n_) pos_ = 0;
      v += m;
      count -= m;
    }
  }

  float oldest() const { return buf_[pos_]; }

  // The write position one sample on, nothing written: the view as one push would leave it, for
  // reads of ages the pushes still to come in the ring have not reached (ahead(1) without the modulo).
  void step() {
    if (++pos_ == n_) pos_ = 0;
  }

  float read(std::size_t k) const { return at_age(k < n_ ? k : n_ - 1); }

  // Every sample back to 0 and the write position to the start.
  void clear() {
    std::fill(buf_, buf_ + n_, 0.0f);
    pos_ = 0;
  }

  float read_linear(float a) const {
    const std::size_t n = n_;
    // Plain comparisons rather than fmin/fmax: the compiler turns them into single instructions
    // (fmin/fmax are library calls without fast-math); NaN fails the first test and reads as 0.
    a = a > 0.0f ? a : 0.0f;
    a = a < static_cast<float>(n - 1) ? a : static_cast<float>(n - 1);
    std::size_t i = static_cast<std::size_t>(a);
    if (i > n - 1) i = n - 1;  // n - 1 may round up as a float on very long lines
    return linear_sum(i, a - static_cast<float>(i));
  }

  // read_linear's reads and interpolation given the floor i of its clamped age (0..n - 1) and the
  // fraction f: a loop that works them out beforehand, for many ages at once, reads through this.
  float linear_sum(std::size_t i, float f) const {
    const float s0 = at_age(i);
    // Age n wraps onto the newest sample; its weight is 0 there.
    const float s1 = at_age(i + 1 < n_ ? i + 1 : 0);
    return s0 + (s1 - s0) * f;
  }

  // The four-point Lagrange weights at the fraction x of an age, for the samples of ages floor - 1,
  // floor, floor + 1 and floor + 2.
  struct CubicWeights {
    float w0, w1, w2, w3;
  };
  static CubicWeights cubic_weights(float x) {
    return {-x * (x - 1.0f) * (x - 2.0f) / 6.0f, (x + 1.0f) * (x - 1.0f) * (x - 2.0f) / 2.0f,
            -x * (x + 1.0f) * (x - 2.0f) / 2.0f, x * (x + 1.0f) * (x - 1.0f) / 6.0f};
  }

  // read_cubic's clamp of d, in place (1..max(n - 3, 1); NaN reads as 1), and its floor:
  // read_cubic(d) reads ages floor - 1 to floor + 2.
  std::size_t clamp_cubic(float& d) const {
    const std::size_t n = n_;
    const float hi = n > 4 ? static_cast<float>(n - 3) : 1.0f;
    d = d > 1.0f ? d : 1.0f;
    d = d < hi ? d : hi;
    std::size_t i = static_cast<std::size_t>(d);
    if (n > 4 && i > n - 3) i = n - 3;  // n - 3 may round up as a float on very long lines
    return i;
  }

  float read_cubic(float d) const {
    const std::size_t i = clamp_cubic(d);
    const CubicWeights w = cubic_weights(d - static_cast<float>(i));
    if (n_ >= 4) return cubic_sum(i, w.w0, w.w1, w.w2, w.w3);
    // Too short for four distinct points: clamp each age instead.
    const float sm1 = read(i - 1);
    const float s0 = read(i);
    const float s1 = read(i + 1);
    const float s2 = read(i + 2);
    return ((w.w0 * sm1 + w.w1 * s0) + w.w2 * s1) + w.w3 * s2;
  }

  // read_cubic's reads and weighted sum on a ring of at least 4 samples, given the floor i of its
  // clamped age (1..n - 3) and its four weights: a loop that works the weights out beforehand, for
  // many ages at once, reads through this.
  float cubic_sum(std::size_t i, float w0, float w1, float w2, float w3) const {
    const std::size_t n = n_;
    float sm1, s0, s1, s2;
    // Ages i + 2 down to i - 1 sit at rising indices; read them in one run unless the run wraps.
    std::size_t j = pos_ + (n - 1 - (i + 2));
    if (j >= n) j -= n;
    if (j + 3 < n) {
      const float* p = buf_ + j;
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
    return ((w0 * sm1 + w1 * s0) + w2 * s1) + w3 * s2;
  }

  // The view as it will be after k more pushes, for reads only: its reads of ages of at least k
  // see the samples the ring holds now.
  LineView ahead(std::size_t k) const {
    std::size_t p = pos_ + k % n_;
    if (p >= n_) p -= n_;
    return LineView(buf_, n_, p);
  }

  // floor(d) after read_cubic's clamp: read_cubic(d) reads ages floor - 1 to floor + 2.
  std::size_t cubic_floor(float d) const { return clamp_cubic(d); }

  // read_cubic(d) as it would read after k = 0, 1, ..., count - 1 further pushes, into out[k],
  // without the pushes: possible when every one of those reads comes from samples already in the
  // ring, i.e. when floor(d) (after read_cubic's clamp) is at least count. Then the interpolation is
  // the same at every k and the reads slide along the ring, so they run as one loop over it.
  // Returns false, writing nothing, when the condition fails or the ring is under 4 samples.
  bool read_cubic_run(float d, float* out, std::size_t count) const {
    const std::size_t n = n_;
    if (n < 4) return false;
    const std::size_t i = clamp_cubic(d);
    if (i < count) return false;
    const auto [w0, w1, w2, w3] = cubic_weights(d - static_cast<float>(i));
    // Read k takes the four samples from index j0 + k (mod n) up, oldest first.
    std::size_t j0 = pos_ + (n - 1 - (i + 2));
    if (j0 >= n) j0 -= n;
    // Reads from..to - 1, the first of them starting at `start`.
    const auto run = [&](const float* start, std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        const float* p = start + (k - from);
        out[k] = ((w0 * p[3] + w1 * p[2]) + w2 * p[1]) + w3 * p[0];
      }
    };
    // Up to the first window that reaches past the end of the buffer.
    const std::size_t before_wrap = n - 3 - (j0 < n - 3 ? j0 : n - 3);
    const std::size_t a = count < before_wrap ? count : before_wrap;
    if (j0 + 3 < n) run(buf_ + j0, 0, a);
    std::size_t k = j0 + 3 < n ? a : 0;
    // Windows that straddle the end, then the run from the start of the buffer.
    for (; k < count && j0 + k < n; ++k) {
      const std::size_t j = j0 + k;
      const float s2 = buf_[j];
      const float s1 = buf_[j + 1 < n ? j + 1 : j + 1 - n];
      const float s0 = buf_[j + 2 < n ? j + 2 : j + 2 - n];
      const float sm1 = buf_[j + 3 < n ? j + 3 : j + 3 - n];
      out[k] = ((w0 * sm1 + w1 * s0) + w2 * s1) + w3 * s2;
    }
    if (k < count) run(buf_ + (j0 + k - n), k, count);
    return true;
  }

 private:
  // Requires k < n.
  float at_age(std::size_t k) const {
    std::size_t idx = pos_ + (n_ - 1 - k);
    if (idx >= n_) idx -= n_;
    return buf_[idx];
  }

  float* buf_;
  std::size_t n_;
  std::size_t pos_;
};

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
  float read(std::size_t k) const { return const_view().read(k); }

  // Linear interpolation between ages floor(a) and floor(a) + 1, a clamped to 0..n - 1 (NaN reads 0).
  float read_linear(float a) const { return const_view().read_linear(a); }

  // Four-point Lagrange interpolation at age d, d clamped to 1..max(n - 3, 1) (NaN reads as 1).
  float read_cubic(float d) const { return const_view().read_cubic(d); }

  // The ring as a view for a block loop; sync(view) takes its write position back afterwards.
  LineView view() { return LineView(buf_.data(), buf_.size(), pos_); }
  void sync(const LineView& v) { pos_ = v.pos(); }

  // Every sample back to 0 and the write position to the start; the length stays.
  void clear();

  // How many of the newest min(k, n) samples, from the newest back, are zero (either sign) in a row.
  std::size_t newest_zeros(std::size_t k) const;

 private:
  // Reads only: the view's pointer is not written through.
  LineView const_view() const { return LineView(const_cast<float*>(buf_.data()), buf_.size(), pos_); }

  std::vector<float> buf_;
  std::size_t pos_ = 0;
};

// read_cubic's clamp, floor and weights for a row of ages on a ring of `ring` samples, one age per
// vector lane at the process's kernel level: cubic_sum(idx[j], w0[j], w1[j], w2[j], w3[j]) on a
// view of that ring is its read_cubic(age[j]), to the bit. The kernels take whole vectors of up to
// 16 lanes: age must be readable, and the rows writable, up to the last one past count. Returns
// false, writing nothing, for a ring of 4 samples or fewer, or of 2^24 or more.
bool cubic_read_rows(const float* age, uint32_t count, std::size_t ring, int32_t* idx, float* w0, float* w1,
                     float* w2, float* w3);

// What an effect knows of the zeros at the head of one of its lines: how many of the newest samples
// are zero in a row, kept up after each stretch of pushes. Once it covers the whole ring every age
// reads zero from any write position, so an effect resting on silence need not push its zeros.
class ZeroTail {
 public:
  // After `pushed` pushes to line: looks at the newest of them only.
  void after_pushes(const DelayLine& line, std::size_t pushed) {
    const std::size_t k = pushed < line.size() ? pushed : line.size();
    const std::size_t zeros = line.newest_zeros(k);
    count_ = zeros < k ? zeros : (count_ > kAll - pushed ? kAll : count_ + pushed);
  }
  // The line was cleared.
  void cleared() { count_ = kAll; }
  // Nothing known (pushes not looked at).
  void forget() { count_ = 0; }
  // Every sample of line is zero.
  bool whole(const DelayLine& line) const { return count_ >= line.size(); }

 private:
  static constexpr std::size_t kAll = static_cast<std::size_t>(-1);
  std::size_t count_ = kAll;  // a line starts zeroed
};

}  // namespace dravik
