#include "src/engine/mode_refresh.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include <immintrin.h>

#include "dravik/src/check.hpp"
#include "dravik/src/cpu_features.hpp"
#include "dravik/src/numeric.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "src/dsp/mode_table.hpp"
#include "src/dsp/vec_math.hpp"
#include "src/engine/material_loss.hpp"

// The vector types only live inside always-inlined functions, so the ABI note about passing them
// by value without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolvar {

namespace {

using dravik::ModDestination;

inline float offset(const ModOffsets& o, ModDestination d) { return o[static_cast<std::size_t>(d)]; }

// clamp as plain comparisons; a NaN x stays NaN, as std::clamp leaves it.
inline float clamp_to(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

inline float state_energy(const ModalBank& b, std::size_t k) {
  return b.state_re[k] * b.state_re[k] + b.state_im[k] * b.state_im[k];
}

// Each update returns whether it worked its values out again.
// The rebuild out of line: its table is a kilobyte on the stack, and a held note never needs it.
[[gnu::noinline]] void rebuild_tables(Voice& v, const ParamFrame& frame) {
  const ModeTable table = build_mode_table(frame.shape, v.form);
  // The weight keys name the position family, not the shape: shapes of one family may number
  // their modes differently (Disc against Bell and Steelpan), and then no kept weight holds.
  for (std::size_t k = 0; k < kModeCount; ++k) {
    if (table[k].index_a != v.mode_table[k].index_a || table[k].index_b != v.mode_table[k].index_b) {
      v.strike_cache.family = 255;
      v.pickup_cache.family = 255;
      break;
    }
  }
  v.mode_table = table;
  v.position_family = position_family(frame.shape, v.form);
  v.table_shape = frame.shape;
  v.table_form = v.form;
  // A rebuilt table means a new note (or a new form): its random pan is worked out again.
  v.pan_spread = std::numeric_limits<float>::quiet_NaN();
}

[[gnu::always_inline]] inline bool update_tables(Voice& v, const ParamFrame& frame) {
  if (v.table_shape != frame.shape || std::fabs(v.table_form - v.form) > 0.0001f) {
    rebuild_tables(v, frame);
    return true;
  }
  return false;
}

bool update_strike_weights(Voice& v, float s, uint64_t count) {
  const auto family = static_cast<uint8_t>(v.position_family);
  const StrikeWeightKey& c = v.strike_cache;
  if (c.position == s && c.form == v.form && c.family == family && c.count == count) return false;
  for (uint64_t k = 0; k < count; ++k) {
    const ModeEntry& e = v.mode_table[k];
    v.strike_weights[k] = mode_shape_weight(v.position_family, e.index_a, e.index_b, s);
  }
  v.strike_cache = StrikeWeightKey{s, v.form, family, count};
  return true;
}

bool update_pickup_weights(Voice& v, float left_pos, float right_pos, uint64_t count) {
  const auto family = static_cast<uint8_t>(v.position_family);
  const PickupWeightKey& c = v.pickup_cache;
  if (c.left_position == left_pos && c.right_position == right_pos && c.form == v.form && c.family == family &&
      c.count == count)
    return false;
  for (uint64_t k = 0; k < count; ++k) {
    const ModeEntry& e = v.mode_table[k];
    v.pickup_left[k] = mode_shape_weight(v.position_family, e.index_a, e.index_b, left_pos);
    v.pickup_right[k] = mode_shape_weight(v.position_family, e.index_a, e.index_b, right_pos);
  }
  v.pickup_cache = PickupWeightKey{left_pos, right_pos, v.form, family, count};
  return true;
}

// Random pan of every mode, scaled by the spread; powers are costly, so only on a change.
bool update_pan_weights(Voice& v, float spread) {
  if (v.pan_spread == spread) return false;
  for (std::size_t k = 0; k < ModalBank::kModes; ++k) {
    const float y = 2.0f * v.mode_random[k] - 1.0f;
    const float pan = clamp_to(std::copysign(std::pow(std::fabs(y), 0.3f), y) * spread, -1.0f, 1.0f);
    v.pan_left[k] = std::sqrt(std::min(std::max(1.0f - pan, 0.0f), 1.0f));
    v.pan_right[k] = std::sqrt(std::min(std::max(1.0f + pan, 0.0f), 1.0f));
  }
  v.pan_spread = spread;
  return true;
}

// Energy-driven pitch: the glide energy follows the bank's energy, fast up and slow down.
float glide_ratio(Voice& v, const ParamFrame& frame, uint64_t count) {
  if (!frame.glide_on) return 1.0f;
  const ModalBank& b = v.bank;
  float sum = 0.0f;
  for (uint64_t k = 0; k < count; ++k) sum += b.gain_mono[k] * b.gain_mono[k] * state_energy(b, k);
  const float e = std::min(0.025f * sum, 1.0f);
  const float c = v.glide_energy < e ? frame.fade_3ms : frame.glide_coeff;
  v.glide_energy = e + (v.glide_energy - e) * c;
  return std::exp2(v.glide_energy * frame.glide * 200.0f / 1200.0f);
}

// Clears mode k unless it is clear already: a cleared mode stays all zeros (its input gain,
// coefficients and ramp steps are 0) until it is set again, and a non-finite state is cleared.
inline void drop_mode(ModalBank& b, uint64_t k) {
  if (b.enabled[k] == 0.0f && b.state_re[k] == 0.0f && b.state_im[k] == 0.0f) return;
  b.clear_mode(k);
}

inline float pow16(float x) {
  const float x2 = x * x;
  const float x4 = x2 * x2;
  const float x8 = x4 * x4;
  return x8 * x8;
}

// Keeps clamp(base^exponent, 1/16, 16) for mode k with the bits of its base and exponent.
inline void keep_power(Voice::PowerCache& c, std::size_t k, float base, float exponent) {
  c.base[k] = std::bit_cast<uint32_t>(base);
  c.exponent[k] = std::bit_cast<uint32_t>(exponent);
  c.value[k] = clamp_to(std::pow(base, exponent), 1.0f / 16.0f, 16.0f);
  c.valid[k] = 1;
}

// The output normalisation of the modes' table gains g_sum.
inline float voice_gain_of(float g_sum) { return 0.5055f / std::sqrt(std::max(g_sum, 0.000001f)); }

// Crash, the voice gain and the countdown: the end of every refresh.
[[gnu::always_inline]] inline void finish_voice(Voice& v, const ParamFrame& frame, ModalBank& bank,
                                                float voice_gain, uint64_t count, float sample_rate) {
  // Crash pushes energy up the modes while the bank is loud.
  if (frame.crash_on) {
    float e = 0.0f;
    for (uint64_t k = 0; k < count; ++k) e += state_energy(bank, k);
    if (e > frame.crash_level) {
      const float rate = std::min(10.0f * std::log10(e / frame.crash_level) / 12.0f, 1.0f) * frame.crash_rate;
      bank.cascade_energy(count, rate, v.mode_random, sample_rate);
    }
  }

  v.voice_gain = voice_gain;
  v.excited = false;
  v.refresh_countdown = 15;
}

// The bank steps whole groups of 8 up to the last mode set.
inline uint64_t stepped_modes(uint64_t set_mask) {
  const uint64_t last = set_mask == 0 ? 0 : 64 - static_cast<uint64_t>(std::countl_zero(set_mask));
  return 8 * std::min<uint64_t>((last + 7) / 8, 8);
}

// The batch handed to the bank, the step's mode count, the contact sums, Crash, the voice gain.
void finish_refresh(Voice& v, const ParamFrame& frame, ModalBank& bank, uint64_t set_mask,
                    const ModeSettingsBatch& batch, float g_sum, uint64_t count, float sample_rate) {
  if (set_mask != 0) bank.set_modes(set_mask, batch, sample_rate);

  // The contact exciters read the summed coupling of the stepped modes.
  bank.mode_count = stepped_modes(set_mask);
  float mobility = 0.0f;
  float compliance = 0.0f;
  if (set_mask != 0) {
    for (uint64_t k = 0; k < bank.mode_count; ++k) {
      const float c = bank.contact[k] * bank.enabled[k];
      mobility += c;
      compliance += c * bank.inv_omega[k] * bank.inv_omega[k];
    }
  }
  v.contact_mobility = mobility;
  v.contact_compliance = compliance;
  finish_voice(v, frame, bank, voice_gain_of(g_sum), count, sample_rate);
}

// The passes fill the seven rows of a batch that is never zeroed (the refresh keeps it in a byte
// array, where an aggregate exists without initialisation): no other bytes in it.
static_assert(std::is_aggregate_v<ModeSettingsBatch> && sizeof(ModeSettingsBatch) == 7 * 64 * sizeof(float));

// Vectors of 4 floats (SSE) and of 8 (AVX2 where the function is compiled for it; otherwise GCC
// splits them into two SSE halves). Arithmetic on them is lane by lane, exactly as the scalar
// operations, with no contraction into fused multiply-adds.
typedef float V4f __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));
typedef uint32_t V4u __attribute__((vector_size(16)));
typedef float V8f __attribute__((vector_size(32)));
typedef int32_t V8i __attribute__((vector_size(32)));
typedef uint32_t V8u __attribute__((vector_size(32)));

