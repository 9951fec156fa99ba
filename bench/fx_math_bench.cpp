// Cost per value of the effects' own float maths over 64-value rows (the block paths' stretch),
// beside the C library's float functions called value by value on the same arguments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dravik/src/effects/fx_math.hpp"

namespace {

constexpr uint32_t kRow = 64;

// kRow arguments spread over lo .. hi.
std::vector<float> row(float lo, float hi) {
  std::vector<float> x(kRow);
  uint32_t s = 4242;
  for (float& v : x) {
    s = s * 1664525u + 1013904223u;
    v = lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
  }
  return x;
}

template <typename Fn>
void run_rows(benchmark::State& state, float lo, float hi, Fn fn) {
  const std::vector<float> x = row(lo, hi);
  std::vector<float> a(kRow), b(kRow);
  for (auto _ : state) {
    fn(x.data(), a.data(), b.data());
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRow));
}

// The Soft shape's antiderivative at drives that keep it below 8 (where the library was called).
void BM_FxSoftAntiderivativeRows(benchmark::State& state) {
  run_rows(state, -6.0f, 6.0f, [](const float* x, float* y, float*) { dravik::fx_soft_antiderivative_rows(x, y, kRow); });
}
BENCHMARK(BM_FxSoftAntiderivativeRows);

void BM_LibSoftAntiderivative(benchmark::State& state) {
  run_rows(state, -6.0f, 6.0f, [](const float* x, float* y, float*) {
    for (uint32_t j = 0; j < kRow; ++j) {
      const float a = std::fabs(x[j]);
      y[j] = a + std::log1p(std::exp(-2.0f * a));
    }
  });
}
BENCHMARK(BM_LibSoftAntiderivative);

// The level match: the logarithm of the ratio, then the exponential of the gain.
void BM_FxLogExpRows(benchmark::State& state) {
  run_rows(state, 0.02f, 16.0f, [](const float* x, float* y, float* z) {
    dravik::fx_log_rows(x, y, kRow);
    dravik::fx_exp_rows(y, z, kRow);
  });
}
BENCHMARK(BM_FxLogExpRows);

void BM_LibLogExp(benchmark::State& state) {
  run_rows(state, 0.02f, 16.0f, [](const float* x, float* y, float* z) {
    for (uint32_t j = 0; j < kRow; ++j) y[j] = std::log(x[j]);
    for (uint32_t j = 0; j < kRow; ++j) z[j] = std::exp(y[j]);
  });
}
BENCHMARK(BM_LibLogExp);

// The oscillators' sine (flanger, chorus) and the rotors' cosine and sine.
void BM_FxSinRows(benchmark::State& state) {
  run_rows(state, 0.0f, 15.7f, [](const float* x, float* y, float*) { dravik::fx_sin_rows(x, y, kRow); });
}
BENCHMARK(BM_FxSinRows);

void BM_LibSin(benchmark::State& state) {
  run_rows(state, 0.0f, 15.7f, [](const float* x, float* y, float*) {
    for (uint32_t j = 0; j < kRow; ++j) y[j] = std::sin(x[j]);
  });
}
BENCHMARK(BM_LibSin);

void BM_FxSinCosRows(benchmark::State& state) {
  run_rows(state, 0.0f, 6.2831855f,
           [](const float* x, float* s, float* c) { dravik::fx_sin_cos_rows(x, s, c, kRow); });
}
BENCHMARK(BM_FxSinCosRows);

void BM_LibSinCos(benchmark::State& state) {
  run_rows(state, 0.0f, 6.2831855f, [](const float* x, float* s, float* c) {
    for (uint32_t j = 0; j < kRow; ++j) {
      s[j] = std::sin(x[j]);
      c[j] = std::cos(x[j]);
    }
  });
}
BENCHMARK(BM_LibSinCos);

}  // namespace
