/*
 * Runs a five-band stereo equaliser in double precision and computes the response curve of the
 * same filters. The settings become a plan of band designs, each active design becomes biquad
 * coefficients, and the bands then filter in series, the output of one feeding the next. A matched
 * design is tried first where there is one, with the plain bilinear design as fallback.
 * Coefficients are redone only when a setting that matters to the band moves, and bands enter and
 * leave by a level ramp. The per-sample and block paths share the plan, the ramp and the filter
 * states, so calls to them can be mixed.
 */
#include "dravik/src/effects/eq.hpp"

#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <limits>
#include <numbers>

#include "dravik/src/check.hpp"
#include "dravik/src/effects/block_runs.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSqrt2 = std::numbers::sqrt2;

// Normalised angular frequency after the clamp shared by every design: 10 Hz .. 0.49 x rate.
double band_omega(float freq, double fs, double* clamped = nullptr) {
  // The upper limit stays under half the rate, so w stays below pi and sin(w) stays positive,
  // which the designs need. The check asks for a rate of at least about 20.4 Hz, since below that
  // the two ends of the clamp would cross.
  const double lim = 0.49 * fs;
  TOLVAR_CHECK(lim >= 10.0, "sample rate too low for a biquad design");
  // At 48000 Hz the limit is 23520 Hz, so a request for 30000 Hz is designed at 23520 Hz, which
  // gives w = 0.98 pi.
  const double f = min_num(lim, max_num(10.0, static_cast<double>(freq)));
  if (clamped) *clamped = f;
  return 2.0 * kPi * f / fs;
}

// Catches what the sign tests in the matched designs let through: a NaN compares false with `<
// 0.0`, so it reaches the coefficients and is rejected here.
bool all_finite(const BiquadCoeffs& c) {
  return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) &&
         std::isfinite(c.a2);
}

// Matched two-pole low-pass, damping 1/sqrt(2): -3.01 dB at the cutoff, exactly 1 at DC.
bool matched_lowpass(double w, BiquadCoeffs& c) {
  // The poles are the analog ones mapped through exp: with damping 1/sqrt(2) both the decay and
  // the rotation per sample are w/sqrt(2). The pole radius is below 1 for every w above 0, so the
  // filter is stable.
  const double a1 = -2.0 * std::exp(-w / kSqrt2) * std::cos(w / kSqrt2);
  const double a2 = std::exp(-kSqrt2 * w);
  const double sw = std::sin(w / 2.0);
  const double phi = sw * sw;
  const double s = 1.0 + a1 + a2;
  const double t = 1.0 - a1 + a2;
  // Solves for (b0 - b1) squared. With phi = sin²(w/2) and b2 = 0, the squared numerator is s²(1 -
  // phi) + (b0 - b1)²phi, and it has to equal half the squared denominator at the cutoff.
  const double b1sq = ((t * t * phi + s * s * (1.0 - phi) - 16.0 * a2 * phi * (1.0 - phi)) * 0.7071067811865476 *
                           0.7071067811865476 -
                       s * s * (1.0 - phi)) /
                      phi;
  // There is no real b1 for this target, so the caller falls back to design_biquad.
  if (b1sq < 0.0) return false;
  c.b0 = (std::sqrt(b1sq) + s) / 2.0;
  // Makes b0 + b1 equal s, the denominator's sum at DC, which is what fixes the gain there at 1.
  c.b1 = s - c.b0;
  c.b2 = 0.0;
  c.a1 = a1;
  c.a2 = a2;
  return true;
}

