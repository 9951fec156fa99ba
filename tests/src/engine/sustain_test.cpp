// Sustained exciters played through the plug-in object: bowed and blown notes held for 2 s with
// the loop locked to the key must sound at the played pitch, and a bowed note with the loop at its
// highest amount and the loop drive at its maximum must stay finite and bounded for a minute.
//
// The pitch is the strongest frequency within 400 cents of the played note, refined between the
// scan's steps; the measurement is checked first on a tone whose frequency is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <ostream>
#include <vector>

#include "tests/src/engine/render_fixture.hpp"

namespace tolvar::test {
namespace {

constexpr float kRate = 48000.0f;

using dravik::enum_index;
using dravik::Exciter;

double note_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }
double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

// Strongest frequency of x[from, from + count) within 400 cents of `expected`: a scan in steps of
// about 3.5 cents, then a parabola through the log powers around the best step.
double measured_pitch(const std::vector<float>& x, std::size_t from, std::size_t count, double expected) {
  const double lo = expected * std::pow(2.0, -400.0 / 1200.0);
  const double hi = expected * std::pow(2.0, 400.0 / 1200.0);
  const double step = expected * 0.002;
  const double best = strongest_frequency(x, from, count, lo, hi, step, kRate);
  const double a = std::log(tone_power(x, from, count, best - step, kRate) + 1e-300);
  const double b = std::log(tone_power(x, from, count, best, kRate) + 1e-300);
  const double c = std::log(tone_power(x, from, count, best + step, kRate) + 1e-300);
  const double curve = a - 2.0 * b + c;
  const double shift = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -1.0, 1.0) : 0.0;
  return best + shift * step;
}

TEST(SustainedTone, PitchMeasurementFindsAKnownTone) {
  // Five harmonics with falling levels, 200 cents below and 30 cents above the reference notes.
  for (const double offset : {-200.0, -30.0, 0.0, 30.0}) {
    for (const int note : {45, 60, 69}) {
      const double f = note_hz(note) * std::pow(2.0, offset / 1200.0);
      std::vector<float> x(96000);
      for (std::size_t i = 0; i < x.size(); ++i) {
        double s = 0.0;
        for (int h = 1; h <= 5; ++h) s += std::sin(2.0 * std::numbers::pi * f * h * static_cast<double>(i) / kRate) / h;
        x[i] = static_cast<float>(0.1 * s);
      }
      EXPECT_NEAR(cents(measured_pitch(x, 24000, 72000, note_hz(note)), note_hz(note)), offset, 1.0)
          << "note " << note << " offset " << offset;
    }
  }
}

struct ToneCase {
  const char* name;
  int32_t exciter;
  float hardness;
  int note;
  double tolerance_cents;
};

std::ostream& operator<<(std::ostream& os, const ToneCase& c) {
  return os << c.name << " hardness " << c.hardness << " note " << c.note;
}

// A nylon string of 24 partials (as many as the bowed string presets use) with the loop locked to
// the key, every effect off.
std::unique_ptr<Renderer> locked_loop_voice(int32_t exciter, float hardness, float loop) {
  auto r = std::make_unique<Renderer>(kRate);
  TolvarParams& p = r->params();
  p.exciter.set_plain(exciter);
  p.shape.set_plain(enum_index(dravik::ResonatorShape::String));
  p.material.set_plain(enum_index(dravik::Material::Nylon));
  p.mode_count.set_plain(24);
  p.hardness.set_plain(hardness, 0.0f);
  p.loop_amount.set_plain(loop, 0.0f);
  p.loop_mode.set_plain(enum_index(dravik::LoopMode::Lock));
  return r;
}

class SustainedToneAtPitch : public ::testing::TestWithParam<ToneCase> {};

TEST_P(SustainedToneAtPitch, HeldNoteSoundsAtThePlayedPitch) {
  const ToneCase& c = GetParam();
  const auto r = locked_loop_voice(c.exciter, c.hardness, 0.6f);
  r->render(2400);
  r->note_on(static_cast<uint8_t>(c.note), 0.8f);
  const Rendered out = r->render(static_cast<uint32_t>(2.0f * kRate));
  // The second half second onwards: past the onset and the 30 ms contact ramp.
  const std::size_t from = static_cast<std::size_t>(0.5f * kRate);
  const std::size_t count = out.left.size() - from;
  for (const float v : out.left) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GT(rms(out.left, from, count), 1e-3) << "the note must keep sounding while held";
  const double f = measured_pitch(out.left, from, count, note_hz(c.note));
  // A bow or a reed pulls a string by a few cents, never by a semitone.
  EXPECT_NEAR(cents(f, note_hz(c.note)), 0.0, c.tolerance_cents) << f << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    BowReedAir, SustainedToneAtPitch,
    ::testing::Values(ToneCase{"Bow", enum_index(Exciter::Bow), 0.5f, 45, 10.0}, ToneCase{"Bow", enum_index(Exciter::Bow), 0.5f, 60, 10.0},
                      ToneCase{"Bow", enum_index(Exciter::Bow), 0.5f, 69, 10.0}, ToneCase{"Bow", enum_index(Exciter::Bow), 0.3f, 60, 10.0},
                      ToneCase{"Reed", enum_index(Exciter::Reed), 0.5f, 45, 10.0}, ToneCase{"Reed", enum_index(Exciter::Reed), 0.5f, 60, 10.0},
                      ToneCase{"Reed", enum_index(Exciter::Reed), 0.5f, 69, 10.0}, ToneCase{"Air", enum_index(Exciter::Air), 0.5f, 45, 10.0},
                      ToneCase{"Air", enum_index(Exciter::Air), 0.5f, 60, 10.0}, ToneCase{"Air", enum_index(Exciter::Air), 0.5f, 69, 10.0}));

TEST(SustainedTone, BowWithFullLoopAndDriveStaysFiniteAndBoundedForAMinute) {
  const auto r = locked_loop_voice(enum_index(Exciter::Bow), 0.5f, 0.99f);
  TolvarParams& p = r->params();
  p.loop_drive.set_plain(p.loop_drive.range().max, 0.0f);
  r->render(2400);
  r->note_on(60, 1.0f);
  const auto total = static_cast<uint32_t>(60.0f * kRate);
  const dravik::LevelMeters& meters = *r->plugin.level_meters;
  // The pre-effect meter holds the voice sum's peak of every sample: its largest value is the
  // sum's largest magnitude before the output stage's safety clamp.
  float sum_peak = 0.0f;
  float out_peak = 0.0f;
  bool finite = true;
  std::vector<float> last_second;
  last_second.reserve(static_cast<std::size_t>(kRate));
  const Rendered out = r->render(total, [&](uint32_t) {
    sum_peak = std::max(sum_peak, meters.pre_fx_peak.load(std::memory_order_relaxed));
  });
  for (std::size_t i = 0; i < out.left.size(); ++i) {
    finite = finite && std::isfinite(out.left[i]) && std::isfinite(out.right[i]);
    out_peak = std::max({out_peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
  }
  sum_peak = std::max(sum_peak, meters.pre_fx_peak.load(std::memory_order_relaxed));
  EXPECT_TRUE(finite);
  // A voice whose output stopped being finite is cleared and stops: this one must still play.
  EXPECT_TRUE(r->voice(0).active);
  EXPECT_GT(rms(out.left, out.left.size() - static_cast<std::size_t>(kRate), static_cast<std::size_t>(kRate)), 1e-3);
  EXPECT_LT(sum_peak, 4.0f);
  EXPECT_LT(out_peak, 4.0f) << "the output clamp must not be what keeps it bounded";
}

}  // namespace
}  // namespace tolvar::test
