/*
 * Drives a Smoother through retarget() and next() and checks how many steps a glide takes, what a
 * step does in the different styles, and that the last step lands on the target. retarget() fixes
 * the step count and step from the sample rate; next() moves one step and returns the value.
 * Values along the way get a tolerance, but landings are compared exactly, since the rounding
 * error of many small steps must not remain after a glide.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <atomic>
#include <thread>
#include <vector>

#include "host/smoother.hpp"

using host::SmoothStyle;
using host::Smoother;

TEST(Smoother, StepCounts) {
  struct Case {
    SmoothStyle style;
    float rate;
    int32_t steps;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Steps are ms * rate / 1000, rounded: 20 * 48000 / 1000 = 960, and the rate_scaled factor 2
  // doubles that to 1920. A rate of 0 or not-a-number gives 0 steps.
  const std::vector<Case> cases = {
      {SmoothStyle::linear(20), 48000, 960},
      {SmoothStyle::linear(20), 44100, 882},
      {SmoothStyle::linear(10), 44100, 441},
      {SmoothStyle::logarithmic(50), 48000, 2400},
      {SmoothStyle::linear(200), 96000, 19200},
      {SmoothStyle::linear(2.5f), 1000, 3},   // 2.5 rounds away from zero
      {SmoothStyle::linear(2.4f), 1000, 2},
      {SmoothStyle::rate_scaled(SmoothStyle::linear(20), 2.0f), 48000, 1920},
      {SmoothStyle::linear(20), 0, 0},
      {SmoothStyle::linear(20), nan, 0},
      {SmoothStyle::linear(1e30f), 1e30f, INT32_MAX},  // saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::smoother_step_count(c.style, c.rate), c.steps) << c.style.ms << " ms at " << c.rate;
  }
}

TEST(Smoother, LinearLandsExactlyAfterItsSteps) {
  Smoother s(SmoothStyle::linear(20), 0.0f);
  s.retarget(1.0f, 48000.0f);
  ASSERT_EQ(s.steps_left(), 960);
  EXPECT_FLOAT_EQ(s.step(), 1.0f / 960.0f);
  float v = 0.0f;
  for (int i = 1; i < 960; ++i) {
    v = s.next();
    ASSERT_NEAR(v, i / 960.0, 1e-5) << i;
    ASSERT_LT(v, 1.0f);
  }
  EXPECT_EQ(s.next(), 1.0f);  // exactly, on step 960
  EXPECT_EQ(s.current(), 1.0f);
  EXPECT_FALSE(s.is_smoothing());
  EXPECT_EQ(s.next(), 1.0f);
}

TEST(Smoother, LogarithmicGainStep) {
  Smoother s(SmoothStyle::logarithmic(50), 1.0f);
  s.retarget(0.5f, 48000.0f);
  ASSERT_EQ(s.steps_left(), 2400);
  // The step is a factor here, not a difference: multiplying by it 2400 times takes 1 to 0.5.
  EXPECT_EQ(s.step(), static_cast<float>(std::pow(0.5, 1.0 / 2400.0)));
  float v = 1.0f;
  for (int i = 1; i < 2400; ++i) v = s.next();
  EXPECT_NEAR(v, std::pow(0.5, 2399.0 / 2400.0), 1e-4);
  EXPECT_EQ(s.next(), 0.5f);
  // Halfway the value is the geometric mean.
  s.retarget(2.0f, 48000.0f);
  // 1200 of the 2400 steps from 0.5 to 2 lead to sqrt(0.5 * 2) = 1.
  for (int i = 0; i < 1200; ++i) v = s.next();
  EXPECT_NEAR(v, 1.0, 1e-4);
}

TEST(Smoother, ExponentialAndNone) {
  Smoother e(SmoothStyle::exponential(10), 0.0f);
  e.retarget(1.0f, 48000.0f);
  ASSERT_EQ(e.steps_left(), 480);
  EXPECT_EQ(e.step(), static_cast<float>(std::pow(0.0001, 1.0 / 480.0)));
  // The distance to the target shrinks by the same factor at each step and would still be 0.0001
  // after 480 steps, so the last step has to set the target itself.
  EXPECT_NEAR(e.next(), 1.0 - std::pow(0.0001, 1.0 / 480.0), 1e-6);
  for (int i = 2; i < 480; ++i) ASSERT_LT(e.next(), 1.0f);
  EXPECT_EQ(e.next(), 1.0f);

  Smoother n(SmoothStyle::none(), 3.0f);
  n.retarget(5.0f, 48000.0f);
  EXPECT_EQ(n.steps_left(), 1);
  EXPECT_EQ(n.step(), 0.0f);
  EXPECT_EQ(n.next(), 5.0f);
  EXPECT_EQ(n.current(), 5.0f);
}

TEST(Smoother, RetargetMidGlideStartsAFullGlideFromCurrent) {
  Smoother s(SmoothStyle::linear(20), 0.0f);
  s.retarget(1.0f, 48000.0f);
  for (int i = 0; i < 480; ++i) s.next();
  const float mid = s.current();
  EXPECT_NEAR(mid, 0.5, 1e-5);
  s.retarget(0.0f, 48000.0f);
  // A full 960 steps again, not the 480 that were left, so the slope follows from the distance
  // between mid and the new target.
  EXPECT_EQ(s.steps_left(), 960);
  EXPECT_FLOAT_EQ(s.step(), (0.0f - mid) / 960.0f);
  EXPECT_EQ(s.next_n(959) > 0.0f, true);
  EXPECT_EQ(s.next(), 0.0f);
}

TEST(Smoother, NoSampleRateOrNoPathJumps) {
  Smoother s(SmoothStyle::linear(20), 0.0f);
  s.retarget(1.0f, 0.0f);  // before activation
  EXPECT_FALSE(s.is_smoothing());
  EXPECT_EQ(s.current(), 1.0f);
  EXPECT_EQ(s.next(), 1.0f);

  // A logarithmic glide from 0 has no geometric path: no NaN, the target at the next step.
  Smoother g(SmoothStyle::logarithmic(50), 0.0f);
  g.retarget(0.5f, 48000.0f);
  EXPECT_EQ(g.next(), 0.5f);
  Smoother to_zero(SmoothStyle::logarithmic(50), 1.0f);
  to_zero.retarget(0.0f, 48000.0f);
  EXPECT_EQ(to_zero.next(), 0.0f);
}

TEST(Smoother, ResetStopsTheGlide) {
  Smoother s(SmoothStyle::linear(20), 0.0f);
  s.retarget(1.0f, 48000.0f);
  s.next();
  // After one step the glide is at 1/960; the reset has to skip the other 959.
  s.reset_to_target();
  EXPECT_FALSE(s.is_smoothing());
  EXPECT_EQ(s.current(), 1.0f);
  EXPECT_EQ(s.next(), 1.0f);
}

// The audio thread steps while another thread retargets: nothing turns non-finite and the last
// retarget is never lost. (A retarget preempted between reading current and publishing its step
// may overshoot for one glide; the cells are independent by design, so the span is not checked.)
TEST(Smoother, ConcurrentRetargetAndStep) {
  for (const SmoothStyle style : {SmoothStyle::linear(1), SmoothStyle::logarithmic(1)}) {
    // The start value and the targets below are above 0, so the logarithmic glide has a path
    // between them.
    Smoother s(style, 1.0f);
    std::atomic<bool> stop{false};
    std::atomic<bool> bad{false};
    std::thread audio([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        const float v = s.next();
        if (!std::isfinite(v)) bad.store(true);
      }
    });
    for (int i = 0; i < 20000; ++i) s.retarget(i % 2 ? 0.5f : 2.0f, 48000.0f);
    // Differs from both targets in the loop, so a lost last retarget shows up in the final
    // comparison.
    s.retarget(1.25f, 48000.0f);
    while (s.is_smoothing()) std::this_thread::yield();
    // Has to wait until now because the audio thread does the stepping: if it stopped before the
    // glide ended, the loop above would not finish.
    stop.store(true);
    audio.join();
    EXPECT_FALSE(bad.load());
    EXPECT_EQ(s.next(), 1.25f);
    EXPECT_EQ(s.current(), 1.25f);
  }
}
