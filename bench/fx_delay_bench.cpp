#include <benchmark/benchmark.h>

#include "bench/fx_bench_signal.hpp"

#include <cmath>
#include <vector>

#include "dravik/src/effects/delay.hpp"

namespace {

using fx_bench::kBlock;
using fx_bench::kRate;
using fx_bench::test_signal;

// One stereo sample per item, by delay type (0 Digital, 1 Ping-Pong, 2 Tape, 3 BBD).
void BM_Delay(benchmark::State& state) {
  dravik::Delay delay(kRate, 2.5f);
  dravik::FxValues v;
  v.delay_type = static_cast<uint8_t>(state.range(0));
  v.delay_time = 0.4f;
  v.delay_fb = 0.6f;
  v.delay_mix = 1.0f;
  v.delay_lcut = 120.0f;
  v.delay_hcut = 8000.0f;
  const auto x = test_signal();
  for (auto _ : state)
    for (float s : x) benchmark::DoNotOptimize(delay.process(s, -s, v));
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Delay)->DenseRange(0, 3)->ArgName("type");

// A time sweep keeps the glide moving, so the BBD recomputes its coefficients every sample.
void BM_DelayBbdGliding(benchmark::State& state) {
  dravik::Delay delay(kRate, 2.5f);
  dravik::FxValues v;
  v.delay_type = 3;
  v.delay_time = 0.1f;
  v.delay_fb = 0.6f;
  const auto x = test_signal();
  bool up = true;
  for (auto _ : state) {
    if (delay.time() <= 0.1f) up = true;
    if (delay.time() >= 2.0f) up = false;
    v.delay_time = up ? 2.0f : 0.1f;
    for (float s : x) benchmark::DoNotOptimize(delay.process(s, -s, v));
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_DelayBbdGliding);

}  // namespace