template <typename V>
struct Lanes;
template <>
struct Lanes<V4f> {
  static constexpr std::size_t kWidth = 4;
  using I = V4i;
  using U = V4u;
  static constexpr I kIota{0, 1, 2, 3};
};
template <>
struct Lanes<V8f> {
  static constexpr std::size_t kWidth = 8;
  using I = V8i;
  using U = V8u;
  static constexpr I kIota{0, 1, 2, 3, 4, 5, 6, 7};
};

using vmath::load_as;
using vmath::store_as;
template <typename V>
[[gnu::always_inline]] inline V splat_v(float x) {
  return V{} + x;
}

// Square roots and lane masks. The 4-lane forms use SSE only, so they inline into either build of
// the passes; the 8-lane forms only ever land in the AVX2 build. GCC accepts its AVX builtins in an
// always-inlined helper checked where it lands; clang checks them where they are written, so there
// the 8-lane forms go through the SSE forms half by half.
[[gnu::always_inline]] inline V4f sqrt_v(const V4f& x) { return reinterpret_cast<V4f>(_mm_sqrt_ps(x)); }
// Bit l set where lane l of the mask is set (all ones).
[[gnu::always_inline]] inline uint64_t bits_of(const V4i& m) {
  return static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
}
#if defined(__clang__)
[[gnu::always_inline]] inline V8f sqrt_v(const V8f& x) {
  const V4f lo = sqrt_v(V4f(__builtin_shufflevector(x, x, 0, 1, 2, 3)));
  const V4f hi = sqrt_v(V4f(__builtin_shufflevector(x, x, 4, 5, 6, 7)));
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline uint64_t bits_of(const V8i& m) {
  return bits_of(V4i(__builtin_shufflevector(m, m, 0, 1, 2, 3))) |
         bits_of(V4i(__builtin_shufflevector(m, m, 4, 5, 6, 7))) << 4;
}
#else
[[gnu::always_inline]] inline V8f sqrt_v(const V8f& x) { return __builtin_ia32_sqrtps256(x); }
[[gnu::always_inline]] inline uint64_t bits_of(const V8i& m) {
  return static_cast<uint32_t>(__builtin_ia32_movmskps256(reinterpret_cast<V8f>(m)));
}
#endif

// The ratio and gain of table entries k .. k + width - 1: whole entries loaded and transposed.
static_assert(sizeof(ModeEntry) == 16 && offsetof(ModeEntry, ratio) == 0 && offsetof(ModeEntry, gain) == 4);
[[gnu::always_inline]] inline void ratio_gain(const ModeTable& t, std::size_t k, V4f& ratio, V4f& gain) {
  const V4f e0 = load_as<V4f>(&t[k].ratio);
  const V4f e1 = load_as<V4f>(&t[k + 1].ratio);
  const V4f e2 = load_as<V4f>(&t[k + 2].ratio);
  const V4f e3 = load_as<V4f>(&t[k + 3].ratio);
  const V4f lo = __builtin_shufflevector(e0, e1, 0, 4, 1, 5);  // r0 r1 g0 g1
  const V4f hi = __builtin_shufflevector(e2, e3, 0, 4, 1, 5);  // r2 r3 g2 g3
  ratio = __builtin_shufflevector(lo, hi, 0, 1, 4, 5);
  gain = __builtin_shufflevector(lo, hi, 2, 3, 6, 7);
}
[[gnu::always_inline]] inline void ratio_gain(const ModeTable& t, std::size_t k, V8f& ratio, V8f& gain) {
  V4f r0, g0, r1, g1;
  ratio_gain(t, k, r0, g0);
  ratio_gain(t, k + 4, r1, g1);
  ratio = __builtin_shufflevector(r0, r1, 0, 1, 2, 3, 4, 5, 6, 7);
  gain = __builtin_shufflevector(g0, g1, 0, 1, 2, 3, 4, 5, 6, 7);
}

// Lanes whose kept power (PowerCache) was worked out for exactly these bits of base and exponent.
// An entry never worked out holds exponent bits 0, and no power is asked for with a zero exponent
// (no Tilt or Tone means no power), so the exponent test alone rules such entries out.
template <typename V>
[[gnu::always_inline]] inline typename Lanes<V>::I power_kept(const Voice::PowerCache& c, std::size_t k, const V& base,
                                                              uint32_t exponent_bits) {
  using U = typename Lanes<V>::U;
  return (load_as<U>(&c.base[k]) == reinterpret_cast<U>(base)) & (load_as<U>(&c.exponent[k]) == exponent_bits);
}

// Works out the kept power of every mode in `miss` from its base in `bases`.
inline void fill_powers(Voice::PowerCache& c, uint64_t miss, const float* bases, float exponent) {
  for (; miss != 0; miss &= miss - 1) {
    const auto k = static_cast<std::size_t>(std::countr_zero(miss));
    keep_power(c, k, bases[k], exponent);
  }
}

// What the per-mode passes need from the refresh's scalar part.
struct PassInputs {
  float f, f0, b, two_tilt, two_tone, damping_factor, key, q, hf_loss10, glide, limit, pickup_mix, attack_exponent;
  MaterialLoss loss;
  uint64_t count;
  bool live, tilt_on, tone_on, pickup, input_decay_on, attack_linear;
};

struct PassResult {
  uint64_t set = 0;   // modes handed to the bank
  uint64_t drop = 0;  // modes to clear that are not clear already
  float g_sum = 0.0f;
  bool attacking = false;
  // Whether the settings depend on nothing but the inputs and the note's mode data: no attack ramp
  // rising and no mode set at or above the frequency limit (a mode there stays set only while its
  // bank state rings; one left unset is cleared now and stays clear, so it stays unset).
  bool steady = false;
};

// Per-mode values carried from the first pass to the second.
struct PassScratch {
  alignas(32) std::array<float, ModalBank::kModes> fk;
  alignas(32) std::array<float, ModalBank::kModes> gain;
  alignas(32) std::array<float, ModalBank::kModes> gain_sq;  // squared table gain; 0 where dropped
  alignas(32) std::array<float, ModalBank::kModes> envelope;
  alignas(32) std::array<float, ModalBank::kModes> tilt_base;
  alignas(32) std::array<float, ModalBank::kModes> tone_base;
  alignas(32) std::array<int32_t, ModalBank::kModes> set;     // all ones: mode handed to the bank
  alignas(32) std::array<int32_t, ModalBank::kModes> normal;  // all ones: set, below the limit
};

// What the decisions leave for the later passes: the modes whose tilt or tone power is not kept
// from the last refresh, the modes whose attack ramp rose (and those still below 0.99 after it),
// and the modes set at or above the frequency limit.
struct PassMasks {
  uint64_t tilt_miss = 0;
  uint64_t tone_miss = 0;
  uint64_t attack = 0;
  uint64_t attacking = 0;
  uint64_t above_set = 0;
};

// Every mode's decisions with no branch per mode: dropped, set or clear; its frequency, table gain
// and attack envelope; whether its tilt and tone powers are kept.
template <typename V>
[[gnu::always_inline]] inline PassMasks decide_modes(Voice& v, const PassInputs& in, PassScratch& sc,
                                                     PassResult& res) {
  using I = typename Lanes<V>::I;
  constexpr std::size_t kW = Lanes<V>::kWidth;
  ModalBank& bank = v.bank;
  PassMasks m;
  const uint32_t tilt_bits = std::bit_cast<uint32_t>(in.two_tilt);
  const uint32_t tone_bits = std::bit_cast<uint32_t>(in.two_tone);
  const V one = splat_v<V>(1.0f), zero = splat_v<V>(0.0f);
  const I none{};
  const I live = in.live ? ~none : none;

  for (std::size_t k = 0; k < ModalBank::kModes; k += kW) {
    if (k >= in.count) {
      // Past the mode count: every mode of the group is dropped, unless clear already.
      const I clear = (load_as<V>(&bank.enabled[k]) == 0.0f) & (load_as<V>(&bank.state_re[k]) == 0.0f) &
                      (load_as<V>(&bank.state_im[k]) == 0.0f);
      res.drop |= bits_of(~clear) << k;
      continue;
    }
    V ratio, gain;
    ratio_gain(v.mode_table, k, ratio, gain);
    // Dropped: past the mode count or too quiet in the table (a NaN gain is kept, as the scalar
    // test keeps it).
    const I keep = (Lanes<V>::kIota + static_cast<int32_t>(k) < static_cast<int32_t>(in.count)) & ~(gain <= 0.00001f);
    store_as(&sc.gain_sq[k], keep ? gain * gain : zero);

    const V rm1 = ratio - one;
    const V fk = in.f * ratio * sqrt_v(one + in.b * rm1 * rm1) * load_as<V>(&v.mode_detune[k]);
    const V freq = fk * in.glide;
    const V re = load_as<V>(&bank.state_re[k]);
    const V im = load_as<V>(&bank.state_im[k]);
    const V gm = load_as<V>(&bank.gain_mono[k]);
    const I dead = ~live & (re * re + im * im < 1e-10f);
    const I above = freq >= in.limit;
    const I still = (re == 0.0f) & (im == 0.0f);
    const I faded = above & (still | ((gm < 0.000001f) & (gm > -0.000001f)));
    const I set = keep & ~dead & ~faded;
    m.above_set |= bits_of(set & above) << k;
    const I normal = set & ~above;
    const I clear = (load_as<V>(&bank.enabled[k]) == 0.0f) & still;
    const uint64_t set_bits = bits_of(set);
    res.set |= set_bits << k;
    res.drop |= bits_of(~set & ~clear) << k;
    if (set_bits == 0) continue;  // the group's settings are all zeros: nothing more to work out
    store_as(&sc.fk[k], fk);
    store_as(&sc.gain[k], gain);
    store_as(&sc.set[k], set);
    store_as(&sc.normal[k], normal);

    // The attack ramp of every sounding mode still rising: 16 samples of its one-pole approach.
    const V a = load_as<V>(&v.attack_progress[k]);
    const I rising = normal & (a < 1.0f);
    const uint64_t rising_bits = bits_of(rising);
    if (rising_bits == 0) {
      store_as(&sc.envelope[k], one);
    } else {
      const V r1 = one - load_as<V>(&v.attack_rate[k]);
      const V r2 = r1 * r1;
      const V r4 = r2 * r2;
      const V r8 = r4 * r4;
      const V a1 = a + (one - a) * (one - r8 * r8);
      store_as(&v.attack_progress[k], rising ? a1 : a);
      store_as(&sc.envelope[k], rising ? a1 : one);
      m.attack |= rising_bits << k;
      m.attacking |= bits_of(rising & (a1 < 0.99f));
    }

    if (in.tilt_on) {
      const V base = in.f0 / (fk < 1.0f ? one : fk);
      store_as(&sc.tilt_base[k], base);
      m.tilt_miss |= bits_of(set & ~power_kept(v.tilt_powers, k, base, tilt_bits)) << k;
    }
    if (in.tone_on) {
      const V base = fk / in.f0;
      store_as(&sc.tone_base[k], base);
      m.tone_miss |= bits_of(normal & ~power_kept(v.tone_powers, k, base, tone_bits)) << k;
    }
  }
  return m;
}

// The powers the decisions found not kept, one call each, and the attack envelopes' curve.
[[gnu::always_inline]] inline void fill_pass_powers(Voice& v, const PassInputs& in, PassScratch& sc,
                                                    const PassMasks& m) {
  fill_powers(v.tilt_powers, m.tilt_miss, sc.tilt_base.data(), in.two_tilt);
  fill_powers(v.tone_powers, m.tone_miss, sc.tone_base.data(), in.two_tone);
  if (!in.attack_linear)
    for (uint64_t a = m.attack; a != 0; a &= a - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(a));
      sc.envelope[k] = std::pow(sc.envelope[k], in.attack_exponent);
    }
}