// Matched peak: exactly the requested gain at the centre and 0 dB at DC.
bool matched_peak(double w, float gain_db, float q, BiquadCoeffs& c) {
  const double g = std::pow(10.0, static_cast<double>(gain_db) / 20.0);
  // The damping shrinks with the square root of the linear gain: +12 dB at q = 1 gives g = 3.98
  // and zeta = 1 / (2 * 1.995), about 0.25. A cut raises it instead, and it can pass 1.
  const double zeta = 1.0 / (2.0 * max_num(static_cast<double>(q), 0.1) * std::sqrt(g));
  // Above a damping of 1 the poles are real and the cosine turns into a hyperbolic cosine; without
  // the switch the square root would get a negative argument.
  const double k = zeta <= 1.0 ? std::cos(std::sqrt(1.0 - zeta * zeta) * w) : std::cosh(std::sqrt(zeta * zeta - 1.0) * w);
  const double a1 = -2.0 * std::exp(-zeta * w) * k;
  const double a2 = std::exp(-2.0 * zeta * w);
  const double sw = std::sin(w / 2.0);
  const double phi1 = sw * sw;
  const double phi0 = 1.0 - phi1;
  const double phi2 = 4.0 * phi0 * phi1;
  const double p = 1.0 + a1 + a2;
  const double m = 1.0 - a1 + a2;
  const double big_a0 = p * p;
  const double big_a1 = m * m;
  const double big_a2 = -4.0 * a2;
  // r1 is the squared numerator wanted at the centre, g² times the squared denominator. r2 is the
  // same for the slope over phi1. Meeting both puts a stationary point of the response at the
  // centre, not just the right gain.
  const double r1 = (big_a0 * phi0 + big_a1 * phi1 + big_a2 * phi2) * g * g;
  const double r2 = (-big_a0 + big_a1 + 4.0 * (phi0 - phi1) * big_a2) * g * g;
  const double big_b0 = big_a0;
  // big_b0 is already fixed by 0 dB at DC, so the two centre conditions leave two unknowns.
  // Substituting big_b1 into the gain equation isolates big_b2.
  const double big_b2 = (r1 - r2 * phi1 - big_b0) / (4.0 * phi1 * phi1);
  const double big_b1 = r2 + big_b0 + 4.0 * (phi1 - phi0) * big_b2;
  if (big_b1 < 0.0) return false;
  const double ww = (std::sqrt(big_b0) + std::sqrt(big_b1)) / 2.0;
  if (ww * ww + big_b2 < 0.0) return false;
  // Splits the squared-magnitude terms back into coefficients: b0 and b2 add up to ww and multiply
  // to -big_b2 / 4. Together with b1 they sum to sqrt(big_b0), the denominator's DC sum.
  c.b0 = (ww + std::sqrt(ww * ww + big_b2)) / 2.0;
  c.b1 = (std::sqrt(big_b0) - std::sqrt(big_b1)) / 2.0;
  c.b2 = -big_b2 / (4.0 * c.b0);
  c.a1 = a1;
  c.a2 = a2;
  return true;
}

void clear_band(EqBand& band) { band = EqBand{}; }

// One transposed direct-form II step; a filter whose output or state stops being finite is zeroed
// and passes its input for this sample.
double run_biquad(const BiquadCoeffs& c, std::array<double, 2>& s, double x) {
  double y = c.b0 * x + s[0];
  // The new states go into locals first, so a non-finite value is never stored.
  const double s1 = c.b1 * x - c.a1 * y + s[1];
  const double s2 = c.b2 * x - c.a2 * y;
  // x - x is 0 for every finite x and NaN otherwise: one test covers all three values.
  if (!((y - y) + (s1 - s1) + (s2 - s2) == 0.0)) {
    s[0] = 0.0;
    s[1] = 0.0;
    return x;
  }
  // Both states must be tiny before either is cleared, as one can pass through zero while the
  // other still carries signal. Clearing ends the decay in exact zeros, which is what rests_silent
  // looks for, and keeps it out of the slow subnormal range.
  if (std::fabs(s1) < 1e-30 && std::fabs(s2) < 1e-30) {
    s[0] = 0.0;
    s[1] = 0.0;
  } else {
    s[0] = s1;
    s[1] = s2;
  }
  return y;
}

// Compares only the fields that the kind's design uses: a cut ignores gain and q, a shelf ignores
// q. A change in an ignored field does not cause a redesign.
bool design_changed(const EqBandSpec& had, const EqBandSpec& want) {
  if (had.kind != want.kind) return true;
  switch (want.kind) {
    case kEqBandLowCut:
    case kEqBandHighCut: return had.freq != want.freq;
    case kEqBandLowShelf:
    case kEqBandHighShelf: return had.freq != want.freq || had.gain != want.gain;
    default: return had.freq != want.freq || had.gain != want.gain || had.q != want.q;
  }
}

}  // namespace

