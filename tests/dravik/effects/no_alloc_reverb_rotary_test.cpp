// The reverb and the rotary on the audio path: no allocation through type changes and their
// crossfades, idle drops, size and pre-delay moves, speed changes, the brake and resets.
#include <gtest/gtest.h>

#include "tests/common/alloc_counter.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "dravik/src/effects/reverb.hpp"
#include "dravik/src/effects/rotary.hpp"
#include "tests/common/noise.hpp"


namespace dravik {
namespace {

TEST(FxE3NoAllocation, ProcessingAndResetsAllocateNothing) {
  constexpr float rate = 44100.0f;
  Reverb reverb(rate);
  Rotary rotary(rate);
  FxValues v;
  v.reverb_mix = 1.0f;
  v.rotary_mix = 1.0f;
  test_support::Noise noise(5);
  float sink = 0.0f;
  const long before = test_support::total_allocations();
  for (int i = 0; i < 120000; ++i) {
    v.reverb_type = static_cast<uint8_t>(i / 20000 % 3);
    v.reverb_size = i / 7000 % 2 ? 0.9f : 0.1f;
    v.reverb_damp = i / 11000 % 2 ? 0.8f : 0.2f;
    v.rotary_speed = static_cast<uint8_t>(i / 9000 % 3);
    v.rotary_brake = static_cast<uint8_t>(i / 25000 % 2);
    v.rotary_bal = static_cast<float>(i % 2000) / 1000.0f - 1.0f;
    v.rotary_dist = 0.4f + static_cast<float>(i % 3000) / 2000.0f;
    if (i % 4000 == 0) reverb.set_pre_delay(static_cast<float>(i % 12000) / 48000.0f);
    if (i % 50000 == 49999) {
      reverb.reset();
      rotary.reset();
    }
    const float r = noise.next();
    // Bursts with silent gaps, so faded networks fall idle and are dropped.
    const float x = (i / 10000 % 2) ? 0.0f : r;
    sink += reverb.process(x, -x, v).first;
    sink += rotary.process(x, -x, v).second;
  }
  EXPECT_EQ(test_support::total_allocations() - before, 0);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace dravik
