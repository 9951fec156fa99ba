#include "src/engine/exciter.hpp"

// The friction lanes' vectors only live inside always-inlined functions, so the ABI note about
// passing them by value without AVX does not apply (GCC gives it at the end of the file, hence for
// all of it).
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "src/dsp/fast_math.hpp"
#include "src/dsp/fast_tanh_lanes.hpp"
#include "src/dsp/vec_math.hpp"
#include "src/engine/random.hpp"
#include "src/engine/voice.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>  // declares GCC's AVX2 builtins (used only inside the AVX2 kernel)
#endif

namespace tolvar {

ExciterKind exciter_kind_from_index(int32_t index) {
  using dravik::Exciter;
  if (index < 0 || index > dravik::enum_index(Exciter::Noise)) return ExciterKind::Impulse;
  switch (static_cast<Exciter>(index)) {
    case Exciter::Mallet: return ExciterKind::Mallet;
    case Exciter::Pluck: return ExciterKind::Pluck;
    case Exciter::Bow: return ExciterKind::Bow;
    case Exciter::Scrape: return ExciterKind::Scrape;
    case Exciter::Reed: return ExciterKind::Reed;
    case Exciter::Air: return ExciterKind::Air;
    case Exciter::Noise: return ExciterKind::Noise;
    case Exciter::Impulse: break;
  }
  return ExciterKind::Impulse;
}

void exciter_setup(ExciterState& s, ExciterKind kind, float hardness, float velocity, float vel_hardness,
                   float sample_rate) {
  const float h = std::clamp(hardness, 0.0f, 1.0f);
  const float vh = std::clamp(vel_hardness, 0.0f, 1.0f);
  const float r = dravik::kReferenceRate / sample_rate;
  // Softer notes get a longer, softer pulse of the same area.
  const float p = std::pow(std::fmax(velocity, 0.05f) / 0.8f, -0.8f * vh);

  switch (kind) {
    case ExciterKind::Impulse: {
      const float n = std::floor(std::fmax((1.0f - h) * 16.0f + 1.0f, 1.0f));
      const float b = p * n * (sample_rate / dravik::kReferenceRate);
      const float whole = std::floor(b);
      s.impulse_length = dravik::saturating_cast<uint32_t>(whole);
      s.impulse_frac = b - whole;
      s.impulse_tau = b / 2.0f;
      // Scale so the pulse's area matches the reference pulse of N samples at 44100 Hz.
      const float l = static_cast<float>(s.impulse_length);
      const float s1 = (1.0f - std::exp(-2.0f)) / (1.0f - std::exp(-2.0f / n));
      const float s2 =
          (1.0f - std::exp(-2.0f * l / b)) / (1.0f - std::exp(-2.0f / b)) + s.impulse_frac * std::exp(-2.0f * l / b);
      s.impulse_amp = 4.0f * s1 / s2;
      const float up = sample_rate / dravik::kReferenceRate;
      s.impulse_edge = up > 1.0f ? (up * up - 1.0f) / 24.0f : 0.0f;
      s.edge_prev1 = 0.0f;
      s.edge_prev2 = 0.0f;
      uint32_t len = s.impulse_length;
      const uint32_t extra = (s.impulse_edge > 0.0f ? 2u : 0u) + (s.impulse_frac > 0.0f ? 1u : 0u);
      len = len > kEndlessExciter - extra ? kEndlessExciter : len + extra;
      s.remaining = len;
      s.total = len;
      break;
    }
    case ExciterKind::Noise: {
      const uint32_t len = dravik::saturating_cast<uint32_t>((h * 49.0f + 1.0f) * 0.001f * sample_rate);
      s.remaining = std::max<uint32_t>(1, len);
      s.total = s.remaining;
      s.noise_gain = 0.5f * std::sqrt(r);
      break;
    }
    case ExciterKind::Air:
      s.remaining = kEndlessExciter;
      s.total = kEndlessExciter;
      s.air_rate = std::fmin(r, 1.0f);
      break;
    default:
      s.remaining = 0;
      s.total = 0;
      break;
  }
}

ColourTilt make_colour_tilt(float colour, float coef) {
  ColourTilt t;
  t.coef = coef;
  t.colour = std::clamp(colour, -1.0f, 1.0f);
  t.gain = std::pow(10.0f, 0.45f * t.colour);
  return t;
}

namespace {

// fmax / fmin against a constant bound, as plain comparisons (the library calls are not inlined
// without fast-math); a NaN x gives the bound, as fmax and fmin do.
template <typename T>
inline T at_least(T x, T bound) { return x > bound ? x : bound; }
template <typename T>
inline T at_most(T x, T bound) { return x < bound ? x : bound; }

inline float apply_tilt(ExciterState& s, float e, const ColourTilt& tilt) {
  float st = std::isfinite(s.tint_state) ? s.tint_state : 0.0f;
  st += (e - st) * tilt.coef;
  s.tint_state = st;
  if (tilt.colour != 0.0f) e = (e - st) * tilt.gain + st / tilt.gain;
  return e;
}

}  // namespace

float generator_sample(ExciterState& s, ExciterKind kind, float hardness, const ColourTilt& tilt,
                       bool air_running) {
  float e = 0.0f;
  switch (kind) {
    case ExciterKind::Impulse: {
      if (s.remaining == 0) break;
      const uint32_t before = s.remaining;
      s.remaining = before - 1;
      const uint32_t n = s.total - before;
      const uint32_t pulse = s.impulse_length + (s.impulse_frac > 0.0f ? 1u : 0u);
      if (n < pulse) {
        e = s.impulse_amp * std::exp(-static_cast<float>(n) / s.impulse_tau);
        if (n == s.impulse_length) e *= s.impulse_frac;
        e = apply_tilt(s, e, tilt);
      }
      const float k = s.impulse_edge;
      if (k != 0.0f) {
        // Short symmetric FIR that restores the top of the pulse's spectrum at high rates.
        const float in = e;
        e = (2.0f * k + 1.0f) * s.edge_prev1 - k * (s.edge_prev2 + in);
        s.edge_prev2 = s.edge_prev1;
        s.edge_prev1 = in;
      }
      break;
    }
    case ExciterKind::Noise: {
      if (s.remaining == 0) break;
      s.remaining -= 1;
      const float t = static_cast<float>(s.remaining) / static_cast<float>(std::max<uint32_t>(s.total, 1));
      const float window = at_least(4.0f * (1.0f - t) * t, 0.0f);
      s.noise_seed = xorshift32(s.noise_seed);
      e = xorshift_signed_unit(s.noise_seed) * s.noise_gain * window;
      e = apply_tilt(s, e, tilt);
      break;
    }
    case ExciterKind::Air: {
      if (!air_running) break;
      if (s.air_phase >= 1.0f) {
        // Voss-McCartney pink noise: row r changes every 2^r updates.
        s.air_phase -= 1.0f;
        s.pink_counter += 1;
        const int row = std::countr_zero(s.pink_counter | 16u);
        s.noise_seed = xorshift32(s.noise_seed);
        s.pink_rows[static_cast<std::size_t>(row)] = xorshift_signed_unit(s.noise_seed);
        float sum = 0.0f;
        for (float v : s.pink_rows) sum += v;
        s.air_held = 0.2f * sum;
      }
      e = s.air_held * (1.6f + 3.8f * std::clamp(hardness, 0.0f, 1.0f));
      s.air_phase += s.air_rate;
      e = apply_tilt(s, e, tilt);
      break;
    }
    default:
      break;
  }
  return e;
}

// The friction coefficient's fall with the sliding speed's magnitude av, from 0.8 at rest toward
// 0.35; a float or a vector of floats, with the same operations.
namespace {
template <typename T>
[[gnu::always_inline]] inline T friction_fall(const T& av) {
  return 0.35f + 0.45000002f / (1.0f + av / 0.1f);
}
}  // namespace

float friction_curve(float v) {
  return fast_tanh(v / 0.01f) * friction_fall(std::fabs(v));
}

float reed_flow(float v, float opening) {
  if (v < 0.0f) return -opening * std::sqrt(-v);
  if (v < 1.0f) return opening * (1.0f - v) * std::sqrt(v);
  return 0.0f;
}

namespace {

// The mallet's contact time: 30 ms at Hardness 0 down to 0.5 ms at Hardness 1, geometrically.
constexpr float kMalletSoftContactMs = 30.0f;
constexpr float kMalletHardContactMs = 0.5f;
static_assert(kMalletHardContactMs / kMalletSoftContactMs == 1.0f / 60.0f);
// The Hertz exponent: 1 (a linear spring) plus 2.5 per unit of Velocity -> Hardness, at most 4.
constexpr double kMalletExponentPerVelHardness = 2.5;
constexpr double kMalletMaxExponent = 4.0;
// Floors that keep the mass ratio finite: the Mallet Mass and the modes' contact mobility.
constexpr double kMalletMinMass = 0.001;
constexpr double kMinContactMobility = 0.000001;
// The model's own scale factors, stated without a derivation: the arrival speed 18 / (1.7 m) of a
// mass m, the speed the compression is sized for (0.8 of it), the maximum compression as a third
// of that speed kept up over the contact time, and the contact damping 0.45 / that speed.
constexpr double kMalletArrivalSpeed = 18.0;
constexpr double kMalletMassScale = 1.7;
constexpr double kMalletSizingSpeed = 0.8;
constexpr double kMalletCompressionShare = 3.0;
constexpr double kMalletDamping = 0.45000000000000007;
// The flam's second hit arrives at 60 % of the first one's speed; a hit lasts at most 0.25 s.
constexpr double kFlamSpeedRatio = 0.6;
constexpr double kMalletMaxHitSeconds = 0.25;
constexpr double kSecondsPerMs = 0.001;
constexpr float kSecondsPerMsF = static_cast<float>(kSecondsPerMs);
static_assert(kSecondsPerMsF == 0.001f);

// A mallet hit set up: a mass arriving at speed a * w whose Hertz contact compresses
// by at most delta_max over about the target contact time.
void mallet_hit(Voice& v, const ExciterValues& values, double a) {
  const float tc = kMalletSoftContactMs * std::pow(kMalletHardContactMs / kMalletSoftContactMs, values.hardness);
  const double vh = static_cast<double>(values.vel_hardness);
  const double alpha = std::clamp(1.0 + kMalletExponentPerVelHardness * vh, 1.0, kMalletMaxExponent);
  const double m = std::fmax(static_cast<double>(values.mallet_mass), kMalletMinMass) /
                   std::fmax(static_cast<double>(v.contact_mobility), kMinContactMobility);
  const double w = kMalletArrivalSpeed / (kMalletMassScale * m);
  const double f = kMalletSizingSpeed * w;
  const double delta_max = static_cast<double>(tc) * kSecondsPerMs * f / kMalletCompressionShare;
  MalletState& ms = v.mallet;
  ms.stiffness = m * (1.0 + alpha) * f * f / (2.0 * std::pow(delta_max, 1.0 + alpha));
  ms.damping = kMalletDamping / f;
  ms.position = 0.0;
  ms.velocity = a * w;
  ms.mass = m;
  ms.exponent = alpha;
  ms.samples = 0;
  ms.in_contact = false;
  ms.done = a <= 0.0;
  v.contact_pending = false;
}

float mallet_force(Voice& v, const ExciterValues& values, float amp, float sample_rate) {
  const double a = static_cast<double>(amp);
  if (v.contact_pending) {
    mallet_hit(v, values, a);
    v.flam_countdown = dravik::saturating_cast<uint32_t>(values.mallet_flam * kSecondsPerMsF * sample_rate);
  } else if (v.flam_countdown > 0) {
    v.flam_countdown -= 1;
    if (v.flam_countdown == 0) mallet_hit(v, values, kFlamSpeedRatio * a);  // the flam's second, softer hit
  }
  MalletState& ms = v.mallet;
  if (ms.done) return 0.0f;
  const double d = 1.0 / static_cast<double>(sample_rate);
  const double y = static_cast<double>(v.contact_displacement);
  const double u = static_cast<double>(v.contact_velocity);
  const double delta = ms.position - y;
  double force = 0.0;
  if (delta > 0.0) {
    ms.in_contact = true;
    force = at_least(ms.stiffness * std::pow(delta, ms.exponent) * (1.0 + ms.damping * (ms.velocity - u)), 0.0);
  }
  ms.velocity -= force * d / ms.mass;
  ms.position += ms.velocity * d;
  if (ms.samples < UINT32_MAX) ms.samples += 1;
  const bool left_surface = delta <= 0.0 && ms.in_contact && u > ms.velocity;
  if (left_surface || static_cast<double>(ms.samples) * d > kMalletMaxHitSeconds) ms.done = true;
  return static_cast<float>(force * d);
}

float pluck_force(Voice& v, float amp, float hardness, float sample_rate) {
  PluckState& ps = v.pluck;
  const float d = 1.0f / sample_rate;
  if (v.contact_pending) {
    const float c = v.contact_compliance;
    ps.stiffness = std::fmax(0.3f * std::pow(99.999992f, hardness), 0.001f) / std::fmax(c, 1e-12f);
    ps.break_force = 25000.0f * amp;
    const float tp = std::fmax(0.03f * std::pow(0.13333334f, hardness), 0.0001f);
    ps.slope = (1.0f / ps.stiffness + c) * ps.break_force / tp;
    ps.release_time = std::fmax(0.003f * std::pow(0.033333331f, hardness), 0.00001f);
    ps.position = 0.0f;
    ps.peak = 0.0f;
    ps.release_clock = 0.0f;
    ps.released = false;
    ps.done = ps.break_force <= 0.0f;
    v.contact_pending = false;
  }
  if (ps.done) return 0.0f;
  if (ps.released) {
    ps.release_clock += d;
    if (ps.release_clock >= ps.release_time) {
      ps.done = true;
      return 0.0f;
    }
    return d * ps.peak * (1.0f + std::cos(std::numbers::pi_v<float> * ps.release_clock / ps.release_time)) / 2.0f;
  }
  ps.position += ps.slope * d;
  const float force = at_least((ps.position - v.contact_displacement) * ps.stiffness, 0.0f);
  if (force >= ps.break_force) {
    ps.released = true;
    ps.peak = force;
  }
  return force * d;
}

// The contact envelope of the sustained models: a linear ramp toward the gate by `step` per sample
// (the sample period over the ramp's time).
inline float envelope_step(float level, bool gate, float step) {
  return std::clamp(gate ? level + step : level - step, 0.0f, 1.0f);
}

// 2 pi * 440 * 2^((note - 69) / 12) for every note byte, worked out once when the library loads.
const std::array<float, 256> kNoteOmega = [] {
  std::array<float, 256> t{};
  for (std::size_t n = 0; n < t.size(); ++n)
    t[n] = 2.0f * std::numbers::pi_v<float> * 440.0f * std::exp2((static_cast<float>(n) - 69.0f) / 12.0f);
  return t;
}();

// How firmly a bow of force scale fs presses for the resonator under it: the friction's excess at
// rest over its sliding value (0.45) against the bow's speed (0.5) times the impedance of the
// fundamental, C * omega. Above about 1 the bow holds the modes through most of each period and
// drags the note flat (by a semitone and more near 5), so the force is eased toward kFirmBow.
constexpr float kFirmBow = 0.5f;

float eased_friction_scale(const Voice& v, float fs) {
  const float firmness = 0.9f * fs * v.contact_compliance * kNoteOmega[v.note];
  return fs / (1.0f + firmness / kFirmBow);
}

// Force scale before easing and roughness of the friction models at Hardness hd.
struct FrictionKind {
  float scale;
  float roughness;  // 0: no roughness noise (Bow)
};

inline FrictionKind bow_friction(float hd) { return {4000.0f * std::pow(10.0f, 2.0f * (hd - 0.5f)), 0.0f}; }
inline FrictionKind scrape_friction(float hd) { return {2000.0f, 1.3f * hd + 0.2f}; }

// One sample's friction equation: phi(x) h gd + x - centre = 0 inside centre +- width, whose
// solution x gives the force dh phi(x).
struct FrictionStep {
  float h;
  float gd;
  float centre;
  float width;
  float dh;
};

// The friction envelope's ramp time in seconds.
constexpr float kFrictionRamp = 0.03f;

// The sample's envelope and roughness steps and its equation, the envelope moving by `ramp` (the
// sample period d over kFrictionRamp). False when the envelope is closed: the force is 0 and the
// solution is reset.
bool friction_step(Voice& v, const FrictionKind& kind, float amp, float d, float ramp, FrictionStep& out) {
  const float fs = eased_friction_scale(v, kind.scale);
  const float g = kind.roughness;
  v.friction_level = envelope_step(v.friction_level, v.gate, ramp);
  const float e = v.friction_level;
  if (e <= 0.0f) {
    v.friction_solution = 0.0f;
    return false;
  }
  const float vb = 0.5f * amp * e;
  float h = fs * amp * e;
  if (g > 0.0f) {
    v.scrape_seed = xorshift32(v.scrape_seed);
    const float n = xorshift_signed_unit(v.scrape_seed);
    const float a = at_most(9424.778f * d, 1.0f);
    // Low-passed noise near 1500 Hz whose level is the one it has at 44100 Hz.
    v.scrape_noise += (std::sqrt((2.0f - a) * 0.2137138f / (1.7862862f * a)) * n - v.scrape_noise) * a;
    h *= at_least(1.0f + 3.0f * g * v.scrape_noise, 0.0f);
  }
  // The sliding speed is taken against the contact's mean velocity over the sample.
  out.h = h;
  out.gd = 0.5f * v.contact_mobility * d;
  out.centre = vb - v.contact_velocity;
  out.width = 0.8f * h * out.gd + 0.001f;
  out.dh = d * h;
  return true;
}

float friction_force(Voice& v, const ExciterValues& values, float amp, float sample_rate, bool scrape) {
  const float d = 1.0f / sample_rate;
  const FrictionKind kind = scrape ? scrape_friction(values.hardness) : bow_friction(values.hardness);
  FrictionStep s;
  if (!friction_step(v, kind, amp, d, d / kFrictionRamp, s)) return 0.0f;
  const float h = s.h;
  const float gd = s.gd;
  const float sol =
      bracketed_newton([h, gd](float x) { return friction_curve(x) * h * gd; }, s.centre, s.width, v.friction_solution);
  v.friction_solution = sol;
  return s.dh * friction_curve(sol);
}

float reed_force(Voice& v, const ExciterValues& values, float amp, float sample_rate) {
  const float d = 1.0f / sample_rate;
  v.reed_level = envelope_step(v.reed_level, v.gate, d / 0.02f);
  const float e = v.reed_level;
  if (e <= 0.0f) {
    v.reed_solution = 0.0f;
    return 0.0f;
  }
  const float dp = 0.625f * amp * e - v.contact_velocity;
  const float o = 0.15f + 0.85f * values.hardness;
  const float z = v.contact_mobility * d * 1200.0f;
  const float width = (std::fabs(dp) + 2.0f) * o * z + 0.001f;
  const float sol = bracketed_newton([o, z](float x) { return reed_flow(x, o) * z; }, dp, width, v.reed_solution);
  v.reed_solution = sol;
  return d * 1200.0f * reed_flow(sol, o);
}

}  // namespace

float exciter_force(Voice& voice, const ExciterValues& values, float level, float sample_rate) {
  const float amp = level * voice.strike_gain;
  switch (voice.exciter_kind) {
    case ExciterKind::Mallet: return mallet_force(voice, values, amp, sample_rate);
    case ExciterKind::Pluck: return pluck_force(voice, amp, values.hardness, sample_rate);
    case ExciterKind::Reed: return reed_force(voice, values, amp, sample_rate);
    case ExciterKind::Scrape: return friction_force(voice, values, amp, sample_rate, true);
    default: return friction_force(voice, values, amp, sample_rate, false);
  }
}

namespace {

// The friction equations of one friction_forces call, lane i = voice i.
struct FrictionLanes {
  alignas(64) std::array<float, kFrictionLanes> h;
  alignas(64) std::array<float, kFrictionLanes> gd;
  alignas(64) std::array<float, kFrictionLanes> centre;
  alignas(64) std::array<float, kFrictionLanes> width;
  alignas(64) std::array<float, kFrictionLanes> dh;
  alignas(64) std::array<float, kFrictionLanes> x;     // in: the start; out: the solution
  alignas(64) std::array<float, kFrictionLanes> force;  // out
  alignas(64) std::array<int32_t, kFrictionLanes> open;  // -1: the lane has an equation, 0: none
};

// Whether any lane of a mask is set; the halves are or-ed together inside the registers.
template <typename M>
[[gnu::always_inline]] inline bool any_lane(const M& m) {
  typedef uint64_t U2 __attribute__((vector_size(16)));
  typedef uint64_t U4 __attribute__((vector_size(32)));
  typedef uint64_t U8 __attribute__((vector_size(64)));
  static_assert(sizeof(M) == 16 || sizeof(M) == 32 || sizeof(M) == 64);
  U2 w;
  if constexpr (sizeof(M) == 16) {
    w = __builtin_bit_cast(U2, m);
  } else if constexpr (sizeof(M) == 32) {
    const U4 x = __builtin_bit_cast(U4, m);
    w = __builtin_shufflevector(x, x, 0, 1) | __builtin_shufflevector(x, x, 2, 3);
  } else {
    const U8 x = __builtin_bit_cast(U8, m);
    const U4 y = __builtin_shufflevector(x, x, 0, 1, 2, 3) | __builtin_shufflevector(x, x, 4, 5, 6, 7);
    w = __builtin_shufflevector(y, y, 0, 1) | __builtin_shufflevector(y, y, 2, 3);
  }
  return (w[0] | w[1]) != 0;
}

// How many lanes of the masks are set (each lane is 0 or all ones), summed inside the registers.
template <std::size_t kV, typename M>
[[gnu::always_inline]] inline int lanes_set(const M (&m)[kV]) {
  typedef int32_t I4 __attribute__((vector_size(16)));
  typedef int32_t I8 __attribute__((vector_size(32)));
  typedef int32_t I16 __attribute__((vector_size(64)));
  static_assert(sizeof(M) == 16 || sizeof(M) == 32 || sizeof(M) == 64);
  M sum = m[0];
  for (std::size_t j = 1; j < kV; ++j) sum += m[j];
  I4 w;
  if constexpr (sizeof(M) == 16) {
    w = __builtin_bit_cast(I4, sum);
  } else if constexpr (sizeof(M) == 32) {
    const I8 x = __builtin_bit_cast(I8, sum);
    w = __builtin_shufflevector(x, x, 0, 1, 2, 3) + __builtin_shufflevector(x, x, 4, 5, 6, 7);
  } else {
    const I16 x = __builtin_bit_cast(I16, sum);
    const I8 y = __builtin_shufflevector(x, x, 0, 1, 2, 3, 4, 5, 6, 7) +
                 __builtin_shufflevector(x, x, 8, 9, 10, 11, 12, 13, 14, 15);
    w = __builtin_shufflevector(y, y, 0, 1, 2, 3) + __builtin_shufflevector(y, y, 4, 5, 6, 7);
  }
  w += __builtin_shufflevector(w, w, 2, 3, 0, 1);
  w += __builtin_shufflevector(w, w, 1, 0, 3, 2);
  return -w[0];
}

// The rest of one lane's search, alone, from a check at x (iteration iter) that left residual q:
// the scalar search's operations from there on. Returns the solution; curve: its curve value.
inline float finish_alone(float x, float lo, float hi, float q, float h, float gd, float centre, int iter,
                          float& curve) {
  const auto term = [h, gd](float v) { return friction_curve(v) * h * gd; };
  for (;;) {
    x = bracketed_newton_step(term, x, q, lo, hi);
    curve = friction_curve(x);
    if (++iter == 16) return x;
    q = curve * h * gd + x - centre;
    if (q < 1e-7f && q > -1e-7f) return x;
  }
}

// fast_tanh of the lanes in `need` (the others are left unspecified): only the branches the needed
// lanes take. From 10 up in magnitude (the friction curve's fast sliding) fast_tanh is exactly +-1,
// so lanes there need neither branch.
template <typename F, typename D, typename M>
[[gnu::always_inline]] inline F fast_tanh_needed(const F& x, const M& need) {
  using FU = typename fast_tanh_detail::UnsignedOf<F>::type;
  const F ax = __builtin_bit_cast(F, __builtin_bit_cast(FU, x) & 0x7fffffffu);
  const M small = ax < 0.75f;
  const M saturated = ax >= 10.0f;  // a NaN is neither and takes the large branch, as in fast_tanh
  const bool s = any_lane(need & small);
  const bool l = any_lane(need & ~small & ~saturated);
  if (!l) {
    const F one = __builtin_bit_cast(F, (__builtin_bit_cast(FU, x) & 0x80000000u) | 0x3f800000u);  // +-1
    return s ? (small ? fast_tanh_small_lanes<F, D>(x) : one) : one;
  }
  if (!s) return fast_tanh_large_lanes<F, D>(x);
  return small ? fast_tanh_small_lanes<F, D>(x) : fast_tanh_large_lanes<F, D>(x);
}

// friction_curve of the lanes in `need` (the others are left unspecified): the same operations in
// the same order.
template <typename F, typename D, typename M>
[[gnu::always_inline]] inline F friction_curve_lanes(const F& v, const M& need) {
  using FU = typename fast_tanh_detail::UnsignedOf<F>::type;
  const F av = __builtin_bit_cast(F, __builtin_bit_cast(FU, v) & 0x7fffffffu);
  return fast_tanh_needed<F, D>(v / 0.01f, need) * friction_fall(av);
}

typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));

