/*
 * The tests build mode tables for the ten shapes at chosen forms and compare ratios, gains and
 * indices with literal lists or with closed formulas recomputed in double precision. Further tests
 * follow the step from a shape and form to a position family, and from a family, mode indices and
 * a position to a weight between 0 and 1. The membrane family reads its weights from a shared grid
 * of Bessel curves, so that grid is first checked against the standard library and then used as
 * the reference for interpolation. Exact comparisons mark results that must match bit for bit,
 * while tolerances cover float rounding or rounded constants.
 */
#include "src/dsp/mode_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace tolvar {
namespace {

constexpr double kPi = std::numbers::pi;

std::string_view shape_name(uint8_t s) { return dravik::variant_name(dravik::kResonatorShapeVariants, s); }

TEST(ModeTable, EveryShapeAndFormGivesPositiveGainsAndUnitFundamental) {
  // Indexed by the raw shape number, so the flags must follow the enum order. True marks a shape
  // whose ratios must never fall from one entry to the next, at the three forms tried.
  const bool sorted_shape[10] = {false, false, true, true, true, true, false, false, false, true};
  for (uint8_t shape = 0; shape < 10; ++shape) {
    for (float form : {0.0f, 0.5f, 1.0f}) {
      SCOPED_TRACE(::testing::Message() << shape_name(shape) << " form " << form);
      const ModeTable t = build_mode_table(shape, form);
      for (const ModeEntry& e : t) {
        EXPECT_GT(e.gain, 0.0f);
        EXPECT_LE(e.gain, 1.0f);
        EXPECT_GT(e.ratio, 0.0f);
        EXPECT_EQ(e.attack_offset, 0.0f);
      }
      // Membrane tuning normalises by its second row, which leaves the first below 1 once form
      // rises; at form 1 it sits at 0.85 / 1.5933, about 0.533.
      if (shape == dravik::enum_index(ResonatorShape::Membrane) && form > 0.0f)
        EXPECT_LT(t[0].ratio, 1.0f);
      else
        EXPECT_NEAR(t[0].ratio, 1.0f, 1e-6f);
      if (sorted_shape[shape]) {
        // Equal neighbours pass, because paired modes such as plate (1,2) and (2,1) share one
        // ratio.
        for (std::size_t i = 1; i < kModeCount; ++i) EXPECT_LE(t[i - 1].ratio, t[i].ratio) << i;
      }
    }
  }
}

TEST(ModeTable, FormIsClampedAndUnknownShapesBuildString) {
  for (uint8_t shape = 0; shape < 10; ++shape) {
    const ModeTable lo = build_mode_table(shape, -2.0f), at0 = build_mode_table(shape, 0.0f);
    const ModeTable hi = build_mode_table(shape, 7.0f), at1 = build_mode_table(shape, 1.0f);
    for (std::size_t i = 0; i < kModeCount; ++i) {
      // Exact equality is meant: a form outside 0 to 1 has to build the very table of the nearest
      // end, not one close to it.
      EXPECT_EQ(lo[i].ratio, at0[i].ratio);
      EXPECT_EQ(hi[i].ratio, at1[i].ratio);
    }
  }
  // Shape numbers stop at 9, so 200 takes the fallback. Form 0.3 rather than 0 also shows that the
  // fallback still applies the form.
  const ModeTable odd = build_mode_table(200, 0.3f), str = build_mode_table(ResonatorShape::String, 0.3f);
  for (std::size_t i = 0; i < kModeCount; ++i) EXPECT_EQ(odd[i].ratio, str[i].ratio);
}

TEST(ModeTable, StringStretchesWithForm) {
  const ModeTable t0 = build_mode_table(ResonatorShape::String, 0.0f);
  for (std::size_t i = 0; i < kModeCount; ++i) {
    // Small whole numbers are exact in float, so the unstretched harmonics can be compared without
    // a tolerance.
    EXPECT_EQ(t0[i].ratio, static_cast<float>(i + 1));
    EXPECT_EQ(t0[i].gain, 1.0f / static_cast<float>(i + 1));
    EXPECT_EQ(t0[i].index_a, i);
  }
  const ModeTable t1 = build_mode_table(ResonatorShape::String, 1.0f);
  for (std::size_t i = 0; i < kModeCount; ++i) {
    // b is the stiffness reached at form 1. Dividing by 1 + b keeps the first mode at exactly 1
    // while higher ones stretch: for n = 2, 2 * sqrt(1.002 / 1.0005) gives about 2.0015. The
    // tolerance grows with n because float spacing grows with the value.
    const double n = i + 1.0, b = 0.0005;
    EXPECT_NEAR(t1[i].ratio, n * std::sqrt((b * n * n + 1) / (1 + b)), 2e-6 * n) << i;
  }
  EXPECT_NEAR(t1[1].ratio, 2.0015, 1e-4);
  EXPECT_NEAR(t1[63].ratio, 111.71, 0.01);
}

TEST(ModeTable, BarRetunesSecondAndThirdModes) {
  struct Case {
    float form, d, c;
  };
  // The middle case pins a bend in the curve. A straight line from form 0 to form 1 would give
  // 3.378 and 7.702 at form 0.5, not 3 and 6.
  for (const Case& k : {Case{0.0f, 2.756f, 5.404f}, Case{0.5f, 3.0f, 6.0f}, Case{1.0f, 4.0f, 10.0f}}) {
    SCOPED_TRACE(k.form);
    const ModeTable t = build_mode_table(ResonatorShape::Bar, k.form);
    EXPECT_EQ(t[0].ratio, 1.0f);
    EXPECT_NEAR(t[1].ratio, k.d, 1e-6);
    EXPECT_NEAR(t[2].ratio, k.c, 1e-6);
    // From the fourth mode up, the ratios follow the third by one common factor. At form 1 it is
    // 10 / 5.404, about 1.8505, which moves 8.93295 to about 16.53.
    const double scale = k.c / 5.404;
    EXPECT_NEAR(t[3].ratio, 8.93295 * scale, 1e-5 * t[3].ratio);
    EXPECT_NEAR(t[4].ratio, 13.344287 * scale, 1e-5 * t[4].ratio);
    for (std::size_t i = 5; i < kModeCount; ++i) {
      // High roots of a free beam approach (i + 1.5) * pi, and frequency goes with the root
      // squared. For i = 5 the root is about 20.42, giving a ratio of about 18.64 before scaling.
      const double beam = std::pow((i + 1.5) * kPi / 4.730040745, 2.0);
      EXPECT_NEAR(t[i].ratio, beam * scale, 1e-6 * beam * scale) << i;
    }
    for (std::size_t i = 0; i < kModeCount; ++i) EXPECT_NEAR(t[i].gain, std::pow(i + 1.0, -0.85), 1e-6);
  }
}

TEST(ModeTable, TineBlendsBeamAndTineRatios) {
  const double roots[5] = {1.875104069, 4.694091133, 7.854757438, 10.995540735, 14.137168391};
  const ModeTable beam = build_mode_table(ResonatorShape::Tine, 0.0f);
  for (std::size_t i = 0; i < kModeCount; ++i) {
    // The first five clamped-beam roots are listed because the spacing rule (i + 0.5) * pi is only
    // accurate for higher modes; at i = 0 it would give 1.571 instead of 1.875.
    const double k = i < 5 ? roots[i] : (i + 0.5) * kPi;
    const double expected = std::pow(k / roots[0], 2.0);
    EXPECT_NEAR(beam[i].ratio, expected, 2e-6 * expected) << i;
    EXPECT_NEAR(beam[i].gain, std::pow(i + 1.0, -0.9), 1e-6);
  }
  const double tine16[16] = {1.0, 2.01, 3.92, 5.85, 8.2, 10.75, 13.9, 17.4,
                             21.3, 25.7, 30.4, 35.8, 41.7, 48.2, 55.0, 62.5};
  const ModeTable tine = build_mode_table(ResonatorShape::Tine, 1.0f);
  for (std::size_t i = 0; i < kModeCount; ++i) {
    // Past the sixteen listed ratios the series grows by 14 percent a step from 62.5, so index 16
    // is 71.25.
    const double expected = i < 16 ? tine16[i] : 62.5 * std::pow(1.14, i - 15.0);
    EXPECT_NEAR(tine[i].ratio, expected, 2e-6 * expected) << i;
  }
  // Halfway the ratio is the geometric mean.
  const ModeTable mid = build_mode_table(ResonatorShape::Tine, 0.5f);
  // The geometric mean is about 3.549 and the arithmetic one about 4.138, so this value tells a
  // blend of logarithms from a plain linear blend.
  EXPECT_NEAR(mid[1].ratio, std::sqrt(6.266893 * 2.01), 1e-5);
}

TEST(ModeTable, MembraneFollowsBesselRatiosAndHarmonicTuning) {
  const ModeTable t0 = build_mode_table(ResonatorShape::Membrane, 0.0f);
  for (std::size_t i = 0; i < kModeCount; ++i) {
    EXPECT_EQ(t0[i].index_a, i);  // already ascending; the equal rows 46 and 47 keep their order
    EXPECT_EQ(t0[i].ratio, kMembraneModes[i].ratio);
    EXPECT_NEAR(t0[i].gain, std::pow(i + 1.0, -0.8), 1e-6);
  }
  const ModeTable t1 = build_mode_table(ResonatorShape::Membrane, 1.0f);
  EXPECT_EQ(t1[0].index_a, 0);
  EXPECT_NEAR(t1[0].ratio, 0.85 / 1.5933, 1e-6);
  EXPECT_EQ(t1[1].index_a, 1);
  EXPECT_NEAR(t1[1].ratio, 1.0, 1e-6);
  // First modes of orders 2, 3, 4 (rows 2, 4, 6) land on 1.5, 2.0, 2.5.
  auto ratio_of_row = [&](uint8_t row) {
    // Rows are found by index_a because tuning changes their order: row 5 ends at about 1.831 and
    // row 4 at 2.0, so an ascending table no longer lists them by row number.
    for (const ModeEntry& e : t1)
      if (e.index_a == row) return static_cast<double>(e.ratio);
    // No expected ratio is negative, so a row absent from the table fails the comparison.
    return -1.0;
  };
  EXPECT_NEAR(ratio_of_row(2), 1.5, 1e-6);
  EXPECT_NEAR(ratio_of_row(4), 2.0, 1e-6);
  EXPECT_NEAR(ratio_of_row(6), 2.5, 1e-6);
  // A repeated order keeps its own ratio, scaled by the normalisation only.
  EXPECT_NEAR(ratio_of_row(5), 2.9173 / 1.5933, 1e-6);
}

TEST(ModeTable, PlateOrdersCandidatesStably) {
  const ModeTable t0 = build_mode_table(ResonatorShape::Plate, 0.0f);
  // At form 0 the ratio is (m * m + k * k) / 2, so (1,2) and (2,1) tie at 2.5. Ties keep the order
  // of generation, with m in the outer loop, which puts (1,2) first.
  const std::pair<int, int> mk[8] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 3}, {3, 1}, {2, 3}, {3, 2}};
  const float ratios[8] = {1, 2.5, 2.5, 4, 5, 5, 6.5, 6.5};
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(t0[j].index_a, mk[j].first) << j;
    EXPECT_EQ(t0[j].index_b, mk[j].second) << j;
    EXPECT_EQ(t0[j].ratio, ratios[j]) << j;
    EXPECT_NEAR(t0[j].gain, std::pow(j + 1.0, -0.7), 1e-6);
  }
  const ModeTable t1 = build_mode_table(ResonatorShape::Plate, 1.0f);
  // At form 1 the value is a * k * k + m * m / a with a = 2.5 squared. Raising k is costly: (1,2)
  // gives 25.16, while (8,1) gives only 16.49, so the first eight modes all have k = 1.
  const double a = 6.25;
  for (int j = 0; j < 8; ++j) {
    const double m = j + 1;
    EXPECT_EQ(t1[j].index_a, j + 1);
    EXPECT_EQ(t1[j].index_b, 1);
    EXPECT_NEAR(t1[j].ratio, (a + m * m / a) / (a + 1 / a), 1e-6);
  }
  EXPECT_NEAR(t1[1].ratio, 1.075, 1e-3);
  EXPECT_NEAR(t1[7].ratio, 2.573, 1e-3);
}