// Every mode's settings, written into all lanes of the batch (zeros where no mode is set, as a
// mode-by-mode fill of a zeroed batch leaves them), and the sum of the kept gains.
template <typename V>
[[gnu::always_inline]] inline void write_settings(Voice& v, const PassInputs& in, const PassScratch& sc,
                                                  PassResult& res, ModeSettingsBatch& batch) {
  using I = typename Lanes<V>::I;
  constexpr std::size_t kW = Lanes<V>::kWidth;
  const V one = splat_v<V>(1.0f), zero = splat_v<V>(0.0f);
  const V la = splat_v<V>(in.loss.a), lb = splat_v<V>(in.loss.b), lc = splat_v<V>(in.loss.c);
  // The normalisation adds every kept gain, in mode order (groups past the count add nothing). Its
  // additions form one chain; taken a group at a time here, they overlap with the settings' work.
  const std::size_t counted = (std::min<std::size_t>(in.count, ModalBank::kModes) + kW - 1) / kW * kW;
  for (std::size_t k = 0; k < ModalBank::kModes; k += kW) {
    if (k < counted)
      for (std::size_t j = 0; j < kW; ++j) res.g_sum += sc.gain_sq[k + j];
    if (((res.set >> k) & ((uint64_t{1} << kW) - 1)) == 0) {
      for (float* row : {batch.frequency.data(), batch.decay.data(), batch.gain.data(), batch.left.data(),
                         batch.right.data(), batch.contact.data(), batch.input_decay.data()})
        store_as(row + k, zero);
      continue;
    }
    const V fk = load_as<V>(&sc.fk[k]);
    const I set = load_as<I>(&sc.set[k]);
    const I normal = load_as<I>(&sc.normal[k]);
    const V tilt = in.tilt_on ? load_as<V>(&v.tilt_powers.value[k]) : one;
    const V x = (fk < 0.0f ? zero : fk) * 0.001f;
    const V rate = la * (x * x) + lb * x + lc;
    const V t0_raw = (one / rate) * tilt * in.damping_factor * in.key;
    const V t0 = t0_raw < 0.0001f ? splat_v<V>(0.0001f) : t0_raw;
    const V fkm = fk * 0.001f;
    const V h = in.hf_loss10 * (fkm * fkm);
    const V qh = in.q + h;
    const V inv_t0 = one / t0;
    const V decay = qh > 0.0f ? one / (qh + inv_t0) : t0;
    const V input_decay = in.input_decay_on ? one / (h + inv_t0) : zero;
    const V freq = fk * in.glide;
    const V sw = load_as<V>(&v.strike_weights[k]);
    const V tone = in.tone_on ? load_as<V>(&v.tone_powers.value[k]) : one;
    const V gain = load_as<V>(&sc.envelope[k]) * tone * load_as<V>(&sc.gain[k]) * sw;
    V left = load_as<V>(&v.pan_left[k]);
    V right = load_as<V>(&v.pan_right[k]);
    if (in.pickup) {
      left += (load_as<V>(&v.pickup_left[k]) - left) * in.pickup_mix;
      right += (load_as<V>(&v.pickup_right[k]) - right) * in.pickup_mix;
    }
    store_as(&batch.frequency[k], set ? (normal ? freq : splat_v<V>(in.limit)) : zero);
    store_as(&batch.decay[k], set ? decay : zero);
    store_as(&batch.gain[k], normal ? gain : zero);
    store_as(&batch.left[k], normal ? left : zero);
    store_as(&batch.right[k], normal ? right : zero);
    store_as(&batch.contact[k], set ? sw * sw : zero);
    store_as(&batch.input_decay[k], normal ? input_decay : zero);
  }
}