// With GCC, 8-lane vectors pack the lanes that need a tanh branch (about a third of them; most
// lanes slide fast enough to saturate) into as few 4-double registers as they fill, through
// variable lane shuffles. Clang has no variable shuffle of generic vectors: it keeps the branches
// over whole vectors.
#if defined(__GNUC__) && !defined(__clang__)
#define TOLVAR_PACKED_TANH 1

// For each 8-bit lane mask: the set lanes in order (compress) and, for each lane, how many set
// lanes come before it (expand).
struct LanePacking {
  std::array<std::array<uint8_t, 8>, 256> compress{};
  std::array<std::array<uint8_t, 8>, 256> expand{};
};
constexpr LanePacking kLanePacking = [] {
  LanePacking p;
  for (unsigned m = 0; m < 256; ++m) {
    uint8_t k = 0;
    for (unsigned i = 0; i < 8; ++i) {
      p.expand[m][i] = k;
      if ((m >> i) & 1u) p.compress[m][k++] = static_cast<uint8_t>(i);
    }
  }
  return p;
}();

[[gnu::always_inline]] inline I8 lane_indices(const std::array<uint8_t, 8>& row) {
  typedef char C16 __attribute__((vector_size(16)));
  typedef int64_t L2 __attribute__((vector_size(16)));
  int64_t b;
  std::memcpy(&b, row.data(), sizeof b);
  return __builtin_ia32_pmovzxbd256(__builtin_bit_cast(C16, L2{b, 0}));
}

