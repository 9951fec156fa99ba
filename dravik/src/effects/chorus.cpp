#include "dravik/src/effects/chorus.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dravik/src/check.hpp"
#include "dravik/src/effects/block_runs.hpp"
#include "dravik/src/effects/fx_math.hpp"
#include "dravik/src/effects/stereo_lanes.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {

namespace {

constexpr float kQuarterPi = 0.78539819f;

std::size_t line_samples(float seconds, float rate) {
  const int64_t n = saturating_cast<int64_t>(seconds * rate) + 4;
  return static_cast<std::size_t>(n < 2 ? 2 : n);
}

// 1 − exp(−2π fc / rate) with fc held within 10 Hz .. 0.45 × rate.
float one_pole_coef(float cutoff, float rate) {
  return -std::expm1(-kTwoPiF * min_num(0.45f * rate, max_num(10.0f, cutoff)) / rate);
}

void check_rate(float rate) {
  TOLVAR_CHECK(0.45f * rate >= 10.0f, "sample rate too low for the modulated delays");
}

// Phase advance shared by both oscillators; a non-finite increment leaves the phase where it is.
double advance_phase(double phase, float rate_hz, float sample_rate) {
  const double inc = static_cast<double>(rate_hz) / static_cast<double>(sample_rate);
  if (std::isfinite(inc)) phase += inc;
  return phase - std::floor(phase);
}

// advance_phase over n samples, each phase kept as a float in out (when kKeep); returns the last.
// With an increment within [0, 0.5] and a phase within [0, 1], every sum lies in [0, 2), where
// phase - floor(phase) is the sum less 1 from 1 up and the sum itself below: the same bits with a
// shorter chain of dependent operations from one sample to the next.
template <bool kKeep>
double step_phase(double phase, float rate_hz, float sample_rate, float* out, uint32_t n) {
  const double inc = static_cast<double>(rate_hz) / static_cast<double>(sample_rate);
  if (inc >= 0.0 && inc <= 0.5 && phase >= 0.0 && phase <= 1.0) {
    for (uint32_t k = 0; k < n; ++k) {
      phase += inc;
      const double wrapped = phase - 1.0;
      phase = phase >= 1.0 ? wrapped : phase;
      if constexpr (kKeep) out[k] = static_cast<float>(phase);
    }
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      phase = advance_phase(phase, rate_hz, sample_rate);
      if constexpr (kKeep) out[k] = static_cast<float>(phase);
    }
  }
  return phase;
}

double advance_phase_row(double phase, float rate_hz, float sample_rate, float* out, uint32_t n) {
  return step_phase<true>(phase, rate_hz, sample_rate, out, n);
}

// The phase after n samples of advance_phase, nothing kept on the way: between wraps the additions
// go in strides of a binade at a time (add_within_binade), the same bits.
double advance_phase_by(double phase, float rate_hz, float sample_rate, uint32_t n) {
  const double inc = static_cast<double>(rate_hz) / static_cast<double>(sample_rate);
  if (!(inc >= 0.0 && inc <= 0.5 && phase >= 0.0 && phase <= 1.0))
    return step_phase<false>(phase, rate_hz, sample_rate, nullptr, n);
  uint32_t left = n;
  while (left > 0) {
    phase = add_within_binade(phase, inc, left);
    if (left == 0) break;
    phase = step_phase<false>(phase, rate_hz, sample_rate, nullptr, 1);
    --left;
  }
  return phase;
}

// A line's drift in samples from its smoothed random value (smooth2), the Drift control (ms) and
// the rate, kept within +-headroom.
inline float drift_offset(float smooth2, float drift, float rate, float headroom) {
  const float d = smooth2 * drift * 1.6f * rate / 1000.0f;
  return min_num(max_num(d, -headroom), headroom);
}

// The flanger's oscillator at phase phi for the left line and at phi + o for the right one.
struct LfoPair {
  float left, right;
};
inline LfoPair flanger_lfo(uint8_t shape, float phi, float o) {
  if (shape == 1) return {fx_lfo_triangle(phi), fx_lfo_triangle(phi + o)};
  return {fx_sin(kTwoPiF * phi), fx_sin(kTwoPiF * (o + phi))};
}

}  // namespace

// fx_sin rather than the library's: the block paths take the same function over rows.
float fx_lfo_sine(float phase) { return fx_sin(kTwoPiF * phase); }

float fx_lfo_triangle(float phase) {
  const float t = phase - std::floor(phase);
  if (t < 0.25f) return 4.0f * t;
  if (t < 0.75f) return 2.0f - 4.0f * t;
  return 4.0f * t - 4.0f;
}

