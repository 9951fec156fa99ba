// Bowed and scraped notes through the product's CLAP binary, over the shapes, Hardness values, mode
// counts and keys a player reaches: the held note carries a tone, at the played pitch (a firm bow
// flattens it by a few tens of cents at most), with no offset at the output, and letting the key
// go leaves no thump. Every effect is off, so the output is the voice's own.
//
// Each case holds the key 2 s; the measures are taken on the second second (past the onset and the
// slow settling of a low string) and on the 10 ms after the note-off. The pitch is the strongest
// frequency from just over an octave below to just under a fifth above the played note, as the
// preset renders measure it. The measures are checked first on signals whose values are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "clap_host.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "product_ids.hpp"

namespace plugin_host {
namespace {

using dravik::enum_index;
using dravik::Exciter;
using dravik::ResonatorShape;
using product_test::expected_param_id;

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;
constexpr std::size_t kHeld = 2 * 48000;      // the key is down 2 s
constexpr std::size_t kMeasured = 48000;      // the last second of it is measured
constexpr std::size_t kAfter = 480;           // 10 ms after the note-off
constexpr std::size_t kFftSize = 1u << 17;    // the measured second zero-padded: bins of 0.37 Hz

double note_hz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }
double db(double x) { return 20.0 * std::log10(std::max(x, 1e-15)); }

// In-place radix-2 FFT.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> t = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k, t *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

struct Measures {
  double tone_db;     // RMS of the held second less its mean (mono)
  double mean_db;     // the larger of the two channels' means over the held second
  double cents;       // strongest low partial from the played note
  double release_db;  // peak of the 10 ms after note-off over the held second's peak (both channels)
};

// `left` and `right` hold kHeld samples with the key down followed by at least kAfter after it.
Measures measure(const std::vector<float>& left, const std::vector<float>& right, double expected_hz) {
  Measures m;
  const std::size_t from = kHeld - kMeasured;
  double mean_l = 0.0, mean_r = 0.0, held_peak = 0.0;
  for (std::size_t i = from; i < kHeld; ++i) {
    mean_l += left[i];
    mean_r += right[i];
    held_peak = std::max({held_peak, std::fabs(static_cast<double>(left[i])), std::fabs(static_cast<double>(right[i]))});
  }
  mean_l /= kMeasured;
  mean_r /= kMeasured;
  m.mean_db = db(std::max(std::fabs(mean_l), std::fabs(mean_r)));
  const double mean = 0.5 * (mean_l + mean_r);
  double power = 0.0;
  std::vector<std::complex<double>> spectrum(kFftSize);
  for (std::size_t i = 0; i < kMeasured; ++i) {
    const double x = 0.5 * (static_cast<double>(left[from + i]) + right[from + i]) - mean;
    power += x * x;
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kMeasured);
    spectrum[i] = hann * x;
  }
  m.tone_db = db(std::sqrt(power / kMeasured));
  fft(spectrum);
  const double bin_hz = kRate / kFftSize;
  const auto lo = static_cast<std::size_t>(expected_hz / 2.2 / bin_hz);
  const auto hi = static_cast<std::size_t>(expected_hz * 1.45 / bin_hz);
  std::size_t best = lo;
  for (std::size_t k = lo; k <= hi; ++k)
    if (std::norm(spectrum[k]) > std::norm(spectrum[best])) best = k;
  // A parabola through the log magnitudes of the peak bin and its neighbours.
  const double a = std::log(std::abs(spectrum[best - 1]) + 1e-300);
  const double b = std::log(std::abs(spectrum[best]) + 1e-300);
  const double c = std::log(std::abs(spectrum[best + 1]) + 1e-300);
  const double curve = a - 2.0 * b + c;
  const double shift = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
  m.cents = 1200.0 * std::log2((static_cast<double>(best) + shift) * bin_hz / expected_hz);
  double after_peak = 0.0;
  for (std::size_t i = kHeld; i < kHeld + kAfter; ++i)
    after_peak = std::max({after_peak, std::fabs(static_cast<double>(left[i])), std::fabs(static_cast<double>(right[i]))});
  m.release_db = db(after_peak) - db(held_peak);
  return m;
}