// The lanes of a mask (all ones or zero each) as bits.
[[gnu::always_inline]] inline unsigned lane_bits(const I8& m) {
  return static_cast<unsigned>(__builtin_ia32_movmskps256(__builtin_bit_cast(F8, m)));
}

// One tanh branch over the k lanes of a packed in p[0] and p[1] (lanes 0-7, 8-15), four at a time.
template <typename Branch>
[[gnu::always_inline]] inline void packed_branch(const F8 (&p)[2], unsigned k, F8 (&r)[2], Branch branch) {
  const F4 q0 = branch(__builtin_shufflevector(p[0], p[0], 0, 1, 2, 3));
  const F4 q1 = k > 4 ? branch(__builtin_shufflevector(p[0], p[0], 4, 5, 6, 7)) : F4{};
  r[0] = __builtin_shufflevector(q0, q1, 0, 1, 2, 3, 4, 5, 6, 7);
  if (k > 8) {
    const F4 q2 = branch(__builtin_shufflevector(p[1], p[1], 0, 1, 2, 3));
    const F4 q3 = k > 12 ? branch(__builtin_shufflevector(p[1], p[1], 4, 5, 6, 7)) : F4{};
    r[1] = __builtin_shufflevector(q2, q3, 0, 1, 2, 3, 4, 5, 6, 7);
  } else {
    r[1] = F8{};
  }
}

