// The engine steps about 120 parameter smoothers once per sample. Figures per sample (120 steps).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/param_builders.hpp"
#include "host/smoother.hpp"

namespace {

constexpr int kSmoothers = 120;
constexpr float kRate = 48000.0f;

// Each smoother is its own heap object starting at 1.0, so a pass over them follows one pointer
// per step.
std::vector<std::unique_ptr<host::Smoother>> make_smoothers(host::SmoothStyle style) {
  std::vector<std::unique_ptr<host::Smoother>> s;
  for (int i = 0; i < kSmoothers; ++i) s.push_back(std::make_unique<host::Smoother>(style, 1.0f));
  return s;
}

// Nothing is retargeted here, so every step is taken by a smoother that still holds its starting
// value.
void BM_SmootherStepAtRest(benchmark::State& state) {
  auto smoothers = make_smoothers(host::SmoothStyle::linear(20));
  for (auto _ : state) {
    float sum = 0.0f;
    for (auto& s : smoothers) sum += s->next();
    benchmark::DoNotOptimize(sum);
  }
  // Items are single smoother steps, while one iteration is a whole sample of 120 steps.
  state.SetItemsProcessed(state.iterations() * kSmoothers);
}
BENCHMARK(BM_SmootherStepAtRest);

void run_gliding(benchmark::State& state, host::SmoothStyle style) {
  auto smoothers = make_smoothers(style);
  // The count uses the same style and rate as the retargets below, so left reaches zero just as
  // the glides end.
  const int32_t steps = host::smoother_step_count(style, kRate);
  float target = 2.0f;
  int32_t left = 0;
  for (auto _ : state) {
    if (left == 0) {
      // Retarget every glide's end so every step takes the moving path.
      state.PauseTiming();
      // The first retarget goes from 1.0 to 0.5, and later ones alternate between 2.0 and 0.5. The
      // target thus differs from the value just reached, and it stays above zero, which a
      // logarithmic glide needs.
      target = target == 2.0f ? 0.5f : 2.0f;
      for (auto& s : smoothers) s->retarget(target, kRate);
      left = steps;
      state.ResumeTiming();
    }
    float sum = 0.0f;
    for (auto& s : smoothers) sum += s->next();
    benchmark::DoNotOptimize(sum);
    --left;
  }
  state.SetItemsProcessed(state.iterations() * kSmoothers);
}

void BM_SmootherStepLinearGliding(benchmark::State& state) {
  run_gliding(state, host::SmoothStyle::linear(200));
}
BENCHMARK(BM_SmootherStepLinearGliding);

void BM_SmootherStepLogarithmicGliding(benchmark::State& state) {
  run_gliding(state, host::SmoothStyle::logarithmic(200));
}
BENCHMARK(BM_SmootherStepLogarithmicGliding);

// Host automation path: one normalised value set with smoother retarget.
void BM_FloatParamSetNormalized(benchmark::State& state) {
  host::FloatParam p{host::param_with_smoother(
      host::float_param_new("Cutoff", 1000.0f, host::FloatParamRange::skewed(20, 20000, 0.25f)),
      host::SmoothStyle::linear(20))};
  float n = 0.0f;
  for (auto _ : state) {
    // The value climbs by 0.001 and wraps to 0 once past 0.99, so it stays within 0 to 1 and each
    // call sets a value different from the last.
    n = n > 0.99f ? 0.0f : n + 0.001f;
    p.set_normalized(n, kRate);
    benchmark::DoNotOptimize(p.value());
  }
}
BENCHMARK(BM_FloatParamSetNormalized);

}  // namespace
