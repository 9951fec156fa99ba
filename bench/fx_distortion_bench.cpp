#include <benchmark/benchmark.h>

#include "bench/fx_bench_signal.hpp"

#include <cmath>
#include <vector>

#include "dravik/src/effects/distortion.hpp"

namespace {

using fx_bench::kBlock;
using fx_bench::kRate;
using fx_bench::test_signal;

// Drive 6, tone 0.7, full mix, presence 4 dB, keep 0.5 at the given shape.
dravik::DistValues bench_values(uint8_t shape) {
  dravik::DistValues p;
  p.drive = 6.0f;
  p.tone = 0.7f;
  p.mix = 1.0f;
  p.presence = 4.0f;
  p.keep = 0.5f;
  p.shape = shape;
  return p;
}

// The test signal (left, its negation right) through process_pair_block, the whole block at once.
void run_pair_blocks(benchmark::State& state, const dravik::DistValues& p) {
  dravik::DistChannel left, right;
  const auto x = test_signal();
  std::vector<float> neg(x.size()), yl(x.size()), yr(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) neg[i] = -x[i];
  for (auto _ : state) {
    dravik::DistChannel::process_pair_block(left, right, x.data(), neg.data(), yl.data(), yr.data(),
                                            static_cast<uint32_t>(x.size()), p, kRate);
    benchmark::DoNotOptimize(yl.data());
    benchmark::DoNotOptimize(yr.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// One stereo sample per item: both channels of the distortion at the given shape.
void BM_Distortion(benchmark::State& state) {
  dravik::DistChannel left, right;
  const dravik::DistValues p = bench_values(static_cast<uint8_t>(state.range(0)));
  const auto x = test_signal();
  for (auto _ : state) {
    for (float v : x) {
      benchmark::DoNotOptimize(left.process(v, p, kRate));
      benchmark::DoNotOptimize(right.process(-v, p, kRate));
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Distortion)->Arg(0)->Arg(1)->Arg(2)->ArgName("shape");

// The same through process_pair_block, the whole 256-sample block at once (cut into stretches of 64).
void BM_DistortionBlock(benchmark::State& state) {
  run_pair_blocks(state, bench_values(static_cast<uint8_t>(state.range(0))));
}
BENCHMARK(BM_DistortionBlock)->Arg(0)->Arg(1)->Arg(2)->ArgName("shape");

// Soft through process_pair_block at the given drive: a high drive takes the shaper well past the
// knee, where its antiderivative is the argument's magnitude.
void BM_DistortionBlockSoftDrive(benchmark::State& state) {
  dravik::DistValues p;
  p.drive = static_cast<float>(state.range(0));
  p.tone = 0.7f;
  p.mix = 1.0f;
  p.keep = 0.5f;
  p.shape = 0;
  run_pair_blocks(state, p);
}
BENCHMARK(BM_DistortionBlockSoftDrive)->Arg(6)->Arg(20)->ArgName("drive");

// A shape change keeps two shapes running for 10 ms; measured here continuously.
void BM_DistortionShapeCrossfade(benchmark::State& state) {
  dravik::DistChannel left, right;
  dravik::DistValues p;
  p.drive = 6.0f;
  p.mix = 1.0f;
  const auto x = test_signal();
  int n = 0;
  for (auto _ : state) {
    for (float v : x) {
      // Switch every 240 samples so the 480-sample crossfade is always running.
      if (++n % 240 == 0) p.shape = static_cast<uint8_t>((p.shape + 1) % 3);
      benchmark::DoNotOptimize(left.process(v, p, kRate));
      benchmark::DoNotOptimize(right.process(-v, p, kRate));
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_DistortionShapeCrossfade);

}  // namespace