TEST(ModeTable, DiscFollowsChladniLaw) {
  const ModeTable t0 = build_mode_table(ResonatorShape::Disc, 0.0f);
  // With v = m + 2.6 * k, the ratio at form 0 is (v / 2) squared. Pair (0,1) gives 1.3 squared =
  // 1.69, and (1,1) gives 1.8 squared = 3.24.
  const std::pair<int, int> mk[8] = {{2, 0}, {0, 1}, {3, 0}, {1, 1}, {4, 0}, {2, 1}, {5, 0}, {0, 2}};
  const double ratios[8] = {1, 1.69, 2.25, 3.24, 4, 5.29, 6.25, 6.76};
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(t0[j].index_a, mk[j].first) << j;
    EXPECT_EQ(t0[j].index_b, mk[j].second) << j;
    EXPECT_NEAR(t0[j].ratio, ratios[j], 1e-5) << j;
    EXPECT_NEAR(t0[j].gain, 0.6 * std::pow(j + 1.0, -0.3), 1e-6);
  }
  // Form 1: exponent 1.1 on the same candidates.
  const ModeTable t1 = build_mode_table(ResonatorShape::Disc, 1.0f);
  for (std::size_t j = 0; j < kModeCount; ++j) {
    const double v = t1[j].index_a + 2.6 * t1[j].index_b;
    EXPECT_NEAR(t1[j].ratio, std::pow(v, 1.1) / std::pow(2.0, 1.1), 1e-5 * t1[j].ratio) << j;
  }
}

