#include "dravik/src/effects/rotary.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "dravik/src/cpu_features.hpp"
#include "dravik/src/effects/block_runs.hpp"
#include "dravik/src/effects/distortion.hpp"
#include "dravik/src/effects/eq.hpp"
#include "dravik/src/effects/fx_math.hpp"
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
  // rate' is at least 8000 Hz and the cutoffs are fixed, so only the upper limit can apply.
  const float fc = cutoff < 0.45f * rate ? cutoff : 0.45f * rate;
  f.set_cutoff(fc, rate);
  f.set_damping(2.0f);
  const auto [bp, lp] = svf_tick(f.ic1eq, f.ic2eq, f.a1, f.a2, f.a3, x);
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
  for (std::size_t k = 0; k < kDirSteps; ++k)
    dir_steps_[k] = {dir_gain[k], dir_gain[k + 1] - dir_gain[k], dir_coef[k], dir_coef[k + 1] - dir_coef[k]};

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
  for (ZeroTail* z : {&horn_zeros_, &drum_zeros_, &bass_zeros_}) z->cleared();
  horn_state.fill(0.0f);
  drum_state.fill(0.0f);
  for (Svf* f : {&xover_hi, &xover_lo, &xover_ap, &horn_lp}) f->clear_state();
  horn_peak_state.fill(0.0f);
}

[[gnu::always_inline]] inline double Rotary::next_speed(const Rotor& rotor, double target, bool brake) {
  double coef;
  if (brake) {
    target = 0.0;
    coef = rotor.brake_coef;
  } else {
    coef = std::fabs(target) <= std::fabs(rotor.speed) ? rotor.decel_coef : rotor.accel_coef;
  }
  double speed = rotor.speed + (target - rotor.speed) * coef;
  // Otherwise the approach would creep on forever: come to rest exactly.
  if (target == 0.0 && std::fabs(speed) < 0.01) speed = 0.0;
  return speed;
}

namespace {
// A phase turned on by one sample's increment. The phase starts in 0..1 and moves by far less than
// a turn per sample, so it is within one turn of that range: the same wrap as phase - floor(phase),
// without the library call.
[[gnu::always_inline]] inline double turned(double phase, double increment) {
  phase += increment;
  if (phase >= 1.0) return phase - 1.0;
  if (phase < 0.0) return phase - -1.0;
  return phase;
}
}  // namespace

[[gnu::always_inline]] inline void Rotary::step_rotor(Rotor& rotor, double target, bool brake) const {
  rotor.speed = next_speed(rotor, target, brake);
  rotor.phase = turned(rotor.phase, rotor.speed / static_cast<double>(sample_rate));
}

namespace {
// split_bands' crossover, inlined into the per-sample feeds.
[[gnu::always_inline]] inline Rotary::Bands crossover_bands(Svf& xover_hi, Svf& xover_lo, Svf& xover_ap, float m,
                                                           float rate) {
  const SplitOut hi = lr_split(xover_hi, m, 800.0f, rate);
  const SplitOut lo = lr_split(xover_lo, hi.lp, 200.0f, rate);
  // The inverted treble through a 200 Hz allpass matches the phase of the two lower bands.
  const SplitOut ap = lr_split(xover_ap, -hi.hp, 200.0f, rate);
  return {lo.lp, -lo.hp, ap.lp - ap.hp};
}
}  // namespace

Rotary::Bands Rotary::split_bands(float m) { return crossover_bands(xover_hi, xover_lo, xover_ap, m, sample_rate); }

[[gnu::always_inline]] inline Rotary::LineFeeds Rotary::line_feeds(float xl, float xr) {
  float m = (xl + xr) * 0.5f;
  if (!std::isfinite(m)) m = 0.0f;
  const Bands bands = crossover_bands(xover_hi, xover_lo, xover_ap, m, sample_rate);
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
  return {h, bands.drum, bands.bass};
}

