#include <benchmark/benchmark.h>

#include "bench/fx_bench_signal.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dravik/src/effects/reverb.hpp"

namespace {

using fx_bench::kBlock;
using fx_bench::kRate;
using fx_bench::test_signal;

dravik::FxValues reverb_values(uint8_t type) {
  dravik::FxValues v;
  v.reverb_type = type;
  v.reverb_size = 0.7f;
  v.reverb_damp = 0.4f;
  v.reverb_width = 0.8f;
  v.reverb_mix = 1.0f;
  return v;
}

// One stereo sample per item with one network sounding, by type (0 Room, 1 Hall, 2 Plate).
void BM_Reverb(benchmark::State& state) {
  dravik::Reverb reverb(kRate);
  reverb.set_pre_delay(0.03f);
  const dravik::FxValues v = reverb_values(static_cast<uint8_t>(state.range(0)));
  const auto x = test_signal();
  for (auto _ : state)
    for (float s : x) benchmark::DoNotOptimize(reverb.process(s, -s, v));
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Reverb)->DenseRange(0, 2)->ArgName("type");

// The same through process_block in runs of 64 samples (the chain's runs), by type.
// The test signal (left, its negation right) through process_block in runs of 64 samples.
void render_in_blocks(dravik::Reverb& reverb, const dravik::FxValues& v, const std::vector<float>& x,
                      std::vector<float>& l, std::vector<float>& r) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    l[i] = x[i];
    r[i] = -x[i];
  }
  for (std::size_t i = 0; i < x.size(); i += 64) {
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(64, x.size() - i));
    reverb.process_block(l.data() + i, r.data() + i, n, v);
  }
  benchmark::DoNotOptimize(l.data());
  benchmark::DoNotOptimize(r.data());
}

void BM_ReverbBlock(benchmark::State& state) {
  dravik::Reverb reverb(kRate);
  reverb.set_pre_delay(0.03f);
  const dravik::FxValues v = reverb_values(static_cast<uint8_t>(state.range(0)));
  const auto x = test_signal();
  std::vector<float> l(x.size()), r(x.size());
  for (auto _ : state) {
    render_in_blocks(reverb, v, x, l, r);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ReverbBlock)->DenseRange(0, 2)->ArgName("type");

// The worst case: the type changes every block (5.3 ms, shorter than the 20 ms fades), so all
// three networks run, while the size moves and the coefficients are recomputed every 32 samples.
// kBlocks: through process_block in runs of 64 samples, else sample by sample.
template <bool kBlocks>
void reverb_all_networks_size_moving(benchmark::State& state) {
  dravik::Reverb reverb(kRate);
  dravik::FxValues v = reverb_values(0);
  const auto x = test_signal();
  std::vector<float> l(x.size()), r(x.size());
  bool up = true;
  uint8_t type = 0;
  for (auto _ : state) {
    if (reverb.size >= 0.95f) up = false;
    if (reverb.size <= 0.05f) up = true;
    v.reverb_size = up ? 1.0f : 0.0f;
    type = static_cast<uint8_t>((type + 1) % 3);
    v.reverb_type = type;
    if constexpr (kBlocks) {
      render_in_blocks(reverb, v, x, l, r);
    } else {
      for (float s : x) benchmark::DoNotOptimize(reverb.process(s, -s, v));
    }
  }
  state.counters["active"] = static_cast<double>(reverb.active[0] + reverb.active[1] + reverb.active[2]);
  state.SetItemsProcessed(state.iterations() * kBlock);
}
void BM_ReverbAllNetworksSizeMoving(benchmark::State& state) { reverb_all_networks_size_moving<false>(state); }
BENCHMARK(BM_ReverbAllNetworksSizeMoving);
void BM_ReverbBlockAllNetworksSizeMoving(benchmark::State& state) { reverb_all_networks_size_moving<true>(state); }
BENCHMARK(BM_ReverbBlockAllNetworksSizeMoving);

// The editor's offline render: 48000 samples at 24000 Hz, per render.
void BM_ReverbEchoRender(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dravik::render_reverb_echo(0.6f, 0.5f, 0.8f, 0.02f, 1));
}
BENCHMARK(BM_ReverbEchoRender)->Unit(benchmark::kMillisecond);

}  // namespace
