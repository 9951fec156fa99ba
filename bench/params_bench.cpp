// Parameter-model work on the audio thread: effect modulation (up to 23 targets per sample), the
// synced delay time (once per parameter frame) and the slot snapshot (once per block).
#include <benchmark/benchmark.h>

#include <memory>

#include "dravik/src/params/fx.hpp"
#include "src/params/params.hpp"

namespace {

void BM_FxModulatedValueAllTargets(benchmark::State& state) {
  const dravik::FxParams fx(dravik::FxValues{}, dravik::kDefaultFxOrder);
  float values[dravik::kFxModTargetCount];
  for (uint8_t t = 0; t < dravik::kFxModTargetCount; ++t) values[t] = fx.mod_target_param(t).value();
  float offset = 0.01f;
  for (auto _ : state) {
    float sum = 0.0f;
    for (uint8_t t = 0; t < dravik::kFxModTargetCount; ++t) sum += dravik::fx_modulated_value(fx, t, values[t], offset);
    benchmark::DoNotOptimize(sum);
    offset = -offset;
  }
  state.SetItemsProcessed(state.iterations() * dravik::kFxModTargetCount);
}
BENCHMARK(BM_FxModulatedValueAllTargets);

void BM_SyncedDelayTime(benchmark::State& state) {
  dravik::FxParams fx(dravik::FxValues{}, dravik::kDefaultFxOrder);
  fx.delay.sync.set_plain(7);
  float bpm = 120.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dravik::synced_delay_time(fx.delay, bpm));
    bpm = bpm == 120.0f ? 121.0f : 120.0f;
  }
}
BENCHMARK(BM_SyncedDelayTime);

void BM_ReadSlotSnapshots(benchmark::State& state) {
  const auto params = std::make_shared<tolvar::TolvarParams>();
  for (auto _ : state) benchmark::DoNotOptimize(tolvar::read_slot_snapshots(*params));
}
BENCHMARK(BM_ReadSlotSnapshots);

}  // namespace
