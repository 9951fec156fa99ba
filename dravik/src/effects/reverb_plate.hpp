#pragma once
// The plate network: a figure-eight tank of two TankStage halves with modulated allpasses, four
// input diffusers and fourteen output taps.
#include <array>
#include <cstddef>
#include <cstdint>

#include "dravik/src/effects/reverb_parts.hpp"

namespace dravik {

// One half of the plate's figure-eight tank.
struct TankStage {
  LoopRing mod_ap;
  std::size_t mod_ap_len = 2;
  float mod_ap_coef = -0.7f;
  LoopRing delay_a;
  std::size_t delay_a_len = 2;
  LoopRing decay_ap;
  std::size_t decay_ap_len = 2;
  float decay_ap_coef = 0.5f;
  LoopRing delay_b;
  std::size_t delay_b_len = 2;
  float damp_state = 0.0f;
  float out = 0.0f;

  TankStage() = default;
  // lengths: L0..L3 at the plate's reference rate; mod_room: extra samples for the modulation.
  TankStage(const std::array<std::size_t, 4>& lengths, float rate, std::size_t mod_room);
  void process(float u, float m, float g, float b, float r);
  void clear();
};

struct PlateTap {
  uint8_t source = 5;  // 0..2 tank 1 delay_a, decay_ap, delay_b; 3..5 the same of tank 2
  std::size_t age = 0;
  float gain = 1.0f;
};

struct PlateReverb {
  static constexpr std::array<std::size_t, 4> kDiffuserDelay{142, 107, 379, 277};
  static constexpr std::array<float, 4> kDiffuserCoef{0.75f, 0.75f, 0.625f, 0.625f};
  static constexpr std::array<std::size_t, 4> kTank1{672, 4453, 1800, 3720};
  static constexpr std::array<std::size_t, 4> kTank2{908, 4217, 2656, 3163};
  // (source, age at the reference rate, gain); taps 0..6 feed the left output, 7..13 the right.
  static constexpr std::array<PlateTap, 14> kTaps{{
      {3, 266, 1.0f},   {3, 2974, 1.0f}, {4, 1913, -1.0f}, {5, 1996, 1.0f}, {0, 1990, -1.0f},
      {1, 187, -1.0f},  {2, 1066, -1.0f}, {0, 353, 1.0f},  {0, 3627, 1.0f}, {1, 1228, -1.0f},
      {2, 2673, 1.0f},  {3, 2111, -1.0f}, {4, 335, -1.0f}, {5, 121, -1.0f},
  }};

  std::array<Diffuser, 4> diffusers;
  std::array<TankStage, 2> tank;
  std::array<PlateTap, 14> taps{};
  float decay = 0.0f;
  float bright = 0.0f;
  float pole = 0.0f;
  float cross_gain = 0.0f;
  QuadOsc osc;
  float depth = 0.0f;  // modulation excursion in samples
  float out_gain = 0.0f;

  explicit PlateReverb(float rate);
  StereoOut process(float xl, float xr);
  // n samples: the outputs of n calls of process; every line's reads of a stretch (taps, tank
  // stages, diffusers) are taken before its pushes wherever the stretch is short enough.
  void process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n);
  void clear();
  const LoopRing& tap_line(uint8_t source) const;
  LoopRing& tap_line(uint8_t source);
};

}  // namespace dravik