namespace {

// line_feeds over a stretch, with every filter state in a local and the coefficients settled once
// (the cutoffs are fixed and the rate holds): the same operations as line_feeds, sample by sample.
// Held in locals, the states need not go back to memory around each push into a line.
struct FeedLocals {
  explicit FeedLocals(Rotary& r) : rot(r) {
    const float rate = r.sample_rate;
    for (auto [f, cutoff] : {std::pair<Svf*, float>{&r.xover_hi, 800.0f}, {&r.xover_lo, 200.0f}, {&r.xover_ap, 200.0f}}) {
      f->set_cutoff(cutoff < 0.45f * rate ? cutoff : 0.45f * rate, rate);
      f->set_damping(2.0f);
    }
    r.horn_lp.mode = 0;
    r.horn_lp.settle(5500.0f, 0.29289322f, rate);
    const Svf* filters[4] = {&r.xover_hi, &r.xover_lo, &r.xover_ap, &r.horn_lp};
    for (int k = 0; k < 4; ++k) {
      a1[k] = filters[k]->a1;
      a2[k] = filters[k]->a2;
      a3[k] = filters[k]->a3;
      s1[k] = filters[k]->ic1eq;
      s2[k] = filters[k]->ic2eq;
    }
    for (std::size_t k = 0; k < 5; ++k) peak[k] = r.horn_peak[k];
    p0 = r.horn_peak_state[0];
    p1 = r.horn_peak_state[1];
  }
  void store() const {
    Svf* filters[4] = {&rot.xover_hi, &rot.xover_lo, &rot.xover_ap, &rot.horn_lp};
    for (int k = 0; k < 4; ++k) {
      filters[k]->ic1eq = s1[k];
      filters[k]->ic2eq = s2[k];
    }
    rot.horn_peak_state[0] = p0;
    rot.horn_peak_state[1] = p1;
  }
  // lr_split's update on filter k.
  [[gnu::always_inline]] SplitOut split(int k, float x) {
    const auto [bp, lp] = svf_tick(s1[k], s2[k], a1[k], a2[k], a3[k], x);
    return {lp, x - 2.0f * bp - lp};
  }
  [[gnu::always_inline]] Rotary::LineFeeds step(float xl, float xr) {
    float m = (xl + xr) * 0.5f;
    if (!std::isfinite(m)) m = 0.0f;
    const SplitOut hi = split(0, m);
    const SplitOut lo = split(1, hi.lp);
    const SplitOut ap = split(2, -hi.hp);
    const float t = ap.lp - ap.hp;
    const float y = peak[0] * t + p0;
    p0 = peak[1] * t - peak[3] * y + p1;
    p1 = peak[2] * t - peak[4] * y;
    const float h = svf_tick(s1[3], s2[3], a1[3], a2[3], a3[3], y).low;
    drop_stalled(s1[3], s2[3], y);
    for (int k = 0; k < 4; ++k) zero_if_tiny(s1[k], s2[k]);
    zero_if_tiny(p0, p1);
    return {h, -lo.hp, lo.lp};
  }
  Rotary& rot;
  float a1[4], a2[4], a3[4], s1[4], s2[4];
  float peak[5];
  float p0, p1;
};

}  // namespace

template <bool kCubic>
std::pair<float, float> Rotary::render_rotor(const DelayLine& line, const Rotor& rotor, float radius,
                                             float reflection, std::array<float, 4>& state, Mic left,
                                             Mic right, float dist) const {
  const float theta = kTwoPiF * static_cast<float>(rotor.phase);
  // fx_sin_cos rather than the library's: run_block takes the same function over rows.
  float s, c;
  fx_sin_cos(theta, s, c);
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

  const LineFeeds f = line_feeds(xl, xr);
  horn_line.push(f.horn);
  drum_line.push(f.drum);
  bass_line.push(f.bass);
  note_pushes(1);

  // Microphones symmetric about the x axis at distance D from the rotor axis.
  const float dist = clamp_nan_low(values.rotary_dist, 0.4f, 2.0f);
  const float spread = clamp_nan_low(values.rotary_spread, 0.0f, 180.0f);
  const float bal = clamp_nan_low(values.rotary_bal, -1.0f, 1.0f);
  update_geometry(dist, spread, bal);
  const Mic left{mic_x_, mic_y_};
  const Mic right{mic_x_, -mic_y_};

  const auto [horn_l, horn_r] =
      render_rotor<true>(horn_line, horn, horn_radius, horn_reflection, horn_state, left, right, dist);
  const auto [drum_l, drum_r] =
      render_rotor<false>(drum_line, drum, drum_radius, 0.0f, drum_state, left, right, dist);
  // The bass does not rotate; it only arrives after the microphone distance.
  const float bass = bass_line.read_linear(dist * sample_rate / kSpeedOfSound);

  const float wet_l = horn_l * horn_gain_ + bass + drum_l * drum_gain_;
  const float wet_r = horn_r * horn_gain_ + bass + drum_r * drum_gain_;

  const float mix = clamp_nan_low(values.rotary_mix, 0.0f, 1.0f);
  return {xl + (wet_l - xl) * mix, xr + (wet_r - xr) * mix};
}