ChorusGains chorus_voice_gains(uint8_t count, float spread) {
  ChorusGains gains{};
  if (count == 0) return gains;
  if (count == 1) {
    gains[0] = {1.0f, 1.0f};
    return gains;
  }
  const unsigned n = count < 4 ? count : 4;
  const float g = std::sqrt(2.0f / static_cast<float>(n));
  for (unsigned i = 0; i < n; ++i) {
    const float p = (2.0f * static_cast<float>(i) / static_cast<float>(n - 1) - 1.0f) * spread;
    const float a = (p + 1.0f) * kQuarterPi;
    gains[i] = {g * std::cos(a), g * std::sin(a)};
  }
  return gains;
}

float chorus_voice_position(uint8_t count, uint8_t index, float spread) {
  if (count < 2) return 0.0f;
  return spread * (2.0f * static_cast<float>(index) / static_cast<float>(count - 1) - 1.0f);
}

float one_pole_lowpass_magnitude(float cutoff, float freq, float sample_rate) {
  check_rate(sample_rate);
  const float p = std::exp(-kTwoPiF * min_num(0.45f * sample_rate, max_num(10.0f, cutoff)) / sample_rate);
  const float a = 1.0f - p;
  const float w = kTwoPiF * freq / sample_rate;
  return a / std::hypot(1.0f - p * std::cos(w), p * std::sin(w));
}

// ---------------------------------------------------------------------------------------------

Chorus::Chorus(float sample_rate)
    : sample_rate_(sample_rate),
      line_l_(line_samples(0.045f, sample_rate)),
      line_r_(line_samples(0.045f, sample_rate)),
      drift_period_(static_cast<uint32_t>(std::max<int64_t>(saturating_cast<int64_t>(0.5f * sample_rate), 1))),
      drift_coef_(1.0f - std::exp(-2.0f / (0.3f * sample_rate))),
      fade_step_(1.0f / max_num(0.01f * sample_rate, 1.0f)),
      shape_step_(1.0f / max_num(0.02f * sample_rate, 1.0f)) {
  check_rate(sample_rate);
  drift_[0].seed = kSeedLeft;
  drift_[1].seed = kSeedRight;
}

void Chorus::reset() {
  line_l_.clear();
  line_r_.clear();
  zeros_l_.cleared();
  zeros_r_.cleared();
  lfo_phase_ = 0.0;
  input_gain_ = 0.0f;
  tone_state_[0] = tone_state_[1] = 0.0f;
  drift_[0] = Drift{};
  drift_[1] = Drift{};
  drift_[0].seed = kSeedLeft;
  drift_[1].seed = kSeedRight;
  tone_active_ = false;
  voices_ = 0;
  tone_cutoff_cache_ = 20000.0f;
  tone_rate_cache_ = 0.0f;
  gains_voices_ = 0;
  gains_spread_ = -1.0f;
  voice_fade_ = 1.0f;
  shape_blend_ = 0.0f;
}

void Chorus::step_drift(Drift& g) {
  if (++g.counter >= drift_period_) {
    g.counter = 0;
    uint32_t x = g.seed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    g.seed = x;
    g.target = static_cast<float>(static_cast<int32_t>(x)) * 4.656613e-10f;
  }
  g.smooth1 += (g.target - g.smooth1) * drift_coef_;
  g.smooth2 += (g.smooth1 - g.smooth2) * drift_coef_;
}

std::pair<float, float> Chorus::read_voices(uint8_t count, const ChorusGains& gains, const Tap& tap) const {
  const float b = tap.shape_blend;
  const auto lfo = [b](float f) {
    if (b <= 0.0f) return fx_lfo_sine(f);
    if (b >= 1.0f) return fx_lfo_triangle(f);
    return b * fx_lfo_triangle(f) + (1.0f - b) * fx_lfo_sine(f);
  };
  if (count <= 1) {
    const float sweep = lfo(tap.phase) * tap.depth + tap.base;
    return {line_l_.read_cubic(sweep + tap.drift_left), line_r_.read_cubic(sweep + tap.drift_right)};
  }
  const unsigned n = count < 4 ? count : 4;
  float left = 0.0f, right = 0.0f;
  for (unsigned i = 0; i < n; ++i) {
    const bool odd = (i & 1u) != 0;
    const DelayLine& line = odd ? line_r_ : line_l_;
    const float drift = odd ? tap.drift_right : tap.drift_left;
    const float f = static_cast<float>(i) * tap.phase_offset + tap.phase;
    const float s = line.read_cubic(lfo(f) * tap.depth + tap.base + drift);
    left += gains[i].left * s;
    right += gains[i].right * s;
  }
  return {left, right};
}

