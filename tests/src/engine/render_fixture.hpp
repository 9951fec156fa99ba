#pragma once
// A plug-in object rendered sample by sample without a host: blocks of 256 samples, notes placed
// between samples, every effect switched off unless a test turns one on.
#include <cstdint>
#include <functional>
#include <vector>

#include "src/lib/plugin.hpp"
#include "tests/common/tone_analysis.hpp"

namespace tolvar::test {

struct Rendered {
  std::vector<float> left;
  std::vector<float> right;
};

class Renderer {
 public:
  explicit Renderer(float sample_rate = 48000.0f, bool effects_off = true);

  TolvarParams& params() { return *plugin.param_set; }
  Voice& voice(std::size_t i) { return plugin.voices[i]; }
  void note_on(uint8_t note, float velocity = 0.8f) { plugin.note_on(note, velocity); }
  void note_off(uint8_t note);

  // n samples; `each` runs before every sample with the sample's index in this call.
  Rendered render(uint32_t n, const std::function<void(uint32_t)>& each = {});

  TolvarPlugin plugin;
  float sample_rate;

 private:
  BlockCoeffs coeffs_{};
  uint32_t in_block_ = 0;
};

using test_support::rms;
using test_support::strongest_frequency;
using test_support::tone_power;

}  // namespace tolvar::test
