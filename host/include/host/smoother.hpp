#pragma once
// Per-parameter smoothing. The host layer retargets (any thread that sets values); the engine calls
// next() once per sample on the audio thread. Every cell is a single 32-bit atomic: the step reads
// them without a lock, and only the decrement of steps_left is a read-modify-write so a retarget
// that lands between the test and the decrement is not lost.
#include <atomic>
#include <cstdint>

namespace host {

enum class SmoothKind : uint8_t { None, Linear, Logarithmic, Exponential };

// A smoothing style with its time in ms. rate_scale multiplies the sample rate when the step count
// is computed (the rate-scaled style); 1 for the plain styles.
struct SmoothStyle {
  SmoothKind kind = SmoothKind::None;
  float ms = 0.0f;
  float rate_scale = 1.0f;

  static constexpr SmoothStyle none() { return {SmoothKind::None, 0.0f, 1.0f}; }
  static constexpr SmoothStyle linear(float ms) { return {SmoothKind::Linear, ms, 1.0f}; }
  static constexpr SmoothStyle logarithmic(float ms) { return {SmoothKind::Logarithmic, ms, 1.0f}; }
  static constexpr SmoothStyle exponential(float ms) { return {SmoothKind::Exponential, ms, 1.0f}; }
  static constexpr SmoothStyle rate_scaled(SmoothStyle inner, float factor) {
    inner.rate_scale *= factor;
    return inner;
  }
};

// round(sample_rate * rate_scale * ms / 1000), halves away from zero, saturated to int32
// (NaN gives 0).
int32_t smoother_step_count(const SmoothStyle& style, float sample_rate);

class Smoother {
 public:
  explicit Smoother(SmoothStyle style = SmoothStyle::none(), float value = 0.0f) noexcept
      : style_(style), current_(value), target_(value) {}
  Smoother(const Smoother&) = delete;
  Smoother& operator=(const Smoother&) = delete;

  // One step (audio thread). With steps left: decrement; on reaching 0 land exactly on the target,
  // else advance by the style. Without steps left: the target, current untouched.
  inline float next() noexcept {
    if (steps_left_.load(std::memory_order_acquire) > 0) {
      const int32_t left = steps_left_.fetch_sub(1, std::memory_order_acq_rel) - 1;
      const float target = target_.load(std::memory_order_relaxed);
      if (left <= 0) {
        current_.store(target, std::memory_order_relaxed);
        return target;
      }
      const float step = step_.load(std::memory_order_relaxed);
      const float current = current_.load(std::memory_order_relaxed);
      float next;
      switch (style_.kind) {
        case SmoothKind::Linear: next = current + step; break;
        case SmoothKind::Logarithmic: next = current * step; break;
        case SmoothKind::Exponential: next = current * step + target * (1.0f - step); break;
        case SmoothKind::None:
        default: next = target; break;
      }
      current_.store(next, std::memory_order_relaxed);
      return next;
    }
    return target_.load(std::memory_order_relaxed);
  }

  // Steps n samples (n >= 0) and returns the last value; same result as n calls of next().
  float next_n(int32_t n) noexcept;

  // Starts a glide from the current value to target over the style's time at sample_rate.
  // A sample rate that gives no steps (0 before activation, not a number) jumps at once.
  void retarget(float target, float sample_rate) noexcept;
  // current = target = value, no steps left.
  void reset(float value) noexcept;
  // current = target, no steps left (activation, state load).
  void reset_to_target() noexcept { reset(target_.load(std::memory_order_relaxed)); }

  const SmoothStyle& style() const noexcept { return style_; }
  void set_style(SmoothStyle style) noexcept { style_ = style; }  // construction time only
  bool is_smoothing() const noexcept { return steps_left_.load(std::memory_order_relaxed) > 0; }
  int32_t steps_left() const noexcept { return steps_left_.load(std::memory_order_relaxed); }
  float current() const noexcept { return current_.load(std::memory_order_relaxed); }
  float target() const noexcept { return target_.load(std::memory_order_relaxed); }
  float step() const noexcept { return step_.load(std::memory_order_relaxed); }

 private:
  SmoothStyle style_;
  std::atomic<int32_t> steps_left_{0};
  std::atomic<float> step_{0.0f};
  std::atomic<float> current_;
  std::atomic<float> target_;
};

}  // namespace host
