#pragma once
// The modal bank: 64 damped resonators per voice, each a complex one-pole filter.
//
//   ModalBank::set_mode / set_modes   retune one mode / many (ModeSettingsBatch); all transcendental
//                                      work happens here, set_modes eight modes at a time
//   ModalBank::clear / clear_mode      silence the bank / drop one mode
//   ModalBank::cascade_energy          move energy from each mode to the next one up (Crash)
//   ModalBank::step<kContact>          the per-sample step: multiply-adds only, 8 modes at a time
//
// The record is a structure of arrays so that the step runs over groups of 8 modes without
// branches; a set value reaches its target through a 16-sample linear ramp unless the mode is
// silent or untuned.
//
// Sources: modal_bank.cpp (the record), modal_bank_tuning.cpp (set_mode, set_modes,
// repeat_modes), modal_bank_step.cpp (step and its kernels), modal_bank_run.cpp (step_run);
// modal_bank_lanes.hpp holds what the kernels share.
#include <array>
#include <cstdint>

#include "dravik/src/cpu_features.hpp"

namespace tolvar {

struct ModeSettings {
  float frequency = 0.0f;    // Hz
  float decay = 0.0f;        // seconds for a fall of 60 dB
  float gain = 0.0f;
  float left = 0.0f;
  float right = 0.0f;
  float contact = 0.0f;      // coupling to the exciter's contact point
  float input_decay = 0.0f;  // seconds; <= 0 means `decay` scales the loop feed
};

// Settings of many modes, one array per field: the layout the batch retuning reads.
struct ModeSettingsBatch {
  alignas(32) std::array<float, 64> frequency{};
  alignas(32) std::array<float, 64> decay{};
  alignas(32) std::array<float, 64> gain{};
  alignas(32) std::array<float, 64> left{};
  alignas(32) std::array<float, 64> right{};
  alignas(32) std::array<float, 64> contact{};
  alignas(32) std::array<float, 64> input_decay{};

  void set(std::size_t index, const ModeSettings& s);
  ModeSettings get(std::size_t index) const;
};

// The tuning maths of each mode (pole, feed scale, quadrature and radius), kept with the
// frequency, decay and input decay they came from, so that retuning a mode whose three values
// have not changed skips the maths. A pure function of those values and the sample rate.
struct ModeTuning {
  alignas(32) double r[64] = {};
  alignas(32) float coef_re[64] = {};
  alignas(32) float coef_im[64] = {};
  alignas(32) float input_gain[64] = {};
  alignas(32) float quadrature[64] = {};
  alignas(32) float frequency[64] = {};
  alignas(32) float decay[64] = {};
  alignas(32) float input_decay[64] = {};
};

struct BankOutput {
  float left = 0.0f;
  float right = 0.0f;
  float mono = 0.0f;
  float displacement = 0.0f;  // contact displacement (only with kContact)
  float velocity = 0.0f;      // contact velocity (only with kContact)
};

struct alignas(64) ModalBank {
  static constexpr std::size_t kModes = 64;
  static constexpr std::size_t kLanes = 8;
  using Row = std::array<float, kModes>;

  alignas(32) Row coef_re{};
  alignas(32) Row coef_re_step{};
  alignas(32) Row coef_im{};
  alignas(32) Row coef_im_step{};
  alignas(32) Row input_gain{};
  alignas(32) Row input_gain_step{};
  alignas(32) Row quadrature{};
  alignas(32) Row quadrature_step{};
  alignas(32) Row gain_left{};
  alignas(32) Row gain_left_step{};
  alignas(32) Row gain_right{};
  alignas(32) Row gain_right_step{};
  alignas(32) Row gain_mono{};
  alignas(32) Row gain_mono_step{};
  alignas(32) std::array<double, kModes> radius_sq{};
  alignas(32) std::array<uint64_t, kModes> set_at{};
  alignas(32) Row state_re{};
  alignas(32) Row state_im{};
  alignas(32) Row enabled{};
  alignas(32) Row contact{};
  alignas(32) Row inv_omega{};
  ModeTuning tuning{};

  float feed_prev1 = 0.0f;
  float feed_prev2 = 0.0f;
  uint64_t mode_count = 0;  // modes the step processes: a multiple of 8, at most 64
  uint64_t clock = 0;
  uint64_t last_input = 0;

  // Bit k set: adding mode k's steps leaves its values as they are, bit for bit, under the
  // floating-point control bits in `settled_csr` (flush-to-zero, denormals-are-zero, rounding), so
  // ModalBank::step may skip those additions while those bits are in force. Poles: coef_re,
  // coef_im, input_gain and quadrature; gains: gain_left, gain_right and gain_mono. Kept by
  // set_mode, set_modes, clear_mode and clear (all set: zero plus zero is zero), and worked out
  // again from the rows when set_mode or set_modes meets other control bits; a clear bit only
  // costs time, so code that writes the ramped rows directly clears these masks (0 is always safe).
  uint64_t settled_poles = 0;
  uint64_t settled_gains = 0;
  uint64_t settled_csr = 0;
  // Bit k: `tuning` holds mode k's maths for its recorded values at `tuned_rate`.
  uint64_t tuned_valid = 0;
  double tuned_rate = 0.0;
  // The latest time a mode was set: the largest `set_at`.
  uint64_t set_clock = 0;
  uint64_t reserved_[6] = {};  // no padding bytes: whole records compare with memcmp

