// Voice modulation runs per active voice per sample: two envelopes, two LFOs, the 13 source
// values and the eight-slot matrix. Figures per voice-sample (16 voices per iteration).
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "src/engine/voice_mod.hpp"

namespace {

using dravik::ModSource;
constexpr float kRate = 48000.0f;

// The routes, envelopes and rates are the same for every caller, so runs differ only by the LFO
// shapes passed in.
tolvar::ParamFrame bench_frame(uint8_t lfo1_shape, uint8_t lfo2_shape) {
  tolvar::ParamFrame f;
  f.sample_rate = kRate;
  f.env1 = {0.01f, 0.3f, 0.6f, 0.5f};
  f.env2 = {0.2f, 1.0f, 0.2f, 1.0f};
  f.lfo1_rate = 3.0f;
  f.lfo1_shape = lfo1_shape;
  f.lfo2_rate = 0.7f;
  f.lfo2_shape = lfo2_shape;
  const auto src = [](ModSource s) { return static_cast<uint8_t>(s); };
  // Eight live routes, two with a via and two flipped.
  f.slots = {{{0.1f, 1, dravik::kNoSource, src(ModSource::Lfo1), false, false},
              {0.5f, 3, dravik::kNoSource, src(ModSource::Env1), false, false},
              {0.3f, 2, src(ModSource::Env2), src(ModSource::Lfo2), false, false},
              {0.2f, 4, dravik::kNoSource, src(ModSource::Velocity), true, false},
              {-0.4f, 8, dravik::kNoSource, src(ModSource::Random), false, false},
              {0.25f, 9, src(ModSource::ModWheel), src(ModSource::KeyTrack), true, false},
              {0.6f, 7, dravik::kNoSource, src(ModSource::Env2), false, false},
              {0.05f, 10, dravik::kNoSource, src(ModSource::Lfo1), false, false}}};
  return f;
}

// The frame stays fixed, so increments and routes are worked out once before the loop and the
// timing covers the per-voice work alone. The delay goes to the first LFO only.
void run_voices(benchmark::State& state, uint8_t shape1, uint8_t shape2, float delay) {
  const tolvar::ParamFrame f = bench_frame(shape1, shape2);
  tolvar::ModTick tick;
  tick.env1 = tolvar::env_increments(f.env1, kRate);
  tick.env2 = tolvar::env_increments(f.env2, kRate);
  tick.increment1 = tolvar::lfo_increment(f.lfo1_rate, kRate);
  tick.increment2 = tolvar::lfo_increment(f.lfo2_rate, kRate);
  tick.delay1 = delay;
  tick.routes = tolvar::matrix_routes(f.slots);
  std::vector<tolvar::Voice> voices;
  for (uint8_t v = 0; v < 16; ++v) {
    // The reference is used only within this pass, since the next emplace_back may reallocate the
    // vector.
    tolvar::Voice& voice = voices.emplace_back(v);
    voice.active = true;
    voice.note = static_cast<uint8_t>(40 + v);
    voice.velocity = 0.7f;
    // Spreads the voices from -0.8 for voice 0 to 0.7 for voice 15, so the route from Random
    // differs per voice.
    voice.random = 0.1f * v - 0.8f;
  }
  tolvar::ModOffsets offsets;
  uint32_t n = 0;
  // The mask wraps every 16384 samples, about 0.34 s at 48 kHz. As n is incremented before use, t
  // starts at 1 and first reaches 0 on sample 16384.
  for (auto _ : state) {
    // Gates open and close now and then, and the envelopes restart, so every stage is visited.
    const uint32_t t = ++n & 0x3fff;
    if (t == 0)
      for (auto& voice : voices) {
        voice.env1 = {0.0f, tolvar::kEnvStageAttack};
        voice.env2 = {0.0f, tolvar::kEnvStageAttack};
        voice.age_samples = 0;
      }
    float sum = 0.0f;
    for (auto& voice : voices) {
      // Open for the first 12288 samples of a cycle and closed for the remaining 4096. It is set
      // before the step so that the step sees this sample's gate.
      voice.gate = t < 0x3000;
      const tolvar::ModSourceValues s = tolvar::voice_mod_step(voice, f, tick);
      tolvar::evaluate_matrix(tick.routes, s, offsets);
      // Slots in the bench frame target destinations 1 and 9, so the sum depends on real matrix
      // results and the work can't be dropped.
      sum += offsets[1] + offsets[9];
    }
    benchmark::DoNotOptimize(sum);
  }
  // Counts 16 voices per iteration, which makes the rate one per voice-sample.
  state.SetItemsProcessed(state.iterations() * voices.size());
}

void BM_VoiceMod16VoicesSine(benchmark::State& state) {
  run_voices(state, 0, 0, 0.0f);
}
BENCHMARK(BM_VoiceMod16VoicesSine);

void BM_VoiceMod16VoicesTriSampleHoldDelayed(benchmark::State& state) {
  run_voices(state, static_cast<uint8_t>(dravik::LfoShape::Tri), static_cast<uint8_t>(dravik::LfoShape::SampleHold),
             0.1f);
}
BENCHMARK(BM_VoiceMod16VoicesTriSampleHoldDelayed);

// Per voice: the routes found once per sample.
void BM_EvaluateMatrixEightRoutes(benchmark::State& state) {
  const tolvar::ParamFrame f = bench_frame(0, 0);
  const tolvar::MatrixRoutes routes = tolvar::matrix_routes(f.slots);
  tolvar::ModSourceValues s{};
  // A ramp from 0 in steps of 0.05, so all sources but the first are non-zero.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.05f * static_cast<float>(i);
  tolvar::ModOffsets offsets;
  for (auto _ : state) {
    // Makes the compiler assume the sources may have changed; otherwise it could treat the
    // evaluation as constant and move it out of the loop.
    benchmark::DoNotOptimize(s);
    tolvar::evaluate_matrix(routes, s, offsets);
    benchmark::DoNotOptimize(offsets);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateMatrixEightRoutes);

// From the slots, as the output stage evaluates the effect destinations once per sample.
void BM_EvaluateMatrixEightSlots(benchmark::State& state) {
  const tolvar::ParamFrame f = bench_frame(0, 0);
  tolvar::ModSourceValues s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.05f * static_cast<float>(i);
  tolvar::ModOffsets offsets;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    // Takes the slots themselves, so any work of finding the live routes falls inside the timed
    // loop, unlike the benchmark above.
    tolvar::evaluate_matrix(f.slots, s, offsets);
    benchmark::DoNotOptimize(offsets);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateMatrixEightSlots);

}  // namespace
