// The whole per-sample render of the plug-in object: a held chord on all 16 voices with 64 modes
// each at 48 kHz (frame, voice modulation, generators, refresh every 16 samples, bank, output
// stage). Figures per output sample; "x_realtime" is how many seconds of audio one second renders.
// The full-load cases add a Mallet, the feedback loop, the body and all eight effects at half mix, once per
// rendered sample and once through the host layer's process (flush-to-zero, block handling), there
// also with the effect runs off and on.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/instance.hpp"
#include "src/lib/plugin.hpp"

namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 256;

enum class Load { Plain, InitEffects, Full };

// Exciter parameter indices: Impulse 0, Mallet 1, Air 6.
void set_chord_params(tolvar::TolvarParams& params, int32_t exciter, Load load) {
  params.exciter.set_plain(exciter);
  params.mode_count.set_plain(64);
  params.spread.set_plain(0.8f, 0.0f);
  if (load == Load::Plain)
    for (int k = 0; k < 8; ++k) params.fx_params.on(static_cast<dravik::FxKind>(k)).set_plain(false);
  if (load == Load::Full) {
    params.loop_amount.set_plain(0.3f, 0.0f);
    params.body.set_plain(dravik::enum_index(dravik::BodyType::Wood));
    params.body_amount.set_plain(0.5f, 0.0f);
    for (int k = 0; k < 8; ++k) params.fx_params.on(static_cast<dravik::FxKind>(k)).set_plain(true);
    // At half mix, as a player would set them: an effect whose mix is 0 is passed by.
    dravik::FxParams& fx = params.fx_params;
    for (host::FloatParam* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix,
                                  &fx.reverb.mix, &fx.eq.mix, &fx.rotary.mix})
      mix->set_plain(0.5f, 0.0f);
  }
}

std::unique_ptr<tolvar::TolvarPlugin> chord_plugin(int32_t exciter, Load load) {
  auto p = std::make_unique<tolvar::TolvarPlugin>();
  p->initialize(host::AudioSetup{kRate, 1, kBlock});
  set_chord_params(*p->param_set, exciter, load);
  return p;
}

void strike_chord(tolvar::TolvarPlugin& p) {
  for (uint8_t n = 0; n < 16; ++n) p.note_on(static_cast<uint8_t>(36 + 3 * n), 0.8f);
}

void run_chord(benchmark::State& state, int32_t exciter, Load load) {
  auto p = chord_plugin(exciter, load);
  tolvar::BlockCoeffs k = p->begin_block(120.0f);
  strike_chord(*p);
  uint64_t samples = 0;
  float sink = 0.0f;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kBlock; ++i) {
      const tolvar::RenderedSample s = p->render_sample(k);
      sink += s.left;
    }
    samples += kBlock;
    k = p->begin_block(120.0f);
    // A struck chord is played again every 4 s so that it keeps ringing.
    if (samples % (kBlock * 750) == 0) strike_chord(*p);
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}

void BM_ChordAir16x64(benchmark::State& state) { run_chord(state, 6, Load::Plain); }
void BM_ChordImpulse16x64(benchmark::State& state) { run_chord(state, 0, Load::Plain); }
void BM_ChordAir16x64InitEffects(benchmark::State& state) { run_chord(state, 6, Load::InitEffects); }
void BM_ChordMallet16x64FullLoad(benchmark::State& state) { run_chord(state, 1, Load::Full); }

BENCHMARK(BM_ChordAir16x64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChordImpulse16x64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChordAir16x64InitEffects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChordMallet16x64FullLoad)->Unit(benchmark::kMicrosecond);

// The full load through the host layer's process, 256-sample stereo blocks, the chord struck
// again every 4 s.
// fx_runs: the plug-in's effect runs on (as it ships) or off (every sample through the per-sample
// output stage), to show what the runs save in the whole.
void process_full_load(benchmark::State& state, bool fx_runs) {
  auto plugin = std::make_unique<tolvar::TolvarPlugin>();
  plugin->fx_runs = fx_runs;
  set_chord_params(*plugin->param_set, 1, Load::Full);
  host::SilentHostCallbacks callbacks;
  host::Instance instance(std::move(plugin), callbacks);
  instance.activate(host::AudioSetup{kRate, 1, kBlock});
  instance.start_processing();
  std::vector<float> left(kBlock), right(kBlock);
  float* channels[2] = {left.data(), right.data()};
  host::NoteEvent on;
  on.kind = host::NoteEventKind::NoteOn;
  on.value = 0.8f;
  uint64_t samples = 0;
  float sink = 0.0f;
  for (auto _ : state) {
    if (samples % (kBlock * 750) == 0) {
      for (uint8_t n = 0; n < 16; ++n) {
        on.note = static_cast<uint8_t>(36 + 3 * n);
        instance.push_note(0, on);
      }
    }
    instance.process(host::Buffer{channels, 2, kBlock});
    sink += left[kBlock - 1];
    samples += kBlock;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}
void BM_ProcessMallet16x64FullLoad(benchmark::State& state) { process_full_load(state, true); }
void BM_ProcessFullLoadFxRuns(benchmark::State& state) { process_full_load(state, state.range(0) != 0); }
BENCHMARK(BM_ProcessMallet16x64FullLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessFullLoadFxRuns)->Arg(0)->Arg(1)->ArgName("runs")->Unit(benchmark::kMicrosecond);

}  // namespace