// Plate and disc take the 64 lowest of all candidates in stable ascending order: checked against
// a full stable sort of the whole candidate grid.
TEST(ModeTable, PlateAndDiscAreTheLowestCandidatesInStableOrder) {
  struct Cand {
    float value;
    int m, k;
  };
  // The step is a power of two, so the sum carries no rounding error and the loop reaches 1.0
  // exactly.
  for (float x = 0.0f; x <= 1.0f; x += 0.0625f) {
    SCOPED_TRACE(x);
    std::vector<Cand> plate, disc;
    // These expressions stay in float and in this order of operations because the ratios below are
    // compared exactly; regrouping terms could change the last bit, and with it the order of near
    // ties.
    const float a = (1.0f + 1.5f * x) * (1.0f + 1.5f * x), p = 2.0f - 0.9f * x;
    for (int m = 1; m <= 16; ++m)
      for (int k = 1; k <= 16; ++k) plate.push_back({a * float(k) * float(k) + float(m) * float(m) / a, m, k});
    for (int m = 0; m <= 15; ++m)
      for (int k = 0; k <= 9; ++k)
        if (float(m) + float(k) * 2.6f >= 2.0f) disc.push_back({std::pow(float(m) + float(k) * 2.6f, p), m, k});
    // The grid holds 16 * 10 = 160 pairs. Only (0,0) and (1,0) fall below 2 and are dropped, which
    // leaves 158.
    EXPECT_EQ(disc.size(), 158u);
    const auto by_value = [](const Cand& l, const Cand& r) { return l.value < r.value; };
    // The sort must be stable: pairs with equal values then stay in the order they were pushed,
    // and the index checks depend on that.
    std::stable_sort(plate.begin(), plate.end(), by_value);
    std::stable_sort(disc.begin(), disc.end(), by_value);
    const ModeTable tp = build_mode_table(ResonatorShape::Plate, x), td = build_mode_table(ResonatorShape::Disc, x);
    for (std::size_t j = 0; j < kModeCount; ++j) {
      EXPECT_EQ(tp[j].index_a, plate[j].m) << j;
      EXPECT_EQ(tp[j].index_b, plate[j].k) << j;
      EXPECT_EQ(tp[j].ratio, plate[j].value / plate[0].value) << j;
      EXPECT_EQ(td[j].index_a, disc[j].m) << j;
      EXPECT_EQ(td[j].index_b, disc[j].k) << j;
      EXPECT_EQ(td[j].ratio, disc[j].value / disc[0].value) << j;
    }
  }
}