std::pair<float, float> Chorus::process(float left, float right, const FxValues& v) {
  const float rate = sample_rate_;

  if (input_gain_ < 1.0f) input_gain_ = min_num(input_gain_ + fade_step_, 1.0f);
  line_l_.push(std::isfinite(left) ? left * input_gain_ : 0.0f);
  line_r_.push(std::isfinite(right) ? right * input_gain_ : 0.0f);
  zeros_l_.after_pushes(line_l_, 1);
  zeros_r_.after_pushes(line_r_, 1);

  lfo_phase_ = advance_phase(lfo_phase_, v.chorus_rate, rate);
  const float phi = static_cast<float>(lfo_phase_);

  const float base = v.chorus_delay * rate / 1000.0f;
  float depth = v.chorus_depth * rate / 1000.0f;
  // The sweep never reaches below one sample; what the sweep leaves is the drift's headroom.
  depth = min_num(depth, max_num(base - 1.0f, 0.0f));
  const float headroom = max_num(base - 1.0f, 0.0f) - depth;

  float drift_l = 0.0f, drift_r = 0.0f;
  if (v.chorus_drift > 0.0f) {
    step_drift(drift_[0]);
    step_drift(drift_[1]);
    drift_l = drift_offset(drift_[0].smooth2, v.chorus_drift, rate, headroom);
    drift_r = drift_offset(drift_[1].smooth2, v.chorus_drift, rate, headroom);
  }
  last_drift_[0] = drift_l;
  last_drift_[1] = drift_r;
  last_depth_ = depth;
  last_headroom_ = headroom;

  const float shape_target = v.chorus_shape == 1 ? 1.0f : 0.0f;
  if (voices_ == 0) {
    shape_blend_ = shape_target;
  } else if (shape_blend_ < shape_target) {
    shape_blend_ = min_num(shape_blend_ + shape_step_, shape_target);
  } else if (shape_blend_ > shape_target) {
    shape_blend_ = max_num(shape_blend_ - shape_step_, shape_target);
  }

  const uint8_t n = v.chorus_voices < 1 ? 1 : (v.chorus_voices > 4 ? 4 : v.chorus_voices);
  if (voices_ == 0) {
    voices_ = n;
  } else if (n != voices_ && voice_fade_ >= 1.0f) {
    // A count arriving while a crossfade runs waits until it has finished.
    prev_voices_ = voices_;
    voices_ = n;
    voice_fade_ = 0.0f;
  }

  if (gains_voices_ != voices_ || gains_spread_ != v.chorus_spread) {
    gains_ = chorus_voice_gains(voices_, v.chorus_spread);
    gains_voices_ = voices_;
    gains_spread_ = v.chorus_spread;
  }

  Tap tap;
  tap.phase = phi;
  tap.phase_offset = v.chorus_phase / 360.0f;
  tap.base = base;
  tap.depth = depth;
  tap.drift_left = drift_l;
  tap.drift_right = drift_r;
  tap.shape_blend = shape_blend_;

  auto [wl, wr] = read_voices(voices_, gains_, tap);
  if (voice_fade_ < 1.0f) {
    voice_fade_ = min_num(voice_fade_ + fade_step_, 1.0f);
    const auto [ol, orr] = read_voices(prev_voices_, chorus_voice_gains(prev_voices_, v.chorus_spread), tap);
    wl = ol + (wl - ol) * voice_fade_;
    wr = orr + (wr - orr) * voice_fade_;
  }

  if (v.chorus_tone < 20000.0f) {
    if (v.chorus_tone != tone_cutoff_cache_ || rate != tone_rate_cache_) {
      tone_cutoff_cache_ = v.chorus_tone;
      tone_rate_cache_ = rate;
      tone_coef_ = one_pole_coef(v.chorus_tone, rate);
    }
    if (!tone_active_) {
      // Start from the current wet value so switching the tone on does not click.
      tone_active_ = true;
      tone_state_[0] = flush_denormal(wl);
      tone_state_[1] = flush_denormal(wr);
    }
    const float in_l = wl, in_r = wr;
    tone_state_[0] = flush_denormal(tone_state_[0] + (in_l - tone_state_[0]) * tone_coef_);
    tone_state_[1] = flush_denormal(tone_state_[1] + (in_r - tone_state_[1]) * tone_coef_);
    wl = tone_state_[0];
    wr = tone_state_[1];
    // Fed silence, a state near 1e-38 stops once its step underflows and would be put out for ever.
    drop_stalled(tone_state_[0], in_l);
    drop_stalled(tone_state_[1], in_r);
  } else {
    tone_active_ = false;
  }
  return {wl, wr};
}

void Chorus::process_block(float* left, float* right, uint32_t n, const FxValues& v) {
  constexpr uint32_t kChunk = 64;
  in_runs(n, kChunk, [&](const uint32_t m) {
    if (!steady_block(left, right, m, v)) {
      for (uint32_t i = 0; i < m; ++i) {
        const auto [wl, wr] = process(left[i], right[i], v);
        left[i] = wl;
        right[i] = wr;
      }
    }
  }, left, right);
}

