#include <benchmark/benchmark.h>

#include "bench/bench_ftz.hpp"
#include <xmmintrin.h>

#include <array>

#include "src/dsp/body_filter.hpp"

// One sample of every voice's body filter, with the per-sample update the voice makes first:
// steady (the cached key returns at once) or gliding (a smoothed parameter moves every sample).
namespace {

// The host runs the engine with flush-to-zero and denormals-are-zero on.
using bench_support::FlushToZero;

constexpr float kSampleRate = 48000.0f;

void BM_BodyFilter16Voices(benchmark::State& state) {
  FlushToZero ftz;
  const bool gliding = state.range(0) != 0;
  std::array<tolvar::BodyFilter, 16> bodies;
  float size = 1.0f;
  float x = 0.1f;
  for (auto _ : state) {
    float sum = 0.0f;
    for (std::size_t v = 0; v < bodies.size(); ++v) {
      bodies[v].update(tolvar::kBodyWood, size, 1.0f, 0.5f, static_cast<uint8_t>(48 + v), kSampleRate);
      sum += bodies[v].process(x);
    }
    x = 0.1f - 1e-3f * sum;
    if (gliding) size = size > 1.5f ? 0.5f : size + 1e-5f;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / kSampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BodyFilter16Voices)->Arg(0)->Arg(1);

}  // namespace