// Every mode's decisions, then the powers that are not kept, then every mode's settings.
template <typename V>
[[gnu::always_inline]] inline PassResult mode_passes(Voice& v, const PassInputs& in, ModeSettingsBatch& batch) {
  PassScratch sc;
  PassResult res;
  const PassMasks m = decide_modes<V>(v, in, sc, res);
  res.attacking = m.attacking != 0;
  res.steady = m.above_set == 0 && m.attack == 0;
  fill_pass_powers(v, in, sc, m);
  write_settings<V>(v, in, sc, res, batch);
  return res;
}

PassResult mode_passes_baseline(Voice& v, const PassInputs& in, ModeSettingsBatch& batch) {
  return mode_passes<V4f>(v, in, batch);
}
[[gnu::target("avx2")]] PassResult mode_passes_avx2(Voice& v, const PassInputs& in, ModeSettingsBatch& batch) {
  return mode_passes<V8f>(v, in, batch);
}

// glide_ratio with the bank's energy terms worked out four modes at a time; the sum stays in mode
// order, so the result is the same.
float glide_ratio_vector(Voice& v, const ParamFrame& frame, uint64_t count) {
  if (!frame.glide_on) return 1.0f;
  const ModalBank& b = v.bank;
  alignas(16) std::array<float, ModalBank::kModes> terms;
  for (std::size_t k = 0; k < ModalBank::kModes; k += 4) {
    const V4f gm = load_as<V4f>(&b.gain_mono[k]);
    const V4f re = load_as<V4f>(&b.state_re[k]);
    const V4f im = load_as<V4f>(&b.state_im[k]);
    store_as(&terms[k], gm * gm * (re * re + im * im));
  }
  float sum = 0.0f;
  for (uint64_t k = 0; k < count; ++k) sum += terms[k];
  const float e = std::min(0.025f * sum, 1.0f);
  const float c = v.glide_energy < e ? frame.fade_3ms : frame.glide_coeff;
  v.glide_energy = e + (v.glide_energy - e) * c;
  return std::exp2(v.glide_energy * frame.glide * 200.0f / 1200.0f);
}


