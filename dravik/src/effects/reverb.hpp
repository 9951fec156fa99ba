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
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dravik/src/effects/delay_line.hpp"
#include "dravik/src/numeric.hpp"
#include "dravik/src/params/fx_types.hpp"
#include "dravik/src/presets/fx_values.hpp"

namespace dravik {

using StereoOut = std::pair<float, float>;

// round(length * rate / reference_rate), half away from zero; 2 when that is below 3.
std::size_t scale_reverb_length(std::size_t length, float rate, double reference_rate);
// The smallest prime not below n (2 for n below 2).
std::size_t next_prime_at_least(std::size_t n);

inline constexpr double kRoomHallReferenceRate = kReferenceRate;
inline constexpr double kPlateReferenceRate = 29761.0;

// Feedback coefficients of one recirculating line: the loop passes
// bright * v + (1 - bright) * LP(v), LP being s <- pole * s + (1 - pole) * v, scaled by gain.
struct LoopCoeffs {
  float gain = 0.0f;
  float bright = 0.0f;
  float pole = 0.0f;
};

// A ring of samples kept as DelayLine keeps them (ages count back from the newest push; reads go
// through DelayLine's own view code), with the buffer and the write position open to the block
// loops, which walk it in runs up to the wrap. A ring of exactly a loop's length reads its
// recirculating sample as oldest().
struct LoopRing {
  std::vector<float> buf;
  std::size_t pos = 0;

  LoopRing() : buf(2, 0.0f) {}
  // n samples, at least 2.
  explicit LoopRing(std::size_t n) : buf(n < 2 ? 2 : n, 0.0f) {}
  std::size_t size() const { return buf.size(); }
  float oldest() const { return buf[pos]; }
  void push(float v) {
    buf[pos] = v;
    if (++pos == buf.size()) pos = 0;
  }
  void clear();
  // The ring as a DelayLine view (reads by age) and back.
  LineView view() { return LineView(buf.data(), buf.size(), pos); }
  // DelayLine::read on the ring.
  float read(std::size_t k) const { return LineView(const_cast<float*>(buf.data()), buf.size(), pos).read(k); }
  // DelayLine::read_cubic on the ring.
  float read_cubic(float d) const { return LineView(const_cast<float*>(buf.data()), buf.size(), pos).read_cubic(d); }
  void sync(const LineView& v) { pos = v.pos(); }
};

// Schroeder allpass with a fixed delay.
struct Diffuser {
  LoopRing line;
  std::size_t delay = 2;
  float coef = 0.0f;

  Diffuser() = default;
  Diffuser(std::size_t delay_samples, float coefficient);
  float process(float u) {
    const float v = line.oldest();
    const float w = u + coef * v;
    line.push(flush_denormal(w));
    return v - coef * w;
  }
  void clear() { line.clear(); }
};

// Sine oscillator as a rotating unit vector: no trigonometry per tick, one square root per
// 4096 ticks to keep the length at 1.
struct QuadOsc {
  float x = 0.0f;  // sin(phase)
  float y = 1.0f;  // cos(phase)
  float step_sin = 0.0f;
  float step_cos = 1.0f;
  uint32_t count = 0;

