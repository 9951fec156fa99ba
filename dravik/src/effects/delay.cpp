#include "dravik/src/effects/delay.hpp"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {

namespace {

constexpr float kTwoPi = 6.2831855f;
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

}  // namespace

std::pair<float, float> one_pole_cut_coeffs(float low_cut, float high_cut, float sample_rate) {
  const float limit = 0.45f * sample_rate;
  TOLVAR_CHECK(limit >= 10.0f, "sample rate too low for the delay loop filter");
  const auto c = [&](float f) {
    return -std::expm1(-kTwoPi * min_num(max_num(f, 10.0f), limit) / sample_rate);
  };
  const float lc = low_cut <= 20.0f ? 0.0f : c(low_cut);
  const float hc = high_cut >= 20000.0f ? 1.0f : c(high_cut);
  return {hc, lc};
}

float cut_pair_magnitude(std::pair<float, float> coeffs, float freq, float sample_rate) {
  using C = std::complex<double>;
  const double w = 2.0 * std::numbers::pi * static_cast<double>(freq) / static_cast<double>(sample_rate);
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
      dc_coef_(std::exp(-kTwoPi * 38.0f / sample_rate)),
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
      return 1.0f - std::exp(-kTwoPi * min_num(max_num(f, 10.0f), 0.45f * rate) / rate);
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
  const float tone = std::sin(kTwoPi * clock_phase_) * 0.001f * age;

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
      max_time_(max_time) {}

void Delay::reset() {
  line_l_.clear();
  line_r_.clear();
  for (float& s : loop_state_) s = 0.0f;
  bbd_l_.reset();
  bbd_r_.reset();
  wow_phase_ = 0.0f;
  flutter_phase_ = 0.0f;
  digital_active_ = true;
  bbd_active_ = true;
  first_run_ = true;
}

std::pair<float, float> Delay::process(float xl, float xr, const FxValues& v) {
  const float rate = sample_rate_;
  const DelayType type = v.delay_type <= 3 ? static_cast<DelayType>(v.delay_type) : DelayType::Digital;
  const bool is_bbd = type == DelayType::Bbd;

  const float target = std::isfinite(v.delay_time) ? clampf(v.delay_time, 0.001f, max_time_) : time_;

  if (first_run_) {
    first_run_ = false;
    time_ = target;
    bbd_level_ = is_bbd ? 1.0f : 0.0f;
    tape_level_ = type == DelayType::Tape ? 1.0f : 0.0f;
    pingpong_level_ = type == DelayType::PingPong ? 1.0f : 0.0f;
  }
  if (!is_bbd) last_type_ = type;

  const float fb = std::isfinite(v.delay_fb) ? clampf(v.delay_fb, 0.0f, 0.95f) : 0.0f;

  if (std::isfinite(v.delay_lcut) && std::isfinite(v.delay_hcut) &&
      (v.delay_lcut != cached_low_cut_ || v.delay_hcut != cached_high_cut_)) {
    cached_low_cut_ = v.delay_lcut;
    cached_high_cut_ = v.delay_hcut;
    const auto [hc, lc] = one_pole_cut_coeffs(v.delay_lcut, v.delay_hcut, rate);
    cut_hc_ = hc;
    cut_lc_ = lc;
  }
  const float hc = cut_hc_;
  const float lc = cut_lc_;

  time_ = move_toward(time_, target, 0.5f / rate);

  bbd_level_ = move_toward(bbd_level_, is_bbd ? 1.0f : 0.0f, 1.0f / (0.02f * rate));
  tape_level_ = move_toward(tape_level_, type == DelayType::Tape ? 1.0f : 0.0f, 1.0f / (0.2f * rate));
  // While BBD is selected the fading digital path keeps the routing of the type before it.
  pingpong_level_ =
      move_toward(pingpong_level_, last_type_ == DelayType::PingPong ? 1.0f : 0.0f, 1.0f / (0.01f * rate));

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
      wow_phase_ += 0.6f / rate;
      wow_phase_ -= std::floor(wow_phase_);
      flutter_phase_ += 7.0f / rate;
      flutter_phase_ -= std::floor(flutter_phase_);
      // Short delays are modulated less.
      const float depth = min_num(time_ / 0.0033f, 1.0f) * tape_level_;
      const float wow = kTwoPi * wow_phase_;
      const float flutter = kTwoPi * flutter_phase_;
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
    st[0] = flush_denormal(st[0] + hc * (in_l - st[0]));
    st[1] = flush_denormal(st[1] + lc * (st[0] - st[1]));
    st[2] = flush_denormal(st[2] + hc * (in_r - st[2]));
    st[3] = flush_denormal(st[3] + lc * (st[2] - st[3]));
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
