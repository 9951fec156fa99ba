#include <benchmark/benchmark.h>

#include "bench/bench_ftz.hpp"
#include <xmmintrin.h>

#include <array>
#include <cmath>

#include "src/dsp/modal_bank.hpp"

// The engine's load: 16 voices of 64 modes at 48 kHz. The "x_realtime" counter is how many times
// faster than real time the measured work runs on one core.
namespace {

using tolvar::BankOutput;
using tolvar::ModalBank;
using tolvar::ModeSettings;

constexpr int kVoices = 16;
constexpr float kSampleRate = 48000.0f;
constexpr int kRefreshInterval = 16;

// The host runs the engine with flush-to-zero and denormals-are-zero on.
using bench_support::FlushToZero;

tolvar::ModeSettingsBatch voice_settings(int voice) {
  tolvar::ModeSettingsBatch s;
  const float f0 = 55.0f * std::exp2(voice / 4.0f);
  for (int k = 0; k < 64; ++k) {
    const float f = std::fmin(f0 * (k + 1) * (1.0f + 0.001f * k), 20000.0f);
    s.set(k, {f, 2.0f / (1.0f + 0.05f * k), 1.0f / (k + 1), 0.8f, 0.6f, 0.3f, 0.0f});
  }
  return s;
}

std::array<ModalBank, kVoices>* make_banks() {
  auto* banks = new std::array<ModalBank, kVoices>();
  for (int v = 0; v < kVoices; ++v) {
    ModalBank& b = (*banks)[v];
    b.set_modes(~uint64_t{0}, voice_settings(v), kSampleRate);
    b.mode_count = 64;
    b.step<false>(0.0f, 1.0f);  // ringing, so later sets ramp
  }
  return banks;
}

// kGeneric: the kernel for CPUs without AVX2.
template <bool kContact, bool kGeneric = false>
void BM_ModalBankStep16Voices(benchmark::State& state) {
  FlushToZero ftz;
  auto* banks = make_banks();
  float feed = 0.0f;
  const uint64_t float_mode = tolvar::modal_bank_float_mode();  // as the voices read it, once per block
  for (auto _ : state) {
    float sum = 0.0f;
    for (ModalBank& b : *banks) {
      const BankOutput out = kGeneric ? tolvar::modal_bank_step_generic<kContact>(b, feed, 0.0f)
                                      : b.step<kContact>(feed, 0.0f, float_mode);
      sum += out.left + out.right + out.displacement;
    }
    feed = 1e-3f * sum;  // a loop feed, so the banks keep ringing
    benchmark::DoNotOptimize(sum);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / kSampleRate, benchmark::Counter::kIsRate);
  delete banks;
}
BENCHMARK(BM_ModalBankStep16Voices<false>)->Name("BM_ModalBankStep16Voices/plain");
BENCHMARK(BM_ModalBankStep16Voices<true>)->Name("BM_ModalBankStep16Voices/contact");
BENCHMARK(BM_ModalBankStep16Voices<false, true>)->Name("BM_ModalBankStep16Voices/plain_generic");

// Each voice fed back from its own output 16 samples earlier, as through the feedback loop.
template <bool kContact>
void BM_ModalBankStep16VoicesOwnLoop(benchmark::State& state) {
  FlushToZero ftz;
  auto* banks = make_banks();
  constexpr int kDelay = 16;
  float history[kVoices][kDelay] = {};
  int pos = 0;
  const uint64_t float_mode = tolvar::modal_bank_float_mode();
  for (auto _ : state) {
    for (int v = 0; v < kVoices; ++v) {
      const BankOutput out = (*banks)[v].step<kContact>(1e-3f * history[v][pos], 0.0f, float_mode);
      history[v][pos] = out.left + out.right + out.displacement;
    }
    pos = (pos + 1) % kDelay;
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / kSampleRate, benchmark::Counter::kIsRate);
  delete banks;
}
BENCHMARK(BM_ModalBankStep16VoicesOwnLoop<false>)->Name("BM_ModalBankStep16VoicesOwnLoop/plain");
BENCHMARK(BM_ModalBankStep16VoicesOwnLoop<true>)->Name("BM_ModalBankStep16VoicesOwnLoop/contact");

// Runs of 16 samples (one refresh interval), each voice fed from its own output 16 samples
// earlier, so that a run's input is known when it starts. kRamping: every gain ramps all the time
// (the worst case; a held note's gains ramp after each refresh that moves them).
template <bool kRamping>
void BM_ModalBankStepRun16Voices(benchmark::State& state) {
  FlushToZero ftz;
  auto* banks = make_banks();
  if (kRamping) {
    for (ModalBank& b : *banks) {
      for (std::size_t k = 0; k < ModalBank::kModes; ++k) {
        b.gain_left_step[k] = -1e-9f * b.gain_left[k];
        b.gain_right_step[k] = -1e-9f * b.gain_right[k];
        b.gain_mono_step[k] = -1e-9f * b.gain_mono[k];
      }
      b.settled_gains = 0;
    }
  }
  constexpr uint32_t kRun = kRefreshInterval;
  float feed[kVoices][kRun] = {};
  float left[kRun], right[kRun], mono[kRun];
  const uint64_t float_mode = tolvar::modal_bank_float_mode();
  for (auto _ : state) {
    for (int v = 0; v < kVoices; ++v) {
      (*banks)[v].step_run(feed[v], nullptr, kRun, left, right, mono, float_mode);
      for (uint32_t i = 0; i < kRun; ++i) feed[v][i] = 1e-3f * (left[i] + right[i]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRun);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRun / kSampleRate,
                                                    benchmark::Counter::kIsRate);
  delete banks;
}
BENCHMARK(BM_ModalBankStepRun16Voices<false>)->Name("BM_ModalBankStepRun16Voices/settled");
BENCHMARK(BM_ModalBankStepRun16Voices<true>)->Name("BM_ModalBankStepRun16Voices/ramping");

// The step that reads the floating-point control bits itself, every call.
void BM_ModalBankStep16VoicesReadingFloatMode(benchmark::State& state) {
  FlushToZero ftz;
  auto* banks = make_banks();
  float feed = 0.0f;
  for (auto _ : state) {
    float sum = 0.0f;
    for (ModalBank& b : *banks) sum += b.step<false>(feed, 0.0f).left;
    feed = 1e-3f * sum;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / kSampleRate, benchmark::Counter::kIsRate);
  delete banks;
}
BENCHMARK(BM_ModalBankStep16VoicesReadingFloatMode);

// One refresh of all 64 modes of 16 voices; real time for it is 16 samples. kHeld: a held note,
// the same frequencies and decays every refresh and only the gains moving (as under an
// envelope), so the tuning maths are reused while the ramps and the energy correction still run;
// otherwise every frequency moves (as under vibrato or glide).
template <bool kHeld>
void BM_ModalBankSetModes16Voices(benchmark::State& state) {
  FlushToZero ftz;
  auto* banks = make_banks();
  std::array<tolvar::ModeSettingsBatch, kVoices> settings;
  for (int v = 0; v < kVoices; ++v) settings[v] = voice_settings(v);
  int round = 0;
  for (auto _ : state) {
    const float up = (round++ & 1) ? 1.0001f : 1.0f / 1.0001f;
    for (int v = 0; v < kVoices; ++v) {
      for (float& x : kHeld ? settings[v].gain : settings[v].frequency) x *= up;
      (*banks)[v].set_modes(~uint64_t{0}, settings[v], kSampleRate);
    }
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRefreshInterval / kSampleRate, benchmark::Counter::kIsRate);
  delete banks;
}
BENCHMARK(BM_ModalBankSetModes16Voices<false>)->Name("BM_ModalBankSetModes16Voices");
BENCHMARK(BM_ModalBankSetModes16Voices<true>)->Name("BM_ModalBankSetModes16VoicesHeld");

// The same work through the one-mode call (also the path for CPUs without AVX2).
void BM_ModalBankSetMode16VoicesOneByOne(benchmark::State& state) {
  FlushToZero ftz;
  auto* banks = make_banks();
  std::array<tolvar::ModeSettingsBatch, kVoices> settings;
  for (int v = 0; v < kVoices; ++v) settings[v] = voice_settings(v);
  for (auto _ : state) {
    for (int v = 0; v < kVoices; ++v)
      for (uint64_t k = 0; k < 64; ++k) (*banks)[v].set_mode(k, settings[v].get(k), kSampleRate);
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRefreshInterval / kSampleRate, benchmark::Counter::kIsRate);
  delete banks;
}
BENCHMARK(BM_ModalBankSetMode16VoicesOneByOne);

void BM_ModalBankCascade(benchmark::State& state) {
  FlushToZero ftz;
  auto* banks = make_banks();
  std::array<float, 64> phases{};
  for (int k = 0; k < 64; ++k) phases[k] = k / 64.0f;
  for (auto _ : state) {
    for (ModalBank& b : *banks) b.cascade_energy(64, 1e-6f, phases, kSampleRate);
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRefreshInterval / kSampleRate, benchmark::Counter::kIsRate);
  delete banks;
}
BENCHMARK(BM_ModalBankCascade);

}  // namespace
