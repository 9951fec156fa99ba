#pragma once
// The feedback loop of a voice: the voice's mono output, delayed, filtered, optionally frequency
// shifted and saturated, returns into the voice's modes as the bank's feed and into its output.
//
//   LoopFrame / make_loop_constants   the frame's loop values and the coefficients all voices
//                                     share, computed once per sample
//   FeedbackPath::read                one sample out of the loop (delay taps with their fades,
//                                     DC blocker, shifter, high and low pass, drive, gain)
//   FeedbackPath::write               one sample into the line
//   read_loops                        the reads of many voices' loops in one sample, their
//                                     filters and drive side by side in vector lanes
//   loop_phase_delay                  phase of the loop's one-poles, to keep a locked loop in tune
//
// The delay is free (ms) or locked to the note's pitch; a locked loop takes the filters' phase
// lag off the line so it resonates at the locked pitch. A delay jump crossfades over 10 ms, with
// at most two older taps fading at a time.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dravik/src/check.hpp"
#include "dravik/src/cpu_features.hpp"
#include "dravik/src/numeric.hpp"
#include "src/dsp/hilbert.hpp"

namespace tolvar {

// The frame's loop values for one sample.
struct LoopFrame {
  float sample_rate = 44100.0f;
  float loop_lp = 20000.0f;  // Hz
  float loop_hp = 20.0f;     // Hz; at or below 20 the high-pass is off
  float loop_drive = 1.0f;   // drive gain 1 + 19 * parameter
  float loop_gain = 0.0f;    // loop amount, negated for the negative polarity
  float loop_delay = 0.0f;   // ms, free mode
  float loop_ratio = 1.0f;   // locked delay as a multiple of the period
  float shift = 0.0f;        // Hz; |shift| <= 1 turns the shifter off
  float shift_lower = 0.0f;  // 0 upper sideband .. 1 lower sideband
  float shift_glide_coef = 1.0f;
  float loop_comb = 0.0f;
  bool loop_locked = false;
  bool loop_on = false;
};

// Values shared by every voice's loop in one sample.
struct LoopConstants {
  LoopFrame frame;
  float a_dc = 0.0f;       // one-pole coefficient at 5 Hz
  float a_lp = 0.0f;
  float a_hp = 0.0f;
  float fade_step = 0.0f;  // per-sample weight step of a 10 ms tap fade
  float lower = 0.0f;      // shift_lower clamped to 0..1
  float drive = 1.0f;      // at least 0.001
  // make_loop_constants numbers every set it makes (from 1 on); a path that reads again with the
  // same set and the same inputs takes its last gain and delay as they are. 0: never the same.
  uint64_t serial = 0;
};

LoopConstants make_loop_constants(const LoopFrame& frame);

// One-pole coefficient g / (g + 1), g = 2 pi f / S, f clamped to 1 .. 0.49 S, S = max(rate, 1).
float loop_one_pole(float frequency, float sample_rate);

// Phases (radians) at angular frequency omega of the one-pole at `cutoff`: first its low-pass
// output, then its high-pass output.
std::pair<float, float> loop_phase_delay(float cutoff, float sample_rate, float omega);

struct LoopRead {
  float y_loop = 0.0f;  // added to both voice channels
  float feed = 0.0f;    // into the modal bank
  float gain = 0.0f;    // the loop gain this sample used (0 when the loop was skipped for it)
};

// One voice's arguments of FeedbackPath::read.
struct LoopInputs {
  float amount_offset = 0.0f;
  float frequency = 0.0f;
  float glide_ratio = 1.0f;
  float loop_factor = 1.0f;
};

// The gain of a voice's loop read: the loop amount with the voice's modulation, within +-0.99,
// times its fading of a killed loop.
inline float loop_read_gain(const LoopConstants& k, float amount_offset, float loop_factor) {
  return std::clamp((1.0f + amount_offset) * k.frame.loop_gain, -0.99f, 0.99f) * loop_factor;
}

// Whether a read with this gain skips the loop (a line that is empty skips it too).
inline bool loop_gain_skips(float gain) { return std::fabs(gain) <= 0.000001f; }

// Whether the constants have no loop amount (a gain of 0 of either sign): every read's gain is 0
// times its modulation, and only one that is not a number runs the loop.
inline bool loop_amount_off(const LoopConstants& k) {
  return dravik::zero_value(k.frame.loop_gain);
}

struct FeedbackPath {
  // The last phase compensation of a locked loop.
  struct CompCache {
    uint32_t valid = 0;
    float frequency = 0.0f;
    float low_pass_hz = 0.0f;
    float high_pass_hz = 0.0f;
    float sample_rate = 0.0f;
    float samples = 0.0f;
  };

  // The locked delay (ms) and its compensation frequency (Hz) for the last pitch and ratio, so
  // that an unchanged pitch skips the octave folding. Any pitch or ratio that differs bit for
  // bit recomputes them; the initial pitch matches no input (inputs are at least 0.001 Hz).
  struct LockedDelay {
    float pitch = -1.0f;
    float ratio = 0.0f;
    float ms = 0.0f;
    float compensated_hz = 0.0f;
  };

