#include <benchmark/benchmark.h>

#include "bench/bench_ftz.hpp"
#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "src/dsp/fast_math.hpp"
#include "src/dsp/feedback.hpp"

// The feedback loop of one voice for one sample (read and write), in the three shapes it takes:
// a free delay, a pitch-locked delay with its cached compensation, and a free delay through the
// frequency shifter with the high-pass on. The per-sample constants are built once per sample,
// as the render shares them between voices, and counted here with the one voice.
namespace {

using bench_support::FlushToZero;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;

void BM_FeedbackLoopStep(benchmark::State& state) {
  FlushToZero ftz;
  const int shape = static_cast<int>(state.range(0));
  tolvar::LoopFrame fr;
  fr.sample_rate = kRate;
  fr.loop_lp = 6000.0f;
  fr.loop_hp = shape == 2 ? 120.0f : 20.0f;
  fr.loop_drive = 4.0f;
  fr.loop_gain = 0.7f;
  fr.loop_delay = 12.5f;
  fr.loop_ratio = 1.0f;
  fr.shift = shape == 2 ? 35.0f : 0.0f;
  fr.loop_comb = 0.5f;
  fr.loop_locked = shape == 1;
  fr.loop_on = true;
  tolvar::FeedbackPath p;
  p.prepare(4804);
  p.clear(fr.shift);
  std::vector<float> input(kBlock);
  for (int i = 0; i < kBlock; ++i) input[i] = 0.2f * std::sin(6.2831855f * 220.0f * i / kRate);
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < kBlock; ++i) {
      const tolvar::LoopConstants k = tolvar::make_loop_constants(fr);
      const tolvar::LoopRead r = p.read(k, 0.0f, 220.0f, 1.0f, 1.0f);
      p.write(k, input[i] + r.y_loop, r.y_loop, 1.0f);
      sum += r.feed;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.SetLabel(shape == 0 ? "free" : shape == 1 ? "locked" : "shifter+hp");
}
BENCHMARK(BM_FeedbackLoopStep)->ArgName("shape")->Arg(0)->Arg(1)->Arg(2);

// One sample of 16 voices' loops (read and write), free delays of different lengths: each voice
// reading alone, or all of them through read_loops (their filters and drive side by side).
void BM_FeedbackLoops16Voices(benchmark::State& state) {
  FlushToZero ftz;
  const bool lanes = state.range(0) != 0;
  tolvar::LoopFrame fr;
  fr.sample_rate = kRate;
  fr.loop_lp = 6000.0f;
  fr.loop_drive = 4.0f;
  fr.loop_gain = 0.7f;
  fr.loop_delay = 12.5f;
  fr.loop_comb = 0.5f;
  fr.loop_on = true;
  const tolvar::LoopConstants k = tolvar::make_loop_constants(fr);
  constexpr std::size_t kVoices = 16;
  std::vector<tolvar::FeedbackPath> paths(kVoices);
  std::array<tolvar::FeedbackPath*, kVoices> pointers{};
  std::array<tolvar::LoopInputs, kVoices> in{};
  for (std::size_t v = 0; v < kVoices; ++v) {
    paths[v].prepare(4804);
    pointers[v] = &paths[v];
    in[v].frequency = 110.0f + 20.0f * static_cast<float>(v);
    in[v].amount_offset = 0.01f * static_cast<float>(v);
  }
  std::array<tolvar::LoopRead, kVoices> out{};
  float x = 0.1f;
  for (auto _ : state) {
    if (lanes) {
      tolvar::read_loops(k, pointers.data(), in.data(), out.data(), kVoices);
    } else {
      for (std::size_t v = 0; v < kVoices; ++v)
        out[v] = paths[v].read(k, in[v].amount_offset, in[v].frequency, in[v].glide_ratio, in[v].loop_factor);
    }
    float sum = 0.0f;
    for (std::size_t v = 0; v < kVoices; ++v) {
      paths[v].write(k, x + out[v].y_loop, out[v].y_loop, 1.0f);
      sum += out[v].feed;
    }
    x = 0.1f - 1e-3f * sum;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / kRate, benchmark::Counter::kIsRate);
  state.SetLabel(lanes ? "read_loops" : "read per voice");
}
BENCHMARK(BM_FeedbackLoops16Voices)->ArgName("lanes")->Arg(0)->Arg(1);

// The loop's drive curve: the library's tanh against fast_tanh, over a block of inputs from -4 to
// 4 (most below 0.75 in magnitude, as a loop signal is), either independent of each other
// (throughput) or each fed by the previous result (latency, as in the loop's read).
void BM_LoopDriveTanh(benchmark::State& state) {
  const bool fast = state.range(0) != 0;
  const bool chained = state.range(1) != 0;
  std::vector<float> input(kBlock);
  for (int i = 0; i < kBlock; ++i) input[i] = 4.0f * std::sin(0.37f * i) * std::sin(0.37f * i) * std::sin(0.37f * i);
  for (auto _ : state) {
    float carry = 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < kBlock; ++i) {
      const float x = chained ? input[i] + 0.5f * carry : input[i];
      const float y = fast ? tolvar::fast_tanh(x) : std::tanh(x);
      carry = y;
      sum += y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.SetLabel(std::string(fast ? "fast_tanh" : "std::tanh") + (chained ? " chained" : ""));
}
BENCHMARK(BM_LoopDriveTanh)->ArgNames({"fast", "chained"})->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
