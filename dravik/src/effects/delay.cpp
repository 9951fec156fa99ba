#include "dravik/src/effects/delay.hpp"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "dravik/src/check.hpp"
#include "dravik/src/effects/block_runs.hpp"
#include "dravik/src/effects/stereo_lanes.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Largest tape excursion: 1.5 ms of wow plus 0.15 ms of flutter.
constexpr float kTapeMargin = 0.00165f;

float move_toward(float value, float target, float step) {
  if (value < target) return min_num(value + step, target);
  if (value > target) return max_num(value - step, target);
  return value;
}

float clampf(float x, float lo, float hi) { return min_num(max_num(x, lo), hi); }

std::size_t line_length(float seconds, float rate) {
  return static_cast<std::size_t>(std::ceil(seconds * rate)) + 4;
}

// One channel's loop filter after a step from (hi0, lo0) fed `in`: the high-cut state hi, then the
// low-cut state lo (coefficient lc). The loop feeds itself, so its input does not fall to exactly 0
// on its own: with denormal results flushed to zero both states can stop near 1e-38 (each step a
// product that underflows) and the line recirculates their difference for ever. When nothing comes
// into the effect (outside exactly 0) and this step left a state where it was though it had not
// settled on its input, both are dropped if under kStallLevel. States that still move are left
// alone, so only stalled values change.
[[gnu::always_inline]] inline void drop_stalled_loop(float& hi, float& lo, float hi0, float lo0, float in, float lc,
                                                     float outside) {
  if ((hi == hi0 && hi != in) || (lc != 0.0f && lo == lo0 && lo != hi)) drop_stalled(hi, lo, outside);
}

// One step of both channels' loop filters (high cut, then low cut) fed in_l and in_r, stalled
// states dropped; `outside` is what comes into the effect this sample.
[[gnu::always_inline]] inline void loop_filter_step(float& s0, float& s1, float& s2, float& s3, float in_l, float in_r,
                                                    float hc, float lc, float outside) {
  const float o0 = s0, o1 = s1, o2 = s2, o3 = s3;
  s0 = flush_denormal(s0 + hc * (in_l - s0));
  s1 = flush_denormal(s1 + lc * (s0 - s1));
  s2 = flush_denormal(s2 + hc * (in_r - s2));
  s3 = flush_denormal(s3 + lc * (s2 - s3));
  drop_stalled_loop(s0, s1, o0, o1, in_l, lc, outside);
  drop_stalled_loop(s2, s3, o2, o3, in_r, lc, outside);
}

}  // namespace

std::pair<float, float> one_pole_cut_coeffs(float low_cut, float high_cut, float sample_rate) {
  const float limit = 0.45f * sample_rate;
  TOLVAR_CHECK(limit >= 10.0f, "sample rate too low for the delay loop filter");
  const auto c = [&](float f) {
    return -std::expm1(-kTwoPiF * min_num(max_num(f, 10.0f), limit) / sample_rate);
  };
  const float lc = low_cut <= 20.0f ? 0.0f : c(low_cut);
  const float hc = high_cut >= 20000.0f ? 1.0f : c(high_cut);
  return {hc, lc};
}

float cut_pair_magnitude(std::pair<float, float> coeffs, float freq, float sample_rate) {
  using C = std::complex<double>;
  const double w = kTwoPi * static_cast<double>(freq) / static_cast<double>(sample_rate);
  const C z_inv = std::polar(1.0, -w);
  const auto lowpass = [&](double c) -> C {
    if (c == 0.0) return C(0.0, 0.0);
    return C(c, 0.0) / (1.0 - (1.0 - c) * z_inv);
  };
  const C h = lowpass(coeffs.first) * (1.0 - lowpass(coeffs.second));
  return static_cast<float>(std::abs(h));
}

// ---------------------------------------------------------------------------------------------

BbdLine::BbdLine(float sample_rate, float max_time, uint32_t seed)
    : line_(line_length(max_time, sample_rate)),
      sample_rate_(sample_rate),
      max_time_(max_time),
      dc_coef_(std::exp(-kTwoPiF * 38.0f / sample_rate)),
      noise_state_(seed),
      cached_time_(kNaN) {}

