// The per-sample control work around the voices: the tick every voice shares (envelope and LFO
// increments, matrix routes, Colour tilt, loop constants), worked out afresh or kept while its
// inputs rest, and the matrix each voice evaluates for its sound destinations. Figures per sample
// (the tick) and per voice-sample (the matrix).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "src/engine/param_frame.hpp"
#include "src/engine/voice_render.hpp"
#include "src/params/params.hpp"

namespace {

constexpr float kRate = 48000.0f;

struct TickBench {
  std::unique_ptr<tolvar::TolvarParams> params = std::make_unique<tolvar::TolvarParams>();
  tolvar::MidiInputState midi{};
  tolvar::BlockCoeffs block = tolvar::make_block_coeffs(kRate, 0.05f, 120.0f);
  tolvar::ParamFrame frame;

  TickBench() {
    params->loop_amount.set_plain(0.3f, 0.0f);
    params->colour.set_plain(0.4f, 0.0f);
    frame = tolvar::read_param_frame(*params, kRate, 120.0f, midi, 0.0f, 0.0f, block);
  }
};

void BM_RenderTickFresh(benchmark::State& state) {
  TickBench b;
  for (auto _ : state) {
    tolvar::RenderTick t = tolvar::make_render_tick(b.frame, *b.params);
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderTickFresh);

// Parameters at rest: every sample after the first keeps the whole tick.
void BM_RenderTickKept(benchmark::State& state) {
  TickBench b;
  tolvar::RenderTickCache cache;
  for (auto _ : state) {
    const tolvar::RenderTick& t = cache.update(b.frame, *b.params);
    benchmark::DoNotOptimize(&t);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderTickKept);

// 16 voices, eight live routes of which six reach sound destinations.
template <bool kVoiceOnly>
void voice_matrix16(benchmark::State& state) {
  tolvar::ParamFrame f;
  f.sample_rate = kRate;
  using dravik::ModSource;
  const auto src = [](ModSource s) { return static_cast<uint8_t>(s); };
  f.slots = {{{0.1f, 1, dravik::kNoSource, src(ModSource::Lfo1), false, false},
              {0.5f, 3, dravik::kNoSource, src(ModSource::Env1), false, false},
              {0.3f, 2, src(ModSource::Env2), src(ModSource::Lfo2), false, false},
              {0.2f, 4, dravik::kNoSource, src(ModSource::Velocity), true, false},
              {-0.4f, 8, dravik::kNoSource, src(ModSource::Random), false, false},
              {0.25f, 9, src(ModSource::ModWheel), src(ModSource::KeyTrack), true, false},
              {0.6f, 12, dravik::kNoSource, src(ModSource::Env2), false, false},
              {0.05f, 20, dravik::kNoSource, src(ModSource::Lfo1), false, false}}};
  const tolvar::ModTick tick = tolvar::make_mod_tick(f, 0.0f, 0.0f);
  std::array<tolvar::ModSourceValues, 16> sources{};
  for (std::size_t v = 0; v < sources.size(); ++v)
    for (std::size_t s = 0; s < sources[v].size(); ++s) sources[v][s] = 0.01f * static_cast<float>(v + s);
  float sink = 0.0f;
  for (auto _ : state) {
    for (const tolvar::ModSourceValues& s : sources) {
      if constexpr (kVoiceOnly) {
        tolvar::VoiceOffsets o;
        tolvar::evaluate_voice_matrix(tick.voice_routes, s, o);
        sink += o[1] + o[8];
      } else {
        tolvar::ModOffsets o;
        tolvar::evaluate_matrix(tick.routes, s, o);
        sink += o[1] + o[8];
      }
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
void BM_VoiceModMatrix16Voices(benchmark::State& state) { voice_matrix16<true>(state); }
// Every route into the full array of 64 destinations, for comparison.
void BM_VoiceModMatrix16VoicesFullArray(benchmark::State& state) { voice_matrix16<false>(state); }
BENCHMARK(BM_VoiceModMatrix16Voices);
BENCHMARK(BM_VoiceModMatrix16VoicesFullArray);

// The routes every preset starts with (random pitch and strike, mod wheel on damping, aftertouch
// on the loop) and two more controller routes, for 16 voices: the whole matrix per voice, or as
// the render takes it, the controller routes once per sample and each voice's own routes.
template <bool kSplit>
void default_routes16(benchmark::State& state) {
  tolvar::ParamFrame f;
  f.sample_rate = kRate;
  using dravik::ModDestination;
  using dravik::ModSource;
  const auto src = [](ModSource s) { return static_cast<uint8_t>(s); };
  const auto dst = [](ModDestination d) { return static_cast<uint8_t>(d); };
  f.slots = {{{0.002f, dst(ModDestination::Pitch), dravik::kNoSource, src(ModSource::Random), false, false},
              {0.05f, dst(ModDestination::Strike), dravik::kNoSource, src(ModSource::Random), false, false},
              {-0.3f, dst(ModDestination::Damping), dravik::kNoSource, src(ModSource::ModWheel), false, false},
              {0.5f, dst(ModDestination::FeedbackAmount), dravik::kNoSource, src(ModSource::Aftertouch), false, false},
              {0.2f, dst(ModDestination::Form), dravik::kNoSource, src(ModSource::Breath), false, false},
              {0.1f, dst(ModDestination::Level), src(ModSource::Pedal), src(ModSource::PitchBend), false, false}}};
  f.mod_wheel = 0.3f;
  f.aftertouch = 0.6f;
  f.breath = 0.2f;
  f.pedal = 1.0f;
  f.bend = -0.25f;
  const tolvar::ModTick tick = tolvar::make_mod_tick(f, 0.0f, 0.0f);
  const tolvar::ModSourceValues controllers = tolvar::controller_sources(f);
  std::array<tolvar::ModSourceValues, 16> sources{};
  for (std::size_t v = 0; v < sources.size(); ++v) {
    sources[v] = controllers;
    sources[v][static_cast<std::size_t>(ModSource::Random)] = 0.1f * static_cast<float>(v) - 0.8f;
  }
  float sink = 0.0f;
  for (auto _ : state) {
    tolvar::VoiceOffsets start;
    if constexpr (kSplit) tolvar::shared_offsets(tick.voice_split, controllers, start);
    for (const tolvar::ModSourceValues& s : sources) {
      tolvar::VoiceOffsets o;
      if constexpr (kSplit) {
        tolvar::evaluate_own_routes(tick.voice_split, start, s, o);
      } else {
        tolvar::evaluate_voice_matrix(tick.voice_routes, s, o);
      }
      sink += o[1] + o[6];
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
void BM_DefaultRoutes16VoicesWhole(benchmark::State& state) { default_routes16<false>(state); }
void BM_DefaultRoutes16VoicesSplit(benchmark::State& state) { default_routes16<true>(state); }
BENCHMARK(BM_DefaultRoutes16VoicesWhole);
BENCHMARK(BM_DefaultRoutes16VoicesSplit);

}  // namespace
