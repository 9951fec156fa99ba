/*
 * Turns the current parameter values into plain records for the displays: mode dots, links, ring
 * points, caption and body curve. The path runs from a pitch and a highlight code to a context
 * holding the mode table, and from there to one point per table entry. The modes plot's record is
 * assembled from these pieces, with a second pass through the same path for the ghost list.
 * Nothing is kept between calls; each call reads the parameters afresh.
 */
#include "src/visuals/visual_data.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "dravik/src/shared_floats.hpp"
#include "src/editor/app.hpp"
#include "src/params/params.hpp"

namespace tolvar {

namespace {

// Shared by the window and the pickup caption, so the caption says OFF exactly when no window is
// applied.
constexpr float kPickupMixFloor = 1e-4f;
constexpr float kCrashFloor = 1e-6f;
constexpr float kSoundingGain = 1e-5f;

// The display names, upper-cased, by variant index.
constexpr std::array<const char*, 10> kShapeCaps = {"STRING", "BAR",  "TINE", "MEMBRANE", "PLATE",
                                                    "DISC",   "BOWL", "BELL", "TUBE",     "STEELPAN"};
constexpr std::array<const char*, 8> kMaterialCaps = {"STEEL", "BRONZE", "GLASS", "WOOD",
                                                      "NYLON", "SKIN",   "STONE", "PLASTIC"};
constexpr std::array<const char*, 6> kBodyCaps = {"OFF", "WOOD", "METAL", "GLASS", "CARD", "TUBE"};

// An index outside the table reads entry 0, so shape 12 is captioned STRING, matching the String
// table that shape_model falls back to. The sign is tested before the cast, because -1 as an
// unsigned value would be huge.
template <std::size_t N>
const char* name_of(const std::array<const char*, N>& names, int32_t index) {
  return names[index >= 0 && static_cast<std::size_t>(index) < N ? static_cast<std::size_t>(index) : 0];
}

// std::to_chars ignores the locale, so the separator is a point everywhere: 0.5 gives "0.50". The
// largest float takes 39 digits before the point, so 64 characters hold any value and the error
// code needs no check.
std::string two_decimals(float value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  return std::string(buf, res.ptr);
}

}  // namespace

// The scan runs upwards and stops at the first held note, so with 57 and 69 both down the result
// is 220 Hz, not 440. Held notes take precedence over the remembered pitch.
float display_pitch(const std::array<bool, 128>& held, std::optional<float> held_pitch) {
  for (std::size_t n = 0; n < held.size(); ++n) {
    if (held[n]) return 440.0f * std::exp2((static_cast<float>(n) - 69.0f) / 12.0f);
  }
  if (held_pitch) return *held_pitch;
  return kDefaultDisplayPitch;
}

HighlightCode display_code(HighlightCode highlight, HighlightCode hovered_section) {
  return highlight != highlight::kNone ? highlight : hovered_section;
}

ResonatorShape shape_model(int32_t shape_value) {
  return shape_value >= 1 && shape_value <= 9 ? static_cast<ResonatorShape>(shape_value) : ResonatorShape::String;
}

uint8_t material_index(int32_t material_value) {
  return material_value >= 0 && material_value < 8 ? static_cast<uint8_t>(material_value) : 0;
}

uint32_t sounding_count(int32_t mode_count) {
  return static_cast<uint32_t>(std::clamp<int32_t>(mode_count, 0, static_cast<int32_t>(kModeCount)));
}

std::optional<PickupWindow> pickup_window(const TolvarParams& params) {
  const float mix = params.pickup_mix.value();
  // Written as a negated comparison so that a NaN mix also counts as no window.
  if (!(mix > kPickupMixFloor)) return std::nullopt;
  const float pickup = params.pickup.value();
  const float spread = params.spread.value();
  // The edges lie a quarter of the spread either side of the pickup and are clamped separately, so
  // near an end the window narrows instead of shifting: pickup 0.1 with spread 0.8 gives 0 to 0.3.
  return PickupWindow{std::clamp(pickup - 0.25f * spread, 0.0f, 1.0f),
                      std::clamp(pickup + 0.25f * spread, 0.0f, 1.0f), mix};
}

// Stiffness and the pickup window are left out here, by a zero and by unset fields; the other
// three flags are passed on in the context for mode_display_point to apply.
ModeDisplayContext mode_display_context(const TolvarParams& params, float pitch, const ModeDisplayFlags& flags) {
  const ResonatorShape shape = shape_model(params.shape.index());
  const float form = params.form.value();
  ModeDisplayContext ctx;
  ctx.stiffness = flags.no_stiffness ? 0.0f : params.stiffness.value();
  ctx.fundamental = pitch;
  ctx.raw_decay = flags.material_decay_only;
  ctx.skip_tone = flags.no_tone_tilt;
  ctx.skip_weight = flags.no_strike_weighting;
  ctx.material = material_index(params.material.index());
  ctx.damping = params.damping.value();
  ctx.hf_tilt = params.hf_tilt.value();
  ctx.tone = params.tone.value();
  // Ring-time key tracking relative to 261.63 Hz: an octave above, at tracking 1, gives 0.5, and
  // tracking 0 gives 1 at every pitch. The floor of 1 Hz prevents a division by zero, and the
  // clamp bounds the factor to 1/16..16.
  ctx.key_factor =
      std::clamp(std::pow(kDefaultDisplayPitch / std::fmax(pitch, 1.0f), params.key_track.value()), 0.0625f, 16.0f);
  ctx.hf_loss_term = 10.0f * params.hf_loss.value();
  ctx.family = position_family(shape, form);
  ctx.table = build_mode_table(shape, form);
  ctx.strike = params.strike.value();
  if (!flags.no_pickup_window) {
    if (const auto window = pickup_window(params)) {
      ctx.pickup_on = true;
      ctx.pickup_left = window->low;
      ctx.pickup_right = window->high;
      ctx.pickup_mix = window->mix;
    }
  }
  ctx.count = sounding_count(params.mode_count.value());
  return ctx;
}

namespace {

// Evaluates every table entry, visible or not, so a position in the list is also the mode's index
// in the table.
ModeList modes_of(const ModeDisplayContext& ctx) {
  ModeList out;
  for (std::size_t i = 0; i < kModeCount; ++i) out[i] = mode_display_point(ctx.table[i], i, ctx);
  return out;
}

}  // namespace

ModeList display_modes(const TolvarParams& params, float pitch, const ModeDisplayFlags& flags) {
  return modes_of(mode_display_context(params, pitch, flags));
}

std::vector<ModeLink> adjacent_mode_links(const ModeTable& table, uint32_t first, uint32_t end) {
  std::vector<ModeLink> links;
  end = std::min<uint32_t>(end, kModeCount);
  // Starting at 1 or later keeps i - 1 from wrapping below zero. One silent entry breaks two
  // links: over the range 1 to 4 with entry 2 silent, just (0, 1) remains.
  for (uint32_t i = std::max<uint32_t>(first, 1); i < end; ++i) {
    if (table[i - 1].gain > kSoundingGain && table[i].gain > kSoundingGain) links.push_back({i - 1, i, 1.0f});
  }
  return links;
}

std::vector<RingPoint> ring_graph_data(const TolvarParams& params, float pitch) {
  const ModeDisplayContext ctx = mode_display_context(params, pitch, {});
  // Widened to signed 64 bits before subtracting, so a count of 0 gives -1 and not a wrapped
  // value; the minimum of 1 then keeps the divisions by span valid for counts 0 and 1.
  const float span = static_cast<float>(std::max<int64_t>(int64_t{ctx.count} - 1, 1));
  const float stagger = params.attack_stagger.value();
  const float attack = params.attack.value();
  const float curve = params.attack_curve.value() * 3.0f + 1.0f;
  std::vector<RingPoint> out;
  out.reserve(ctx.count);
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const ModePoint m = mode_display_point(ctx.table[i], i, ctx);
    // Skipped modes leave no gap, so a position in the result need not be the mode's index.
    if (!m.visible) continue;
    const float g = static_cast<float>(i);
    // Positive stagger delays the high modes, negative the low ones. With 5 modes and stagger 0.5,
    // k runs from 1 at mode 0 to 5 at mode 4; with -0.5 it runs from 5 down to 1.
    const float k = stagger >= 0.0f ? 1.0f + 8.0f * stagger * g / span : 1.0f + 8.0f * (-stagger) * (1.0f - g / span);
    const float onset = (attack + ctx.table[i].attack_offset) * k;
    // Onsets under 0.5 ms become exactly 0, which RingPoint defines as instant; a longer one is
    // converted to a time constant, 0.069 s giving 0.01 s.
    out.push_back({m.amplitude, onset < 5e-4f ? 0.0f : onset / 6.9f, curve, m.decay});
  }
  return out;
}