// The order here is the index order that eq_band_plan reads, so the two have to change together.
EqSettings eq_settings(const FxValues& v) {
  return {v.eq_lcut, v.eq_lfreq, v.eq_lgain, v.eq_mfreq, v.eq_mgain, v.eq_mq, v.eq_hfreq, v.eq_hgain, v.eq_hcut};
}

// Decides which bands are active and bounds their gain and q. A cut at its end stop (20 Hz or
// 20000 Hz), a gain within 0.01 dB of zero or a non-finite setting makes the band inactive.
// Frequencies pass through as they are, because band_omega clamps them at design time.
std::array<EqBandSpec, kEqBandCount> eq_band_plan(const EqSettings& s) {
  const auto fin = [](float x) { return std::isfinite(x); };
  const auto clamp_gain = [](float g) { return min_num(max_num(g, -30.0f), 30.0f); };
  std::array<EqBandSpec, kEqBandCount> p{};
  p[0].kind = fin(s[0]) && s[0] > 20.0f ? kEqBandLowCut : kEqBandInactive;
  p[0].freq = s[0];
  p[1].kind = fin(s[1]) && fin(s[2]) && std::fabs(s[2]) > 0.01f ? kEqBandLowShelf : kEqBandInactive;
  p[1].freq = s[1];
  p[1].gain = clamp_gain(s[2]);
  p[2].kind = fin(s[3]) && fin(s[4]) && fin(s[5]) && std::fabs(s[4]) > 0.01f ? kEqBandPeak : kEqBandInactive;
  p[2].freq = s[3];
  p[2].gain = clamp_gain(s[4]);
  p[2].q = min_num(max_num(s[5], 0.1f), 20.0f);
  p[3].kind = fin(s[6]) && fin(s[7]) && std::fabs(s[7]) > 0.01f ? kEqBandHighShelf : kEqBandInactive;
  p[3].freq = s[6];
  p[3].gain = clamp_gain(s[7]);
  p[4].kind = fin(s[8]) && s[8] < 20000.0f ? kEqBandHighCut : kEqBandInactive;
  p[4].freq = s[8];
  return p;
}

// Bilinear-transform designs, normalised by a0. They take no square root that can fail, which lets
// eq_band_coeffs fall back on them.
BiquadCoeffs design_biquad(const EqBandSpec& design, float sample_rate) {
  const double fs = static_cast<double>(sample_rate);
  const double w = band_omega(design.freq, fs);
  const double s = std::sin(w);
  const double c = std::cos(w);
  BiquadCoeffs r;
  switch (design.kind) {
    case kEqBandLowCut:
    case kEqBandHighCut: {
      // This is sin(w) / (2Q) at Q = 1/sqrt(2), the Butterworth value.
      const double alpha = s / kSqrt2;
      const double a0 = 1.0 + alpha;
      r.a1 = -2.0 * c / a0;
      r.a2 = (1.0 - alpha) / a0;
      if (design.kind == kEqBandLowCut) {
        r.b0 = r.b2 = (1.0 + c) / (2.0 * a0);
        r.b1 = -(1.0 + c) / a0;
      } else {
        r.b0 = r.b2 = (1.0 - c) / (2.0 * a0);
        r.b1 = (1.0 - c) / a0;
      }
      return r;
    }
    case kEqBandLowShelf:
    case kEqBandHighShelf: {
      // The square root of the linear gain, hence 40 and not 20: +12 dB gives a = 1.995, and the
      // shelf's plateau is a² = 3.98.
      const double a = std::pow(10.0, static_cast<double>(design.gain) / 40.0);
      const double alpha = s / kSqrt2;
      const double d = 2.0 * std::sqrt(a) * alpha;
      if (design.kind == kEqBandLowShelf) {
        const double a0 = (a + 1.0) + (a - 1.0) * c + d;
        r.b0 = a * ((a + 1.0) - (a - 1.0) * c + d) / a0;
        r.b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c) / a0;
        r.b2 = a * ((a + 1.0) - (a - 1.0) * c - d) / a0;
        r.a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c) / a0;
        r.a2 = ((a + 1.0) + (a - 1.0) * c - d) / a0;
      } else {
        const double a0 = (a + 1.0) - (a - 1.0) * c + d;
        r.b0 = a * ((a + 1.0) + (a - 1.0) * c + d) / a0;
        r.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0;
        r.b2 = a * ((a + 1.0) + (a - 1.0) * c - d) / a0;
        r.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0;
        r.a2 = ((a + 1.0) - (a - 1.0) * c - d) / a0;
      }
      return r;
    }
    case kEqBandPeak: {
      const double a = std::pow(10.0, static_cast<double>(design.gain) / 40.0);
      const double alpha = s / (2.0 * max_num(static_cast<double>(design.q), 0.1));
      const double a0 = 1.0 + alpha / a;
      r.b0 = (1.0 + alpha * a) / a0;
      r.b1 = -2.0 * c / a0;
      r.b2 = (1.0 - alpha * a) / a0;
      r.a1 = -2.0 * c / a0;
      r.a2 = (1.0 - alpha / a) / a0;
      return r;
    }
    default:
      // No band: the identity.
      r.b0 = 1.0;
      return r;
  }
}

