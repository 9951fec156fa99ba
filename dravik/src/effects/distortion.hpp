#pragma once
// The distortion: a per-channel waveshaper that keeps the lows clean. One `DistChannel` runs
//   low cut (Butterworth high-pass) → Linkwitz-Riley split at the crossover, a share of the lows
//   kept out of the shaper → 2× upsampling (32-tap half-band) → drive and bias into the Soft, Hard
//   or Fold shape with first-order antiderivative anti-aliasing → 2× downsampling → tone low-pass
//   blend → presence high shelf → DC blocker → automatic level match → blend with its own dry path.
// The resampling filters delay the signal by `kDistLatency` samples; the dry path and the kept lows
// are delayed by the same amount, so the effect is phase-aligned at every mix.
// `waveshape`, `cut_filter_magnitude`, `tone_filter_magnitude` and `crossover_magnitudes` are the
// pure responses the editor's distortion display draws.
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "dravik/src/cpu_features.hpp"
#include "dravik/src/effects/eq.hpp"
#include "dravik/src/effects/filter.hpp"
#include "dravik/src/presets/fx_values.hpp"

namespace dravik {

inline constexpr unsigned kDistLatency = 31;

// The effects' block kernels at the process's kernel level (kernel_level, kernel_for).
template <typename Fn>
Fn fx_kernel(Fn plain, Fn avx2, Fn avx512) {
  return kernel_for(kernel_level(), plain, avx2, avx512);
}

// Gains of a Butterworth state-variable section derived from its cached tan coefficient.
struct DistSvfGains {
  float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
};

// The distortion's values for one sample. Shape: 0 Soft, 1 Hard, any other value Fold.
struct DistValues {
  float drive = 1.0f;
  float tone = 0.5f;
  float mix = 0.0f;
  float bias = 0.0f;
  float low_cut = 20.0f;    // Hz
  float presence = 0.0f;    // dB
  float crossover = 150.0f; // Hz
  float keep = 0.0f;
  uint8_t shape = 0;
};

DistValues dist_values(const FxValues& v);

// The 32-tap odd phase of the half-band resampling filters (the centre tap of the even phase is 0.5).
extern const std::array<float, 32> kHalfBandOddTaps;

// Anti-aliased shaper output for the step from argument x0 to x1.
float adaa_shape(uint8_t shape, float x1, float x0);

// {b0, b1, b2, a1, a2} of `design_biquad`, rounded to f32.
std::array<float, 5> presence_biquad(const EqBandSpec& design, float sample_rate);

// Static transfer of the shaper at x, with the shaped bias removed (0 maps to 0).
float waveshape(uint8_t shape, float drive, float bias, float x);
// |H| of the low cut at f.
float cut_filter_magnitude(float cutoff, float f, float sample_rate);
// |H| of the tone stage times the presence shelf at f.
float tone_filter_magnitude(float tone, float presence_db, float f, float sample_rate);
// (low band |H|, high band |H|) of the Linkwitz-Riley split at fc.
std::pair<float, float> crossover_magnitudes(float fc, float f, float sample_rate);

class DistChannel {
 public:
  DistChannel() { clear(); }

  float process(float x, const DistValues& p, float sample_rate);
  // Both channels of one sample: the same results as process on each.
  static std::pair<float, float> process_pair(DistChannel& left, DistChannel& right, float xl, float xr,
                                              const DistValues& p, float sample_rate);

  // The longest stretch run_block renders at once.
  static constexpr uint32_t kBlockMax = 64;
  // n samples of both channels (outputs not overlapping the inputs), every one with the values p:
  // the results of process_pair on each in turn.
  static void process_pair_block(DistChannel& left, DistChannel& right, const float* xl, const float* xr,
                                 float* yl, float* yr, uint32_t n, const DistValues& p, float sample_rate);

  // Back to the cleared state: Soft with its crossfade complete, empty filters and rings.
  void clear();

  // Whether both channels, fed exact silence with the values p, give exact silence and stay as they
  // are: every filter, ring, delay and power follower at zero, the shape change done and the shaper
  // resting on the bias alone (which it shapes to 0 once its offset is taken off). Nothing in the
  // distortion moves on its own, so a resting pair needs no work at all.
  static bool pair_rests(DistChannel& left, DistChannel& right, const DistValues& p);

  uint8_t shape() const { return shape_; }
  uint8_t prev_shape() const { return prev_shape_; }
  float shape_fade() const { return shape_fade_; }
  float log_gain() const { return log_gain_; }