// The read ages of a block at rest and the oscillator and drift states it ends in: nothing here
// depends on the signal.
struct Chorus::SteadySweep {
  alignas(64) float age[4][64];
  // read_cubic's floor and weights of every read (by_rows: cubic_read_rows took the lines).
  alignas(64) int32_t ci[4][64];
  alignas(64) float cw[4][4][64];
  bool by_rows = false;
  Drift drift[2];
  double phase = 0.0;
  float drift_l = 0.0f, drift_r = 0.0f;  // the last sample's drift offsets
  float depth = 0.0f, headroom = 0.0f;
};

namespace {

// Each voice's oscillator over the block, from the shared phases phis: with one voice row 0, else
// voice i's row offset by i * phase_offset cycles. The sines go through fx_sin_rows; shape_blend
// mixes in the triangle.
[[gnu::always_inline]] inline void voice_oscillator_rows(float (*rows)[64], const float* phis, uint32_t n,
                                                       unsigned voices, float phase_offset, float shape_blend) {
  const float b = shape_blend;
  const unsigned count = voices <= 1 ? 1 : voices;
  for (unsigned i = 0; i < count; ++i) {
    float* o = rows[i];
    for (uint32_t k = 0; k < n; ++k) o[k] = voices <= 1 ? phis[k] : static_cast<float>(i) * phase_offset + phis[k];
    if (b >= 1.0f) {
      for (uint32_t k = 0; k < n; ++k) o[k] = fx_lfo_triangle(o[k]);
    } else {
      float sine[64];
      for (uint32_t k = 0; k < n; ++k) sine[k] = kTwoPiF * o[k];
      fx_sin_rows(sine, sine, n);
      for (uint32_t k = 0; k < n; ++k) o[k] = b <= 0.0f ? sine[k] : b * fx_lfo_triangle(o[k]) + (1.0f - b) * sine[k];
    }
  }
}

}  // namespace

[[gnu::always_inline]] inline bool Chorus::at_rest(uint32_t n, const FxValues& v) const {
  return n <= 64 && settled(v);
}

bool Chorus::settled(const FxValues& v) const {
  const uint8_t count = v.chorus_voices < 1 ? 1 : (v.chorus_voices > 4 ? 4 : v.chorus_voices);
  const float shape_target = v.chorus_shape == 1 ? 1.0f : 0.0f;
  const bool tone = v.chorus_tone < 20000.0f;
  return !(input_gain_ < 1.0f || voices_ == 0 || count != voices_ || voice_fade_ < 1.0f ||
           shape_blend_ != shape_target || gains_voices_ != voices_ || gains_spread_ != v.chorus_spread ||
           (tone && (!tone_active_ || v.chorus_tone != tone_cutoff_cache_ || sample_rate_ != tone_rate_cache_)));
}

bool Chorus::rests(const FxValues& v) const {
  // Zero lines read 0 at every age and sweep, and a tone filter at 0 stays there.
  const bool tone = v.chorus_tone < 20000.0f;
  return settled(v) && zeros_l_.whole(line_l_) && zeros_r_.whole(line_r_) &&
         (!tone || (tone_state_[0] == 0.0f && tone_state_[1] == 0.0f));
}

void Chorus::rest(uint32_t n, const FxValues& v) {
  const float rate = sample_rate_;
  lfo_phase_ = advance_phase_by(lfo_phase_, v.chorus_rate, rate, n);
  const float base = v.chorus_delay * rate / 1000.0f;
  const float depth = min_num(v.chorus_depth * rate / 1000.0f, max_num(base - 1.0f, 0.0f));
  const float headroom = max_num(base - 1.0f, 0.0f) - depth;
  if (v.chorus_drift > 0.0f && n > 0) {
    for (uint32_t k = 0; k < n; ++k) {
      step_drift(drift_[0]);
      step_drift(drift_[1]);
    }
    last_drift_[0] = drift_offset(drift_[0].smooth2, v.chorus_drift, rate, headroom);
    last_drift_[1] = drift_offset(drift_[1].smooth2, v.chorus_drift, rate, headroom);
  } else if (n > 0) {
    last_drift_[0] = last_drift_[1] = 0.0f;
  }
  last_depth_ = depth;
  last_headroom_ = headroom;
  if (v.chorus_tone >= 20000.0f) tone_active_ = false;
}

