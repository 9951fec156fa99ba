#pragma once
// The per-sample parameter frame: every smoothed parameter the engine plays from, advanced by one
// sample, with the terms derived from them, the eight slot snapshots (smoothed amounts), the
// global controller values, copies of the block's coefficients and the effect values.
//
// read_param_frame is the only place on the audio side where parameter smoothers advance, and it
// steps each of them exactly once per call. Parameters it does not read are never stepped: the
// engine reads those as plain values elsewhere (note start, block start, the LFO delays).
#include <array>
#include <cstdint>

#include "dravik/src/params/env.hpp"
#include "dravik/src/params/lfo.hpp"
#include "dravik/src/params/matrix.hpp"
#include "dravik/src/presets/fx_values.hpp"
#include "src/engine/block_coeffs.hpp"
#include "src/lib/midi_input.hpp"

namespace tolvar {

class TolvarParams;

// The exciter block of the frame: the first four smoothed, the rest plain (Flam in ms).
struct ExciterValues {
  float hardness = 0.0f;
  float colour = 0.0f;
  float strike = 0.0f;
  float level = 0.0f;
  float vel_hardness = 0.0f;
  float mallet_mass = 0.0f;
  float mallet_flam = 0.0f;

  friend bool operator==(const ExciterValues&, const ExciterValues&) = default;
};

// Envelope times in seconds and the sustain level, in this order.
using EnvTimes = std::array<float, 4>;
inline constexpr std::size_t kEnvAttack = 0;
inline constexpr std::size_t kEnvDecay = 1;
inline constexpr std::size_t kEnvSustain = 2;
inline constexpr std::size_t kEnvRelease = 3;

struct ParamFrame {
  float sample_rate = 0.0f;
  float decay_20s = 0.0f;
  float decay_200ms = 0.0f;
  uint32_t samples_150ms = 0;
  uint64_t mode_count = 0;  // at most 64
  float damping = 0.0f, hf_tilt = 0.0f, stiffness = 0.0f, tone = 0.0f, release_damp = 0.0f, hf_loss = 0.0f,
        key_track = 0.0f;
  float form = 0.0f;  // plain, 0..1: each voice smooths it itself
  float attack_exponent = 1.0f;
  uint8_t material = 0;
  bool attack_linear = true;
  ExciterValues exciter;
  float inv_samples_3ms = 0.0f, smooth_30ms = 0.0f, smooth_5ms = 0.0f;
  dravik::SlotSnapshots slots{};  // amounts smoothed
  float lfo1_rate = 0.0f;         // Hz, tempo-synced when the LFO offers sync
  uint8_t lfo1_shape = 0;
  float lfo2_rate = 0.0f;
  uint8_t lfo2_shape = 0;
  EnvTimes env1{};
  EnvTimes env2{};
  float bend = 0.0f;
  float mod_wheel = 0.0f, aftertouch = 0.0f, breath = 0.0f;
  float pedal = 0.0f, pedal_latch = 0.0f;
  float bend_ratio = 1.0f;
  float glide = 0.0f;
  float fade_3ms = 0.0f, glide_coeff = 0.0f;
  bool glide_on = false;
  float crash_rate = 0.0f;
  float crash_level = 0.0f;
  bool crash_on = false;
  float loop_lp = 0.0f, loop_hp = 0.0f;
  float loop_drive = 1.0f;
  float loop_gain = 0.0f;  // signed by the loop polarity
  float loop_delay = 0.0f, loop_ratio = 0.0f, shift = 0.0f, shift_lower = 0.0f;
  float shift_glide_coef = 1.0f;  // 1: a static shift
  float loop_comb = 0.0f;
  bool loop_locked = false;
  bool loop_on = false;
  float body_amount = 0.0f, body_size = 0.0f, body_damp = 0.0f, body_track = 0.0f;
  uint8_t body_type = 0;
  bool body_on = false;
  float spread = 0.0f, pickup = 0.0f, pickup_mix = 0.0f;
  float gain = 0.0f;  // linear
  dravik::FxValues fx;
  uint8_t shape = 0;

  friend bool operator==(const ParamFrame&, const ParamFrame&) = default;
};

// The rate an LFO plays at: its rate smoother advances one sample; an LFO that offers sync and has
// a tempo division chosen runs at that division's rate instead.
float lfo_rate(dravik::LfoParams& lfo, float tempo) noexcept;

// Advances the four smoothers of an envelope group (attack, decay, sustain, release) by one sample.
EnvTimes step_smoothers4(dravik::EnvParams& env) noexcept;

// One sample's frame. Steps every smoother the frame reads exactly once. tempo is the block's
// (120 when the host gives none); the controllers give bend, mod wheel, pressure and breath;
// pedal and pedal_latch are the render's smoothed pedal values.
ParamFrame read_param_frame(TolvarParams& params, float sample_rate, float tempo, const MidiInputState& controllers,
                            float pedal, float pedal_latch, const BlockCoeffs& block) noexcept;

// read_param_frame for the samples of one block of the host layer, which cuts its blocks at every
// parameter change it delivers. Once a read leaves every smoother resting on its target, the
// frame's parameter values cannot move again before the next block start, so the rest of the block
// reuses them and only the controller and pedal values (and the bend ratio) are taken anew. A value
// that the editor writes in the middle of a block is taken at the next block start, as if it had
// arrived there. Without such writes it gives, sample for sample, the frames read_param_frame gives.
class BlockFrameReader {
 public:
  // At every block start, before its first read.
  void begin_block() noexcept { resting_ = false; }
  const ParamFrame& read(TolvarParams& params, float sample_rate, float tempo, const MidiInputState& controllers,
                         float pedal, float pedal_latch, const BlockCoeffs& block) noexcept;
  // Whether the next read in this block reuses the parameter values.
  bool resting() const noexcept { return resting_; }
  // Whether the last read reused them (so they are those of the read before it).
  bool reused() const noexcept { return reused_; }

 private:
  ParamFrame frame_{};
  int32_t bend_range_ = 0;
  bool resting_ = false;
  bool reused_ = false;
};

}  // namespace tolvar