MatchedShelf shelf_matched(float freq, float gain_db, float sample_rate, bool high) {
  MatchedShelf out;
  const double fs = static_cast<double>(sample_rate);
  const double big_g = std::pow(10.0, static_cast<double>(gain_db) / 20.0);
  // Near 0 dB the targets p0, p1 and p2 below all become 1 and the solution for c turns into 0 /
  // 0, so the identity is returned directly.
  if (std::fabs(1.0 - big_g) < 1e-6) {
    out.valid = true;
    out.coeffs.b0 = 1.0;
    return out;
  }
  // Both shelves are solved as a high shelf. A low shelf of gain G is a high shelf of gain 1/G
  // scaled by G: for +6 dB, g is 0.501 and the final factor ig is 1.995, which leaves the top at
  // unity.
  const double g = high ? big_g : 1.0 / big_g;
  const double ig = 1.0 / g;
  double f = 0.0;
  band_omega(freq, fs, &f);
  const double x = f / (fs / 2.0);
  const double x2 = x * x;
  const double x4 = x2 * x2;
  // h0 and h1 are two further matching frequencies as fractions of half the rate. For a 1000 Hz
  // shelf at 48000 Hz, x is 0.0417 and they fall near 2479 Hz and 1024 Hz.
  const double h0 = x / std::sqrt(1.543 * x2 + 0.16);
  const double h1 = x / std::sqrt(3.806 * x2 + 0.947);
  const double h0_4 = h0 * h0 * h0 * h0;
  const double h1_4 = h1 * h1 * h1 * h1;
  // Squared gains of the analog shelf at half the rate (p0), at h0 (p1) and at h1 (p2). The
  // digital filter is solved to meet these, with DC held at 1 before scaling.
  const double p0 = (g + x4) / (ig + x4);
  const double p1 = (g * h0_4 + x4) / (ig * h0_4 + x4);
  const double p2 = (g * h1_4 + x4) / (ig * h1_4 + x4);
  const double sin0 = std::sin(kPi / 2.0 * h0);
  const double sin1 = std::sin(kPi / 2.0 * h1);
  const double s0 = sin0 * sin0;
  const double s1 = sin1 * sin1;
  const double u = (1.0 - s1) * (p2 - 1.0);
  const double v = (1.0 - s0) * (p1 - 1.0);
  const double x0 = (p0 - p1) * s0 * s0;
  const double x1 = (p0 - p2) * s1 * s1;
  const double c = (x1 * v - x0 * u) / (x0 * s1 * u - x1 * s0 * v);
  const double d = v * (1.0 + s0 * c) / x0;
  // A negative value here would go under a square root below. Returning before valid is set makes
  // eq_band_coeffs use design_biquad.
  if (d < 0.0 || p0 * d < 0.0) return out;
  const double e0 = (c - p0 * d) / 4.0;
  const double e1 = (c - d) / 4.0;
  const double f0 = (1.0 + std::sqrt(p0 * d)) / 2.0;
  const double f1 = (1.0 + std::sqrt(d)) / 2.0;
  if (f0 * f0 + e0 < 0.0 || f1 * f1 + e1 < 0.0) return out;
  const double n0 = (f0 + std::sqrt(f0 * f0 + e0)) / 2.0;
  const double n1 = (f1 + std::sqrt(f1 * f1 + e1)) / 2.0;
  // Before this factor the DC gain is n1. The high shelf is brought back to 1 at DC and the low
  // shelf to ig, its full gain.
  const double r = high ? 1.0 / n1 : ig / n1;
  out.coeffs.b0 = n0 * r;
  out.coeffs.b1 = (1.0 - f0) * r;
  out.coeffs.b2 = -e0 * r / (4.0 * n0);
  out.coeffs.a1 = (1.0 - f1) / n1;
  out.coeffs.a2 = -e1 / (4.0 * n1 * n1);
  out.valid = true;
  return out;
}

