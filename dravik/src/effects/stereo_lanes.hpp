#pragma once
// Both channels of an effect side by side as the lanes of one vector (lane 0 left, lane 1 right;
// lanes 2 and 3 unused), for block loops whose channels run the same recursions: each lane does
// the per-sample path's operations, so the bits are the same, and the tests a per-sample path
// branches on become lane masks that steer a branch when any lane needs them.
#include <immintrin.h>

#include <cstdint>
#include <limits>

namespace dravik {

typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneMask __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes lanes(float left, float right) { return Lanes{left, right, 0.0f, 0.0f}; }

// Whether the test holds on the left lane (1), the right one (2) or both (3).
[[gnu::always_inline]] inline int lane_bits(LaneMask m) {
  return _mm_movemask_ps(reinterpret_cast<__m128>(m)) & 3;
}

[[gnu::always_inline]] inline Lanes lanes_abs(Lanes v) {
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(v) & (LaneMask{} + 0x7fffffff));
}

// std::isfinite lane by lane.
[[gnu::always_inline]] inline LaneMask lanes_finite(Lanes v) {
  return lanes_abs(v) <= std::numeric_limits<float>::max();
}

// std::isnormal lane by lane.
[[gnu::always_inline]] inline LaneMask lanes_normal(Lanes v) {
  const Lanes a = lanes_abs(v);
  return (a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max());
}

// flush_denormal lane by lane, for values off a recursion's chain.
[[gnu::always_inline]] inline Lanes lanes_flushed(Lanes v) { return lanes_normal(v) ? v : Lanes{}; }

// svf_tick's update (filter.hpp; the distortion's svf_step is the same) without its restart, on both
// channels, each lane with the per-sample step's operations; the state tests are the caller's.
[[gnu::always_inline]] inline void svf_tick_lanes(Lanes& s1, Lanes& s2, Lanes a1, Lanes a2, Lanes a3, Lanes x,
                                                  Lanes& band, Lanes& low) {
  const Lanes d = x - s2;
  band = a1 * s1 + a2 * d;
  low = s2 + a2 * s1 + a3 * d;
  s1 = 2.0f * band - s1;
  s2 = 2.0f * low - s2;
}

}  // namespace dravik
