// The frame and the voice modulation run on the audio thread: they must not allocate.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "src/engine/param_frame.hpp"
#include "src/engine/voice_mod.hpp"
#include "src/params/params.hpp"
#include "tests/common/alloc_counter.hpp"

namespace tolvar {
namespace {

// Runs 2000 control frames for 16 voices and checks that the thread's allocation count does not
// move. Parameters, voices and coefficients are built before the count is read, so only the loop
// is measured. Each pass reads a frame, derives the tick, steps each voice, evaluates its routes
// and gathers its sources into the block values, with voice 15 flagged as the last; the matrix
// then runs once more on those block values. Routes go to destinations 1, 5 and so on up to 29, so
// the two offsets summed belong to the first and last slot.
TEST(AudioPathAllocation, FrameAndVoiceModulationAllocateNothing) {
  constexpr float kRate = 48000.0f;
  auto params = std::make_unique<TolvarParams>();
  // Gliding smoothers, every tempo sync, crash, a gliding shift, delayed LFOs, live routes.
  for (auto& e : params->params_list())
    if (host::FloatParam* f = e.handle.as_float()) f->set_normalized(f->normalized() < 0.5f ? 0.7f : 0.3f, kRate);
  params->lfo1.sync.set_plain(5);
  params->lfo2.shape.set_plain(5);
  params->fx_params.chorus.sync.set_plain(3);
  params->fx_params.flanger.sync.set_plain(9);
  params->fx_params.delay.sync.set_plain(7);
  params->lfo1.delay.set_plain(0.01f, 0.0f);
  for (uint8_t i = 0; i < 8; ++i) {
    params->mod_slots[i].src.set_plain(i);
    params->mod_slots[i].dst.set_plain(1 + 4 * i);
    params->mod_slots[i].via.set_plain(i % 3);
    params->mod_slots[i].flip.set_plain(i % 2 == 0);
  }
  MidiInputState midi{};
  const BlockCoeffs block = make_block_coeffs(kRate, 0.05f, 120.0f);
  std::vector<Voice> voices;
  for (uint8_t v = 0; v < 16; ++v) {
    Voice& voice = voices.emplace_back(v);
    voice.gate = v % 2 == 0;
    voice.env1 = {0.0f, kEnvStageAttack};
  }
  ModOffsets offsets{};
  float sum = 0.0f;

  const long before = test_support::thread_allocations();
  for (int n = 0; n < 2000; ++n) {
    const ParamFrame frame = read_param_frame(*params, kRate, 120.0f, midi, 0.0f, 0.0f, block);
    const ModTick tick = make_mod_tick(frame, *params);
    ModSourceValues block_values = controller_sources(frame);
    for (Voice& voice : voices) {
      const ModSourceValues s = voice_mod_step(voice, frame, tick);
      evaluate_matrix(tick.routes, s, offsets);
      gather_block_sources(block_values, s, voice.index == 15);
      sum += offsets[1];
    }
    evaluate_matrix(frame.slots, block_values, offsets);
    sum += offsets[29];
  }
  EXPECT_EQ(test_support::thread_allocations(), before);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace tolvar