[[gnu::always_inline]] inline bool Chorus::steady_sweep(uint32_t n, const FxValues& v, unsigned nv,
                                                      const LineView& line_l, const LineView& line_r,
                                                      SteadySweep& sweep) {
  const float rate = sample_rate_;
  const float base = v.chorus_delay * rate / 1000.0f;
  float depth = v.chorus_depth * rate / 1000.0f;
  depth = min_num(depth, max_num(base - 1.0f, 0.0f));
  const float headroom = max_num(base - 1.0f, 0.0f) - depth;
  const bool drift_on = v.chorus_drift > 0.0f;
  sweep.depth = depth;
  sweep.headroom = headroom;

  // The recursions first: the oscillator's phase and the drift, sample by sample, each in a loop
  // of its own.
  float phis[64], drifts[2][64];
  sweep.phase = advance_phase_row(lfo_phase_, v.chorus_rate, rate, phis, n);
  // The drift steps on local copies, which stay in registers.
  Drift drift[2] = {drift_[0], drift_[1]};
  float drift_l = 0.0f, drift_r = 0.0f;
  for (uint32_t k = 0; k < n; ++k) {
    if (drift_on) {
      step_drift(drift[0]);
      step_drift(drift[1]);
      drift_l = drift_offset(drift[0].smooth2, v.chorus_drift, rate, headroom);
      drift_r = drift_offset(drift[1].smooth2, v.chorus_drift, rate, headroom);
    }
    drifts[0][k] = drift_l;
    drifts[1][k] = drift_r;
  }
  sweep.drift[0] = drift[0];
  sweep.drift[1] = drift[1];
  sweep.drift_l = drift_l;
  sweep.drift_r = drift_r;

  // Then each voice's oscillator as a row, turned in place into the read ages. One voice reads
  // both lines at the same sweep. Read k (after the block's pushes, ahead by n - 1 - k) must not
  // reach a sample pushes k + 1..n - 1 overwrite: age floor + 2 + (n - 1 - k) must stay below the
  // ring's length.
  float (*age)[64] = sweep.age;
  voice_oscillator_rows(age, phis, n, nv, v.chorus_phase / 360.0f, shape_blend_);
  for (uint32_t k = 0; k < n; ++k) {
    if (nv <= 1) {
      const float s = age[0][k] * depth + base;
      age[0][k] = s + drifts[0][k];
      age[1][k] = s + drifts[1][k];
    } else {
      for (unsigned i = 0; i < nv; ++i) {
        const bool odd = (i & 1u) != 0;
        age[i][k] = age[i][k] * depth + base + drifts[odd ? 1 : 0][k];
      }
    }
  }
  // The row kernels read the rows' last whole vectors (up to 16 lanes): the ages past n are zeros.
  for (float* row : sweep.age) std::fill(row + n, row + (n + 16 < 64 ? n + 16 : 64), 0.0f);
  // Every read's floor and weights, over whole rows (row i reads the right line when i is odd).
  const unsigned rows = nv <= 1 ? 2u : nv;
  sweep.by_rows = true;
  for (unsigned i = 0; i < rows && sweep.by_rows; ++i)
    sweep.by_rows = cubic_read_rows(age[i], n, ((i & 1u) != 0 ? line_r : line_l).size(), sweep.ci[i],
                                    sweep.cw[i][0], sweep.cw[i][1], sweep.cw[i][2], sweep.cw[i][3]);
  uint32_t misses = 0;
  for (unsigned i = 0; i < rows; ++i) {
    const LineView& line = (i & 1u) != 0 ? line_r : line_l;
    const std::size_t size = line.size();
    if (sweep.by_rows) {
      // floor + 2 + (n - 1 - k) >= size as floor - k >= size - n - 1, in ints (the ring is under
      // 2^24 samples), a loop the compiler vectorises.
      const int32_t limit = static_cast<int32_t>(size) - static_cast<int32_t>(n) - 1;
      const int32_t* floors = sweep.ci[i];
      for (uint32_t k = 0; k < n; ++k) misses |= floors[k] - static_cast<int32_t>(k) >= limit ? 1u : 0u;
    } else {
      for (uint32_t k = 0; k < n; ++k) misses |= line.cubic_floor(age[i][k]) + 2 + (n - 1 - k) >= size ? 1u : 0u;
    }
  }
  return misses == 0;
}

[[gnu::always_inline]] inline void Chorus::keep_sweep(const SteadySweep& sweep) {
  drift_[0] = sweep.drift[0];
  drift_[1] = sweep.drift[1];
  lfo_phase_ = sweep.phase;
  last_drift_[0] = sweep.drift_l;
  last_drift_[1] = sweep.drift_r;
  last_depth_ = sweep.depth;
  last_headroom_ = sweep.headroom;
}

[[gnu::always_inline]] inline void Chorus::push_block(const float* left, const float* right, uint32_t n) {
  LineView wl_line = line_l_.view();
  LineView wr_line = line_r_.view();
  // The values as rows (a loop without branches), then copied into the rings.
  float row_l[64], row_r[64];
  const float gain = input_gain_;
  for (uint32_t k = 0; k < n; ++k) {
    row_l[k] = std::fabs(left[k]) <= std::numeric_limits<float>::max() ? left[k] * gain : 0.0f;
    row_r[k] = std::fabs(right[k]) <= std::numeric_limits<float>::max() ? right[k] * gain : 0.0f;
  }
  wl_line.push_row(row_l, n);
  wr_line.push_row(row_r, n);
  line_l_.sync(wl_line);
  line_r_.sync(wr_line);
  zeros_l_.after_pushes(line_l_, n);
  zeros_r_.after_pushes(line_r_, n);
}