BiquadCoeffs eq_band_coeffs(const EqBandSpec& design, float sample_rate) {
  const double fs = static_cast<double>(sample_rate);
  BiquadCoeffs c;
  bool ok = false;
  switch (design.kind) {
    case kEqBandHighCut: ok = matched_lowpass(band_omega(design.freq, fs), c); break;
    case kEqBandPeak: ok = matched_peak(band_omega(design.freq, fs), design.gain, design.q, c); break;
    case kEqBandLowShelf:
    case kEqBandHighShelf: {
      const MatchedShelf m = shelf_matched(design.freq, design.gain, sample_rate, design.kind == kEqBandHighShelf);
      ok = m.valid;
      c = m.coeffs;
      break;
    }
    default: break;  // the low cut uses the cookbook design
  }
  // Low cuts and inactive bands arrive with ok still false, so they take design_biquad too, which
  // gives the identity for an inactive band.
  if (ok && all_finite(c)) return c;
  return design_biquad(design, sample_rate);
}

// Packs the active bands to the front, so an index here is not the band's number. The designs are
// the ones plan uses, without the level ramp or the mix.
EqCurveBands eq_curve_bands(const EqSettings& s, float fs) {
  EqCurveBands bands;
  for (const EqBandSpec& design : eq_band_plan(s)) {
    if (design.kind == kEqBandInactive) continue;
    bands.coeffs[static_cast<size_t>(bands.count++)] = eq_band_coeffs(design, fs);
  }
  return bands;
}

// Evaluates each biquad from phi = sin²(pi f / fs) with no complex arithmetic. bp and ap are the
// coefficient sums at DC, bm and am those at half the rate.
float eq_curve_db(const EqCurveBands& bands, float f, float fs) {
  const double sp = std::sin(2.0 * kPi * static_cast<double>(f) / static_cast<double>(fs) * 0.5);
  const double phi = sp * sp;
  double sum = 0.0;
  for (int i = 0; i < bands.count; ++i) {
    const BiquadCoeffs& c = bands.coeffs[static_cast<size_t>(i)];
    const double bm = c.b0 - c.b1 + c.b2;
    const double bp = c.b0 + c.b1 + c.b2;
    const double am = 1.0 - c.a1 + c.a2;
    const double ap = 1.0 + c.a1 + c.a2;
    const double num = bm * bm * phi + bp * bp * (1.0 - phi) - 16.0 * c.b0 * c.b2 * phi * (1.0 - phi);
    const double den = am * am * phi + ap * ap * (1.0 - phi) - 16.0 * c.a2 * phi * (1.0 - phi);
    // The floor limits a band to -240 dB and keeps the logarithm finite where the numerator
    // vanishes, as for a low cut at f = 0.
    sum += 10.0 * std::log10(max_num(num / den, 1e-24));
  }
  return static_cast<float>(sum);
}

// Redesigns every active band on each call. To draw many frequencies, build the bands once and use
// the overload above.
float eq_curve_db(const EqSettings& s, float f, float fs) { return eq_curve_db(eq_curve_bands(s, fs), f, fs); }

// The ramp lasts 10 ms: at 48000 Hz the step is 1/480. Below 100 Hz the step is 1, so a band
// switches within one sample.
Eq::Eq(float rate)
    : step(1.0 / max_num(0.01 * static_cast<double>(rate), 1.0)), sample_rate(rate) {}

void Eq::reset() {
  // Without this, plan would see unchanged settings after a reset and leave the cleared bands
  // without a design.
  params_valid = false;
  for (EqBand& b : bands) clear_band(b);
}

