#include <benchmark/benchmark.h>

#include "bench/fx_bench_signal.hpp"

#include <cmath>
#include <vector>

#include "dravik/src/effects/rotary.hpp"

namespace {

using fx_bench::kBlock;
using fx_bench::kRate;
using fx_bench::test_signal;

// One stereo sample per item, by speed (0 Stop, 1 Slow, 2 Fast).
void BM_Rotary(benchmark::State& state) {
  dravik::Rotary rotary(kRate);
  dravik::FxValues v;
  v.rotary_speed = static_cast<uint8_t>(state.range(0));
  v.rotary_mix = 1.0f;
  const auto x = test_signal();
  for (auto _ : state)
    for (float s : x) benchmark::DoNotOptimize(rotary.process(s, -s, v));
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Rotary)->DenseRange(0, 2)->ArgName("speed");

// The same through process_block, the whole 256-sample block at once (cut into stretches of 64).
void BM_RotaryBlock(benchmark::State& state) {
  dravik::Rotary rotary(kRate);
  dravik::FxValues v;
  v.rotary_speed = static_cast<uint8_t>(state.range(0));
  v.rotary_mix = 1.0f;
  const auto x = test_signal();
  std::vector<float> neg(x.size()), yl(x.size()), yr(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) neg[i] = -x[i];
  for (auto _ : state) {
    rotary.process_block(x.data(), neg.data(), yl.data(), yr.data(), static_cast<uint32_t>(x.size()), v);
    benchmark::DoNotOptimize(yl.data());
    benchmark::DoNotOptimize(yr.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_RotaryBlock)->DenseRange(0, 2)->ArgName("speed");

// Distance and spread changing every sample (as while their smoothers glide), so the microphone
// positions are recomputed each time.
void BM_RotaryMicsMoving(benchmark::State& state) {
  dravik::Rotary rotary(kRate);
  dravik::FxValues v;
  v.rotary_speed = 2;
  v.rotary_mix = 1.0f;
  const auto x = test_signal();
  float t = 0.0f;
  for (auto _ : state) {
    for (float s : x) {
      t += 1e-4f;
      v.rotary_dist = 1.0f + 0.5f * std::sin(t);
      v.rotary_spread = 90.0f + 60.0f * std::sin(0.7f * t);
      benchmark::DoNotOptimize(rotary.process(s, -s, v));
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_RotaryMicsMoving);

}  // namespace
