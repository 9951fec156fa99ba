#include "dravik/src/effects/rotary.hpp"

#include <bit>
#include <cmath>
#include <tuple>
#include <xmmintrin.h>

#include "dravik/src/effects/eq.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {

namespace {

constexpr double kLn20 = 2.995732273553991;

// Four lanes: the rotor's paths (two direct, two reflected) side by side.
typedef float FxV4 __attribute__((vector_size(16)));
typedef int32_t FxI4 __attribute__((vector_size(16)));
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
  f.set_cutoff(fc, rate);
  f.set_damping(2.0f);
  const float a1 = f.a1, a2 = f.a2, a3 = f.a3;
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
  // The phase starts in 0..1 and moves by far less than a turn per sample, so it is within one
  // turn of that range: the same wrap as phase - floor(phase), without the library call.
  if (rotor.phase >= 1.0)
    rotor.phase -= 1.0;
  else if (rotor.phase < 0.0)
    rotor.phase -= -1.0;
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
  const float theta = 6.2831855f * static_cast<float>(rotor.phase);
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  const float mouth_x = radius * c;
  const float mouth_y = radius * s;
  const float spm = sample_rate / kSpeedOfSound;

  auto read = [&line](float age) { return kCubic ? line.read_cubic(age) : line.read_linear(age); };
  // The paths are independent, so they run side by side as the lanes of one vector, every lane
  // with the arithmetic a single path would have: lanes 0 and 1 are the microphones' direct paths,
  // lanes 2 and 3 their reflections (the image of the mouth in the surface behind the rotor, at
  // (-0.52 - R c, R s), facing (-c, s)). Without a reflection only lanes 0 and 1 are used.
  const bool reflected = reflection > 0.0f;
  const FxV4 dx{left.x - mouth_x, right.x - mouth_x, (left.x + kReflectorOffset) + mouth_x,
                (right.x + kReflectorOffset) + mouth_x};
  const FxV4 dy{left.y - mouth_y, right.y - mouth_y, left.y - mouth_y, right.y - mouth_y};
  FxV4 dist_to = reinterpret_cast<FxV4>(_mm_sqrt_ps(reinterpret_cast<__m128>(dx * dx + dy * dy)));
  dist_to = dist_to < 0.001f ? FxV4{0.001f, 0.001f, 0.001f, 0.001f} : dist_to;
  // Facing = 1 when the mouth points at the microphone: (c dx + s dy) / d direct, (s dy - c dx) / d
  // reflected; the sum is the same in either order, so each lane adds s dy and +-c dx.
  const FxV4 cdx = c * dx;
  const FxV4 sdy = s * dy;
  FxV4 facing = (sdy + FxV4{cdx[0], cdx[1], -cdx[2], -cdx[3]}) / dist_to;
  facing = facing < -1.0f ? FxV4{-1.0f, -1.0f, -1.0f, -1.0f} : facing;
  facing = facing > 1.0f ? FxV4{1.0f, 1.0f, 1.0f, 1.0f} : facing;
  // Directivity: linear interpolation in the tables at (1 - facing) / 2.
  FxV4 pos = (1.0f - facing) * 0.5f;
  pos = pos < 0.0f ? FxV4{} : pos;
  pos = pos > 1.0f ? FxV4{1.0f, 1.0f, 1.0f, 1.0f} : pos;
  pos = pos * static_cast<float>(kDirSteps);
  FxI4 idx = __builtin_convertvector(pos, FxI4);
  idx = idx > static_cast<int32_t>(kDirSteps - 1) ? FxI4{} + static_cast<int32_t>(kDirSteps - 1) : idx;
  const FxV4 frac = pos - __builtin_convertvector(idx, FxV4);
  FxV4 g0, g1, a0, a1;
  for (int p = 0; p < 4; ++p) {
    const std::size_t k = static_cast<std::size_t>(idx[p]);
    g0[p] = dir_gain[k];
    g1[p] = dir_gain[k + 1];
    a0[p] = dir_coef[k];
    a1[p] = dir_coef[k + 1];
  }
  const FxV4 gain = g0 + (g1 - g0) * frac;
  const FxV4 coef = a0 + (a1 - a0) * frac;
  const FxV4 age = dist_to * spm;
  // The line already holds this sample. State order: {left direct, left reflected, right direct,
  // right reflected}.
  FxV4 heard{read(age[0]), read(age[1]), 0.0f, 0.0f};
  FxV4 st{state[0], state[2], state[1], state[3]};
  if (reflected) {
    heard[2] = read(age[2]);
    heard[3] = read(age[3]);
  }
  st = st + (heard - st) * coef;
  const FxV4 ast = st < 0.0f ? -st : st;
  st = ast < 1e-24f ? FxV4{} : st;
  state[0] = st[0];
  state[2] = st[1];
  if (reflected) {
    state[1] = st[2];
    state[3] = st[3];
  }
  // Inverse distance, 1 at the microphone distance; the reflection scaled by its level.
  const FxV4 scale{1.0f, 1.0f, reflection, reflection};
  const FxV4 w = ((scale * (dist / dist_to)) * gain) * st;
  if (!reflected) return {w[0], w[1]};
  return {w[0] + w[2], w[1] + w[3]};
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

void Rotary::process_block(const float* xl, const float* xr, float* yl, float* yr, uint32_t n,
                           const FxValues& values) {
  for (uint32_t j = 0; j < n; ++j) std::tie(yl[j], yr[j]) = process(xl[j], xr[j], values);
}

}  // namespace dravik
