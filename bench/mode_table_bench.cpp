#include <benchmark/benchmark.h>

#include "src/dsp/mode_table.hpp"

// The plug-in rebuilds its table once per block and a voice rebuilds its own when shape or Form
// move; the weights are recomputed for 64 modes when a position moves.
namespace {

void BM_BuildModeTable(benchmark::State& state) {
  const auto shape = static_cast<uint8_t>(state.range(0));
  float form = 0.25f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tolvar::build_mode_table(shape, form));
    form = form > 0.9f ? 0.1f : form + 0.01f;
  }
}
BENCHMARK(BM_BuildModeTable)->DenseRange(0, 9);

void BM_ModeShapeWeights64(benchmark::State& state) {
  const auto shape = static_cast<uint8_t>(state.range(0));
  const tolvar::ModeTable table = tolvar::build_mode_table(shape, 0.3f);
  const tolvar::PositionFamily family = tolvar::position_family(shape, 0.3f);
  tolvar::membrane_shapes();
  float position = 0.1f;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const tolvar::ModeEntry& e : table) sum += tolvar::mode_shape_weight(family, e.index_a, e.index_b, position);
    benchmark::DoNotOptimize(sum);
    position = position > 0.9f ? 0.1f : position + 0.013f;
  }
}
BENCHMARK(BM_ModeShapeWeights64)->DenseRange(0, 9);

}  // namespace
