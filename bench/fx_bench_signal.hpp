#pragma once
// The input every effect benchmark feeds: one block of a steady 0.7 sine at 48 kHz.
#include <cmath>
#include <cstddef>
#include <vector>

namespace fx_bench {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;

inline std::vector<float> test_signal() {
  std::vector<float> x(kBlock);
  for (int i = 0; i < kBlock; ++i) x[static_cast<std::size_t>(i)] = 0.7f * std::sin(0.05f * static_cast<float>(i));
  return x;
}

}  // namespace fx_bench
