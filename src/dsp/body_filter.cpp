#include "src/dsp/body_filter.hpp"

#include <cmath>

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"

namespace tolvar {

namespace {

// The resonance frequencies stay between 20 Hz and 0.49 of the sample rate, just below half the
// rate (the margin is the model's choice; it states no derivation).
constexpr float kMinFrequency = 20.0f;
constexpr float kMaxFrequencyFraction = 0.49f;
// Floors that keep the divisions finite: a decay of 1 ms and a size of 0.001.
constexpr float kMinDecay = 0.001f;
constexpr float kMinSize = 0.001f;
// Body Track moves the frequencies one octave per 12 semitones away from middle C (note 60).
constexpr int kTrackCentreNote = 60;
constexpr float kSemitonesPerOctave = 12.0f;

}  // namespace

const std::array<BodyResonance, 5> kBodyResonances = {{
    {{220.0f, 540.0f, 980.0f, 1700.0f, 2900.0f}, {0.08f, 0.06f, 0.05f, 0.04f, 0.03f}},     // Wood
    {{380.0f, 1100.0f, 2200.0f, 3700.0f, 5400.0f}, {0.25f, 0.18f, 0.12f, 0.08f, 0.06f}},   // Metal
    {{1100.0f, 2400.0f, 3900.0f, 5800.0f, 8000.0f}, {0.4f, 0.3f, 0.2f, 0.15f, 0.1f}},      // Glass
    {{110.0f, 280.0f, 520.0f, 900.0f, 1600.0f}, {0.03f, 0.025f, 0.02f, 0.015f, 0.012f}},   // Cardboard
    {{180.0f, 540.0f, 900.0f, 1260.0f, 1620.0f}, {0.2f, 0.15f, 0.12f, 0.1f, 0.08f}},       // Tube
}};

void ResonatorCoeffs::update(float frequency, float decay, float sample_rate) {
  if (valid && frequency == key_frequency && decay == key_decay && sample_rate == key_sample_rate) return;
  const float hi = kMaxFrequencyFraction * sample_rate;
  const float f = std::fmin(std::fmax(frequency, kMinFrequency), hi);
  // A fall of 60 dB over the decay time.
  const float r = std::exp(-dravik::kLn1000F / (std::fmax(decay, kMinDecay) * sample_rate));
  gain = 1.0f - r;
  a1 = 2.0f * r * std::cos(dravik::kTwoPiF * f / sample_rate);
  a2 = -(r * r);
  key_frequency = frequency;
  key_decay = decay;
  key_sample_rate = sample_rate;
  valid = true;
}

void BodyFilter::retune(uint8_t type, float size, float damp, float track, uint8_t note, float sample_rate) {
  TOLVAR_CHECK(type <= kBodyTube, "body filter: body type out of range");
  if (type != kBodyOff) {
    const float octaves = static_cast<float>(static_cast<int>(note) - kTrackCentreNote) / kSemitonesPerOctave;
    const float v = std::exp2(octaves * track);
    const float s = std::fmax(size, kMinSize);
    const BodyResonance& row = kBodyResonances[type - 1];
    for (std::size_t k = 0; k < kBodyResonators; ++k) {
      coeffs[k].update(row.frequency[k] / s * v, row.decay[k] * damp, sample_rate);
      gain[k] = coeffs[k].gain;
      a1[k] = coeffs[k].a1;
      a2[k] = coeffs[k].a2;
    }
  }
  key_type = type;
  key_size = size;
  key_damp = damp;
  key_track = track;
  key_note = note;
  key_sample_rate = sample_rate;
  key_serial = 0;  // a caller's number no longer names these arguments
}

void BodyFilter::clear() { *this = BodyFilter{}; }

}  // namespace tolvar