TEST(ModeTable, BowlPairsSplitWithForm) {
  const ModeTable t0 = build_mode_table(ResonatorShape::Bowl, 0.0f);
  const ModeTable t1 = build_mode_table(ResonatorShape::Bowl, 1.0f);
  // Ring frequency for q waves around the rim. Dividing by ring(2), about 2.683, sets the first
  // pair to 1; ring(3) is about 7.589, which gives 2.828.
  const auto ring = [](double q) { return q * (q * q - 1) / std::sqrt(q * q + 1); };
  for (std::size_t i = 0; i < kModeCount; ++i) {
    // Integer division puts two neighbouring entries on one q: i = 4 and i = 5 both give q = 4.
    const double q = i / 2 + 2.0;
    EXPECT_NEAR(t0[i].ratio, ring(q) / ring(2), 2e-6 * t0[i].ratio) << i;
    EXPECT_EQ(t0[i].index_a, q);
    EXPECT_EQ(t0[i].index_b, i % 2);
    EXPECT_NEAR(t0[i].gain, std::pow(i / 2 + 1.0, -0.9), 1e-6);
    if (i % 2 == 1) {
      EXPECT_EQ(t0[i].ratio, t0[i - 1].ratio);
      // The second mode of a pair is raised by one percent at form 1, while at form 0 the two
      // coincide exactly.
      EXPECT_NEAR(t1[i].ratio / t1[i - 1].ratio, 1.01, 1e-6);
    }
  }
  EXPECT_NEAR(t0[2].ratio, 2.828, 1e-3);
  EXPECT_NEAR(t0[4].ratio, 5.423, 1e-3);
}

