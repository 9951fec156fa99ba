// The whole per-sample render of the plug-in object: a held chord on all 16 voices with 64 modes
// each at 48 kHz (frame, voice modulation, generators, refresh every 16 samples, bank, output
// stage). Figures per output sample; "x_realtime" is how many seconds of audio one second renders.
#include <benchmark/benchmark.h>

#include <memory>

#include "src/engine/mode_refresh.hpp"
#include "src/lib/plugin.hpp"

namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 256;

std::unique_ptr<tolvar::TolvarPlugin> chord_plugin(int32_t exciter, bool effects) {
  auto p = std::make_unique<tolvar::TolvarPlugin>();
  p->initialize(host::AudioSetup{kRate, 1, kBlock});
  tolvar::TolvarParams& params = *p->param_set;
  params.exciter.set_plain(exciter);
  params.mode_count.set_plain(64);
  params.spread.set_plain(0.8f, 0.0f);
  if (!effects)
    for (int k = 0; k < 8; ++k) params.fx_params.on(static_cast<dravik::FxKind>(k)).set_plain(false);
  return p;
}

void strike_chord(tolvar::TolvarPlugin& p) {
  for (uint8_t n = 0; n < 16; ++n) p.note_on(static_cast<uint8_t>(36 + 3 * n), 0.8f);
}

void run_chord(benchmark::State& state, int32_t exciter, bool effects) {
  auto p = chord_plugin(exciter, effects);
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

// Exciter parameter indices: Impulse 0, Air 6.
void BM_ChordAir16x64(benchmark::State& state) { run_chord(state, 6, false); }
void BM_ChordImpulse16x64(benchmark::State& state) { run_chord(state, 0, false); }
void BM_ChordAir16x64InitEffects(benchmark::State& state) { run_chord(state, 6, true); }

BENCHMARK(BM_ChordAir16x64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChordImpulse16x64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChordAir16x64InitEffects)->Unit(benchmark::kMicrosecond);

// One mode refresh of a ringing 64-mode voice (Bar, spread and pickup on, tone and tilt set):
// what each voice pays every 16 samples.
void BM_RefreshModes64(benchmark::State& state) {
  tolvar::ParamFrame f;
  f.sample_rate = kRate;
  f.mode_count = 64;
  f.damping = 0.4f;
  f.shape = tolvar::kShapeBar;
  f.exciter.strike = 0.3f;
  f.spread = 0.6f;
  f.pickup = 0.4f;
  f.pickup_mix = 0.5f;
  f.tone = 0.2f;
  f.hf_tilt = 0.1f;
  tolvar::Voice v(0);
  v.active = true;
  for (std::size_t k = 0; k < 64; ++k) v.mode_random[k] = static_cast<float>(k) / 64.0f;
  const tolvar::ModOffsets offsets{};
  float pitch = 110.0f;
  for (auto _ : state) {
    // A slow vibrato keeps every mode retuning.
    pitch = pitch > 111.0f ? 110.0f : pitch + 0.01f;
    tolvar::refresh_modes(v, f, pitch, offsets, true, kRate);
    for (std::size_t k = 0; k < 64; k += 3) v.bank.state_re[k] = 0.01f;
  }
  benchmark::DoNotOptimize(v.voice_gain);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RefreshModes64);

}  // namespace