void BbdLine::reset() {
  line_.clear();
  loop_hc_ = loop_lc_ = 0.0f;
  dc_x1_ = dc_y1_ = 0.0f;
  in_lp_ = out_lp1_ = out_lp2_ = out_lp3_ = 0.0f;
  clock_phase_ = 0.0f;
}

float BbdLine::process(float x, float t, float fb, float hc, float lc) {
  const float rate = sample_rate_;
  t = std::isfinite(t) ? clampf(t, 0.001f, max_time_) : 0.001f;

  if (t != cached_time_) {
    cached_time_ = t;
    // Longer delays clock the buckets slower, so less bandwidth survives.
    bandwidth_ = min_num(max_num(1024.0f / t, 1000.0f), 0.45f * rate);
    const float fc = min_num(max_num(0.18f * bandwidth_, 800.0f), 7500.0f);
    const auto c = [&](float f) {
      return 1.0f - std::exp(-kTwoPiF * min_num(max_num(f, 10.0f), 0.45f * rate) / rate);
    };
    coef_out1_ = c(1.0f * fc);
    coef_out2_ = c(0.85f * fc);
    coef_out3_ = c(0.7f * fc);
    coef_in_ = c(1.2f * fc);
  }

  const float y = line_.read_cubic(t * rate - 1.0f);

  // Older buckets are noisier.
  const float age = min_num(max_num(t / 1.5f, 0.0f), 1.0f);

  uint32_t s = noise_state_;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  noise_state_ = s;
  const float n = ((static_cast<float>(s) / 4294967296.0f) * 2.0f - 1.0f) * 0.002f * age;

  clock_phase_ += bandwidth_ / rate;
  while (clock_phase_ >= 1.0f) clock_phase_ -= 1.0f;
  const float tone = std::sin(kTwoPiF * clock_phase_) * 0.001f * age;

  const float v = y + n + tone;
  out_lp1_ = flush_denormal(out_lp1_ + coef_out1_ * (v - out_lp1_));
  out_lp2_ = flush_denormal(out_lp2_ + coef_out2_ * (out_lp1_ - out_lp2_));

  if (!std::isfinite(dc_x1_) || !std::isfinite(dc_y1_)) {
    dc_x1_ = 0.0f;
    dc_y1_ = 0.0f;
  }
  const float out = out_lp2_ - dc_x1_ + dc_coef_ * dc_y1_;
  dc_x1_ = out_lp2_;
  dc_y1_ = out;

  out_lp3_ = flush_denormal(out_lp3_ + coef_out3_ * (out - out_lp3_));
  loop_hc_ = flush_denormal(loop_hc_ + hc * (out_lp3_ - loop_hc_));
  loop_lc_ = flush_denormal(loop_lc_ + lc * (loop_hc_ - loop_lc_));

  in_lp_ = flush_denormal(in_lp_ + coef_in_ * (x - in_lp_));

  const float w = std::tanh(1.5f * (clampf(fb, -0.95f, 0.95f) * (loop_hc_ - loop_lc_) + in_lp_)) / 1.5f;
  line_.push(flush_denormal(w));
  return out;
}

// ---------------------------------------------------------------------------------------------

Delay::Delay(float sample_rate, float max_time)
    : line_l_(line_length(max_time + kTapeMargin, sample_rate)),
      line_r_(line_length(max_time + kTapeMargin, sample_rate)),
      bbd_l_(sample_rate, max_time, 0x1234abcdu),
      bbd_r_(sample_rate, max_time, 0x9e3779b9u),
      cached_low_cut_(kNaN),
      cached_high_cut_(kNaN),
      sample_rate_(sample_rate),
      max_time_(max_time),
      wow_step_(0.6f / sample_rate),
      flutter_step_(7.0f / sample_rate),
      time_step_(0.5f / sample_rate),
      bbd_step_(1.0f / (0.02f * sample_rate)),
      tape_step_(1.0f / (0.2f * sample_rate)),
      pingpong_step_(1.0f / (0.01f * sample_rate)) {}

