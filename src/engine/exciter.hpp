#pragma once
// Exciters: what sets a voice's modes ringing.
//
//   exciter_setup        note start: prepares the generator fields of an ExciterState
//   generator_sample     one sample of the generators (Impulse, Noise, Air) with the Colour tilt
//   exciter_force        one sample of the contact models (Mallet, Pluck, Bow, Scrape, Reed),
//                        computed from the resonator's own motion at the contact point
//   friction_forces      exciter_force of many Bow and Scrape voices, their friction equations
//                        solved side by side in vector lanes
//   bracketed_newton     the safeguarded solver of the friction and reed equations
//
// The records (ExciterKind, ExciterState, MalletState, PluckState) sit in exciter_state.hpp so
// that the Voice can embed them without this header.
#include <cstddef>
#include <cstdint>

#include "dravik/src/cpu_features.hpp"
#include "src/engine/exciter_state.hpp"
#include "src/engine/param_frame.hpp"

namespace tolvar {

struct Voice;

// Exciter parameter index (Impulse, Mallet, Pluck, Bow, Scrape, Reed, Air, Noise) -> engine code;
// any index outside 1..7 is Impulse.
ExciterKind exciter_kind_from_index(int32_t index);

// True for the kinds whose force exciter_force computes.
constexpr bool is_contact_exciter(ExciterKind k) {
  return k == ExciterKind::Bow || k == ExciterKind::Mallet || k == ExciterKind::Pluck || k == ExciterKind::Reed ||
         k == ExciterKind::Scrape;
}

// Prepares the generator fields for a note. Fields a kind does not use keep their values.
void exciter_setup(ExciterState& state, ExciterKind kind, float hardness, float velocity, float vel_hardness,
                   float sample_rate);

// The Colour tilt of the generators: a one-pole split at `coef` (the low-pass coefficient of
// 1500 Hz), the band above tilted by gain and the band below by 1 / gain.
struct ColourTilt {
  float coef = 0.0f;
  float colour = 0.0f;  // -1..1
  float gain = 1.0f;    // 10^(0.45 colour)
};
// colour is clamped to -1..1. Built once per sample, shared by all voices.
ColourTilt make_colour_tilt(float colour, float coef);

// One sample of the Impulse, Noise or Air generator, before strike gain and level; 0 for any
// other kind. Air runs only while `air_running` (the voice's gate). Advances the state.
float generator_sample(ExciterState& state, ExciterKind kind, float hardness, const ColourTilt& tilt,
                       bool air_running);

// Force of the voice's contact exciter for one sample, already multiplied by the sample period.
// level is the voice's modulated level. Reads the voice's contact sums and the resonator's
// displacement and velocity at the contact of the previous sample; advances the exciter's state.
// Kinds that are not contact models are computed as Bow.
float exciter_force(Voice& voice, const ExciterValues& values, float level, float sample_rate);

// The most voices one friction_forces call takes.
constexpr std::size_t kFrictionLanes = 16;

// forces[i] = exciter_force(*voices[i], values, levels[i], sample_rate) for i < n <= kFrictionLanes,
// bit for bit, for voices whose kind is Bow or Scrape (any other kind is computed as Bow). Each
// voice's envelope and roughness step in turn; then the friction equations of all of them are
// solved side by side in vector lanes (16 floats with AVX-512, 8 with AVX2, 4 otherwise), every
// lane through the scalar solver's operations; the last one or two lanes still searching finish
// alone in scalar code.
void friction_forces(Voice* const* voices, const float* levels, std::size_t n, const ExciterValues& values,
                     float sample_rate, float* forces);
// The same with the lanes of the given kernel level (lowered to what kernel_level allows): every
// level gives the same bits.
void friction_forces_at(Voice* const* voices, const float* levels, std::size_t n, const ExciterValues& values,
                        float sample_rate, float* forces, dravik::KernelLevel level);

// Friction coefficient at sliding speed v: about 0.8 at rest, falling toward 0.35, odd in v.
float friction_curve(float v);
// Reed valve flow at pressure difference v; 0 once the valve is shut (v >= 1).
float reed_flow(float v, float opening);

// One step of bracketed_newton from v, whose residual q is not small enough: the bracket [lo, hi]
// shrinks to the root's side of v, then the Newton step, or bisection where that would leave the
// bracket.
template <typename NonLinear>
float bracketed_newton_step(NonLinear n, float v, float q, float& lo, float& hi) {
  if (q < 0.0f) {
    lo = v;
  } else {
    hi = v;
  }
  const float slope = 1.0f + (n(v + 0.0001f) - n(v - 0.0001f)) / 0.0002f;
  const float t = v - q / slope;
  return (slope > 0.0f && lo < t && t < hi) ? t : (lo + hi) * 0.5f;
}

// Solves n(v) + v - centre = 0 for v, where n is the non-linear term, starting from `start`
// inside [centre - half_width, centre + half_width]. Newton steps that would leave the bracket
// are replaced by bisection, so the result always lies inside it. At most 16 iterations.
// A bracket that is not finite (an input not a number) gives 0.
template <typename NonLinear>
float bracketed_newton(NonLinear n, float centre, float half_width, float start) {
  float lo = centre - half_width;
  float hi = centre + half_width;
  if (!(lo - lo == 0.0f) || !(hi - hi == 0.0f)) return 0.0f;  // NaN or infinite bracket
  float v = start > lo ? start : lo;
  v = v < hi ? v : hi;
  for (int iter = 0; iter < 16; ++iter) {
    const float q = n(v) + v - centre;
    if (q < 1e-7f && q > -1e-7f) break;
    v = bracketed_newton_step(n, v, q, lo, hi);
  }
  return v;
}

}  // namespace tolvar
