#include "src/engine/voice_mod.hpp"

#include "src/params/params.hpp"

namespace tolvar {

namespace {
float lfo_delay(const dravik::LfoParams& lfo) noexcept { return lfo.has_delay ? lfo.delay.value() : 0.0f; }
}  // namespace

LfoTick make_lfo_tick(const ParamFrame& frame, const TolvarParams& params) noexcept {
  LfoTick t;
  t.increment1 = lfo_increment(frame.lfo1_rate, frame.sample_rate);
  t.increment2 = lfo_increment(frame.lfo2_rate, frame.sample_rate);
  t.delay1 = lfo_delay(params.lfo1);
  t.delay2 = lfo_delay(params.lfo2);
  return t;
}

void VoiceMod::trigger(uint32_t lfo1_seed, uint32_t lfo2_seed, float random_value) noexcept {
  env1 = {0.0f, EnvStage::Attack};
  env2 = {0.0f, EnvStage::Attack};
  lfo1.phase = 0;
  lfo2.phase = 0;
  lfo1.held = xorshift_signed_unit(xorshift32(lfo1.seed));
  lfo2.held = xorshift_signed_unit(xorshift32(lfo2.seed));
  // A zero state would keep xorshift at zero for good.
  lfo1.seed = lfo1_seed != 0 ? lfo1_seed : 0xdeadbeefu;
  lfo2.seed = lfo2_seed != 0 ? lfo2_seed : 0xdeadbeefu;
  random = random_value;
  age_samples = 0;
}

}  // namespace tolvar