// Every input of the passes, and the sample rate the bank is tuned at, as bits; the damping factor
// and the key tracking factor by what they are worked out from (the damping d and Key Track, with
// f0 beside them), so that a refresh that finds its settings kept needs neither. A new field of
// PassInputs needs its place here and in inputs_of. Put together in registers: stored field by field and read back
// whole, the key would wait for each store to reach the cache.
static_assert(sizeof(PassInputs) == 16 * sizeof(float) + sizeof(uint64_t) + 8, "PassInputs changed: extend pass_key");
struct PassKey {
  __m128i rows[5];
};
static_assert(sizeof(PassKey) == sizeof(Voice::PassMemo::key));
PassKey pass_key(const PassInputs& in, float d, float key_track, float sample_rate) {
  const auto row = [](float a, float b, float c, float e) { return _mm_castps_si128(_mm_setr_ps(a, b, c, e)); };
  const uint32_t flags = uint32_t{in.live} | uint32_t{in.tilt_on} << 1 | uint32_t{in.tone_on} << 2 |
                         uint32_t{in.pickup} << 3 | uint32_t{in.input_decay_on} << 4 | uint32_t{in.attack_linear} << 5;
  const __m128i count_flags = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(in.count)),
                                                 _mm_cvtsi32_si128(static_cast<int>(flags)));
  return {{row(in.f, in.f0, in.b, in.two_tilt), row(in.two_tone, d, key_track, in.q),
           row(in.hf_loss10, in.glide, in.limit, in.pickup_mix), row(in.attack_exponent, in.loss.a, in.loss.b, in.loss.c),
           _mm_or_si128(count_flags, _mm_castps_si128(_mm_setr_ps(0.0f, 0.0f, 0.0f, sample_rate)))}};
}
bool same_key(const PassKey& key, const std::array<uint32_t, 20>& kept) {
  __m128i diff = _mm_setzero_si128();
  for (std::size_t i = 0; i < 5; ++i)
    diff = _mm_or_si128(diff, _mm_xor_si128(key.rows[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kept[4 * i]))));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xffff;
}
// The pass inputs back from their key (the refresh builds only the key while its settings are kept).
PassInputs inputs_of(const PassKey& key, float& d) {
  alignas(16) std::array<uint32_t, 20> bits;
  for (std::size_t i = 0; i < 5; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(&bits[4 * i]), key.rows[i]);
  const auto f = [&](std::size_t i) { return std::bit_cast<float>(bits[i]); };
  PassInputs in;
  in.f = f(0);
  in.f0 = f(1);
  in.b = f(2);
  in.two_tilt = f(3);
  in.two_tone = f(4);
  d = f(5);
  in.q = f(7);
  in.hf_loss10 = f(8);
  in.glide = f(9);
  in.limit = f(10);
  in.pickup_mix = f(11);
  in.attack_exponent = f(12);
  in.loss = MaterialLoss{f(13), f(14), f(15)};
  in.count = uint64_t{bits[16]} | uint64_t{bits[17]} << 32;
  const uint32_t flags = bits[18];
  in.live = (flags & 1u) != 0;
  in.tilt_on = (flags & 2u) != 0;
  in.tone_on = (flags & 4u) != 0;
  in.pickup = (flags & 8u) != 0;
  in.input_decay_on = (flags & 16u) != 0;
  in.attack_linear = (flags & 32u) != 0;
  return in;
}

