/*
 * Times the chorus and the flanger one stereo sample at a time, feeding each the shared sine block
 * with the right channel negated.
 */
#include <benchmark/benchmark.h>

#include "bench/fx_bench_signal.hpp"

#include <cmath>
#include <vector>

#include "dravik/src/effects/chorus.hpp"

namespace {

using fx_bench::kBlock;
using fx_bench::kRate;
using fx_bench::test_signal;

// One stereo sample per item, by voice count, with drift and tone on.
void BM_Chorus(benchmark::State& state) {
  // Built before the timed loop, so construction is not measured and the effect's state carries
  // over from one block to the next.
  dravik::Chorus chorus(kRate);
  dravik::FxValues v;
  v.chorus_voices = static_cast<uint8_t>(state.range(0));
  v.chorus_drift = 0.5f;
  v.chorus_tone = 6000.0f;
  v.chorus_mix = 1.0f;
  const auto x = test_signal();
  for (auto _ : state)
    for (float s : x) benchmark::DoNotOptimize(chorus.process(s, -s, v));
  // A left and right pair counts as one item, so a pass adds 256, not 512.
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Chorus)->Arg(1)->Arg(2)->Arg(4)->ArgName("voices");

void BM_Flanger(benchmark::State& state) {
  dravik::Flanger flanger(kRate);
  dravik::FxValues v;
  v.flanger_fb = 0.7f;
  v.flanger_mix = 1.0f;
  // Argument 0 gives 20000 and 1 gives 5000; nothing else differs between the two runs.
  v.flanger_damp = state.range(0) ? 5000.0f : 20000.0f;
  const auto x = test_signal();
  for (auto _ : state)
    for (float s : x) benchmark::DoNotOptimize(flanger.process(s, -s, v));
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Flanger)->Arg(0)->Arg(1)->ArgName("damped");

}  // namespace
