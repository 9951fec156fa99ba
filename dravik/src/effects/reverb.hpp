#pragma once
// Reverb: three complete networks side by side and the control logic around them.
//
//   RoomReverb   eight damped combs and four series allpasses per channel (Freeverb tuning)
//   HallReverb   eight-line feedback delay network, Hadamard mixing, modulated line lengths,
//                four input diffusers per channel
//   PlateReverb  figure-eight tank of two TankStage halves with modulated allpasses, four input
//                diffusers, fourteen output taps
//   Reverb       pre-delay, Size/Damp smoothing and coefficient updates, 20 ms crossfades of the
//                network inputs on a type change, idle drop of silent networks, stereo width
//
// process steps one sample; process_block runs a block with the same results to the bit: the
// controls and the pre-delay still step per sample, and each network runs over stretches whose line
// reads all come from before the stretch (every read reaches back further than the stretch is
// long), so the reads go first as runs, the recursive parts follow sample by sample with their
// states in locals or vectors, and the pushes go last. The room's comb filters and the hall's
// loop filters step several lines per vector at the process's kernel level (kernel_level).
//
// Lengths are given at a reference rate (44100 Hz for room and hall, 29761 Hz for the plate) and
// scaled to the actual rate when a network is built. Every value stored into a line or a loop
// filter state goes through flush_denormal, so an invalid input decays to silence.
// The networks carry no coefficients of their own choosing: Reverb::update_network writes them.
//
// Files: reverb_parts (rings, diffusers, oscillators, length scaling), reverb_room, reverb_hall,
// reverb_plate (one network each), reverb_stretch.hpp (the block paths' shared stretch kernels),
// reverb (the Reverb around them and the echo display's render).
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "dravik/src/effects/reverb_hall.hpp"
#include "dravik/src/effects/reverb_parts.hpp"
#include "dravik/src/effects/reverb_plate.hpp"
#include "dravik/src/effects/reverb_room.hpp"
#include "dravik/src/params/fx_types.hpp"
#include "dravik/src/presets/fx_values.hpp"

namespace dravik {

class Reverb {
 public:
  static constexpr std::size_t kNetworks = 3;

  explicit Reverb(float sample_rate);

  // Requested pre-delay in seconds, clamped to 0..0.25 s; a value that is not finite is ignored.
  void set_pre_delay(float seconds);
  // Coefficients of network k (0 room, 1 hall, 2 plate) from the smoothed size and damp.
  void update_network(std::size_t k);
  // One stereo sample; returns the wet signal (the caller mixes it with the dry input).
  StereoOut process(float xl, float xr, const FxValues& values) {
    return process(xl, xr, values.reverb_size, values.reverb_damp, values.reverb_width,
                   values.reverb_type);
  }
  // The same processing with the four controls given directly (the editor's offline render).
  // A type byte past Plate counts as Room.
  StereoOut process(float xl, float xr, float size, float damp, float width, uint8_t type);
  StereoOut process(float xl, float xr, float size, float damp, float width, ReverbType type) {
    return process(xl, xr, size, damp, width, static_cast<uint8_t>(type));
  }
  // n stereo samples in place, all with the values v: the wet pairs of n calls of process, to the
  // bit. The controls step per sample; the networks run over the stretches between coefficient
  // updates.
  void process_block(float* left, float* right, uint32_t n, const FxValues& v);
  // Clears the networks and the pre-delay; the next sample starts afresh with only the chosen
  // network active.
  void reset();

  // Decay time in seconds that network k is tuned to at this size.
  static double decay_seconds(std::size_t k, float size);

  // Whether the reverb, fed exact silence with the values v, gives exact silence and stays silent:
  // the controls settled (fades done, no pre-delay crossfade, the smoothing still, no coefficient
  // update pending), the chosen network the only one active, and its lines, filters and the
  // pre-delay all zero. That last is found by scanning the lines, at most once every
  // kProbeInterval samples of running, and holds for as long as the reverb rests.
  bool rests(const FxValues& v);
  // n samples of silence while it rests: the coefficient check counts on and the chosen network's
  // oscillators turn as n samples of process would turn them.
  void rest(uint32_t n, const FxValues& v);
  static constexpr uint32_t kProbeInterval = 4096;

