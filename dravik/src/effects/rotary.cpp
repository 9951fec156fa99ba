#include "dravik/src/effects/rotary.hpp"

#include <bit>
#include <cmath>

#include "dravik/src/effects/eq.hpp"
#include "dravik/src/effects/fx_math.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {

namespace {

constexpr double kLn20 = 2.995732273553991;
constexpr float kSpeedOfSound = 343.0f;  // m/s
// The reflecting surface lies 0.26 m behind the rotor axis; the mirrored mouth sits 0.52 m further.
constexpr float kReflectorOffset = 0.52f;

struct SplitOut {
  float lp;
  float hp;
};

// One Linkwitz-Riley section: the same update as Svf::process at resonance 0 (k = 2), but giving
// the low-pass and the high-pass output of that single update.
inline SplitOut lr_split(Svf& f, float x, float cutoff, float rate) {
  if (!std::isfinite(f.ic1eq) || !std::isfinite(f.ic2eq)) {
    f.ic1eq = 0.0f;
    f.ic2eq = 0.0f;
  }
  // rate' is at least 8000 Hz and the cutoffs are fixed, so only the upper limit can apply.
  const float fc = cutoff < 0.45f * rate ? cutoff : 0.45f * rate;
  if (fc != f.cached_cutoff || rate != f.cached_rate) {
    f.cached_cutoff = fc;
    f.cached_rate = rate;
    f.g = std::tan(3.1415927f * fc / rate);
  }
  const float g = f.g;
  const float a1 = 1.0f / (1.0f + g * (g + 2.0f));
  const float a2 = g * a1;
  const float a3 = g * a2;
  const float d = x - f.ic2eq;
  const float bp = a1 * f.ic1eq + a2 * d;
  const float lp = f.ic2eq + a2 * f.ic1eq + a3 * d;
  f.ic1eq = 2.0f * bp - f.ic1eq;
  f.ic2eq = 2.0f * lp - f.ic2eq;
  return {lp, x - 2.0f * bp - lp};
}

inline void zero_if_tiny(float& a, float& b) {
  if (std::fabs(a) < 1e-24f && std::fabs(b) < 1e-24f) {
    a = 0.0f;
    b = 0.0f;
  }
}

// Clamp of a control value; not-a-number gives the lower limit, as fmin(fmax(v, lo), hi) would.
inline float clamp_nan_low(float v, float lo, float hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }

// Clamp for values that are finite by construction; plain compares inline where fmin/fmax
// would be library calls.
inline float clamp_finite(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float at_least(float v, float lo) { return v < lo ? lo : v; }

}  // namespace

double rotor_coef(double seconds, double rate) { return -std::expm1(-kLn20 / (seconds * rate)); }

Rotary::Rotary(float rate) : sample_rate(std::fmax(rate, 8000.0f)) {
  const double r = sample_rate;

  // Room for a 6 m path at 343 m/s, as a power of two.
  const std::size_t need = saturating_cast<std::size_t>(std::ceil(r * 6.0 / 343.0)) + 8;
  const std::size_t n = std::bit_ceil(need);
  horn_line = DelayLine(n);
  drum_line = DelayLine(n);
  bass_line = DelayLine(n);

  for (std::size_t k = 0; k <= kDirSteps; ++k) {
    const double t = static_cast<double>(k) / static_cast<double>(kDirSteps);
    // 0 dB facing the microphone down to -8 dB facing away; 16 kHz down to about 3 kHz.
    dir_gain[k] = static_cast<float>(std::pow(10.0, -8.0 * t / 20.0));
    const double fc = std::fmin(16000.0 * std::pow(2.0, -2.4 * t), 0.45 * r);
    dir_coef[k] = static_cast<float>(1.0 - std::exp(-2.0 * 3.141592653589793 * fc / r));
  }

  horn.accel_coef = rotor_coef(1.8, r);
  horn.decel_coef = rotor_coef(2.4, r);
  horn.brake_coef = rotor_coef(0.6, r);
  drum.accel_coef = rotor_coef(7.0, r);
  drum.decel_coef = rotor_coef(5.5, r);
  drum.brake_coef = rotor_coef(1.375, r);

  const BiquadCoeffs peak = design_biquad(EqBandSpec{kEqBandPeak, 2000.0f, 5.0f, 1.0f}, sample_rate);
  horn_peak = {static_cast<float>(peak.b0), static_cast<float>(peak.b1), static_cast<float>(peak.b2),
               static_cast<float>(peak.a1), static_cast<float>(peak.a2)};
}

void Rotary::reset() {
  horn_line.clear();
  drum_line.clear();
  bass_line.clear();
  horn_state.fill(0.0f);
  drum_state.fill(0.0f);
  for (Svf* f : {&xover_hi, &xover_lo, &xover_ap, &horn_lp}) f->clear_state();
  horn_peak_state.fill(0.0f);
}

void Rotary::step_rotor(Rotor& rotor, double target, bool brake) const {
  double coef;
  if (brake) {
    target = 0.0;
    coef = rotor.brake_coef;
  } else {
    coef = std::fabs(target) <= std::fabs(rotor.speed) ? rotor.decel_coef : rotor.accel_coef;
  }
  rotor.speed += (target - rotor.speed) * coef;
  // Otherwise the approach would creep on forever: come to rest exactly.
  if (target == 0.0 && std::fabs(rotor.speed) < 0.01) rotor.speed = 0.0;
  rotor.phase += rotor.speed / static_cast<double>(sample_rate);
  rotor.phase -= std::floor(rotor.phase);
}

Rotary::Bands Rotary::split_bands(float m) {
  const SplitOut hi = lr_split(xover_hi, m, 800.0f, sample_rate);
  const SplitOut lo = lr_split(xover_lo, hi.lp, 200.0f, sample_rate);
  // The inverted treble through a 200 Hz allpass matches the phase of the two lower bands.
  const SplitOut ap = lr_split(xover_ap, -hi.hp, 200.0f, sample_rate);
  return {lo.lp, -lo.hp, ap.lp - ap.hp};
}

template <bool kCubic>
std::pair<float, float> Rotary::render_rotor(const DelayLine& line, const Rotor& rotor, float radius,
                                             float reflection, std::array<float, 4>& state, Mic left,
                                             Mic right, float dist) const {
  const FxSinCos angle = fx_sin_cos_turns(static_cast<float>(rotor.phase));
  const float c = angle.cos;
  const float s = angle.sin;
  const float mouth_x = radius * c;
  const float mouth_y = radius * s;
  const float spm = sample_rate / kSpeedOfSound;

  auto lookup = [this](float u, float& g, float& a) {
    const float p = clamp_finite((1.0f - u) * 0.5f, 0.0f, 1.0f) * static_cast<float>(kDirSteps);
    std::size_t k = static_cast<std::size_t>(p);
    if (k > kDirSteps - 1) k = kDirSteps - 1;
    const float f = p - static_cast<float>(k);
    g = dir_gain[k] + (dir_gain[k + 1] - dir_gain[k]) * f;
    a = dir_coef[k] + (dir_coef[k + 1] - dir_coef[k]) * f;
  };
  auto read = [&line](float age) { return kCubic ? line.read_cubic(age) : line.read_linear(age); };
  auto filter = [](float& st, float v, float a) {
    st = st + (v - st) * a;
    if (std::fabs(st) < 1e-24f) st = 0.0f;
  };
  // The paths are independent: each stage runs for all of them before the next, so their chains
  // of dependent operations overlap. Path i is microphone i's direct path; i + 2 its reflection.
  const Mic mics[2] = {left, right};
  const bool reflected = reflection > 0.0f;
  const int paths = reflected ? 4 : 2;
  float dist_to[4], facing[4];
  for (int i = 0; i < 2; ++i) {
    // Direct path; facing = 1 when the mouth points at the microphone.
    const float dx = mics[i].x - mouth_x;
    const float dy = mics[i].y - mouth_y;
    dist_to[i] = at_least(std::sqrt(dx * dx + dy * dy), 0.001f);
    facing[i] = clamp_finite((c * dx + s * dy) / dist_to[i], -1.0f, 1.0f);
  }
  if (reflected) {
    for (int i = 0; i < 2; ++i) {
      // Mirror image of the mouth in the surface behind the rotor: at (-0.52 - R c, R s),
      // facing (-c, s).
      const float dxr = mics[i].x + kReflectorOffset + mouth_x;
      const float dy = mics[i].y - mouth_y;
      dist_to[i + 2] = at_least(std::sqrt(dxr * dxr + dy * dy), 0.001f);
      facing[i + 2] = clamp_finite((s * dy - c * dxr) / dist_to[i + 2], -1.0f, 1.0f);
    }
  }
  float gain[4], coef[4], heard[4];
  for (int p = 0; p < paths; ++p) lookup(facing[p], gain[p], coef[p]);
  for (int p = 0; p < paths; ++p) heard[p] = read(dist_to[p] * spm);  // the line already holds this sample
  for (int i = 0; i < 2; ++i) filter(state[2 * i], heard[i], coef[i]);
  if (reflected)
    for (int i = 0; i < 2; ++i) filter(state[2 * i + 1], heard[i + 2], coef[i + 2]);
  float out[2];
  for (int i = 0; i < 2; ++i) {
    out[i] = (dist / dist_to[i]) * gain[i] * state[2 * i];  // inverse distance, 1 at the microphone distance
    if (reflected) out[i] += reflection * (dist / dist_to[i + 2]) * gain[i + 2] * state[2 * i + 1];
  }
  return {out[0], out[1]};
}

template std::pair<float, float> Rotary::render_rotor<true>(const DelayLine&, const Rotor&, float, float,
                                                            std::array<float, 4>&, Mic, Mic, float) const;
template std::pair<float, float> Rotary::render_rotor<false>(const DelayLine&, const Rotor&, float, float,
                                                             std::array<float, 4>&, Mic, Mic, float) const;

std::pair<float, float> Rotary::process(float xl, float xr, const FxValues& values) {
  // Rotor speeds, horn first. Selector bytes past Fast arrive as Stop.
  const std::size_t speed_index = values.rotary_speed < 3 ? values.rotary_speed : 0;
  const bool brake = values.rotary_brake != 0;
  step_rotor(horn, kHornSpeed[speed_index], brake);
  step_rotor(drum, kDrumSpeed[speed_index], brake);

  float m = (xl + xr) * 0.5f;
  if (!std::isfinite(m)) m = 0.0f;

  const Bands bands = split_bands(m);

  // Horn band: 2 kHz presence peak, then the 5.5 kHz Butterworth low-pass of the horn driver.
  const float t = bands.treble;
  const float y = horn_peak[0] * t + horn_peak_state[0];
  horn_peak_state[0] = horn_peak[1] * t - horn_peak[3] * y + horn_peak_state[1];
  horn_peak_state[1] = horn_peak[2] * t - horn_peak[4] * y;
  horn_lp.mode = 0;
  const float h = horn_lp.process(y, 5500.0f, 0.29289322f, sample_rate);

  zero_if_tiny(xover_hi.ic1eq, xover_hi.ic2eq);
  zero_if_tiny(xover_lo.ic1eq, xover_lo.ic2eq);
  zero_if_tiny(xover_ap.ic1eq, xover_ap.ic2eq);
  zero_if_tiny(horn_lp.ic1eq, horn_lp.ic2eq);
  zero_if_tiny(horn_peak_state[0], horn_peak_state[1]);

  horn_line.push(h);
  drum_line.push(bands.drum);
  bass_line.push(bands.bass);

  // Microphones symmetric about the x axis at distance D from the rotor axis.
  const float dist = clamp_nan_low(values.rotary_dist, 0.4f, 2.0f);
  const float spread = clamp_nan_low(values.rotary_spread, 0.0f, 180.0f);
  if (dist != cached_dist_ || spread != cached_spread_) {
    cached_dist_ = dist;
    cached_spread_ = spread;
    const float half = spread * 3.1415927f / 180.0f * 0.5f;
    mic_x_ = dist * std::cos(half);
    mic_y_ = dist * std::sin(half);
  }
  const Mic left{mic_x_, mic_y_};
  const Mic right{mic_x_, -mic_y_};

  const auto [horn_l, horn_r] =
      render_rotor<true>(horn_line, horn, horn_radius, horn_reflection, horn_state, left, right, dist);
  const auto [drum_l, drum_r] =
      render_rotor<false>(drum_line, drum, drum_radius, 0.0f, drum_state, left, right, dist);
  // The bass does not rotate; it only arrives after the microphone distance.
  const float bass = bass_line.read_linear(dist * sample_rate / kSpeedOfSound);

  const float bal = clamp_nan_low(values.rotary_bal, -1.0f, 1.0f);
  if (bal != cached_balance_) {
    cached_balance_ = bal;
    horn_gain_ = static_cast<float>(std::pow(10.0, 6.0 * bal / 20.0));
    drum_gain_ = static_cast<float>(std::pow(10.0, -6.0 * bal / 20.0));
  }
  const float wet_l = horn_l * horn_gain_ + bass + drum_l * drum_gain_;
  const float wet_r = horn_r * horn_gain_ + bass + drum_r * drum_gain_;

  const float mix = clamp_nan_low(values.rotary_mix, 0.0f, 1.0f);
  return {xl + (wet_l - xl) * mix, xr + (wet_r - xr) * mix};
}

}  // namespace dravik