void Rotary::update_geometry(float dist, float spread, float bal) {
  if (dist != cached_dist_ || spread != cached_spread_) {
    cached_dist_ = dist;
    cached_spread_ = spread;
    const float half = spread * 3.1415927f / 180.0f * 0.5f;
    mic_x_ = dist * std::cos(half);
    mic_y_ = dist * std::sin(half);
  }
  if (bal != cached_balance_) {
    cached_balance_ = bal;
    horn_gain_ = static_cast<float>(std::pow(10.0, 6.0 * bal / 20.0));
    drum_gain_ = static_cast<float>(std::pow(10.0, -6.0 * bal / 20.0));
  }
}

namespace {

// Room for a stretch and the widest vector's overhang.
constexpr uint32_t kRowLen = Rotary::kBlockMax + 16;

}  // namespace

// Per path (lanes 0 and 1 the microphones' direct paths, 2 and 3 their reflections, as in
// render_rotor) and sample: the line age, the directivity table index and fraction, and the
// factor (scale x D / r) the filtered path is weighted with before the table gain.
struct Rotary::PathRows {
  alignas(64) float age[4][kRowLen];
  alignas(64) float frac[4][kRowLen];
  alignas(64) int32_t idx[4][kRowLen];
  alignas(64) float ratio[4][kRowLen];
};

