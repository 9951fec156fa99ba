/*
 * Checks the equaliser from its settings to its sound. Settings become a plan of five band specs,
 * each spec becomes biquad coefficients, and the helpers compute the decibel response of those
 * directly, without running audio, to compare it with analogue formulas or known points. The later
 * tests feed samples to Eq::process and look into its bands, where a fade level, the coefficients
 * and the filter states carry over from sample to sample, so the exact number of calls matters.
 * Most cases start from flat() and move a few fields by index.
 */
#include "dravik/src/effects/eq.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace dravik {
namespace {

constexpr double kPi = std::numbers::pi;

// Every band off: low cut and high cut at their end stops, all gains 0 dB.
EqSettings flat() { return {20.0f, 120.0f, 0.0f, 1000.0f, 0.0f, 1.0f, 6000.0f, 0.0f, 20000.0f}; }

// Spells out the index order the tests rely on: 0 is the low cut, 1 and 2 the low shelf's
// frequency and gain, 3 to 5 the peak's frequency, gain and Q, 6 and 7 the high shelf, 8 the high
// cut. The mix is not part of EqSettings, so it comes separately and defaults to fully wet.
FxValues values_from(const EqSettings& s, float mix = 1.0f) {
  FxValues v;
  v.eq_lcut = s[0];
  v.eq_lfreq = s[1];
  v.eq_lgain = s[2];
  v.eq_mfreq = s[3];
  v.eq_mgain = s[4];
  v.eq_mq = s[5];
  v.eq_hfreq = s[6];
  v.eq_hgain = s[7];
  v.eq_hcut = s[8];
  v.eq_mix = mix;
  return v;
}

// |H(e^jw)| in dB, evaluated directly on the unit circle.
double biquad_db(const BiquadCoeffs& c, double f, double fs) {
  // One sample of delay at frequency f. It is 1 at 0 Hz and -1 at fs / 2, so both ends of the band
  // can be evaluated like any other point.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
  // The leading 1 in the denominator means the coefficients are already divided by a0, and a1 and
  // a2 enter with a plus sign. A design with the opposite sign convention would fail every
  // response check.
  const std::complex<double> h =
      (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
  return 20.0 * std::log10(std::abs(h));
}

// Analogue peaking prototype: (s^2 + s sqrt(G)/Q + 1) / (s^2 + s/(Q sqrt(G)) + 1), s = j f/f0.
double analogue_peak_db(double f, double f0, double gain_db, double q) {
  const double g = std::pow(10.0, gain_db / 20.0);
  const std::complex<double> s(0.0, f / f0);
  // At f = f0, s is j and s * s + 1 vanishes, leaving sqrt(g) / (1 / sqrt(g)) = g, so the curve
  // passes through gain_db exactly at the centre.
  const std::complex<double> h = (s * s + s * std::sqrt(g) / q + 1.0) / (s * s + s / (q * std::sqrt(g)) + 1.0);
  return 20.0 * std::log10(std::abs(h));
}

// Analogue Butterworth low-pass: |H|^2 = 1 / (1 + (f/f0)^4).
double analogue_lowpass_db(double f, double f0) { return -10.0 * std::log10(1.0 + std::pow(f / f0, 4.0)); }

TEST(EqBandPlan, SwitchesBandsOnlyOutsideTheirRestValues) {
  auto plan = eq_band_plan(flat());
  for (const auto& b : plan) EXPECT_EQ(b.kind, kEqBandInactive);

  struct Case {
    int field;
    float value;
    int band;
    EqBandKind kind;
  };
  // The band index runs low cut, low shelf, peak, high shelf, high cut. The cuts rest at exactly
  // 20 Hz and 20000 Hz, while gains have a small dead zone: 0.005 dB leaves the shelf off, 0.02 dB
  // of either sign turns it on.
  const Case cases[] = {
      {0, 20.5f, 0, kEqBandLowCut},   {0, 20.0f, 0, kEqBandInactive},
      {2, 0.02f, 1, kEqBandLowShelf}, {2, 0.005f, 1, kEqBandInactive},
      {2, -0.02f, 1, kEqBandLowShelf}, {4, 6.0f, 2, kEqBandPeak},
      {7, -3.0f, 3, kEqBandHighShelf}, {8, 19999.0f, 4, kEqBandHighCut},
      {8, 20000.0f, 4, kEqBandInactive}, {8, std::nanf(""), 4, kEqBandInactive},
      {0, std::numeric_limits<float>::infinity(), 0, kEqBandInactive},
  };
  for (const Case& c : cases) {
    EqSettings s = flat();
    s[c.field] = c.value;
    EXPECT_EQ(eq_band_plan(s)[c.band].kind, c.kind) << c.field << " " << c.value;
  }
  // A non-finite frequency, gain or Q switches its band off.
  EqSettings s = flat();
  // A gain of 6 dB alone would switch the peak on, so only the NaN Q can be what keeps it off.
  s[4] = 6.0f;
  s[5] = std::nanf("");
  EXPECT_EQ(eq_band_plan(s)[2].kind, kEqBandInactive);
  // Gains clamp to +-30 dB and Q to 0.1..20.
  s = flat();
  s[4] = 50.0f;
  s[5] = 0.01f;
  s[7] = -45.0f;
  plan = eq_band_plan(s);
  EXPECT_EQ(plan[2].gain, 30.0f);
  EXPECT_EQ(plan[2].q, 0.1f);
  EXPECT_EQ(plan[3].gain, -30.0f);
}

TEST(DesignBiquad, CookbookBandsHitTheirDefiningPoints) {
  const float fs = 48000.0f;
  // Bilinear designs are exact at the (prewarped) band frequency.
  EXPECT_NEAR(biquad_db(design_biquad({kEqBandHighCut, 1000.0f, 0, 0}, fs), 1000.0, fs), -3.0103, 1e-3);
  // The tolerance covers the rounding of 10 * log10(1/2) to -3.0103. Gain and Q are 0 in both cut
  // specs, so the design has to supply its own damping.
  EXPECT_NEAR(biquad_db(design_biquad({kEqBandLowCut, 1000.0f, 0, 0}, fs), 1000.0, fs), -3.0103, 1e-3);
  EXPECT_NEAR(biquad_db(design_biquad({kEqBandPeak, 2000.0f, 9.0f, 2.0f}, fs), 2000.0, fs), 9.0, 1e-9);
  // A shelf reaches half its decibel gain at its band frequency: 12 dB gives 6 here, and -8 dB
  // gives -4 below.
  EXPECT_NEAR(biquad_db(design_biquad({kEqBandLowShelf, 500.0f, 12.0f, 0}, fs), 500.0, fs), 6.0, 1e-9);
  EXPECT_NEAR(biquad_db(design_biquad({kEqBandHighShelf, 5000.0f, -8.0f, 0}, fs), 5000.0, fs), -4.0, 1e-9);
  EXPECT_NEAR(biquad_db(design_biquad({kEqBandLowShelf, 500.0f, 12.0f, 0}, fs), 0.0, fs), 12.0, 1e-9);
  // 24000 Hz is half the rate, where the bilinear transform puts infinite analogue frequency, so
  // the high shelf has its full gain there without approximation.
  EXPECT_NEAR(biquad_db(design_biquad({kEqBandHighShelf, 5000.0f, -8.0f, 0}, fs), 24000.0, fs), -8.0, 1e-9);
  // Frequencies clamp to 10 Hz .. 0.49 x rate.
  const BiquadCoeffs hi = design_biquad({kEqBandPeak, 40000.0f, 6.0f, 1.0f}, fs);
  // 0.49 x 48000 is 23520 Hz. The 40000 Hz request must land on that same float for the exact
  // comparisons to hold.
  const BiquadCoeffs lim = design_biquad({kEqBandPeak, 0.49f * fs, 6.0f, 1.0f}, fs);
  EXPECT_EQ(hi.b0, lim.b0);
  EXPECT_EQ(hi.a1, lim.a1);
}

TEST(EqBandCoeffs, MatchedDesignsFollowTheAnaloguePrototypes) {
  const float fs = 44100.0f;
  // Peak: exact at the centre and at DC, close to the analogue curve elsewhere, also near the top.
  for (float f0 : {200.0f, 1000.0f, 8000.0f}) {
    const BiquadCoeffs c = eq_band_coeffs({kEqBandPeak, f0, 6.0f, 1.5f}, fs);
    EXPECT_NEAR(biquad_db(c, f0, fs), 6.0, 1e-6) << f0;
    EXPECT_NEAR(biquad_db(c, 0.0, fs), 0.0, 1e-6) << f0;
    // Checks an octave to either side of the centre. For 8000 Hz the upper point is 16000 Hz,
    // still below half the rate of 22050 Hz.
    for (double f : {0.5 * f0, 2.0 * f0}) EXPECT_NEAR(biquad_db(c, f, fs), analogue_peak_db(f, f0, 6.0, 1.5), 0.15) << f;
  }
  // High cut: -3.01 dB at the cutoff, unity at DC, no cramping near Nyquist unlike the bilinear design.
  for (float f0 : {1000.0f, 12000.0f}) {
    const BiquadCoeffs c = eq_band_coeffs({kEqBandHighCut, f0, 0, 0}, fs);
    EXPECT_NEAR(biquad_db(c, f0, fs), -3.0103, 0.01) << f0;
    EXPECT_NEAR(biquad_db(c, 0.0, fs), 0.0, 1e-9) << f0;
    // At 1.5 times the cutoff the analogue value is -10 * log10(1 + 5.0625), about -7.83 dB. For
    // the 12000 Hz cutoff this point is 18000 Hz, high enough for the bilinear curve to have
    // drifted clearly.
    const double analogue = analogue_lowpass_db(1.5 * f0, f0);
    const double matched_err = std::fabs(biquad_db(c, 1.5 * f0, fs) - analogue);
    const double bilinear_err = std::fabs(biquad_db(design_biquad({kEqBandHighCut, f0, 0, 0}, fs), 1.5 * f0, fs) - analogue);
    EXPECT_LT(matched_err, bilinear_err) << f0;
    // The tight bound applies to the 1000 Hz cutoff only; at 12000 Hz the matched design just has
    // to be nearer than the bilinear one.
    if (f0 < 2000.0f) {
      EXPECT_LT(matched_err, 0.05) << f0;
    }
  }
  // The low cut is the cookbook design.
  const EqBandSpec lc{kEqBandLowCut, 80.0f, 0, 0};
  const BiquadCoeffs a = eq_band_coeffs(lc, fs), b = design_biquad(lc, fs);
  EXPECT_EQ(a.b0, b.b0);
  EXPECT_EQ(a.a2, b.a2);
}

TEST(ShelfMatched, FullGainAtItsEndAndHalfAtTheCorner) {
  const float fs = 48000.0f;
  for (float gain : {12.0f, -9.0f}) {
    const MatchedShelf lo = shelf_matched(1000.0f, gain, fs, false);
    // Stops the test here, since measuring the coefficients of an invalid design would tell
    // nothing.
    ASSERT_TRUE(lo.valid);
    EXPECT_NEAR(biquad_db(lo.coeffs, 0.0, fs), gain, 1e-6);
    // The far end follows the analogue prototype, which is unity or full gain only approximately there.
    EXPECT_NEAR(biquad_db(lo.coeffs, fs / 2.0, fs), 0.0, 0.02);
    // Half the gain in dB, 6 for the boost and -4.5 for the cut. The matched design meets the
    // corner only approximately, hence the wide tolerance.
    EXPECT_NEAR(biquad_db(lo.coeffs, 1000.0, fs), gain / 2.0, 0.1);
    const MatchedShelf hi = shelf_matched(4000.0f, gain, fs, true);
    ASSERT_TRUE(hi.valid);
    EXPECT_NEAR(biquad_db(hi.coeffs, fs / 2.0, fs), gain, 0.02);
    // 0 Hz is the tightly matched end for both shelves: full gain for the low one, unity for the
    // high one.
    EXPECT_NEAR(biquad_db(hi.coeffs, 0.0, fs), 0.0, 1e-6);
    EXPECT_NEAR(biquad_db(hi.coeffs, 4000.0, fs), gain / 2.0, 0.1);
  }
  // Zero gain must still count as a valid design and give an exact pass-through.
  const MatchedShelf unity = shelf_matched(1000.0f, 0.0f, fs, true);
  EXPECT_TRUE(unity.valid);
  EXPECT_EQ(unity.coeffs.b0, 1.0);
  EXPECT_EQ(unity.coeffs.a1, 0.0);
}

TEST(EqCurveDb, GoldenValues) {
  const float fs = 48000.0f;
  // Exactly zero, not merely close, because no band is active to add anything.
  EXPECT_EQ(eq_curve_db(flat(), 1000.0f, fs), 0.0f);

  EqSettings peak = flat();
  peak[4] = 6.0f;  // mid at 1000 Hz, Q 1
  EXPECT_NEAR(eq_curve_db(peak, 1000.0f, fs), 6.0f, 1e-4f);
  EXPECT_NEAR(eq_curve_db(peak, 0.0f, fs), 0.0f, 1e-4f);

  EqSettings cut = flat();
  cut[8] = 1000.0f;
  EXPECT_NEAR(eq_curve_db(cut, 1000.0f, fs), -3.01f, 0.01f);

  EqSettings shelf = flat();
  shelf[1] = 1000.0f;
  shelf[2] = 12.0f;
  EXPECT_NEAR(eq_curve_db(shelf, 0.0f, fs), 12.0f, 1e-3f);
  EXPECT_NEAR(eq_curve_db(shelf, 1000.0f, fs), 6.0f, 0.1f);
  EXPECT_NEAR(eq_curve_db(shelf, fs / 2.0f, fs), 0.0f, 1e-3f);

  // Bands add in dB; each term is the band's own |H| evaluated independently.
  EqSettings both = shelf;
  both[4] = 6.0f;
  both[0] = 80.0f;
  const auto plan = eq_band_plan(both);
  // With the low cut at 80 Hz and both the shelf and the peak at 1000 Hz, these points lie below
  // the cut, between the two, and well above them all.
  for (float f : {50.0f, 700.0f, 5000.0f}) {
    // The bands' magnitudes multiply, so their decibels add; inactive bands are skipped and count
    // as 0 dB.
    double sum = 0.0;
    for (const auto& b : plan)
      if (b.kind != kEqBandInactive) sum += biquad_db(eq_band_coeffs(b, fs), f, fs);
    EXPECT_NEAR(eq_curve_db(both, f, fs), sum, 1e-3) << f;
  }
}

TEST(Eq, AllBandsOffPassesTheClampedDryInput) {
  Eq eq(48000.0f);
  const FxValues v = values_from(flat());
  struct Case {
    float in, out;
  };
  // Inputs are limited to +-100 and non-finite ones become 0. The right input stays at -0.25
  // throughout, so a bad left sample must not disturb it.
  const Case cases[] = {{0.5f, 0.5f}, {1000.0f, 100.0f}, {-250.0f, -100.0f}, {std::nanf(""), 0.0f},
                        {std::numeric_limits<float>::infinity(), 0.0f}};
  for (const Case& c : cases) {
    const auto [l, r] = eq.process(c.in, -0.25f, v);
    EXPECT_EQ(l, c.out) << c.in;
    EXPECT_EQ(r, -0.25f);
  }
}

TEST(Eq, BandFadesInOverTenMsAndRetunesWithoutAFade) {
  const float rate = 48000.0f;
  Eq eq(rate);
  EqSettings s = flat();
  FxValues v = values_from(s);
  // Runs one sample with the flat settings first, so that the gain set next is a change on a
  // running equaliser.
  eq.process(0.0f, 0.0f, v);
  EXPECT_EQ(eq.bands[2].design.kind, kEqBandInactive);

  v.eq_mgain = 6.0f;
  // 10 ms at 48000 Hz is 480 samples, so the level grows by 1/480 per call and stands at 0.5 after
  // 240.
  for (int i = 1; i <= 240; ++i) eq.process(0.1f, 0.1f, v);
  EXPECT_EQ(eq.bands[2].design.kind, kEqBandPeak);
  EXPECT_NEAR(eq.bands[2].level, 0.5, 1e-9);
  for (int i = 241; i < 480; ++i) eq.process(0.1f, 0.1f, v);
  EXPECT_LT(eq.bands[2].level, 1.0);
  // This is the 480th call. Adding 1/480 that often gathers rounding error, so 1 is checked with a
  // tolerance here, and exactly only after one more call.
  eq.process(0.1f, 0.1f, v);
  EXPECT_NEAR(eq.bands[2].level, 1.0, 1e-9);
  eq.process(0.1f, 0.1f, v);
  EXPECT_EQ(eq.bands[2].level, 1.0);

  // Moving the frequency replaces the coefficients at once; the level stays.
  const BiquadCoeffs before = eq.bands[2].left;
  v.eq_mfreq = 2500.0f;
  eq.process(0.1f, 0.1f, v);
  // Makes sure the coefficient really moved, so that the exact match below proves a retune.
  EXPECT_NE(eq.bands[2].left.a1, before.a1);
  EXPECT_EQ(eq.bands[2].left.a1, eq_band_coeffs({kEqBandPeak, 2500.0f, 6.0f, 1.0f}, rate).a1);
  EXPECT_EQ(eq.bands[2].level, 1.0);

  // Back to 0 dB: fades out over 10 ms with its last coefficients, then is cleared.
  v.eq_mgain = 0.0f;
  eq.process(0.1f, 0.1f, v);
  EXPECT_TRUE(eq.bands[2].fading_out);
  EXPECT_EQ(eq.bands[2].left.a1, eq_band_coeffs({kEqBandPeak, 2500.0f, 6.0f, 1.0f}, rate).a1);
  // Together with the call above this makes 479 fade steps, one short of the end, so the band must
  // still be there. Three further calls pass the end with room for rounding.
  for (int i = 0; i < 478; ++i) eq.process(0.1f, 0.1f, v);
  EXPECT_EQ(eq.bands[2].design.kind, kEqBandPeak);
  for (int i = 0; i < 3; ++i) eq.process(0.1f, 0.1f, v);
  EXPECT_EQ(eq.bands[2].design.kind, kEqBandInactive);
  EXPECT_EQ(eq.bands[2].level, 0.0);
  EXPECT_EQ(eq.bands[2].left_state[0], 0.0);
}

TEST(Eq, BandReturningDuringItsFadeOutTurnsAround) {
  Eq eq(44100.0f);
  FxValues v = values_from(flat());
  v.eq_hgain = 4.0f;
  // 600 samples outlast the 441 of a 10 ms fade at 44100 Hz. The 100 samples after the gain
  // returns to 0 then bring the level down to about 0.77.
  for (int i = 0; i < 600; ++i) eq.process(0.2f, 0.2f, v);
  v.eq_hgain = 0.0f;
  for (int i = 0; i < 100; ++i) eq.process(0.2f, 0.2f, v);
  const double mid = eq.bands[3].level;
  EXPECT_LT(mid, 1.0);
  v.eq_hgain = 4.0f;
  eq.process(0.2f, 0.2f, v);
  EXPECT_FALSE(eq.bands[3].fading_out);
  // The level climbs on from where the fade-out had got to; a restart from 0 would be heard as a
  // jump.
  EXPECT_GT(eq.bands[3].level, mid);
}

TEST(Eq, SteadySineFollowsTheCurveAndTheMix) {
  const float rate = 48000.0f;
  EqSettings s = flat();
  s[3] = 2000.0f;
  s[4] = -9.0f;
  s[5] = 2.0f;
  s[0] = 100.0f;
  // Taken from the curve instead of a plain -9 dB, because the low cut at 100 Hz also contributes
  // slightly at 2000 Hz.
  const double expect_db = eq_curve_db(s, 2000.0f, rate);
  for (float mix : {1.0f, 0.5f}) {
    Eq eq(rate);
    const FxValues v = values_from(s, mix);
    double peak = 0.0;
    for (int i = 0; i < 24000; ++i) {
      const float x = static_cast<float>(std::sin(2.0 * kPi * 2000.0 * i / rate));
      const auto [l, r] = eq.process(x, x, v);
      // Skips the first 250 ms, which hold the fade-in and the filters' settling. A period is 24
      // samples, so the sine is sampled right at its crests.
      if (i > 12000) peak = std::fmax(peak, std::fabs(l));
      ASSERT_EQ(l, r);
    }
    // At the centre the band is in phase with the input: a mix blends the magnitudes linearly.
    const double g = std::pow(10.0, expect_db / 20.0);
    // With g about 0.355, the peak is about 0.355 at full mix and 1 - 0.645 * 0.5, about 0.68, at
    // half.
    EXPECT_NEAR(peak, 1.0 + (g - 1.0) * mix, 0.01) << mix;
  }
}

TEST(Eq, MixIsClampedAndNanMeansDry) {
  EqSettings s = flat();
  s[4] = 12.0f;
  for (float mix : {std::nanf(""), -1.0f, 0.0f}) {
    Eq eq(44100.0f);
    const FxValues v = values_from(s, mix);
    // Exact equality while a 12 dB band is active, so not even a trace of the wet signal may reach
    // the output.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(eq.process(0.3f * i / 100.0f, 0.1f, v).first, 0.3f * i / 100.0f);
  }
  // Two instances, because each call advances the filter states and the fade.
  Eq a(44100.0f), b(44100.0f);
  const FxValues over = values_from(s, 3.0f), one = values_from(s, 1.0f);
  for (int i = 0; i < 200; ++i) {
    const float x = std::sin(0.1f * i);
    EXPECT_EQ(a.process(x, x, over), b.process(x, x, one));
  }
}

TEST(Eq, ResetClearsBandsAndReplans) {
  Eq eq(44100.0f);
  FxValues v = values_from(flat());
  v.eq_lgain = 6.0f;
  for (int i = 0; i < 1000; ++i) eq.process(0.5f, 0.5f, v);
  eq.reset();
  // The values passed next are the same as before the reset. This flag must be down for them to be
  // planned again, otherwise the cleared bands would stay off.
  EXPECT_FALSE(eq.params_valid);
  for (const auto& b : eq.bands) {
    EXPECT_EQ(b.design.kind, kEqBandInactive);
    EXPECT_EQ(b.level, 0.0);
    EXPECT_EQ(b.left_state[0], 0.0);
  }
  eq.process(0.5f, 0.5f, v);
  EXPECT_EQ(eq.bands[1].design.kind, kEqBandLowShelf);
  // One step after one sample: the fade starts again from 0.
  EXPECT_NEAR(eq.bands[1].level, eq.step, 1e-12);
}

TEST(Eq, RunawayStatesAreZeroed) {
  Eq eq(44100.0f);
  FxValues v = values_from(flat());
  v.eq_mgain = 6.0f;
  for (int i = 0; i < 10; ++i) eq.process(0.5f, 0.5f, v);
  // A runaway left filter must leave the right one untouched.
  Eq healthy = eq;
  // Plants the infinity after the copy was taken, so healthy shows what both channels would have
  // done without it.
  eq.bands[2].left_state = {std::numeric_limits<double>::infinity(), 0.0};
  const auto [l, r] = eq.process(0.5f, 0.5f, v);
  const auto [hl, hr] = healthy.process(0.5f, 0.5f, v);
  EXPECT_TRUE(std::isfinite(l));
  EXPECT_EQ(eq.bands[2].left_state[0], 0.0);
  EXPECT_EQ(eq.bands[2].left_state[1], 0.0);
  EXPECT_EQ(r, hr);
  EXPECT_EQ(eq.bands[2].right_state, healthy.bands[2].right_state);
  // The left band went on from zeroed states, so its output has to part from the healthy one.
  EXPECT_NE(l, hl);
}

}  // namespace
}  // namespace dravik
