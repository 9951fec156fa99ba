#pragma once
// The delay effect: up to `max_time` seconds of repeats with a filtered feedback loop, in four
// characters (Digital, Ping-Pong, Tape, BBD). Each character has a level that glides between 0 and 1,
// so a type change crossfades instead of cutting:
//   - digital path: two cubic-read lines, a one-pole high-cut/low-cut loop filter, the ping-pong
//     cross routing and the tape wow, flutter and saturation; suspended while BBD is fully in;
//   - BBD path: one `BbdLine` per channel, whose bandwidth, noise and clock leakage follow the time.
// The delay time glides at 0.5 s per second, so a time change bends the pitch of the repeats.
// `one_pole_cut_coeffs` and `cut_pair_magnitude` are shared with the editor's delay display.
#include <cstdint>
#include <utility>

#include "dravik/src/effects/delay_line.hpp"
#include "dravik/src/params/fx_types.hpp"
#include "dravik/src/presets/fx_values.hpp"

namespace dravik {

// (high-cut coefficient, low-cut coefficient) of the loop filter. A high-cut coefficient of 1 and a
// low-cut coefficient of 0 leave the signal untouched. The rate must give 0.45 × rate ≥ 10.
std::pair<float, float> one_pole_cut_coeffs(float low_cut, float high_cut, float sample_rate);

// Linear magnitude of one pass through the loop filter with the given coefficients at `freq`.
float cut_pair_magnitude(std::pair<float, float> coeffs, float freq, float sample_rate);

// A bucket-brigade delay model for one channel.
class BbdLine {
 public:
  BbdLine(float sample_rate, float max_time, uint32_t seed);

  // One sample through the line at delay time t (s) with feedback fb and the loop filter's
  // high-cut and low-cut coefficients.
  float process(float x, float t, float fb, float hc, float lc);

  // Clears the line and the filter states; coefficients, cached time and noise state stay.
  void reset();

  float bandwidth() const { return bandwidth_; }

 private:
  DelayLine line_;
  float loop_hc_ = 0.0f, loop_lc_ = 0.0f;
  float dc_x1_ = 0.0f, dc_y1_ = 0.0f;
  float coef_out1_ = 0.0f, coef_out2_ = 0.0f, coef_out3_ = 0.0f, coef_in_ = 0.0f;
  float sample_rate_;
  float max_time_;
  float in_lp_ = 0.0f, out_lp1_ = 0.0f, out_lp2_ = 0.0f, out_lp3_ = 0.0f;
  float dc_coef_;
  uint32_t noise_state_;
  float clock_phase_ = 0.0f;
  float cached_time_;
  float bandwidth_ = 0.0f;
};

class Delay {
 public:
  // Allocates the four lines; the only allocation of the effect.
  Delay(float sample_rate, float max_time);

  // One stereo sample; returns the wet pair (the chain applies Delay Mix).
  std::pair<float, float> process(float xl, float xr, const FxValues& v);
  // n stereo samples in place, all with the same values: the wet pairs of n calls of process.
  void process_block(float* left, float* right, uint32_t n, const FxValues& v);

  // Clears the lines, loop states and tape phases; the next sample jumps to the target time and
  // type levels. The glided time, the levels, the last type and the coefficients stay.
  void reset();

  // Whether the delay, fed exact silence with the values v, gives exact silence and stays as it is
  // but for the tape's wow and flutter: the digital path alone (BBD neither selected nor fading),
  // the time and the type levels settled, the lines and the loop filters at zero. The BBD path
  // adds its noise and clock leakage to the signal, so it never rests.
  bool rests(const FxValues& v) const;
  // n samples of silence while it rests: what process_block does besides the signal, its reading
  // of the values and the tape phases moving on as n samples of it move them.
  void rest(uint32_t n, const FxValues& v);

  float time() const { return time_; }
  float tape_level() const { return tape_level_; }
  float pingpong_level() const { return pingpong_level_; }
  float bbd_level() const { return bbd_level_; }
  bool digital_active() const { return digital_active_; }
  bool bbd_active() const { return bbd_active_; }
  std::pair<float, float> cut_coeffs() const { return {cut_hc_, cut_lc_}; }
  float max_time() const { return max_time_; }

 private:
  // What one set of values asks for, worked out once per call of process or process_block.
  struct Controls {
    DelayType type = DelayType::Digital;
    bool is_bbd = false;
    float target = 0.0f;  // clamped delay time
    float fb = 0.0f;      // clamped feedback
    float hc = 1.0f, lc = 0.0f;  // loop filter coefficients
    float pingpong_target = 0.0f;
  };
  // Longest block the steady fast path takes at once (its reads sit on the stack).
  static constexpr uint32_t kBlockRun = 256;
  bool steady_digital_block(float* left, float* right, uint32_t n, const Controls& c);
  // Reads the values: the first run's jump to the target, the routing type of the digital path,
  // the loop filter's coefficients when a cut moved.
  Controls controls(const FxValues& v);
  std::pair<float, float> step(float xl, float xr, const Controls& c);
  // Keeps the zero tails up after n samples: the digital lines took n pushes while that path ran;
  // a path that stopped leaves them unknown (its lines are cleared when it starts again).
  void note_pushes(uint32_t n);

  DelayLine line_l_, line_r_;
  ZeroTail zeros_l_, zeros_r_;  // of the digital lines
  BbdLine bbd_l_, bbd_r_;
  float loop_state_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float cached_low_cut_, cached_high_cut_;
  float cut_hc_ = 1.0f, cut_lc_ = 0.0f;
  float sample_rate_;
  float max_time_;
  float time_ = 0.3f;
  float tape_level_ = 0.0f;
  float pingpong_level_ = 0.0f;
  float bbd_level_ = 0.0f;
  float wow_phase_ = 0.0f, flutter_phase_ = 0.0f;
  bool digital_active_ = true;
  bool bbd_active_ = true;
  bool first_run_ = true;
  DelayType last_type_ = DelayType::Digital;
  // Per-sample steps from the rate: the tape phases, then the glides of time and levels.
  float wow_step_, flutter_step_;
  float time_step_, bbd_step_, tape_step_, pingpong_step_;
};

}  // namespace dravik
