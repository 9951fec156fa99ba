#pragma once
// The mode refresh: every 16 samples a voice recomputes the frequency, decay, gain, stereo weights
// and contact coupling of its 64 modes and hands them to its bank, which ramps to them. It also
// drops modes that have died away, runs the energy-driven glide and the Crash cascade, and sets
// the voice's output normalisation (voice_gain).
#include <cstdint>

#include "dravik/src/cpu_features.hpp"
#include "src/engine/param_frame.hpp"
#include "src/engine/voice.hpp"
#include "src/engine/voice_mod.hpp"

namespace tolvar {

// The modes never sound above this frequency, whatever the sample rate.
inline constexpr float kModeFrequencyCeiling = 21609.0f;

// One refresh of `voice`. frequency is the voice's modulated fundamental in Hz; offsets the
// voice's matrix offsets (the Strike, Damping, Stiffness and Pickup destinations are read);
// live tells whether input still reaches the bank (otherwise modes fallen below 1e-10 are
// dropped for good). Sets refresh_countdown to 15.
void refresh_modes(Voice& voice, const ParamFrame& frame, float frequency, const ModOffsets& offsets, bool live,
                   float sample_rate) noexcept;
// The same, told the floating-point control bits in force (modal_bank_float_mode(), read under them).
void refresh_modes(Voice& voice, const ParamFrame& frame, float frequency, const ModOffsets& offsets, bool live,
                   float sample_rate, uint64_t float_mode) noexcept;

// The per-mode passes of refresh_modes come in two builds: the baseline (SSE2) and one for AVX2,
// which refresh_modes picks at kernel_level Avx2 and above. Both give the same bits.
// refresh_modes with the passes of at most the given level (lowered to what kernel_level allows).
void refresh_modes_using(dravik::KernelLevel level, Voice& voice, const ParamFrame& frame, float frequency,
                         const ModOffsets& offsets, bool live, float sample_rate) noexcept;

// The same refresh mode by mode, every value computed where it is used: the plain form the
// refresh above is tested against, bit for bit.
void refresh_modes_reference(Voice& voice, const ParamFrame& frame, float frequency, const ModOffsets& offsets,
                             bool live, float sample_rate) noexcept;

}  // namespace tolvar