TEST(ModeTable, BellTubeAndSteelpan) {
  for (float form : {0.0f, 1.0f}) {
    const ModeTable bell = build_mode_table(ResonatorShape::Bell, form);
    EXPECT_NEAR(bell[2].ratio, 2.4 + 0.1 * form, 1e-6);
    // Above index 15 the ratios grow by 16 percent a step from 39.8, whatever the form; index 16
    // is about 46.17.
    for (std::size_t i = 16; i < kModeCount; ++i)
      EXPECT_NEAR(bell[i].ratio, 39.8 * std::pow(1.16, i - 15.0), 1e-5 * bell[i].ratio) << i;
    EXPECT_NEAR(bell[9].gain, std::pow(10.0, -0.65), 1e-6);
  }
  const ModeTable tube0 = build_mode_table(ResonatorShape::Tube, 0.0f), tube1 = build_mode_table(ResonatorShape::Tube, 1.0f);
  for (std::size_t i = 0; i < kModeCount; ++i) {
    // Form 0 gives the odd series 1, 3, 5 and form 1 the full series 1, 2, 3, so both ends are
    // exact in float.
    EXPECT_EQ(tube0[i].ratio, 2.0f * i + 1.0f);
    EXPECT_EQ(tube1[i].ratio, i + 1.0f);
  }
  // The first three notes of the pan must not move with form; the uneven 0.37 would expose a blend
  // that is only right at the ends.
  for (float form : {0.0f, 0.37f, 1.0f}) {
    const ModeTable pan = build_mode_table(ResonatorShape::Steelpan, form);
    EXPECT_EQ(pan[0].ratio, 1.0f);
    EXPECT_EQ(pan[1].ratio, 2.0f);
    EXPECT_EQ(pan[2].ratio, 3.0f);
    EXPECT_EQ(pan[0].gain, 1.0f);
    EXPECT_EQ(pan[1].gain, 0.55f);
    EXPECT_EQ(pan[2].gain, 0.42f);
  }
  const ModeTable pan1 = build_mode_table(ResonatorShape::Steelpan, 1.0f);
  EXPECT_NEAR(pan1[3].ratio, 4.05, 1e-6);
  EXPECT_EQ(pan1[3].index_a, 3);
  // Growth starts from 24.5 at index 15, so index 63 lies 63 - 15 = 48 steps of 12 percent above
  // it.
  EXPECT_NEAR(pan1[63].ratio, 24.5 * std::pow(1.12, 48.0), 1e-5 * pan1[63].ratio);
  EXPECT_NEAR(pan1[63].gain, 0.25 / std::sqrt(64.0), 1e-7);
}