namespace {

typedef float RV16 __attribute__((vector_size(64)));
typedef int32_t RI16 __attribute__((vector_size(64)));
typedef float RV8 __attribute__((vector_size(32)));
typedef int32_t RI8 __attribute__((vector_size(32)));

// render_rotor's path arithmetic for one path over a stretch, one sample per lane: every lane does
// the operations render_rotor's lane of that path does, in the same order, so the bits agree.
// c and s must be readable up to the last whole vector past n. In two halves around the square
// root, which each kernel takes with its own instruction (the one render_rotor uses, as wide as
// the kernel's vectors): path_squares leaves dx^2 + dy^2 in d, path_rows_from takes the root.
template <typename V>
[[gnu::always_inline]] inline void path_offsets(const float* c_row, const float* s_row, uint32_t j, float radius,
                                                float mx, float my, bool reflected_path, V& c, V& s, V& dx, V& dy) {
  std::memcpy(&c, c_row + j, sizeof c);
  std::memcpy(&s, s_row + j, sizeof s);
  const V mouth_x = radius * c;
  const V mouth_y = radius * s;
  dx = reflected_path ? (mx + kReflectorOffset) + mouth_x : mx - mouth_x;
  dy = my - mouth_y;
}

template <typename V>
[[gnu::always_inline]] inline void path_squares(const float* c_row, const float* s_row, uint32_t n, float radius,
                                                float mx, float my, bool reflected_path, float* d) {
  for (uint32_t j = 0; j < n; j += sizeof(V) / sizeof(float)) {
    V c, s, dx, dy;
    path_offsets(c_row, s_row, j, radius, mx, my, reflected_path, c, s, dx, dy);
    const V sq = dx * dx + dy * dy;
    std::memcpy(d + j, &sq, sizeof sq);
  }
}

template <typename V, typename VI>
[[gnu::always_inline]] inline void path_rows_from(const float* c_row, const float* s_row, uint32_t n, float radius,
                                                  float mx, float my, bool reflected_path, float scale, float dist,
                                                  float spm, const float* root, float* age, float* frac,
                                                  int32_t* idx, float* ratio) {
  constexpr uint32_t kW = sizeof(V) / sizeof(float);
  const V one = V{} + 1.0f;
  const V zero = V{};
  for (uint32_t j = 0; j < n; j += kW) {
    V c, s, dx, dy, d;
    path_offsets(c_row, s_row, j, radius, mx, my, reflected_path, c, s, dx, dy);
    std::memcpy(&d, root + j, sizeof d);
    d = d < 0.001f ? V{} + 0.001f : d;
    const V cdx = c * dx;
    const V sdy = s * dy;
    V facing = (sdy + (reflected_path ? -cdx : cdx)) / d;
    facing = facing < -1.0f ? -one : facing;
    facing = facing > 1.0f ? one : facing;
    V pos = (1.0f - facing) * 0.5f;
    pos = pos < 0.0f ? zero : pos;
    pos = pos > 1.0f ? one : pos;
    pos = pos * static_cast<float>(Rotary::kDirSteps);
    VI k = __builtin_convertvector(pos, VI);
    k = k > static_cast<int32_t>(Rotary::kDirSteps - 1) ? VI{} + static_cast<int32_t>(Rotary::kDirSteps - 1) : k;
    const V f = pos - __builtin_convertvector(k, V);
    const V a = d * spm;
    const V r = scale * (dist / d);
    std::memcpy(age + j, &a, sizeof a);
    std::memcpy(frac + j, &f, sizeof f);
    std::memcpy(idx + j, &k, sizeof k);
    std::memcpy(ratio + j, &r, sizeof r);
  }
}

using PathRowsFn = void (*)(const float*, const float*, uint32_t, float, float, float, bool, float, float, float,
                            float*, float*, int32_t*, float*);

#define DRAVIK_PATH_ROWS_ARGS                                                                              \
  const float *c, const float *s, uint32_t n, float radius, float mx, float my, bool refl, float scale, float dist, \
      float spm, float *age, float *frac, int32_t *idx, float *ratio

#if DRAVIK_AVX512_VECTORS
// GCC's header builds _mm512_sqrt_ps on an "undefined" vector it then warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) void path_rows_avx512(DRAVIK_PATH_ROWS_ARGS) {
  alignas(64) float d[kRowLen];
  path_squares<RV16>(c, s, n, radius, mx, my, refl, d);
  for (uint32_t j = 0; j < n; j += 16) _mm512_storeu_ps(d + j, _mm512_sqrt_ps(_mm512_loadu_ps(d + j)));
  path_rows_from<RV16, RI16>(c, s, n, radius, mx, my, refl, scale, dist, spm, d, age, frac, idx, ratio);
}
#pragma GCC diagnostic pop
#endif
__attribute__((target("avx2"))) void path_rows_avx2(DRAVIK_PATH_ROWS_ARGS) {
  alignas(64) float d[kRowLen];
  path_squares<RV8>(c, s, n, radius, mx, my, refl, d);
  for (uint32_t j = 0; j < n; j += 8) _mm256_storeu_ps(d + j, _mm256_sqrt_ps(_mm256_loadu_ps(d + j)));
  path_rows_from<RV8, RI8>(c, s, n, radius, mx, my, refl, scale, dist, spm, d, age, frac, idx, ratio);
}
void path_rows_plain(DRAVIK_PATH_ROWS_ARGS) {
  alignas(64) float d[kRowLen];
  path_squares<FxV4>(c, s, n, radius, mx, my, refl, d);
  for (uint32_t j = 0; j < n; j += 4) _mm_storeu_ps(d + j, _mm_sqrt_ps(_mm_loadu_ps(d + j)));
  path_rows_from<FxV4, FxI4>(c, s, n, radius, mx, my, refl, scale, dist, spm, d, age, frac, idx, ratio);
}
#undef DRAVIK_PATH_ROWS_ARGS

// read_linear's clamp, floor and fraction for a row of ages on a ring of n samples (hi = n - 1 as a
// float, imax = n - 1), one age per lane, in its operations, for linear_sum. age must be readable
// up to the last whole vector past count.
template <typename V, typename VI>
[[gnu::always_inline]] inline void linear_rows(const float* age, uint32_t count, float hi, int32_t imax, int32_t* idx,
                                               float* frac) {
  constexpr uint32_t kW = sizeof(V) / sizeof(float);
  for (uint32_t j = 0; j < count; j += kW) {
    V a;
    std::memcpy(&a, age + j, sizeof a);
    a = a > 0.0f ? a : V{};  // NaN reads as 0
    a = a < hi ? a : V{} + hi;
    VI i = __builtin_convertvector(a, VI);
    i = i > imax ? VI{} + imax : i;
    const V f = a - __builtin_convertvector(i, V);
    std::memcpy(idx + j, &i, sizeof i);
    std::memcpy(frac + j, &f, sizeof f);
  }
}

