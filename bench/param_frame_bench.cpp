// The parameter frame is built once per output sample for the whole engine (about 100 smoother
// steps, the synced rates and the derived terms). Figures per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "src/engine/param_frame.hpp"
#include "src/params/params.hpp"

namespace {

using tolvar::TolvarParams;

constexpr float kRate = 48000.0f;

struct FrameBench {
  std::unique_ptr<TolvarParams> params = std::make_unique<TolvarParams>();
  tolvar::MidiInputState midi{};
  tolvar::BlockCoeffs block = tolvar::make_block_coeffs(kRate, 0.05f, 120.0f);
  std::vector<host::FloatParam*> floats;

  FrameBench() {
    for (auto& e : params->params_list())
      if (host::FloatParam* f = e.handle.as_float()) floats.push_back(f);
  }
  tolvar::ParamFrame read() { return tolvar::read_param_frame(*params, kRate, 120.0f, midi, 0.0f, 0.0f, block); }
  // Every float parameter starts a 20 ms (or longer) glide.
  void retarget_all(float n) {
    for (host::FloatParam* f : floats) f->set_normalized(n, kRate);
  }
  // Tempo sync on every synced rate, crash and a gliding shift: the frame's exponentials all run.
  void sync_everything() {
    params->lfo1.sync.set_plain(5);
    params->lfo2.sync.set_plain(9);
    params->fx_params.chorus.sync.set_plain(8);
    params->fx_params.flanger.sync.set_plain(3);
    params->fx_params.delay.sync.set_plain(7);
    params->crash.set_plain(0.4f, 0.0f);
    params->shift_time.set_plain(0.5f, 0.0f);
  }
};

void BM_ParamFrameAtRest(benchmark::State& state) {
  FrameBench b;
  for (auto _ : state) {
    tolvar::ParamFrame f = b.read();
    benchmark::DoNotOptimize(f);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParamFrameAtRest);

void BM_ParamFrameSyncedAndCrash(benchmark::State& state) {
  FrameBench b;
  b.sync_everything();
  for (auto _ : state) {
    tolvar::ParamFrame f = b.read();
    benchmark::DoNotOptimize(f);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParamFrameSyncedAndCrash);

void BM_ParamFrameAllGliding(benchmark::State& state) {
  FrameBench b;
  b.sync_everything();
  float n = 0.3f;
  int left = 0;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      n = n == 0.3f ? 0.7f : 0.3f;
      b.retarget_all(n);
      left = 900;  // within the shortest (10 ms) glide's 480 steps most smoothers keep moving
      state.ResumeTiming();
    }
    tolvar::ParamFrame f = b.read();
    benchmark::DoNotOptimize(f);
    --left;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParamFrameAllGliding);

}  // namespace