  // The last read's constants and inputs and what they gave: the gain, whether the loop ran and
  // the delay in samples. The same constants (serial) and inputs, bit for bit, give the same gain
  // and delay again while loop_delay_samples still holds that delay (whoever changes the line or
  // the delay from outside sets loop_delay_samples, as a new sample rate does, or calls
  // forget_last_read).
  struct LastRead {
    uint64_t serial = 0;  // 0: none
    std::array<uint32_t, 4> inputs{};
    float gain = 0.0f;
    bool ran = false;
    float delay = 0.0f;
  };

  // What a read and a write use on every sample comes first (two cache lines), then what only a
  // change of delay or the frequency shifter reads: the voices' working set stays small.
  std::vector<float> loop_line;  // sized off the audio thread; empty skips the loop
  uint64_t loop_write_pos = 0;
  std::array<float, 4> tap_fades{};  // old delay 1, weight 1, old delay 2, weight 2
  float loop_lp_state = 0.0f;
  float loop_hp_state = 0.0f;
  float dc_state = 0.0f;
  float loop_delay_samples = 0.0f;
  LastRead last_read{};
  LockedDelay locked_delay{};
  CompCache loop_comp_cache{};
  float shift_phase = 0.0f;  // 0 .. 2 pi
  float shift_hz = 0.0f;
  HilbertPair shifter{};

  // Sizes and zeroes the line (the voice's loop_line_length for the rate) and clears the state
  // but the shift. Allocates: main thread only.
  void prepare(uint32_t length);
  // Note start: zeroes the line (length kept), the write position, the shifter, the tap fades,
  // the filter states, the shift phase and the tap; the shift starts at `shift`. The phase
  // compensation cache survives.
  void clear(float shift);
  // The next read works its gain and delay out afresh (after the line or the delay was changed
  // from outside).
  void forget_last_read() { last_read.serial = 0; }

  // One sample out of the loop. amount_offset is the voice's modulation of the loop amount,
  // frequency the voice's frequency in Hz, glide_ratio its energy-driven pitch factor and
  // loop_factor its fading of a killed loop.
  LoopRead read(const LoopConstants& k, float amount_offset, float frequency, float glide_ratio, float loop_factor);
  // One sample into the line: the voice's mono output less the share of the loop's own output
  // that Loop Comb keeps from recirculating, faded with the voice and limited to +-4. Inline: every
  // voice writes every sample.
  void write(const LoopConstants& k, float mono, float y_loop, float fade_gain) {
    if (loop_line.empty()) return;
    float w = 0.0f;
    if (k.frame.loop_on) w = std::clamp((mono - y_loop * (1.0f - k.frame.loop_comb)) * fade_gain, -4.0f, 4.0f);
    TOLVAR_CHECK(loop_write_pos < loop_line.size(), "feedback loop: write position out of range");
    loop_line[loop_write_pos] = w;
    loop_write_pos += 1;
    if (loop_write_pos == loop_line.size()) loop_write_pos = 0;
  }

 private:
  friend void read_loops_at(const LoopConstants&, FeedbackPath* const*, const LoopInputs*, LoopRead*,
                            std::size_t, dravik::KernelLevel);

  // The front of read: the gain (stored in `gain`), the delay with its jump and fades, and the
  // tapped sample (in `y`). False when the loop is skipped for this sample; nothing moves then.
  // Defined where it is used (read and read_loops_at), inline in both.
  inline bool read_tap(const LoopConstants& k, float amount_offset, float frequency, float glide_ratio,
                       float loop_factor, float& gain, float& y);
  float tap(float delay) const;
  void prefetch_tap_ahead(float delay) const;
  // The sample at loop_delay_samples with the fading taps added.
  float read_delay(float fade_step);
  // Adds the fading taps to y and steps their weights down.
  void fade_taps(float& y, float step);
};

// The most voices one read_loops call takes.
constexpr std::size_t kLoopLanes = 16;

// out[i] = paths[i]->read(k, in[i]...) for i < n <= kLoopLanes, bit for bit: each voice's taps
// are read in turn (their cache misses overlap), then the DC blocker, high and low pass, drive and
// gain of all of them run side by side in vector lanes (16 floats with AVX-512, 8 with AVX2, 4
// otherwise). Through the frequency shifter every voice reads alone.
void read_loops(const LoopConstants& k, FeedbackPath* const* paths, const LoopInputs* in, LoopRead* out,
                std::size_t n);
// The same with the lanes of the given kernel level (lowered to what kernel_level allows): every
// level gives the same bits.
void read_loops_at(const LoopConstants& k, FeedbackPath* const* paths, const LoopInputs* in, LoopRead* out,
                   std::size_t n, dravik::KernelLevel level);

}  // namespace tolvar