[[gnu::always_inline]] inline void Chorus::read_block(float* left, float* right, uint32_t n, unsigned nv,
                                                    const SteadySweep& sweep, const LineView& line_l,
                                                    const LineView& line_r, bool tone) {
  const float (*age)[64] = sweep.age;
  const auto& ci = sweep.ci;
  const auto& cw = sweep.cw;
  // Every voice's reads as a row of their own (row i reads the right line when i is odd), through a
  // view stepped along as process sees the line after the push of each sample; then the voices'
  // sums, then the tone filter's recursion.
  const unsigned rows = nv <= 1 ? 2u : nv;
  float heard[4][64];
  for (unsigned i = 0; i < rows; ++i) {
    LineView at = (i & 1u) != 0 ? line_r : line_l;
    float* out = heard[i];
    if (sweep.by_rows) {
      for (uint32_t k = 0; k < n; ++k) {
        at.step();
        out[k] = at.cubic_sum(static_cast<std::size_t>(ci[i][k]), cw[i][0][k], cw[i][1][k], cw[i][2][k], cw[i][3][k]);
      }
    } else {
      for (uint32_t k = 0; k < n; ++k) {
        at.step();
        out[k] = at.read_cubic(age[i][k]);
      }
    }
  }
  float sum_l[64], sum_r[64];
  const float* wet_l = heard[0];
  const float* wet_r = heard[1];
  if (nv > 1) {
    for (uint32_t k = 0; k < n; ++k) sum_l[k] = sum_r[k] = 0.0f;
    for (unsigned i = 0; i < nv; ++i) {
      const float gl = gains_[i].left, gr = gains_[i].right;
      const float* h = heard[i];
      for (uint32_t k = 0; k < n; ++k) {
        sum_l[k] += gl * h[k];
        sum_r[k] += gr * h[k];
      }
    }
    wet_l = sum_l;
    wet_r = sum_r;
  }
  float ts0 = tone_state_[0], ts1 = tone_state_[1];
  const float tc = tone_coef_;
  if (tone) {
    // Both channels' one-poles as two lanes; the flush and the stall test (as process does) steer
    // branches, so they stay off the recursion's chain.
    Lanes ts = lanes(ts0, ts1);
    for (uint32_t k = 0; k < n; ++k) {
      const Lanes in = lanes(wet_l[k], wet_r[k]);
      ts = ts + (in - ts) * tc;
      const LaneMask normal = lanes_normal(ts);
      if (__builtin_expect(lane_bits(normal) != 3, 0)) ts = normal ? ts : Lanes{};
      left[k] = ts[0];
      right[k] = ts[1];
      // drop_stalled: a nonzero state under kStallLevel fed exactly 0 goes to 0.
      const LaneMask stalled = (in == 0.0f) & (ts != 0.0f) & (lanes_abs(ts) < kStallLevel);
      if (__builtin_expect(lane_bits(stalled) != 0, 0)) ts = stalled ? Lanes{} : ts;
    }
    ts0 = ts[0];
    ts1 = ts[1];
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      left[k] = wet_l[k];
      right[k] = wet_r[k];
    }
  }
  tone_state_[0] = ts0;
  tone_state_[1] = ts1;
  if (!tone) tone_active_ = false;
}

// The chorus at rest (input ramp done, no voice crossfade, no shape glide, tone on or off as
// before): the lines take the whole block first, then every voice reads, as process does after its
// push. Returns false, having done nothing, when the block is not such a case or when a read would
// reach a sample the block's pushes overwrite.
bool Chorus::steady_block(float* left, float* right, uint32_t n, const FxValues& v) {
  if (!at_rest(n, v)) return false;
  // The reads see the lines through views taken before the pushes.
  const LineView line_l = line_l_.view();
  const LineView line_r = line_r_.view();
  // The voice count as at_rest found it equal to voices_, with its range (1..4) in view of the loops.
  const unsigned nv = v.chorus_voices < 1 ? 1 : (v.chorus_voices > 4 ? 4 : v.chorus_voices);
  SteadySweep sweep;
  if (!steady_sweep(n, v, nv, line_l, line_r, sweep)) return false;  // nothing kept: process takes the samples
  keep_sweep(sweep);
  push_block(left, right, n);
  read_block(left, right, n, nv, sweep, line_l, line_r, v.chorus_tone < 20000.0f);
  return true;
}

// ---------------------------------------------------------------------------------------------

Flanger::Flanger(float sample_rate)
    : sample_rate_(sample_rate),
      line_l_(line_samples(0.03f, sample_rate)),
      line_r_(line_samples(0.03f, sample_rate)) {
  check_rate(sample_rate);
}