// Four floats widened to doubles in one instruction (exactly, as any conversion).
[[gnu::always_inline]] inline vmath::V4d widen(const F4& v) { return __builtin_ia32_cvtps2pd256(v); }

// The lanes of a[j] set in bits[j], packed: lanes 0-7 in p[0], 8-15 in p[1]. Returns how many.
template <std::size_t kV>
[[gnu::always_inline]] inline unsigned pack_lanes(const F8 (&a)[kV], const unsigned (&bits)[kV], F8 (&p)[2]) {
  static_assert(kV == 1 || kV == 2);
  p[0] = __builtin_shuffle(a[0], lane_indices(kLanePacking.compress[bits[0]]));
  const auto k0 = static_cast<unsigned>(__builtin_popcount(bits[0]));
  if constexpr (kV == 1) {
    p[1] = F8{};
    return k0;
  } else {
    const I8 iota = {0, 1, 2, 3, 4, 5, 6, 7};
    const F8 c1 = __builtin_shuffle(a[1], lane_indices(kLanePacking.compress[bits[1]]));
    // The second vector's lanes follow the first's: rotated up by k0.
    const F8 rot = __builtin_shuffle(c1, (iota - static_cast<int32_t>(k0)) & 7);
    p[0] = iota < static_cast<int32_t>(k0) ? p[0] : rot;
    p[1] = rot;
    return k0 + static_cast<unsigned>(__builtin_popcount(bits[1]));
  }
}