using LinearRowsFn = void (*)(const float*, uint32_t, float, int32_t, int32_t*, float*);
#define DRAVIK_LINEAR_ROWS_ARGS const float *age, uint32_t count, float hi, int32_t imax, int32_t *idx, float *frac
#if DRAVIK_AVX512_VECTORS
__attribute__((target("avx512f"))) void linear_rows_avx512(DRAVIK_LINEAR_ROWS_ARGS) {
  linear_rows<RV16, RI16>(age, count, hi, imax, idx, frac);
}
#endif
__attribute__((target("avx2"))) void linear_rows_avx2(DRAVIK_LINEAR_ROWS_ARGS) {
  linear_rows<RV8, RI8>(age, count, hi, imax, idx, frac);
}
void linear_rows_plain(DRAVIK_LINEAR_ROWS_ARGS) { linear_rows<FxV4, FxI4>(age, count, hi, imax, idx, frac); }
#undef DRAVIK_LINEAR_ROWS_ARGS

}  // namespace

void Rotary::rotor_paths(const float* c, const float* s, uint32_t n, float radius, float reflection, Mic left,
                         Mic right, float dist, PathRows& rows) const {
  const PathRowsFn kernel =
      fx_kernel<PathRowsFn>(path_rows_plain, path_rows_avx2, DRAVIK_AVX512_KERNEL(path_rows_avx512));
  const float spm = sample_rate / kSpeedOfSound;
  const Mic mics[4] = {left, right, left, right};
  const int paths = reflection > 0.0f ? 4 : 2;
  for (int p = 0; p < paths; ++p) {
    const bool refl = p >= 2;
    kernel(c, s, n, radius, mics[p].x, mics[p].y, refl, refl ? reflection : 1.0f, dist, spm, rows.age[p],
           rows.frac[p], rows.idx[p], rows.ratio[p]);
  }
}

void Rotary::process_block(const float* xl, const float* xr, float* yl, float* yr, uint32_t n,
                           const FxValues& values) {
  in_runs(n, kBlockMax, [&](const uint32_t m) {
    run_block(xl, xr, yl, yr, m, values);
  }, xl, xr, yl, yr);
}

// What a stretch works out before its signal runs: the clamped controls and, per rotor and path,
// the rows rotor_paths gives (line ages, directivity positions, weights).
struct Rotary::StretchPaths {
  PathRows horn, drum;
  int horn_paths = 2;  // 4 with the reflection: lanes 2 and 3 are the reflected paths
  float dist = 0.0f, mix = 0.0f, bass_age = 0.0f;
};

// The directivity states per path, in render_rotor's lane order.
struct Rotary::PathStates {
  float horn[4];
  float drum[2];
};

namespace {

// One path's directivity one-pole on what it heard at stretch sample j: gain and coefficient
// interpolated at the path's table position, the state flushed below 1e-24; gives the path's
// weighted output.
template <class Rows>
[[gnu::always_inline]] inline float directivity(const Rows& rows, const std::array<float, 4>* steps, int p, uint32_t j,
                                                float heard, float& state) {
  const std::array<float, 4>& s = steps[rows.idx[p][j]];
  const float fr = rows.frac[p][j];
  const float gain = s[0] + s[1] * fr;
  const float coef = s[2] + s[3] * fr;
  float st = state + (heard - state) * coef;
  st = (st < 0.0f ? -st : st) < 1e-24f ? 0.0f : st;
  state = st;
  return (rows.ratio[p][j] * gain) * st;
}

// Sample j's wet mix from the paths' outputs and the bass line, mixed with the dry input.
struct WetMix {
  float horn_gain, drum_gain, mix;
  bool reflected;
  [[gnu::always_inline]] void out(uint32_t j, const float* hw, const float* dw, float bass, const float* xl,
                                  const float* xr, float* yl, float* yr) const {
    const float horn_l = reflected ? hw[0] + hw[2] : hw[0];
    const float horn_r = reflected ? hw[1] + hw[3] : hw[1];
    const float wet_l = horn_l * horn_gain + bass + dw[0] * drum_gain;
    const float wet_r = horn_r * horn_gain + bass + dw[1] * drum_gain;
    yl[j] = xl[j] + (wet_l - xl[j]) * mix;
    yr[j] = xr[j] + (wet_r - xr[j]) * mix;
  }
};

}  // namespace

