/*
 * Drives the plug-in object directly: the constructor initializes it and can switch eight effects
 * off, then render pulls samples one by one with coefficients refreshed every 256.
 */
#include "render_fixture.hpp"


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
    // The position carries over between calls: after render(2400) it is 96, so the next call
    // reuses coeffs_ for 160 samples.
    if (in_block_ == 0) coeffs_ = plugin.begin_block(120.0f);
    if (each) each(i);
    const RenderedSample s = plugin.render_sample(coeffs_);
    out.left.push_back(s.left);
    out.right.push_back(s.right);
    in_block_ = (in_block_ + 1) % 256;
  }
  return out;
}

}  // namespace tolvar::test
