#pragma once
// The body filter: five parallel two-pole band-pass resonators that colour a voice like an
// instrument body. Coefficients are cached twice: per body (type, size, damp, track, note, rate)
// and per resonator (frequency, decay, rate), so a steady body costs only the filtering. The states
// of all voices live side by side (BodyLanes): one sample of every voice's body is one pass over the
// five resonators with a vector lane per voice.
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

// The body states of all voices side by side: per resonator, rows of one lane per voice (lane i =
// voice index i) with the coefficients and the last two outputs, and per voice the last two inputs
// (the same for its five resonators). A sample of every voice that plays its body is one pass over
// the five resonators in vector lanes; each lane's result is the one the lane gives alone.
struct BodyLanes {
  static constexpr std::size_t kVoices = 16;
  using Row = std::array<float, kVoices>;
  // Lanes that step in a pass: all bits set for a stepping lane, zero for a lane left as it is.
  using Mask = std::array<int32_t, kVoices>;

  struct alignas(64) Resonator {
    Row gain{};  // 1 - r
    Row a1{};    // 2 r cos w
    Row a2{};    // -r^2
    Row y1{};    // the last two outputs
    Row y2{};
  };
  std::array<Resonator, kBodyResonators> res{};
  alignas(64) Row x1{};  // the last two inputs
  alignas(64) Row x2{};

  // Zeroes the lane's coefficients and states.
  void clear_lane(std::size_t lane) {
    for (Resonator& r : res) r.gain[lane] = r.a1[lane] = r.a2[lane] = r.y1[lane] = r.y2[lane] = 0.0f;
    x1[lane] = x2[lane] = 0.0f;
  }
  // One input sample through the lane's five resonators alone; returns the sum of their outputs in
  // resonator order: y_k = gain_k (x - x2) + a1_k y1_k + a2_k y2_k.
  float process_lane(std::size_t lane, float x) noexcept;
};

// One sample of the lanes whose mask is set: out[i] is what process_lane(i, x[i]) gives, with the
// same state changes; the other lanes keep their states (their out is not meant to be read; it is
// finite when their states are). level: 1 baseline, 2 AVX2, 3 AVX-512, capped by what this CPU has.
void step_body_lanes(BodyLanes& lanes, const BodyLanes::Row& x, const BodyLanes::Mask& step, BodyLanes::Row& out,
                     int level) noexcept;
// The widest level step_body_lanes runs at on this CPU (and in this build).
int body_lanes_cpu_level() noexcept;

// One voice's body tuning: the cached coefficients and the key they were made from. The filter
// state and the coefficients it runs with live in the voice's lane of a BodyLanes.
struct BodyFilter {
  static constexpr uint8_t kNoKey = 255;

  // Per resonator: the cached coefficients.
  std::array<ResonatorCoeffs, kBodyResonators> coeffs{};
  float key_size = 0.0f;
  float key_damp = 0.0f;
  float key_track = 0.0f;
  uint8_t key_type = kNoKey;
  uint8_t key_note = 0;
  float key_sample_rate = 0.0f;

  // Recomputes the resonators when any argument changed and writes them to the lane. type is 0
  // (Off) .. 5 (Tube). The check is inline: the voices call this every sample and the arguments
  // rarely move. A cleared filter (no key) zeroes its lane's states first: clear() cannot reach
  // the lane, and nothing runs the lane between the clear and this call.
  void update(BodyLanes& lanes, std::size_t lane, uint8_t type, float size, float damp, float track, uint8_t note,
              float sample_rate) {
    if (key_type != kNoKey && type == key_type && size == key_size && damp == key_damp && track == key_track &&
        note == key_note && sample_rate == key_sample_rate)
      return;
    if (key_type == kNoKey) lanes.clear_lane(lane);
    retune(lanes, lane, type, size, damp, track, note, sample_rate);
  }
  // Recomputes the resonators unconditionally, writes them to the lane and records the arguments.
  void retune(BodyLanes& lanes, std::size_t lane, uint8_t type, float size, float damp, float track, uint8_t note,
              float sample_rate);
  // Invalidates every resonator and the body key; the lane's states are zeroed on the next update.
  void clear() { *this = BodyFilter{}; }
};

}  // namespace tolvar
