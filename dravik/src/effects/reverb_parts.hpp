#pragma once
// What the reverb's three networks are built from: lengths scaled from a reference rate, loop
// filter coefficients, the rings their lines live in, fixed allpass diffusers and the quadrature
// oscillators that modulate line lengths.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dravik/src/effects/delay_line.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {

using StereoOut = std::pair<float, float>;

// round(length * rate / reference_rate), half away from zero; 2 when that is below 3.
std::size_t scale_reverb_length(std::size_t length, float rate, double reference_rate);
// The smallest prime not below n (2 for n below 2).
std::size_t next_prime_at_least(std::size_t n);

inline constexpr double kRoomHallReferenceRate = kReferenceRate;
inline constexpr double kPlateReferenceRate = 29761.0;

// Feedback coefficients of one recirculating line: the loop passes
// bright * v + (1 - bright) * LP(v), LP being s <- pole * s + (1 - pole) * v, scaled by gain.
struct LoopCoeffs {
  float gain = 0.0f;
  float bright = 0.0f;
  float pole = 0.0f;
};

// A ring of samples kept as DelayLine keeps them (ages count back from the newest push; reads go
// through DelayLine's own view code), with the buffer and the write position open to the block
// loops, which walk it in runs up to the wrap. A ring of exactly a loop's length reads its
// recirculating sample as oldest().
struct LoopRing {
  std::vector<float> buf;
  std::size_t pos = 0;

  LoopRing() : buf(2, 0.0f) {}
  // n samples, at least 2.
  explicit LoopRing(std::size_t n) : buf(n < 2 ? 2 : n, 0.0f) {}
  std::size_t size() const { return buf.size(); }
  float oldest() const { return buf[pos]; }
  void push(float v) {
    buf[pos] = v;
    if (++pos == buf.size()) pos = 0;
  }
  void clear();
  // The ring as a DelayLine view (reads by age) and back.
  LineView view() { return LineView(buf.data(), buf.size(), pos); }
  // DelayLine::read on the ring.
  float read(std::size_t k) const { return LineView(const_cast<float*>(buf.data()), buf.size(), pos).read(k); }
  // DelayLine::read_cubic on the ring.
  float read_cubic(float d) const { return LineView(const_cast<float*>(buf.data()), buf.size(), pos).read_cubic(d); }
  void sync(const LineView& v) { pos = v.pos(); }
};

// Schroeder allpass with a fixed delay.
struct Diffuser {
  LoopRing line;
  std::size_t delay = 2;
  float coef = 0.0f;

  Diffuser() = default;
  Diffuser(std::size_t delay_samples, float coefficient);
  float process(float u) {
    const float v = line.oldest();
    const float w = u + coef * v;
    line.push(flush_denormal(w));
    return v - coef * w;
  }
  void clear() { line.clear(); }
};

// Sine oscillator as a rotating unit vector: no trigonometry per tick, one square root per
// 4096 ticks to keep the length at 1.
struct QuadOsc {
  float x = 0.0f;  // sin(phase)
  float y = 1.0f;  // cos(phase)
  float step_sin = 0.0f;
  float step_cos = 1.0f;
  uint32_t count = 0;

  QuadOsc() = default;
  QuadOsc(double freq_hz, float rate, float start_x, float start_y);
  std::pair<float, float> tick();
};

}  // namespace dravik
