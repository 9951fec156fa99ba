#include "src/dsp/feedback.hpp"

// The lane vectors only live inside always-inlined functions, so the ABI note about passing them
// by value without AVX does not apply (GCC gives it at the end of the file, hence for all of it).
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <numbers>

#include "dravik/src/check.hpp"
#include "dravik/src/cpu_features.hpp"
#include "dravik/src/numeric.hpp"
#include "src/dsp/fast_math.hpp"
#include "src/dsp/fast_tanh_lanes.hpp"

namespace tolvar {

namespace {


inline float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

// fmax / fmin against a constant bound, as plain comparisons (the library calls are not inlined
// without fast-math); a NaN x gives the bound, as fmax and fmin do.
inline float at_least(float x, float bound) { return x > bound ? x : bound; }
inline float at_most(float x, float bound) { return x < bound ? x : bound; }

// The loop's fixed low corners (DC blocker) have no lower clamp.
float one_pole_unclamped(float frequency, float sample_rate) {
  const float s = at_least(sample_rate, 1.0f);
  const float g = dravik::kTwoPiF * at_most(frequency, 0.49f * s) / s;
  return g / (g + 1.0f);
}

}  // namespace

float loop_one_pole(float frequency, float sample_rate) {
  const float s = at_least(sample_rate, 1.0f);
  const float g = dravik::kTwoPiF * std::clamp(frequency, 1.0f, 0.49f * s) / s;
  return g / (g + 1.0f);
}

LoopConstants make_loop_constants(const LoopFrame& frame) {
  LoopConstants k;
  k.frame = frame;
  k.a_dc = one_pole_unclamped(5.0f, frame.sample_rate);
  k.a_lp = loop_one_pole(frame.loop_lp, frame.sample_rate);
  k.a_hp = loop_one_pole(frame.loop_hp, frame.sample_rate);
  k.fade_step = 1.0f / at_least(std::trunc(0.01f * frame.sample_rate), 1.0f);
  k.lower = std::clamp(frame.shift_lower, 0.0f, 1.0f);
  k.drive = at_least(frame.loop_drive, 0.001f);
  static std::atomic<uint64_t> serials{0};
  k.serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
  return k;
}

std::pair<float, float> loop_phase_delay(float cutoff, float sample_rate, float omega) {
  const float s = std::fmax(sample_rate, 1.0f);
  const float f = std::fmin(std::fmax(cutoff, 1.0f), 0.49f * s);
  const float g = dravik::kTwoPiF * f / s;
  const float p = 1.0f / (1.0f + g);  // the pole of the one-pole at f
  const float phi = std::atan2(p * std::sin(omega), 1.0f - p * std::cos(omega));
  return {-phi, (std::numbers::pi_v<float> - omega) / 2.0f - phi};
}

void FeedbackPath::prepare(uint32_t length) {
  // The taps read up to length - 1 samples back; a shorter line than the voice's minimum is a bug.
  TOLVAR_CHECK(length == 0 || length >= 8, "feedback loop: line shorter than 8 samples");
  loop_line.assign(length, 0.0f);
  clear(shift_hz);
}

void FeedbackPath::clear(float shift) {
  std::fill(loop_line.begin(), loop_line.end(), 0.0f);
  loop_write_pos = 0;
  shifter.reset();
  tap_fades.fill(0.0f);
  loop_lp_state = 0.0f;
  loop_hp_state = 0.0f;
  dc_state = 0.0f;
  shift_phase = 0.0f;
  loop_delay_samples = 0.0f;
  shift_hz = shift;
  forget_last_read();
}

[[gnu::always_inline]] inline float FeedbackPath::tap(float delay) const {
  // delay 1 is the sample written last; delays are within 1 .. length - 2, so truncation is the
  // floor and the older sample of the pair sits one before the newer, wrapped.
  const std::size_t n = loop_line.size();
  const auto i = static_cast<uint32_t>(delay);
  const float r = delay - static_cast<float>(i);
  std::size_t a = loop_write_pos + n - i;
  if (a >= n) a -= n;
  const std::size_t b = a == 0 ? n - 1 : a - 1;
  return (1.0f - r) * loop_line[a] + r * loop_line[b];
}

[[gnu::always_inline]] inline void FeedbackPath::prefetch_tap_ahead(float delay) const {
  // The tap moves on one sample per read and meets a new cache line every 16 reads; by then the
  // voices' other work has pushed the line's older samples out of the nearer caches. Asking for
  // the line 16 samples ahead of the tap now hides that wait.
  const std::size_t n = loop_line.size();
  std::size_t a = loop_write_pos + n + 16 - static_cast<uint32_t>(delay);
  if (a >= n) a -= n;
  if (a >= n) a -= n;
  __builtin_prefetch(loop_line.data() + a);
}

[[gnu::always_inline]] inline float FeedbackPath::read_delay(float fade_step) {
  prefetch_tap_ahead(loop_delay_samples);
  // Without older taps the current one has weight 1 exactly.
  float y = tap(loop_delay_samples);
  // Both weights 0 (of either sign), as one integer test of their bits.
  if (((std::bit_cast<uint32_t>(tap_fades[1]) | std::bit_cast<uint32_t>(tap_fades[3])) << 1) != 0) [[unlikely]] {
    y *= at_least(1.0f - tap_fades[1] - tap_fades[3], 0.0f);
    fade_taps(y, fade_step);
  }
  return y;
}

void FeedbackPath::fade_taps(float& y, float step) {
  for (std::size_t t = 0; t < 4; t += 2) {
    if (tap_fades[t + 1] > 0.0f) {
      y += tap_fades[t + 1] * tap(tap_fades[t]);
      tap_fades[t + 1] = at_least(tap_fades[t + 1] - step, 0.0f);
    }
  }
}

[[gnu::always_inline]] inline bool FeedbackPath::read_tap(const LoopConstants& k, float amount_offset, float frequency,
                              float glide_ratio, float loop_factor, float& gain, float& y) {
  const std::array<uint32_t, 4> inputs{std::bit_cast<uint32_t>(amount_offset), std::bit_cast<uint32_t>(frequency),
                                       std::bit_cast<uint32_t>(glide_ratio), std::bit_cast<uint32_t>(loop_factor)};
  LastRead& last = last_read;
  if (k.serial != 0 && k.serial == last.serial && inputs == last.inputs) {
    // Nothing the gain and the delay are worked out from has moved since the last read.
    gain = last.gain;
    if (!last.ran) return false;
    if (std::bit_cast<uint32_t>(loop_delay_samples) == std::bit_cast<uint32_t>(last.delay)) {
      y = read_delay(k.fade_step);
      return true;
    }
  }
  last.serial = k.serial;
  last.inputs = inputs;
  last.ran = false;

  const LoopFrame& fr = k.frame;
  gain = loop_read_gain(k, amount_offset, loop_factor);
  last.gain = gain;

  if (loop_gain_skips(gain) || loop_line.empty()) return false;

  float delay_ms = fr.loop_delay;
  float fc = 0.0f;
  if (fr.loop_locked) {
    const float fl = at_least(glide_ratio * frequency, 0.001f);
    // The pitch moves at the mode refresh and the ratio with its smoother: between those the
    // delay of the last read holds.
    LockedDelay& l = locked_delay;
    if (fl != l.pitch || std::bit_cast<uint32_t>(fr.loop_ratio) != std::bit_cast<uint32_t>(l.ratio)) {
      float ms = 1000.0f / fl * fr.loop_ratio;
      // Fold a low note's period down by octaves so it fits the line.
      for (int i = 0; i < 150 && ms > 100.0f; ++i) ms *= 0.5f;
      l = LockedDelay{fl, fr.loop_ratio, ms, 1000.0f / at_least(ms, 0.001f)};
    }
    delay_ms = l.ms;
    fc = l.compensated_hz;
  }

  const float sr = fr.sample_rate;
  float d = delay_ms * 0.001f * sr;

  if (fc > 0.0f && std::fabs(fr.shift) <= 1.0f) {
    CompCache& c = loop_comp_cache;
    if (!(c.valid != 0 && std::fabs(fc - c.frequency) <= 0.00006f * fc && c.low_pass_hz == fr.loop_lp &&
          c.high_pass_hz == fr.loop_hp && c.sample_rate == sr)) {
      const float omega = dravik::kTwoPiF * fc / sr;
      float phi = loop_phase_delay(5.0f, sr, omega).second;
      if (fr.loop_hp > 20.0f) phi += loop_phase_delay(fr.loop_hp, sr, omega).second;
      phi += loop_phase_delay(fr.loop_lp, sr, omega).first;
      c = CompCache{1, fc, fr.loop_lp, fr.loop_hp, sr, phi / omega};
    }
    d += c.samples;
  }

  const float top = static_cast<float>(loop_line.size() - 2);
  d = std::clamp(d, 1.0f, top);

  // A jump of more than a sample hands the current tap to the fades instead of clicking.
  if (loop_delay_samples > 0.0f && std::fabs(d - loop_delay_samples) > 1.0f) {
    const float w = 1.0f - tap_fades[1] - tap_fades[3];
    if (tap_fades[3] > tap_fades[1]) {
      std::swap(tap_fades[0], tap_fades[2]);
      std::swap(tap_fades[1], tap_fades[3]);
    }
    if (tap_fades[3] < w) {
      if (w > tap_fades[1]) {
        tap_fades[2] = tap_fades[0];
        tap_fades[3] = tap_fades[1];
        tap_fades[0] = loop_delay_samples;
        tap_fades[1] = w;
      } else {
        tap_fades[2] = loop_delay_samples;
        tap_fades[3] = w;
      }
    }
  }
  loop_delay_samples = d;
  last.ran = true;
  last.delay = d;
  y = read_delay(k.fade_step);
  return true;
}

LoopRead FeedbackPath::read(const LoopConstants& k, float amount_offset, float frequency, float glide_ratio,
                            float loop_factor) {
  const LoopFrame& fr = k.frame;
  LoopRead out;
  float y = 0.0f;
  if (!read_tap(k, amount_offset, frequency, glide_ratio, loop_factor, out.gain, y)) return out;
  const float sr = fr.sample_rate;
  const float gain = out.gain;

  dc_state = finite_or_zero(dc_state);
  dc_state += (y - dc_state) * k.a_dc;
  y -= dc_state;

  if (std::fabs(fr.shift) > 1.0f) {
    // A short Shift Time lets the note's starting shift glide toward 0; 25 s or more follows the knob.
    if (fr.shift_glide_coef < 0.999999f) {
      shift_hz *= fr.shift_glide_coef;
    } else {
      shift_hz = fr.shift;
    }
    const float qa = shifter.delayed_a;
    shifter.delayed_a = shifter.process(HilbertPair::Chain::A, y);
    const float qb = shifter.process(HilbertPair::Chain::B, y);
    const float s = std::sin(shift_phase);
    const float c = std::cos(shift_phase);
    shift_phase += shift_hz * dravik::kTwoPiF / sr;
    if (shift_phase >= dravik::kTwoPiF) {
      shift_phase -= dravik::kTwoPiF;
    } else if (shift_phase < 0.0f) {
      shift_phase += dravik::kTwoPiF;
    }
    y = k.lower * (qb * c + qa * s) + (1.0f - k.lower) * (qb * c - qa * s);
  }

  if (fr.loop_hp > 20.0f) {
    loop_hp_state = finite_or_zero(loop_hp_state);
    loop_hp_state += (y - loop_hp_state) * k.a_hp;
    y -= loop_hp_state;
  }

  loop_lp_state = finite_or_zero(loop_lp_state);
  loop_lp_state += (y - loop_lp_state) * k.a_lp;
  y = loop_lp_state;

  y = fast_tanh(y * k.drive) / k.drive * gain;

  out.y_loop = y * 1.53f * 0.70710677f;
  out.feed = y * 11.3f;
  return out;
}

namespace {

// The loops' filter states and samples of one read_loops call, lane i = voice i.
struct LoopLanes {
  alignas(64) std::array<float, kLoopLanes> y;      // in: the tap; out: the drive's output times the gain
  alignas(64) std::array<float, kLoopLanes> gain;
  alignas(64) std::array<float, kLoopLanes> dc;
  alignas(64) std::array<float, kLoopLanes> hp;
  alignas(64) std::array<float, kLoopLanes> lp;
};

// finite_or_zero, lane by lane: |x| <= the largest float is false for infinities and NaN.
template <typename F>
[[gnu::always_inline]] inline F finite_lanes_or_zero(const F& x) {
  using FU = typename fast_tanh_detail::UnsignedOf<F>::type;
  return __builtin_bit_cast(F, __builtin_bit_cast(FU, x) & 0x7fffffffu) <= 3.40282347e+38f ? x : F{};
}

// The back of FeedbackPath::read without the shifter, for lanes [0, n) in vectors of N floats
// (F) and N doubles (D): the same operations in the same order as the scalar read.
template <typename F, typename D>
[[gnu::always_inline]] inline void filter_lanes(const LoopConstants& k, LoopLanes& l, std::size_t n) {
  constexpr std::size_t kN = sizeof(F) / sizeof(float);
  const bool high_pass = k.frame.loop_hp > 20.0f;
  for (std::size_t i = 0; i < n; i += kN) {
    F y = vmath::load_as<F>(&l.y[i]);
    F dc = finite_lanes_or_zero(vmath::load_as<F>(&l.dc[i]));
    dc = dc + (y - dc) * k.a_dc;
    y = y - dc;
    vmath::store_as(&l.dc[i], dc);
    if (high_pass) {
      F hp = finite_lanes_or_zero(vmath::load_as<F>(&l.hp[i]));
      hp = hp + (y - hp) * k.a_hp;
      y = y - hp;
      vmath::store_as(&l.hp[i], hp);
    }
    F lp = finite_lanes_or_zero(vmath::load_as<F>(&l.lp[i]));
    lp = lp + (y - lp) * k.a_lp;
    vmath::store_as(&l.lp[i], lp);
    y = fast_tanh_lanes<F, D>(lp * k.drive) / k.drive * vmath::load_as<F>(&l.gain[i]);
    vmath::store_as(&l.y[i], y);
  }
}

typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));