// The packed results r back in the lanes of out[j] set in bits[j] (the others unspecified).
template <std::size_t kV>
[[gnu::always_inline]] inline void unpack_lanes(const F8 (&r)[2], unsigned k, const unsigned (&bits)[kV],
                                                F8 (&out)[kV]) {
  out[0] = __builtin_shuffle(r[0], lane_indices(kLanePacking.expand[bits[0]]));
  if constexpr (kV == 2) {
    const I8 at = lane_indices(kLanePacking.expand[bits[1]]) + __builtin_popcount(bits[0]);
    out[1] = k > 8 ? __builtin_shuffle(r[0], r[1], at) : __builtin_shuffle(r[0], at);
  }
}

// fast_tanh of the lanes of x[j] in need[j] (the others unspecified), each branch computed over
// the packed lanes that take it: per lane the operations of fast_tanh_needed.
template <std::size_t kV>
[[gnu::always_inline]] inline void fast_tanh_packed(const F8 (&x)[kV], const I8 (&need)[kV], F8 (&out)[kV]) {
  typedef uint32_t U8 __attribute__((vector_size(32)));
  F8 ax[kV];
  I8 small[kV], saturated[kV];
  unsigned small_bits[kV], large_bits[kV];
  unsigned any_small = 0, any_large = 0;
  for (std::size_t j = 0; j < kV; ++j) {
    ax[j] = __builtin_bit_cast(F8, __builtin_bit_cast(U8, x[j]) & 0x7fffffffu);
    small[j] = ax[j] < 0.75f;
    saturated[j] = ax[j] >= 10.0f;  // a NaN is neither and takes the large branch, as in fast_tanh
    small_bits[j] = lane_bits(need[j] & small[j]);
    // Below 10 in magnitude (or NaN), so fast_tanh's clamp at 10 leaves these lanes as they are.
    large_bits[j] = lane_bits(need[j] & ~small[j] & ~saturated[j]);
    any_small |= small_bits[j];
    any_large |= large_bits[j];
  }
  F8 small_out[kV] = {}, large_out[kV] = {};
  if (any_small != 0) {
    F8 p[2], r[2];
    const unsigned k = pack_lanes(x, small_bits, p);
    packed_branch(p, k, r, [](const F4& v) {
      return __builtin_convertvector(fast_math_detail::tanh_small(widen(v)), F4);
    });
    unpack_lanes(r, k, small_bits, small_out);
  }
  if (any_large != 0) {
    F8 p[2], r[2];
    const unsigned k = pack_lanes(ax, large_bits, p);
    packed_branch(p, k, r, [](const F4& a) {
      const vmath::V4d t = fast_math_detail::expm1_short(-2.0 * widen(a));
      return __builtin_convertvector(-t / (t + 2.0), F4);
    });
    unpack_lanes(r, k, large_bits, large_out);
  }
  for (std::size_t j = 0; j < kV; ++j) {
    const U8 sign = __builtin_bit_cast(U8, x[j]) & 0x80000000u;
    const F8 one = __builtin_bit_cast(F8, sign | 0x3f800000u);  // +-1
    const F8 large = __builtin_bit_cast(F8, (__builtin_bit_cast(U8, large_out[j]) & 0x7fffffffu) | sign);
    out[j] = small[j] ? small_out[j] : (saturated[j] ? one : large);
  }
}
#else
#define TOLVAR_PACKED_TANH 0
#endif