std::string mode_caption(HighlightCode code, const TolvarParams& params) {
  const std::string dot = " \u00B7 ";
  switch (code) {
    case highlight::kPickup:
      return params.pickup_mix.value() > kPickupMixFloor ? "PICKUP" + dot + "MODES WITH A NODE THERE GO QUIET"
                                                         : "PICKUP" + dot + "OFF UNTIL PICKUP MIX IS UP";
    case highlight::kShape:
      return std::string(name_of(kShapeCaps, params.shape.index())) + dot + "FORM " +
             two_decimals(params.form.value()) + dot + name_of(kMaterialCaps, params.material.index());
    case highlight::kCount:
      return "COUNT" + dot + std::to_string(params.mode_count.value()) + " OF " + std::to_string(kModeCount) +
             " MODES SOUND";
    case highlight::kStiffness: return "STIFFNESS" + dot + "STRETCHES PARTIALS SHARP";
    case highlight::kTone: return "TONE" + dot + "RESIZES BY FREQUENCY";
    case highlight::kDetune: return "DETUNE" + dot + "RANDOM PER NOTE, FUNDAMENTAL STAYS";
    case highlight::kDecay: return "DECAY" + dot + "RINGS SHOW THE MATERIAL'S OWN RING TIME";
    case highlight::kAttack: return "ATTACK" + dot + "SEE THE RING GRAPH";
    case highlight::kCrash: return "CRASH" + dot + "ENERGY CLIMBS MODE TO MODE";
    case highlight::kBody: return "BODY" + dot + name_of(kBodyCaps, params.body.index()) + dot + "RESPONSE";
    default: return "STRIKE POINT" + dot + "MODES WITH A NODE THERE SHRINK";
  }
}

