#include <benchmark/benchmark.h>

#include "bench/bench_ftz.hpp"
#include <xmmintrin.h>

#include <array>

#include "src/dsp/body_filter.hpp"

// One sample of every voice's body filter, with the per-sample update each voice makes first:
// steady (the cached key returns at once) or gliding (a smoothed parameter moves every sample). The
// voices' inputs are gathered into the lanes, the lanes stepped in one pass at this CPU's level and
// the outputs read back, as render_voices does.
namespace {

// The host runs the engine with flush-to-zero and denormals-are-zero on.
using bench_support::FlushToZero;

constexpr float kSampleRate = 48000.0f;

void BM_BodyFilter16Voices(benchmark::State& state) {
  FlushToZero ftz;
  const bool gliding = state.range(0) != 0;
  const int level = tolvar::body_lanes_cpu_level();
  std::array<tolvar::BodyFilter, tolvar::BodyLanes::kVoices> bodies;
  tolvar::BodyLanes lanes;
  alignas(64) tolvar::BodyLanes::Row in{};
  alignas(64) tolvar::BodyLanes::Row out{};
  alignas(64) tolvar::BodyLanes::Mask step{};
  step.fill(-1);
  float size = 1.0f;
  float x = 0.1f;
  for (auto _ : state) {
    for (std::size_t v = 0; v < bodies.size(); ++v) {
      bodies[v].update(lanes, v, tolvar::kBodyWood, size, 1.0f, 0.5f, static_cast<uint8_t>(48 + v), kSampleRate);
      in[v] = x;
    }
    tolvar::step_body_lanes(lanes, in, step, out, level);
    float sum = 0.0f;
    for (const float y : out) sum += y;
    x = 0.1f - 1e-3f * sum;
    if (gliding) size = size > 1.5f ? 0.5f : size + 1e-5f;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / kSampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BodyFilter16Voices)->Arg(0)->Arg(1);

}  // namespace
