#include "src/dsp/modal_bank.hpp"

// The vector types here only live inside always-inlined functions, so the ABI note about passing
// AVX-sized vectors without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <bit>
#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <numbers>

#include "dravik/src/check.hpp"
#include "dravik/src/cpu_features.hpp"
#include "dravik/src/numeric.hpp"
#include "src/dsp/vec_math.hpp"

namespace tolvar {

static_assert(sizeof(ModalBank) == offsetof(ModalBank, reserved_) + sizeof(ModalBank::reserved_),
              "a bank record has no padding bytes");

namespace {

constexpr double kLn1000 = 6.907755278982137;
using dravik::kTwoPi;
using dravik::kTwoPiF;
constexpr double kMinDecay = 0.0001;
constexpr double kMaxDecay = 3600.0;
constexpr float kRampScale = 0.0625f;  // 1/16: the refresh interval

// Tuning maths of one mode, computed in double precision; stored as single precision.
struct Tuning {
  double e;       // r - 1
  double in_e;    // expm1 for the input decay
  double cos_w;
  double sin_w;
};

// The transcendental part of set_mode for one mode (D = double) or a batch (D = V4d, V8d); all give
// identical bits, so a mode tuned alone matches one tuned in a batch. Without `with_input_decay`
// in_e is e (the input decay then plays no part).
template <typename D>
[[gnu::always_inline]] inline void tune(D frequency, D decay, D input_decay, bool with_input_decay, double sr, D& e,
                                        D& in_e, D& cos_w, D& sin_w) {
  // NaN-ignoring bounds: a NaN decay acts as the shortest one.
  const D t = vmath::min_or(vmath::max_or(decay, kMinDecay), kMaxDecay);
  e = vmath::expm1(-kLn1000 / (t * sr));
  in_e = e;
  if (with_input_decay) {
    const D t_in = vmath::min_or(vmath::max_or(input_decay, kMinDecay), kMaxDecay);
    in_e = vmath::expm1(-kLn1000 / (sr * t_in));
  }
  vmath::sincos(frequency * (kTwoPi / sr), sin_w, cos_w);
}

// What set_mode stores from the maths: radius, pole, feed scale and quadrature, still in double.
template <typename D>
struct Targets {
  D r, re, im, input_gain, quadrature;
};
template <typename D>
[[gnu::always_inline]] inline Targets<D> targets_of(const D& e, const D& in_e, const D& cos_w, const D& sin_w,
                                                    const D& input_decay) {
  const D r = e + 1.0;
  return {r, r * cos_w, r * sin_w, vmath::Lanes<D>::select(input_decay > 0.0, -in_e, -e), cos_w / sin_w};
}

// Arguments the vector reduction does not cover (never reached below 1 MHz at audio rates).
void fix_large_angles(double frequency, double sr, double& cos_w, double& sin_w) {
  const double w = frequency * (kTwoPi / sr);
  if (!(std::abs(w) <= vmath::kSinCosMaxArg)) {
    sin_w = std::sin(w);
    cos_w = std::cos(w);
  }
}

// What this CPU runs: 1 baseline, 2 AVX2, 3 AVX2 and AVX-512.
int cpu_level() { return static_cast<int>(dravik::kernel_level()); }
bool use_avx2() { return cpu_level() >= 2; }
bool use_avx512() { return cpu_level() >= 3; }

// The control bits that decide the result of a float addition: flush-to-zero, denormals-are-zero
// and the rounding mode.
constexpr uint32_t kAddCsrBits = 0x8000u | 0x0040u | 0x6000u;

uint64_t add_csr() { return _mm_getcsr() & kAddCsrBits; }

// Whether value + step gives value again, to the bit, under the current control bits. A NaN value
// never counts: which NaN an addition returns may depend on its operand order.
bool add_keeps(float value, float step) {
  return value == value && std::bit_cast<uint32_t>(value + step) == std::bit_cast<uint32_t>(value);
}

// Records in the settled masks whether mode k's ramps add anything.
void mark_settled(ModalBank& b, std::size_t k) {
  const bool poles = add_keeps(b.coef_re[k], b.coef_re_step[k]) && add_keeps(b.coef_im[k], b.coef_im_step[k]) &&
                     add_keeps(b.input_gain[k], b.input_gain_step[k]) &&
                     add_keeps(b.quadrature[k], b.quadrature_step[k]);
  const bool gains = add_keeps(b.gain_left[k], b.gain_left_step[k]) &&
                     add_keeps(b.gain_right[k], b.gain_right_step[k]) &&
                     add_keeps(b.gain_mono[k], b.gain_mono_step[k]);
  const uint64_t bit = uint64_t{1} << k;
  b.settled_poles = poles ? b.settled_poles | bit : b.settled_poles & ~bit;
  b.settled_gains = gains ? b.settled_gains | bit : b.settled_gains & ~bit;
}

// Masks computed under other control bits say nothing about the current ones: they are worked
// out again, mode by mode, under the bits now in force.
void adopt_csr(ModalBank& b) {
  const uint64_t csr = add_csr();
  if (csr != b.settled_csr) {
    b.settled_csr = csr;
    for (std::size_t k = 0; k < ModalBank::kModes; ++k) mark_settled(b, k);
  }
}

// Records the tuning maths of mode k for settings `s` at sample rate `sr`.
void record_tuning(ModalBank& b, std::size_t k, const ModeSettings& s, const Tuning& tn, double sr) {
  if (b.tuned_rate != sr) {
    b.tuned_valid = 0;
    b.tuned_rate = sr;
  }
  ModeTuning& t = b.tuning;
  const Targets<double> g = targets_of<double>(tn.e, tn.in_e, tn.cos_w, tn.sin_w, s.input_decay);
  t.r[k] = g.r;
  t.coef_re[k] = static_cast<float>(g.re);
  t.coef_im[k] = static_cast<float>(g.im);
  t.input_gain[k] = static_cast<float>(g.input_gain);
  t.quadrature[k] = static_cast<float>(g.quadrature);
  t.frequency[k] = s.frequency;
  t.decay[k] = s.decay;
  t.input_decay[k] = s.input_decay;
  b.tuned_valid |= uint64_t{1} << k;
}

// The bank update of set_mode for mode k, with its tuning maths already in `b.tuning`.
void apply_tuning(ModalBank& b, std::size_t k, const ModeSettings& s) {
  const ModeTuning& t = b.tuning;
  const double r = t.r[k];

  // Energy correction of a free-ringing mode: the stored pole is a rounded one, so scale the
  // state by the first-order amplitude error accumulated since the mode was last set.
  const double o = static_cast<double>(b.coef_re[k]) * b.coef_re[k] +
                   static_cast<double>(b.coef_im[k]) * b.coef_im[k];
  if (o > 0.0 && b.radius_sq[k] > 0.0 && b.set_at[k] >= b.last_input) {
    const double elapsed = static_cast<double>(b.clock - b.set_at[k]);
    const double kf = 1.0 + (b.radius_sq[k] - o) * (elapsed * 0.5) / o;
    b.state_re[k] = static_cast<float>(b.state_re[k] * kf);
    b.state_im[k] = static_cast<float>(b.state_im[k] * kf);
  }
  b.radius_sq[k] = r * r;
  b.set_at[k] = b.clock;
  b.set_clock = b.clock;

  const bool immediate = (b.state_re[k] == 0.0f && b.state_im[k] == 0.0f) ||
                         (b.coef_re[k] == 0.0f && b.coef_im[k] == 0.0f);
  const float target_re = t.coef_re[k];
  const float target_im = t.coef_im[k];
  const float target_in = t.input_gain[k];
  const float target_q = t.quadrature[k];
  const float target_l = s.left * s.gain;
  const float target_r = s.right * s.gain;
  const float target_m = s.gain;

  auto set = [&](ModalBank::Row& value, ModalBank::Row& step, float target) {
    if (immediate) {
      value[k] = target;
      step[k] = 0.0f;
    } else {
      step[k] = (target - value[k]) * kRampScale;
    }
  };
  set(b.coef_re, b.coef_re_step, target_re);
  set(b.coef_im, b.coef_im_step, target_im);
  set(b.input_gain, b.input_gain_step, target_in);
  set(b.quadrature, b.quadrature_step, target_q);
  set(b.gain_left, b.gain_left_step, target_l);
  set(b.gain_right, b.gain_right_step, target_r);
  set(b.gain_mono, b.gain_mono_step, target_m);

  b.enabled[k] = 1.0f;
  b.contact[k] = s.contact;
  b.inv_omega[k] = 1.0f / (std::fmax(s.frequency, 1.0f) * kTwoPiF);
  mark_settled(b, k);
}


using vmath::load_as;
using vmath::store_as;

typedef float V4f __attribute__((vector_size(16)));
typedef int32_t V4s __attribute__((vector_size(16)));
typedef float V8f __attribute__((vector_size(32)));
typedef int32_t V8s __attribute__((vector_size(32)));
using vmath::V4d;
using vmath::V4i;

// Conversions between 4 floats and 4 doubles as single AVX instructions (the generic vector
// conversion would be split into SSE halves before it reaches the AVX2 kernel).
[[gnu::target("avx2"), gnu::always_inline]] inline V4d widen(const V4f& v) {
  return reinterpret_cast<V4d>(_mm256_cvtps_pd(reinterpret_cast<__m128>(v)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline V4f narrow(const V4d& v) {
  return reinterpret_cast<V4f>(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(v)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline V4i widen_mask(const V4s& m) {
  return reinterpret_cast<V4i>(_mm256_cvtepi32_epi64(reinterpret_cast<__m128i>(m)));
}

// The transcendental part of a batch, one array per value.
struct Transcendentals {
  alignas(32) double r[ModalBank::kModes];
  alignas(32) float coef_re[ModalBank::kModes];
  alignas(32) float coef_im[ModalBank::kModes];
  alignas(32) float input_gain[ModalBank::kModes];
  alignas(32) float quadrature[ModalBank::kModes];
};

// The tuning maths of modes k .. k + 3 (see tune).
template <typename T>
[[gnu::target("avx2"), gnu::always_inline]] inline void tune_four(const ModeSettingsBatch& in, std::size_t k, double sr,
                                             bool any_input_decay, T& tr) {
  const V4d input_decay = any_input_decay ? widen(load_as<V4f>(&in.input_decay[k])) : V4d{};
  V4d e, in_e, c, s;
  tune(widen(load_as<V4f>(&in.frequency[k])), widen(load_as<V4f>(&in.decay[k])), input_decay, any_input_decay, sr,
       e, in_e, c, s);
  const Targets<V4d> g = targets_of(e, in_e, c, s, input_decay);
  store_as(tr.r + k, g.r);
  store_as(tr.coef_re + k, narrow(g.re));
  store_as(tr.coef_im + k, narrow(g.im));
  store_as(tr.input_gain + k, narrow(g.input_gain));
  store_as(tr.quadrature + k, narrow(g.quadrature));
}

#if DRAVIK_AVX512_VECTORS
[[gnu::target("avx512f"), gnu::always_inline]] inline vmath::V8d widen8(const V8f& v) {
  return __builtin_convertvector(v, vmath::V8d);
}
[[gnu::target("avx512f"), gnu::always_inline]] inline V8f narrow8(const vmath::V8d& v) {
  return __builtin_convertvector(v, V8f);
}

// The same for modes k .. k + 7, eight doubles per vector (AVX-512).
template <typename T>
[[gnu::target("avx512f"), gnu::always_inline]] inline void tune_eight(const ModeSettingsBatch& in, std::size_t k,
                                                                     double sr, bool any_input_decay,
                                                                     T& tr) {
  using vmath::V8d;
  const V8d input_decay = any_input_decay ? widen8(load_as<V8f>(&in.input_decay[k])) : V8d{};
  V8d e, in_e, c, s;
  tune(widen8(load_as<V8f>(&in.frequency[k])), widen8(load_as<V8f>(&in.decay[k])), input_decay, any_input_decay,
       sr, e, in_e, c, s);
  const Targets<V8d> g = targets_of(e, in_e, c, s, input_decay);
  store_as(tr.r + k, g.r);
  store_as(tr.coef_re + k, narrow8(g.re));
  store_as(tr.coef_im + k, narrow8(g.im));
  store_as(tr.input_gain + k, narrow8(g.input_gain));
  store_as(tr.quadrature + k, narrow8(g.quadrature));
}
#endif

// The energy correction of apply_tuning for four modes, with the radius and time stamp; returns
// the corrected states. Fields of modes outside `sel` keep their bits.
struct HalfStates {
  V4f re, im;
};
template <bool kAll>
[[gnu::target("avx2"), gnu::always_inline]] inline HalfStates correct_half(ModalBank& b, const ModeTuning& tr,
                                                                         std::size_t k, const V4i& sel,
                                                                         int64_t clock, int64_t last_input) {
  const V4d r = load_as<V4d>(tr.r + k);
  const V4d cr = widen(load_as<V4f>(&b.coef_re[k]));
  const V4d ci = widen(load_as<V4f>(&b.coef_im[k]));
  const V4d o = cr * cr + ci * ci;
  const V4d rsq = load_as<V4d>(&b.radius_sq[k]);
  const V4i set_at = load_as<V4i>(&b.set_at[k]);
  V4i correct = (o > 0.0) & (rsq > 0.0) & (set_at >= last_input);
  if constexpr (!kAll) correct &= sel;
  HalfStates st{load_as<V4f>(&b.state_re[k]), load_as<V4f>(&b.state_im[k])};
  if (!_mm256_testz_si256(reinterpret_cast<__m256i>(correct), reinterpret_cast<__m256i>(correct))) {
    // clock - set_at as a double: exact below 2^52 samples (about 3000 years at 48 kHz).
    const V4d elapsed = __builtin_bit_cast(V4d, (clock - set_at) | 0x4330000000000000) - 4503599627370496.0;
    // A factor of exactly 1 leaves the state bits as they are.
    const V4d kf =
        vmath::Lanes<V4d>::select(correct, 1.0 + (rsq - o) * (elapsed * 0.5) / o, vmath::splat<V4d>(1.0));
    st.re = narrow(widen(st.re) * kf);
    st.im = narrow(widen(st.im) * kf);
  }
  if constexpr (kAll) {
    store_as(&b.radius_sq[k], r * r);
    store_as(&b.set_at[k], V4i{} + clock);
  } else {
    store_as(&b.radius_sq[k], vmath::Lanes<V4d>::select(sel, r * r, rsq));
    store_as(&b.set_at[k], sel ? clock : set_at);
  }
  return st;
}

// add_keeps for eight lanes: all ones where value + step gives value again.
[[gnu::target("avx2"), gnu::always_inline]] inline V8s add_keeps8(const V8f& value, const V8f& step) {
  return (__builtin_bit_cast(V8s, value + step) == __builtin_bit_cast(V8s, value)) & (value == value);
}

[[gnu::always_inline]] inline V8f join(const V4f& lo, const V4f& hi) {
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The bank update of apply_tuning for modes k .. k + 7; kAll when all eight are selected.
template <bool kAll>
[[gnu::target("avx2"), gnu::always_inline]] inline void apply_group(ModalBank& b, const ModeSettingsBatch& in,
                                                                   const ModeTuning& tr, std::size_t k,
                                                                   const V8s& sel, int64_t clock, int64_t last_input) {
  const V8f zero = {};
  const V4i sel_lo = widen_mask(__builtin_shufflevector(sel, sel, 0, 1, 2, 3));
  const V4i sel_hi = widen_mask(__builtin_shufflevector(sel, sel, 4, 5, 6, 7));
  const HalfStates lo = correct_half<kAll>(b, tr, k, sel_lo, clock, last_input);
  const HalfStates hi = correct_half<kAll>(b, tr, k + 4, sel_hi, clock, last_input);
  // One store per row: a wide load right after two narrow stores would stall.
  const V8f re = join(lo.re, hi.re);
  const V8f im = join(lo.im, hi.im);
  store_as(&b.state_re[k], re);
  store_as(&b.state_im[k], im);

  const V8f cr = load_as<V8f>(&b.coef_re[k]);
  const V8f ci = load_as<V8f>(&b.coef_im[k]);
  V8s immediate = ((re == zero) & (im == zero)) | ((cr == zero) & (ci == zero));
  V8s ramped = ~immediate;
  if constexpr (!kAll) {
    immediate &= sel;
    ramped &= sel;
  }
  const V8f gain = load_as<V8f>(&in.gain[k]);
  const V8f targets[7] = {load_as<V8f>(tr.coef_re + k),    load_as<V8f>(tr.coef_im + k),
                          load_as<V8f>(tr.input_gain + k), load_as<V8f>(tr.quadrature + k),
                          load_as<V8f>(&in.left[k]) * gain, load_as<V8f>(&in.right[k]) * gain,
                          gain};
  ModalBank::Row* values[7] = {&b.coef_re,   &b.coef_im,   &b.input_gain, &b.quadrature,
                               &b.gain_left, &b.gain_right, &b.gain_mono};
  ModalBank::Row* steps[7] = {&b.coef_re_step,   &b.coef_im_step,   &b.input_gain_step, &b.quadrature_step,
                              &b.gain_left_step, &b.gain_right_step, &b.gain_mono_step};
  V8s keeps[2] = {V8s{} - 1, V8s{} - 1};  // poles, gains
  for (int f = 0; f < 7; ++f) {
    const V8f value = load_as<V8f>(&(*values[f])[k]);
    const V8f ramp = (targets[f] - value) * kRampScale;
    const V8f new_value = immediate ? targets[f] : value;
    V8f new_step;
    if constexpr (kAll)
      new_step = immediate ? zero : ramp;
    else
      new_step = immediate ? zero : (ramped ? ramp : load_as<V8f>(&(*steps[f])[k]));
    store_as(&(*values[f])[k], new_value);
    store_as(&(*steps[f])[k], new_step);
    keeps[f < 4 ? 0 : 1] &= add_keeps8(new_value, new_step);
  }
  const uint64_t selected = kAll ? 0xffu : static_cast<uint64_t>(_mm256_movemask_ps(__builtin_bit_cast(__m256, sel)));
  const uint64_t pole_bits = static_cast<uint64_t>(_mm256_movemask_ps(__builtin_bit_cast(__m256, keeps[0])));
  const uint64_t gain_bits = static_cast<uint64_t>(_mm256_movemask_ps(__builtin_bit_cast(__m256, keeps[1])));
  b.settled_poles = (b.settled_poles & ~(selected << k)) | ((pole_bits & selected) << k);
  b.settled_gains = (b.settled_gains & ~(selected << k)) | ((gain_bits & selected) << k);
  const V8f f = load_as<V8f>(&in.frequency[k]);
  const V8f inv = 1.0f / ((f > 1.0f ? f : zero + 1.0f) * kTwoPiF);
  if constexpr (kAll) {
    store_as(&b.enabled[k], zero + 1.0f);
    store_as(&b.contact[k], load_as<V8f>(&in.contact[k]));
    store_as(&b.inv_omega[k], inv);
  } else {
    store_as(&b.enabled[k], sel ? zero + 1.0f : load_as<V8f>(&b.enabled[k]));
    store_as(&b.contact[k], sel ? load_as<V8f>(&in.contact[k]) : load_as<V8f>(&b.contact[k]));
    store_as(&b.inv_omega[k], sel ? inv : load_as<V8f>(&b.inv_omega[k]));
  }
}

// The bank update of a batch, eight modes at a time.
[[gnu::target("avx2"), gnu::always_inline]] inline void apply_groups(ModalBank& b, const ModeSettingsBatch& in,
                                                                    const ModeTuning& tr, uint64_t mask,
                                                                    std::size_t n) {
  const V8s lane = {0, 1, 2, 3, 4, 5, 6, 7};
  const int64_t clock = static_cast<int64_t>(b.clock);
  const int64_t last_input = static_cast<int64_t>(b.last_input);
  if (mask != 0) b.set_clock = b.clock;
  for (std::size_t k = 0; k < n; k += 8) {
    const int32_t bits = static_cast<int32_t>((mask >> k) & 0xff);
    if (bits == 0xff)
      apply_group<true>(b, in, tr, k, V8s{} - 1, clock, last_input);
    else if (bits != 0)
      apply_group<false>(b, in, tr, k, -((bits >> lane) & 1), clock, last_input);
  }
}

// Bit k set: mode k's frequency, decay and input decay have the bits recorded in `t`.
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t unchanged_settings(const ModeTuning& t,
                                                                              const ModeSettingsBatch& in,
                                                                              std::size_t n) {
  uint64_t bits = 0;
  for (std::size_t k = 0; k < n; k += 8) {
    const V8s same = (load_as<V8s>(&in.frequency[k]) == load_as<V8s>(&t.frequency[k])) &
                     (load_as<V8s>(&in.decay[k]) == load_as<V8s>(&t.decay[k])) &
                     (load_as<V8s>(&in.input_decay[k]) == load_as<V8s>(&t.input_decay[k]));
    bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_ps(__builtin_bit_cast(__m256, same)))) << k;
  }
  return bits;
}

// Copies the fresh maths of the modes in `fresh` (within modes k .. k + 7) into the bank's record,
// with their values.
inline void record_fresh(ModalBank& b, const ModeSettingsBatch& in, const Transcendentals& tr, uint64_t fresh) {
  ModeTuning& t = b.tuning;
  for (; fresh != 0; fresh &= fresh - 1) {
    const std::size_t k = static_cast<std::size_t>(std::countr_zero(fresh));
    t.r[k] = tr.r[k];
    t.coef_re[k] = tr.coef_re[k];
    t.coef_im[k] = tr.coef_im[k];
    t.input_gain[k] = tr.input_gain[k];
    t.quadrature[k] = tr.quadrature[k];
    t.frequency[k] = in.frequency[k];
    t.decay[k] = in.decay[k];
    t.input_decay[k] = in.input_decay[k];
  }
}

// Records the values of modes k .. k + 7 whose maths were just worked out in place.
[[gnu::always_inline]] inline void record_values(ModeTuning& t, const ModeSettingsBatch& in, std::size_t k) {
  store_as(&t.frequency[k], load_as<V8f>(&in.frequency[k]));
  store_as(&t.decay[k], load_as<V8f>(&in.decay[k]));
  store_as(&t.input_decay[k], load_as<V8f>(&in.input_decay[k]));
}

// The modes of `mask` whose maths are not in the bank's record yet.
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t stale_modes(ModalBank& b, const ModeSettingsBatch& in,
                                                                        uint64_t mask, std::size_t n, double sr) {
  if (b.tuned_rate != sr) {
    b.tuned_valid = 0;
    b.tuned_rate = sr;
  }
  return mask & ~(b.tuned_valid & unchanged_settings(b.tuning, in, n));
}

// apply_tuning for eight modes at a time, without branches on a mode: every field of a mode that
// is not selected keeps its bits. Gives the same bits as apply_tuning. Two passes keep each loop
// small enough for the registers: the maths of the modes whose values changed, then the bank
// update.
[[gnu::target("avx2")]] void set_modes_avx2(ModalBank& b, const ModeSettingsBatch& in, uint64_t mask,
                                            std::size_t n, double sr, bool any_input_decay) {
  const uint64_t stale = stale_modes(b, in, mask, n, sr);
  Transcendentals tr;
  for (std::size_t k = 0; k < n; k += 8) {
    const uint64_t bits = (stale >> k) & 0xff;
    if (bits == 0xff) {
      // Every mode of the group is worked out again: straight into the record.
      tune_four(in, k, sr, any_input_decay, b.tuning);
      tune_four(in, k + 4, sr, any_input_decay, b.tuning);
      record_values(b.tuning, in, k);
    } else if (bits != 0) {
      tune_four(in, k, sr, any_input_decay, tr);
      tune_four(in, k + 4, sr, any_input_decay, tr);
      record_fresh(b, in, tr, bits << k);
    }
  }
  b.tuned_valid |= stale;
  apply_groups(b, in, b.tuning, mask, n);
}

#if DRAVIK_AVX512_VECTORS
// The same with the maths eight modes per vector.
[[gnu::target("avx512f")]] void set_modes_avx512(ModalBank& b, const ModeSettingsBatch& in, uint64_t mask,
                                                 std::size_t n, double sr, bool any_input_decay) {
  const uint64_t stale = stale_modes(b, in, mask, n, sr);
  Transcendentals tr;
  for (std::size_t k = 0; k < n; k += 8) {
    const uint64_t bits = (stale >> k) & 0xff;
    if (bits == 0xff) {
      tune_eight(in, k, sr, any_input_decay, b.tuning);
      record_values(b.tuning, in, k);
    } else if (bits != 0) {
      tune_eight(in, k, sr, any_input_decay, tr);
      record_fresh(b, in, tr, bits << k);
    }
  }
  b.tuned_valid |= stale;
  apply_groups(b, in, b.tuning, mask, n);
}
#endif

// Bit k set: mode k has a positive input decay / a frequency of at least `large_frequency` (or NaN).
[[gnu::target("avx2")]] void settings_masks_avx2(const ModeSettingsBatch& in, std::size_t n, float large_frequency,
                                                 uint64_t& with_input_decay, uint64_t& large) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 limit = _mm256_set1_ps(large_frequency);
  const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  for (std::size_t k = 0; k < n; k += 8) {
    const __m256 decay = _mm256_loadu_ps(&in.input_decay[k]);
    const __m256 f = _mm256_and_ps(_mm256_loadu_ps(&in.frequency[k]), abs_mask);
    with_input_decay |= static_cast<uint64_t>(_mm256_movemask_ps(_mm256_cmp_ps(decay, zero, _CMP_GT_OQ))) << k;
    large |= static_cast<uint64_t>(_mm256_movemask_ps(_mm256_cmp_ps(f, limit, _CMP_NLE_UQ))) << k;
  }
}

// 8 floats: one group of modes. GCC lowers it to two SSE registers or one AVX register.
typedef float V8 __attribute__((vector_size(32)));
typedef float V4 __attribute__((vector_size(16)));

// Each of four 8-lane partial sums added up lane by lane, lane 0 first: {Σa, Σb, Σc, Σd}. The
// four are transposed so that one vector addition per lane serves all of them.
[[gnu::always_inline]] inline V4 add_lanes_in_order(const V8& a, const V8& b, const V8& c, const V8& d) {
  const V8 ab_lo = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 ab_hi = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 cd_lo = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 cd_hi = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 l04 = __builtin_shufflevector(ab_lo, cd_lo, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 l15 = __builtin_shufflevector(ab_lo, cd_lo, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 l26 = __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 l37 = __builtin_shufflevector(ab_hi, cd_hi, 2, 3, 10, 11, 6, 7, 14, 15);
  V4 s = __builtin_shufflevector(l04, l04, 0, 1, 2, 3);
  s += __builtin_shufflevector(l15, l15, 0, 1, 2, 3);
  s += __builtin_shufflevector(l26, l26, 0, 1, 2, 3);
  s += __builtin_shufflevector(l37, l37, 0, 1, 2, 3);
  s += __builtin_shufflevector(l04, l04, 4, 5, 6, 7);
  s += __builtin_shufflevector(l15, l15, 4, 5, 6, 7);
  s += __builtin_shufflevector(l26, l26, 4, 5, 6, 7);
  s += __builtin_shufflevector(l37, l37, 4, 5, 6, 7);
  return s;
}

// 16 floats: two groups of modes, for the AVX-512 kernel.
typedef float V16 __attribute__((vector_size(64)));


// Adds one group's products to the 8 partial sums; two groups' products are added low group
// first, so every partial sum sees its groups in ascending order whatever the vector width.
[[gnu::always_inline]] inline void accumulate(V8& s, const V8& p) { s += p; }
[[gnu::always_inline, maybe_unused]] inline void accumulate(V8& s, const V16& p) {
  s += __builtin_shufflevector(p, p, 0, 1, 2, 3, 4, 5, 6, 7);
  s += __builtin_shufflevector(p, p, 8, 9, 10, 11, 12, 13, 14, 15);
}
[[gnu::always_inline]] inline void accumulate_negated(V8& s, const V8& p) { s -= p; }
[[gnu::always_inline, maybe_unused]] inline void accumulate_negated(V8& s, const V16& p) {
  s -= __builtin_shufflevector(p, p, 0, 1, 2, 3, 4, 5, 6, 7);
  s -= __builtin_shufflevector(p, p, 8, 9, 10, 11, 12, 13, 14, 15);
}

// The bookkeeping that opens every sample: the clock, the time of the last input and the feed
// history. Returns x, the feed's difference from two samples before.
[[gnu::always_inline]] inline float take_feed(ModalBank& b, float feed, float force) {
  b.clock += 1;
  const float x = feed - b.feed_prev2;
  if (force != 0.0f || x != 0.0f) b.last_input = b.clock;
  b.feed_prev2 = b.feed_prev1;
  b.feed_prev1 = feed;
  return x;
}

// The modes the step runs, checked: a multiple of 8, at most 64.
[[gnu::always_inline]] inline std::size_t stepped_modes(const ModalBank& b) {
  const std::size_t count = b.mode_count;
  TOLVAR_CHECK(count <= ModalBank::kModes && count % ModalBank::kLanes == 0,
               "modal bank: mode count must be a multiple of 8 and at most 64");
  return count;
}

struct PartialSums {
  V8 left{}, right{}, mono{}, displacement{}, velocity{};
};

// The modes k .. k + width(V) - 1 of one sample (V is one group of 8 or two groups).
// kForce: the force term is taken; without it the force must be +0, whose term subtracts +0 from
// every mode (enabled is 0 or 1), which leaves every value as it is.
template <typename V, bool kContact, bool kPoleRamp, bool kGainRamp, bool kForce>
[[gnu::always_inline]] inline void step_modes(ModalBank& b, std::size_t k, float x, float force, PartialSums& s) {
  const V ig = load_as<V>(&b.input_gain[k]);
  const V qd = load_as<V>(&b.quadrature[k]);
  const V r0 = load_as<V>(&b.state_re[k]);
  const V i0 = load_as<V>(&b.state_im[k]);
  const V a = load_as<V>(&b.coef_re[k]);
  const V c = load_as<V>(&b.coef_im[k]);
  const V gl = load_as<V>(&b.gain_left[k]);
  const V gr = load_as<V>(&b.gain_right[k]);
  const V gm = load_as<V>(&b.gain_mono[k]);
  const V u = x * ig;
  const V r1 = r0 * a - i0 * c + u;
  V i1 = r0 * c + i0 * a - u * qd;
  if constexpr (kForce) i1 -= load_as<V>(&b.enabled[k]) * force;
  store_as(&b.state_re[k], r1);
  store_as(&b.state_im[k], i1);
  V a1 = a, c1 = c;
  if constexpr (kPoleRamp) {
    a1 = a + load_as<V>(&b.coef_re_step[k]);
    c1 = c + load_as<V>(&b.coef_im_step[k]);
    store_as(&b.coef_re[k], a1);
    store_as(&b.coef_im[k], c1);
  }
  accumulate(s.left, r1 * gl);
  accumulate(s.right, r1 * gr);
  accumulate(s.mono, r1 * gm);
  if constexpr (kContact) {
    const V ct = load_as<V>(&b.contact[k]);
    accumulate(s.displacement, (r1 * a1 - i1 * c1) * ct * load_as<V>(&b.inv_omega[k]));
    accumulate_negated(s.velocity, (a1 * i1 + c1 * r1) * ct);
  }
  if constexpr (kPoleRamp) {
    store_as(&b.input_gain[k], ig + load_as<V>(&b.input_gain_step[k]));
    store_as(&b.quadrature[k], qd + load_as<V>(&b.quadrature_step[k]));
  }
  if constexpr (kGainRamp) {
    store_as(&b.gain_left[k], gl + load_as<V>(&b.gain_left_step[k]));
    store_as(&b.gain_right[k], gr + load_as<V>(&b.gain_right_step[k]));
    store_as(&b.gain_mono[k], gm + load_as<V>(&b.gain_mono_step[k]));
  }
}

template <bool kContact, bool kPoleRamp, bool kGainRamp, bool kWide, bool kForce>
[[gnu::always_inline]] inline void step_groups(ModalBank& b, std::size_t count, float x, float force,
                                               PartialSums& s) {
  std::size_t k = 0;
  if constexpr (kWide) {
    for (; k + 2 * ModalBank::kLanes <= count; k += 2 * ModalBank::kLanes)
      step_modes<V16, kContact, kPoleRamp, kGainRamp, kForce>(b, k, x, force, s);
  }
  for (; k < count; k += ModalBank::kLanes) step_modes<V8, kContact, kPoleRamp, kGainRamp, kForce>(b, k, x, force, s);
}

// One sample of the bank. Lane l of every group feeds partial sum l; the partial sums are added
// at the end, lane 0 first. No branch depends on a mode.
// kPoleRamp / kGainRamp: add the steps of the pole and feed rows / of the gain rows; a kernel
// without them serves a bank whose ramps of that kind are all settled.
// kWide: two groups per vector (AVX-512), the odd last group on its own.
template <bool kContact, bool kPoleRamp = true, bool kGainRamp = true, bool kWide = false>
[[gnu::always_inline]] inline BankOutput step_kernel(ModalBank& b, float feed, float force) {
  const float x = take_feed(b, feed, force);
  const std::size_t count = stepped_modes(b);

  PartialSums s;
  if (std::bit_cast<uint32_t>(force) != 0)
    step_groups<kContact, kPoleRamp, kGainRamp, kWide, true>(b, count, x, force, s);
  else
    step_groups<kContact, kPoleRamp, kGainRamp, kWide, false>(b, count, x, force, s);

  const V4 first = add_lanes_in_order(s.left, s.right, s.mono, s.displacement);
  BankOutput out;
  out.left = first[0];
  out.right = first[1];
  out.mono = first[2];
  out.displacement = first[3];
  if constexpr (kContact) out.velocity = add_lanes_in_order(s.velocity, s.velocity, s.velocity, s.velocity)[0];
  return out;
}

// The same step written mode by mode, as the reference the vector kernels are tested against.
template <bool kContact>
BankOutput step_scalar(ModalBank& b, float feed, float force) {
  constexpr std::size_t kLanes = ModalBank::kLanes;
  const float x = take_feed(b, feed, force);
  const std::size_t count = stepped_modes(b);
  float sl[kLanes] = {}, sr[kLanes] = {}, sm[kLanes] = {}, sd[kLanes] = {}, sv[kLanes] = {};
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t l = k % kLanes;
    const float u = x * b.input_gain[k];
    const float re = b.state_re[k];
    const float im = b.state_im[k];
    const float r1 = re * b.coef_re[k] - im * b.coef_im[k] + u;
    const float i1 = re * b.coef_im[k] + im * b.coef_re[k] - u * b.quadrature[k] - b.enabled[k] * force;
    b.state_re[k] = r1;
    b.state_im[k] = i1;
    b.coef_re[k] += b.coef_re_step[k];
    b.coef_im[k] += b.coef_im_step[k];
    sl[l] += r1 * b.gain_left[k];
    sr[l] += r1 * b.gain_right[k];
    sm[l] += r1 * b.gain_mono[k];
    if constexpr (kContact) {
      sd[l] += (r1 * b.coef_re[k] - i1 * b.coef_im[k]) * b.contact[k] * b.inv_omega[k];
      sv[l] -= (b.coef_re[k] * i1 + b.coef_im[k] * r1) * b.contact[k];
    }
    b.input_gain[k] += b.input_gain_step[k];
    b.quadrature[k] += b.quadrature_step[k];
    b.gain_left[k] += b.gain_left_step[k];
    b.gain_right[k] += b.gain_right_step[k];
    b.gain_mono[k] += b.gain_mono_step[k];
  }
  BankOutput out{sl[0], sr[0], sm[0], sd[0], sv[0]};
  for (std::size_t l = 1; l < kLanes; ++l) {
    out.left += sl[l];
    out.right += sr[l];
    out.mono += sm[l];
    out.displacement += sd[l];
    out.velocity += sv[l];
  }
  return out;
}


// ---- Runs of samples -------------------------------------------------------------------------
// The per-sample kernel reads every row of the bank each sample. A run keeps a chunk of modes'
// rows in registers and steps that chunk through all the samples, leaving each sample's 8 partial
// sums in memory; chunks go in ascending mode order, so every partial sum still sees its groups in
// ascending order and the results are those of the per-sample kernel, bit for bit.

// No initialisers: a run's first chunk starts the sums of the samples it has. left and right are
// side by side, one 16-lane vector for the wide kernel.
struct alignas(32) RunSums {
  V8 left, right, mono;
};

// The inputs of a run, worked out as the per-sample kernel would one sample at a time.
struct RunInput {
  float x[ModalBank::kMaxRun];
  float force[ModalBank::kMaxRun];
  bool any_force;
};

inline void run_input(ModalBank& b, const float* feed, const float* force, uint32_t n, RunInput& in) {
  in.any_force = false;
  for (uint32_t i = 0; i < n; ++i) {
    const float f = force != nullptr ? force[i] : 0.0f;
    const float x = take_feed(b, feed[i], f);
    in.x[i] = x;
    in.force[i] = f;
    // A force of +0 takes no term in the per-sample kernel; taking it here subtracts enabled * +0,
    // which is +0 (enabled is 0 or 1) and leaves every value as it is.
    in.any_force = in.any_force || std::bit_cast<uint32_t>(f) != 0;
  }
}

// U vectors of modes from k on, through the whole run.
template <typename V, std::size_t U, bool kPoleRamp, bool kGainRamp, bool kForce, bool kFirst>
[[gnu::always_inline]] inline void run_chunk(ModalBank& b, std::size_t k, const RunInput& in, uint32_t n,
                                             RunSums* s) {
  constexpr std::size_t W = sizeof(V) / sizeof(float);
  V ig[U], qd[U], re[U], im[U], a[U], c[U], gl[U], gr[U], gm[U], en[U];
  V a_s[U], c_s[U], ig_s[U], qd_s[U], gl_s[U], gr_s[U], gm_s[U];
  for (std::size_t j = 0; j < U; ++j) {
    const std::size_t m = k + j * W;
    ig[j] = load_as<V>(&b.input_gain[m]);
    qd[j] = load_as<V>(&b.quadrature[m]);
    re[j] = load_as<V>(&b.state_re[m]);
    im[j] = load_as<V>(&b.state_im[m]);
    a[j] = load_as<V>(&b.coef_re[m]);
    c[j] = load_as<V>(&b.coef_im[m]);
    gl[j] = load_as<V>(&b.gain_left[m]);
    gr[j] = load_as<V>(&b.gain_right[m]);
    gm[j] = load_as<V>(&b.gain_mono[m]);
    if constexpr (kForce) en[j] = load_as<V>(&b.enabled[m]);
    if constexpr (kPoleRamp) {
      a_s[j] = load_as<V>(&b.coef_re_step[m]);
      c_s[j] = load_as<V>(&b.coef_im_step[m]);
      ig_s[j] = load_as<V>(&b.input_gain_step[m]);
      qd_s[j] = load_as<V>(&b.quadrature_step[m]);
    }
    if constexpr (kGainRamp) {
      gl_s[j] = load_as<V>(&b.gain_left_step[m]);
      gr_s[j] = load_as<V>(&b.gain_right_step[m]);
      gm_s[j] = load_as<V>(&b.gain_mono_step[m]);
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const float x = in.x[i];
    // The first chunk starts the sums from zero (0 + p, as the per-sample kernel does).
    V16 lr = kFirst ? V16{} : load_as<V16>(&s[i].left);  // left in lanes 0-7, right in 8-15
    V8 mono = kFirst ? V8{} : s[i].mono;
    for (std::size_t j = 0; j < U; ++j) {
      const V u = x * ig[j];
      const V r1 = re[j] * a[j] - im[j] * c[j] + u;
      V i1 = re[j] * c[j] + im[j] * a[j] - u * qd[j];
      if constexpr (kForce) i1 -= en[j] * in.force[i];
      re[j] = r1;
      im[j] = i1;
      const V pl = r1 * gl[j], pr = r1 * gr[j];
      if constexpr (sizeof(V) == sizeof(V16)) {
        // Left and right side by side: one addition serves both, low group first.
        lr += __builtin_shufflevector(pl, pr, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
        lr += __builtin_shufflevector(pl, pr, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
      } else {
        lr += __builtin_shufflevector(pl, pr, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      }
      accumulate(mono, r1 * gm[j]);
      if constexpr (kPoleRamp) {
        a[j] += a_s[j];
        c[j] += c_s[j];
        ig[j] += ig_s[j];
        qd[j] += qd_s[j];
      }
      if constexpr (kGainRamp) {
        gl[j] += gl_s[j];
        gr[j] += gr_s[j];
        gm[j] += gm_s[j];
      }
    }
    store_as(&s[i].left, lr);
    s[i].mono = mono;
  }
  for (std::size_t j = 0; j < U; ++j) {
    const std::size_t m = k + j * W;
    store_as(&b.state_re[m], re[j]);
    store_as(&b.state_im[m], im[j]);
    if constexpr (kPoleRamp) {
      store_as(&b.coef_re[m], a[j]);
      store_as(&b.coef_im[m], c[j]);
      store_as(&b.input_gain[m], ig[j]);
      store_as(&b.quadrature[m], qd[j]);
    }
    if constexpr (kGainRamp) {
      store_as(&b.gain_left[m], gl[j]);
      store_as(&b.gain_right[m], gr[j]);
      store_as(&b.gain_mono[m], gm[j]);
    }
  }
}

// The whole run: chunks of two vectors, then what is left one vector (and, with 16-mode vectors,
// one group) at a time.
template <bool kPoleRamp, bool kGainRamp, bool kWide, bool kForce>
[[gnu::always_inline]] inline void run_groups(ModalBank& b, std::size_t count, const RunInput& in, uint32_t n,
                                              RunSums* s) {
  constexpr std::size_t kLanes = ModalBank::kLanes;
  std::size_t k = 0;
  // Chunks of two vectors (32 modes with AVX-512): more rows held at once run out of registers.
  if constexpr (kWide) {
    if (count >= 4 * kLanes) {
      run_chunk<V16, 2, kPoleRamp, kGainRamp, kForce, true>(b, 0, in, n, s);
      k = 4 * kLanes;
    } else if (count >= 2 * kLanes) {
      run_chunk<V16, 1, kPoleRamp, kGainRamp, kForce, true>(b, 0, in, n, s);
      k = 2 * kLanes;
    } else if (count >= kLanes) {
      run_chunk<V8, 1, kPoleRamp, kGainRamp, kForce, true>(b, 0, in, n, s);
      k = kLanes;
    }
    for (; k + 4 * kLanes <= count; k += 4 * kLanes) run_chunk<V16, 2, kPoleRamp, kGainRamp, kForce, false>(b, k, in, n, s);
    for (; k + 2 * kLanes <= count; k += 2 * kLanes) run_chunk<V16, 1, kPoleRamp, kGainRamp, kForce, false>(b, k, in, n, s);
  } else {
    if (count >= 2 * kLanes) {
      run_chunk<V8, 2, kPoleRamp, kGainRamp, kForce, true>(b, 0, in, n, s);
      k = 2 * kLanes;
    } else if (count >= kLanes) {
      run_chunk<V8, 1, kPoleRamp, kGainRamp, kForce, true>(b, 0, in, n, s);
      k = kLanes;
    }
    for (; k + 2 * kLanes <= count; k += 2 * kLanes) run_chunk<V8, 2, kPoleRamp, kGainRamp, kForce, false>(b, k, in, n, s);
  }
  for (; k < count; k += kLanes) run_chunk<V8, 1, kPoleRamp, kGainRamp, kForce, false>(b, k, in, n, s);
}

// The lanes of eight samples' partial sums added up, lane 0 first, for all eight at once: the 8 x 8
// block is transposed so that one vector addition per lane serves the eight samples.
[[gnu::always_inline]] inline V8 add_lanes_of_eight(const RunSums* s, V8 RunSums::*sum) {
  const V8 &r0 = s[0].*sum, &r1 = s[1].*sum, &r2 = s[2].*sum, &r3 = s[3].*sum;
  const V8 &r4 = s[4].*sum, &r5 = s[5].*sum, &r6 = s[6].*sum, &r7 = s[7].*sum;
  // Pairs of samples interleaved: {lanes 0, 1, 4, 5} and {lanes 2, 3, 6, 7}.
  const V8 t0 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t1 = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 t2 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t3 = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 t4 = __builtin_shufflevector(r4, r5, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t5 = __builtin_shufflevector(r4, r5, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 t6 = __builtin_shufflevector(r6, r7, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t7 = __builtin_shufflevector(r6, r7, 2, 10, 3, 11, 6, 14, 7, 15);
  // Four samples per half: lane l of samples 0-3 beside lane l + 4 of the same samples.
  const V8 u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
  // Lane l of samples 0-7.
  const V8 c0 = __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
  const V8 c1 = __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
  const V8 c2 = __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
  const V8 c3 = __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
  const V8 c4 = __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
  const V8 c5 = __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
  const V8 c6 = __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
  const V8 c7 = __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
  return ((((((c0 + c1) + c2) + c3) + c4) + c5) + c6) + c7;
}

template <bool kPoleRamp, bool kGainRamp, bool kWide>
[[gnu::always_inline]] inline void run_kernel(ModalBank& b, const float* feed, const float* force, uint32_t n,
                                              float* left, float* right, float* mono) {
  TOLVAR_CHECK(n <= ModalBank::kMaxRun, "modal bank: run longer than kMaxRun");
  const std::size_t count = stepped_modes(b);
  RunInput in;
  run_input(b, feed, force, n, in);
  RunSums s[ModalBank::kMaxRun];
  if (count == 0)
    for (uint32_t i = 0; i < n; ++i) s[i] = RunSums{V8{}, V8{}, V8{}};
  if (in.any_force)
    run_groups<kPoleRamp, kGainRamp, kWide, true>(b, count, in, n, s);
  else
    run_groups<kPoleRamp, kGainRamp, kWide, false>(b, count, in, n, s);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    store_as(left + i, add_lanes_of_eight(s + i, &RunSums::left));
    store_as(right + i, add_lanes_of_eight(s + i, &RunSums::right));
    store_as(mono + i, add_lanes_of_eight(s + i, &RunSums::mono));
  }
  for (; i < n; ++i) {
    const V4 out = add_lanes_in_order(s[i].left, s[i].right, s[i].mono, V8{});
    left[i] = out[0];
    right[i] = out[1];
    mono[i] = out[2];
  }
}

}  // namespace

void ModalBank::clear() {
  *this = ModalBank{};
  // Zero plus zero is +0 under any control bits: every ramp of a cleared bank adds nothing. (A
  // mode a voice never sets but whose group the step covers stays like this, and would otherwise
  // keep the whole bank on the ramping kernel.)
  settled_poles = ~uint64_t{0};
  settled_gains = ~uint64_t{0};
}

void ModalBank::clear_mode(uint64_t index) {
  TOLVAR_CHECK(index < kModes, "modal bank: mode index out of range");
  for (Row* row : {&coef_re, &coef_re_step, &coef_im, &coef_im_step, &input_gain, &input_gain_step,
                   &quadrature, &quadrature_step, &gain_left, &gain_left_step, &gain_right, &gain_right_step,
                   &gain_mono, &gain_mono_step, &state_re, &state_im, &enabled, &contact})
    (*row)[index] = 0.0f;
  radius_sq[index] = 0.0;
  // Zero plus zero is zero: the cleared mode's ramps add nothing.
  settled_poles |= uint64_t{1} << index;
  settled_gains |= uint64_t{1} << index;
}

void ModalBank::set_mode(uint64_t index, const ModeSettings& settings, float sample_rate) {
  adopt_csr(*this);
  const double sr = sample_rate;
  const double f = settings.frequency;
  Tuning tn;
  tune<double>(f, settings.decay, settings.input_decay, true, sr, tn.e, tn.in_e, tn.cos_w, tn.sin_w);
  fix_large_angles(f, sr, tn.cos_w, tn.sin_w);
  TOLVAR_CHECK(index < kModes, "modal bank: mode index out of range");
  record_tuning(*this, index, settings, tn, sr);
  apply_tuning(*this, index, settings);
}

void ModeSettingsBatch::set(std::size_t index, const ModeSettings& s) {
  TOLVAR_CHECK(index < ModalBank::kModes, "modal bank: mode index out of range");
  frequency[index] = s.frequency;
  decay[index] = s.decay;
  gain[index] = s.gain;
  left[index] = s.left;
  right[index] = s.right;
  contact[index] = s.contact;
  input_decay[index] = s.input_decay;
}

ModeSettings ModeSettingsBatch::get(std::size_t index) const {
  TOLVAR_CHECK(index < ModalBank::kModes, "modal bank: mode index out of range");
  return {frequency[index], decay[index], gain[index], left[index], right[index], contact[index], input_decay[index]};
}

namespace {
void set_modes_with(ModalBank& bank, uint64_t mask, const ModeSettingsBatch& settings, float sample_rate,
                    int level);
}  // namespace

void ModalBank::set_modes(uint64_t mask, const ModeSettingsBatch& settings, float sample_rate) {
  adopt_csr(*this);
  set_modes_with(*this, mask, settings, sample_rate, cpu_level());
}

bool ModalBank::repeat_keeps_rows(uint64_t mask) const {
  // Settled under the control bits now in force, so the steps since the last call left every
  // value as it was.
  if (settled_csr != add_csr() || (settled_poles & settled_gains & mask) != mask) return false;
  // Not taken at once (a silent mode, or one without a pole, takes its targets at once), and no
  // energy correction (a mode set at or after the last input is corrected for its free ringing).
  uint64_t taken_at_once = 0;
  for (std::size_t k = 0; k < kModes && (mask >> k) != 0; k += 4) {
    const V4s silent = (load_as<V4f>(&state_re[k]) == 0.0f) & (load_as<V4f>(&state_im[k]) == 0.0f);
    const V4s no_pole = (load_as<V4f>(&coef_re[k]) == 0.0f) & (load_as<V4f>(&coef_im[k]) == 0.0f);
    taken_at_once |= static_cast<uint64_t>(_mm_movemask_ps(reinterpret_cast<__m128>(silent | no_pole))) << k;
  }
  // The modes of the mask were all set by the last call, at set_clock.
  return (taken_at_once & mask) == 0 && set_clock < last_input;
}

void ModalBank::repeat_modes(uint64_t mask, const ModeSettingsBatch& settings, float sample_rate) {
  if (!repeat_keeps_rows(mask)) {
    set_modes(mask, settings, sample_rate);
    return;
  }
  typedef uint64_t V2q __attribute__((vector_size(16)));
  const V2q now = V2q{} + clock;
  for (std::size_t k = 0; k < kModes && (mask >> k) != 0; k += 2) {
    const V2q chosen = -((V2q{mask >> k, mask >> (k + 1)}) & 1);  // all ones where the mode is set
    store_as(&set_at[k], (load_as<V2q>(&set_at[k]) & ~chosen) | (now & chosen));
  }
  set_clock = clock;
}

namespace {
void set_modes_with(ModalBank& bank, uint64_t mask, const ModeSettingsBatch& settings, float sample_rate,
                    int level) {
  if (mask == 0) return;
  if (level < 2) {
    // Without AVX the 4-wide double vectors and 64-bit compares cost more than they save.
    for (std::size_t k = 0; k < ModalBank::kModes; ++k)
      if ((mask >> k) & 1u) bank.set_mode(k, settings.get(k), sample_rate);
    return;
  }
  // Work only up to the highest mode asked for, rounded up to whole groups of 8.
  const std::size_t n = (static_cast<std::size_t>(64 - std::countl_zero(mask)) + 7) & ~std::size_t{7};
  const double sr = sample_rate;
  // Frequencies far beyond audio rates (angles the vector reduction does not cover) are tuned one
  // by one; the bound on the frequency is slightly tighter than the one on the angle.
  const float large_frequency = static_cast<float>(vmath::kSinCosMaxArg / kTwoPi * sr * 0.999);
  uint64_t with_input_decay = 0, large = 0;
  settings_masks_avx2(settings, n, large_frequency, with_input_decay, large);
  large &= mask;
  for (std::size_t k = 0; large != 0; ++k, large >>= 1) {
    if (large & 1u) {
      bank.set_mode(k, settings.get(k), sample_rate);
      mask &= ~(uint64_t{1} << k);
    }
  }
  const bool any_input_decay = (with_input_decay & mask) != 0;
#if DRAVIK_AVX512_VECTORS
  if (level >= 3) {
    set_modes_avx512(bank, settings, mask, n, sr, any_input_decay);
    return;
  }
#endif
  set_modes_avx2(bank, settings, mask, n, sr, any_input_decay);
}
}  // namespace

void ModalBank::cascade_energy(uint64_t count, float rate, const std::array<float, kModes>& phases,
                               float sample_rate) {
  const float growth = std::pow(1.06f, dravik::kReferenceRate / sample_rate);
  if (count < 2) return;
  const std::size_t top = static_cast<std::size_t>(std::min<uint64_t>(count, kModes));
  for (std::size_t j = top - 1; j >= 1; --j) {
    const std::size_t lo = j - 1;
    if (enabled[lo] == 0.0f || enabled[j] == 0.0f) continue;
    const float g = state_re[lo] * state_re[lo] + state_im[lo] * state_im[lo];
    if (g <= 1e-8f) continue;
    const float l = state_re[j] * state_re[j] + state_im[j] * state_im[j];
    const float limit = std::fmax(l, 1e-8f) * (growth - 1.0f);
    const float m = std::isnan(limit) ? rate * g : std::min(rate * g, limit);
    const float keep = std::sqrt(std::fmax(1.0f - m / g, 0.0f));
    state_re[lo] *= keep;
    state_im[lo] *= keep;
    if (l > 1e-11f) {
      const float grow = std::sqrt((l + m) / l);
      state_re[j] *= grow;
      state_im[j] *= grow;
    } else {
      const float amp = std::sqrt(m);
      const float angle = kTwoPiF * phases[j];
      state_re[j] = amp * std::cos(angle);
      state_im[j] = amp * std::sin(angle);
    }
  }
}

template <bool kContact>
BankOutput modal_bank_step_generic(ModalBank& bank, float feed, float force) {
  return step_kernel<kContact>(bank, feed, force);
}

namespace {
[[gnu::target("avx2")]] BankOutput step_avx2_plain(ModalBank& bank, float feed, float force) {
  return step_kernel<false>(bank, feed, force);
}
[[gnu::target("avx2")]] BankOutput step_avx2_contact(ModalBank& bank, float feed, float force) {
  return step_kernel<true>(bank, feed, force);
}
}  // namespace

template <bool kContact>
BankOutput modal_bank_step_avx2(ModalBank& bank, float feed, float force) {
  return kContact ? step_avx2_contact(bank, feed, force) : step_avx2_plain(bank, feed, force);
}

bool modal_bank_avx2_available() { return use_avx2(); }

template <bool kContact>
BankOutput modal_bank_step_scalar(ModalBank& bank, float feed, float force) {
  return step_scalar<kContact>(bank, feed, force);
}

namespace {
// Which ramps the bank's step has to add: bit 0 the poles, bit 1 the gains.
unsigned ramps_running(const ModalBank& b, uint64_t float_mode) {
  if (float_mode != b.settled_csr) return 3u;
  const uint64_t need = b.mode_count >= ModalBank::kModes ? ~uint64_t{0} : (uint64_t{1} << b.mode_count) - 1;
  return ((b.settled_poles & need) != need ? 1u : 0u) | ((b.settled_gains & need) != need ? 2u : 0u);
}

template <bool kContact>
[[gnu::target("avx2")]] BankOutput step_settled_avx2(ModalBank& bank, float feed, float force, uint64_t float_mode) {
  switch (ramps_running(bank, float_mode)) {
    case 0: return step_kernel<kContact, false, false>(bank, feed, force);
    case 1: return step_kernel<kContact, true, false>(bank, feed, force);
    case 2: return step_kernel<kContact, false, true>(bank, feed, force);
    default: return step_kernel<kContact, true, true>(bank, feed, force);
  }
}
}  // namespace

namespace {
template <bool kContact>
BankOutput step_settled_generic(ModalBank& bank, float feed, float force, uint64_t float_mode) {
  switch (ramps_running(bank, float_mode)) {
    case 0: return step_kernel<kContact, false, false>(bank, feed, force);
    case 1: return step_kernel<kContact, true, false>(bank, feed, force);
    case 2: return step_kernel<kContact, false, true>(bank, feed, force);
    default: return step_kernel<kContact, true, true>(bank, feed, force);
  }
}
}  // namespace

template <bool kContact>
BankOutput modal_bank_step_settled_generic(ModalBank& bank, float feed, float force) {
  return step_settled_generic<kContact>(bank, feed, force, add_csr());
}

template <bool kContact>
BankOutput modal_bank_step_settled_avx2(ModalBank& bank, float feed, float force) {
  return step_settled_avx2<kContact>(bank, feed, force, add_csr());
}

#if DRAVIK_AVX512_VECTORS
namespace {
template <bool kContact>
[[gnu::target("avx512f")]] BankOutput step_settled_avx512(ModalBank& bank, float feed, float force,
                                                           uint64_t float_mode) {
  switch (ramps_running(bank, float_mode)) {
    case 0: return step_kernel<kContact, false, false, true>(bank, feed, force);
    case 1: return step_kernel<kContact, true, false, true>(bank, feed, force);
    case 2: return step_kernel<kContact, false, true, true>(bank, feed, force);
    default: return step_kernel<kContact, true, true, true>(bank, feed, force);
  }
}
[[gnu::target("avx512f")]] BankOutput step_avx512_plain(ModalBank& bank, float feed, float force) {
  return step_kernel<false, true, true, true>(bank, feed, force);
}
[[gnu::target("avx512f")]] BankOutput step_avx512_contact(ModalBank& bank, float feed, float force) {
  return step_kernel<true, true, true, true>(bank, feed, force);
}
}  // namespace

template <bool kContact>
BankOutput modal_bank_step_avx512(ModalBank& bank, float feed, float force) {
  return kContact ? step_avx512_contact(bank, feed, force) : step_avx512_plain(bank, feed, force);
}

template <bool kContact>
BankOutput modal_bank_step_settled_avx512(ModalBank& bank, float feed, float force) {
  return step_settled_avx512<kContact>(bank, feed, force, add_csr());
}
#else
template <bool kContact>
BankOutput modal_bank_step_avx512(ModalBank& bank, float feed, float force) {
  return modal_bank_step_avx2<kContact>(bank, feed, force);
}

template <bool kContact>
BankOutput modal_bank_step_settled_avx512(ModalBank& bank, float feed, float force) {
  return modal_bank_step_settled_avx2<kContact>(bank, feed, force);
}
#endif

bool modal_bank_avx512_available() { return use_avx512(); }

void modal_bank_set_modes_at(ModalBank& bank, uint64_t mask, const ModeSettingsBatch& settings, float sample_rate,
                             dravik::KernelLevel level) {
  bank.set_modes(0, settings, sample_rate);  // adopts the control bits
  set_modes_with(bank, mask, settings, sample_rate, static_cast<int>(dravik::kernel_level(level)));
}

uint64_t modal_bank_float_mode() { return add_csr(); }

template <bool kContact>
BankOutput ModalBank::step(float feed, float force, uint64_t float_mode) {
  switch (cpu_level()) {
#if DRAVIK_AVX512_VECTORS
    case 3: return step_settled_avx512<kContact>(*this, feed, force, float_mode);
#endif
    case 2: return step_settled_avx2<kContact>(*this, feed, force, float_mode);
    default: return step_settled_generic<kContact>(*this, feed, force, float_mode);
  }
}

template <bool kContact>
BankOutput ModalBank::step(float feed, float force) {
  return step<kContact>(feed, force, add_csr());
}

namespace {
#define TOLVAR_RUN_SWITCH(wide)                                                          \
  switch (ramps_running(bank, float_mode)) {                                             \
    case 0: return run_kernel<false, false, wide>(bank, feed, force, n, left, right, mono); \
    case 1: return run_kernel<true, false, wide>(bank, feed, force, n, left, right, mono);  \
    case 2: return run_kernel<false, true, wide>(bank, feed, force, n, left, right, mono);  \
    default: return run_kernel<true, true, wide>(bank, feed, force, n, left, right, mono);  \
  }
void run_generic(ModalBank& bank, const float* feed, const float* force, uint32_t n, float* left, float* right,
                 float* mono, uint64_t float_mode) {
  TOLVAR_RUN_SWITCH(false)
}
[[gnu::target("avx2")]] void run_avx2(ModalBank& bank, const float* feed, const float* force, uint32_t n,
                                      float* left, float* right, float* mono, uint64_t float_mode) {
  TOLVAR_RUN_SWITCH(false)
}
#if DRAVIK_AVX512_VECTORS
[[gnu::target("avx512f")]] void run_avx512(ModalBank& bank, const float* feed, const float* force, uint32_t n,
                                           float* left, float* right, float* mono, uint64_t float_mode) {
  TOLVAR_RUN_SWITCH(true)
}
#endif
#undef TOLVAR_RUN_SWITCH

void run_at(ModalBank& bank, const float* feed, const float* force, uint32_t n, float* left, float* right,
            float* mono, uint64_t float_mode, int level) {
  switch (level) {
#if DRAVIK_AVX512_VECTORS
    case 3: return run_avx512(bank, feed, force, n, left, right, mono, float_mode);
#endif
    case 2: return run_avx2(bank, feed, force, n, left, right, mono, float_mode);
    default: return run_generic(bank, feed, force, n, left, right, mono, float_mode);
  }
}
}  // namespace

void ModalBank::step_run(const float* feed, const float* force, uint32_t n, float* left, float* right, float* mono,
                         uint64_t float_mode) {
  run_at(*this, feed, force, n, left, right, mono, float_mode, cpu_level());
}

void ModalBank::step_run(const float* feed, const float* force, uint32_t n, float* left, float* right,
                         float* mono) {
  step_run(feed, force, n, left, right, mono, add_csr());
}

void modal_bank_step_run_at(ModalBank& bank, const float* feed, const float* force, uint32_t n, float* left,
                            float* right, float* mono, dravik::KernelLevel level) {
  run_at(bank, feed, force, n, left, right, mono, add_csr(), static_cast<int>(dravik::kernel_level(level)));
}

template BankOutput modal_bank_step_settled_generic<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_settled_generic<true>(ModalBank&, float, float);
template BankOutput modal_bank_step_settled_avx2<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_settled_avx2<true>(ModalBank&, float, float);

template BankOutput modal_bank_step_generic<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_generic<true>(ModalBank&, float, float);
template BankOutput modal_bank_step_avx2<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_avx512<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_avx512<true>(ModalBank&, float, float);
template BankOutput modal_bank_step_settled_avx512<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_settled_avx512<true>(ModalBank&, float, float);
template BankOutput modal_bank_step_avx2<true>(ModalBank&, float, float);
template BankOutput modal_bank_step_scalar<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_scalar<true>(ModalBank&, float, float);
template BankOutput ModalBank::step<false>(float, float);
template BankOutput ModalBank::step<true>(float, float);
template BankOutput ModalBank::step<false>(float, float, uint64_t);
template BankOutput ModalBank::step<true>(float, float, uint64_t);

}  // namespace tolvar