float plot_top_ratio(const ModePoint* modes, std::size_t count) {
  float top = -1.0f;
  for (std::size_t i = 0; i < count; ++i) {
    if (modes[i].visible && !std::isnan(modes[i].ratio)) top = std::fmax(top, modes[i].ratio);
  }
  // The floor of 8 gives a top of 9.2 when no mode is visible or all ratios are low; a highest
  // ratio of 20 gives 23.
  return 1.15f * std::fmax(8.0f, top);
}

ModesPlotData resonator_visual_data(const TolvarParams& params, const VisualInputs& inputs) {
  const float pitch = display_pitch(inputs.held, inputs.held_pitch);
  const HighlightCode code = display_code(inputs.highlight, inputs.hovered_section);

  ModesPlotData data;
  const ModeDisplayContext ctx = mode_display_context(params, pitch, {});
  const ModeList modes = modes_of(ctx);
  data.modes.assign(modes.begin(), modes.end());
  // Taken from the real modes and not from the ghost, so the scale does not depend on which
  // control is highlighted. The body curve gets the same top.
  const float top = plot_top_ratio(data.modes.data(), data.modes.size());

  ModeDisplayFlags ghost;
  bool has_ghost = true;
  // Five controls have a ghost: the same modes at the same pitch with that control's effect left
  // out. For other codes the optional stays empty, which differs from an empty list.
  switch (code) {
    case highlight::kStrike: ghost.no_strike_weighting = true; break;
    case highlight::kPickup: ghost.no_pickup_window = true; break;
    case highlight::kStiffness: ghost.no_stiffness = true; break;
    case highlight::kTone: ghost.no_tone_tilt = true; break;
    case highlight::kDecay: ghost.material_decay_only = true; break;
    default: has_ghost = false;
  }
  if (has_ghost) {
    const ModeList g = display_modes(params, pitch, ghost);
    data.ghost.emplace(g.begin(), g.end());
  }

  if (code == highlight::kCrash && params.crash.value() > kCrashFloor) {
    data.links = adjacent_mode_links(ctx.table, 1, ctx.count);
  }
  // The Body page shows the curve whatever is highlighted, whereas body_highlighted below follows
  // the code alone.
  if (code == highlight::kBody || inputs.page == page::kBody) {
    data.body_curve = body_response_curve(params, pitch, top);
  }
  if (inputs.mode_levels) data.levels = inputs.mode_levels->to_vec();
  if (code != highlight::kNone) data.caption = mode_caption(code, params);
  data.body_highlighted = code == highlight::kBody;
  data.count_highlighted = code == highlight::kCount;
  return data;
}

VisualInputs visual_inputs(const TolvarGui& gui) {
  VisualInputs in;
  in.held = gui.editor.held;
  in.held_pitch = gui.held_pitch;
  in.highlight = gui.highlight;
  in.hovered_section = gui.hovered_section;
  in.page = gui.page;
  // A borrowed pointer: the result must not be used after the editor's shared levels are gone. The
  // held notes, by contrast, are copied.
  in.mode_levels = gui.shared.mode_levels.get();
  return in;
}

ModesPlotData resonator_visual_data(const TolvarGui& gui) { return resonator_visual_data(gui.params(), visual_inputs(gui)); }

}  // namespace tolvar
