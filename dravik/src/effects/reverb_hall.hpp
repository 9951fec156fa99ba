#pragma once
// The hall network: an eight-line feedback delay network with Hadamard mixing and modulated line
// lengths, fed through four diffusers per channel.
#include <array>
#include <cstddef>
#include <cstdint>

#include "dravik/src/effects/reverb_parts.hpp"

namespace dravik {

struct HallReverb {
  static constexpr std::array<std::size_t, 8> kLineLength{1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
  static constexpr std::array<double, 8> kModRate{0.31, 0.37, 0.43, 0.53, 0.59, 0.67, 0.71, 0.79};
  static constexpr std::array<std::size_t, 4> kDiffuserLeft{210, 159, 562, 410};
  static constexpr std::array<std::size_t, 4> kDiffuserRight{233, 173, 541, 389};
  static constexpr float kDiffuserCoef = 0.6f;

  std::array<LoopRing, 8> lines;
  std::array<Diffuser, 4> diffusers_l;
  std::array<Diffuser, 4> diffusers_r;
  std::array<std::size_t, 8> line_len{};
  std::array<float, 8> damp_state{};
  std::array<LoopCoeffs, 8> coeffs{};
  std::array<QuadOsc, 8> osc;
  float depth = 0.0f;  // modulation depth in samples (0.25 ms)
  float out_gain = 0.0f;

  explicit HallReverb(float rate);
  StereoOut process(float xl, float xr);
  // n samples: the outputs of n calls of process; the diffusers and the lines' reads of a stretch are
  // taken as runs wherever the stretch is shorter than what they reach back.
  void process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n);
  void clear();
};

}  // namespace dravik
