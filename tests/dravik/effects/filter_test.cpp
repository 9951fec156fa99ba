/*
 * Exercises the Svf filter through process(), which takes cutoff, resonance and rate with every
 * sample. Modes 0 to 3 select low-pass, high-pass, band-pass and notch. Between samples the filter
 * keeps two integrators, ic1eq and ic2eq, and values derived from the last settings. Many tests
 * therefore copy a filter, or just its integrators, and demand identical output from both, which
 * separates the effect of a setting from that of the history.
 */
#include "dravik/src/effects/filter.hpp"
#include "tests/common/noise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace dravik {
namespace {

// Takes the filter by value, so each run starts from the caller's state and leaves it unchanged;
// two runs of the same f can be compared directly.
std::vector<float> run(Svf f, const std::vector<float>& in, float cutoff, float res, float rate) {
  std::vector<float> out;
  out.reserve(in.size());
  for (float x : in) out.push_back(f.process(x, cutoff, res, rate));
  return out;
}

std::vector<float> noise(int n) { return test_support::noise(static_cast<std::size_t>(n), 12345); }

// Peak amplitude of the filter's steady-state answer to a sine at f.
float sine_gain(uint8_t mode, float f, float cutoff, float res, float rate) {
  Svf svf;
  svf.mode = mode;
  // After the settling second the peak is taken over a tenth of a second, which still holds two
  // full periods of the 20 Hz sine, the lowest used here.
  const int settle = static_cast<int>(rate);  // one second
  float peak = 0.0f;
  for (int i = 0; i < settle + static_cast<int>(rate / 10); ++i) {
    const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * f * i / rate));
    const float y = svf.process(x, cutoff, res, rate);
    if (i >= settle) peak = std::fmax(peak, std::fabs(y));
  }
  return peak;
}

TEST(Svf, ClampsCutoffAndResonance) {
  const auto in = noise(2000);
  for (uint8_t mode = 0; mode < 4; ++mode) {
    Svf f;
    f.mode = mode;
    EXPECT_EQ(run(f, in, 10.0f, 0.3f, 44100.0f), run(f, in, 20.0f, 0.3f, 44100.0f));
    // The upper limit is 0.45 x rate: 0.45 x 44100 = 19845 Hz.
    EXPECT_EQ(run(f, in, 30000.0f, 0.3f, 44100.0f), run(f, in, 19845.0f, 0.3f, 44100.0f));
    EXPECT_EQ(run(f, in, 1000.0f, 1.0f, 44100.0f), run(f, in, 1000.0f, 0.99f, 44100.0f));
    EXPECT_EQ(run(f, in, 1000.0f, -2.0f, 44100.0f), run(f, in, 1000.0f, 0.0f, 44100.0f));
  }
  Svf f;
  f.process(0.0f, 30000.0f, 0.0f, 44100.0f);
  // The cache holds the cutoff after clamping, not the 30000 Hz that was asked for.
  EXPECT_EQ(f.cached_cutoff, 19845.0f);
  EXPECT_EQ(f.cached_rate, 44100.0f);
}

TEST(Svf, HighResonanceStaysFinite) {
  Svf f;
  float peak = 0.0f;
  for (int i = 0; i < 48000; ++i) {
    // A single impulse sets the filter ringing. Resonance 1 is clamped to 0.99, which leaves k = 2
    // * (1 - 0.99) = 0.02, so some damping remains and the ringing dies away.
    const float x = i == 0 ? 1.0f : 0.0f;
    const float y = f.process(x, 1000.0f, 1.0f, 48000.0f);
    ASSERT_TRUE(std::isfinite(y));
    peak = std::fmax(peak, std::fabs(y));
  }
  EXPECT_LT(peak, 10.0f);
}

// At the cutoff the prewarped design matches the analogue prototype exactly: low-, high- and
// band-pass all have gain 1/k there, and the notch cancels.
TEST(Svf, ModesAtTheCutoff) {
  const float rate = 48000.0f;
  for (float res : {0.0f, 0.5f}) {
    // Resonance 0 gives k = 2 and a gain of 0.5 at the cutoff; resonance 0.5 gives k = 1 and a
    // gain of 1.
    const float k = 2.0f * (1.0f - res);
    for (uint8_t mode = 0; mode < 3; ++mode) EXPECT_NEAR(sine_gain(mode, 1000.0f, 1000.0f, res, rate), 1.0f / k, 0.01f);
    EXPECT_LT(sine_gain(3, 1000.0f, 1000.0f, res, rate), 0.01f);
  }
  // Far below the cutoff: low-pass and notch pass, high-pass and band-pass block.
  EXPECT_NEAR(sine_gain(0, 20.0f, 5000.0f, 0.2f, rate), 1.0f, 0.01f);
  EXPECT_NEAR(sine_gain(3, 20.0f, 5000.0f, 0.2f, rate), 1.0f, 0.01f);
  EXPECT_LT(sine_gain(1, 20.0f, 5000.0f, 0.2f, rate), 0.01f);
  // The band-pass is the tighter case: its gain falls only in proportion to frequency, 20 / 5000 =
  // 0.004, while the high-pass falls with the square.
  EXPECT_LT(sine_gain(2, 20.0f, 5000.0f, 0.2f, rate), 0.01f);
}