  RoomReverb room;
  HallReverb hall;
  PlateReverb plate;
  LoopRing pre_l;
  LoopRing pre_r;
  std::size_t pre_target = 0;
  std::size_t pre_old = 0;
  std::size_t pre_new = 0;
  float last_size = 0.5f;
  float last_damp = 0.5f;
  float sample_rate;
  std::array<float, kNetworks> fade{};
  std::array<uint32_t, kNetworks> idle{};
  float pre_xfade = 1.0f;
  float size = 0.5f;
  float damp = 0.5f;
  float smooth_coef;
  uint32_t check_count = 0;
  float fade_step;
  float pre_xfade_step;
  uint32_t idle_limit;
  std::array<bool, kNetworks> active{true, true, true};
  bool first_run = true;

 private:
  // Longest stretch the block path works on at once (its rows sit on the stack).
  static constexpr uint32_t kRun = 64;
  struct Controls {
    float size, damp, width;
    std::size_t k;
  };
  static Controls controls(float size_in, float damp_in, float width_in, uint8_t type);
  // One sample's control steps before the networks run: the first run's setup, smoothing, fades and
  // the chosen network's activation. True when this sample's check finds the size or damp moved:
  // the active networks then want new coefficients (update_active) before they run this sample.
  bool step_controls(const Controls& c);
  // What is left of step_controls once the first run is done, the fades have settled and the
  // chosen network is on: the smoothing and the check.
  bool step_smoothing(const Controls& c);
  // Whether step_smoothing would leave size and damp exactly as they are.
  bool smoothing_at_rest(const Controls& c) const;
  // The clamped Size and Damp the smoothing moves toward (a value that is not finite holds its own).
  std::pair<float, float> smoothing_targets(const Controls& c) const;
  // The coefficient check, every 32nd sample: true when the size or damp moved since the last update.
  bool count_check();
  void update_active();
  // Pre-delay of one sample: pushes the input and returns the delayed pair.
  StereoOut step_pre_delay(LineView& line_l, LineView& line_r, float sl, float sr);
  // The pre-delay of m samples (at most kRun) of raw input into pl, pr.
  void pre_delay_run(const float* left, const float* right, float* pl, float* pr, uint32_t m);
  // The networks over samples a..b - 1 of a stretch: inputs pl, pr scaled per sample by each
  // network's fade in fades, outputs summed into wet_l, wet_r; idle networks drop out.
  void run_networks(uint32_t a, uint32_t b, const float* pl, const float* pr, const float (*fades)[kRun],
                    std::size_t k, float* wet_l, float* wet_r);
  void process_network_block(std::size_t i, const float* xl, const float* xr, float* out_l, float* out_r,
                             uint32_t n);
  void clear_network(std::size_t k);
  StereoOut process_network(std::size_t k, float l, float r);
  // Every line and filter state of network k, and the pre-delay, is zero (either sign).
  bool silent(std::size_t k) const;
  // Ran: the zero scan no longer holds, and the next one waits out part of its interval.
  void ran(uint32_t n) {
    quiet_ = false;
    probe_wait_ = probe_wait_ > n ? probe_wait_ - n : 0;
  }

  bool quiet_ = false;       // the last scan found everything zero, and nothing ran since
  uint32_t probe_wait_ = 0;  // samples to run before the next scan
};

// The editor's reverb display: the response to a unit sample in both channels, rendered offline at
// 24000 Hz for 2 s with the reverb's own processing (no dry/wet mix), kept as the peak magnitude
// of each channel over bins of 100 samples.
inline constexpr float kReverbEchoRate = 24000.0f;
inline constexpr std::size_t kReverbEchoSamples = 48000;
inline constexpr std::size_t kReverbEchoBinSamples = 100;
inline constexpr std::size_t kReverbEchoBins = kReverbEchoSamples / kReverbEchoBinSamples;
using ReverbEchoResponse = std::array<std::pair<float, float>, kReverbEchoBins>;

// Allocates (builds a private Reverb); editor thread only, never on the audio path.
ReverbEchoResponse render_reverb_echo(float size, float damp, float width, float pre_delay_s,
                                      uint8_t type);

}  // namespace dravik
