#include "host/smoother.hpp"

#include <cmath>
#include <cstdint>

namespace host {

int32_t smoother_step_count(const SmoothStyle& style, float sample_rate) {
  const double steps = std::round(static_cast<double>(sample_rate) * style.rate_scale *
                                  static_cast<double>(style.ms) / 1000.0);
  if (!(steps == steps)) return 0;
  if (steps >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (steps <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(steps);
}

float Smoother::next_n(int32_t n) noexcept {
  float v = target_.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < n; ++i) v = next();
  return v;
}

void Smoother::reset(float value) noexcept {
  target_.store(value, std::memory_order_relaxed);
  current_.store(value, std::memory_order_relaxed);
  step_.store(0.0f, std::memory_order_relaxed);
  steps_left_.store(0, std::memory_order_release);
}

void Smoother::retarget(float target, float sample_rate) noexcept {
  if (style_.kind == SmoothKind::None) {
    // Reaches the target at the next step.
    target_.store(target, std::memory_order_relaxed);
    step_.store(0.0f, std::memory_order_relaxed);
    steps_left_.store(1, std::memory_order_release);
    return;
  }
  int32_t steps = smoother_step_count(style_, sample_rate);
  if (steps <= 0) {
    // No sample rate yet, or a zero time: nothing to glide over.
    reset(target);
    return;
  }
  const float current = current_.load(std::memory_order_relaxed);
  float step = 0.0f;
  switch (style_.kind) {
    case SmoothKind::Linear:
      step = (target - current) / static_cast<float>(steps);
      break;
    case SmoothKind::Logarithmic: {
      const double ratio = static_cast<double>(target) / static_cast<double>(current);
      const double s = std::pow(ratio, 1.0 / static_cast<double>(steps));
      step = static_cast<float>(s);
      // From or to zero, or across a sign change, there is no geometric path: multiplying would
      // give NaN or infinity. Land on the target at the next step instead.
      if (!(std::isfinite(s) && s > 0.0) || !std::isfinite(step) || step <= 0.0f) {
        step = 1.0f;
        steps = 1;
      }
      break;
    }
    case SmoothKind::Exponential:
      step = static_cast<float>(std::pow(0.0001, 1.0 / static_cast<double>(steps)));
      break;
    case SmoothKind::None:
      break;
  }
  // target and step first, steps_left last: the audio thread loads steps_left first.
  target_.store(target, std::memory_order_relaxed);
  step_.store(step, std::memory_order_relaxed);
  steps_left_.store(steps, std::memory_order_release);
}

}  // namespace host
