#include <benchmark/benchmark.h>

#include "bench/bench_ftz.hpp"
#include <xmmintrin.h>

#include <cmath>
#include <memory>

#include "src/engine/exciter.hpp"
#include "src/engine/voice.hpp"

// One exciter step of one voice, per kind: the contact models' force (the friction and reed kinds
// with their Newton solve) against a moving resonator, and the generators' sample. Mallet and
// Pluck restart every 256 samples so the figure is their active phase, not a finished hit.
namespace {

using bench_support::FlushToZero;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;

void BM_ExciterForce(benchmark::State& state) {
  FlushToZero ftz;
  const auto kind = static_cast<tolvar::ExciterKind>(state.range(0));
  auto v = std::make_unique<tolvar::Voice>(0);
  v->exciter_kind = kind;
  v->active = true;
  v->gate = true;
  v->strike_gain = 0.8f;
  v->contact_mobility = 2.5f;
  v->contact_compliance = 3e-7f;
  v->friction_level = 1.0f;
  v->reed_level = 1.0f;
  const tolvar::ExciterValues values{0.5f, 0.0f, 0.3f, 0.8f, 0.3f, 1.0f, 0.0f};
  // A resonator swinging at 300 Hz under the contact point.
  float wave[kBlock];
  for (int i = 0; i < kBlock; ++i) wave[i] = 0.05f * std::sin(6.2831855f * 300.0f * i / kRate);
  for (auto _ : state) {
    v->contact_pending = kind == tolvar::ExciterKind::Mallet || kind == tolvar::ExciterKind::Pluck;
    float sum = 0.0f;
    for (int i = 0; i < kBlock; ++i) {
      v->contact_velocity = wave[i];
      v->contact_displacement = 1e-4f * wave[(i + 64) % kBlock];
      sum += tolvar::exciter_force(*v, values, 0.8f, kRate);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.SetLabel("items = samples of one voice");
}
BENCHMARK(BM_ExciterForce)
    ->ArgName("kind")
    ->Arg(static_cast<int>(tolvar::ExciterKind::Mallet))
    ->Arg(static_cast<int>(tolvar::ExciterKind::Pluck))
    ->Arg(static_cast<int>(tolvar::ExciterKind::Bow))
    ->Arg(static_cast<int>(tolvar::ExciterKind::Scrape))
    ->Arg(static_cast<int>(tolvar::ExciterKind::Reed));

void BM_ExciterGenerator(benchmark::State& state) {
  FlushToZero ftz;
  const auto kind = static_cast<tolvar::ExciterKind>(state.range(0));
  tolvar::ExciterState s;
  const tolvar::ColourTilt tilt = tolvar::make_colour_tilt(0.3f, 0.16412391f);
  for (auto _ : state) {
    // A fresh burst every block (Air runs for ever).
    tolvar::exciter_setup(s, kind, 0.5f, 0.8f, 0.3f, kRate);
    float sum = 0.0f;
    for (int i = 0; i < kBlock; ++i) sum += tolvar::generator_sample(s, kind, 0.5f, tilt, true);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.SetLabel("items = samples of one voice");
}
BENCHMARK(BM_ExciterGenerator)
    ->ArgName("kind")
    ->Arg(static_cast<int>(tolvar::ExciterKind::Impulse))
    ->Arg(static_cast<int>(tolvar::ExciterKind::Noise))
    ->Arg(static_cast<int>(tolvar::ExciterKind::Air));

}  // namespace
