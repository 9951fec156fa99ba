#pragma once
// The room network: eight damped combs and four series allpasses per channel (Freeverb tuning).
#include <array>
#include <cstddef>
#include <cstdint>

#include "dravik/src/effects/reverb_parts.hpp"

namespace dravik {

// The comb and allpass lines hold exactly `delay` samples, so the sample read back is the oldest.
struct RoomComb {
  LoopRing line;
  std::size_t delay = 2;
};

struct RoomAllpass {
  LoopRing line;
  std::size_t delay = 2;
};

struct RoomReverb {
  static constexpr std::array<std::size_t, 8> kCombLeft{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr std::array<std::size_t, 8> kCombRight{1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
  static constexpr std::array<std::size_t, 4> kAllpassLeft{556, 441, 341, 225};
  static constexpr std::array<std::size_t, 4> kAllpassRight{579, 464, 364, 248};

  std::array<RoomComb, 8> combs_l;
  std::array<RoomComb, 8> combs_r;
  std::array<RoomAllpass, 4> allpass_l;
  std::array<RoomAllpass, 4> allpass_r;
  std::array<LoopCoeffs, 16> coeffs{};  // 0..7 left combs, 8..15 right combs
  float out_gain = 0.0f;
  // Per comb, in the order of `coeffs`: the loop filter states, and the coefficients with their
  // complements laid out lane by lane, so four combs step as one vector.
  alignas(16) std::array<float, 16> damp{};
  alignas(16) std::array<float, 16> gain{}, bright{}, dull{}, pole{}, pass{};  // dull = 1 - bright, pass = 1 - pole
  std::size_t shortest = 2;  // the shortest line, comb or allpass

  explicit RoomReverb(float rate);
  // Copies `coeffs` into the per-lane arrays; call after writing `coeffs`.
  void sync_coeffs();
  StereoOut process(float xl, float xr);
  // n samples: the outputs of n calls of process, each line's reads of a stretch taken before
  // its writes wherever the stretch is no longer than the line.
  void process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n);
  void clear();
};

}  // namespace dravik