[[gnu::always_inline]] inline void Rotary::stretch_paths(uint32_t n, const FxValues& values,
                                                        StretchPaths& paths) {
  const std::size_t speed_index = values.rotary_speed < 3 ? values.rotary_speed : 0;
  const bool brake = values.rotary_brake != 0;
  const float dist = clamp_nan_low(values.rotary_dist, 0.4f, 2.0f);
  const float spread = clamp_nan_low(values.rotary_spread, 0.0f, 180.0f);
  const float bal = clamp_nan_low(values.rotary_bal, -1.0f, 1.0f);
  paths.mix = clamp_nan_low(values.rotary_mix, 0.0f, 1.0f);
  paths.dist = dist;
  // The caches hold per value, so setting them once serves every sample of the stretch.
  update_geometry(dist, spread, bal);
  const Mic left{mic_x_, mic_y_};
  const Mic right{mic_x_, -mic_y_};

  // The rotors' angles, sample by sample (the phases are a recursion), as render_rotor takes them;
  // then their cosines and sines over the whole rows.
  alignas(64) float ha[kBlockMax], da[kBlockMax];
  alignas(64) float hc[kRowLen], hs[kRowLen], dc[kRowLen], ds[kRowLen];
  // The path kernels read the rows' last whole vectors: the values past n are zeros.
  for (float* row : {hc, hs, dc, ds}) std::memset(row + n, 0, (kRowLen - kBlockMax) * sizeof(float));
  const double horn_target = kHornSpeed[speed_index], drum_target = kDrumSpeed[speed_index];
  const auto holds = [brake](const Rotor& r, double target) {
    return std::bit_cast<uint64_t>(next_speed(r, target, brake)) == std::bit_cast<uint64_t>(r.speed);
  };
  if (holds(horn, horn_target) && holds(drum, drum_target)) {
    // Both speeds hold (their next step gives them back to the bit), so every step of the stretch
    // keeps them and turns the phases by the same increments.
    const double horn_step = horn.speed / static_cast<double>(sample_rate);
    const double drum_step = drum.speed / static_cast<double>(sample_rate);
    double hp = horn.phase, dp = drum.phase;
    for (uint32_t j = 0; j < n; ++j) {
      hp = turned(hp, horn_step);
      dp = turned(dp, drum_step);
      ha[j] = kTwoPiF * static_cast<float>(hp);
      da[j] = kTwoPiF * static_cast<float>(dp);
    }
    horn.phase = hp;
    drum.phase = dp;
  } else {
    for (uint32_t j = 0; j < n; ++j) {
      step_rotor(horn, horn_target, brake);
      step_rotor(drum, drum_target, brake);
      ha[j] = kTwoPiF * static_cast<float>(horn.phase);
      da[j] = kTwoPiF * static_cast<float>(drum.phase);
    }
  }
  fx_sin_cos_rows(ha, hs, hc, n);
  fx_sin_cos_rows(da, ds, dc, n);
  rotor_paths(hc, hs, n, horn_radius, horn_reflection, left, right, dist, paths.horn);
  rotor_paths(dc, ds, n, drum_radius, 0.0f, left, right, dist, paths.drum);
  paths.horn_paths = horn_reflection > 0.0f ? 4 : 2;
  paths.bass_age = dist * sample_rate / kSpeedOfSound;
}

// The lines take nothing back from their reads, so every push of the stretch can come first and
// every read after, each through a view of its line as that sample's push left it, unless a read
// reaches so far back that a later push of the stretch has overwritten its samples.
[[gnu::always_inline]] inline bool Rotary::reads_fit_ahead(uint32_t n, const StretchPaths& paths) const {
  const std::size_t ring = horn_line.size();
  if (!(ring == drum_line.size() && ring == bass_line.size() && ring > n + 8 && ring < (1u << 24))) return false;
  // Read j sees ages up to floor + 2 (cubic) or floor + 1 (linear) behind push j; the pushes after
  // it take the n - 1 - j oldest slots.
  const float limit = static_cast<float>(ring - n - 4);
  // Ages that are not below the limit (NaN among them), counted as bits the loops can OR in lanes.
  uint32_t misses = paths.bass_age < limit ? 0u : 1u;
  const int h_paths = paths.horn_paths == 4 ? 4 : 2;
  for (int p = 0; p < h_paths; ++p)
    for (uint32_t j = 0; j < n; ++j) misses |= paths.horn.age[p][j] < limit ? 0u : 1u;
  for (int p = 0; p < 2; ++p)
    for (uint32_t j = 0; j < n; ++j) misses |= paths.drum.age[p][j] < limit ? 0u : 1u;
  return misses == 0;
}

