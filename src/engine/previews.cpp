/*
 * Computes what the displays draw by running the engine's mode, exciter and weighting functions on
 * plain parameter values. The ring preview builds a throwaway voice, fills its bank with up to
 * eight modes, derives the contact sums from that bank and then alternates force and bank step, so
 * that a force can react to the response the previous step left in the voice. The mode, position
 * and body points keep no state and can be computed in any order. The excitation preview lies in
 * between: its caller owns the generator state and carries it from sample to sample.
 */
#include "src/engine/previews.hpp"

#include <algorithm>
#include <cmath>

#include "src/dsp/modal_bank.hpp"
#include "src/engine/material_loss.hpp"
#include "src/engine/voice.hpp"
#include "src/params/params.hpp"

namespace tolvar {

namespace {

constexpr std::size_t kPreviewModes = 8;
// The Colour tilt's low-pass coefficient for 1500 Hz at the display rate of 48000 Hz.
constexpr float kPreviewTintCoef = 0.16412391f;

// Past the end the last entry is repeated, so index 70 reads entry 63.
const ModeEntry& table_entry(const ModeTable& table, std::size_t index) {
  return table[std::min<std::size_t>(index, kModeCount - 1)];
}

}  // namespace

float ring_preview_sample(Voice& voice, const ExciterValues& values, float sample_rate) {
  const float force = exciter_force(voice, values, values.level, sample_rate);
  const BankOutput out = voice.bank.step<true>(0.0f, force);
  voice.contact_displacement = out.displacement;
  voice.contact_velocity = out.velocity;
  return force;
}

ExciterValues preview_exciter_values(const TolvarParams& params) {
  return ExciterValues{params.hardness.value(),     params.colour.value(),      params.strike.value(),
                       params.level.value(),        params.vel_hardness.value(), params.mallet_mass.value(),
                       params.mallet_flam.value()};
}

void prepare_ring_preview(Voice& voice, const TolvarParams& params, float sample_rate) {
  const int32_t shape_value = params.shape.index();
  // An index outside 1 to 9, 0 included, falls back to the string, so the table and the position
  // family agree on a known shape.
  const uint8_t shape = shape_value >= 1 && shape_value <= 9 ? static_cast<uint8_t>(shape_value) : static_cast<uint8_t>(ResonatorShape::String);
  const float form = params.form.value();
  const ModeTable table = build_mode_table(shape, form);
  const PositionFamily family = position_family(shape, form);

  // Replaces the whole record, so it has to come before the fields set below; a voice from an
  // earlier preview keeps no contact state and no ringing bank.
  voice = Voice(0);
  voice.exciter_kind = exciter_kind_from_index(params.exciter.index());
  voice.gate = true;
  voice.active = false;
  voice.note = 60;
  voice.velocity = 0.8f;
  // Equal to the velocity itself: unlike in a played note, the velocity response is not applied.
  voice.strike_gain = 0.8f;
  voice.contact_pending = voice.exciter_kind == ExciterKind::Mallet || voice.exciter_kind == ExciterKind::Pluck;

  const float strike = params.strike.value();
  const int32_t material_value = params.material.index();
  const uint8_t material = material_value >= 0 && material_value < 8 ? static_cast<uint8_t>(material_value) : 0;
  // Damping 0, 0.5 and 1 give factors of 4, 1 and 0.25, so the middle setting leaves the
  // material's own decay.
  const float damping_factor = std::pow(4.0f, 1.0f - 2.0f * params.damping.value());
  ModalBank& bank = voice.bank;
  std::size_t set = 0;
  for (std::size_t k = 0; k < kPreviewModes; ++k) {
    const ModeEntry& e = table[k];
    const float f = e.ratio * kPreviewFundamental;
    // At 48000 Hz the limit is 23520 Hz. The first mode to reach it ends the loop; that mode and
    // those after it stay as the new bank has them.
    if (f >= 0.49f * sample_rate) break;
    const float w = mode_shape_weight(family, e.index_a, e.index_b, strike);
    const float decay = damping_factor / material_loss_rate(material, f);
    bank.set_mode(k, ModeSettings{f, decay, e.gain * w, 1.0f, 1.0f, w * w, 0.0f}, sample_rate);
    ++set;
  }
  // One usable mode is enough for the full count of 8; with none the count is 0 and the loop below
  // adds nothing.
  bank.mode_count = set > 0 ? kPreviewModes : 0;

  // The contact sums the mode refresh keeps for the contact exciters.
  float mobility = -0.0f;
  // Negative zero is the exact neutral start of a float sum: -0.0 + x is x even when x is -0.0,
  // which a start at 0.0 would turn into 0.0.
  float compliance = -0.0f;
  for (std::size_t k = 0; k < bank.mode_count; ++k) {
    const float c = bank.contact[k] * bank.enabled[k];
    mobility += c;
    // The squared inverse frequency favours low modes: with equal contact terms, a mode an octave
    // higher adds a quarter as much.
    compliance += c * (bank.inv_omega[k] * bank.inv_omega[k]);
  }
  voice.contact_mobility = mobility;
  voice.contact_compliance = compliance;
}

std::vector<float> render_ring_preview(const TolvarParams& params, std::size_t count, float sample_rate) {
  std::vector<float> samples;
  if (count == 0) return samples;
  samples.reserve(count);
  Voice voice(0);
  prepare_ring_preview(voice, params, sample_rate);
  const ExciterValues values = preview_exciter_values(params);
  for (std::size_t i = 0; i < count; ++i) samples.push_back(ring_preview_sample(voice, values, sample_rate));
  return samples;
}

float preview_excitation_sample(ExciterState& state, ExciterKind kind, float hardness, float colour, float level) {
  // Rebuilt on each call, so colour may change between samples; the running signal continues only
  // if the caller passes the same state again.
  const ColourTilt tilt = make_colour_tilt(colour, kPreviewTintCoef);
  return generator_sample(state, kind, hardness, tilt, true) * level;
}

ModeDisplayPoint mode_display_point(const ModeEntry& entry, std::size_t index, const ModeDisplayContext& ctx) {
  const float rho = entry.ratio;
  const float g = entry.gain;
  // Ratio 1 stays put and higher ratios move up increasingly: with stiffness 1, ratio 11 becomes
  // 11 * sqrt(2), about 15.56.
  const float stretched = rho * std::sqrt(1.0f + 0.01f * ctx.stiffness * ((rho - 1.0f) * (rho - 1.0f)));
  const float f = ctx.fundamental * stretched;
  const float loss = material_loss_rate(ctx.material, f);

  float decay;
  if (ctx.raw_decay) {
    decay = 1.0f / loss;
  } else {
    const float damping = std::pow(4.0f, 1.0f - 2.0f * ctx.damping);
    // With hf_tilt 0.5 a mode at ratio 4 gets 1/4 of its decay; a negative tilt lengthens it
    // instead. The clamp holds either effect to a factor of 16.
    const float tilt =
        std::clamp(std::pow(1.0f / std::fmax(stretched, 0.001f), 2.0f * ctx.hf_tilt), 1.0f / 16.0f, 16.0f);
    // The floor keeps the reciprocal taken below finite.
    decay = std::fmax(damping * (tilt / loss) * ctx.key_factor, 0.0001f);
    const float extra = ctx.hf_loss_term * ((0.001f * f) * (0.001f * f));
    // Losses add as rates, not as times: at 2000 Hz with a term of 1, extra is 4, and a decay of
    // 0.25 s becomes 1 / (4 + 4) = 0.125 s.
    if (extra > 0.0f) decay = 1.0f / (extra + 1.0f / decay);
  }

  // The mode shape comes from the context's table, while ratio and gain come from the entry passed
  // in, so the two may differ.
  const ModeEntry& shaped = table_entry(ctx.table, index);
  float w = g;
  if (!ctx.skip_weight) w = g * mode_shape_weight(ctx.family, shaped.index_a, shaped.index_b, ctx.strike);
  float pickup = 1.0f;
  if (ctx.pickup_on) {
    const float wl = mode_shape_weight(ctx.family, shaped.index_a, shaped.index_b, ctx.pickup_left);
    const float wr = mode_shape_weight(ctx.family, shaped.index_a, shaped.index_b, ctx.pickup_right);
    // The mix blends from 1 towards the mean of both weights: weights 0.5 and 0.1 with a mix of
    // 0.5 give 1 + 0.5 * (0.3 - 1) = 0.65.
    pickup = 1.0f + ctx.pickup_mix * ((wl + wr) / 2.0f - 1.0f);
  }
  if (std::fabs(ctx.tone) > 1e-6f && !ctx.skip_tone) {
    w *= std::clamp(std::pow(stretched, 2.0f * ctx.tone), 1.0f / 16.0f, 16.0f);
  }
  // Visibility goes by the table gain, not the weighted level, so a mode struck at a node stays
  // visible with amplitude 0.
  return ModeDisplayPoint{stretched, decay, pickup * w, g > 0.00001f && index < ctx.count};
}

float position_curve_point(PositionFamily family, const ModeTable& table, std::size_t mode, uint32_t i,
                           uint32_t steps) {
  const ModeEntry& e = table_entry(table, mode);
  // steps must not be 0; i runs from 0 to steps to cover positions 0 to 1.
  return mode_shape_weight(family, e.index_a, e.index_b, static_cast<float>(i) / static_cast<float>(steps));
}

float body_track_factor(float fundamental, float body_track) {
  const float note = 12.0f * std::log2(std::fmax(fundamental, 1.0f) / 440.0f) + 69.0f;
  // With full tracking, note 72 gives 2; with half tracking about 1.41; with none 1 at any pitch.
  return std::exp2((note - 60.0f) / 12.0f * body_track);
}

BodyCurvePoint body_response_point(uint32_t i, const BodyCurveContext& ctx) {
  // Equal steps of i multiply the ratio equally: with a span of 16, point 80 lies at ratio 4.
  const float ratio = std::pow(std::fmax(ctx.span, 1.0f), static_cast<float>(i) / 160.0f);
  const float f = ctx.fundamental * ratio;
  // The body filter's placement: a larger body divides every resonance frequency.
  const float size = std::fmax(ctx.body_size, 0.001f);
  float sum = 0.0f;
  for (std::size_t k = 0; k < kBodyResonators; ++k) {
    const float centre = ctx.resonance.frequency[k] / size * ctx.track;
    const float ring = std::fmax(ctx.resonance.decay[k] * ctx.body_damp, 0.0001f);
    // A longer ring makes a narrower peak: 0.5 s gives 2.2 Hz to either side, where this
    // resonator's term has fallen to 1 / sqrt(2).
    const float half_width = 0.5f * 2.2f / ring;
    const float off = (f - centre) / half_width;
    sum += 1.0f / std::sqrt(1.0f + off * off);
  }
  // The terms are added as magnitudes, without phase, so overlapping resonances can exceed 1 and
  // are cut flat there.
  return BodyCurvePoint{ratio, std::fmin(sum, 1.0f)};
}

}  // namespace tolvar
