#pragma once
// The five-band equaliser (low cut, low shelf, peak, high shelf, high cut) in double precision, and
// the biquad designs shared with the distortion's presence filter and the rotary speaker.
//
// - eq_band_plan: the nine EQ values -> which bands are in use and their designs.
// - design_biquad: the bilinear cookbook designs (also the fallback of the matched ones).
// - shelf_matched / eq_band_coeffs: designs matched to the analogue prototypes, which keep their
//   shape near the top of the band.
// - eq_curve_db: the response the editor draws, from the same designs (eq_curve_bands makes them
//   once for a whole curve).
// - Eq: the running equaliser; a band coming into or out of use fades over 10 ms, and planning runs
//   only when one of the nine values changes.
#include <array>
#include <cstdint>
#include <utility>

#include "dravik/src/presets/fx_values.hpp"

namespace dravik {

// Band kind code: -1 inactive, 0 low cut (high-pass), 1 low shelf, 2 peak, 3 high shelf,
// 4 high cut (low-pass).
using EqBandKind = int32_t;
inline constexpr EqBandKind kEqBandInactive = -1;
inline constexpr EqBandKind kEqBandLowCut = 0;
inline constexpr EqBandKind kEqBandLowShelf = 1;
inline constexpr EqBandKind kEqBandPeak = 2;
inline constexpr EqBandKind kEqBandHighShelf = 3;
inline constexpr EqBandKind kEqBandHighCut = 4;

struct EqBandSpec {
  EqBandKind kind = kEqBandInactive;
  float freq = 0.0f;  // Hz
  float gain = 0.0f;  // dB (shelves and peak)
  float q = 0.0f;     // peak only
};

// (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
struct BiquadCoeffs {
  double b0 = 0.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

struct MatchedShelf {
  bool valid = false;
  BiquadCoeffs coeffs;
};

// EQ Low Cut, Low Freq, Low Gain, Mid Freq, Mid Gain, Mid Q, High Freq, High Gain, High Cut.
using EqSettings = std::array<float, 9>;
inline constexpr int kEqBandCount = 5;

EqSettings eq_settings(const FxValues& v);
std::array<EqBandSpec, kEqBandCount> eq_band_plan(const EqSettings& s);
BiquadCoeffs design_biquad(const EqBandSpec& design, float sample_rate);
MatchedShelf shelf_matched(float freq, float gain_db, float sample_rate, bool high);
BiquadCoeffs eq_band_coeffs(const EqBandSpec& design, float sample_rate);
// Response in dB at f for sample rate fs; the mix and the band fades are not part of it.
float eq_curve_db(const EqSettings& s, float f, float fs);

// The same response in two steps, for a curve of many frequencies: the designs of the bands in
// use, made once, then the response at each frequency from them (the same value as above).
struct EqCurveBands {
  std::array<BiquadCoeffs, kEqBandCount> coeffs{};
  int count = 0;
};
EqCurveBands eq_curve_bands(const EqSettings& s, float fs);
float eq_curve_db(const EqCurveBands& bands, float f, float fs);

struct EqBand {
  EqBandSpec design;
  BiquadCoeffs left;
  std::array<double, 2> left_state{};
  BiquadCoeffs right;
  std::array<double, 2> right_state{};
  double level = 0.0;
  bool fading_out = false;
};

struct Eq {
  bool params_valid = false;
  EqSettings cached_params{};
  std::array<EqBand, kEqBandCount> bands{};
  double step = 1.0;
  float sample_rate = 44100.0f;

  explicit Eq(float rate);
  // Every band back to inactive with cleared states; forces a new plan at the next sample.
  void reset();
  // One stereo sample with the EQ's own mix (EQ Mix against the dry input clamped to +-100).
  std::pair<float, float> process(float left, float right, const FxValues& v);
  // n stereo samples in place, all with the same values: the outputs of n calls of process.
  void process_block(float* left, float* right, uint32_t n, const FxValues& v);
  // Replans the bands when one of the nine EQ values changed.
  void plan(const FxValues& v);
  // With the values v: every band in use is fully in and its states are exactly zero, so silence
  // in gives silence out and leaves the EQ as it is.
  bool rests_silent(const FxValues& v);
};

}  // namespace dravik