TEST(Svf, NotchPassesDcAndNyquistAtUnitGain) {
  for (float cutoff : {100.0f, 3000.0f, 15000.0f}) {
    Svf dc, ny;
    dc.mode = ny.mode = 3;
    float ydc = 0.0f, yny = 0.0f;
    for (int i = 0; i < 20000; ++i) {
      ydc = dc.process(1.0f, cutoff, 0.3f, 44100.0f);
      // Alternating +1 and -1 is a tone at half the rate. Multiplying the output by the same sign
      // turns it into a constant, which is +1 only if the gain is 1 and the polarity is kept.
      yny = ny.process(i % 2 ? -1.0f : 1.0f, cutoff, 0.3f, 44100.0f) * (i % 2 ? -1.0f : 1.0f);
    }
    EXPECT_NEAR(ydc, 1.0f, 1e-4f) << cutoff;
    EXPECT_NEAR(yny, 1.0f, 1e-4f) << cutoff;
  }
}

TEST(Svf, ModeChangeKeepsTheIntegrators) {
  const auto in = noise(500);
  Svf a;
  for (float x : in) a.process(x, 800.0f, 0.4f, 44100.0f);
  // Three copies of one warmed-up filter, so the mode is the only difference when they take the
  // next sample.
  Svf lp = a, hp = a, bp = a;
  hp.mode = 1;
  bp.mode = 2;
  const float x = 0.25f;
  const float ylp = lp.process(x, 800.0f, 0.4f, 44100.0f);
  const float yhp = hp.process(x, 800.0f, 0.4f, 44100.0f);
  const float ybp = bp.process(x, 800.0f, 0.4f, 44100.0f);
  // Same states whatever the mode; the three outputs split the input: lp + k bp + hp = x.
  EXPECT_EQ(lp.ic1eq, hp.ic1eq);
  EXPECT_EQ(lp.ic2eq, bp.ic2eq);
  EXPECT_NE(ylp, yhp);
  // k is 2 * (1 - 0.4) = 1.2 here, the weight the band-pass needs for the sum to give back the
  // input.
  EXPECT_NEAR(ylp + 2.0f * (1.0f - 0.4f) * ybp + yhp, x, 1e-5f);
}

// The filter keeps its tangent and gains between samples; whichever setting moves, the next
// samples must be those of a filter that never saw the old settings, started from the same state.
TEST(Svf, SettingChangesTakeEffectAtOnce) {
  struct Setting {
    float cutoff, res, rate;
  };
  struct Case {
    const char* name;
    Setting before, after;
  };
  // The rate case matters because the tangent depends on cutoff / rate, so an unchanged cutoff is
  // not enough to keep it. In the last case 5.0 clamps to 0.99 and nothing may change.
  const Case cases[] = {
      {"resonance only", {1000.0f, 0.2f, 48000.0f}, {1000.0f, 0.8f, 48000.0f}},
      {"cutoff only", {1000.0f, 0.5f, 48000.0f}, {3000.0f, 0.5f, 48000.0f}},
      {"both", {500.0f, 0.1f, 48000.0f}, {8000.0f, 0.9f, 48000.0f}},
      {"rate only", {1000.0f, 0.5f, 48000.0f}, {1000.0f, 0.5f, 96000.0f}},
      {"resonance clamped to the same value", {1000.0f, 0.99f, 48000.0f}, {1000.0f, 5.0f, 48000.0f}},
  };
  const std::vector<float> in = noise(600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Svf running;
    for (int n = 0; n < 300; ++n) running.process(in[n], c.before.cutoff, c.before.res, c.before.rate);
    Svf fresh;
    // Only the integrators are handed over. The fresh filter has to work out its gains from the
    // new settings, so any stale value in the running one shows up as a difference.
    fresh.ic1eq = running.ic1eq;
    fresh.ic2eq = running.ic2eq;
    for (int n = 300; n < 600; ++n) {
      const float a = running.process(in[n], c.after.cutoff, c.after.res, c.after.rate);
      const float b = fresh.process(in[n], c.after.cutoff, c.after.res, c.after.rate);
      ASSERT_EQ(a, b) << n;
    }
  }
}

TEST(Svf, NonFiniteStateRestartsFromZero) {
  for (float bad : {std::numeric_limits<float>::infinity(), std::nanf("")}) {
    Svf f, fresh;
    f.ic1eq = bad;
    // The second integrator is finite but must be dropped as well; if 0.5 survived, the output
    // would differ from the fresh filter's.
    f.ic2eq = 0.5f;
    const float y = f.process(0.3f, 1000.0f, 0.5f, 44100.0f);
    EXPECT_EQ(y, fresh.process(0.3f, 1000.0f, 0.5f, 44100.0f));
    EXPECT_TRUE(std::isfinite(f.ic1eq) && std::isfinite(f.ic2eq));
  }
}

}  // namespace
}  // namespace dravik
