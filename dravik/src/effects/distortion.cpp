#include "dravik/src/effects/distortion.hpp"

#include "dravik/src/cpu_features.hpp"
#include "dravik/src/effects/block_runs.hpp"
#include "dravik/src/effects/fx_math.hpp"
#include "dravik/src/effects/stereo_lanes.hpp"
#include "dravik/src/numeric.hpp"

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <tuple>

namespace dravik {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.78539819f;
constexpr float kSqrt2 = 1.41421356f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr std::array<float, 16> kHalfBandHalf{
    0.000015030151f, 0.00007864987f, 0.00022725627f, 0.00051963807f, 0.00103572f,   0.0018792506f,
    0.0031812463f,   0.0051064654f,  0.0078678047f,  0.011759299f,   0.017233156f, 0.025089966f,
    0.037007011f,    0.057346255f,   0.10220145f,    0.31698915f};

constexpr std::array<float, 32> make_odd_taps() {
  std::array<float, 32> c{};
  for (int k = 0; k < 16; ++k) {
    const float t = kHalfBandHalf[static_cast<std::size_t>(k)];
    c[static_cast<std::size_t>(k)] = (k % 2 == 0) ? -t : t;
    c[static_cast<std::size_t>(31 - k)] = c[static_cast<std::size_t>(k)];
  }
  return c;
}

float clampf(float x, float lo, float hi) { return std::fmin(std::fmax(x, lo), hi); }

// Clamp for values already known to be finite; plain compares keep the per-sample path free of
// library calls.
float clamp_finite(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

typedef float V4 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline V4 load4(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Σ c_k h_k over 32 contiguous values, in eight running sums (two vectors of four), with h_0 given
// as `newest` instead of read: the ring slot it goes to is written after this read, so the wide
// loads never wait on a narrow store still in flight.
[[gnu::always_inline]] inline float dot32_newest(const float* c, const float* h, float newest) {
  V4 h0 = load4(h);
  h0[0] = newest;
  V4 lo = V4{} + load4(c) * h0;
  V4 hi = V4{} + load4(c + 4) * load4(h + 4);
  for (int j = 8; j < 32; j += 8) {
    lo += load4(c + j) * load4(h + j);
    hi += load4(c + j + 4) * load4(h + j + 4);
  }
  return ((lo[0] + hi[0]) + (lo[1] + hi[1])) + ((lo[2] + hi[2]) + (lo[3] + hi[3]));
}

// One step of the trapezoidal state-variable filter with Butterworth damping (k = √2), returning
// both band and low outputs; the split needs them together. Shares the `Svf` record and its
// coefficient cache, and keeps the derived gains beside it so a steady cutoff costs no division;
// states that become tiny are dropped so the filters never run on denormals.
// The state update of that step on integrators the caller holds (the gains already settled):
// a state that is not finite restarts both from 0, tiny ones are dropped after the update.
[[gnu::always_inline]] inline SvfTaps svf_step(float& ic1eq, float& ic2eq, const DistSvfGains& k, float x) {
  const SvfTaps t = svf_tick(ic1eq, ic2eq, k.a1, k.a2, k.a3, x);
  if (std::fabs(ic1eq) < 1e-24f && std::fabs(ic2eq) < 1e-24f) {
    ic1eq = 0.0f;
    ic2eq = 0.0f;
  }
  return t;
}

[[gnu::always_inline]] inline SvfTaps svf_butterworth(Svf& f, DistSvfGains& k, float x, float cutoff, float rate) {
  rate = rate < 1.0f ? 1.0f : rate;
  const float fc = clamp_finite(cutoff, 20.0f, 0.45f * rate);
  if (fc != f.cached_cutoff || rate != f.cached_rate) {
    f.cached_cutoff = fc;
    f.cached_rate = rate;
    f.g = std::tan(kPi * fc / rate);
    k.a1 = 1.0f / (1.0f + f.g * (f.g + kSqrt2));
    k.a2 = f.g * k.a1;
    k.a3 = f.g * k.a2;
  }
  return svf_step(f.ic1eq, f.ic2eq, k, x);
}

// Drive as the shape uses it: Fold folds so quickly that its drive is scaled down.
float shape_drive(uint8_t shape, float drive) {
  return (shape == 0 || shape == 1) ? drive : 1.0f + (drive - 1.0f) * 7.0f / 19.0f;
}

// The shape's output at the bias alone, removed so that silence stays silent.
float shape_offset(uint8_t shape, float bias) {
  if (bias == 0.0f) return 0.0f;
  if (shape == 0) return std::tanh(bias);
  if (shape == 1) return bias;
  return std::sin(kHalfPi * bias);
}

// Antiderivative of tanh up to a constant: log(2 cosh x) = |x| + log1p(exp(-2|x|)), worked out in
// double and rounded once (fx_math.hpp), the same function soft_block takes over its rows.
float soft_antiderivative(float x) { return fx_soft_antiderivative(x); }

// Soft ADAA from the antiderivative values at both ends; a tiny step falls back to the shape at the
// midpoint, where the quotient would only be rounding noise.
float soft_quotient(float f1, float f0, float x1, float x0) {
  const float d = x1 - x0;
  if (std::fabs(d) > 0.001f) return (f1 - f0) / d;
  return std::tanh((x1 + x0) / 2.0f);
}

float hard_antiderivative(float x) {
  const float a = std::fabs(x);
  return a <= 1.0f ? 0.5f * x * x : a - 0.5f;
}

}  // namespace

const std::array<float, 32> kHalfBandOddTaps = make_odd_taps();

DistValues dist_values(const FxValues& v) {
  DistValues p;
  p.drive = v.dist_drive;
  p.tone = v.dist_tone;
  p.mix = v.dist_mix;
  p.bias = v.dist_bias;
  p.low_cut = v.dist_lcut;
  p.presence = v.dist_pres;
  p.crossover = v.dist_xover;
  p.keep = v.dist_keep;
  p.shape = v.dist_shape;
  return p;
}

float adaa_shape(uint8_t shape, float x1, float x0) {
  if (shape == 0) {
    if (std::fabs(x1 - x0) > 0.001f) return soft_quotient(soft_antiderivative(x1), soft_antiderivative(x0), x1, x0);
    return soft_quotient(0.0f, 0.0f, x1, x0);
  }
  if (shape == 1) {
    if (std::fabs(x1) <= 1.0f && std::fabs(x0) <= 1.0f) return (x1 + x0) / 2.0f;
    if (x1 >= 1.0f && x0 >= 1.0f) return 1.0f;
    if (x1 <= -1.0f && x0 <= -1.0f) return -1.0f;
    const float d = x1 - x0;
    if (std::fabs(d) > 1e-6f) return (hard_antiderivative(x1) - hard_antiderivative(x0)) / d;
    return clampf((x1 + x0) / 2.0f, -1.0f, 1.0f);
  }
  const float m = (x1 + x0) / 2.0f;
  const float h = (x1 - x0) * kQuarterPi;
  const float s = std::fabs(h) < 0.001f ? 1.0f - h * h / 6.0f : std::sin(h) / h;
  return std::sin(kHalfPi * m) * s;
}

std::array<float, 5> presence_biquad(const EqBandSpec& design, float sample_rate) {
  const BiquadCoeffs c = design_biquad(design, sample_rate);
  return {static_cast<float>(c.b0), static_cast<float>(c.b1), static_cast<float>(c.b2),
          static_cast<float>(c.a1), static_cast<float>(c.a2)};
}

float waveshape(uint8_t shape, float drive, float bias, float x) {
  float d = std::fmax(drive, 1.0f);
  if (shape != 0 && shape != 1) d = 1.0f + (d - 1.0f) * 7.0f / 19.0f;
  const float v = x * d + bias;
  if (shape == 0) return std::tanh(v) - std::tanh(bias);
  if (shape == 1) return clampf(v, -1.0f, 1.0f) - clampf(bias, -1.0f, 1.0f);
  return std::sin(kHalfPi * v) - std::sin(kHalfPi * bias);
}

float cut_filter_magnitude(float cutoff, float f, float sample_rate) {
  const float r = std::tan(kPi * f / sample_rate) / std::tan(kPi * std::fmax(cutoff, 20.0f) / sample_rate);
  const float r4 = r * r * r * r;
  return std::sqrt(r4 / (1.0f + r4));
}

std::pair<float, float> crossover_magnitudes(float fc, float f, float sample_rate) {
  const float r = std::tan(kPi * f / sample_rate) / std::tan(kPi * fc / sample_rate);
  const float r4 = r * r * r * r;
  return {1.0f / (1.0f + r4), r4 / (1.0f + r4)};
}

float tone_filter_magnitude(float tone, float presence_db, float f, float sample_rate) {
  const float d = std::exp(-kTwoPiF * 1000.0f / sample_rate);
  const float w = kTwoPiF * f / sample_rate;
  const std::complex<float> h = (1.0f - d) / (1.0f - d * std::polar(1.0f, -w));
  const float k = clampf(tone, 0.0f, 1.0f);
  const std::complex<float> t = h + k * (1.0f - h);

  // The shelf's response from its f32 coefficients, evaluated in f64 as the EQ curve is.
  EqBandSpec design;
  design.kind = kEqBandHighShelf;
  design.freq = 3000.0f;
  design.gain = presence_db;
  const std::array<float, 5> c = presence_biquad(design, sample_rate);
  const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
  const double s = std::sin(2.0 * std::numbers::pi * static_cast<double>(f) / static_cast<double>(sample_rate) * 0.5);
  const double phi = s * s;
  const double num = (b0 - b1 + b2) * (b0 - b1 + b2) * phi + (b0 + b1 + b2) * (b0 + b1 + b2) * (1.0 - phi) -
                     16.0 * b0 * b2 * phi * (1.0 - phi);
  const double den = (1.0 - a1 + a2) * (1.0 - a1 + a2) * phi + (1.0 + a1 + a2) * (1.0 + a1 + a2) * (1.0 - phi) -
                     16.0 * a2 * phi * (1.0 - phi);
  const double db = 10.0 * std::log10(std::fmax(num / den, 1e-24));
  const double p = std::pow(10.0, db / 20.0);
  return std::abs(t) * static_cast<float>(p);
}

// ---------------------------------------------------------------------------------------------

void DistChannel::clear() {
  up_ring_.fill(0.0f);
  down_odd_.fill(0.0f);
  down_even_.fill(0.0f);
  up_pos_ = 0;
  down_pos_ = 0;
  low_delay_.fill(0.0f);
  dry_delay_.fill(0.0f);
  drive_delay_.fill(0.0f);
  delay_pos_ = 0;
  low_cut_ = Svf{};
  xover1_ = Svf{};
  xover2_ = Svf{};
  shape_ = 0;
  prev_shape_ = 0;
  shape_fade_ = 1.0f;
  adaa_prev_ = 0.0f;
  adaa_prev_old_ = 0.0f;
  first_sample_ = true;
  memo_ = SoftMemo{};
  memo_old_ = SoftMemo{};
  tone_lp_ = 0.0f;
  presence_db_cache_ = kNaN;
  presence_rate_cache_ = 0.0f;
  presence_.fill(0.0f);
  presence_state_[0] = presence_state_[1] = 0.0f;
  dc_x1_ = dc_y1_ = 0.0f;
  power_slow_[0] = power_slow_[1] = 0.0f;
  power_fast_[0] = power_fast_[1] = 0.0f;
  log_gain_ = 0.0f;
  cached_rate_ = 0.0f;
  tone_pole_ = 0.0f;
  slow_coef_ = fast_coef_ = 0.0f;
  gain_fall_ = gain_rise_ = 0.0f;
  dc_pole_ = 0.0f;
  shape_step_ = 0.0f;
  inputs_valid_ = false;
}

inline DistChannel::ShapedPair DistChannel::shape_pair(uint8_t shape, float drive, float bias, float o, float s_odd,
                                                       float s_even, float prev, SoftMemo& memo) {
  const float d = shape_drive(shape, drive);
  const float xa = d * s_odd + bias;
  const float xb = d * s_even + bias;
  if (shape != 0) {
    const float ya = adaa_shape(shape, xa, prev) - o;
    const float yb = adaa_shape(shape, xb, xa) - o;
    return {ya, yb, xb};
  }
  // Soft: the same quotients as `adaa_shape`, but each antiderivative value is computed once and
  // the last one is kept for the next sample, whose previous argument it is.
  const bool step_a = std::fabs(xa - prev) > 0.001f;
  const bool step_b = std::fabs(xb - xa) > 0.001f;
  float f_prev = 0.0f, f_a = 0.0f, f_b = 0.0f;
  if (step_a) f_prev = memo.arg == prev ? memo.value : soft_antiderivative(prev);
  if (step_a || step_b) f_a = soft_antiderivative(xa);
  if (step_b) {
    f_b = soft_antiderivative(xb);
    memo = {xb, f_b};
  }
  const float ya = soft_quotient(f_a, f_prev, xa, prev) - o;
  const float yb = soft_quotient(f_b, f_a, xb, xa) - o;
  return {ya, yb, xb};
}

namespace {
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_values(const DistValues& a, const DistValues& b) {
  return same_bits(a.drive, b.drive) && same_bits(a.tone, b.tone) && same_bits(a.mix, b.mix) &&
         same_bits(a.bias, b.bias) && same_bits(a.low_cut, b.low_cut) && same_bits(a.presence, b.presence) &&
         same_bits(a.crossover, b.crossover) && same_bits(a.keep, b.keep) && a.shape == b.shape;
}
}  // namespace

DistChannel::Inputs DistChannel::inputs(const DistValues& p) {
  if (inputs_valid_ && same_values(p, inputs_from_)) return inputs_memo_;
  Inputs in;
  float presence = std::isfinite(p.presence) ? p.presence : 0.0f;
  // Rounded to 0.05 dB so a sweep redesigns the shelf rarely.
  in.presence = presence > 12.0f ? 12.0f : std::round(clamp_finite(presence, -12.0f, 12.0f) * 20.0f) / 20.0f;
  in.bias = std::isfinite(p.bias) ? clamp_finite(p.bias, -1.0f, 1.0f) : 0.0f;
  in.keep = std::isfinite(p.keep) ? clamp_finite(p.keep, 0.0f, 1.0f) : 0.0f;
  in.tone = std::isfinite(p.tone) ? clamp_finite(p.tone, 0.0f, 1.0f) : 0.5f;
  in.drive = std::isfinite(p.drive) ? (p.drive < 1.0f ? 1.0f : p.drive) : 1.0f;
  in.mix = std::isfinite(p.mix) ? clamp_finite(p.mix, 0.0f, 1.0f) : 0.0f;
  in.low_cut = std::isfinite(p.low_cut) ? p.low_cut : 20.0f;
  in.crossover = std::isfinite(p.crossover) ? p.crossover : 150.0f;
  in.shape = p.shape;
  // The shaped bias changes only with the bias or the shape: kept from the last sample.
  if (in.shape != offset_memo_.shape || in.bias != offset_memo_.bias)
    offset_memo_ = {in.shape, in.bias, shape_offset(in.shape, in.bias)};
  in.offset = offset_memo_.value;
  inputs_from_ = p;
  inputs_memo_ = in;
  inputs_valid_ = true;
  return in;
}

// The stages are inlined into both the per-sample and the block path (each calls them once per
// sample and channel); out of line they cost more instructions in both.
[[gnu::always_inline]] inline DistChannel::Split DistChannel::split(float x, const Inputs& in, float rate) {
  if (rate != cached_rate_) {
    cached_rate_ = rate;
    tone_pole_ = std::exp(-kTwoPiF * 1000.0f / rate);
    slow_coef_ = 1.0f - std::exp(-1.0f / (0.05f * rate));
    fast_coef_ = 1.0f - std::exp(-1.0f / (0.005f * rate));
    gain_fall_ = 1.0f - std::exp(-1.0f / (0.002f * rate));
    gain_rise_ = 1.0f - std::exp(-1.0f / (0.001f * rate));
    dc_pole_ = std::exp(-kTwoPiF * 10.0f / rate);
    shape_step_ = 1.0f / (0.01f * rate);
  }

  x = std::isfinite(x) ? clamp_finite(x, -100.0f, 100.0f) : 0.0f;
  const float keep = in.keep;

  // Low cut, then the Linkwitz-Riley split of what remains.
  const SvfTaps lc = svf_butterworth(low_cut_, low_cut_gains_, x, in.low_cut, rate);
  const float y = x - kSqrt2 * lc.band - lc.low;

  const SvfTaps s1 = svf_butterworth(xover1_, xover1_gains_, y, in.crossover, rate);
  const float ap = y - 2.0f * kSqrt2 * s1.band;
  const SvfTaps s2 = svf_butterworth(xover2_, xover2_gains_, s1.low, in.crossover, rate);
  const float low2 = s2.low;
  const float high = ap - low2;
  const float u = high + (1.0f - keep) * low2;
  return {u, low2, ap};
}

inline DistChannel::Upsampled DistChannel::front(float x, const Inputs& in, float rate) {
  const Split sp = split(x, in, rate);
  const float u = sp.u;

  // Upsample by 2.
  up_pos_ = (up_pos_ + 31u) & 31u;
  const float* h = &up_ring_[up_pos_];
  const float s_odd = 2.0f * dot32_newest(kHalfBandOddTaps.data(), h, u);
  const float s_even = h[15];
  up_ring_[up_pos_] = u;
  up_ring_[up_pos_ + 32u] = u;
  return {s_odd, s_even, sp.low2, sp.ap, u};
}

[[gnu::always_inline]] inline DistChannel::Front DistChannel::shape(const Upsampled& up, const Inputs& in) {
  // The shape change (the rate coefficients, shape_step_ among them, are set by split before).
  if (in.shape != shape_) {
    prev_shape_ = shape_;
    shape_ = in.shape;
    adaa_prev_old_ = adaa_prev_;
    memo_old_ = memo_;
    shape_fade_ = std::fmin(shape_step_, 1.0f);
  } else if (shape_fade_ < 1.0f) {
    shape_fade_ = std::fmin(shape_fade_ + shape_step_, 1.0f);
  }

  const float bias = in.bias;
  const float drive = in.drive;
  const float s_odd = up.s_odd, s_even = up.s_even;

  // Shape at twice the rate.
  if (first_sample_) {
    first_sample_ = false;
    const float seed = shape_drive(shape_, drive) * s_odd + bias;
    adaa_prev_ = seed;
    adaa_prev_old_ = seed;
  }
  float ya, yb;
  const ShapedPair now = shape_pair(shape_, drive, bias, in.offset, s_odd, s_even, adaa_prev_, memo_);
  if (shape_fade_ >= 1.0f) {
    ya = now.ya;
    yb = now.yb;
    adaa_prev_ = now.xb;
  } else {
    const ShapedPair old = shape_pair(prev_shape_, drive, bias, shape_offset(prev_shape_, bias), s_odd, s_even,
                                      adaa_prev_old_, memo_old_);
    ya = old.ya + (now.ya - old.ya) * shape_fade_;
    yb = old.yb + (now.yb - old.yb) * shape_fade_;
    adaa_prev_ = now.xb;
    adaa_prev_old_ = old.xb;
  }
  return {ya, yb, up.low2, up.ap, up.u};
}

inline DistChannel::Aligned DistChannel::back(const Front& f, const Inputs& in, float rate) {
  const float ya = f.ya, yb = f.yb;
  // Downsample by 2.
  down_pos_ = (down_pos_ + 31u) & 31u;
  const float w =
      0.5f * down_even_[down_pos_ + 16u] + dot32_newest(kHalfBandOddTaps.data(), &down_odd_[down_pos_], ya);
  down_odd_[down_pos_] = ya;
  down_odd_[down_pos_ + 32u] = ya;
  down_even_[down_pos_] = yb;
  down_even_[down_pos_ + 32u] = yb;
  return finish(w, f, rate, in);
}

[[gnu::always_inline]] inline DistChannel::Aligned DistChannel::finish(float w, const Front& f, float rate,
                                                                   const Inputs& in) {
  const float low2 = f.low2, ap = f.ap, u = f.u;
  const float presence = in.presence;
  const float tone = in.tone;

  // Tone: blend from the 1 kHz one-pole low-pass (tone 0) to the full band (tone 1).
  float lp = (1.0f - tone_pole_) * w + tone_pole_ * tone_lp_;
  if (!std::isnormal(lp)) lp = 0.0f;
  tone_lp_ = lp;
  const float t = lp + tone * (w - lp);

  float pres = t;
  if (presence == 0.0f) {
    presence_state_[0] = 0.0f;
    presence_state_[1] = 0.0f;
  } else {
    if (presence != presence_db_cache_ || rate != presence_rate_cache_) {
      presence_db_cache_ = presence;
      presence_rate_cache_ = rate;
      EqBandSpec design;
      design.kind = kEqBandHighShelf;
      design.freq = 3000.0f;
      design.gain = presence;
      presence_ = presence_biquad(design, rate);
    }
    float& st1 = presence_state_[0];
    float& st2 = presence_state_[1];
    if (!std::isfinite(st1) || !std::isfinite(st2)) {
      st1 = 0.0f;
      st2 = 0.0f;
    }
    pres = presence_[0] * t + st1;
    st1 = presence_[1] * t - presence_[3] * pres + st2;
    st2 = presence_[2] * t - presence_[4] * pres;
    if (std::fabs(st1) < 1e-24f && std::fabs(st2) < 1e-24f) {
      st1 = 0.0f;
      st2 = 0.0f;
    }
  }

  if (!std::isfinite(dc_x1_) || !std::isfinite(dc_y1_)) {
    dc_x1_ = 0.0f;
    dc_y1_ = 0.0f;
  }
  const float e = pres - dc_x1_ + dc_pole_ * dc_y1_;
  dc_x1_ = pres;
  dc_y1_ = e;

  // Align the kept lows, the dry reference and the shaper input with the resampled path.
  delay_pos_ = (delay_pos_ + 31u) & 31u;
  low_delay_[delay_pos_] = low2;
  dry_delay_[delay_pos_] = ap;
  drive_delay_[delay_pos_] = u;
  const unsigned old_pos = (delay_pos_ + kDistLatency) & 31u;
  const float low_d = low_delay_[old_pos];
  const float dry_d = dry_delay_[old_pos];
  const float u_d = drive_delay_[old_pos];
  return {e, low_d, dry_d, u_d};
}

inline float DistChannel::level(const Aligned& a, const Inputs& in) {
  const float e = a.e, low_d = a.low_d, dry_d = a.dry_d, u_d = a.u_d;
  const float keep = in.keep;
  const float mix = in.mix;

  // Level match: steer the wet level toward the shaper input's level.
  const float pin = u_d * u_d;
  const float pout = e * e;
  power_slow_[0] += (pin - power_slow_[0]) * slow_coef_;
  power_slow_[1] += (pout - power_slow_[1]) * slow_coef_;
  power_fast_[0] += (pin - power_fast_[0]) * fast_coef_;
  power_fast_[1] += (pout - power_fast_[1]) * fast_coef_;
  for (float* v : {&power_slow_[0], &power_slow_[1], &power_fast_[0], &power_fast_[1]})
    if (!std::isnormal(*v)) *v = 0.0f;
  if (0.25f * power_slow_[0] > power_fast_[0]) {
    // The input fell by more than 6 dB: follow it at the fast rate.
    power_slow_[0] = power_fast_[0];
    power_slow_[1] = power_fast_[1];
  }
  if (power_slow_[0] > 1e-10f && power_slow_[1] > 1e-10f) {
    const float target = fx_log(clamp_finite(std::sqrt(power_slow_[0] / power_slow_[1]), 0.02f, 16.0f));
    const float coef = target >= log_gain_ ? gain_rise_ : gain_fall_;
    log_gain_ += clamp_finite((target - log_gain_) * coef, -0.0575f, 0.0575f);
  }
  const float gain = fx_exp(log_gain_);

  const float wet = gain * e + keep * low_d;
  return dry_d + (wet - dry_d) * mix;
}

namespace {
// A power follower fed 0 stays where it is: at 0, or where its step toward 0 has become too small to
// change it (with denormal results flushed to zero, as the audio thread runs, the step vanishes
// while the power is still a normal number).
bool follower_holds(float power, float coef) {
  return power == 0.0f || (std::isnormal(power) && power + (0.0f - power) * coef == power);
}
}  // namespace

bool DistChannel::rests(const Inputs& in) const {
  // Silence upsamples to 0, shapes from the bias to the bias (x_b = drive x 0 + bias), which every
  // shape maps to its offset, so 0 reaches the downsampler, the tone, presence and DC stages. The
  // followers then hold (neither snapping the slow ones to the fast nor above the level match's
  // floor), which leaves the level gain where it is.
  if (first_sample_ || shape_ != in.shape || shape_fade_ < 1.0f || adaa_prev_ != in.bias) return false;
  if (!follower_holds(power_slow_[0], slow_coef_) || !follower_holds(power_slow_[1], slow_coef_) ||
      !follower_holds(power_fast_[0], fast_coef_) || !follower_holds(power_fast_[1], fast_coef_) ||
      0.25f * power_slow_[0] > power_fast_[0] || (power_slow_[0] > 1e-10f && power_slow_[1] > 1e-10f))
    return false;
  const float states[] = {low_cut_.ic1eq, low_cut_.ic2eq, xover1_.ic1eq, xover1_.ic2eq, xover2_.ic1eq, xover2_.ic2eq,
                          tone_lp_, presence_state_[0], presence_state_[1], dc_x1_, dc_y1_};
  return zero_values(states, std::size(states)) && zero_values(up_ring_.data(), up_ring_.size()) &&
         zero_values(down_odd_.data(), down_odd_.size()) && zero_values(down_even_.data(), down_even_.size()) &&
         zero_values(low_delay_.data(), low_delay_.size()) && zero_values(dry_delay_.data(), dry_delay_.size()) &&
         zero_values(drive_delay_.data(), drive_delay_.size());
}

bool DistChannel::pair_rests(DistChannel& left, DistChannel& right, const DistValues& p) {
  const Inputs in = left.inputs(p);
  return left.rests(in) && right.rests(in);
}

float DistChannel::process(float x, const DistValues& p, float rate) {
  const Inputs in = inputs(p);
  return level(back(shape(front(x, in, rate), in), in, rate), in);
}

std::pair<float, float> DistChannel::process_pair(DistChannel& left, DistChannel& right, float xl, float xr,
                                                  const DistValues& p, float rate) {
  // The channels share nothing but their inputs; interleaving their stages lets the two long chains
  // of dependent operations overlap.
  const Inputs in = left.inputs(p);
  const Upsampled ul = left.front(xl, in, rate);
  const Upsampled ur = right.front(xr, in, rate);
  const Front fl = left.shape(ul, in);
  const Front fr = right.shape(ur, in);
  const Aligned al = left.back(fl, in, rate);
  const Aligned ar = right.back(fr, in, rate);
  return {left.level(al, in), right.level(ar, in)};
}

namespace {

// The half-band convolutions of a whole stretch at once, one output per vector lane. Output j is
// Σ c_k h(j - k) over a history laid out in time order: hist[31 + j] is the newest value of
// output j, so hist[31 + j - k] is the value k samples older. Each lane does exactly what
// dot32_newest does for one output: eight running sums A_m = c_m h_m + c_(m+8) h_(m+8) + ...
// (started from 0, added in that order), then ((A0 + A4) + (A1 + A5)) + ((A2 + A6) + (A3 + A7)).
// With the addition order kept and no contraction, every lane gives dot32_newest's bits.
// out[j] = scale x (that sum) + (even ? 0.5 x even[15 + j] : nothing), as the up- and downsampler
// need. hist and even must be readable up to the last whole vector past n.
template <typename V>
[[gnu::always_inline]] inline void half_band_block(const float* hist, const float* even, float scale, float* out,
                                                   uint32_t n) {
  constexpr uint32_t kW = sizeof(V) / sizeof(float);
  const float* c = kHalfBandOddTaps.data();
  for (uint32_t j = 0; j < n; j += kW) {
    const float* h = hist + 31 + j;  // h - k: the values k samples older, lane by lane
    V a[8];
    V v;
    for (int m = 0; m < 8; ++m) {
      std::memcpy(&v, h - m, sizeof v);
      a[m] = V{} + c[m] * v;
    }
    for (int k = 8; k < 32; k += 8) {
      for (int m = 0; m < 8; ++m) {
        std::memcpy(&v, h - (k + m), sizeof v);
        a[m] += c[k + m] * v;
      }
    }
    V sum = ((a[0] + a[4]) + (a[1] + a[5])) + ((a[2] + a[6]) + (a[3] + a[7]));
    if (even != nullptr) {
      std::memcpy(&v, even + 15 + j, sizeof v);
      sum = 0.5f * v + sum;
    } else {
      sum = scale * sum;
    }
    std::memcpy(out + j, &sum, sizeof sum);
  }
}

// Zeroes the 16 values past a row's first n, which the row kernels' last whole vectors read (the
// rest of a row is written before it is read).
[[gnu::always_inline]] inline void zero_row_tail(float* row, uint32_t n) { std::memset(row + n, 0, 16 * sizeof(float)); }

// Room for a stretch, its 31 older values and the widest vector's overhang.
constexpr uint32_t kHistLen = 31 + DistChannel::kBlockMax + 16;

typedef float V16f __attribute__((vector_size(64)));
typedef float V8f __attribute__((vector_size(32)));

#if DRAVIK_AVX512_VECTORS
__attribute__((target("avx512f"))) void half_band_avx512(const float* hist, const float* even, float scale,
                                                         float* out, uint32_t n) {
  half_band_block<V16f>(hist, even, scale, out, n);
}
#endif
__attribute__((target("avx2"))) void half_band_avx2(const float* hist, const float* even, float scale, float* out,
                                                    uint32_t n) {
  half_band_block<V8f>(hist, even, scale, out, n);
}
void half_band_plain(const float* hist, const float* even, float scale, float* out, uint32_t n) {
  half_band_block<V4>(hist, even, scale, out, n);
}

void half_band(const float* hist, const float* even, float scale, float* out, uint32_t n) {
  const auto kernel = fx_kernel<decltype(&half_band_plain)>(half_band_plain, half_band_avx2,
                                                            DRAVIK_AVX512_KERNEL(half_band_avx512));
  kernel(hist, even, scale, out, n);
}


// The Soft quotients of a stretch, one sample per lane: ya = (fa - fp) / (xa - pv) - o and
// yb = (fb - fa) / (xb - xa) - o, soft_quotient's division and subtraction in its order. Lanes
// whose step is too small for the quotient are overwritten by the caller. Rows must be readable up
// to the last whole vector past n.
template <typename V>
[[gnu::always_inline]] inline void soft_quotients_block(const float* xa, const float* xb, const float* pv,
                                                        const float* fa, const float* fb, const float* fp, float o,
                                                        float* ya, float* yb, uint32_t n) {
  for (uint32_t j = 0; j < n; j += sizeof(V) / sizeof(float)) {
    V a, b, p, f_a, f_b, f_p;
    std::memcpy(&a, xa + j, sizeof a);
    std::memcpy(&b, xb + j, sizeof b);
    std::memcpy(&p, pv + j, sizeof p);
    std::memcpy(&f_a, fa + j, sizeof f_a);
    std::memcpy(&f_b, fb + j, sizeof f_b);
    std::memcpy(&f_p, fp + j, sizeof f_p);
    const V qa = (f_a - f_p) / (a - p) - o;
    const V qb = (f_b - f_a) / (b - a) - o;
    std::memcpy(ya + j, &qa, sizeof qa);
    std::memcpy(yb + j, &qb, sizeof qb);
  }
}

#define DRAVIK_SOFT_ARGS                                                                                      \
  const float *xa, const float *xb, const float *pv, const float *fa, const float *fb, const float *fp, float o, \
      float *ya, float *yb, uint32_t n
#if DRAVIK_AVX512_VECTORS
__attribute__((target("avx512f"))) void soft_quotients_avx512(DRAVIK_SOFT_ARGS) {
  soft_quotients_block<V16f>(xa, xb, pv, fa, fb, fp, o, ya, yb, n);
}
#endif
__attribute__((target("avx2"))) void soft_quotients_avx2(DRAVIK_SOFT_ARGS) {
  soft_quotients_block<V8f>(xa, xb, pv, fa, fb, fp, o, ya, yb, n);
}
void soft_quotients_plain(DRAVIK_SOFT_ARGS) { soft_quotients_block<V4>(xa, xb, pv, fa, fb, fp, o, ya, yb, n); }

void soft_quotients(DRAVIK_SOFT_ARGS) {
  const auto kernel = fx_kernel<decltype(&soft_quotients_plain)>(soft_quotients_plain, soft_quotients_avx2,
                                                                  DRAVIK_AVX512_KERNEL(soft_quotients_avx512));
  kernel(xa, xb, pv, fa, fb, fp, o, ya, yb, n);
}
#undef DRAVIK_SOFT_ARGS

// A ring written at a falling position (value k samples old at [pos + k], k = 0..31) laid out in
// time order in hist[0..30], the oldest first; hist[31 + j] are then the stretch's own values.
void ring_to_history(const std::array<float, 64>& ring, unsigned pos, float* hist) {
  // Reversed runs of four (the ring is mirrored, so [pos, pos + 31] is contiguous), then three.
  for (unsigned i = 0; i < 28; i += 4) {
    const V4 v = load4(&ring[pos + 27u - i]);
    const V4 reversed{v[3], v[2], v[1], v[0]};
    std::memcpy(hist + i, &reversed, sizeof reversed);
  }
  for (unsigned i = 28; i < 31; ++i) hist[i] = ring[pos + 30u - i];
}

// The ring as n per-sample writes of a stretch's values would leave it, from the stretch's history
// row (ring_to_history's 31 older values, then the stretch's n): the value k samples old after the
// stretch is hist[30 + n - k], the older ones among them are the ring's own, and every slot's mirror
// holds the same value, so the whole ring is written once.
void write_ring(std::array<float, 64>& ring, unsigned& pos, const float* hist, uint32_t n) {
  pos = (pos - n) & 31u;
  // Slot j holds the value (j - pos) mod 32 samples old: a window of three copies of the 32 values,
  // newest first, read from 32 - pos on (copies of fixed sizes, no library calls).
  float thrice[96];
  for (unsigned k = 0; k < 32; ++k) thrice[k] = hist[30 + n - k];
  std::memcpy(thrice + 32, thrice, 32 * sizeof(float));
  std::memcpy(thrice + 64, thrice, 32 * sizeof(float));
  std::memcpy(ring.data(), thrice + (32 - pos), 64 * sizeof(float));
}

}  // namespace


// One channel's rows of a stretch: the time-ordered histories of the two half-band filters'
// inputs (31 older values, then the stretch's own) and the base-rate signals beside them.
struct DistChannel::BlockRows {
  float up[kHistLen];    // shaper inputs u
  float odd[kHistLen];   // shaped odd-phase samples
  float even[kHistLen];  // shaped even-phase samples
  float low2[kBlockMax], ap[kBlockMax], s_odd[kBlockMax + 16], w[kBlockMax + 16];
};

namespace {

// Lane by lane, whether a filter's two states are both finite (else it restarts from 0), as
// svf_step and the other filters' steps ask.
[[gnu::always_inline]] inline LaneMask lanes_restart(Lanes s1, Lanes s2) { return lanes_finite(s1) & lanes_finite(s2); }
// Lane by lane, whether both of a filter's states are tiny enough to drop to 0, as svf_step asks.
[[gnu::always_inline]] inline LaneMask lanes_tiny(Lanes s1, Lanes s2) {
  return (lanes_abs(s1) < 1e-24f) & (lanes_abs(s2) < 1e-24f);
}

}  // namespace

// split's filters on both channels, their integrators in lanes and their gains settled (the
// cutoffs and the rate unchanged since the last split): the same operations as split, lane by lane.
struct DistChannel::SplitLanes {
  SplitLanes(const DistChannel& l, const DistChannel& r)
      : lc1(lanes(l.low_cut_.ic1eq, r.low_cut_.ic1eq)), lc2(lanes(l.low_cut_.ic2eq, r.low_cut_.ic2eq)),
        x11(lanes(l.xover1_.ic1eq, r.xover1_.ic1eq)), x12(lanes(l.xover1_.ic2eq, r.xover1_.ic2eq)),
        x21(lanes(l.xover2_.ic1eq, r.xover2_.ic1eq)), x22(lanes(l.xover2_.ic2eq, r.xover2_.ic2eq)),
        lcg{lanes(l.low_cut_gains_.a1, r.low_cut_gains_.a1), lanes(l.low_cut_gains_.a2, r.low_cut_gains_.a2),
            lanes(l.low_cut_gains_.a3, r.low_cut_gains_.a3)},
        x1g{lanes(l.xover1_gains_.a1, r.xover1_gains_.a1), lanes(l.xover1_gains_.a2, r.xover1_gains_.a2),
            lanes(l.xover1_gains_.a3, r.xover1_gains_.a3)},
        x2g{lanes(l.xover2_gains_.a1, r.xover2_gains_.a1), lanes(l.xover2_gains_.a2, r.xover2_gains_.a2),
            lanes(l.xover2_gains_.a3, r.xover2_gains_.a3)} {}
  void store(DistChannel& l, DistChannel& r) const {
    l.low_cut_.ic1eq = lc1[0];
    r.low_cut_.ic1eq = lc1[1];
    l.low_cut_.ic2eq = lc2[0];
    r.low_cut_.ic2eq = lc2[1];
    l.xover1_.ic1eq = x11[0];
    r.xover1_.ic1eq = x11[1];
    l.xover1_.ic2eq = x12[0];
    r.xover1_.ic2eq = x12[1];
    l.xover2_.ic1eq = x21[0];
    r.xover2_.ic1eq = x21[1];
    l.xover2_.ic2eq = x22[0];
    r.xover2_.ic2eq = x22[1];
  }
  // One sample of both channels: the shaper input u, the lows low2 and the allpassed signal ap.
  [[gnu::always_inline]] void step(float xl, float xr, float keep, Lanes& u, Lanes& low2, Lanes& ap) {
    Lanes x = lanes(xl, xr);
    Lanes c = x > 100.0f ? Lanes{} + 100.0f : x;
    c = x < -100.0f ? Lanes{} - 100.0f : c;
    x = lanes_finite(x) ? c : Lanes{};
    // svf_step's tests of each filter, taken together: a filter's states change only in its own
    // step, and the next filters take its outputs, not its states. They steer branches (nearly
    // never taken), so they stay off the recursions' chains.
    const LaneMask f0 = lanes_restart(lc1, lc2), f1 = lanes_restart(x11, x12), f2 = lanes_restart(x21, x22);
    if (__builtin_expect(lane_bits(f0 & f1 & f2) != 3, 0)) {
      lc1 = f0 ? lc1 : Lanes{};
      lc2 = f0 ? lc2 : Lanes{};
      x11 = f1 ? x11 : Lanes{};
      x12 = f1 ? x12 : Lanes{};
      x21 = f2 ? x21 : Lanes{};
      x22 = f2 ? x22 : Lanes{};
    }
    Lanes band, low;
    svf_tick_lanes(lc1, lc2, lcg[0], lcg[1], lcg[2], x, band, low);
    const Lanes y = x - kSqrt2 * band - low;
    svf_tick_lanes(x11, x12, x1g[0], x1g[1], x1g[2], y, band, low);
    ap = y - 2.0f * kSqrt2 * band;
    svf_tick_lanes(x21, x22, x2g[0], x2g[1], x2g[2], low, band, low2);
    const Lanes high = ap - low2;
    u = high + (1.0f - keep) * low2;
    const LaneMask t0 = lanes_tiny(lc1, lc2), t1 = lanes_tiny(x11, x12), t2 = lanes_tiny(x21, x22);
    if (__builtin_expect(lane_bits(t0 | t1 | t2) != 0, 0)) {
      lc1 = t0 ? Lanes{} : lc1;
      lc2 = t0 ? Lanes{} : lc2;
      x11 = t1 ? Lanes{} : x11;
      x12 = t1 ? Lanes{} : x12;
      x21 = t2 ? Lanes{} : x21;
      x22 = t2 ? Lanes{} : x22;
    }
  }
  Lanes lc1, lc2, x11, x12, x21, x22;
  const Lanes lcg[3], x1g[3], x2g[3];
};

void DistChannel::run_pair_block(DistChannel& left, DistChannel& right, const float* xl, const float* xr,
                                 float* yl, float* yr, uint32_t n, const Inputs& in, float rate) {
  // Both channels go through each stage in the same loop: their recursive filters are independent
  // chains of operations that overlap.
  BlockRows rl, rr;
  for (BlockRows* r : {&rl, &rr})
    for (float* row : {r->up, r->odd, r->even}) zero_row_tail(row + 31, n);
  ring_to_history(left.up_ring_, left.up_pos_, rl.up);
  ring_to_history(right.up_ring_, right.up_pos_, rr.up);
  auto keep_split = [](BlockRows& r, uint32_t j, const Split& sp) {
    r.up[31 + j] = sp.u;
    r.low2[j] = sp.low2;
    r.ap[j] = sp.ap;
  };
  // The first sample settles the rate coefficients and the filter gains; with the values and the
  // rate fixed over the stretch, the rest only step the integrators, held in locals meanwhile.
  keep_split(rl, 0, left.split(xl[0], in, rate));
  keep_split(rr, 0, right.split(xr[0], in, rate));
  if (n > 1) {
    SplitLanes sp(left, right);
    for (uint32_t j = 1; j < n; ++j) {
      Lanes u, low2, ap;
      sp.step(xl[j], xr[j], in.keep, u, low2, ap);
      keep_split(rl, j, Split{u[0], low2[0], ap[0]});
      keep_split(rr, j, Split{u[1], low2[1], ap[1]});
    }
    sp.store(left, right);
  }
  for (auto [ch, r] : {std::pair<DistChannel*, BlockRows*>{&left, &rl}, {&right, &rr}}) {
    half_band(r->up, nullptr, 2.0f, r->s_odd, n);
    write_ring(ch->up_ring_, ch->up_pos_, r->up, n);
    ring_to_history(ch->down_odd_, ch->down_pos_, r->odd);
    ring_to_history(ch->down_even_, ch->down_pos_, r->even);
  }
  // Soft and settled on both channels (no change, no crossfade, no first sample to seed): shape()
  // would do exactly what soft_block does.
  const auto settled_soft = [&in](const DistChannel& ch) {
    return in.shape == 0 && ch.shape_ == 0 && ch.shape_fade_ >= 1.0f && !ch.first_sample_;
  };
  if (settled_soft(left) && settled_soft(right)) {
    left.soft_block(rl, n, in);
    right.soft_block(rr, n, in);
  } else {
    for (uint32_t j = 0; j < n; ++j) {
      // s_even is h(15), the value 15 samples older than this sample's u.
      const Front fl = left.shape(Upsampled{rl.s_odd[j], rl.up[16 + j], rl.low2[j], rl.ap[j], rl.up[31 + j]}, in);
      const Front fr = right.shape(Upsampled{rr.s_odd[j], rr.up[16 + j], rr.low2[j], rr.ap[j], rr.up[31 + j]}, in);
      rl.odd[31 + j] = fl.ya;
      rl.even[31 + j] = fl.yb;
      rr.odd[31 + j] = fr.ya;
      rr.even[31 + j] = fr.yb;
    }
  }
  for (auto [ch, r] : {std::pair<DistChannel*, BlockRows*>{&left, &rl}, {&right, &rr}}) {
    half_band(r->odd, r->even, 1.0f, r->w, n);
    unsigned pos = ch->down_pos_;
    write_ring(ch->down_odd_, ch->down_pos_, r->odd, n);
    write_ring(ch->down_even_, pos, r->even, n);
  }
  Aligned al[kBlockMax], ar[kBlockMax];
  finish_pair_block(left, right, rl, rr, n, in, rate, al, ar);
  level_pair_block(left, right, al, ar, yl, yr, n, in);
}

void DistChannel::finish_pair_block(DistChannel& l, DistChannel& r, const BlockRows& rl, const BlockRows& rr,
                                    uint32_t n, const Inputs& in, float rate, Aligned* al, Aligned* ar) {
  // finish on both channels, lane by lane, but for the alignment delays, which take nothing from
  // the filters and run as loops of their own. The values and the rate hold over the stretch, so
  // the shelf design finish would settle at its first sample is settled before.
  const bool shelf = in.presence != 0.0f;
  if (shelf) {
    for (DistChannel* ch : {&l, &r}) {
      if (in.presence != ch->presence_db_cache_ || rate != ch->presence_rate_cache_) {
        ch->presence_db_cache_ = in.presence;
        ch->presence_rate_cache_ = rate;
        EqBandSpec design;
        design.kind = kEqBandHighShelf;
        design.freq = 3000.0f;
        design.gain = in.presence;
        ch->presence_ = presence_biquad(design, rate);
      }
    }
  }
  const Lanes pole = lanes(l.tone_pole_, r.tone_pole_);
  const Lanes pass = lanes(1.0f - l.tone_pole_, 1.0f - r.tone_pole_);
  const Lanes dc_pole = lanes(l.dc_pole_, r.dc_pole_);
  const float tone = in.tone;
  Lanes p[5];
  for (std::size_t k = 0; k < 5; ++k) p[k] = lanes(l.presence_[k], r.presence_[k]);
  Lanes tone_lp = lanes(l.tone_lp_, r.tone_lp_);
  Lanes st1 = lanes(l.presence_state_[0], r.presence_state_[0]);
  Lanes st2 = lanes(l.presence_state_[1], r.presence_state_[1]);
  Lanes dcx = lanes(l.dc_x1_, r.dc_x1_), dcy = lanes(l.dc_y1_, r.dc_y1_);
  for (uint32_t j = 0; j < n; ++j) {
    const Lanes w = lanes(rl.w[j], rr.w[j]);
    Lanes lp = pass * w + pole * tone_lp;
    const LaneMask normal = lanes_normal(lp);
    if (__builtin_expect(lane_bits(normal) != 3, 0)) lp = normal ? lp : Lanes{};
    tone_lp = lp;
    const Lanes t = lp + tone * (w - lp);
    Lanes pres = t;
    if (shelf) {
      const LaneMask finite = lanes_restart(st1, st2);
      if (__builtin_expect(lane_bits(finite) != 3, 0)) {
        st1 = finite ? st1 : Lanes{};
        st2 = finite ? st2 : Lanes{};
      }
      pres = p[0] * t + st1;
      st1 = p[1] * t - p[3] * pres + st2;
      st2 = p[2] * t - p[4] * pres;
      const LaneMask tiny = lanes_tiny(st1, st2);
      if (__builtin_expect(lane_bits(tiny) != 0, 0)) {
        st1 = tiny ? Lanes{} : st1;
        st2 = tiny ? Lanes{} : st2;
      }
    }
    const LaneMask finite = lanes_restart(dcx, dcy);
    if (__builtin_expect(lane_bits(finite) != 3, 0)) {
      dcx = finite ? dcx : Lanes{};
      dcy = finite ? dcy : Lanes{};
    }
    const Lanes e = pres - dcx + dc_pole * dcy;
    dcx = pres;
    dcy = e;
    al[j].e = e[0];
    ar[j].e = e[1];
  }
  if (n > 0 && !shelf) st1 = st2 = Lanes{};
  l.tone_lp_ = tone_lp[0];
  r.tone_lp_ = tone_lp[1];
  l.presence_state_[0] = st1[0];
  r.presence_state_[0] = st1[1];
  l.presence_state_[1] = st2[0];
  r.presence_state_[1] = st2[1];
  l.dc_x1_ = dcx[0];
  r.dc_x1_ = dcx[1];
  l.dc_y1_ = dcy[0];
  r.dc_y1_ = dcy[1];
  for (auto [ch, rows, a] : {std::tuple<DistChannel*, const BlockRows*, Aligned*>{&l, &rl, al}, {&r, &rr, ar}}) {
    unsigned pos = ch->delay_pos_;
    for (uint32_t j = 0; j < n; ++j) {
      pos = (pos + 31u) & 31u;
      ch->low_delay_[pos] = rows->low2[j];
      ch->dry_delay_[pos] = rows->ap[j];
      ch->drive_delay_[pos] = rows->up[31 + j];
      const unsigned old_pos = (pos + kDistLatency) & 31u;
      a[j].low_d = ch->low_delay_[old_pos];
      a[j].dry_d = ch->dry_delay_[old_pos];
      a[j].u_d = ch->drive_delay_[old_pos];
    }
    ch->delay_pos_ = pos;
  }
}

void DistChannel::level_pair_block(DistChannel& l, DistChannel& r, const Aligned* al, const Aligned* ar, float* yl,
                                   float* yr, uint32_t n, const Inputs& in) {
  // level on both channels, lane by lane. The power followers step on the signals alone, and the
  // gain only on their ratio's logarithm: the logarithms and the exponentials are rows of their
  // own, free of the recursions. The flushes and the snap to the fast followers steer branches.
  float arg[2][kBlockMax + 16], target[2][kBlockMax + 16], gain[2][kBlockMax + 16];
  zero_row_tail(arg[0], n);
  zero_row_tail(arg[1], n);
  LaneMask steer[kBlockMax];
  Lanes ps0 = lanes(l.power_slow_[0], r.power_slow_[0]), ps1 = lanes(l.power_slow_[1], r.power_slow_[1]);
  Lanes pf0 = lanes(l.power_fast_[0], r.power_fast_[0]), pf1 = lanes(l.power_fast_[1], r.power_fast_[1]);
  const Lanes slow = lanes(l.slow_coef_, r.slow_coef_), fast = lanes(l.fast_coef_, r.fast_coef_);
  for (uint32_t j = 0; j < n; ++j) {
    const Lanes u = lanes(al[j].u_d, ar[j].u_d);
    const Lanes e = lanes(al[j].e, ar[j].e);
    const Lanes pin = u * u;
    const Lanes pout = e * e;
    ps0 += (pin - ps0) * slow;
    ps1 += (pout - ps1) * slow;
    pf0 += (pin - pf0) * fast;
    pf1 += (pout - pf1) * fast;
    const LaneMask n0 = lanes_normal(ps0), n1 = lanes_normal(ps1), n2 = lanes_normal(pf0), n3 = lanes_normal(pf1);
    if (__builtin_expect(lane_bits(n0 & n1 & n2 & n3) != 3, 0)) {
      ps0 = n0 ? ps0 : Lanes{};
      ps1 = n1 ? ps1 : Lanes{};
      pf0 = n2 ? pf0 : Lanes{};
      pf1 = n3 ? pf1 : Lanes{};
    }
    const LaneMask snap = 0.25f * ps0 > pf0;
    if (__builtin_expect(lane_bits(snap) != 0, 0)) {
      ps0 = snap ? pf0 : ps0;
      ps1 = snap ? pf1 : ps1;
    }
    steer[j] = (ps0 > 1e-10f) & (ps1 > 1e-10f);
    Lanes q = reinterpret_cast<Lanes>(_mm_sqrt_ps(reinterpret_cast<__m128>(ps0 / ps1)));
    const Lanes high = q > 16.0f ? Lanes{} + 16.0f : q;
    q = q < 0.02f ? Lanes{} + 0.02f : high;
    const Lanes a = steer[j] ? q : Lanes{} + 1.0f;
    arg[0][j] = a[0];
    arg[1][j] = a[1];
  }
  for (std::size_t k = 0; k < 2; ++k) {
    DistChannel& ch = k == 0 ? l : r;
    ch.power_slow_[0] = ps0[k];
    ch.power_slow_[1] = ps1[k];
    ch.power_fast_[0] = pf0[k];
    ch.power_fast_[1] = pf1[k];
    fx_log_rows(arg[k], target[k], n);
    for (uint32_t j = 0; j < n; ++j) target[k][j] = steer[j][k] ? target[k][j] : 0.0f;
  }
  Lanes lg = lanes(l.log_gain_, r.log_gain_);
  const Lanes rise = lanes(l.gain_rise_, r.gain_rise_), fall = lanes(l.gain_fall_, r.gain_fall_);
  for (uint32_t j = 0; j < n; ++j) {
    const Lanes t = lanes(target[0][j], target[1][j]);
    const Lanes coef = t >= lg ? rise : fall;
    const Lanes step = (t - lg) * coef;
    const Lanes high = step > 0.0575f ? Lanes{} + 0.0575f : step;
    const Lanes d = step < -0.0575f ? Lanes{} - 0.0575f : high;
    lg = steer[j] ? lg + d : lg;
    gain[0][j] = lg[0];
    gain[1][j] = lg[1];
  }
  l.log_gain_ = lg[0];
  r.log_gain_ = lg[1];
  const float keep = in.keep, mix = in.mix;
  for (std::size_t k = 0; k < 2; ++k) {
    fx_exp_rows(gain[k], gain[k], n);
    const Aligned* a = k == 0 ? al : ar;
    float* y = k == 0 ? yl : yr;
    for (uint32_t j = 0; j < n; ++j) {
      const float wet = gain[k][j] * a[j].e + keep * a[j].low_d;
      y[j] = a[j].dry_d + (wet - a[j].dry_d) * mix;
    }
  }
}

void DistChannel::soft_block(BlockRows& r, uint32_t n, const Inputs& in) {
  constexpr uint32_t kRow = kBlockMax + 16;
  float xa[kRow], xb[kRow], pv[kRow], fa[kRow], fb[kRow], fp[kRow];
  for (float* row : {xa, xb, pv, fa, fb, fp}) zero_row_tail(row, n);
  const float drive = in.drive, bias = in.bias, o = in.offset;
  // The arguments at twice the rate: xa from the new odd-phase sample, xb from s_even = h(15); the
  // previous argument of xa is the xb before it.
  for (uint32_t j = 0; j < n; ++j) {
    xa[j] = drive * r.s_odd[j] + bias;
    xb[j] = drive * r.up[16 + j] + bias;
  }
  pv[0] = adaa_prev_;
  for (uint32_t j = 1; j < n; ++j) pv[j] = xb[j - 1];
  // The antiderivative values shape_pair takes, over whole rows: the function is the same, so a
  // value shape_pair would take from its memo is the one worked out here. The previous argument of
  // sample j > 0 is xb[j - 1], whose value is already in fb.
  fx_soft_antiderivative_rows(xa, fa, n);
  fx_soft_antiderivative_rows(xb, fb, n);
  fp[0] = memo_.arg == pv[0] ? memo_.value : soft_antiderivative(pv[0]);
  for (uint32_t j = 1; j < n; ++j) fp[j] = fb[j - 1];
  // The memo as shape_pair leaves it: the last argument of a step large enough for a quotient.
  for (uint32_t j = n; j-- > 0;) {
    if (std::fabs(xb[j] - xa[j]) > 0.001f) {
      memo_ = {xb[j], fb[j]};
      break;
    }
  }
  adaa_prev_ = xb[n - 1];
  float* ya = r.odd + 31;
  float* yb = r.even + 31;
  soft_quotients(xa, xb, pv, fa, fb, fp, o, ya, yb, n);
  // Steps too small for the quotient take the shape at the midpoint, as soft_quotient does. They
  // are rare: a pass the compiler vectorises finds whether there are any.
  uint32_t small = 0;
  for (uint32_t j = 0; j < n; ++j)
    small |= (std::fabs(xa[j] - pv[j]) > 0.001f ? 0u : 1u) | (std::fabs(xb[j] - xa[j]) > 0.001f ? 0u : 1u);
  if (small == 0) return;
  for (uint32_t j = 0; j < n; ++j) {
    if (!(std::fabs(xa[j] - pv[j]) > 0.001f)) ya[j] = std::tanh((xa[j] + pv[j]) / 2.0f) - o;
    if (!(std::fabs(xb[j] - xa[j]) > 0.001f)) yb[j] = std::tanh((xb[j] + xa[j]) / 2.0f) - o;
  }
}

void DistChannel::process_pair_block(DistChannel& left, DistChannel& right, const float* xl, const float* xr,
                                     float* yl, float* yr, uint32_t n, const DistValues& p, float rate) {
  // The pair shares the left channel's checked values, as process_pair does.
  const Inputs in = left.inputs(p);
  in_runs(n, kBlockMax, [&](const uint32_t m) {
    run_pair_block(left, right, xl, xr, yl, yr, m, in, rate);
  }, xl, xr, yl, yr);
}

}  // namespace dravik
