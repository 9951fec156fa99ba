/*
 * Renders audio from the plugin one sample at a time and measures signals: power at one frequency,
 * the strongest frequency in a range, and RMS. Block position and coefficients persist between
 * render calls, so successive renders continue one stream. The measurements need count above zero
 * and from + count within the signal.
 */
#include "render_fixture.hpp"

#include <cmath>
#include <numbers>

namespace tolvar::test {

Renderer::Renderer(float rate, bool effects_off) : sample_rate(rate) {
  plugin.initialize(host::AudioSetup{rate, 1, 256});
  if (effects_off) {
    for (int k = 0; k < 8; ++k) params().fx_params.on(static_cast<dravik::FxKind>(k)).set_plain(false);
  }
}

void Renderer::note_off(uint8_t note) {
  plugin.apply_voice_event(VoiceEvent{VoiceEventKind::NoteOff, note, 0.0f});
}

Rendered Renderer::render(uint32_t n, const std::function<void(uint32_t)>& each) {
  Rendered out;
  out.left.reserve(n);
  out.right.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    // The position outlives the call: after a first render(100), the next render starts a new
    // block at its i = 156.
    if (in_block_ == 0) coeffs_ = plugin.begin_block(120.0f);
    if (each) each(i);
    const RenderedSample s = plugin.render_sample(coeffs_);
    out.left.push_back(s.left);
    out.right.push_back(s.right);
    in_block_ = (in_block_ + 1) % 256;
  }
  return out;
}

double tone_power(const std::vector<float>& x, std::size_t from, std::size_t count, double f, double sr) {
  const double w = 2.0 * std::numbers::pi * f / sr;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    // Hann window keeps neighbouring partials from leaking into each other.
    const double h = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count));
    const double s = h * x[from + i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // Goertzel's power from the last two states. With the window, a sine of amplitude 1 at f gives
  // about 1/16 whatever the count: (count / 4) squared over count squared.
  const double p = s1 * s1 + s2 * s2 - c * s1 * s2;
  return p / (static_cast<double>(count) * static_cast<double>(count));
}

double strongest_frequency(const std::vector<float>& x, std::size_t from, std::size_t count, double lo, double hi,
                           double step, double sr) {
  double best = lo, best_power = -1.0;
  for (double f = lo; f <= hi; f += step) {
    const double p = tone_power(x, from, count, f, sr);
    // Strictly greater keeps the lower frequency on a tie; starting from -1 lets even silence
    // select lo.
    if (p > best_power) {
      best_power = p;
      best = f;
    }
  }
  return best;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t count) {
  double s = 0.0;
  for (std::size_t i = 0; i < count; ++i) s += static_cast<double>(x[from + i]) * x[from + i];
  return std::sqrt(s / static_cast<double>(count));
}

}  // namespace tolvar::test