  QuadOsc() = default;
  QuadOsc(double freq_hz, float rate, float start_x, float start_y);
  std::pair<float, float> tick();
};

// The comb and allpass lines hold exactly `delay` samples, so the sample read back is the oldest.
struct RoomComb {
  LoopRing line;
  std::size_t delay = 2;
};

struct RoomAllpass {
  LoopRing line;
  std::size_t delay = 2;
};

struct RoomReverb {
  static constexpr std::array<std::size_t, 8> kCombLeft{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr std::array<std::size_t, 8> kCombRight{1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
  static constexpr std::array<std::size_t, 4> kAllpassLeft{556, 441, 341, 225};
  static constexpr std::array<std::size_t, 4> kAllpassRight{579, 464, 364, 248};

  std::array<RoomComb, 8> combs_l;
  std::array<RoomComb, 8> combs_r;
  std::array<RoomAllpass, 4> allpass_l;
  std::array<RoomAllpass, 4> allpass_r;
  std::array<LoopCoeffs, 16> coeffs{};  // 0..7 left combs, 8..15 right combs
  float out_gain = 0.0f;
  // Per comb, in the order of `coeffs`: the loop filter states, and the coefficients with their
  // complements laid out lane by lane, so four combs step as one vector.
  alignas(16) std::array<float, 16> damp{};
  alignas(16) std::array<float, 16> gain{}, bright{}, dull{}, pole{}, pass{};  // dull = 1 - bright, pass = 1 - pole
  std::size_t shortest = 2;  // the shortest line, comb or allpass

  explicit RoomReverb(float rate);
  // Copies `coeffs` into the per-lane arrays; call after writing `coeffs`.
  void sync_coeffs();
  StereoOut process(float xl, float xr);
  // n samples: the outputs of n calls of process, each line's reads of a stretch taken before
  // its writes wherever the stretch is no longer than the line.
  void process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n);
  void clear();
};

struct HallReverb {
  static constexpr std::array<std::size_t, 8> kLineLength{1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
  static constexpr std::array<double, 8> kModRate{0.31, 0.37, 0.43, 0.53, 0.59, 0.67, 0.71, 0.79};
  static constexpr std::array<std::size_t, 4> kDiffuserLeft{210, 159, 562, 410};
  static constexpr std::array<std::size_t, 4> kDiffuserRight{233, 173, 541, 389};
  static constexpr float kDiffuserCoef = 0.6f;

  std::array<LoopRing, 8> lines;
  std::array<Diffuser, 4> diffusers_l;
  std::array<Diffuser, 4> diffusers_r;
  std::array<std::size_t, 8> line_len{};
  std::array<float, 8> damp_state{};
  std::array<LoopCoeffs, 8> coeffs{};
  std::array<QuadOsc, 8> osc;
  float depth = 0.0f;  // modulation depth in samples (0.25 ms)
  float out_gain = 0.0f;

  explicit HallReverb(float rate);
  StereoOut process(float xl, float xr);
  // n samples: the outputs of n calls of process; the diffusers and the lines' reads of a stretch are
  // taken as runs wherever the stretch is shorter than what they reach back.
  void process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n);
  void clear();
};

// One half of the plate's figure-eight tank.
struct TankStage {
  LoopRing mod_ap;
  std::size_t mod_ap_len = 2;
  float mod_ap_coef = -0.7f;
  LoopRing delay_a;
  std::size_t delay_a_len = 2;
  LoopRing decay_ap;
  std::size_t decay_ap_len = 2;
  float decay_ap_coef = 0.5f;
  LoopRing delay_b;
  std::size_t delay_b_len = 2;
  float damp_state = 0.0f;
  float out = 0.0f;

  TankStage() = default;
  // lengths: L0..L3 at the plate's reference rate; mod_room: extra samples for the modulation.
  TankStage(const std::array<std::size_t, 4>& lengths, float rate, std::size_t mod_room);
  void process(float u, float m, float g, float b, float r);
  void clear();
};

struct PlateTap {
  uint8_t source = 5;  // 0..2 tank 1 delay_a, decay_ap, delay_b; 3..5 the same of tank 2
  std::size_t age = 0;
  float gain = 1.0f;
};

struct PlateReverb {
  static constexpr std::array<std::size_t, 4> kDiffuserDelay{142, 107, 379, 277};
  static constexpr std::array<float, 4> kDiffuserCoef{0.75f, 0.75f, 0.625f, 0.625f};
  static constexpr std::array<std::size_t, 4> kTank1{672, 4453, 1800, 3720};
  static constexpr std::array<std::size_t, 4> kTank2{908, 4217, 2656, 3163};
  // (source, age at the reference rate, gain); taps 0..6 feed the left output, 7..13 the right.
  static constexpr std::array<PlateTap, 14> kTaps{{
      {3, 266, 1.0f},   {3, 2974, 1.0f}, {4, 1913, -1.0f}, {5, 1996, 1.0f}, {0, 1990, -1.0f},
      {1, 187, -1.0f},  {2, 1066, -1.0f}, {0, 353, 1.0f},  {0, 3627, 1.0f}, {1, 1228, -1.0f},
      {2, 2673, 1.0f},  {3, 2111, -1.0f}, {4, 335, -1.0f}, {5, 121, -1.0f},
  }};

  std::array<Diffuser, 4> diffusers;
  std::array<TankStage, 2> tank;
  std::array<PlateTap, 14> taps{};
  float decay = 0.0f;
  float bright = 0.0f;
  float pole = 0.0f;
  float cross_gain = 0.0f;
  QuadOsc osc;
  float depth = 0.0f;  // modulation excursion in samples
  float out_gain = 0.0f;

  explicit PlateReverb(float rate);
  StereoOut process(float xl, float xr);
  // n samples: the outputs of n calls of process; every line's reads of a stretch (taps, tank
  // stages, diffusers) are taken before its pushes wherever the stretch is short enough.
  void process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n);
  void clear();
  const LoopRing& tap_line(uint8_t source) const;
  LoopRing& tap_line(uint8_t source);
};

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
