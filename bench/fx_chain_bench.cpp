// Cost per sample of the effect chain's slot walk (per sample and over runs), of the filter and
// equaliser inside it, of the delay line reads every time-based effect uses, and of the plug-in's
// full load with and without effect runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>


#include "dravik/src/effects/chain.hpp"
#include "dravik/src/effects/delay_line.hpp"
#include "dravik/src/effects/eq.hpp"
#include "dravik/src/effects/filter.hpp"
#include "tests/common/noise.hpp"

namespace {

using dravik::FxChain;
using dravik::FxKind;
using dravik::FxValues;

constexpr std::size_t kBlock = 1024;

std::vector<float> noise_block() { return test_support::noise(kBlock, 22222); }

// Filter and EQ on with all five bands in use; the other six effects are switched off.
FxValues filter_eq_values() {
  FxValues v;
  v.filter_mix = 1.0f;
  v.filter_cutoff = 1500.0f;
  v.filter_res = 0.4f;
  v.eq_lcut = 60.0f;
  v.eq_lgain = 3.0f;
  v.eq_mgain = -4.0f;
  v.eq_hgain = 2.0f;
  v.eq_hcut = 15000.0f;
  v.eq_mix = 1.0f;
  return v;
}

void run_chain(benchmark::State& state, const std::array<bool, dravik::kFxCount>& on, const FxValues& v) {
  FxChain chain(48000.0f);
  chain.set_enabled(on, chain.order);
  const std::vector<float> in = noise_block();
  for (std::size_t i = 0; i < 4800; ++i) chain.process_sample(in[i % kBlock], in[i % kBlock], v);
  for (auto _ : state) {
    float acc = 0.0f;
    for (std::size_t i = 0; i < kBlock; ++i) {
      const auto [l, r] = chain.process_sample(in[i], -in[i], v);
      acc += l + r;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock));
  // Seconds of 48 kHz audio the chain renders per second of one core.
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock) / 48000.0,
                                                    benchmark::Counter::kIsRate);
}

void BM_FxChainFilterEq(benchmark::State& state) {
  std::array<bool, dravik::kFxCount> on{};
  on[dravik::fx_index(FxKind::Filter)] = true;
  on[dravik::fx_index(FxKind::Eq)] = true;
  run_chain(state, on, filter_eq_values());
}
BENCHMARK(BM_FxChainFilterEq);

// Every effect switched off: the walk's per-slot tests alone.
void BM_FxChainAllOff(benchmark::State& state) { run_chain(state, {}, filter_eq_values()); }
BENCHMARK(BM_FxChainAllOff);

void BM_FxChainAllOn(benchmark::State& state) {
  FxValues v = filter_eq_values();
  v.dist_mix = v.chorus_mix = v.flanger_mix = v.delay_mix = v.reverb_mix = v.rotary_mix = 0.5f;
  v.dist_drive = 4.0f;
  std::array<bool, dravik::kFxCount> on;
  on.fill(true);
  run_chain(state, on, v);
}
BENCHMARK(BM_FxChainAllOn);

// The same eight effects through process_block, in runs of state.range(0) samples (the plug-in's
// process hands the chain runs of up to 64).
void BM_FxChainAllOnBlock(benchmark::State& state) {
  FxValues v = filter_eq_values();
  v.dist_mix = v.chorus_mix = v.flanger_mix = v.delay_mix = v.reverb_mix = v.rotary_mix = 0.5f;
  v.dist_drive = 4.0f;
  std::array<bool, dravik::kFxCount> on;
  on.fill(true);
  FxChain chain(48000.0f);
  chain.set_enabled(on, chain.order);
  const std::vector<float> in = noise_block();
  for (std::size_t i = 0; i < 4800; ++i) chain.process_sample(in[i % kBlock], in[i % kBlock], v);
  const auto run = static_cast<uint32_t>(state.range(0));
  std::vector<float> l(kBlock), r(kBlock);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kBlock; ++i) {
      l[i] = in[i];
      r[i] = -in[i];
    }
    for (uint32_t i = 0; i < kBlock; i += run) chain.process_block(&l[i], &r[i], std::min<uint32_t>(run, kBlock - i), v);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock));
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations() * kBlock) / 48000.0,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FxChainAllOnBlock)->Arg(16)->Arg(64)->ArgName("run");

void BM_SvfProcess(benchmark::State& state) {
  dravik::Svf svf;
  const std::vector<float> in = noise_block();
  for (auto _ : state) {
    float acc = 0.0f;
    for (float x : in) acc += svf.process(x, 1500.0f, 0.4f, 48000.0f);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_SvfProcess);

// A cutoff that moves every sample recomputes the tangent each time.
void BM_SvfProcessSweep(benchmark::State& state) {
  dravik::Svf svf;
  const std::vector<float> in = noise_block();
  for (auto _ : state) {
    float acc = 0.0f;
    for (std::size_t i = 0; i < kBlock; ++i) acc += svf.process(in[i], 500.0f + static_cast<float>(i), 0.4f, 48000.0f);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_SvfProcessSweep);

void BM_EqProcessFiveBands(benchmark::State& state) {
  dravik::Eq eq(48000.0f);
  const FxValues v = filter_eq_values();
  const std::vector<float> in = noise_block();
  for (auto _ : state) {
    float acc = 0.0f;
    for (float x : in) {
      const auto [l, r] = eq.process(x, x, v);
      acc += l + r;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_EqProcessFiveBands);

// A gain moving every sample replans and redesigns one band per sample (a knob being turned).
void BM_EqProcessMovingGain(benchmark::State& state) {
  dravik::Eq eq(48000.0f);
  FxValues v = filter_eq_values();
  const std::vector<float> in = noise_block();
  for (auto _ : state) {
    float acc = 0.0f;
    for (std::size_t i = 0; i < kBlock; ++i) {
      v.eq_mgain = -6.0f + 0.01f * static_cast<float>(i);
      const auto [l, r] = eq.process(in[i], in[i], v);
      acc += l + r;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_EqProcessMovingGain);

void BM_DelayLinePushReadCubic(benchmark::State& state) {
  dravik::DelayLine line(4096);
  const std::vector<float> in = noise_block();
  float d = 100.25f;
  for (auto _ : state) {
    float acc = 0.0f;
    for (float x : in) {
      line.push(x);
      acc += line.read_cubic(d);
      d = d < 3000.0f ? d + 0.37f : 100.25f;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_DelayLinePushReadCubic);

void BM_EqCurveDb(benchmark::State& state) {
  const dravik::EqSettings s = dravik::eq_settings(filter_eq_values());
  float f = 20.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dravik::eq_curve_db(s, f, 48000.0f));
    f = f < 20000.0f ? f * 1.01f : 20.0f;
  }
}
BENCHMARK(BM_EqCurveDb);

}  // namespace