void Delay::reset() {
  line_l_.clear();
  line_r_.clear();
  zeros_l_.cleared();
  zeros_r_.cleared();
  for (float& s : loop_state_) s = 0.0f;
  bbd_l_.reset();
  bbd_r_.reset();
  wow_phase_ = 0.0f;
  flutter_phase_ = 0.0f;
  digital_active_ = true;
  bbd_active_ = true;
  first_run_ = true;
}

Delay::Controls Delay::controls(const FxValues& v) {
  const float rate = sample_rate_;
  Controls c;
  c.type = v.delay_type <= 3 ? static_cast<DelayType>(v.delay_type) : DelayType::Digital;
  c.is_bbd = c.type == DelayType::Bbd;

  c.target = std::isfinite(v.delay_time) ? clampf(v.delay_time, 0.001f, max_time_) : time_;

  if (first_run_) {
    first_run_ = false;
    time_ = c.target;
    bbd_level_ = c.is_bbd ? 1.0f : 0.0f;
    tape_level_ = c.type == DelayType::Tape ? 1.0f : 0.0f;
    pingpong_level_ = c.type == DelayType::PingPong ? 1.0f : 0.0f;
  }
  if (!c.is_bbd) last_type_ = c.type;

  c.fb = std::isfinite(v.delay_fb) ? clampf(v.delay_fb, 0.0f, 0.95f) : 0.0f;
  c.pingpong_target = last_type_ == DelayType::PingPong ? 1.0f : 0.0f;

  if (std::isfinite(v.delay_lcut) && std::isfinite(v.delay_hcut) &&
      (v.delay_lcut != cached_low_cut_ || v.delay_hcut != cached_high_cut_)) {
    cached_low_cut_ = v.delay_lcut;
    cached_high_cut_ = v.delay_hcut;
    const auto [hc, lc] = one_pole_cut_coeffs(v.delay_lcut, v.delay_hcut, rate);
    cut_hc_ = hc;
    cut_lc_ = lc;
  }
  c.hc = cut_hc_;
  c.lc = cut_lc_;
  return c;
}

std::pair<float, float> Delay::process(float xl, float xr, const FxValues& v) {
  const auto out = step(xl, xr, controls(v));
  note_pushes(1);
  return out;
}

void Delay::note_pushes(uint32_t n) {
  if (!digital_active_) {
    zeros_l_.forget();
    zeros_r_.forget();
    return;
  }
  zeros_l_.after_pushes(line_l_, n);
  zeros_r_.after_pushes(line_r_, n);
}

bool Delay::rests(const FxValues& v) const {
  const DelayType type = v.delay_type <= 3 ? static_cast<DelayType>(v.delay_type) : DelayType::Digital;
  if (first_run_ || !digital_active_ || type == DelayType::Bbd || bbd_level_ != 0.0f) return false;
  const float target = std::isfinite(v.delay_time) ? clampf(v.delay_time, 0.001f, max_time_) : time_;
  const float tape = type == DelayType::Tape ? 1.0f : 0.0f;
  const float pingpong = type == DelayType::PingPong ? 1.0f : 0.0f;
  if (time_ != target || tape_level_ != tape || pingpong_level_ != pingpong) return false;
  if (v.delay_lcut != cached_low_cut_ || v.delay_hcut != cached_high_cut_) return false;  // cuts to redesign
  // Zero lines read 0 at every age, wow or not, so each loop filter is fed 0. Its two states must
  // hold on it and push 0 back: at 0, or (with denormal results flushed to zero, as the audio thread
  // runs) so small that their steps vanish and their difference is no normal number.
  const auto holds = [&](float hi, float lo) {
    return hi + cut_hc_ * (0.0f - hi) == hi && lo + cut_lc_ * (hi - lo) == lo && flush_denormal(hi - lo) == 0.0f;
  };
  return holds(loop_state_[0], loop_state_[1]) && holds(loop_state_[2], loop_state_[3]) && zeros_l_.whole(line_l_) &&
         zeros_r_.whole(line_r_);
}

