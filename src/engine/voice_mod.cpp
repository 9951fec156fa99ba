/*
 * Builds the ModTick that all voices share in one sample: increments from the frame's times and
 * rates, delays from the parameters or the caller, then the live slots narrowed to sound routes
 * and split.
 */
#include "src/engine/voice_mod.hpp"

#include "src/params/params.hpp"

namespace tolvar {

namespace {
// With 0, lfo_delay_gain returns 1, so the LFO runs at full depth from the trigger.
float lfo_delay(const dravik::LfoParams& lfo) noexcept { return lfo.has_delay ? lfo.delay.value() : 0.0f; }
}  // namespace

std::array<float, 2> lfo_delays(const TolvarParams& params) noexcept {
  return {lfo_delay(params.lfo1), lfo_delay(params.lfo2)};
}

ModTick make_mod_tick(const ParamFrame& frame, const TolvarParams& params) noexcept {
  const std::array<float, 2> delays = lfo_delays(params);
  return make_mod_tick(frame, delays[0], delays[1]);
}

// Reads the frame's envelope times, LFO rates, sample rate and slots only: RenderTickCache keys on
// exactly these (and the delays).
ModTick make_mod_tick(const ParamFrame& frame, float delay1, float delay2) noexcept {
  ModTick t;
  t.env1 = env_increments(frame.env1, frame.sample_rate);
  t.env2 = env_increments(frame.env2, frame.sample_rate);
  t.increment1 = lfo_increment(frame.lfo1_rate, frame.sample_rate);
  t.increment2 = lfo_increment(frame.lfo2_rate, frame.sample_rate);
  t.delay1 = delay1;
  t.delay2 = delay2;
  t.routes = matrix_routes(frame.slots);
  // Must precede the split and both LFO flags, which read it. An LFO routed only to an effect
  // leaves its flag false, so voice_mod_step computes its output only when lfo_values is set.
  t.voice_routes = sound_routes(t.routes);
  t.voice_split = split_routes(t.voice_routes);
  t.lfo1_routed = routes_read(t.voice_routes, dravik::ModSource::Lfo1);
  t.lfo2_routed = routes_read(t.voice_routes, dravik::ModSource::Lfo2);
  // Tests the full list, because voice_routes holds no effect destinations and would give false.
  t.fx_routed = routes_reach_effects(t.routes);
  return t;
}

}  // namespace tolvar