TEST(PositionFamily, MapsShapesAndSwitchesTubeAtHalf) {
  EXPECT_EQ(position_family(ResonatorShape::String, 0.9f), PositionFamily::StringSine);
  EXPECT_EQ(position_family(ResonatorShape::Bar, 0.0f), PositionFamily::FreeBeam);
  EXPECT_EQ(position_family(ResonatorShape::Tine, 0.0f), PositionFamily::ClampedBeam);
  EXPECT_EQ(position_family(ResonatorShape::Membrane, 0.0f), PositionFamily::MembraneTable);
  EXPECT_EQ(position_family(ResonatorShape::Plate, 0.0f), PositionFamily::PlateLine);
  EXPECT_EQ(position_family(ResonatorShape::Bowl, 0.0f), PositionFamily::RingPair);
  for (ResonatorShape s : {ResonatorShape::Disc, ResonatorShape::Bell, ResonatorShape::Steelpan})
    EXPECT_EQ(position_family(s, 0.0f), PositionFamily::CentreFalloff);
  // This is the largest float below 0.5, so the pair of checks puts the switch exactly at 0.5,
  // with the boundary itself on the sine side.
  EXPECT_EQ(position_family(ResonatorShape::Tube, 0.49999997f), PositionFamily::QuarterWave);
  EXPECT_EQ(position_family(ResonatorShape::Tube, 0.5f), PositionFamily::StringSine);
  EXPECT_EQ(position_family(ResonatorShape::Tube, NAN), PositionFamily::QuarterWave);  // Form NaN builds Form 0
}

// Beam shapes straight from the textbook form, in long double, for modes whose terms stay small.
long double free_beam(int a, long double p) {
  // Only modes 0 to 4 have a root here, so a must stay below 5. Halving the sum scales the free
  // end to 1, since cosh(0) + cos(0) is 2.
  const long double roots[5] = {4.730040745L, 7.853204624L, 10.995607838L, 14.137165491L, 17.278759657L};
  const long double k = roots[a], x = k * p;
  const long double s = (std::cosh(k) - std::cos(k)) / (std::sinh(k) - std::sin(k));
  return std::abs((std::cosh(x) + std::cos(x) - s * (std::sinh(x) + std::sin(x))) / 2);
}
// The minus signs make the fixed end vanish: at p = 0 both differences are zero. As above, a must
// stay below 5.
long double clamped_beam(int a, long double p) {
  const long double roots[5] = {1.875104069L, 4.694091133L, 7.854757438L, 10.995540735L, 14.137168391L};
  const long double k = roots[a], x = k * p;
  const long double s = (std::sinh(k) - std::sin(k)) / (std::cosh(k) + std::cos(k));
  return std::abs((std::cosh(x) - std::cos(x) - s * (std::sinh(x) - std::sin(x))) / 2);
}