void Delay::rest(uint32_t n, const FxValues& v) {
  controls(v);
  bbd_active_ = false;
  if (tape_level_ > 0.0f) {
    for (uint32_t i = 0; i < n; ++i) {
      wow_phase_ += wow_step_;
      wow_phase_ -= std::floor(wow_phase_);
      flutter_phase_ += flutter_step_;
      flutter_phase_ -= std::floor(flutter_phase_);
    }
  }
}

void Delay::process_block(float* left, float* right, uint32_t n, const FxValues& v) {
  // Everything controls() sets is settled by its first call, so once per block does.
  const Controls c = controls(v);
  in_runs(n, kBlockRun, [&](const uint32_t m) {
    if (!steady_digital_block(left, right, m, c)) {
      for (uint32_t i = 0; i < m; ++i) {
        const auto [wl, wr] = step(left[i], right[i], c);
        left[i] = wl;
        right[i] = wr;
      }
    }
  }, left, right);
  note_pushes(n);
}

// The common case, Digital or Ping-Pong at rest: no glide, no tape, no BBD. The delay then reads at
// one age d >= n for the whole block, so every read of the block comes from samples written before
// it: they are all read first, as one run over the ring (the same interpolation per sample), and
// only the loop filters and the pushes stay sample by sample. Returns false, having done nothing,
// when the block is not such a case.
bool Delay::steady_digital_block(float* left, float* right, uint32_t n, const Controls& c) {
  const bool tape_or_bbd = c.type == DelayType::Tape || c.is_bbd;
  if (tape_or_bbd || n > kBlockRun || !digital_active_ || tape_level_ != 0.0f || bbd_level_ != 0.0f ||
      time_ != c.target || pingpong_level_ != c.pingpong_target)
    return false;
  const float d = (time_ + 0.0f) * sample_rate_ - 1.0f;
  LineView line_l = line_l_.view();
  LineView line_r = line_r_.view();
  float rl[kBlockRun], rr[kBlockRun];
  if (!line_l.read_cubic_run(d, rl, n) || !line_r.read_cubic_run(d, rr, n)) return false;

  const float fb = c.fb, hc = c.hc, lc = c.lc, pp = pingpong_level_;
  // loop_filter_step on both channels as two lanes: the high-cut states (st0, st2) and the
  // low-cut ones (st1, st3). The pushes wait for the end: every read of the block is taken.
  Lanes hi = lanes(loop_state_[0], loop_state_[2]), lo = lanes(loop_state_[1], loop_state_[3]);
  float push_l[kBlockRun], push_r[kBlockRun];
  for (uint32_t k = 0; k < n; ++k) {
    const float xl = left[k], xr = right[k];
    const float nl = xl + fb * rl[k];
    const float nr = xr + fb * rr[k];
    const float pl = (xl + xr) / 2.0f + fb * rr[k];
    const float pr = fb * rl[k];
    const float in_l = nl + pp * (pl - nl);
    const float in_r = nr + pp * (pr - nr);
    const Lanes in = lanes(in_l, in_r);
    const Lanes hi0 = hi, lo0 = lo;
    hi = hi + hc * (in - hi);
    const LaneMask hi_normal = lanes_normal(hi);
    if (__builtin_expect(lane_bits(hi_normal) != 3, 0)) hi = hi_normal ? hi : Lanes{};
    lo = lo + lc * (hi - lo);
    const LaneMask lo_normal = lanes_normal(lo);
    if (__builtin_expect(lane_bits(lo_normal) != 3, 0)) lo = lo_normal ? lo : Lanes{};
    const float outside = std::fabs(xl) + std::fabs(xr);
    if (__builtin_expect(outside == 0.0f, 0)) {
      float s0 = hi[0], s1 = lo[0], s2 = hi[1], s3 = lo[1];
      drop_stalled_loop(s0, s1, hi0[0], lo0[0], in_l, lc, outside);
      drop_stalled_loop(s2, s3, hi0[1], lo0[1], in_r, lc, outside);
      hi = lanes(s0, s2);
      lo = lanes(s1, s3);
    }
    const Lanes fed = lanes_flushed(hi - lo);
    push_l[k] = fed[0];
    push_r[k] = fed[1];
    // The BBD level is 0 and its output 0: the blend of step, kept for its signed zeros.
    left[k] = rl[k] + 0.0f * (0.0f - rl[k]);
    right[k] = rr[k] + 0.0f * (0.0f - rr[k]);
  }
  line_l.push_row(push_l, n);
  line_r.push_row(push_r, n);
  loop_state_[0] = hi[0];
  loop_state_[1] = lo[0];
  loop_state_[2] = hi[1];
  loop_state_[3] = lo[1];
  line_l_.sync(line_l);
  line_r_.sync(line_r);
  bbd_active_ = false;
  return true;
}