void keep_key(const PassKey& key, std::array<uint32_t, 20>& kept) {
  for (std::size_t i = 0; i < 5; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&kept[4 * i]), key.rows[i]);
}

// The per-mode passes of a refresh whose settings are not kept, and the bank and voice updates
// from their result. Out of line: a held note's refreshes mostly repeat.
[[gnu::noinline]] void refresh_passes(bool avx2, Voice& v, const ParamFrame& frame, const PassKey& inputs,
                                      float sample_rate) {
  Voice::PassMemo& memo = v.pass_memo;
  float d;
  PassInputs in = inputs_of(inputs, d);
  in.damping_factor = std::exp((1.0f - 2.0f * d) * 1.3862944f);
  in.key = clamp_to(std::pow(261.63f / in.f0, frame.key_track), 1.0f / 16.0f, 16.0f);
  const PassResult r = avx2 ? mode_passes_avx2(v, in, memo.batch) : mode_passes_baseline(v, in, memo.batch);
  memo.valid = r.steady && in.live;
  keep_key(inputs, memo.key);
  memo.set = r.set;
  memo.voice_gain = voice_gain_of(r.g_sum);
  // Counted here only: without the popcount instruction in this build, a count is a library call.
  memo.set_count = static_cast<uint64_t>(std::popcount(r.set));
  v.modes_set = memo.set_count;
  v.attacking = r.attacking;
  // Each drop touches only its own mode, so the order of drops and settings does not matter.
  ModalBank& bank = v.bank;
  for (uint64_t m = r.drop; m != 0; m &= m - 1) bank.clear_mode(static_cast<uint64_t>(std::countr_zero(m)));
  finish_refresh(v, frame, bank, r.set, memo.batch, r.g_sum, in.count, sample_rate);
}

