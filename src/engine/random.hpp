#pragma once
// Deterministic randomness of the engine: SplitMix64 outputs for per-note values (keyed by note,
// trigger serial and voice index) and xorshift32 generators for running noise.
#include <cstdint>

namespace tolvar {

inline constexpr uint64_t kSplitMixGamma = 0x9e3779b97f4a7c15ull;
inline constexpr uint64_t kSplitMixC1 = 0xbf58476d1ce4e5b9ull;
inline constexpr uint64_t kSplitMixC2 = 0x94d049bb133111ebull;

// One SplitMix64 output from state x.
constexpr uint64_t splitmix64(uint64_t x) {
  uint64_t z = x + kSplitMixGamma;
  z = (z ^ (z >> 30)) * kSplitMixC1;
  z = (z ^ (z >> 27)) * kSplitMixC2;
  return z ^ (z >> 31);
}

// A double in [0, 1) from the top 53 bits of splitmix64(x).
constexpr double splitmix_unit(uint64_t x) {
  return static_cast<double>(splitmix64(x) >> 11) * 0x1.0p-53;
}

// One step of the 32-bit xorshift generator (shifts 13, 17, 5).
constexpr uint32_t xorshift32(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// A generator output read as a signed 32-bit integer, scaled to [-1, 1).
constexpr float xorshift_signed_unit(uint32_t x) {
  return static_cast<float>(static_cast<int32_t>(x)) * 0x1.0p-31f;
}

}  // namespace tolvar