// friction_curve_lanes of kV vectors at once.
template <typename F, typename D, std::size_t kV, typename M>
[[gnu::always_inline]] inline void friction_curves_lanes(const F (&v)[kV], const M (&need)[kV], F (&out)[kV]) {
#if TOLVAR_PACKED_TANH
  if constexpr (sizeof(F) == sizeof(F8)) {
    F8 scaled[kV];
    for (std::size_t j = 0; j < kV; ++j) scaled[j] = v[j] / 0.01f;
    fast_tanh_packed(scaled, need, out);
    typedef uint32_t U8 __attribute__((vector_size(32)));
    for (std::size_t j = 0; j < kV; ++j) {
      const F8 av = __builtin_bit_cast(F8, __builtin_bit_cast(U8, v[j]) & 0x7fffffffu);
      out[j] = out[j] * friction_fall(av);
    }
    return;
  }
#endif
  for (std::size_t j = 0; j < kV; ++j) out[j] = friction_curve_lanes<F, D>(v[j], need[j]);
}

// bracketed_newton of the lanes [i, i + kV N) in kV vectors of N floats (F) and N doubles (D),
// side by side so that their dependency chains overlap: each lane goes through the scalar search's
// operations in the same order and stops where the scalar search stops (converged, or after 16
// iterations). The vectors iterate while more than two of their lanes go on; those last lanes
// finish alone. Then the force of every lane at its solution, from the curve value of the lane's
// last check where the search stopped there.
template <typename F, typename D, std::size_t kV>
[[gnu::always_inline]] inline void solve_friction_group(FrictionLanes& l, std::size_t i) {
  using M = decltype(F{} < F{});
  constexpr std::size_t kN = sizeof(F) / sizeof(float);
  F h[kV], gd[kV], centre[kV], lo[kV], hi[kV], x[kV], curve[kV];
  M finite[kV], going[kV];
  for (std::size_t j = 0; j < kV; ++j) {
    const std::size_t at = i + j * kN;
    h[j] = vmath::load_as<F>(&l.h[at]);
    gd[j] = vmath::load_as<F>(&l.gd[at]);
    centre[j] = vmath::load_as<F>(&l.centre[at]);
    const F width = vmath::load_as<F>(&l.width[at]);
    lo[j] = centre[j] - width;
    hi[j] = centre[j] + width;
    // A bracket that is not finite (an input not a number) gives 0.
    finite[j] = (lo[j] - lo[j] == 0.0f) & (hi[j] - hi[j] == 0.0f);
    going[j] = vmath::load_as<M>(&l.open[at]) & finite[j];
    const F start = vmath::load_as<F>(&l.x[at]);
    x[j] = start > lo[j] ? start : lo[j];
    x[j] = x[j] < hi[j] ? x[j] : hi[j];
    curve[j] = F{};  // at x, from the last check
  }
  struct Alone {
    std::size_t lane;
    float x;
    float curve;
  };
  Alone alone[2];  // the lanes that finished alone
  std::size_t n_alone = 0;
  for (int iter = 0; iter < 16; ++iter) {
    F q[kV], now[kV];
    friction_curves_lanes<F, D>(x, going, now);
    for (std::size_t j = 0; j < kV; ++j) {
      curve[j] = going[j] ? now[j] : curve[j];
      q[j] = now[j] * h[j] * gd[j] + x[j] - centre[j];
      going[j] &= ~((q[j] < 1e-7f) & (q[j] > -1e-7f));
    }
    const int left = lanes_set(going);
    if (left == 0) break;
    if (left <= 2) {
      // The last lanes going finish alone: a vector step costs many lanes' work.
      for (std::size_t j = 0; j < kV; ++j) {
        for (std::size_t k = 0; k < kN; ++k) {
          if (going[j][k] == 0) continue;
          Alone& a = alone[n_alone++];
          a.lane = i + j * kN + k;
          a.x = finish_alone(x[j][k], lo[j][k], hi[j][k], q[j][k], h[j][k], gd[j][k], centre[j][k], iter, a.curve);
        }
        going[j] = M{};
      }
      break;
    }
    F xu[kV], xd[kV], cu[kV], cd[kV];
    for (std::size_t j = 0; j < kV; ++j) {
      xu[j] = x[j] + 0.0001f;
      xd[j] = x[j] - 0.0001f;
    }
    friction_curves_lanes<F, D>(xu, going, cu);
    friction_curves_lanes<F, D>(xd, going, cd);
    for (std::size_t j = 0; j < kV; ++j) {
      const M below = q[j] < 0.0f;
      lo[j] = (going[j] & below) ? x[j] : lo[j];
      hi[j] = (going[j] & ~below) ? x[j] : hi[j];
      const F up = cu[j] * h[j] * gd[j];
      const F down = cd[j] * h[j] * gd[j];
      const F slope = 1.0f + (up - down) / 0.0002f;
      const F t = x[j] - q[j] / slope;
      const F next = ((slope > 0.0f) & (lo[j] < t) & (t < hi[j])) ? t : (lo[j] + hi[j]) * 0.5f;
      x[j] = going[j] ? next : x[j];
    }
  }
  for (std::size_t j = 0; j < kV; ++j) {
    const std::size_t at = i + j * kN;
    x[j] = finite[j] ? x[j] : F{};
    // Lanes that ran out of iterations moved on after their last check; a bracket that was not
    // finite solves to 0.
    const M moved = going[j] | ~finite[j];
    if (any_lane(moved)) curve[j] = moved ? friction_curve_lanes<F, D>(x[j], moved) : curve[j];
    vmath::store_as(&l.x[at], x[j]);
    vmath::store_as(&l.force[at], vmath::load_as<F>(&l.dh[at]) * curve[j]);
  }
  for (std::size_t a = 0; a < n_alone; ++a) {
    l.x[alone[a].lane] = alone[a].x;
    l.force[alone[a].lane] = l.dh[alone[a].lane] * alone[a].curve;
  }
}

