#pragma once
// The engine's models as the editor's displays draw them, computed on the editor's thread from
// the parameters' current values, on local copies; nothing here touches the running voices.
//
//   render_ring_preview / ring_preview_sample   the contact exciter's force on a small bank
//   preview_excitation_sample                   the generator exciters' signal, without a voice
//   mode_display_point                          frequency, decay and level of one mode
//   position_curve_point                        a mode's weight along the resonator
//   body_response_point                         one point of the body filter's magnitude curve
//
// The excitation preview lives here rather than beside the modal bank because it needs the
// voice record and the exciters, which the bank knows nothing of.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/dsp/body_filter.hpp"
#include "src/dsp/mode_table.hpp"
#include "src/engine/exciter.hpp"

namespace tolvar {

class TolvarParams;

// Pitch that ratio 1 of the previews stands for (middle C).
inline constexpr float kPreviewFundamental = 261.63f;

// `count` samples of the force the "exciter" would apply, at middle C, on a bank of the lowest
// (at most 8) modes of the current shape, form and material, with the gate held throughout.
// Allocates the result.
std::vector<float> render_ring_preview(const TolvarParams& params, std::size_t count, float sample_rate);

// The preview voice of render_ring_preview: a new voice holding middle C with the "exciter" kind,
// its bank set to the lowest modes and its contact sums kept as the mode refresh keeps them.
void prepare_ring_preview(Voice& voice, const TolvarParams& params, float sample_rate);
// The exciter values the previews play with: the parameters' current plain values.
ExciterValues preview_exciter_values(const TolvarParams& params);

// One sample of render_ring_preview: the exciter's force, then the bank's step with it; the bank's
// contact response goes back to the voice for the next sample.
float ring_preview_sample(Voice& voice, const ExciterValues& values, float sample_rate);

// One sample of the Impulse, Noise or Air generator at the display rate (48000 Hz), the Air
// running without a gate, multiplied by `level` alone; 0 for any other kind.
float preview_excitation_sample(ExciterState& state, ExciterKind kind, float hardness, float colour, float level);

struct ModeDisplayContext {
  float stiffness = 0.0f;    // 0 leaves the stretch out
  float fundamental = 0.0f;  // Hz that ratio 1 stands for
  bool raw_decay = false;    // the material decay alone
  bool skip_tone = false;
  bool skip_weight = false;
  uint8_t material = 0;
  float damping = 0.5f;
  float hf_tilt = 0.0f;
  float tone = 0.0f;
  float key_factor = 1.0f;    // clamp((261.63 / max(fundamental, 1))^key_track, 1/16, 16)
  float hf_loss_term = 0.0f;  // 10 * hf_loss
  PositionFamily family = PositionFamily::StringSine;
  ModeTable table{};
  float strike = 0.0f;
  bool pickup_on = false;
  float pickup_left = 0.0f;
  float pickup_right = 0.0f;
  float pickup_mix = 0.0f;
  uint32_t count = 0;  // modes shown
};

struct ModeDisplayPoint {
  float ratio = 0.0f;      // after the stiffness stretch
  float decay = 0.0f;      // seconds for a fall of 60 dB
  float amplitude = 0.0f;
  bool visible = false;
};

// One point of the mode display for entry number `index` of the context's table, by the mode
// refresh's rules for a voice at the display's fundamental, without release damping.
ModeDisplayPoint mode_display_point(const ModeEntry& entry, std::size_t index, const ModeDisplayContext& ctx);

// Weight of table entry `mode` (above 63 reads 63) at position i / steps.
float position_curve_point(PositionFamily family, const ModeTable& table, std::size_t mode, uint32_t i, uint32_t steps);

struct BodyCurveContext {
  float fundamental = 0.0f;  // Hz
  float span = 1.0f;         // highest frequency ratio shown
  BodyResonance resonance{};
  float body_size = 1.0f;
  float body_damp = 1.0f;
  float track = 1.0f;        // body_track_factor
};

// 2^((note(f0) - 60) / 12 * body_track), note(f0) the fractional MIDI note of f0.
float body_track_factor(float fundamental, float body_track);

struct BodyCurvePoint {
  float ratio = 0.0f;
  float level = 0.0f;  // 0..1
};

// Point i (0..160) of the body curve, log-spaced from ratio 1 to the span. A larger body lowers
// the resonances, as the body filter does.
BodyCurvePoint body_response_point(uint32_t i, const BodyCurveContext& ctx);

}  // namespace tolvar
