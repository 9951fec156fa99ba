#include "src/dsp/modal_bank.hpp"

// The bank record itself: clearing it, moving energy between modes, the float mode its kernels
// depend on. Tuning, the step kernels and runs of samples have files of their own
// (modal_bank_lanes.hpp lists them).

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"
#include "src/dsp/modal_bank_lanes.hpp"

namespace tolvar {

static_assert(sizeof(ModalBank) == offsetof(ModalBank, reserved_) + sizeof(ModalBank::reserved_),
              "a bank record has no padding bytes");

using dravik::kTwoPiF;

void ModalBank::clear() {
  *this = ModalBank{};
  // Zero plus zero is +0 under any control bits: every ramp of a cleared bank adds nothing. (A
  // mode a voice never sets but whose group the step covers stays like this, and would otherwise
  // keep the whole bank on the ramping kernel.)
  settled_poles = ~uint64_t{0};
  settled_gains = ~uint64_t{0};
}

void ModalBank::clear_mode(uint64_t index) {
  TOLVAR_CHECK(index < kModes, "modal bank: mode index out of range");
  for (Row* row : {&coef_re, &coef_re_step, &coef_im, &coef_im_step, &input_gain, &input_gain_step,
                   &quadrature, &quadrature_step, &gain_left, &gain_left_step, &gain_right, &gain_right_step,
                   &gain_mono, &gain_mono_step, &state_re, &state_im, &enabled, &contact})
    (*row)[index] = 0.0f;
  radius_sq[index] = 0.0;
  // Zero plus zero is zero: the cleared mode's ramps add nothing.
  settled_poles |= uint64_t{1} << index;
  settled_gains |= uint64_t{1} << index;
}

void ModalBank::cascade_energy(uint64_t count, float rate, const std::array<float, kModes>& phases,
                               float sample_rate) {
  const float growth = std::pow(1.06f, dravik::kReferenceRate / sample_rate);
  if (count < 2) return;
  const std::size_t top = static_cast<std::size_t>(std::min<uint64_t>(count, kModes));
  for (std::size_t j = top - 1; j >= 1; --j) {
    const std::size_t lo = j - 1;
    if (enabled[lo] == 0.0f || enabled[j] == 0.0f) continue;
    const float g = state_re[lo] * state_re[lo] + state_im[lo] * state_im[lo];
    if (g <= 1e-8f) continue;
    const float l = state_re[j] * state_re[j] + state_im[j] * state_im[j];
    const float limit = std::fmax(l, 1e-8f) * (growth - 1.0f);
    const float m = std::isnan(limit) ? rate * g : std::min(rate * g, limit);
    const float keep = std::sqrt(std::fmax(1.0f - m / g, 0.0f));
    state_re[lo] *= keep;
    state_im[lo] *= keep;
    if (l > 1e-11f) {
      const float grow = std::sqrt((l + m) / l);
      state_re[j] *= grow;
      state_im[j] *= grow;
    } else {
      const float amp = std::sqrt(m);
      const float angle = kTwoPiF * phases[j];
      state_re[j] = amp * std::cos(angle);
      state_im[j] = amp * std::sin(angle);
    }
  }
}

uint64_t modal_bank_float_mode() { return modal_lanes::add_csr(); }

}  // namespace tolvar