 private:
  // The two shaped samples (odd then even phase) of one base-rate sample for one shape.
  struct ShapedPair {
    float ya, yb, xb;
  };
  // The soft shape's antiderivative at one argument, kept from the previous sample.
  struct SoftMemo {
    float arg = std::numeric_limits<float>::quiet_NaN();
    float value = 0.0f;
  };
  // The parameter record after its checks (step shared by both channels).
  struct Inputs {
    float presence, bias, keep, tone, drive, mix, low_cut, crossover;
    float offset;  // the shape's output at the bias alone
    uint8_t shape;
  };
  // shape_offset of the last shape and bias (0 for any shape at bias 0).
  struct OffsetMemo {
    uint8_t shape = 0;
    float bias = 0.0f;
    float value = 0.0f;
  };
  // The two upsampled values and the base-rate signals the output stage aligns with them.
  struct Upsampled {
    float s_odd, s_even, low2, ap, u;
  };
  // The shaped pair at twice the rate and the same base-rate signals.
  struct Front {
    float ya, yb, low2, ap, u;
  };
  // The wet signal before its level match, and the aligned lows, dry signal and shaper input.
  struct Aligned {
    float e, low_d, dry_d, u_d;
  };
  // The shaper input and the base-rate signals the output stage aligns with the shaped ones.
  struct Split {
    float u, low2, ap;
  };
  Inputs inputs(const DistValues& p);
  bool rests(const Inputs& in) const;
  // Rate coefficients, input, low cut and split.
  Split split(float x, const Inputs& in, float rate);
  // split and upsampling.
  Upsampled front(float x, const Inputs& in, float rate);
  // Shape change and crossfade step, then the shaper at twice the rate.
  Front shape(const Upsampled& up, const Inputs& in);
  // Tone, presence, DC blocker and alignment of the downsampled value w.
  Aligned finish(float w, const Front& f, float rate, const Inputs& in);
  // Downsampling, then finish.
  Aligned back(const Front& f, const Inputs& in, float rate);
  // Level match and mix.
  float level(const Aligned& a, const Inputs& in);
  // level over n samples (at most kBlockMax) of both channels: the power followers, then the
  // logarithms, the gain recursion and the exponentials each in a loop of their own. The same
  // operations as level.
  static void level_pair_block(DistChannel& l, DistChannel& r, const Aligned* al, const Aligned* ar, float* yl,
                               float* yr, uint32_t n, const Inputs& in);
  // n samples (at most kBlockMax) of both channels, stage by stage: the filters, the upsampler over
  // the whole stretch, the shaper, the downsampler over the whole stretch, the rest. The same
  // operations on the same values as process, sample for sample.
  struct BlockRows;
  struct SplitLanes;
  // The shaper stage of run_pair_block while the shape is Soft and settled: the antiderivatives
  // sample by sample as shape_pair takes them, the quotients over the whole stretch.
  void soft_block(BlockRows& rows, uint32_t n, const Inputs& in);
  // finish over a stretch of both channels (at most kBlockMax), from the downsampled rows w.
  static void finish_pair_block(DistChannel& l, DistChannel& r, const BlockRows& rl, const BlockRows& rr, uint32_t n,
                                const Inputs& in, float rate, Aligned* al, Aligned* ar);
  static void run_pair_block(DistChannel& left, DistChannel& right, const float* xl, const float* xr, float* yl,
                             float* yr, uint32_t n, const Inputs& in, float rate);
  static ShapedPair shape_pair(uint8_t shape, float drive, float bias, float offset, float s_odd, float s_even,
                               float prev, SoftMemo& memo);

  // Rings written at a falling position and mirrored into their upper half, so the last 32 values
  // are always contiguous: value k samples old sits at [pos + k].
  std::array<float, 64> up_ring_;
  std::array<float, 64> down_odd_;
  std::array<float, 64> down_even_;
  unsigned up_pos_;
  unsigned down_pos_;
  std::array<float, 32> low_delay_, dry_delay_, drive_delay_;
  unsigned delay_pos_;

  Svf low_cut_, xover1_, xover2_;
  DistSvfGains low_cut_gains_, xover1_gains_, xover2_gains_;
  uint8_t shape_, prev_shape_;
  float shape_fade_;
  float adaa_prev_, adaa_prev_old_;
  SoftMemo memo_, memo_old_;
  OffsetMemo offset_memo_;
  // The last parameter record and its checked form: the values usually hold still for many
  // samples, so the checks run only when one of them moves (bit patterns compared, so a NaN held
  // still is also kept).
  DistValues inputs_from_{};
  Inputs inputs_memo_{};
  bool inputs_valid_ = false;
  bool first_sample_;
  float tone_lp_;
  float presence_db_cache_, presence_rate_cache_;
  std::array<float, 5> presence_;
  float presence_state_[2];
  float dc_x1_, dc_y1_;
  float power_slow_[2], power_fast_[2];
  float log_gain_;
  float cached_rate_;
  float tone_pole_;
  float slow_coef_, fast_coef_;
  float gain_fall_, gain_rise_;
  float dc_pole_;
  float shape_step_;
};

}  // namespace dravik