// Every open lane in [0, n): two vectors at a time while more than one vector's lanes are left.
template <typename F, typename D>
[[gnu::always_inline]] inline void solve_friction_lanes(FrictionLanes& l, std::size_t n) {
  constexpr std::size_t kN = sizeof(F) / sizeof(float);
  std::size_t i = 0;
  for (; i + kN < n; i += 2 * kN) solve_friction_group<F, D, 2>(l, i);
  if (i < n) solve_friction_group<F, D, 1>(l, i);
}

void solve_friction_generic(FrictionLanes& l, std::size_t n) { solve_friction_lanes<F4, vmath::V4d>(l, n); }
[[gnu::target("avx2")]] void solve_friction_avx2(FrictionLanes& l, std::size_t n) {
  solve_friction_lanes<F8, vmath::V8d>(l, n);
}
#if DRAVIK_AVX512_VECTORS
typedef float F16 __attribute__((vector_size(64)));
typedef double D16 __attribute__((vector_size(128)));
[[gnu::target("avx512f")]] void solve_friction_avx512(FrictionLanes& l, std::size_t n) {
  solve_friction_lanes<F16, D16>(l, n);
}
#endif

}  // namespace

void friction_forces_at(Voice* const* voices, const float* levels, std::size_t n, const ExciterValues& values,
                        float sample_rate, float* forces, dravik::KernelLevel level) {
  TOLVAR_CHECK(n <= kFrictionLanes, "friction_forces: more voices than lanes");
  const float d = 1.0f / sample_rate;
  const float ramp = d / kFrictionRamp;
  bool bow = false;
  for (std::size_t i = 0; i < n; ++i) bow = bow || voices[i]->exciter_kind != ExciterKind::Scrape;
  // The scales depend on the frame alone: worked out once for all the voices.
  const FrictionKind bowed = bow ? bow_friction(values.hardness) : FrictionKind{};
  const FrictionKind scraped = scrape_friction(values.hardness);
  // Only the open equations take lanes.
  FrictionLanes l;
  std::array<uint8_t, kFrictionLanes> order;
  std::size_t open = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Voice& v = *voices[i];
    const float amp = levels[i] * v.strike_gain;
    forces[i] = 0.0f;
    FrictionStep s;
    if (!friction_step(v, v.exciter_kind == ExciterKind::Scrape ? scraped : bowed, amp, d, ramp, s)) continue;
    l.h[open] = s.h;
    l.gd[open] = s.gd;
    l.centre[open] = s.centre;
    l.width[open] = s.width;
    l.dh[open] = s.dh;
    l.x[open] = v.friction_solution;
    l.open[open] = -1;
    order[open++] = static_cast<uint8_t>(i);
  }
  // Lanes past the open equations hold a closed one of zeros (no denormal or NaN work).
  for (std::size_t k = open; k < kFrictionLanes; ++k) {
    l.h[k] = l.gd[k] = l.centre[k] = l.dh[k] = l.x[k] = 0.0f;
    l.width[k] = 0.001f;
    l.open[k] = 0;
  }
  const auto solve = dravik::kernel_for<decltype(&solve_friction_generic)>(
      dravik::kernel_level(level), solve_friction_generic, solve_friction_avx2,
      DRAVIK_AVX512_KERNEL(solve_friction_avx512));
  solve(l, open);
  for (std::size_t k = 0; k < open; ++k) {
    voices[order[k]]->friction_solution = l.x[k];
    forces[order[k]] = l.force[k];
  }
}

void friction_forces(Voice* const* voices, const float* levels, std::size_t n, const ExciterValues& values,
                     float sample_rate, float* forces) {
  friction_forces_at(voices, levels, n, values, sample_rate, forces, dravik::KernelLevel::Avx512);
}

}  // namespace tolvar
