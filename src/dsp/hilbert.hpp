#pragma once
// The 90-degree phase splitter of the frequency shifter: two chains of second-order allpass
// sections whose outputs, with one sample of delay on chain A, are in quadrature across the band.
#include <array>
#include <cstdint>

namespace tolvar {

struct HilbertPair {
  static constexpr uint32_t kMaxStages = 6;
  using Stages = std::array<float, kMaxStages>;

  enum class Chain : uint8_t { A, B };

  struct ChainState {
    Stages x1{};  // last input
    Stages x2{};  // input before
    Stages y1{};  // last output
    Stages y2{};  // output before
  };

  ChainState state_a;
  ChainState state_b;
  Stages coef_a{0.4794009f, 0.8762185f, 0.9765975f, 0.9974991f, 0.0f, 0.0f};
  Stages coef_b{0.1617585f, 0.7330289f, 0.9453496f, 0.9905992f, 0.0f, 0.0f};
  uint32_t stage_count = 4;
  float delayed_a = 0.0f;  // chain A's output of the previous sample

  // Runs one sample through one chain.
  float process(Chain chain, float x);
  // Zeroes both chains' state and `delayed_a`; keeps coefficients and stage count.
  void reset();
};

// Resets the pair and chooses its coefficients: the built-in 4-stage set up to 50 kHz, above that
// 6 stages designed for the rate.
void design_hilbert(HilbertPair& pair, float sample_rate);

}  // namespace tolvar