  // Zeroes the whole record.
  void clear();
  // Zeroes one mode except `set_at` and `inv_omega`.
  void clear_mode(uint64_t index);

  void set_mode(uint64_t index, const ModeSettings& settings, float sample_rate);
  // Same result, bit for bit, as set_mode for every index whose bit is set in `mask` (bit k =
  // mode k), computed eight modes at a time where the CPU has AVX2.
  void set_modes(uint64_t mask, const ModeSettingsBatch& settings, float sample_rate);
  // set_modes for a caller that repeats its last call: the same mask, settings and sample rate,
  // with nothing but steps and energy moves (cascade_energy) on the bank since. When every mode of
  // the mask is settled, rings and was last set before the last input, that call would write
  // back the rows as they are (each ramp step again (target - value) / 16 of an unchanged value)
  // but for the time it records, so only that is written; otherwise it is set_modes.
  void repeat_modes(uint64_t mask, const ModeSettingsBatch& settings, float sample_rate);
  // The same, told the floating-point control bits in force (modal_bank_float_mode()).
  void repeat_modes(uint64_t mask, const ModeSettingsBatch& settings, float sample_rate, uint64_t float_mode);
  // Whether repeat_modes(mask, ...) takes the short way.
  bool repeat_keeps_rows(uint64_t mask) const;
  bool repeat_keeps_rows(uint64_t mask, uint64_t float_mode) const;

  void cascade_energy(uint64_t count, float rate, const std::array<float, kModes>& phases,
                      float sample_rate);

  // One sample. kContact adds the contact displacement and velocity used by the contact exciters.
  template <bool kContact>
  BankOutput step(float feed, float force);
  // The same, told the floating-point control bits in force (modal_bank_float_mode(), read on this
  // thread with nothing changing them since): reading them costs more than a step's own work, so a
  // caller stepping many banks in a block reads them once.
  template <bool kContact>
  BankOutput step(float feed, float force, uint64_t float_mode);

  // Several samples without the contact sums, for a caller that knows the input of all of them in
  // advance: left[i], right[i] and mono[i] are bit for bit what the i-th of n calls of
  // step<false>(feed[i], force[i]) gives (force may be null: all +0), and the bank ends in the same
  // state. Each mode's rows stay in registers over the whole run instead of being read once per
  // sample. n is at most kMaxRun.
  static constexpr uint32_t kMaxRun = 64;
  void step_run(const float* feed, const float* force, uint32_t n, float* left, float* right, float* mono,
                uint64_t float_mode);
  void step_run(const float* feed, const float* force, uint32_t n, float* left, float* right, float* mono);
};

// The floating-point control bits the bank's step depends on (flush-to-zero, denormals-are-zero,
// rounding), as ModalBank::step takes them.
uint64_t modal_bank_float_mode();

// The step kernels behind ModalBank::step, which picks the widest one once per process that the
// CPU has (asked on first use). All three produce identical results; the scalar one is the
// plain reference.
template <bool kContact>
BankOutput modal_bank_step_scalar(ModalBank& bank, float feed, float force);
template <bool kContact>
BankOutput modal_bank_step_generic(ModalBank& bank, float feed, float force);
template <bool kContact>
BankOutput modal_bank_step_avx2(ModalBank& bank, float feed, float force);
bool modal_bank_avx2_available();
// Two groups per vector where the CPU has AVX-512F; the same results again.
template <bool kContact>
BankOutput modal_bank_step_avx512(ModalBank& bank, float feed, float force);
bool modal_bank_avx512_available();
// ModalBank::set_modes at the given kernel level (lowered to what kernel_level allows): all levels
// give the same bits.
void modal_bank_set_modes_at(ModalBank& bank, uint64_t mask, const ModeSettingsBatch& settings, float sample_rate,
                             dravik::KernelLevel level);

// ModalBank::step_run at the given kernel level (lowered to what kernel_level allows): all levels
// give the same bits.
void modal_bank_step_run_at(ModalBank& bank, const float* feed, const float* force, uint32_t n, float* left,
                            float* right, float* mono, dravik::KernelLevel level);

// The kernels ModalBank::step picks from: the ones above, except that the ramps the bank's settled
// masks cover are not added. Identical results while the masks are valid.
template <bool kContact>
BankOutput modal_bank_step_settled_generic(ModalBank& bank, float feed, float force);
template <bool kContact>
BankOutput modal_bank_step_settled_avx2(ModalBank& bank, float feed, float force);
template <bool kContact>
BankOutput modal_bank_step_settled_avx512(ModalBank& bank, float feed, float force);

}  // namespace tolvar