[[gnu::always_inline]] inline void refresh_with(bool avx2, Voice& v, const ParamFrame& frame, float f,
                                                const ModOffsets& offsets, bool live, float sample_rate,
                                                uint64_t float_mode) {
  const uint64_t count = frame.mode_count;
  TOLVAR_CHECK(count <= ModalBank::kModes, "mode count above 64");
  ModalBank& bank = v.bank;

  // Table, strike, damping, release damping and key tracking. A change of the note's mode data
  // leaves the kept settings behind.
  bool moved = update_tables(v, frame);
  const float s = clamp_to(frame.exciter.strike + offset(offsets, ModDestination::Strike), 0.0f, 1.0f);
  const float d = clamp_to(frame.damping + offset(offsets, ModDestination::Damping), 0.0f, 1.0f);
  const float q = v.release_damp_level / 0.05f;
  const float f0 = std::max(f, 1.0f);

  // Position weights, recomputed only when their inputs move.
  moved |= update_strike_weights(v, s, count);
  const bool pickup = frame.pickup_mix > 0.0001f;
  if (pickup) {
    const float p = clamp_to(frame.pickup + offset(offsets, ModDestination::Pickup), 0.0f, 1.0f);
    const float w = frame.spread * 0.25f;
    moved |= update_pickup_weights(v, clamp_to(p - w, 0.0f, 1.0f), clamp_to(p + w, 0.0f, 1.0f), count);
  }

  moved |= update_pan_weights(v, frame.spread);

  v.glide_ratio = glide_ratio_vector(v, frame, count);
  const float b = clamp_to(frame.stiffness + offset(offsets, ModDestination::Stiffness), 0.0f, 1.0f) * 0.01f;

  PassInputs in;
  in.f = f;
  in.f0 = f0;
  in.b = b;
  in.two_tilt = 2.0f * frame.hf_tilt;
  in.two_tone = 2.0f * frame.tone;
  in.q = q;
  in.hf_loss10 = frame.hf_loss * 10.0f;
  in.glide = v.glide_ratio;
  in.limit = std::min(0.49f * sample_rate, kModeFrequencyCeiling);
  in.pickup_mix = frame.pickup_mix;
  in.attack_exponent = frame.attack_exponent;
  in.loss = kMaterialLoss[frame.material < kMaterialLoss.size() ? frame.material : 0];
  in.count = count;
  in.live = live;
  in.tilt_on = in.two_tilt != 0.0f;  // x^0 is 1 for every x: no tilt needs no power
  in.tone_on = std::fabs(frame.tone) > 0.000001f;
  in.pickup = pickup;
  in.input_decay_on = q > 0.0f && frame.loop_on;
  in.attack_linear = frame.attack_linear;

  // The passes write every lane of the kept batch. Settings that are steady (see PassResult) of
  // a live bank depend only on the inputs and the note's mode data; while both stay the same, the
  // passes would write the same batch again and drop nothing (every mode they left unset was
  // cleared then, and a cleared mode stays clear: nothing feeds it and Crash moves energy only
  // between set modes), so the kept one is taken as it is. The bank's rows were set from it, so
  // the contact sums stay those of the last refresh.
  const Voice::PassMemo& memo = v.pass_memo;
  const PassKey inputs = pass_key(in, d, frame.key_track, sample_rate);
  if (!memo.valid || moved || !same_key(inputs, memo.key)) {
    refresh_passes(avx2, v, frame, inputs, sample_rate);
    return;
  }
  v.modes_set = memo.set_count;
  v.attacking = false;
  if (memo.set != 0) bank.repeat_modes(memo.set, memo.batch, sample_rate, float_mode);
  bank.mode_count = stepped_modes(memo.set);
  finish_voice(v, frame, bank, memo.voice_gain, count, sample_rate);
}

}  // namespace

void refresh_modes_using(dravik::KernelLevel level, Voice& v, const ParamFrame& frame, float f,
                         const ModOffsets& offsets, bool live, float sample_rate) noexcept {
  refresh_with(dravik::kernel_level(level) >= dravik::KernelLevel::Avx2, v, frame, f, offsets, live, sample_rate,
               modal_bank_float_mode());
}

void refresh_modes(Voice& v, const ParamFrame& frame, float f, const ModOffsets& offsets, bool live,
                   float sample_rate) noexcept {
  refresh_modes(v, frame, f, offsets, live, sample_rate, modal_bank_float_mode());
}

void refresh_modes(Voice& v, const ParamFrame& frame, float f, const ModOffsets& offsets, bool live,
                   float sample_rate, uint64_t float_mode) noexcept {
  refresh_with(dravik::kernel_level() >= dravik::KernelLevel::Avx2, v, frame, f, offsets, live, sample_rate,
               float_mode);
}

