// The delay fed with the parameter model's tempo-synced time: the echo lands on the beat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "dravik/src/effects/delay.hpp"
#include "dravik/src/params/fx.hpp"

namespace dravik {
namespace {

TEST(DelaySync, EchoLandsOnTheSyncedDivision) {
  constexpr float rate = 48000.0f;
  // 120 BPM is also what the engine runs at when the host gives no tempo.
  struct Case {
    SyncDivision div;
    float bpm;
    long echo;  // samples
  };
  const Case cases[] = {{SyncDivision::D1_4, 120.0f, 24000},  {SyncDivision::D1_8D, 120.0f, 18000},
                        {SyncDivision::D1_16T, 120.0f, 4000}, {SyncDivision::D1_2, 120.0f, 48000},
                        {SyncDivision::D1_8, 150.0f, 9600},   {SyncDivision::D4_1, 120.0f, 96000}};  // 8 s → 2 s
  DelayParams params{FxValues{}};
  for (const Case& c : cases) {
    ASSERT_TRUE(params.sync.set_plain(static_cast<int32_t>(c.div)));
    const auto t = synced_delay_time(params, c.bpm);
    ASSERT_TRUE(t.has_value());
    FxValues v;
    v.delay_type = static_cast<uint8_t>(DelayType::Digital);
    v.delay_time = *t;
    v.delay_fb = 0.0f;
    Delay d(rate, 2.5f);
    long peak_at = -1;
    float peak = 0.0f;
    for (long n = 0; n < c.echo + 200; ++n) {
      const float y = d.process(n == 0 ? 1.0f : 0.0f, 0.0f, v).first;
      if (std::fabs(y) > peak) {
        peak = std::fabs(y);
        peak_at = n;
      }
    }
    EXPECT_EQ(peak_at, c.echo) << int(c.div) << " at " << c.bpm;
    EXPECT_NEAR(peak, 1.0f, 1e-3f);
  }
}

}  // namespace
}  // namespace dravik
