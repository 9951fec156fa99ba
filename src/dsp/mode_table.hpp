#pragma once
// Mode tables: the 64 modes a voice rings for a resonator shape and Form, and how strongly each
// mode is excited or heard at a position along the resonator.
//
//   build_mode_table   shape + form -> 64 ModeEntry (ratio, gain, position indices)
//   position_family    which weighting rule a shape uses
//   mode_shape_weight  weight of one mode at a position (0..1)
//   membrane_shapes    radial shapes of the 64 membrane modes, built once per process
#include <array>
#include <cstdint>

#include "dravik/src/params/sound_types.hpp"

namespace tolvar {

constexpr std::size_t kModeCount = 64;

// The shape code is the "shape" parameter's variant index.
using dravik::ResonatorShape;

struct ModeEntry {
  float ratio = 1.0f;          // frequency relative to the voice's fundamental
  float gain = 0.0f;           // relative excitation gain
  float attack_offset = 0.0f;  // seconds added to the mode's attack time
  uint8_t index_a = 0;         // mode numbers for the position weighting
  uint8_t index_b = 0;
};

using ModeTable = std::array<ModeEntry, kModeCount>;

enum class PositionFamily : uint8_t {
  StringSine = 0,
  QuarterWave = 1,
  ClampedBeam = 2,
  FreeBeam = 3,
  MembraneTable = 4,
  PlateLine = 5,
  RingPair = 6,
  CentreFalloff = 7,
};

constexpr std::size_t kMembranePoints = 129;
using MembraneShapes = std::array<std::array<float, kMembranePoints>, kModeCount>;

struct MembraneMode {
  uint8_t order;  // nodal diameters
  float ratio;    // frequency relative to mode 0
};
extern const std::array<MembraneMode, kModeCount> kMembraneModes;

// Form is clamped to 0..1. A shape code above 9 builds String. Allocates nothing.
ModeTable build_mode_table(uint8_t shape, float form);
inline ModeTable build_mode_table(ResonatorShape shape, float form) {
  return build_mode_table(static_cast<uint8_t>(shape), form);
}

PositionFamily position_family(uint8_t shape, float form);
inline PositionFamily position_family(ResonatorShape shape, float form) {
  return position_family(static_cast<uint8_t>(shape), form);
}

// Position is clamped to 0..1; the result lies in 0..1.
float mode_shape_weight(PositionFamily family, uint8_t index_a, uint8_t index_b, float position);

// The process-wide table; the first call builds it (with the beam constants the position weights
// use), concurrent callers wait for that build. Call it once off the audio thread.
const MembraneShapes& membrane_shapes();

// Fills `out` from scratch (about 800k cosines); membrane_shapes() calls it once.
void build_membrane_shapes(MembraneShapes& out);

// J_order(x) by the trapezoid rule over 96 intervals of Bessel's integral.
double bessel_j(uint32_t order, double x);

}  // namespace tolvar
