// Cost per sample of the block methods of the delay, reverb, chorus, flanger, equaliser and
// filter: 64-sample blocks with unchanged values, as the chain hands them over.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/fx_bench_signal.hpp"
#include "dravik/src/effects/chorus.hpp"
#include "dravik/src/effects/delay.hpp"
#include "dravik/src/effects/eq.hpp"
#include "dravik/src/effects/filter.hpp"
#include "dravik/src/effects/reverb.hpp"

namespace {

using fx_bench::kBlock;
using fx_bench::kRate;
using fx_bench::test_signal;
using dravik::FxValues;

constexpr uint32_t kRun = 64;

// Runs `effect.process_block` over the test signal in runs of kRun samples.
template <typename Effect>
void run_blocks(benchmark::State& state, Effect& effect, const FxValues& v) {
  const auto x = test_signal();
  std::vector<float> l(kBlock), r(kBlock);
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) {
      l[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)];
      r[static_cast<std::size_t>(i)] = -x[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < kBlock; i += static_cast<int>(kRun)) effect.process_block(&l[i], &r[i], kRun, v);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// By delay type (0 Digital, 1 Ping-Pong, 2 Tape, 3 BBD), the values of BM_Delay.
void BM_DelayBlock(benchmark::State& state) {
  dravik::Delay delay(kRate, 2.5f);
  FxValues v;
  v.delay_type = static_cast<uint8_t>(state.range(0));
  v.delay_time = 0.4f;
  v.delay_fb = 0.6f;
  v.delay_mix = 1.0f;
  v.delay_lcut = 120.0f;
  v.delay_hcut = 8000.0f;
  run_blocks(state, delay, v);
}
BENCHMARK(BM_DelayBlock)->DenseRange(0, 3)->ArgName("type");

// By voice count, with drift and tone on: the values of BM_Chorus.
void BM_ChorusBlock(benchmark::State& state) {
  dravik::Chorus chorus(kRate);
  FxValues v;
  v.chorus_voices = static_cast<uint8_t>(state.range(0));
  v.chorus_drift = 0.5f;
  v.chorus_tone = 6000.0f;
  v.chorus_mix = 1.0f;
  run_blocks(state, chorus, v);
}
BENCHMARK(BM_ChorusBlock)->Arg(1)->Arg(2)->Arg(4)->ArgName("voices");

void BM_FlangerBlock(benchmark::State& state) {
  dravik::Flanger flanger(kRate);
  FxValues v;
  v.flanger_fb = 0.7f;
  v.flanger_mix = 1.0f;
  v.flanger_damp = state.range(0) ? 5000.0f : 20000.0f;
  run_blocks(state, flanger, v);
}
BENCHMARK(BM_FlangerBlock)->Arg(0)->Arg(1)->ArgName("damped");

// All five bands in use: the values of BM_EqProcessFiveBands.
void BM_EqBlockFiveBands(benchmark::State& state) {
  dravik::Eq eq(kRate);
  FxValues v;
  v.eq_lcut = 60.0f;
  v.eq_lgain = 3.0f;
  v.eq_mgain = -4.0f;
  v.eq_hgain = 2.0f;
  v.eq_hcut = 15000.0f;
  v.eq_mix = 1.0f;
  run_blocks(state, eq, v);
}
BENCHMARK(BM_EqBlockFiveBands);

// Both channels of the filter, low-pass at 1500 Hz: the values of BM_SvfProcess.
void BM_SvfBlock(benchmark::State& state) {
  struct Pair {
    dravik::Svf l, r;
    void process_block(float* x, float* y, uint32_t n, const FxValues&) {
      l.process_block(x, n, 1500.0f, 0.4f, kRate);
      r.process_block(y, n, 1500.0f, 0.4f, kRate);
    }
  } pair;
  run_blocks(state, pair, FxValues{});
}
BENCHMARK(BM_SvfBlock);

}  // namespace