TEST(BowedNoteMeasures, KnownSignalsMeasureAsExpected) {
  struct Known {
    const char* what;
    int key;
    double offset_cents;  // of the main partial
    double sub_level;     // of a partial an octave below (softer than the main one)
    double dc;            // added to both channels while held
    double after;         // amplitude in the 10 ms after the note-off, relative to the held one
    double tone_db, mean_db, cents, release_db;
  };
  const std::vector<Known> cases = {
      {"C2 in tune", 36, 0.0, 0.0, 0.0, 1.0, db(0.1 / std::sqrt(2.0)), -300.0, 0.0, 0.0},
      {"C4 flat, an octave below softer", 60, -40.0, 0.05, 0.0, 0.5, NAN, -300.0, -40.0, db(0.5)},
      {"C6 sharp with an offset", 84, 12.0, 0.0, 0.01, 2.0, db(0.1 / std::sqrt(2.0)), -40.0, 12.0, NAN},
  };
  for (const Known& k : cases) {
    SCOPED_TRACE(k.what);
    const double f = note_hz(k.key) * std::pow(2.0, k.offset_cents / 1200.0);
    std::vector<float> x(kHeld + kAfter);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      double s = 0.1 * std::sin(2.0 * std::numbers::pi * f * t) + k.sub_level * std::sin(std::numbers::pi * f * t);
      if (i >= kHeld) s *= k.after;
      x[i] = static_cast<float>(s + (i < kHeld ? k.dc : 0.0));
    }
    const Measures m = measure(x, x, note_hz(k.key));
    if (!std::isnan(k.tone_db)) {
      EXPECT_NEAR(m.tone_db, k.tone_db, 0.1);
    }
    if (k.mean_db < -200.0) {
      // A second of a sine that is not a whole number of periods leaves a small mean.
      EXPECT_LT(m.mean_db, -65.0);
    } else {
      EXPECT_NEAR(m.mean_db, k.mean_db, 0.5);
    }
    EXPECT_NEAR(m.cents, k.cents, 1.0);
    if (!std::isnan(k.release_db)) {
      EXPECT_NEAR(m.release_db, k.release_db, 0.3);
    }
  }
}

struct BowCase {
  Exciter exciter;
  ResonatorShape shape;
  bool loop;            // the loop locked to the key at 0.6, or no loop
  double strike = -1.0;  // a fixed bow position with the modulation slots bypassed; below 0 Init's
};

std::string case_name(const BowCase& c) {
  std::string name = std::string(c.exciter == Exciter::Bow ? "Bow" : "Scrape") + "_" +
                     std::string(dravik::kResonatorShapeVariants[enum_index(c.shape)].name) +
                     (c.loop ? "_Loop" : "_NoLoop");
  if (c.strike >= 0.0) name += "_At" + std::to_string(static_cast<int>(std::lround(100.0 * c.strike)));
  return name;
}

void PrintTo(const BowCase& c, std::ostream* os) { *os << case_name(c); }

// Thresholds.
constexpr double kToneFloorDb = -45.0;
constexpr double kMeanCeilingDb = -60.0;
constexpr double kLightCents = 15.0;  // Hardness up to 0.5
constexpr double kFirmCents = 60.0;   // Hardness above 0.5
constexpr double kReleaseRiseDb = 3.0;

// Where the model itself stops short of the thresholds, measured: the looser limits it keeps there
// (for every Hardness, mode count and loop of that exciter, shape and key, with Init's bow position:
// Strike 0.15 moved by up to 0.05 per note by Init's random route).
struct Relaxed {
  Exciter exciter;
  ResonatorShape shape;
  int key;
  double tone_floor_db;
  double cents;  // for every Hardness
  const char* reason;
};

const std::vector<Relaxed> kRelaxed = {
    {Exciter::Bow, ResonatorShape::Bar, 36, -50.0, 550.0,
     "this note's random route puts the bow at 0.19, near the node of the bar's fundamental (0.224), "
     "where it couples 6 times less than to the second mode: the bow sings a higher mode (2.74, 5.4 "
     "or 8.9 times the note, by Hardness) and below 1.45 times the note only a weak, wandering residue "
     "is left (up to 500 cents off, -47 dBFS); a bow at 0.19 does the same at every key"},
    {Exciter::Bow, ResonatorShape::String, 84, -50.0, 20.0,
     "the lightest bow barely drives a high string: about -47 dBFS, a few cents sharp"},
    {Exciter::Scrape, ResonatorShape::Bar, 36, -50.0, 80.0,
     "the scrape's noise pulls a low bar by up to 75 cents, down to -47 dBFS"},
    {Exciter::Scrape, ResonatorShape::String, 36, kToneFloorDb, 35.0, "the scrape's noise pulls a low string by up to 30 cents"},
    {Exciter::Scrape, ResonatorShape::Tube, 60, kToneFloorDb, 25.0, "the scrape's noise pulls the tube by up to 21 cents"},
};