void Eq::plan(const FxValues& v) {
  const EqSettings now = eq_settings(v);
  if (!params_valid || now != cached_params) {
    params_valid = true;
    cached_params = now;
    const auto plan = eq_band_plan(now);
    for (int i = 0; i < kEqBandCount; ++i) {
      EqBand& b = bands[i];
      // A band that is switched off keeps its old design and coefficients while it fades. If it
      // comes back before the fade ends, it climbs again from its present level.
      b.fading_out = plan[i].kind == kEqBandInactive;
      if (!b.fading_out && design_changed(b.design, plan[i])) {
        // New coefficients take over at once, while the states and the level carry on, so a moving
        // knob does not restart the filter.
        b.left = eq_band_coeffs(plan[i], sample_rate);
        b.right = b.left;
        b.design = plan[i];
      }
    }
  }
}

// Tells whether silent input would give silence and change nothing. It applies the new settings
// first, so a change that starts a fade is seen at once and counts as not resting.
bool Eq::rests_silent(const FxValues& v) {
  plan(v);
  for (const EqBand& b : bands) {
    if (b.design.kind == kEqBandInactive) continue;
    if (b.fading_out || b.level != 1.0) return false;
    if (b.left_state[0] != 0.0 || b.left_state[1] != 0.0 || b.right_state[0] != 0.0 || b.right_state[1] != 0.0) {
      return false;
    }
  }
  return true;
}

namespace {

// A non-finite input becomes 0 and the rest is held to ±100, so one bad sample cannot enter the
// filters.
double eq_dry(float x) { return std::isfinite(x) ? static_cast<double>(min_num(max_num(x, -100.0f), 100.0f)) : 0.0; }

double eq_mix(const FxValues& v) {
  return std::isfinite(v.eq_mix) ? min_num(max_num(static_cast<double>(v.eq_mix), 0.0), 1.0) : 0.0;
}

}  // namespace

std::pair<float, float> Eq::process(float left, float right, const FxValues& v) {
  const double dry_l = eq_dry(left);
  const double dry_r = eq_dry(right);
  const double m = eq_mix(v);
  // Has to come before the loop, which relies on fading_out and the coefficients being current.
  plan(v);

  double xl = dry_l;
  double xr = dry_r;
  for (EqBand& b : bands) {
    if (b.design.kind == kEqBandInactive) continue;
    // Stepping comes before filtering, so a new band is already heard at one step on its first
    // sample. Zero can be reached only while fading out.
    b.level = b.fading_out ? max_num(b.level - step, 0.0) : min_num(b.level + step, 1.0);
    if (b.level == 0.0) {
      clear_band(b);
      continue;
    }
    const double yl = run_biquad(b.left, b.left_state, xl);
    const double yr = run_biquad(b.right, b.right_state, xr);
    // Blends the band in by its level: with input 1, filter output 2 and level 0.25 the next band
    // gets 1.25.
    xl += (yl - xl) * b.level;
    xr += (yr - xr) * b.level;
  }
  return {static_cast<float>(dry_l + (xl - dry_l) * m), static_cast<float>(dry_r + (xr - dry_r) * m)};
}

namespace {

// The two channels side by side, lane 0 left and lane 1 right.
typedef double Pair __attribute__((vector_size(16)));
// Comparing two Pairs gives all ones or all zeros in each 64-bit lane, so the results can be used
// as bit masks.
typedef int64_t PairMask __attribute__((vector_size(16)));

// One coefficient of both channels' biquads.
Pair pair_of(double l, double r) { return Pair{l, r}; }

// run_biquad on both channels at once: each lane does run_biquad's operations in its order, and
// its tests pick per lane what the branches pick.
[[gnu::always_inline]] inline Pair run_biquad_pair(const Pair* c, Pair& s0, Pair& s1, Pair x) {
  const Pair y = c[0] * x + s0;
  const Pair n1 = c[1] * x - c[3] * y + s1;
  const Pair n2 = c[2] * x - c[4] * y;
  const PairMask finite = (y - y) + (n1 - n1) + (n2 - n2) == 0.0;
  // All bits but the sign: the AND below takes the absolute value of each lane.
  const PairMask magnitude = PairMask{} + INT64_MAX;
  const Pair a1 = reinterpret_cast<Pair>(reinterpret_cast<PairMask>(n1) & magnitude);
  const Pair a2 = reinterpret_cast<Pair>(reinterpret_cast<PairMask>(n2) & magnitude);
  const PairMask tiny = (a1 < 1e-30) & (a2 < 1e-30);
  const PairMask keep = finite & ~tiny;
  // Both lanes keep their states (nearly always): a branch, not a blend, so the tests stay off the
  // recursion's chain of dependent operations.
  if (__builtin_expect(_mm_movemask_pd(reinterpret_cast<__m128d>(keep)) == 3, 1)) {
    s0 = n1;
    s1 = n2;
    return y;
  }
  // At least one lane needs clearing. A tiny lane still returns y, while a non-finite lane returns
  // its input, and the other lane is left unaffected.
  s0 = keep ? n1 : Pair{};
  s1 = keep ? n2 : Pair{};
  return finite ? y : x;
}

// eq_dry without a branch, for the block's rows.
[[gnu::always_inline]] inline double eq_dry_lane(float x) {
  const float low = x > -100.0f ? x : -100.0f;
  const float clamped = low < 100.0f ? low : 100.0f;
  // The test looks at x itself, since clamping has already turned an infinity into ±100. A NaN
  // fails the comparison and gives 0.
  return std::fabs(x) <= std::numeric_limits<float>::max() ? static_cast<double>(clamped) : 0.0;
}

}  // namespace