void filter_lanes_generic(const LoopConstants& k, LoopLanes& l, std::size_t n) {
  filter_lanes<F4, vmath::V4d>(k, l, n);
}
[[gnu::target("avx2")]] void filter_lanes_avx2(const LoopConstants& k, LoopLanes& l, std::size_t n) {
  filter_lanes<F8, vmath::V8d>(k, l, n);
}
#if DRAVIK_AVX512_VECTORS
typedef float F16 __attribute__((vector_size(64)));
typedef double D16 __attribute__((vector_size(128)));
[[gnu::target("avx512f")]] void filter_lanes_avx512(const LoopConstants& k, LoopLanes& l, std::size_t n) {
  filter_lanes<F16, D16>(k, l, n);
}
#endif


}  // namespace

void read_loops_at(const LoopConstants& k, FeedbackPath* const* paths, const LoopInputs* in, LoopRead* out,
                   std::size_t n, dravik::KernelLevel level) {
  TOLVAR_CHECK(n <= kLoopLanes, "read_loops: more voices than lanes");
  if (std::fabs(k.frame.shift) > 1.0f) {
    for (std::size_t i = 0; i < n; ++i)
      out[i] = paths[i]->read(k, in[i].amount_offset, in[i].frequency, in[i].glide_ratio, in[i].loop_factor);
    return;
  }
  // Without a loop amount every gain is 0 (or a sign of 0 times a modulation) and every read skips
  // its loop: the gains are all they give. (A gain that is not a number would run its loop; then
  // every voice reads as below. A read skipped here leaves the memo of the path's last read as it
  // was, which still holds for the inputs it names.)
  if (loop_amount_off(k)) {
    bool skipped = true;
    for (std::size_t i = 0; i < n; ++i) {
      const float gain = loop_read_gain(k, in[i].amount_offset, in[i].loop_factor);
      out[i] = LoopRead{0.0f, 0.0f, gain};
      skipped &= loop_gain_skips(gain);
    }
    if (skipped) return;
  }
  LoopLanes l;
  std::array<bool, kLoopLanes> run{};
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    FeedbackPath& p = *paths[i];
    out[i] = LoopRead{};
    float y = 0.0f;
    run[i] = p.read_tap(k, in[i].amount_offset, in[i].frequency, in[i].glide_ratio, in[i].loop_factor, out[i].gain,
                        y);
    any |= run[i];
    l.y[i] = y;
    l.gain[i] = out[i].gain;
    l.dc[i] = run[i] ? p.dc_state : 0.0f;
    l.hp[i] = run[i] ? p.loop_hp_state : 0.0f;
    l.lp[i] = run[i] ? p.loop_lp_state : 0.0f;
  }
  // With every loop skipped (no loop amount) the reads are done: nothing of the lanes is kept.
  if (!any) return;
  // Lanes past the voices hold zeros (no denormal or NaN work).
  for (std::size_t i = n; i < kLoopLanes; ++i) l.y[i] = l.gain[i] = l.dc[i] = l.hp[i] = l.lp[i] = 0.0f;

  const auto filter = dravik::kernel_for<decltype(&filter_lanes_generic)>(
      dravik::kernel_level(level), filter_lanes_generic, filter_lanes_avx2,
      DRAVIK_AVX512_KERNEL(filter_lanes_avx512));
  filter(k, l, n);

  const bool high_pass = k.frame.loop_hp > 20.0f;
  for (std::size_t i = 0; i < n; ++i) {
    if (!run[i]) continue;
    FeedbackPath& p = *paths[i];
    p.dc_state = l.dc[i];
    if (high_pass) p.loop_hp_state = l.hp[i];
    p.loop_lp_state = l.lp[i];
    out[i].y_loop = l.y[i] * 1.53f * 0.70710677f;
    out[i].feed = l.y[i] * 11.3f;
  }
}

void read_loops(const LoopConstants& k, FeedbackPath* const* paths, const LoopInputs* in, LoopRead* out,
                std::size_t n) {
  read_loops_at(k, paths, in, out, n, dravik::KernelLevel::Avx512);
}

}  // namespace tolvar