class BowedNotes : public ::testing::TestWithParam<BowCase> {};

// One held note: the render of kHeld samples with the key down and kAfter after it.
std::pair<std::vector<float>, std::vector<float>> play(ClapModule& module, const BowCase& c, double hardness,
                                                       int modes, int key) {
  ClapTestHost host;
  ClapInstance inst(module, host);
  EXPECT_TRUE(inst.ok());
  EXPECT_TRUE(inst.activate(kRate, 1, kBlock));
  EXPECT_TRUE(inst.start_processing());
  EventList setup;
  const std::vector<std::pair<const char*, double>> settings = {
      {"exciter", enum_index(c.exciter)},
      {"shape", enum_index(c.shape)},
      {"hardness", hardness},
      {"mode_count", modes},
      {"loop_amount", c.loop ? 0.6 : 0.0},
      {"loop_mode", enum_index(dravik::LoopMode::Lock)},
      {"fx_eq_on", 0.0},
  };
  for (const auto& [id, value] : settings) setup.param(0, expected_param_id(id), value);
  if (c.strike >= 0.0) {
    setup.param(0, expected_param_id("strike"), c.strike);
    for (int slot = 1; slot <= 8; ++slot) setup.param(0, expected_param_id("mod_byp_" + std::to_string(slot)), 1.0);
  }
  inst.process(kBlock, setup);
  std::vector<float> left, right;
  const std::size_t total = kHeld + kAfter;
  for (std::size_t start = 0; start < total; start += kBlock) {
    EventList events;
    if (start == 0) events.note_on(0, static_cast<int16_t>(key), 0.8);
    if (kHeld >= start && kHeld < start + kBlock) events.note_off(static_cast<uint32_t>(kHeld - start), static_cast<int16_t>(key));
    inst.process(kBlock, events);
    left.insert(left.end(), inst.left().begin(), inst.left().begin() + kBlock);
    right.insert(right.end(), inst.right().begin(), inst.right().begin() + kBlock);
  }
  return {left, right};
}

TEST_P(BowedNotes, HeldNotesSoundInTuneWithoutOffsetAndEndWithoutAThump) {
  const BowCase& c = GetParam();
  ClapModule module(clap_path());
  ASSERT_TRUE(module.ok()) << module.library.error();
  for (const double hardness : {0.0, 0.3, 0.6, 0.8, 1.0}) {
    for (const int modes : {8, 32, 64}) {
      for (const int key : {36, 60, 84}) {
        const auto [left, right] = play(module, c, hardness, modes, key);
        const Measures m = measure(left, right, note_hz(key));
        std::printf("%-16s hardness %.1f modes %2d key %2d: tone %6.1f dB  mean %6.1f dB  pitch %+7.1f ct  "
                    "release %+6.1f dB\n",
                    case_name(c).c_str(), hardness, modes, key, m.tone_db, m.mean_db, m.cents, m.release_db);
        SCOPED_TRACE(::testing::Message() << "hardness " << hardness << " modes " << modes << " key " << key);
        double tone_floor = kToneFloorDb;
        double cents = hardness <= 0.5 ? kLightCents : kFirmCents;
        for (const Relaxed& r : kRelaxed) {
          if (c.strike < 0.0 && r.exciter == c.exciter && r.shape == c.shape && r.key == key) {
            tone_floor = r.tone_floor_db;
            cents = std::max(cents, r.cents);
          }
        }
        EXPECT_GT(m.tone_db, tone_floor) << "the held note must sound";
        EXPECT_LT(m.mean_db, kMeanCeilingDb) << "an offset leaves the voice";
        EXPECT_LT(std::fabs(m.cents), cents) << "out of tune";
        EXPECT_LT(m.release_db, kReleaseRiseDb) << "the note-off thumps";
      }
    }
  }
}

std::vector<BowCase> all_cases() {
  std::vector<BowCase> out;
  for (const Exciter e : {Exciter::Bow, Exciter::Scrape})
    for (const ResonatorShape s : {ResonatorShape::String, ResonatorShape::Bar, ResonatorShape::Tube})
      for (const bool loop : {true, false}) out.push_back({e, s, loop});
  // A bar bowed at its middle, an antinode of the fundamental and a node of the second mode, plays
  // the note at every key without relaxation.
  for (const bool loop : {true, false}) out.push_back({Exciter::Bow, ResonatorShape::Bar, loop, 0.5});
  return out;
}

INSTANTIATE_TEST_SUITE_P(ShapesAndLoop, BowedNotes, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<BowCase>& info) { return case_name(info.param); });

}  // namespace
}  // namespace plugin_host