void Eq::process_block(float* left, float* right, uint32_t n, const FxValues& v) {
  // The values are those of every sample of the block, so the plan of the first sample holds for
  // all. Each band is independent of the others but for its input, so the block goes through one
  // band at a time, its states and coefficients held in locals: per sample the same operations in
  // the same order as process, on both channels at once.
  const double m = eq_mix(v);
  plan(v);
  constexpr uint32_t kChunk = 64;
  Pair dry[kChunk], x[kChunk];
  in_runs(n, kChunk, [&](const uint32_t c) {
    // The dry copy is needed for the mix at the end, because x is overwritten by each band in
    // turn.
    for (uint32_t k = 0; k < c; ++k) dry[k] = x[k] = Pair{eq_dry_lane(left[k]), eq_dry_lane(right[k])};
    for (EqBand& b : bands) {
      if (b.design.kind == kEqBandInactive) continue;
      const Pair coef[5] = {pair_of(b.left.b0, b.right.b0), pair_of(b.left.b1, b.right.b1),
                            pair_of(b.left.b2, b.right.b2), pair_of(b.left.a1, b.right.a1),
                            pair_of(b.left.a2, b.right.a2)};
      Pair s0{b.left_state[0], b.right_state[0]}, s1{b.left_state[1], b.right_state[1]};
      double level = b.level;
      const bool out = b.fading_out;
      uint32_t k = 0;
      bool cleared = false;
      if (!out && level == 1.0 && min_num(1.0 + step, 1.0) == 1.0) {
        // Fully in: every step of the level gives 1 back, so only the filter runs.
        for (; k < c; ++k) {
          const Pair y = run_biquad_pair(coef, s0, s1, x[k]);
          // Assigning y instead could differ from process in rounding: with x = 100 and y = 1e-20,
          // x + (y - x) gives 0.
          x[k] += (y - x[k]) * 1.0;
        }
      }
      // Does nothing after the fast loop, which leaves k at c.
      for (; k < c; ++k) {
        level = out ? max_num(level - step, 0.0) : min_num(level + step, 1.0);
        // Stops before this sample is filtered, as process does, so x from here on goes to the
        // next band unchanged.
        if (level == 0.0) {
          cleared = true;
          break;
        }
        const Pair y = run_biquad_pair(coef, s0, s1, x[k]);
        x[k] += (y - x[k]) * level;
      }
      if (cleared) {
        clear_band(b);  // the rest of the block passes this band by
      } else {
        // Turns the lanes back into one state pair per channel, so the next run or a call to
        // process carries on from here. A cleared band must skip this, or its old states would
        // come back.
        b.left_state = {s0[0], s1[0]};
        b.right_state = {s0[1], s1[1]};
        b.level = level;
      }
    }
    for (uint32_t k = 0; k < c; ++k) {
      const Pair y = dry[k] + (x[k] - dry[k]) * m;
      left[k] = static_cast<float>(y[0]);
      right[k] = static_cast<float>(y[1]);
    }
  }, left, right);
}

}  // namespace dravik
