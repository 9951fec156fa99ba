/*
 * Runs a stereo plate reverb, either sample by sample or in short stretches that follow the same
 * arithmetic. The mono sum of the inputs passes through the diffusers into two tank halves, each
 * also fed by the other's previous output, and the outputs are weighted sums of taps read inside
 * the tanks. Both paths share the rings, damping states and oscillator, so calls to process and
 * process_block can be mixed. Each ring is read before it is pushed, and the delays count on that
 * order.
 */
#include "dravik/src/effects/reverb_plate.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "dravik/src/effects/reverb_stretch.hpp"

namespace dravik {

namespace {

// Plate lengths scaled to the rate: the room a modulated allpass needs beyond its nominal length.
std::size_t plate_mod_room(float rate) {
  // At 44100 Hz this is ceil(23.7) + 2 = 26 samples, which covers the peak excursion held in
  // depth, the same product unrounded.
  return saturating_cast<std::size_t>(std::ceil(16.0 * static_cast<double>(rate) / kPlateReferenceRate)) + 2;
}

}  // namespace

// Each ring is longer than its delay, so the stages read by age and not with oldest(). With a
// mod_ap_len of 996 and 26 samples of room the ring holds 1026, while the furthest point of a
// cubic read has an age of about 1020.
TankStage::TankStage(const std::array<std::size_t, 4>& lengths, float rate, std::size_t mod_room) {
  mod_ap_len = scale_reverb_length(lengths[0], rate, kPlateReferenceRate);
  mod_ap = LoopRing(mod_ap_len + mod_room + 4);
  delay_a_len = scale_reverb_length(lengths[1], rate, kPlateReferenceRate);
  delay_a = LoopRing(delay_a_len + 4);
  decay_ap_len = scale_reverb_length(lengths[2], rate, kPlateReferenceRate);
  decay_ap = LoopRing(decay_ap_len + 4);
  delay_b_len = scale_reverb_length(lengths[3], rate, kPlateReferenceRate);
  delay_b = LoopRing(delay_b_len + 4);
}

void TankStage::process(float u, float m, float g, float b, float r) {
  // Age 0 is the newest sample, so reading age mod_ap_len - 1 before the push delays by mod_ap_len
  // samples, and m shifts that by a fractional amount.
  const float v = mod_ap.read_cubic(static_cast<float>(mod_ap_len - 1) + m);
  const float w = u + mod_ap_coef * v;
  mod_ap.push(flush_denormal(w));
  const float y1 = v - mod_ap_coef * w;

  const float a = delay_a.read(delay_a_len - 1);
  delay_a.push(flush_denormal(y1));

  // With r = 0.5, b = 0.2, g = 0.5, a cleared state and a = 1, the state becomes 0.5 and z = 0.5 *
  // (0.8 * 0.5 + 0.2 * 1) = 0.3.
  damp_state = flush_denormal((1.0f - r) * a + r * damp_state);
  const float z = g * ((1.0f - b) * damp_state + b * a);

  const float t = decay_ap.read(decay_ap_len - 1);
  const float h = z + decay_ap_coef * t;
  decay_ap.push(flush_denormal(h));
  const float k = t - decay_ap_coef * h;

  out = delay_b.read(delay_b_len - 1);
  delay_b.push(flush_denormal(k));
}

void TankStage::clear() {
  mod_ap.clear();
  delay_a.clear();
  decay_ap.clear();
  delay_b.clear();
  damp_state = 0.0f;
  out = 0.0f;
}

// Leaves decay, bright, pole, cross_gain and out_gain at 0, so the output is silent until out_gain
// is set. Tap ages are scaled like the lines, which keeps each tap at the same relative place.
PlateReverb::PlateReverb(float rate) {
  for (std::size_t i = 0; i < 4; ++i)
    diffusers[i] = Diffuser(scale_reverb_length(kDiffuserDelay[i], rate, kPlateReferenceRate), kDiffuserCoef[i]);
  const std::size_t mod_room = plate_mod_room(rate);
  tank[0] = TankStage(kTank1, rate, mod_room);
  tank[1] = TankStage(kTank2, rate, mod_room);
  for (std::size_t i = 0; i < taps.size(); ++i) {
    taps[i] = kTaps[i];
    taps[i].age = scale_reverb_length(kTaps[i].age, rate, kPlateReferenceRate);
  }
  osc = QuadOsc(1.0, rate, 0.0f, 1.0f);
  depth = static_cast<float>(16.0 * static_cast<double>(rate) / kPlateReferenceRate);
}

LoopRing& PlateReverb::tap_line(uint8_t source) {
  return const_cast<LoopRing&>(static_cast<const PlateReverb&>(*this).tap_line(source));
}

const LoopRing& PlateReverb::tap_line(uint8_t source) const {
  switch (source) {
    case 0: return tank[0].delay_a;
    case 1: return tank[0].decay_ap;
    case 2: return tank[0].delay_b;
    case 3: return tank[1].delay_a;
    case 4: return tank[1].decay_ap;
    // Takes 5 and every larger source, so no value is left without a line.
    default: return tank[1].delay_b;
  }
}

StereoOut PlateReverb::process(float xl, float xr) {
  float d = (xl + xr) * 0.5f;
  for (Diffuser& df : diffusers) d = df.process(d);

  float left = 0.0f;
  float right = 0.0f;
  for (std::size_t i = 0; i < 7; ++i) left += taps[i].gain * tap_line(taps[i].source).read(taps[i].age);
  for (std::size_t i = 7; i < 14; ++i) right += taps[i].gain * tap_line(taps[i].source).read(taps[i].age);

  // One tick per sample serves both halves, whose modulation is a quarter cycle apart.
  const auto [mx, my] = osc.tick();
  // Each half is fed by the other's output of the previous sample.
  const float p1 = tank[0].out;
  tank[0].process(d + cross_gain * tank[1].out, mx * depth, decay, bright, pole);
  tank[1].process(d + cross_gain * p1, my * depth, decay, bright, pole);

  return {left * 0.6f * out_gain, right * 0.6f * out_gain};
}

// Zeroes the stored signal only: the oscillator keeps its phase, and the gains and tap settings
// stay.
void PlateReverb::clear() {
  for (Diffuser& d : diffusers) d.clear();
  tank[0].clear();
  tank[1].clear();
}

namespace {

using namespace reverb_stretch;

// A ring's reads at one age k (clamped as read clamps it) over a stretch, as they read after
// 0, 1, ... further pushes: a run of the ring, given that k reaches past every push of the stretch.
[[gnu::always_inline]] inline void ring_read_age(const LoopRing& ring, std::size_t k, float* __restrict out,
                                                 std::size_t len) {
  // With n = 10, pos = 4 and age 2, from is 11 and wraps to 1, two slots behind the newest sample
  // at 3. The sum stays below 2n, so one subtraction is enough.
  const std::size_t n = ring.buf.size();
  const std::size_t age = k < n ? k : n - 1;
  const std::size_t from = ring.pos + n - 1 - age;
  ring_copy(ring, from >= n ? from - n : from, out, len);
}

// One stretch of the plate, short enough that every read of it (taps, tank stages, diffusers)
// comes from before its pushes. Each stage runs over the whole stretch; the two tanks feed each
// other only through their outputs of the sample before, which the stretch's delay_b reads give.
[[gnu::always_inline]] inline void plate_chunk(PlateReverb& p, const float* xl, const float* xr, float* out_l,
                                               float* out_r, std::size_t len) {
  // len must be from 1 to kMaxStretch: the arrays end there, and the first input and last output
  // of each tank are accessed unconditionally.
  alignas(64) float d[kMaxStretch], left[kMaxStretch], right[kMaxStretch], w[kMaxStretch];
  alignas(64) float mod[2][kMaxStretch], out_b[2][kMaxStretch], a[2][kMaxStretch], t[2][kMaxStretch];
  alignas(64) float v[2][kMaxStretch], u[2][kMaxStretch];
  for (std::size_t j = 0; j < len; ++j) d[j] = (xl[j] + xr[j]) * 0.5f;
  for (Diffuser& df : p.diffusers) diffuser_run(df, d, len);

  // The taps, read before this stretch's pushes into the tanks.
  for (std::size_t j = 0; j < len; ++j) left[j] = right[j] = 0.0f;
  for (std::size_t i = 0; i < 14; ++i) {
    ring_read_age(p.tap_line(p.taps[i].source), p.taps[i].age, w, len);
    float* sum = i < 7 ? left : right;
    const float g = p.taps[i].gain;
    for (std::size_t j = 0; j < len; ++j) sum[j] += g * w[j];
  }

  for (std::size_t j = 0; j < len; ++j) {
    const auto [mx, my] = p.osc.tick();
    mod[0][j] = mx;
    mod[1][j] = my;
  }
  // These reads must precede the ring_write calls below, which overwrite slots and move pos.
  for (std::size_t s = 0; s < 2; ++s) {
    const TankStage& tk = p.tank[s];
    ring_read_age(tk.delay_b, tk.delay_b_len - 1, out_b[s], len);
    ring_read_age(tk.delay_a, tk.delay_a_len - 1, a[s], len);
    ring_read_age(tk.decay_ap, tk.decay_ap_len - 1, t[s], len);
  }
  // Each tank's input: the diffused signal and the other tank's output of the sample before.
  const float cross = p.cross_gain;
  for (std::size_t s = 0; s < 2; ++s) {
    const float* other = out_b[1 - s];
    // Here out still holds the last sample of the preceding stretch; it is replaced only after
    // both tanks' inputs are formed.
    u[s][0] = d[0] + cross * p.tank[1 - s].out;
    for (std::size_t j = 1; j < len; ++j) u[s][j] = d[j] + cross * other[j - 1];
  }
  for (std::size_t s = 0; s < 2; ++s) {
    TankStage& tk = p.tank[s];
    modulated_reads(tk.mod_ap, static_cast<float>(tk.mod_ap_len - 1), p.depth, mod[s], v[s], len);
    const float c = tk.mod_ap_coef;
    for (std::size_t j = 0; j < len; ++j) {
      // wj stays unflushed for the feed-forward term and only the stored copy is flushed, matching
      // TankStage::process.
      const float wj = u[s][j] + c * v[s][j];
      w[j] = flush_lane(wj);
      v[s][j] = v[s][j] - c * wj;  // y1, what delay_a takes
    }
    ring_write(tk.mod_ap, w, len);
    for (std::size_t j = 0; j < len; ++j) w[j] = flush_lane(v[s][j]);
    ring_write(tk.delay_a, w, len);
  }
  // The damping of both tanks side by side (z into a).
  const float r = p.pole, pass = 1.0f - r, g = p.decay, b = p.bright, dull = 1.0f - b;
  // Each state needs the one before it, so the samples must run in order; only the two tanks are
  // independent of each other.
  float s0 = p.tank[0].damp_state, s1 = p.tank[1].damp_state;
  for (std::size_t j = 0; j < len; ++j) {
    s0 = flush_lane(pass * a[0][j] + r * s0);
    s1 = flush_lane(pass * a[1][j] + r * s1);
    a[0][j] = g * (dull * s0 + b * a[0][j]);
    a[1][j] = g * (dull * s1 + b * a[1][j]);
  }
  p.tank[0].damp_state = s0;
  p.tank[1].damp_state = s1;
  for (std::size_t s = 0; s < 2; ++s) {
    TankStage& tk = p.tank[s];
    const float c = tk.decay_ap_coef;
    for (std::size_t j = 0; j < len; ++j) {
      const float h = a[s][j] + c * t[s][j];
      w[j] = flush_lane(h);
      t[s][j] = t[s][j] - c * h;  // what delay_b takes
    }
    ring_write(tk.decay_ap, w, len);
    for (std::size_t j = 0; j < len; ++j) w[j] = flush_lane(t[s][j]);
    ring_write(tk.delay_b, w, len);
    // Carries the last output over as the cross feed for the next stretch or the next process
    // call.
    tk.out = out_b[s][len - 1];
  }
  const float og = p.out_gain;
  // Multiplies in the same order as process, so the rounding agrees.
  for (std::size_t j = 0; j < len; ++j) {
    out_l[j] = left[j] * 0.6f * og;
    out_r[j] = right[j] * 0.6f * og;
  }
}

#define DRAVIK_PLATE_ARGS PlateReverb &p, const float *xl, const float *xr, float *out_l, float *out_r, std::size_t len
#if DRAVIK_AVX512_VECTORS
__attribute__((target("avx512f"))) void plate_chunk_avx512(DRAVIK_PLATE_ARGS) { plate_chunk(p, xl, xr, out_l, out_r, len); }
#endif
// plate_chunk is always inlined, so each wrapper builds its body for its own instruction set;
// run_chunks picks the wrapper for the CPU.
__attribute__((target("avx2"))) void plate_chunk_avx2(DRAVIK_PLATE_ARGS) { plate_chunk(p, xl, xr, out_l, out_r, len); }
void plate_chunk_plain(DRAVIK_PLATE_ARGS) { plate_chunk(p, xl, xr, out_l, out_r, len); }
#undef DRAVIK_PLATE_ARGS

}  // namespace

void PlateReverb::process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n) {
  std::size_t chunk = kMaxStretch;
  for (const Diffuser& df : diffusers) chunk = std::min(chunk, df.line.size());
  // How far a modulated read can move towards the newest sample, with 1 percent for oscillator
  // drift and 3 samples for the cubic's neighbours and rounding. At 44100 Hz it is 24 + 3 = 27.
  const std::size_t reach = saturating_cast<std::size_t>(std::ceil(1.01 * static_cast<double>(depth))) + 3;
  for (const TankStage& tk : tank) {
    // The comparison keeps the unsigned subtraction from wrapping when the modulation reaches past
    // the whole delay.
    chunk = std::min({chunk, tk.mod_ap_len > reach ? tk.mod_ap_len - reach : 0, tk.delay_a_len, tk.decay_ap_len,
                      tk.delay_b_len});
  }
  // A read at age k stays behind the pushes for k + 1 samples. At 8000 Hz the smallest tap age,
  // 33, allows 34, but the 29-sample diffuser sets the chunk.
  for (const PlateTap& tp : taps) chunk = std::min(chunk, std::min(tp.age, tap_line(tp.source).size() - 1) + 1);
  // With the lengths the constructor builds, only the mod_ap term can be 0; single steps then let
  // each read see the latest push.
  if (chunk == 0) {
    for (uint32_t j = 0; j < n; ++j) std::tie(out_l[j], out_r[j]) = process(xl[j], xr[j]);
    return;
  }
  run_chunks(*this, chunk, xl, xr, out_l, out_r, n, plate_chunk_plain, plate_chunk_avx2,
             DRAVIK_AVX512_KERNEL(plate_chunk_avx512));
}

}  // namespace dravik
