#include <benchmark/benchmark.h>

#include "dravik/src/numeric.hpp"

// Float-to-index conversion sits in every table lookup of the engine.
static void BM_SaturatingCast(benchmark::State& state) {
  float x = 0.25f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dravik::saturating_cast<int32_t>(x));
    x += 1.0f;
  }
}
BENCHMARK(BM_SaturatingCast);
