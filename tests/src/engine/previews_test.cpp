/*
 * Checks the preview curves and contact forces against values worked out a second time in the
 * tests, mostly in double precision from the loss table and the mode shape weights. The ring tests
 * build a parameter set with params_with and either inspect the prepared voice or render its
 * contact force. The display tests start from the context made by display_context and change
 * fields step by step, so later expectations in a test depend on the settings left by earlier
 * ones. The body tests do the same with their own context.
 */
#include "src/engine/previews.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "src/engine/voice.hpp"
#include "src/params/params.hpp"

namespace tolvar {
namespace {

constexpr float kRate = 48000.0f;

// Exciter parameter indices (Impulse, Mallet, Pluck, Bow, Scrape, Reed, Air, Noise).
using dravik::enum_index;
using dravik::Exciter;

// Parameters other than these two keep their constructed defaults, so the ring tests read strike,
// damping and material back from the set instead of assuming values.
std::unique_ptr<TolvarParams> params_with(int32_t exciter, int32_t shape = 0) {
  auto p = std::make_unique<TolvarParams>();
  p->exciter.set_plain(exciter);
  p->shape.set_plain(shape);
  return p;
}

// Material loss A x^2 + B x + C with x in kHz, Steel .. Plastic.
const double kLoss[8][3] = {{0.03, 0.05, 0.08}, {0.015, 0.04, 0.05}, {0.01, 0.05, 0.15}, {1.5, 1.0, 0.5},
                            {0.3, 0.6, 0.25},   {0.6, 1.5, 1.2},     {0.3, 0.6, 0.4},    {1.5, 3.0, 2.5}};
double loss(int material, double f) {
  const double x = std::fmax(f, 0.0) * 0.001;
  return kLoss[material][0] * x * x + kLoss[material][1] * x + kLoss[material][2];
}

TEST(RingPreview, CountZeroIsEmpty) {
  auto p = params_with(enum_index(Exciter::Mallet));
  EXPECT_TRUE(render_ring_preview(*p, 0, kRate).empty());
  EXPECT_EQ(render_ring_preview(*p, 17, kRate).size(), 17u);
}

TEST(RingPreview, SetsTheModesBelowTheLimitWithTheirContactSums) {
  auto p = params_with(enum_index(Exciter::Mallet), enum_index(ResonatorShape::Tine));
  // Form has to agree with the 0.0f given to build_mode_table and position_family below, or the
  // expected ratios and weights would belong to another shape.
  p->form.set_plain(0.0f, 0.0f);
  auto voice = std::make_unique<Voice>(0);
  prepare_ring_preview(*voice, *p, kRate);
  const ModeTable table = build_mode_table(ResonatorShape::Tine, 0.0f);
  // The seventh Tine ratio (about 118.6) is above 0.49 * 48000 / 261.63 = 89.9.
  EXPECT_NEAR(table[6].ratio, 118.6f, 0.1f);
  int enabled = 0;
  // Modes at or above the limit keep their slot but are switched off: indices 0 to 5 count, 6 and
  // 7 do not, while mode_count stays 8.
  for (std::size_t k = 0; k < 8; ++k) enabled += voice->bank.enabled[k] == 1.0f;
  EXPECT_EQ(enabled, 6);
  EXPECT_EQ(voice->bank.mode_count, 8u);
  EXPECT_EQ(voice->exciter_kind, ExciterKind::Mallet);
  EXPECT_TRUE(voice->gate && voice->contact_pending && !voice->active);
  EXPECT_EQ(voice->strike_gain, 0.8f);

  const PositionFamily fam = position_family(ResonatorShape::Tine, 0.0f);
  const float strike = p->strike.value();
  // Sums run over the six enabled modes alone; adding a switched-off mode would make the expected
  // contact too yielding. The tolerances are relative because compliance divides by omega squared
  // and is tiny.
  double mobility = 0, compliance = 0;
  for (std::size_t k = 0; k < 6; ++k) {
    const double w = mode_shape_weight(fam, table[k].index_a, table[k].index_b, strike);
    const double omega = 2 * M_PI * table[k].ratio * 261.63;
    mobility += w * w;
    compliance += w * w / (omega * omega);
  }
  EXPECT_NEAR(voice->contact_mobility, mobility, 1e-5 * mobility);
  EXPECT_NEAR(voice->contact_compliance, compliance, 1e-4 * compliance);
  // Decay of the first mode: 4^(1 - 2 damping) / loss, as the bank's pole radius shows.
  const double decay = std::pow(4.0, 1.0 - 2.0 * p->damping.value()) / loss(p->material.index(), table[0].ratio * 261.63);
  // The coefficient pair is a complex pole, so its magnitude is the gain per sample. Over decay *
  // kRate samples it multiplies up to exp(-6.9078), about 0.001 of the starting level.
  const double r = std::hypot(voice->bank.coef_re[0], voice->bank.coef_im[0]);
  EXPECT_NEAR(r, std::exp(-6.907755278982137 / (decay * kRate)), 1e-6);
}

TEST(RingPreview, SustainedExcitersSeeAHeldGateMalletHitsOnce) {
  for (int32_t kind : {enum_index(Exciter::Bow), enum_index(Exciter::Scrape), enum_index(Exciter::Reed)}) {
    auto p = params_with(kind);
    const std::vector<float> f = render_ring_preview(*p, 960, kRate);
    // With the gate held the contact never lets go: the end is no weaker than mid-way.
    double middle = 0, late = 0;
    // Both windows hold 100 samples, so the two sums compare directly without dividing by a
    // length.
    for (std::size_t i = 500; i < 600; ++i) middle += std::fabs(f[i]);
    for (std::size_t i = 860; i < 960; ++i) late += std::fabs(f[i]);
    EXPECT_GT(middle, 0.0) << kind;
    EXPECT_GT(late, 0.5 * middle) << kind;
    for (float x : f) ASSERT_TRUE(std::isfinite(x));
  }
  auto p = params_with(enum_index(Exciter::Mallet));
  const std::vector<float> f = render_ring_preview(*p, 960, kRate);
  EXPECT_EQ(f[0], 0.0f);  // the mallet starts at the surface
  EXPECT_GT(f[1], 0.0f);
  EXPECT_EQ(f[959], 0.0f);  // one hit, then done
}

// Bowing and blowing on the preview's string: the contact force locks into a steady periodic
// oscillation with the resonator instead of dying out or running away.
TEST(RingPreview, BowAndReedSustainAPeriodicOscillation) {
  for (int32_t kind : {enum_index(Exciter::Bow), enum_index(Exciter::Reed)}) {
    auto p = params_with(kind);
    const std::vector<float> f = render_ring_preview(*p, 19200, kRate);
    double energy = 0, first = 0, second = 0;
    // The first 9600 samples, 0.2 s, are skipped as onset. This energy is the lag 0
    // autocorrelation that scales the scores below.
    for (std::size_t i = 9600; i < 19200; ++i) energy += double(f[i]) * f[i];
    for (std::size_t i = 9600; i < 14400; ++i) first += std::fabs(f[i]);
    for (std::size_t i = 14400; i < 19200; ++i) second += std::fabs(f[i]);
    double best = -1;
    // Lags 40 to 399 cover periods from 1200 Hz down to about 120 Hz; a 261.63 Hz note repeats
    // near lag 183. The overlap shrinks with the lag, so even a perfect repeat there scores about
    // 9417 / 9600 = 0.98. With silent input s / energy is NaN, fmax keeps -1 and the check on best
    // fails.
    for (std::size_t lag = 40; lag < 400; ++lag) {
      double s = 0;
      for (std::size_t i = 9600; i + lag < 19200; ++i) s += double(f[i]) * f[i + lag];
      best = std::fmax(best, s / energy);
    }
    EXPECT_GT(energy, 0.0) << kind;
    EXPECT_GT(best, 0.85) << kind;
    // Compares two neighbouring stretches of 4800 samples, which catches a slow fade or growth
    // that a periodicity score alone could let through.
    EXPECT_NEAR(second / first, 1.0, 0.2) << kind;
  }
}

TEST(ExcitationPreview, GeneratorsScaleByLevelAloneAndOthersAreSilent) {
  // The fixed seed gives each state the same noise sequence, which lets the Air samples of two
  // hardness values be compared one by one.
  auto fresh = [](ExciterKind kind, float hardness) {
    ExciterState s;
    s.noise_seed = 0x5eedcafeu;
    exciter_setup(s, kind, hardness, 0.8f, 0.0f, kRate);
    return s;
  };
  // Air: the noise scaled by 1.6 at hardness 0 and 5.4 at hardness 1, gate or not.
  ExciterState soft = fresh(ExciterKind::Air, 0.0f);
  ExciterState hard = fresh(ExciterKind::Air, 1.0f);
  int nonzero = 0;
  for (int i = 0; i < 200; ++i) {
    const float a = preview_excitation_sample(soft, ExciterKind::Air, 0.0f, 0.0f, 0.5f);
    const float b = preview_excitation_sample(hard, ExciterKind::Air, 1.0f, 0.0f, 0.5f);
    EXPECT_NEAR(b, a * (5.4f / 1.6f), 1e-5f);
    // Guards the ratio check above, which two all-zero outputs would also pass.
    nonzero += a != 0.0f;
  }
  EXPECT_GT(nonzero, 150);
  // Impulse at 48000 Hz keeps the reference area 4, times the level.
  ExciterState imp = fresh(ExciterKind::Impulse, 1.0f);
  double area = 0;
  // Ten samples are enough to collect the whole pulse: 4 * 0.25 = 1.
  for (int i = 0; i < 10; ++i) area += preview_excitation_sample(imp, ExciterKind::Impulse, 1.0f, 0.0f, 0.25f);
  EXPECT_NEAR(area, 1.0, 1e-4);
  ExciterState other = fresh(ExciterKind::Mallet, 0.5f);
  EXPECT_EQ(preview_excitation_sample(other, ExciterKind::Mallet, 0.5f, 0.0f, 1.0f), 0.0f);
}

// Fields left unset keep the struct's defaults, and the first amplitude check relies on those
// leaving plain gain times strike weight.
ModeDisplayContext display_context() {
  ModeDisplayContext c;
  c.fundamental = 220.0f;
  c.family = PositionFamily::StringSine;
  c.table = build_mode_table(ResonatorShape::String, 0.0f);
  c.strike = 0.3f;
  c.count = 16;
  return c;
}

TEST(ModeDisplay, DecayFollowsTheMaterialAndControls) {
  ModeEntry e;
  // Ratio 3 on the 220 Hz fundamental puts the mode at 660 Hz, the frequency passed to loss below.
  e.ratio = 3.0f;
  e.gain = 0.5f;
  for (int m = 0; m < 8; ++m) {
    ModeDisplayContext c = display_context();
    c.material = static_cast<uint8_t>(m);
    c.raw_decay = true;
    c.damping = 0.9f;  // ignored for the raw decay
    EXPECT_NEAR(mode_display_point(e, 2, c).decay, 1.0 / loss(m, 660.0), 1e-5 / loss(m, 660.0)) << m;
    // Damping 0.5, no tilt, key factor 1 and no extra loss leave the material decay.
    c.raw_decay = false;
    c.damping = 0.5f;
    EXPECT_NEAR(mode_display_point(e, 2, c).decay, 1.0 / loss(m, 660.0), 1e-5 / loss(m, 660.0)) << m;
  }
  ModeDisplayContext c = display_context();
  c.damping = 0.0f;
  c.hf_tilt = 0.5f;
  c.key_factor = 2.0f;
  c.hf_loss_term = 3.0f;
  c.stiffness = 1.0f;
  // Stiffness raises the ratio from 3 to about 3.059, and the loss must then be taken at the
  // raised frequency, about 673 Hz, not at 660.
  const double stretched = 3.0 * std::sqrt(1.0 + 0.01 * 4.0);
  const double f = 220.0 * stretched;
  // Damping 0 gives the factor 4, the tilt divides by the stretched ratio and the key factor
  // doubles: about 20.5 s.
  double t = 4.0 * (1.0 / stretched) / loss(0, f) * 2.0;
  // The extra loss joins as a rate after the other factors, so the key factor does not scale it: 1
  // / (1.359 + 0.049) is about 0.71 s.
  t = 1.0 / (3.0 * (f * 0.001) * (f * 0.001) + 1.0 / t);
  const ModeDisplayPoint pt = mode_display_point(e, 2, c);
  EXPECT_NEAR(pt.ratio, stretched, 1e-6);
  EXPECT_NEAR(pt.decay, t, 1e-5 * t);
}

TEST(ModeDisplay, AmplitudeAndVisibility) {
  ModeDisplayContext c = display_context();
  // This reference points into c.table, so the table must not be replaced while e is in use; the
  // entries altered below are copies.
  const ModeEntry& e = c.table[1];
  const float w = mode_shape_weight(c.family, e.index_a, e.index_b, c.strike);
  EXPECT_NEAR(mode_display_point(e, 1, c).amplitude, e.gain * w, 1e-6f);
  // Stays set for the rest of the test, which is why the pickup expectation further down has no
  // strike weight.
  c.skip_weight = true;
  EXPECT_NEAR(mode_display_point(e, 1, c).amplitude, e.gain, 1e-6f);
  // Tone 1 lifts a mode of ratio 2 by 2^2, clamped to 16 from ratio 4 up.
  ModeEntry two = e;
  two.ratio = 2.0f;
  c.tone = 1.0f;
  EXPECT_NEAR(mode_display_point(two, 1, c).amplitude, e.gain * 4.0f, 1e-5f);
  // Unclamped, this would be 9 squared, or 81.
  two.ratio = 9.0f;
  EXPECT_NEAR(mode_display_point(two, 1, c).amplitude, e.gain * 16.0f, 1e-4f);
  c.skip_tone = true;
  EXPECT_NEAR(mode_display_point(two, 1, c).amplitude, e.gain, 1e-6f);
  // Pickup: 1 + mix ((left + right) / 2 - 1).
  c.skip_tone = false;
  c.tone = 0.0f;
  c.pickup_on = true;
  c.pickup_left = 0.2f;
  c.pickup_right = 0.4f;
  c.pickup_mix = 0.5f;
  const float wl = mode_shape_weight(c.family, e.index_a, e.index_b, 0.2f);
  const float wr = mode_shape_weight(c.family, e.index_a, e.index_b, 0.4f);
  EXPECT_NEAR(mode_display_point(e, 1, c).amplitude, e.gain * (1.0f + 0.5f * ((wl + wr) / 2.0f - 1.0f)), 1e-6f);

  ModeEntry g = e;
  struct Case {
    float gain;
    std::size_t index;
    bool visible;
  };
  // The pairs sit on either side of two limits: the index must be below the count of 16, and the
  // gain must be above 0.00001, not equal to it.
  const Case cases[] = {{0.5f, 15, true}, {0.5f, 16, false}, {0.00001f, 3, false}, {0.0000101f, 3, true}};
  for (const Case& k : cases) {
    g.gain = k.gain;
    EXPECT_EQ(mode_display_point(g, k.index, c).visible, k.visible) << k.gain << " " << k.index;
  }
}

TEST(PositionCurve, EndsAndHighModes) {
  const ModeTable t = build_mode_table(ResonatorShape::Bar, 0.3f);
  const PositionFamily fam = position_family(ResonatorShape::Bar, 0.3f);
  for (std::size_t m : {0u, 1u, 2u}) {
    EXPECT_EQ(position_curve_point(fam, t, m, 0, 64), mode_shape_weight(fam, t[m].index_a, t[m].index_b, 0.0f));
    EXPECT_EQ(position_curve_point(fam, t, m, 64, 64), mode_shape_weight(fam, t[m].index_a, t[m].index_b, 1.0f));
    // Point i of 64 steps lies at position i / 64, so both ends are included and 16 gives exactly
    // 0.25.
    EXPECT_EQ(position_curve_point(fam, t, m, 16, 64), mode_shape_weight(fam, t[m].index_a, t[m].index_b, 0.25f));
  }
  // A mode index past the table falls back to the last entry, 63.
  EXPECT_EQ(position_curve_point(fam, t, 200, 10, 64), position_curve_point(fam, t, 63, 10, 64));
}

TEST(BodyResponse, ResonancesSitWhereTheBodyFilterPutsThem) {
  BodyCurveContext c;
  c.resonance = kBodyResonances[0];  // Wood: 220, 540, 980, 1700, 2900 Hz
  c.body_damp = 20.0f;               // narrow peaks
  c.track = 1.0f;
  // Point 0 has ratio 1, so the fundamental alone sets the frequency being probed.
  c.span = 1.0f;
  // A body twice the size lowers the first resonance to 110 Hz: full level at 110 Hz, little at 220.
  c.body_size = 2.0f;
  c.fundamental = 110.0f;
  EXPECT_NEAR(body_response_point(0, c).level, 1.0f, 1e-3f);
  c.fundamental = 220.0f;
  EXPECT_LT(body_response_point(0, c).level, 0.1f);
  // Would catch a size applied the wrong way round, since 220 * 2 puts the peak at 440 Hz.
  c.fundamental = 440.0f;
  EXPECT_LT(body_response_point(0, c).level, 0.1f);
  // At size 1 the resonance is at 220 Hz.
  c.body_size = 1.0f;
  c.fundamental = 220.0f;
  EXPECT_NEAR(body_response_point(0, c).level, 1.0f, 1e-3f);

  // Spacing, range and the cut at 1.
  c.span = 16.0f;
  c.body_damp = 0.0f;  // every ring time 0.1 ms: wide resonances that overlap
  EXPECT_EQ(body_response_point(0, c).ratio, 1.0f);
  EXPECT_NEAR(body_response_point(160, c).ratio, 16.0f, 1e-4f);
  // Points are spaced evenly in pitch: 16^(40 / 160) = 2.
  EXPECT_NEAR(body_response_point(40, c).ratio, 2.0f, 1e-5f);
  for (uint32_t i = 0; i <= 160; ++i) EXPECT_LE(body_response_point(i, c).level, 1.0f);
  // Equality is exact because the overlapping resonances add up past 1 and are cut there.
  EXPECT_EQ(body_response_point(0, c).level, 1.0f);
  c.span = 0.5f;
  // A span below 1 is treated as 1; otherwise the last point would have ratio 0.5.
  EXPECT_EQ(body_response_point(160, c).ratio, 1.0f);
}

TEST(BodyResponse, TrackFactorFollowsThePitchFromMiddleC) {
  EXPECT_NEAR(body_track_factor(261.6256f, 1.0f), 1.0f, 1e-4f);
  EXPECT_NEAR(body_track_factor(523.2511f, 1.0f), 2.0f, 1e-4f);
  // The track amount acts as an exponent on the pitch ratio: an octave up at 0.5 gives 2^0.5, and
  // amount 0 gives exactly 1 at any pitch.
  EXPECT_NEAR(body_track_factor(523.2511f, 0.5f), std::sqrt(2.0f), 1e-4f);
  EXPECT_EQ(body_track_factor(1000.0f, 0.0f), 1.0f);
}

}  // namespace
}  // namespace tolvar
