#pragma once
// The body filter: five parallel two-pole band-pass resonators that colour a voice like an
// instrument body. Coefficients are cached twice: per body (type, size, damp, track, note, rate)
// and per resonator (frequency, decay, rate), so a steady body costs only the filtering. The five
// resonators run side by side in one vector of eight lanes (three lanes stay zero); they share the
// input and so its two delayed samples.
#include <array>
#include <cstdint>

namespace tolvar {

// Body type codes (the "body" parameter's variant index).
constexpr uint8_t kBodyOff = 0;
constexpr uint8_t kBodyWood = 1;
constexpr uint8_t kBodyMetal = 2;
constexpr uint8_t kBodyGlass = 3;
constexpr uint8_t kBodyCardboard = 4;
constexpr uint8_t kBodyTube = 5;

constexpr std::size_t kBodyResonators = 5;

struct BodyResonance {
  std::array<float, kBodyResonators> frequency;  // Hz
  std::array<float, kBodyResonators> decay;      // seconds to fall by 60 dB
};

// Rows for Wood..Tube (index = type - 1).
extern const std::array<BodyResonance, 5> kBodyResonances;

struct ResonatorCoeffs {
  bool valid = false;
  float key_frequency = 0.0f;
  float key_decay = 0.0f;
  float key_sample_rate = 0.0f;
  float gain = 0.0f;  // 1 - r
  float a1 = 0.0f;    // 2 r cos w
  float a2 = 0.0f;    // -r^2

  void update(float frequency, float decay, float sample_rate);
};

struct BodyFilter {
  static constexpr uint8_t kNoKey = 255;
  static constexpr std::size_t kLanes = 8;  // resonators, padded to a vector
  using Row = std::array<float, kLanes>;

  // What every sample reads comes first (three cache lines), the coefficients' caches that only a
  // retuning reads last.
  // Per resonator: the gains (1 - r) and feedback terms in rows.
  alignas(32) Row gain{};
  alignas(32) Row a1{};
  alignas(32) Row a2{};
  // Per resonator: the last two outputs.
  alignas(32) Row y1{};
  alignas(32) Row y2{};
  // The last two inputs (the same for every resonator).
  float x1 = 0.0f;
  float x2 = 0.0f;
  float key_size = 0.0f;
  float key_damp = 0.0f;
  float key_track = 0.0f;
  uint8_t key_type = kNoKey;
  uint8_t key_note = 0;
  float key_sample_rate = 0.0f;
  // The caller's number for the arguments of the last update (0: none; see update with a serial).
  uint64_t key_serial = 0;
  // Per resonator: the cached coefficients.
  std::array<ResonatorCoeffs, kBodyResonators> coeffs{};

  // Recomputes the resonators when any argument changed. type is 0 (Off) .. 5 (Tube). The check is
  // inline: the voices call this every sample and the arguments rarely move.
  void update(uint8_t type, float size, float damp, float track, uint8_t note, float sample_rate) {
    if (key_type != kNoKey && type == key_type && size == key_size && damp == key_damp && track == key_track &&
        note == key_note && sample_rate == key_sample_rate)
      return;
    retune(type, size, damp, track, note, sample_rate);
  }
  // The same for a caller that numbers its arguments (all but the note): a serial other than 0 that
  // is the last call's, with the same note, stands for the same arguments, which leave the
  // resonators as they are (or work them out again alike), so nothing is compared.
  void update(uint64_t serial, uint8_t type, float size, float damp, float track, uint8_t note, float sample_rate) {
    if (serial != 0 && serial == key_serial && note == key_note) return;
    update(type, size, damp, track, note, sample_rate);
    key_serial = serial;
  }
  // Recomputes the resonators unconditionally and records the arguments.
  void retune(uint8_t type, float size, float damp, float track, uint8_t note, float sample_rate);
  // One input sample through the five resonators; returns the sum of their outputs, in resonator
  // order: y_k = gain_k (x - x2) + a1_k y1_k + a2_k y2_k.
  float process(float x) {
    typedef float V8 __attribute__((vector_size(32)));
    V8 g, b1, b2, s1, s2;
    __builtin_memcpy(&g, gain.data(), sizeof g);
    __builtin_memcpy(&b1, a1.data(), sizeof b1);
    __builtin_memcpy(&b2, a2.data(), sizeof b2);
    __builtin_memcpy(&s1, y1.data(), sizeof s1);
    __builtin_memcpy(&s2, y2.data(), sizeof s2);
    const V8 y = g * (x - x2) + b1 * s1 + b2 * s2;
    __builtin_memcpy(y2.data(), &s1, sizeof s1);
    __builtin_memcpy(y1.data(), &y, sizeof y);
    x2 = x1;
    x1 = x;
    return (((y[0] + y[1]) + y[2]) + y[3]) + y[4];
  }
  // Zeroes every state, invalidates every resonator and the body key.
  void clear();
};

}  // namespace tolvar
