#include "src/dsp/body_filter.hpp"

#include <algorithm>
#include <cmath>

#include "dravik/src/check.hpp"

namespace tolvar {

const std::array<BodyResonance, 5> kBodyResonances = {{
    {{220.0f, 540.0f, 980.0f, 1700.0f, 2900.0f}, {0.08f, 0.06f, 0.05f, 0.04f, 0.03f}},     // Wood
    {{380.0f, 1100.0f, 2200.0f, 3700.0f, 5400.0f}, {0.25f, 0.18f, 0.12f, 0.08f, 0.06f}},   // Metal
    {{1100.0f, 2400.0f, 3900.0f, 5800.0f, 8000.0f}, {0.4f, 0.3f, 0.2f, 0.15f, 0.1f}},      // Glass
    {{110.0f, 280.0f, 520.0f, 900.0f, 1600.0f}, {0.03f, 0.025f, 0.02f, 0.015f, 0.012f}},   // Cardboard
    {{180.0f, 540.0f, 900.0f, 1260.0f, 1620.0f}, {0.2f, 0.15f, 0.12f, 0.1f, 0.08f}},       // Tube
}};

void ResonatorCoeffs::update(float frequency, float decay, float sample_rate) {
  if (valid && frequency == key_frequency && decay == key_decay && sample_rate == key_sample_rate) return;
  const float hi = 0.49f * sample_rate;
  const float f = std::fmin(std::fmax(frequency, 20.0f), hi);
  const float r = std::exp(-6.9077554f / (std::fmax(decay, 0.001f) * sample_rate));
  gain = 1.0f - r;
  a1 = 2.0f * r * std::cos(6.2831855f * f / sample_rate);
  a2 = -(r * r);
  key_frequency = frequency;
  key_decay = decay;
  key_sample_rate = sample_rate;
  valid = true;
}

void BodyFilter::retune(BodyLanes& lanes, std::size_t lane, uint8_t type, float size, float damp, float track,
                        uint8_t note, float sample_rate) {
  TOLVAR_CHECK(lane < BodyLanes::kVoices, "body filter: lane out of range");
  TOLVAR_CHECK(type <= kBodyTube, "body filter: body type out of range");
  if (type != kBodyOff) {
    const float v = std::exp2((static_cast<float>(static_cast<int>(note) - 60) / 12.0f) * track);
    const float s = std::fmax(size, 0.001f);
    const BodyResonance& row = kBodyResonances[type - 1];
    for (std::size_t k = 0; k < kBodyResonators; ++k) {
      coeffs[k].update(row.frequency[k] / s * v, row.decay[k] * damp, sample_rate);
      BodyLanes::Resonator& r = lanes.res[k];
      r.gain[lane] = coeffs[k].gain;
      r.a1[lane] = coeffs[k].a1;
      r.a2[lane] = coeffs[k].a2;
    }
  }
  key_type = type;
  key_size = size;
  key_damp = damp;
  key_track = track;
  key_note = note;
  key_sample_rate = sample_rate;
}

float BodyLanes::process_lane(std::size_t lane, float x) noexcept {
  const float d = x - x2[lane];
  float sum = 0.0f;
  for (std::size_t k = 0; k < kBodyResonators; ++k) {
    Resonator& r = res[k];
    const float y = r.gain[lane] * d + r.a1[lane] * r.y1[lane] + r.a2[lane] * r.y2[lane];
    r.y2[lane] = r.y1[lane];
    r.y1[lane] = y;
    sum = k == 0 ? y : sum + y;
  }
  x2[lane] = x1[lane];
  x1[lane] = x;
  return sum;
}

namespace {

// Clang refuses 64-byte vectors outside AVX-512 code: its builds without AVX-512 stop at AVX2.
#if defined(__clang__) && !defined(__AVX512F__)
#define TOLVAR_BODY_AVX512 0
#else
#define TOLVAR_BODY_AVX512 1
#endif

// The pass in vectors of N floats (F) with their lane masks (M): per vector of voices, each
// resonator's output y = g (x - x2) + a1 y1 + a2 y2 (no contraction: the bits of process_lane),
// the outputs added in resonator order, the states moved on only where the mask is set.
template <typename F, typename M>
[[gnu::always_inline]] inline void step_lanes(BodyLanes& l, const BodyLanes::Row& x_in, const BodyLanes::Mask& step,
                                              BodyLanes::Row& out) {
  constexpr std::size_t kN = sizeof(F) / sizeof(float);
  static_assert(BodyLanes::kVoices % kN == 0);
  for (std::size_t i = 0; i < BodyLanes::kVoices; i += kN) {
    F x, x1, x2;
    M m;
    __builtin_memcpy(&x, &x_in[i], sizeof x);
    __builtin_memcpy(&x1, &l.x1[i], sizeof x1);
    __builtin_memcpy(&x2, &l.x2[i], sizeof x2);
    __builtin_memcpy(&m, &step[i], sizeof m);
    const F d = x - x2;
    F sum{};
    for (std::size_t k = 0; k < kBodyResonators; ++k) {
      BodyLanes::Resonator& r = l.res[k];
      F g, a1, a2, y1, y2;
      __builtin_memcpy(&g, &r.gain[i], sizeof g);
      __builtin_memcpy(&a1, &r.a1[i], sizeof a1);
      __builtin_memcpy(&a2, &r.a2[i], sizeof a2);
      __builtin_memcpy(&y1, &r.y1[i], sizeof y1);
      __builtin_memcpy(&y2, &r.y2[i], sizeof y2);
      const F y = g * d + a1 * y1 + a2 * y2;
      const F new_y2 = m != 0 ? y1 : y2;
      const F new_y1 = m != 0 ? y : y1;
      __builtin_memcpy(&r.y2[i], &new_y2, sizeof new_y2);
      __builtin_memcpy(&r.y1[i], &new_y1, sizeof new_y1);
      sum = k == 0 ? y : sum + y;
    }
    __builtin_memcpy(&out[i], &sum, sizeof sum);
    const F new_x2 = m != 0 ? x1 : x2;
    const F new_x1 = m != 0 ? x : x1;
    __builtin_memcpy(&l.x2[i], &new_x2, sizeof new_x2);
    __builtin_memcpy(&l.x1[i], &new_x1, sizeof new_x1);
  }
}

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t M4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t M8 __attribute__((vector_size(32)));

void step_lanes_generic(BodyLanes& l, const BodyLanes::Row& x, const BodyLanes::Mask& m, BodyLanes::Row& out) {
  step_lanes<F4, M4>(l, x, m, out);
}
[[gnu::target("avx2")]] void step_lanes_avx2(BodyLanes& l, const BodyLanes::Row& x, const BodyLanes::Mask& m,
                                             BodyLanes::Row& out) {
  step_lanes<F8, M8>(l, x, m, out);
}
#if TOLVAR_BODY_AVX512
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t M16 __attribute__((vector_size(64)));
[[gnu::target("avx512f")]] void step_lanes_avx512(BodyLanes& l, const BodyLanes::Row& x, const BodyLanes::Mask& m,
                                                  BodyLanes::Row& out) {
  step_lanes<F16, M16>(l, x, m, out);
}
#endif

}  // namespace

int body_lanes_cpu_level() noexcept {
  static const int level = [] {
    __builtin_cpu_init();
    if (TOLVAR_BODY_AVX512 && __builtin_cpu_supports("avx512f")) return 3;
    return __builtin_cpu_supports("avx2") ? 2 : 1;
  }();
  return level;
}

void step_body_lanes(BodyLanes& lanes, const BodyLanes::Row& x, const BodyLanes::Mask& step, BodyLanes::Row& out,
                     int level) noexcept {
  switch (std::min(level, body_lanes_cpu_level())) {
#if TOLVAR_BODY_AVX512
    case 3: step_lanes_avx512(lanes, x, step, out); break;
#endif
    case 2: step_lanes_avx2(lanes, x, step, out); break;
    default: step_lanes_generic(lanes, x, step, out); break;
  }
}

}  // namespace tolvar
