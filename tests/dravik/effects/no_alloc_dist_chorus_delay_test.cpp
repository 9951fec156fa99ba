// The three effects on the audio path: no allocation through type, shape, voice-count and corner
// changes, crossfades and resets.
#include <gtest/gtest.h>

#include "tests/common/alloc_counter.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "dravik/src/effects/chorus.hpp"
#include "dravik/src/effects/delay.hpp"
#include "dravik/src/effects/distortion.hpp"
#include "tests/common/noise.hpp"


namespace dravik {
namespace {

// Feeds the same noise to a distortion channel, chorus, flanger and delay for 60000 samples while
// their settings move, and requires an unchanged allocation count after the loop.
TEST(FxE2NoAllocation, ProcessingAndResetsAllocateNothing) {
  constexpr float rate = 44100.0f;
  DistChannel dist;
  Chorus chorus(rate);
  Flanger flanger(rate);
  Delay delay(rate, 2.5f);
  FxValues v;
  v.chorus_drift = 0.7f;
  v.flanger_fb = 0.9f;
  test_support::Noise noise(9);
  float sink = 0.0f;
  // Read after the effects are built, so their constructors' allocations are not counted.
  const long before = test_support::total_allocations();
  for (int i = 0; i < 60000; ++i) {
    // The settings step at different periods, so changes meet in varied combinations: at i = 1400
    // the shape becomes 2 midway through the two-voice stretch.
    v.dist_shape = static_cast<uint8_t>(i / 700 % 3);
    v.dist_pres = static_cast<float>(i % 5000) / 400.0f;
    v.chorus_voices = static_cast<uint8_t>(1 + i / 900 % 4);
    v.chorus_shape = static_cast<uint8_t>(i / 1300 % 2);
    v.chorus_tone = i / 2000 % 2 ? 3000.0f : 20000.0f;
    v.flanger_damp = i / 1700 % 2 ? 4000.0f : 20000.0f;
    v.delay_type = static_cast<uint8_t>(i / 5000 % 4);
    v.delay_time = i / 9000 % 2 ? 0.05f : 0.4f;
    v.delay_hcut = 2000.0f + static_cast<float>(i % 3000);
    // First true at i = 14999; processing follows in the same pass, so restarting from the reset
    // state is counted too.
    if (i % 15000 == 14999) {
      dist.clear();
      chorus.reset();
      flanger.reset();
      delay.reset();
    }
    const float x = noise.next();
    sink += dist.process(x, dist_values(v), rate);
    sink += chorus.process(x, -x, v).first;
    sink += flanger.process(x, -x, v).second;
    sink += delay.process(x, -x, v).first;
  }
  EXPECT_EQ(test_support::total_allocations() - before, 0);
  // A NaN or infinity in any summed output persists in the sum, so one check at the end suffices.
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace dravik