// The crossover runs as a loop of its own, the reads as loops without any recursion between them,
// then the directivity states step sample by sample.
[[gnu::always_inline]] inline void Rotary::run_ahead(const float* xl, const float* xr, float* yl, float* yr,
                                                    uint32_t n, const StretchPaths& paths, PathStates& st) {
  // The stretch's values as locals: the loops below call through kernel pointers, after which a
  // value read through `paths` would be read again; the path count keeps its range (2 or 4).
  const int h_paths = paths.horn_paths == 4 ? 4 : 2;
  const float bass_age = paths.bass_age;
  const std::size_t ring = horn_line.size();
  LineView hl = horn_line.view(), dl = drum_line.view(), bl = bass_line.view();
  const LineView h0 = hl, d0 = dl, b0 = bl;
  FeedLocals feeds(*this);
  float horn_in[kBlockMax], drum_in[kBlockMax], bass_in[kBlockMax];
  for (uint32_t j = 0; j < n; ++j) {
    const LineFeeds f = feeds.step(xl[j], xr[j]);
    horn_in[j] = f.horn;
    drum_in[j] = f.drum;
    bass_in[j] = f.bass;
  }
  feeds.store();
  hl.push_row(horn_in, n);
  dl.push_row(drum_in, n);
  bl.push_row(bass_in, n);
  horn_line.sync(hl);
  drum_line.sync(dl);
  bass_line.sync(bl);

  // What each path hears, per sample, through the views as that sample's push left them.
  // The horn's cubic weights for a whole row first (the same kernel level as its ages).
  alignas(64) float heard[7][kBlockMax];
  alignas(64) int32_t ci[kRowLen];
  alignas(64) float cw[4][kRowLen];
  for (int p = 0; p < h_paths; ++p) {
    cubic_read_rows(paths.horn.age[p], n, ring, ci, cw[0], cw[1], cw[2], cw[3]);
    LineView v = h0;
    for (uint32_t j = 0; j < n; ++j) {
      v.step();
      heard[p][j] = v.cubic_sum(static_cast<std::size_t>(ci[j]), cw[0][j], cw[1][j], cw[2][j], cw[3][j]);
    }
  }
  const LinearRowsFn linear_rows_fn =
      fx_kernel<LinearRowsFn>(linear_rows_plain, linear_rows_avx2, DRAVIK_AVX512_KERNEL(linear_rows_avx512));
  for (int p = 0; p < 2; ++p) {
    linear_rows_fn(paths.drum.age[p], n, static_cast<float>(ring - 1), static_cast<int32_t>(ring - 1), ci, cw[0]);
    LineView v = d0;
    for (uint32_t j = 0; j < n; ++j) {
      v.step();
      heard[4 + p][j] = v.linear_sum(static_cast<std::size_t>(ci[j]), cw[0][j]);
    }
  }
  {
    LineView v = b0;
    for (uint32_t j = 0; j < n; ++j) {
      v.step();
      heard[6][j] = v.read_linear(bass_age);
    }
  }
  const WetMix wet{horn_gain_, drum_gain_, paths.mix, h_paths == 4};
  for (uint32_t j = 0; j < n; ++j) {
    float hw[4] = {}, dw[2];
    for (int p = 0; p < h_paths; ++p)
      hw[p] = directivity(paths.horn, dir_steps_.data(), p, j, heard[p][j], st.horn[p]);
    for (int p = 0; p < 2; ++p)
      dw[p] = directivity(paths.drum, dir_steps_.data(), p, j, heard[4 + p][j], st.drum[p]);
    wet.out(j, hw, dw, heard[6][j], xl, xr, yl, yr);
  }
}