TEST(ModeShapeWeight, BeamShapesMatchClosedForm) {
  for (int a = 0; a < 5; ++a)
    for (float p = 0.0f; p <= 1.0f; p += 0.0625f) {
      // The weight is capped at 1, so the reference is capped too; rounding can carry it slightly
      // over 1 at a free end.
      EXPECT_NEAR(mode_shape_weight(PositionFamily::FreeBeam, a, 0, p), std::fmin(free_beam(a, p), 1.0L), 1e-5)
          << a << " " << p;
      EXPECT_NEAR(mode_shape_weight(PositionFamily::ClampedBeam, a, 0, p),
                  std::fmin(clamped_beam(a, p), 1.0L), 1e-5)
          << a << " " << p;
    }
  // Free ends move fully, the clamped end not at all; high modes stay finite and in range.
  EXPECT_NEAR(mode_shape_weight(PositionFamily::FreeBeam, 0, 0, 0.0f), 1.0f, 1e-6);
  // Here the root is near 41.5 * pi, about 130, and cosh of that is near 1e56: beyond float range,
  // and in double the difference of cosh and sinh terms would lose all its digits.
  EXPECT_NEAR(mode_shape_weight(PositionFamily::FreeBeam, 40, 0, 1.0f), 1.0f, 1e-4);
  EXPECT_NEAR(mode_shape_weight(PositionFamily::ClampedBeam, 0, 0, 0.0f), 0.0f, 1e-7);
  EXPECT_NEAR(mode_shape_weight(PositionFamily::ClampedBeam, 63, 0, 1.0f), 1.0f, 1e-4);
  for (uint8_t a = 0; a < 64; ++a)
    for (float p : {0.1f, 0.33f, 0.5f, 0.77f, 0.99f}) {
      const float w1 = mode_shape_weight(PositionFamily::FreeBeam, a, 0, p);
      const float w2 = mode_shape_weight(PositionFamily::ClampedBeam, a, 0, p);
      EXPECT_TRUE(w1 >= 0.0f && w1 <= 1.0f) << int(a) << " " << p;
      EXPECT_TRUE(w2 >= 0.0f && w2 <= 1.0f) << int(a) << " " << p;
    }
  // A node of the free-free fundamental at 0.2242 of the length.
  EXPECT_NEAR(mode_shape_weight(PositionFamily::FreeBeam, 0, 0, 0.2242f), 0.0f, 2e-3);
}

