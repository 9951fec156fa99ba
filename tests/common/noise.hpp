#pragma once
// The tests' one noise source: a 32-bit linear congruential generator whose top 24 bits give a
// float uniform in -1..1. Cheap, the same on every machine, and each seed gives its own sequence.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed) {}
  // The next sample, -1 <= x < 1.
  float next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  }
};

// n samples of noise at the given level.
inline std::vector<float> noise(std::size_t n, uint32_t seed, float level = 1.0f) {
  std::vector<float> v(n);
  Noise g(seed);
  for (float& x : v) x = level * g.next();
  return v;
}

}  // namespace test_support