void Flanger::reset() {
  line_l_.clear();
  line_r_.clear();
  zeros_l_.cleared();
  zeros_r_.cleared();
  lfo_phase_ = 0.0;
  damp_state_[0] = damp_state_[1] = 0.0f;
  damp_cutoff_cache_ = 20000.0f;
  damp_rate_cache_ = 0.0f;
}

std::pair<float, float> Flanger::process(float left, float right, const FxValues& v) {
  const float rate = sample_rate_;

  lfo_phase_ = advance_phase(lfo_phase_, v.flanger_rate, rate);
  const float phi = static_cast<float>(lfo_phase_);
  const float o = v.flanger_phase / 360.0f;

  const auto [gl, gr] = flanger_lfo(v.flanger_shape, phi, o);

  const float depth = v.flanger_depth * rate / 1000.0f;
  const float base = v.flanger_delay * rate / 1000.0f;
  const float dl = max_num(gl * depth + base, 1.0f);
  const float dr = max_num(gr * depth + base, 1.0f);

  // Read before the push: the total delay is d + 1 samples.
  const float rl = line_l_.read_cubic(dl);
  const float rr = line_r_.read_cubic(dr);

  float src_l = rl, src_r = rr;
  if (v.flanger_damp < 20000.0f) {
    if (v.flanger_damp != damp_cutoff_cache_ || rate != damp_rate_cache_) {
      damp_cutoff_cache_ = v.flanger_damp;
      damp_rate_cache_ = rate;
      damp_coef_ = 1.0f - std::exp(-kTwoPiF * min_num(0.45f * rate, max_num(10.0f, v.flanger_damp)) / rate);
    }
    damp_state_[0] = flush_denormal(damp_state_[0] + (rl - damp_state_[0]) * damp_coef_);
    damp_state_[1] = flush_denormal(damp_state_[1] + (rr - damp_state_[1]) * damp_coef_);
    src_l = damp_state_[0];
    src_r = damp_state_[1];
  }

  // Bounded whatever the feedback, so the loop cannot run away.
  const auto bound = [](float x) { return min_num(max_num(flush_denormal(x), -32.0f), 32.0f); };
  line_l_.push(bound(left + src_l * v.flanger_fb));
  line_r_.push(bound(right + src_r * v.flanger_fb));
  zeros_l_.after_pushes(line_l_, 1);
  zeros_r_.after_pushes(line_r_, 1);

  return {rl, rr};
}

bool Flanger::rests(const FxValues& v) const {
  // Lines of zeros read 0 at any age. Each damping state must hold on that 0 and feed back nothing
  // the line keeps: at 0, or (with denormal results flushed to zero, as the audio thread runs) so
  // small that its step and its feedback vanish. An undamped loop leaves the states as they are.
  if (!zeros_l_.whole(line_l_) || !zeros_r_.whole(line_r_)) return false;
  if (!(v.flanger_damp < 20000.0f)) return true;
  if (v.flanger_damp != damp_cutoff_cache_ || sample_rate_ != damp_rate_cache_) return false;
  const auto holds = [&](float s) {
    return s == 0.0f || (s + (0.0f - s) * damp_coef_ == s && flush_denormal(0.0f + s * v.flanger_fb) == 0.0f);
  };
  return holds(damp_state_[0]) && holds(damp_state_[1]);
}

void Flanger::rest(uint32_t n, const FxValues& v) {
  lfo_phase_ = advance_phase_by(lfo_phase_, v.flanger_rate, sample_rate_, n);
}