TEST(ModeShapeWeight, SimpleFamiliesAndClamping) {
  struct Case {
    PositionFamily family;
    uint8_t a, b;
    float p;
    double expected;
  };
  const double pi = kPi;
  // The plate line crosses at a fixed 0.4 in its second direction. Centre falloff drops from 1 in
  // the middle to 1 / (1 + 0.15 * a) at the edge, so a = 10 gives 0.4; for a = 2 at position 0.75,
  // halfway out, the weight is about 0.885.
  const Case cases[] = {
      {PositionFamily::StringSine, 0, 0, 0.0f, 0.0},
      {PositionFamily::StringSine, 0, 0, 0.5f, 1.0},
      {PositionFamily::StringSine, 2, 0, 0.1f, std::abs(std::sin(3 * pi * 0.1))},
      {PositionFamily::StringSine, 4, 0, -3.0f, 0.0},
      {PositionFamily::QuarterWave, 0, 0, 0.0f, 1.0},
      {PositionFamily::QuarterWave, 0, 0, 1.0f, 0.0},
      {PositionFamily::QuarterWave, 3, 0, 0.3f, std::abs(std::cos(7 * pi * 0.3 * 0.5))},
      {PositionFamily::PlateLine, 2, 3, 0.25f, std::abs(std::sin(2 * pi * 0.25) * std::sin(3 * pi * 0.4))},
      {PositionFamily::RingPair, 3, 1, 0.2f, std::abs(std::sin(0.2 * 3 * pi / 2))},
      {PositionFamily::RingPair, 3, 0, 0.2f, std::abs(std::cos(0.2 * 3 * pi / 2))},
      {PositionFamily::CentreFalloff, 10, 0, 0.5f, 1.0},
      {PositionFamily::CentreFalloff, 10, 0, 0.0f, 1.0 / 2.5},
      {PositionFamily::CentreFalloff, 10, 0, 9.0f, 1.0 / 2.5},
      {PositionFamily::CentreFalloff, 2, 0, 0.75f, 1 - (1 - 1 / 1.3) * 0.5},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(mode_shape_weight(c.family, c.a, c.b, c.p), c.expected, 2e-6)
        << int(c.family) << " " << int(c.a) << " " << c.p;
  // Out-of-range positions weigh like the nearest end.
  for (uint8_t f = 0; f < 8; ++f) {
    const auto fam = static_cast<PositionFamily>(f);
    EXPECT_EQ(mode_shape_weight(fam, 5, 1, -3.0f), mode_shape_weight(fam, 5, 1, 0.0f));
    EXPECT_EQ(mode_shape_weight(fam, 5, 1, 4.0f), mode_shape_weight(fam, 5, 1, 1.0f));
  }
}

TEST(MembraneShapes, BesselIntegralMatchesLibrary) {
  for (uint32_t m = 0; m <= 17; ++m)
    for (double x = 0.0; x <= 24.0; x += 0.37)
      EXPECT_NEAR(bessel_j(m, x), std::cyl_bessel_j(static_cast<double>(m), x), 1e-12) << m << " " << x;
}

TEST(MembraneShapes, RowsAreNormalisedBesselShapes) {
  const MembraneShapes& s = membrane_shapes();
  EXPECT_EQ(&s, &membrane_shapes());  // built once
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const auto [m, ratio] = kMembraneModes[i];
    // The constant is the first zero of the order 0 Bessel function, and the table's ratios are
    // relative to it. k is thus the argument at the rim, and j * k / 128 the argument at grid
    // point j.
    const double k = ratio * 2.404825557695773;
    float peak = 0.0f;
    double ref_peak = 0.0;
    for (std::size_t j = 0; j < kMembranePoints; ++j) {
      peak = std::fmax(peak, std::abs(s[i][j]));
      // The reference peak is taken over the same grid points, not the true maximum of the curve,
      // because the stored rows are scaled by their largest sample.
      ref_peak = std::fmax(ref_peak, std::abs(std::cyl_bessel_j(double(m), j * k / 128)));
    }
    // The largest sample divided by itself is exactly 1, so no tolerance is needed.
    EXPECT_EQ(peak, 1.0f) << i;
    for (std::size_t j = 0; j < kMembranePoints; j += 8)
      EXPECT_NEAR(s[i][j], std::cyl_bessel_j(double(m), j * k / 128) / ref_peak, 1e-6) << i << " " << j;
    // Centre: only axisymmetric modes move there; rim: near a zero of the Bessel function.
    EXPECT_NEAR(s[i][0], m == 0 ? 1.0f : 0.0f, 1e-7) << i;
    // The tolerance is wide because the table's ratios are rounded to a few decimals, so the rim
    // argument slightly misses the true zero.
    EXPECT_NEAR(s[i][128], 0.0f, 2e-3) << i;
  }
}

TEST(ModeShapeWeight, MembraneCentreAndInterpolation) {
  const MembraneShapes& s = membrane_shapes();
  for (uint8_t row = 0; row < 64; ++row) {
    const float w = mode_shape_weight(PositionFamily::MembraneTable, row, 0, 0.5f);
    EXPECT_NEAR(w, kMembraneModes[row].order == 0 ? 1.0f : 0.0f, 1e-7) << int(row);
  }
  // Position 0.75 is u = 0.5, t = 64 exactly; 0.5 + 1.5/256 lies halfway between points 1 and 2.
  EXPECT_EQ(mode_shape_weight(PositionFamily::MembraneTable, 5, 0, 0.75f), std::abs(s[5][64]));
  // The absolute value comes after the average, so samples of opposite sign would partly cancel.
  EXPECT_NEAR(mode_shape_weight(PositionFamily::MembraneTable, 5, 0, 0.5f + 1.5f / 256.0f),
              std::abs(0.5f * (s[5][1] + s[5][2])), 1e-6);
  // Rows beyond 63 read row 63; the rim reads the last point.
  EXPECT_EQ(mode_shape_weight(PositionFamily::MembraneTable, 200, 0, 0.3f),
            mode_shape_weight(PositionFamily::MembraneTable, 63, 0, 0.3f));
  // Position 1.0 gives t = 128, where interpolation has no following point to blend with.
  EXPECT_NEAR(mode_shape_weight(PositionFamily::MembraneTable, 9, 0, 1.0f), std::abs(s[9][128]), 1e-7);
}

}  // namespace
}  // namespace tolvar
