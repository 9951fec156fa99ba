#include "src/dsp/modal_bank.hpp"

// Retuning: the transcendental maths of each mode (kept in the bank's record so that unchanged
// modes skip it), the energy correction of a ringing mode and the 16-sample ramps to the new
// targets; one mode at a time (set_mode) or eight (set_modes, AVX2 and AVX-512).

// The vector types here only live inside always-inlined functions, so the ABI note about passing
// AVX-sized vectors without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#include "dravik/src/check.hpp"
#include "dravik/src/cpu_features.hpp"
#include "dravik/src/numeric.hpp"
#include "src/dsp/modal_bank_lanes.hpp"
#include "src/dsp/vec_math.hpp"

namespace tolvar {

namespace {

using namespace modal_lanes;

using dravik::kLn1000;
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

}  // namespace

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

void ModalBank::set_modes(uint64_t mask, const ModeSettingsBatch& settings, float sample_rate) {
  adopt_csr(*this);
  set_modes_with(*this, mask, settings, sample_rate, cpu_level());
}

namespace {
// Bit k set: mode k (of the groups up to the mask's highest) would take its targets at once: it is
// silent, or it has no pole.
[[gnu::always_inline]] inline uint64_t taken_at_once_sse(const ModalBank& b, uint64_t mask) {
  uint64_t taken = 0;
  for (std::size_t k = 0; k < ModalBank::kModes && (mask >> k) != 0; k += 4) {
    const V4s silent = (load_as<V4f>(&b.state_re[k]) == 0.0f) & (load_as<V4f>(&b.state_im[k]) == 0.0f);
    const V4s no_pole = (load_as<V4f>(&b.coef_re[k]) == 0.0f) & (load_as<V4f>(&b.coef_im[k]) == 0.0f);
    taken |= static_cast<uint64_t>(_mm_movemask_ps(reinterpret_cast<__m128>(silent | no_pole))) << k;
  }
  return taken;
}
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t taken_at_once_avx2(const ModalBank& b, uint64_t mask) {
  uint64_t taken = 0;
  // Zero first: the row is then the operand the compare reads from memory.
  const __m256 zero = _mm256_setzero_ps();
  for (std::size_t k = 0; k < ModalBank::kModes && (mask >> k) != 0; k += 8) {
    const __m256 silent = _mm256_and_ps(_mm256_cmp_ps(zero, _mm256_loadu_ps(&b.state_re[k]), _CMP_EQ_OQ),
                                        _mm256_cmp_ps(zero, _mm256_loadu_ps(&b.state_im[k]), _CMP_EQ_OQ));
    const __m256 no_pole = _mm256_and_ps(_mm256_cmp_ps(zero, _mm256_loadu_ps(&b.coef_re[k]), _CMP_EQ_OQ),
                                         _mm256_cmp_ps(zero, _mm256_loadu_ps(&b.coef_im[k]), _CMP_EQ_OQ));
    taken |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_or_ps(silent, no_pole)))) << k;
  }
  return taken;
}

// Whether the control bits, the settled masks and the times allow the short way of repeat_modes
// (the rows then depend only on the modes taken at once).
inline bool repeat_may_keep_rows(const ModalBank& b, uint64_t mask, uint64_t float_mode) {
  // Settled under the control bits now in force, so the steps since the last call left every
  // value as it was. The modes of the mask were all set by the last call, at set_clock: no energy
  // correction (a mode set at or after the last input is corrected for its free ringing).
  return b.settled_csr == float_mode && (b.settled_poles & b.settled_gains & mask) == mask &&
         b.set_clock < b.last_input;
}

// The short way: the modes of the mask are recorded as set now.
inline void record_repeat(ModalBank& b, uint64_t mask) {
  typedef uint64_t V2q __attribute__((vector_size(16)));
  const V2q now = V2q{} + b.clock;
  if ((mask & (mask + 1)) == 0) {
    // Modes 0 to n - 1, the usual mask: a plain fill.
    const std::size_t n = static_cast<std::size_t>(64 - std::countl_zero(mask));
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) store_as(&b.set_at[k], now);
    if (k < n) b.set_at[k] = b.clock;
  } else {
    for (std::size_t k = 0; k < ModalBank::kModes && (mask >> k) != 0; k += 2) {
      const V2q chosen = -((V2q{mask >> k, mask >> (k + 1)}) & 1);  // all ones where the mode is set
      store_as(&b.set_at[k], (load_as<V2q>(&b.set_at[k]) & ~chosen) | (now & chosen));
    }
  }
  b.set_clock = b.clock;
}
[[gnu::target("avx2")]] bool repeat_short_avx2(ModalBank& b, uint64_t mask) {
  if ((taken_at_once_avx2(b, mask) & mask) != 0) return false;
  if ((mask & (mask + 1)) == 0) {
    typedef uint64_t V4q __attribute__((vector_size(32)));
    const V4q now = V4q{} + b.clock;
    const std::size_t n = static_cast<std::size_t>(64 - std::countl_zero(mask));
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) store_as(&b.set_at[k], now);
    for (; k < n; ++k) b.set_at[k] = b.clock;
    b.set_clock = b.clock;
    return true;
  }
  record_repeat(b, mask);
  return true;
}
[[gnu::target("avx2")]] uint64_t taken_at_once_avx2_call(const ModalBank& b, uint64_t mask) {
  return taken_at_once_avx2(b, mask);
}
bool repeat_short_sse(ModalBank& b, uint64_t mask) {
  if ((taken_at_once_sse(b, mask) & mask) != 0) return false;
  record_repeat(b, mask);
  return true;
}
}  // namespace

bool ModalBank::repeat_keeps_rows(uint64_t mask) const { return repeat_keeps_rows(mask, add_csr()); }

bool ModalBank::repeat_keeps_rows(uint64_t mask, uint64_t float_mode) const {
  if (!repeat_may_keep_rows(*this, mask, float_mode)) return false;
  // Not taken at once (a silent mode, or one without a pole, takes its targets at once).
  const uint64_t taken = cpu_level() >= 2 ? taken_at_once_avx2_call(*this, mask) : taken_at_once_sse(*this, mask);
  return (taken & mask) == 0;
}

void ModalBank::repeat_modes(uint64_t mask, const ModeSettingsBatch& settings, float sample_rate) {
  repeat_modes(mask, settings, sample_rate, add_csr());
}

void ModalBank::repeat_modes(uint64_t mask, const ModeSettingsBatch& settings, float sample_rate,
                             uint64_t float_mode) {
  if (repeat_may_keep_rows(*this, mask, float_mode) &&
      (cpu_level() >= 2 ? repeat_short_avx2(*this, mask) : repeat_short_sse(*this, mask)))
    return;
  set_modes(mask, settings, sample_rate);
}

void modal_bank_set_modes_at(ModalBank& bank, uint64_t mask, const ModeSettingsBatch& settings, float sample_rate,
                             dravik::KernelLevel level) {
  bank.set_modes(0, settings, sample_rate);  // adopts the control bits
  set_modes_with(bank, mask, settings, sample_rate, static_cast<int>(dravik::kernel_level(level)));
}

}  // namespace tolvar