void Flanger::process_block(float* left, float* right, uint32_t n, const FxValues& v) {
  const float rate = sample_rate_;
  const float o = v.flanger_phase / 360.0f;
  const float depth = v.flanger_depth * rate / 1000.0f;
  const float base = v.flanger_delay * rate / 1000.0f;
  const bool damped = v.flanger_damp < 20000.0f;
  if (damped && (v.flanger_damp != damp_cutoff_cache_ || rate != damp_rate_cache_)) {
    damp_cutoff_cache_ = v.flanger_damp;
    damp_rate_cache_ = rate;
    damp_coef_ = 1.0f - std::exp(-kTwoPiF * min_num(0.45f * rate, max_num(10.0f, v.flanger_damp)) / rate);
  }
  const float coef = damp_coef_;
  const float fb = v.flanger_fb;
  const auto bound = [](float x) { return min_num(max_num(flush_denormal(x), -32.0f), 32.0f); };
  float ds0 = damp_state_[0], ds1 = damp_state_[1];
  LineView line_l = line_l_.view();
  LineView line_r = line_r_.view();

  constexpr uint32_t kChunk = 64;
  // The read ages with room for the row kernels' last whole vector (up to 16 lanes past the chunk).
  alignas(64) float dl[kChunk + 16], dr[kChunk + 16];
  float rl[kChunk], rr[kChunk], push_l[kChunk], push_r[kChunk];
  alignas(64) int32_t cil[kChunk + 16], cir[kChunk + 16];
  alignas(64) float cwl[4][kChunk + 16], cwr[4][kChunk + 16];
  // The oscillator of the chunk, left line's then right line's: flanger_lfo's values, the sines
  // as one row.
  float g[2 * kChunk];
  const bool triangle = v.flanger_shape == 1;
  in_runs(n, kChunk, [&](const uint32_t m) {
    // The oscillator and the read ages of the chunk: nothing here depends on the signal.
    float phis[kChunk];
    lfo_phase_ = advance_phase_row(lfo_phase_, v.flanger_rate, rate, phis, m);
    for (uint32_t k = 0; k < m; ++k) {
      const float phi = phis[k];
      if (triangle) {
        g[k] = fx_lfo_triangle(phi);
        g[m + k] = fx_lfo_triangle(phi + o);
      } else {
        g[k] = kTwoPiF * phi;
        g[m + k] = kTwoPiF * (o + phi);
      }
    }
    if (!triangle) fx_sin_rows(g, g, 2 * m);
    for (uint32_t k = 0; k < m; ++k) {
      dl[k] = max_num(g[k] * depth + base, 1.0f);
      dr[k] = max_num(g[m + k] * depth + base, 1.0f);
    }
    std::fill(dl + m, dl + m + 16, 0.0f);
    std::fill(dr + m, dr + m + 16, 0.0f);
    // Every read's floor and weights first, over whole rows.
    const bool by_rows = cubic_read_rows(dl, m, line_l.size(), cil, cwl[0], cwl[1], cwl[2], cwl[3]) &&
                         cubic_read_rows(dr, m, line_r.size(), cir, cwr[0], cwr[1], cwr[2], cwr[3]);
    uint32_t k = 0;
    while (k < m) {
      // The reads of samples k..e - 1 all reach back past the chunk's own pushes (age floor(d) - 1
      // at least the number of pushes since k), so they are taken first, then the loop runs.
      uint32_t e = k;
      if (by_rows) {
        while (e < m && static_cast<uint32_t>(cil[e]) > e - k && static_cast<uint32_t>(cir[e]) > e - k) ++e;
      } else {
        while (e < m && line_l.cubic_floor(dl[e]) > e - k && line_r.cubic_floor(dr[e]) > e - k) ++e;
      }
      if (e == k) e = k + 1;  // ages below 1 are read as 1: the first read never reaches a push
      // Read j sees the line as j - k pushes from now would leave it: a view stepped along.
      LineView at_l = line_l, at_r = line_r;
      for (uint32_t j = k; j < e; ++j) {
        if (by_rows) {
          rl[j] = at_l.cubic_sum(static_cast<std::size_t>(cil[j]), cwl[0][j], cwl[1][j], cwl[2][j], cwl[3][j]);
          rr[j] = at_r.cubic_sum(static_cast<std::size_t>(cir[j]), cwr[0][j], cwr[1][j], cwr[2][j], cwr[3][j]);
        } else {
          rl[j] = at_l.read_cubic(dl[j]);
          rr[j] = at_r.read_cubic(dr[j]);
        }
        at_l.step();
        at_r.step();
      }
      // The pushes of the run, as rows once its reads are taken.
      if (damped) {
        // Both channels' damping one-poles as two lanes, the flush steering a branch.
        Lanes ds = lanes(ds0, ds1);
        for (uint32_t j = k; j < e; ++j) {
          ds = ds + (lanes(rl[j], rr[j]) - ds) * coef;
          const LaneMask normal = lanes_normal(ds);
          if (__builtin_expect(lane_bits(normal) != 3, 0)) ds = normal ? ds : Lanes{};
          push_l[j] = bound(left[j] + ds[0] * fb);
          push_r[j] = bound(right[j] + ds[1] * fb);
          left[j] = rl[j];
          right[j] = rr[j];
        }
        ds0 = ds[0];
        ds1 = ds[1];
      } else {
        for (uint32_t j = k; j < e; ++j) {
          push_l[j] = bound(left[j] + rl[j] * fb);
          push_r[j] = bound(right[j] + rr[j] * fb);
          left[j] = rl[j];
          right[j] = rr[j];
        }
      }
      line_l.push_row(push_l + k, e - k);
      line_r.push_row(push_r + k, e - k);
      k = e;
    }
  }, left, right);
  damp_state_[0] = ds0;
  damp_state_[1] = ds1;
  line_l_.sync(line_l);
  line_r_.sync(line_r);
  zeros_l_.after_pushes(line_l_, n);
  zeros_r_.after_pushes(line_r_, n);
}

}  // namespace dravik
