// One mode refresh of a ringing 64-mode voice (Bar): what each voice pays every 16 samples, with the
// per-mode passes the CPU runs, with the baseline passes, and with the plain mode-by-mode
// reference. Figures per refresh.
#include <benchmark/benchmark.h>

#include "dravik/src/params/mod_types.hpp"
#include "src/engine/mode_refresh.hpp"

namespace {

constexpr float kRate = 48000.0f;

enum class Refresh { Dispatch, Baseline, Reference };
enum class Settings {
  Coloured,  // spread, pickup, Tone and HF Tilt on: every per-mode power in use
  Plain,     // spread and the loop only, as the full-load chord plays
};

template <Refresh kRefresh, Settings kSettings, bool kVibrato, bool kMovingStrike = false>
void refresh_modes64(benchmark::State& state) {
  tolvar::ParamFrame f;
  f.sample_rate = kRate;
  f.mode_count = 64;
  f.damping = 0.4f;
  f.shape = dravik::enum_index(dravik::ResonatorShape::Bar);
  f.exciter.strike = 0.3f;
  if constexpr (kSettings == Settings::Coloured) {
    f.spread = 0.6f;
    f.pickup = 0.4f;
    f.pickup_mix = 0.5f;
    f.tone = 0.2f;
    f.hf_tilt = 0.1f;
  } else {
    f.spread = 0.8f;
    f.loop_on = true;
  }
  tolvar::Voice v(0);
  v.active = true;
  for (std::size_t k = 0; k < 64; ++k) v.mode_random[k] = static_cast<float>(k) / 64.0f;
  tolvar::ModOffsets offsets{};
  float pitch = 110.0f;
  int step = 0;
  for (auto _ : state) {
    // A strike position moved by the matrix (kMovingStrike) asks for new position weights.
    if constexpr (kMovingStrike)
      offsets[static_cast<std::size_t>(dravik::ModDestination::Strike)] = 0.001f * static_cast<float>(++step % 50);
    // A slow vibrato (kVibrato) keeps every mode retuning; otherwise the pitch holds, and the
    // refresh takes the settings it kept from the last one (the plain reference works them out).
    if constexpr (kVibrato) pitch = pitch > 111.0f ? 110.0f : pitch + 0.01f;
    if constexpr (kRefresh == Refresh::Reference) {
      tolvar::refresh_modes_reference(v, f, pitch, offsets, true, kRate);
    } else if constexpr (kRefresh == Refresh::Baseline) {
      tolvar::refresh_modes_using(dravik::KernelLevel::Baseline, v, f, pitch, offsets, true, kRate);
    } else {
      tolvar::refresh_modes(v, f, pitch, offsets, true, kRate);
    }
    for (std::size_t k = 0; k < 64; k += 3) v.bank.state_re[k] = 0.01f;
  }
  benchmark::DoNotOptimize(v.voice_gain);
  state.SetItemsProcessed(state.iterations());
}

void BM_RefreshModes64(benchmark::State& state) {
  refresh_modes64<Refresh::Dispatch, Settings::Coloured, true>(state);
}
void BM_RefreshModes64Baseline(benchmark::State& state) {
  refresh_modes64<Refresh::Baseline, Settings::Coloured, true>(state);
}
void BM_RefreshModes64Reference(benchmark::State& state) {
  refresh_modes64<Refresh::Reference, Settings::Coloured, true>(state);
}
void BM_RefreshModes64Held(benchmark::State& state) {
  refresh_modes64<Refresh::Dispatch, Settings::Coloured, false>(state);
}
void BM_RefreshModes64HeldBaseline(benchmark::State& state) {
  refresh_modes64<Refresh::Baseline, Settings::Coloured, false>(state);
}
void BM_RefreshModes64HeldReference(benchmark::State& state) {
  refresh_modes64<Refresh::Reference, Settings::Coloured, false>(state);
}
void BM_RefreshModes64Plain(benchmark::State& state) {
  refresh_modes64<Refresh::Dispatch, Settings::Plain, true>(state);
}
void BM_RefreshModes64PlainReference(benchmark::State& state) {
  refresh_modes64<Refresh::Reference, Settings::Plain, true>(state);
}
// The strike position moving every refresh (an LFO on Strike), Bar's beam weights.
void BM_RefreshModes64StrikeMoving(benchmark::State& state) {
  refresh_modes64<Refresh::Dispatch, Settings::Plain, false, true>(state);
}
void BM_RefreshModes64StrikeMovingReference(benchmark::State& state) {
  refresh_modes64<Refresh::Reference, Settings::Plain, false, true>(state);
}
BENCHMARK(BM_RefreshModes64);
BENCHMARK(BM_RefreshModes64Baseline);
BENCHMARK(BM_RefreshModes64Reference);
BENCHMARK(BM_RefreshModes64Held);
BENCHMARK(BM_RefreshModes64HeldBaseline);
BENCHMARK(BM_RefreshModes64HeldReference);
BENCHMARK(BM_RefreshModes64Plain);
BENCHMARK(BM_RefreshModes64PlainReference);
BENCHMARK(BM_RefreshModes64StrikeMoving);
BENCHMARK(BM_RefreshModes64StrikeMovingReference);

}  // namespace
