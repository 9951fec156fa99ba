#pragma once
// The two modulated short-delay effects.
//   Chorus: 1..4 voices reading two lines (even voices the left, odd the right) at a base delay
//     swept by one shared oscillator with a per-voice phase offset plus a slow random drift per line,
//     panned with equal power, optionally darkened by a one-pole low-pass. Voice-count changes
//     crossfade over 10 ms, shape changes glide over 20 ms.
//   Flanger: one line per channel read at a swept delay, the read (optionally damped) fed back.
// Both return the wet pair; the chain blends it with the dry signal by the effect's mix.
// `chorus_voice_position` and `one_pole_lowpass_magnitude` are shared with the editor's displays.
#include <array>
#include <cstdint>
#include <utility>

#include "dravik/src/effects/delay_line.hpp"
#include "dravik/src/presets/fx_values.hpp"

namespace dravik {

struct PanGain {
  float left = 0.0f;
  float right = 0.0f;
};
using ChorusGains = std::array<PanGain, 4>;

// Equal-power pan gains of `count` voices spread over ±`spread`; unused pairs are 0.
ChorusGains chorus_voice_gains(uint8_t count, float spread);

// Pan position (−1 left .. +1 right) of voice `index` of `count`.
float chorus_voice_position(uint8_t count, uint8_t index, float spread);

// |H| at `freq` of the one-pole low-pass used for the chorus tone and the flanger damping.
float one_pole_lowpass_magnitude(float cutoff, float freq, float sample_rate);

// Oscillator shapes of both effects, phase in cycles; the triangle starts at 0 rising.
float fx_lfo_sine(float phase);
float fx_lfo_triangle(float phase);

class Chorus {
 public:
  // What one sample's voices read: oscillator phase, delays in samples and the shape blend.
  struct Tap {
    float phase = 0.0f;         // shared oscillator phase, cycles
    float phase_offset = 0.0f;  // per-voice offset, cycles
    float base = 0.0f;
    float depth = 0.0f;
    float drift_left = 0.0f;
    float drift_right = 0.0f;
    float shape_blend = 0.0f;  // 0 sine .. 1 triangle
  };

  explicit Chorus(float sample_rate);

  std::pair<float, float> process(float left, float right, const FxValues& v);
  // n stereo samples in place, all with the same values: the wet pairs of n calls of process.
  void process_block(float* left, float* right, uint32_t n, const FxValues& v);

  // (left, right) sum of `count` voices (1..4) with the given pan gains.
  std::pair<float, float> read_voices(uint8_t count, const ChorusGains& gains, const Tap& tap) const;

  // Clears the lines, oscillator, drift and tone; the next sample takes the voice count and shape
  // at once and ramps the input in over 10 ms.
  void reset();

  // Whether the chorus, fed exact silence with the values v, gives exact silence and stays as it is
  // but for its oscillator and drift: settled (input ramp, voice crossfade and shape glide done),
  // both lines at zero, and the tone filter too when it is on.
  bool rests(const FxValues& v) const;
  // n samples of silence while it rests: the oscillator and the drift move on (the same draws in
  // the same order, sample by sample) as n samples of process move them.
  void rest(uint32_t n, const FxValues& v);

  uint8_t voices() const { return voices_; }
  uint8_t prev_voices() const { return prev_voices_; }
  float voice_fade() const { return voice_fade_; }
  float shape_blend() const { return shape_blend_; }
  // Drift offsets (samples) of the last processed sample, left line then right line.
  std::pair<float, float> last_drift() const { return {last_drift_[0], last_drift_[1]}; }
  // Sweep depth and drift headroom (samples) of the last processed sample.
  float last_depth() const { return last_depth_; }
  float last_headroom() const { return last_headroom_; }

 private:
  struct Drift {
    uint32_t seed = 0;
    float target = 0.0f;
    float smooth1 = 0.0f;
    float smooth2 = 0.0f;
    uint32_t counter = 0;
  };
  static constexpr uint32_t kSeedLeft = 0x9e3779b9u;
  static constexpr uint32_t kSeedRight = 0x85ebca6bu;

  void step_drift(Drift& g);

  // The block path at rest, in phases: whether the block qualifies, the read ages and the states
  // the sweep ends in (false when a read would reach a sample the block's pushes overwrite), the
  // states kept, the pushes, then the reads with the tone filter.
  struct SteadySweep;
  bool steady_block(float* left, float* right, uint32_t n, const FxValues& v);
  bool at_rest(uint32_t n, const FxValues& v) const;
  // Input ramp, voice crossfade and shape glide done, the gains and the tone as the values want.
  bool settled(const FxValues& v) const;
  bool steady_sweep(uint32_t n, const FxValues& v, unsigned voices, const LineView& line_l, const LineView& line_r,
                    SteadySweep& sweep);
  void keep_sweep(const SteadySweep& sweep);
  void push_block(const float* left, const float* right, uint32_t n);
  void read_block(float* left, float* right, uint32_t n, unsigned voices, const SteadySweep& sweep,
                  const LineView& line_l, const LineView& line_r, bool tone);

  float sample_rate_;
  DelayLine line_l_, line_r_;
  ZeroTail zeros_l_, zeros_r_;
  double lfo_phase_ = 0.0;
  float input_gain_ = 0.0f;
  Drift drift_[2];
  uint32_t drift_period_;
  float drift_coef_;
  uint8_t voices_ = 0;
  uint8_t prev_voices_ = 0;
  float voice_fade_ = 1.0f;
  float shape_blend_ = 0.0f;
  ChorusGains gains_{};
  uint8_t gains_voices_ = 0;
  float gains_spread_ = -1.0f;
  bool tone_active_ = false;
  float tone_state_[2] = {0.0f, 0.0f};
  float tone_cutoff_cache_ = 20000.0f;
  float tone_rate_cache_ = 0.0f;
  float tone_coef_ = 0.0f;
  float fade_step_;
  float shape_step_;
  float last_drift_[2] = {0.0f, 0.0f};
  float last_depth_ = 0.0f;
  float last_headroom_ = 0.0f;
};

class Flanger {
 public:
  explicit Flanger(float sample_rate);

  std::pair<float, float> process(float left, float right, const FxValues& v);
  // n stereo samples in place, all with the same values: the wet pairs of n calls of process.
  void process_block(float* left, float* right, uint32_t n, const FxValues& v);

  // Clears the lines, the oscillator and the damping states; the damping coefficient stays.
  void reset();

  // Whether the flanger, fed exact silence with the values v, gives exact silence and stays as it is
  // but for its oscillator: both lines at zero, and the damping states when the loop is damped.
  bool rests(const FxValues& v) const;
  // n samples of silence while it rests: the oscillator moves on as n samples of process move it.
  void rest(uint32_t n, const FxValues& v);

 private:
  float sample_rate_;
  DelayLine line_l_, line_r_;
  ZeroTail zeros_l_, zeros_r_;
  double lfo_phase_ = 0.0;
  float damp_state_[2] = {0.0f, 0.0f};
  float damp_cutoff_cache_ = 20000.0f;
  float damp_rate_cache_ = 0.0f;
  float damp_coef_ = 1.0f;
};

}  // namespace dravik