void refresh_modes_reference(Voice& v, const ParamFrame& frame, float f, const ModOffsets& offsets, bool live,
                   float sample_rate) noexcept {
  const uint64_t count = frame.mode_count;
  TOLVAR_CHECK(count <= ModalBank::kModes, "mode count above 64");
  ModalBank& bank = v.bank;

  // Table, strike, damping, release damping and key tracking.
  update_tables(v, frame);
  const float s = clamp_to(frame.exciter.strike + offset(offsets, ModDestination::Strike), 0.0f, 1.0f);
  const float d = clamp_to(frame.damping + offset(offsets, ModDestination::Damping), 0.0f, 1.0f);
  const float damping_factor = std::exp((1.0f - 2.0f * d) * 1.3862944f);
  const float q = v.release_damp_level / 0.05f;
  const float f0 = std::max(f, 1.0f);
  const float key = clamp_to(std::pow(261.63f / f0, frame.key_track), 1.0f / 16.0f, 16.0f);

  // Position weights, recomputed only when their inputs move.
  update_strike_weights(v, s, count);
  const bool pickup = frame.pickup_mix > 0.0001f;
  if (pickup) {
    const float p = clamp_to(frame.pickup + offset(offsets, ModDestination::Pickup), 0.0f, 1.0f);
    const float w = frame.spread * 0.25f;
    update_pickup_weights(v, clamp_to(p - w, 0.0f, 1.0f), clamp_to(p + w, 0.0f, 1.0f), count);
  }

  update_pan_weights(v, frame.spread);

  v.glide_ratio = glide_ratio(v, frame, count);
  const float b = clamp_to(frame.stiffness + offset(offsets, ModDestination::Stiffness), 0.0f, 1.0f) * 0.01f;
  float g_sum = 0.0f;
  uint64_t set_mask = 0;
  v.modes_set = 0;
  v.attacking = false;

  const float limit = std::min(0.49f * sample_rate, kModeFrequencyCeiling);
  const MaterialLoss& loss = kMaterialLoss[frame.material < kMaterialLoss.size() ? frame.material : 0];
  const float two_tilt = 2.0f * frame.hf_tilt;
  const bool tone_on = std::fabs(frame.tone) > 0.000001f;
  const float two_tone = 2.0f * frame.tone;
  alignas(32) ModeSettingsBatch batch;

  // Every mode: dropped, faded out at the limit, or set.
  for (uint64_t k = 0; k < ModalBank::kModes; ++k) {
    const ModeEntry& entry = v.mode_table[k];
    if (k >= count || entry.gain <= 0.00001f) {
      drop_mode(bank, k);
      continue;
    }
    g_sum += entry.gain * entry.gain;
    if (!live && state_energy(bank, k) < 1e-10f) {
      drop_mode(bank, k);  // died away with nothing feeding it: dropped for good
      continue;
    }
    const float ratio = entry.ratio;
    const float fk = f * ratio * std::sqrt(1.0f + b * (ratio - 1.0f) * (ratio - 1.0f)) * v.mode_detune[k];
    // x^0 is 1 for every x: no tilt needs no power.
    const float tilt =
        two_tilt == 0.0f ? 1.0f : clamp_to(std::pow(f0 / std::max(fk, 1.0f), two_tilt), 1.0f / 16.0f, 16.0f);
    const float x = std::max(fk, 0.0f) * 0.001f;
    const float rate = loss.a * (x * x) + loss.b * x + loss.c;
    const float t0 = std::max((1.0f / rate) * tilt * damping_factor * key, 0.0001f);
    const float h = frame.hf_loss * 10.0f * ((fk * 0.001f) * (fk * 0.001f));
    const float decay = q + h > 0.0f ? 1.0f / (q + h + 1.0f / t0) : t0;
    const float freq = fk * v.glide_ratio;
    const float contact = v.strike_weights[k] * v.strike_weights[k];

    if (freq >= limit) {
      // Fade the mode out at the limit instead of letting it alias.
      if ((bank.state_re[k] == 0.0f && bank.state_im[k] == 0.0f) || std::fabs(bank.gain_mono[k]) < 0.000001f) {
        drop_mode(bank, k);
        continue;
      }
      batch.set(k, ModeSettings{limit, decay, 0.0f, 0.0f, 0.0f, contact, 0.0f});
      set_mask |= uint64_t{1} << k;
      v.modes_set += 1;
      continue;
    }

    const float tone = tone_on ? clamp_to(std::pow(fk / f0, two_tone), 1.0f / 16.0f, 16.0f) : 1.0f;

    float env = 1.0f;
    float a = v.attack_progress[k];
    if (a < 1.0f) {
      a = a + (1.0f - a) * (1.0f - pow16(1.0f - v.attack_rate[k]));
      v.attack_progress[k] = a;
      env = frame.attack_linear ? a : std::pow(a, frame.attack_exponent);
      if (a < 0.99f) v.attacking = true;
    }

    float left = v.pan_left[k];
    float right = v.pan_right[k];
    if (pickup) {
      left += (v.pickup_left[k] - left) * frame.pickup_mix;
      right += (v.pickup_right[k] - right) * frame.pickup_mix;
    }

    const float input_decay = q > 0.0f && frame.loop_on ? 1.0f / (h + 1.0f / t0) : 0.0f;
    batch.set(k, ModeSettings{freq, decay, env * tone * entry.gain * v.strike_weights[k], left, right, contact,
                              input_decay});
    set_mask |= uint64_t{1} << k;
    v.modes_set += 1;
  }
  finish_refresh(v, frame, bank, set_mask, batch, g_sum, count, sample_rate);
}

}  // namespace tolvar