inline std::pair<float, float> Delay::step(float xl, float xr, const Controls& c) {
  const float rate = sample_rate_;
  const DelayType type = c.type;
  const bool is_bbd = c.is_bbd;
  const float fb = c.fb;
  const float hc = c.hc;
  const float lc = c.lc;

  time_ = move_toward(time_, c.target, time_step_);

  bbd_level_ = move_toward(bbd_level_, is_bbd ? 1.0f : 0.0f, bbd_step_);
  tape_level_ = move_toward(tape_level_, type == DelayType::Tape ? 1.0f : 0.0f, tape_step_);
  // While BBD is selected the fading digital path keeps the routing of the type before it.
  pingpong_level_ = move_toward(pingpong_level_, c.pingpong_target, pingpong_step_);

  const bool bbd_on = is_bbd || bbd_level_ > 0.0f;
  if (bbd_on && !bbd_active_) {
    bbd_l_.reset();
    bbd_r_.reset();
  }

  float dl = 0.0f, dr = 0.0f;
  if (bbd_level_ < 1.0f) {
    if (!digital_active_) {
      // The lines were frozen while BBD was fully in; their history is stale.
      line_l_.clear();
      line_r_.clear();
      for (float& s : loop_state_) s = 0.0f;
    }
    bbd_active_ = bbd_on;
    digital_active_ = true;

    float ml = 0.0f, mr = 0.0f;
    if (tape_level_ > 0.0f) {
      wow_phase_ += wow_step_;
      wow_phase_ -= std::floor(wow_phase_);
      flutter_phase_ += flutter_step_;
      flutter_phase_ -= std::floor(flutter_phase_);
      // Short delays are modulated less.
      const float depth = min_num(time_ / 0.0033f, 1.0f) * tape_level_;
      const float wow = kTwoPiF * wow_phase_;
      const float flutter = kTwoPiF * flutter_phase_;
      ml = depth * (0.0015f * std::sin(wow) + 0.00015f * std::sin(flutter));
      mr = depth * (0.0015f * std::cos(wow) + 0.00015f * std::cos(flutter));
    }

    const float rl = line_l_.read_cubic((time_ + ml) * rate - 1.0f);
    const float rr = line_r_.read_cubic((time_ + mr) * rate - 1.0f);

    const float nl = xl + fb * rl;
    const float nr = xr + fb * rr;
    const float pl = (xl + xr) / 2.0f + fb * rr;
    const float pr = fb * rl;
    const float in_l = nl + pingpong_level_ * (pl - nl);
    const float in_r = nr + pingpong_level_ * (pr - nr);

    float* st = loop_state_;
    loop_filter_step(st[0], st[1], st[2], st[3], in_l, in_r, hc, lc, std::fabs(xl) + std::fabs(xr));
    float wl = st[0] - st[1];
    float wr = st[2] - st[3];

    if (tape_level_ > 0.0f) {
      wl = wl + tape_level_ * (std::tanh(1.2f * wl) / 1.2f - wl);
      wr = wr + tape_level_ * (std::tanh(1.2f * wr) / 1.2f - wr);
    }

    line_l_.push(flush_denormal(wl));
    line_r_.push(flush_denormal(wr));
    dl = rl;
    dr = rr;
  } else {
    bbd_active_ = bbd_on;
    digital_active_ = false;
  }

  float bl = 0.0f, br = 0.0f;
  if (bbd_on) {
    bl = bbd_l_.process(xl, time_, fb, hc, lc);
    br = bbd_r_.process(xr, time_, fb, hc, lc);
  }

  return {dl + bbd_level_ * (bl - dl), dr + bbd_level_ * (br - dr)};
}

}  // namespace dravik
