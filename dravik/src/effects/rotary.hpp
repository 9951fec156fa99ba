#pragma once
// Rotary: a rotating-speaker cabinet heard through two microphones.
//
// The mono input is split by a three-way Linkwitz-Riley crossover (200 Hz and 800 Hz) into a
// static bass band, a drum band and a treble band for the horn. Each rotor's mouth circles its
// axis; the sound reaching a microphone is read from the rotor's line at the current path length
// (Doppler), scaled by the inverse distance and coloured by a directivity table indexed by the
// angle between the mouth and the microphone. The horn is also heard by a reflection from a
// surface behind the rotors. Rotor speeds ramp with their own time constants and can be braked.
//
// Everything runs at rate' = max(rate, 8000). Rotor phases and speeds are 64-bit; they survive
// reset() so the rotors keep turning, and the chain publishes the phases to the editor.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "dravik/src/effects/delay_line.hpp"
#include "dravik/src/effects/filter.hpp"
#include "dravik/src/presets/fx_values.hpp"

namespace dravik {

struct Rotor {
  double phase = 0.0;  // turns, 0..1
  double speed = 0.0;  // turns per second; the drum turns against the horn
  double accel_coef = 0.0;
  double decel_coef = 0.0;
  double brake_coef = 0.0;
};

// Per-sample approach coefficient that covers 95 % of a step of the target in `seconds`.
double rotor_coef(double seconds, double rate);

class Rotary {
 public:
  // Target speeds in turns per second by RotarySpeed (Stop, Slow, Fast).
  static constexpr std::array<double, 3> kHornSpeed{0.0, 0.7333333333333333, 6.7};
  static constexpr std::array<double, 3> kDrumSpeed{0.0, -0.7, -6.2};
  static constexpr std::size_t kDirSteps = 64;

  explicit Rotary(float sample_rate);

  // One stereo sample with "Rotary Mix" already applied.
  std::pair<float, float> process(float xl, float xr, const FxValues& values);
  // n stereo samples (outputs not overlapping the inputs), every one with the values v: the
  // results of process on each in turn, to the bit. The rotor angles and everything the paths take
  // from them (lengths, read weights, directivity, distance gains) are worked out for a stretch of
  // samples at once, one sample per vector lane; the crossover fills the lines for the whole
  // stretch, then each path's reads run as a loop of their own, and the directivity states step
  // sample by sample.
  void process_block(const float* xl, const float* xr, float* yl, float* yr, uint32_t n, const FxValues& values);
  // The longest stretch process_block works out at once.
  static constexpr uint32_t kBlockMax = 64;
  // Clears lines, filter states and directivity states; the rotors keep their phase and speed.
  void reset();

  // Whether the rotary, fed exact silence, gives exact silence and stays as it is but for its
  // rotors: its three lines, crossover and horn filters and directivity states all at zero.
  bool rests() const;
  // n samples of silence while it rests: the rotors ramp and turn as n samples of process move them.
  void rest(uint32_t n, const FxValues& values);

  // Rotor angles in turns (0..1) for the editor's display.
  double horn_phase() const { return horn.phase; }
  double drum_phase() const { return drum.phase; }

  struct Bands {
    float bass;
    float drum;
    float treble;
  };
  // Advances the crossover by one sample of the mono input; the three bands sum to an allpass of m.
  Bands split_bands(float m);
  // What one stereo input sample puts into the three lines: the bands of its mono mix (0 when
  // that is not finite), the horn's band through its presence peak and driver low-pass; the
  // filters' tiny states are flushed to zero.
  struct LineFeeds {
    float horn;
    float drum;
    float bass;
  };
  LineFeeds line_feeds(float xl, float xr);

  struct Mic {
    float x;
    float y;
  };
  // One rotor's left and right output from its line at the current rotor angle.
  template <bool kCubic>
  std::pair<float, float> render_rotor(const DelayLine& line, const Rotor& rotor, float radius,
                                       float reflection, std::array<float, 4>& state, Mic left,
                                       Mic right, float dist) const;

  DelayLine horn_line;
  DelayLine drum_line;
  DelayLine bass_line;
  std::array<float, kDirSteps + 1> dir_gain{};
  std::array<float, kDirSteps + 1> dir_coef{};
  Rotor horn;
  Rotor drum;
  // Per microphone (left, right): direct-path and reflected-path directivity filter states,
  // stored as {left direct, left reflected, right direct, right reflected}.
  std::array<float, 4> horn_state{};
  std::array<float, 4> drum_state{};
  float horn_radius = 0.15f;
  float drum_radius = 0.05f;
  float horn_reflection = 0.5f;
  Svf xover_hi;
  Svf xover_lo;
  Svf xover_ap;
  Svf horn_lp;
  float sample_rate;  // rate'
  std::array<float, 5> horn_peak{};  // b0, b1, b2, a1, a2
  std::array<float, 2> horn_peak_state{};

 private:
  void step_rotor(Rotor& rotor, double target, bool brake) const;
  // The speed step_rotor moves the rotor to.
  static double next_speed(const Rotor& rotor, double target, bool brake);
  // Keeps the zero tails of the three lines up after n pushes to each.
  void note_pushes(uint32_t n);
  ZeroTail horn_zeros_, drum_zeros_, bass_zeros_;
  // Microphone position and balance gains for these values (cached while they hold).
  void update_geometry(float dist, float spread, float bal);
  struct PathRows;
  // One rotor's paths over a stretch: what render_rotor works out before its line reads.
  void rotor_paths(const float* c, const float* s, uint32_t n, float radius, float reflection, Mic left, Mic right,
                   float dist, PathRows& rows) const;
  // One stretch of process_block (at most kBlockMax samples), in phases: the controls, rotor
  // angles and path rows; then either every push first and the reads as loops (when no read
  // reaches a sample the stretch's later pushes overwrite) or sample by sample; the directivity
  // states kept last.
  struct StretchPaths;
  struct PathStates;
  void run_block(const float* xl, const float* xr, float* yl, float* yr, uint32_t n, const FxValues& values);
  void stretch_paths(uint32_t n, const FxValues& values, StretchPaths& paths);
  bool reads_fit_ahead(uint32_t n, const StretchPaths& paths) const;
  void run_ahead(const float* xl, const float* xr, float* yl, float* yr, uint32_t n, const StretchPaths& paths,
                 PathStates& st);
  void run_serial(const float* xl, const float* xr, float* yl, float* yr, uint32_t n, const StretchPaths& paths,
                  PathStates& st);

  // Per directivity table step k: the gain, its step to k + 1, the coefficient and its step (the
  // differences the interpolations take, worked out once).
  std::array<std::array<float, 4>, kDirSteps> dir_steps_{};
  // Balance gains, recomputed only when the balance moves (NaN: nothing cached yet).
  float cached_balance_ = std::numeric_limits<float>::quiet_NaN();
  float horn_gain_ = 1.0f;
  float drum_gain_ = 1.0f;
  // Microphone position, recomputed only when the distance or the spread moves.
  float cached_dist_ = std::numeric_limits<float>::quiet_NaN();
  float cached_spread_ = std::numeric_limits<float>::quiet_NaN();
  float mic_x_ = 0.0f;
  float mic_y_ = 0.0f;
};

}  // namespace dravik
