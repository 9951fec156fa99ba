#include <benchmark/benchmark.h>

#include "bench/bench_ftz.hpp"
#include <xmmintrin.h>

#include <array>

#include "src/dsp/hilbert.hpp"

// One sample of every voice's frequency shifter: the same input through both chains. The
// "x_realtime" counter is how many times faster than real time 16 voices run at the given rate.
namespace {

// The host runs the engine with flush-to-zero and denormals-are-zero on.
using bench_support::FlushToZero;

void BM_HilbertPair16Voices(benchmark::State& state) {
  FlushToZero ftz;
  const float sr = static_cast<float>(state.range(0));
  std::array<tolvar::HilbertPair, 16> pairs;
  for (auto& p : pairs) tolvar::design_hilbert(p, sr);
  float x = 0.5f;
  for (auto _ : state) {
    float sum = 0.0f;
    for (auto& p : pairs) {
      const float a = p.process(tolvar::HilbertPair::Chain::A, x);
      const float b = p.process(tolvar::HilbertPair::Chain::B, x);
      sum += p.delayed_a * b;
      p.delayed_a = a;
    }
    x = 0.5f - 1e-3f * sum;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / sr, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HilbertPair16Voices)->Arg(48000)->Arg(96000);

}  // namespace