// Sample by sample: push, then the paths' line reads, directivity one-poles and weights
// (render_rotor's lanes, one at a time).
[[gnu::always_inline]] inline void Rotary::run_serial(const float* xl, const float* xr, float* yl, float* yr,
                                                     uint32_t n, const StretchPaths& paths, PathStates& st) {
  const int h_paths = paths.horn_paths == 4 ? 4 : 2;
  const float bass_age = paths.bass_age;
  const WetMix wet{horn_gain_, drum_gain_, paths.mix, h_paths == 4};
  for (uint32_t j = 0; j < n; ++j) {
    const LineFeeds f = line_feeds(xl[j], xr[j]);
    horn_line.push(f.horn);
    drum_line.push(f.drum);
    bass_line.push(f.bass);

    float hw[4] = {}, dw[2];
    for (int p = 0; p < h_paths; ++p)
      hw[p] = directivity(paths.horn, dir_steps_.data(), p, j,
                          horn_line.read_cubic(paths.horn.age[p][j]), st.horn[p]);
    for (int p = 0; p < 2; ++p)
      dw[p] = directivity(paths.drum, dir_steps_.data(), p, j,
                          drum_line.read_linear(paths.drum.age[p][j]), st.drum[p]);
    wet.out(j, hw, dw, bass_line.read_linear(bass_age), xl, xr, yl, yr);
  }
}

void Rotary::run_block(const float* xl, const float* xr, float* yl, float* yr, uint32_t n, const FxValues& values) {
  StretchPaths paths;
  stretch_paths(n, values, paths);
  PathStates st{{horn_state[0], horn_state[2], horn_state[1], horn_state[3]}, {drum_state[0], drum_state[2]}};
  if (reads_fit_ahead(n, paths))
    run_ahead(xl, xr, yl, yr, n, paths, st);
  else
    run_serial(xl, xr, yl, yr, n, paths, st);
  horn_state[0] = st.horn[0];
  horn_state[2] = st.horn[1];
  if (paths.horn_paths == 4) {
    horn_state[1] = st.horn[2];
    horn_state[3] = st.horn[3];
  }
  drum_state[0] = st.drum[0];
  drum_state[2] = st.drum[1];
  note_pushes(n);
}

void Rotary::note_pushes(uint32_t n) {
  horn_zeros_.after_pushes(horn_line, n);
  drum_zeros_.after_pushes(drum_line, n);
  bass_zeros_.after_pushes(bass_line, n);
}

bool Rotary::rests() const {
  // Zero lines read 0 on every path at any rotor angle; the crossover and horn filters and the
  // directivity states, all flushed to zero when tiny, then stay at 0. Without a reflection the
  // reflected paths' states are left as they are.
  const float filters[] = {xover_hi.ic1eq, xover_hi.ic2eq, xover_lo.ic1eq, xover_lo.ic2eq, xover_ap.ic1eq,
                           xover_ap.ic2eq, horn_lp.ic1eq,  horn_lp.ic2eq,  horn_peak_state[0], horn_peak_state[1],
                           horn_state[0],  horn_state[2],  drum_state[0],  drum_state[2]};
  const float reflected[] = {horn_state[1], horn_state[3]};
  return zero_values(filters, std::size(filters)) && (!(horn_reflection > 0.0f) || zero_values(reflected, 2)) &&
         horn_zeros_.whole(horn_line) && drum_zeros_.whole(drum_line) && bass_zeros_.whole(bass_line);
}

void Rotary::rest(uint32_t n, const FxValues& values) {
  const std::size_t speed_index = values.rotary_speed < 3 ? values.rotary_speed : 0;
  const bool brake = values.rotary_brake != 0;
  const double horn_target = kHornSpeed[speed_index], drum_target = kDrumSpeed[speed_index];
  // Sample by sample while a speed still moves; once both hold (their next step gives them back
  // unchanged) only the phases turn, by the same increments.
  uint32_t j = 0;
  for (; j < n && (next_speed(horn, horn_target, brake) != horn.speed ||
                   next_speed(drum, drum_target, brake) != drum.speed);
       ++j) {
    step_rotor(horn, horn_target, brake);
    step_rotor(drum, drum_target, brake);
  }
  // Between wraps a phase's additions go in strides of a binade at a time (add_within_binade).
  for (Rotor* rotor : {&horn, &drum}) {
    const double step = rotor->speed / static_cast<double>(sample_rate);
    uint32_t left = n - j;
    while (left > 0) {
      rotor->phase = add_within_binade(rotor->phase, step, left);
      if (left == 0) break;
      rotor->phase = turned(rotor->phase, step);
      --left;
    }
  }
}

}  // namespace dravik
