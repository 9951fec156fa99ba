#include "src/engine/mode_refresh.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cmath>
#include <limits>

#include <xmmintrin.h>

#include "dravik/src/check.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "src/dsp/mode_table.hpp"
#include "src/engine/material_loss.hpp"

namespace tolvar {

namespace {

using dravik::ModDestination;

inline float offset(const ModOffsets& o, ModDestination d) { return o[static_cast<std::size_t>(d)]; }

// clamp as plain comparisons; a NaN x stays NaN, as std::clamp leaves it.
inline float clamp_to(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

inline float state_energy(const ModalBank& b, std::size_t k) {
  return b.state_re[k] * b.state_re[k] + b.state_im[k] * b.state_im[k];
}

void update_tables(Voice& v, const ParamFrame& frame) {
  if (v.table_shape != frame.shape || std::fabs(v.table_form - v.form) > 0.0001f) {
    v.mode_table = build_mode_table(frame.shape, v.form);
    v.position_family = position_family(frame.shape, v.form);
    v.table_shape = frame.shape;
    v.table_form = v.form;
    // A rebuilt table means a new note (or a new form): its random pan is worked out again.
    v.pan_spread = std::numeric_limits<float>::quiet_NaN();
  }
}

void update_strike_weights(Voice& v, float s, uint64_t count) {
  const auto family = static_cast<uint8_t>(v.position_family);
  const StrikeWeightKey& c = v.strike_cache;
  if (c.position == s && c.form == v.form && c.family == family && c.count == count) return;
  for (uint64_t k = 0; k < count; ++k) {
    const ModeEntry& e = v.mode_table[k];
    v.strike_weights[k] = mode_shape_weight(v.position_family, e.index_a, e.index_b, s);
  }
  v.strike_cache = StrikeWeightKey{s, v.form, family, count};
}

void update_pickup_weights(Voice& v, float left_pos, float right_pos, uint64_t count) {
  const auto family = static_cast<uint8_t>(v.position_family);
  const PickupWeightKey& c = v.pickup_cache;
  if (c.left_position == left_pos && c.right_position == right_pos && c.form == v.form && c.family == family &&
      c.count == count)
    return;
  for (uint64_t k = 0; k < count; ++k) {
    const ModeEntry& e = v.mode_table[k];
    v.pickup_left[k] = mode_shape_weight(v.position_family, e.index_a, e.index_b, left_pos);
    v.pickup_right[k] = mode_shape_weight(v.position_family, e.index_a, e.index_b, right_pos);
  }
  v.pickup_cache = PickupWeightKey{left_pos, right_pos, v.form, family, count};
}

// Random pan of every mode, scaled by the spread; powers are costly, so only on a change.
void update_pan_weights(Voice& v, float spread) {
  if (v.pan_spread == spread) return;
  for (std::size_t k = 0; k < ModalBank::kModes; ++k) {
    const float y = 2.0f * v.mode_random[k] - 1.0f;
    const float pan = clamp_to(std::copysign(std::pow(std::fabs(y), 0.3f), y) * spread, -1.0f, 1.0f);
    v.pan_left[k] = std::sqrt(std::min(std::max(1.0f - pan, 0.0f), 1.0f));
    v.pan_right[k] = std::sqrt(std::min(std::max(1.0f + pan, 0.0f), 1.0f));
  }
  v.pan_spread = spread;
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

// clamp(base^exponent, 1/16, 16), kept per mode while the bits of base and exponent hold.
inline float clamped_power(Voice::PowerCache& c, std::size_t k, float base, float exponent) {
  const auto b = std::bit_cast<uint32_t>(base);
  const auto e = std::bit_cast<uint32_t>(exponent);
  if (c.valid[k] != 0 && c.base[k] == b && c.exponent[k] == e) return c.value[k];
  const float p = clamp_to(std::pow(base, exponent), 1.0f / 16.0f, 16.0f);
  c.base[k] = b;
  c.exponent[k] = e;
  c.value[k] = p;
  c.valid[k] = 1;
  return p;
}

// The batch handed to the bank, the step's mode count, the contact sums, Crash, the voice gain.
void finish_refresh(Voice& v, const ParamFrame& frame, ModalBank& bank, uint64_t set_mask,
                    const ModeSettingsBatch& batch, uint64_t last, float g_sum, uint64_t count, float sample_rate) {
  if (set_mask != 0) bank.set_modes(set_mask, batch, sample_rate);

  // The bank steps whole groups of 8; the contact exciters read the summed coupling.
  bank.mode_count = 8 * std::min<uint64_t>((last + 7) / 8, 8);
  float mobility = 0.0f;
  float compliance = 0.0f;
  if (last != 0) {
    for (uint64_t k = 0; k < bank.mode_count; ++k) {
      const float c = bank.contact[k] * bank.enabled[k];
      mobility += c;
      compliance += c * bank.inv_omega[k] * bank.inv_omega[k];
    }
  }
  v.contact_mobility = mobility;
  v.contact_compliance = compliance;

  // Crash pushes energy up the modes while the bank is loud.
  if (frame.crash_on) {
    float e = 0.0f;
    for (uint64_t k = 0; k < count; ++k) e += state_energy(bank, k);
    if (e > frame.crash_level) {
      const float rate = std::min(10.0f * std::log10(e / frame.crash_level) / 12.0f, 1.0f) * frame.crash_rate;
      bank.cascade_energy(count, rate, v.mode_random, sample_rate);
    }
  }

  v.voice_gain = 0.5055f / std::sqrt(std::max(g_sum, 0.000001f));
  v.excited = false;
  v.refresh_countdown = 15;
}

// Four floats; GCC lowers the arithmetic to SSE, lane by lane as the scalar operations.
typedef float V4 __attribute__((vector_size(16)));

inline V4 load4(const float* p) {
  V4 x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
inline void store4(float* p, V4 x) { std::memcpy(p, &x, sizeof x); }
inline V4 splat(float x) { return V4{x, x, x, x}; }
inline V4 sqrt4(V4 x) { return reinterpret_cast<V4>(_mm_sqrt_ps(reinterpret_cast<__m128>(x))); }
// std::max(x, bound) lane by lane: the bound only where x < bound, so a NaN x stays.
inline V4 max4(V4 x, V4 bound) { return x < bound ? bound : x; }

// What every mode gets from the voice's pitch, stiffness, loss and damping alone, worked out
// for all 64 modes with no decision in the loop: the decisions follow in the refresh.
struct ModeMath {
  alignas(16) std::array<float, ModalBank::kModes> fk;
  alignas(16) std::array<float, ModalBank::kModes> freq;
  alignas(16) std::array<float, ModalBank::kModes> decay;
  alignas(16) std::array<float, ModalBank::kModes> input_decay;
};

struct ModeMathInputs {
  float f, f0, b, two_tilt, damping_factor, key, q, hf_loss, glide_ratio;
  bool input_decay_on;
  uint64_t count;
};

void mode_math(Voice& v, const MaterialLoss& loss, const ModeMathInputs& in, ModeMath& m) {
  alignas(16) std::array<float, ModalBank::kModes> ratio;
  for (std::size_t k = 0; k < ModalBank::kModes; ++k) ratio[k] = v.mode_table[k].ratio;

  const V4 b = splat(in.b), f = splat(in.f), one = splat(1.0f);
  for (std::size_t k = 0; k < ModalBank::kModes; k += 4) {
    const V4 r = load4(&ratio[k]);
    const V4 rm1 = r - one;
    store4(&m.fk[k], f * r * sqrt4(one + b * rm1 * rm1) * load4(&v.mode_detune[k]));
  }

  // x^0 is 1 for every x: no tilt needs no power.
  alignas(16) std::array<float, ModalBank::kModes> tilt;
  tilt.fill(1.0f);
  if (in.two_tilt != 0.0f) {
    const uint64_t n = std::min<uint64_t>(in.count, ModalBank::kModes);
    for (uint64_t k = 0; k < n; ++k)
      tilt[k] = clamped_power(v.tilt_powers, k, in.f0 / std::max(m.fk[k], 1.0f), in.two_tilt);
  }

  const V4 la = splat(loss.a), lb = splat(loss.b), lc = splat(loss.c);
  const V4 zero = splat(0.0f), milli = splat(0.001f), t_min = splat(0.0001f);
  const V4 df = splat(in.damping_factor), key = splat(in.key), q = splat(in.q);
  const V4 hl = splat(in.hf_loss * 10.0f), glide = splat(in.glide_ratio);
  for (std::size_t k = 0; k < ModalBank::kModes; k += 4) {
    const V4 fk = load4(&m.fk[k]);
    const V4 x = max4(fk, zero) * milli;
    const V4 rate = la * (x * x) + lb * x + lc;
    const V4 t0 = max4((one / rate) * load4(&tilt[k]) * df * key, t_min);
    const V4 fkm = fk * milli;
    const V4 h = hl * (fkm * fkm);
    const V4 qh = q + h;
    const V4 inv_t0 = one / t0;
    store4(&m.decay[k], qh > zero ? one / (qh + inv_t0) : t0);
    store4(&m.freq[k], fk * glide);
    store4(&m.input_decay[k], in.input_decay_on ? one / (h + inv_t0) : zero);
  }
}

// ModeSettingsBatch::set in line: k is below 64 here, so its range check is not needed.
inline void put(ModeSettingsBatch& b, uint64_t k, const ModeSettings& s) {
  b.frequency[k] = s.frequency;
  b.decay[k] = s.decay;
  b.gain[k] = s.gain;
  b.left[k] = s.left;
  b.right[k] = s.right;
  b.contact[k] = s.contact;
  b.input_decay[k] = s.input_decay;
}

}  // namespace

void refresh_modes(Voice& v, const ParamFrame& frame, float f, const ModOffsets& offsets, bool live,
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
  uint64_t last = 0;
  uint64_t set_mask = 0;
  v.modes_set = 0;
  v.attacking = false;

  const float limit = std::min(0.49f * sample_rate, kModeFrequencyCeiling);
  const MaterialLoss& loss = kMaterialLoss[frame.material < kMaterialLoss.size() ? frame.material : 0];
  const bool tone_on = std::fabs(frame.tone) > 0.000001f;
  const float two_tone = 2.0f * frame.tone;
  ModeMath m;
  mode_math(v, loss,
            ModeMathInputs{f, f0, b, 2.0f * frame.hf_tilt, damping_factor, key, q, frame.hf_loss, v.glide_ratio,
                           q > 0.0f && frame.loop_on, count},
            m);
  alignas(32) ModeSettingsBatch batch;

  // The normalisation sums every sounding table entry, in mode order.
  for (uint64_t k = 0; k < count; ++k) {
    const float g = v.mode_table[k].gain;
    if (!(g <= 0.00001f)) g_sum += g * g;  // the same test as the drop below, NaN included
  }

  // Every mode: dropped, faded out at the limit, or set. The drops wait until after the loop (each
  // touches only its own mode), which keeps calls and the spills around them out of it.
  uint64_t drop_mask = 0;
  for (uint64_t k = 0; k < ModalBank::kModes; ++k) {
    const ModeEntry& entry = v.mode_table[k];
    if (k >= count || entry.gain <= 0.00001f) {
      drop_mask |= uint64_t{1} << k;
      continue;
    }
    if (!live && state_energy(bank, k) < 1e-10f) {
      drop_mask |= uint64_t{1} << k;  // died away with nothing feeding it: dropped for good
      continue;
    }
    const float fk = m.fk[k];
    const float decay = m.decay[k];
    const float freq = m.freq[k];
    const float contact = v.strike_weights[k] * v.strike_weights[k];

    if (freq >= limit) {
      // Fade the mode out at the limit instead of letting it alias.
      if ((bank.state_re[k] == 0.0f && bank.state_im[k] == 0.0f) || std::fabs(bank.gain_mono[k]) < 0.000001f) {
        drop_mask |= uint64_t{1} << k;
        continue;
      }
      put(batch, k, ModeSettings{limit, decay, 0.0f, 0.0f, 0.0f, contact, 0.0f});
      set_mask |= uint64_t{1} << k;
      v.modes_set += 1;
      last = k + 1;
      continue;
    }

    const float tone = tone_on ? clamped_power(v.tone_powers, k, fk / f0, two_tone) : 1.0f;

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

    put(batch, k, ModeSettings{freq, decay, env * tone * entry.gain * v.strike_weights[k], left, right, contact,
                               m.input_decay[k]});
    set_mask |= uint64_t{1} << k;
    v.modes_set += 1;
    last = k + 1;
  }
  for (uint64_t k = 0; drop_mask != 0; ++k, drop_mask >>= 1)
    if (drop_mask & 1u) drop_mode(bank, k);
  finish_refresh(v, frame, bank, set_mask, batch, last, g_sum, count, sample_rate);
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
  uint64_t last = 0;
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
      last = k + 1;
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
    last = k + 1;
  }
  finish_refresh(v, frame, bank, set_mask, batch, last, g_sum, count, sample_rate);
}

}  // namespace tolvar
