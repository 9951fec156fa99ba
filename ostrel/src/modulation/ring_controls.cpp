/*
 * Builds the modulation display and actions of a knob from the current slots and interaction
 * state. The two public field builders differ only in the function that maps an offset to a
 * normalised position; fields_for does the rest, reading one snapshot of the slots for the routes,
 * ring, arm action, caption and live value. The fields are then set on the knob, and finish wraps
 * it in the tooltip and the hover area. ArmAction and ring_param hold pointers into the slots, so
 * the slots must outlive the knob that receives them.
 */
#include "ostrel/src/modulation/ring_controls.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"
#include "dravik/src/presets/preset_apply.hpp"
#include "ui/widgets/mouse_area.hpp"

namespace ostrel {

using dravik::SlotSnapshot;
using dravik::SlotSnapshots;
using M = ModulationMessage;

namespace {

using dravik::destination_index;
using dravik::ModDestination;
constexpr uint8_t kPitch = destination_index(ModDestination::Pitch);
constexpr uint8_t kLevel = destination_index(ModDestination::Level);
constexpr uint8_t kLoop = destination_index(ModDestination::FeedbackAmount);
constexpr uint8_t kPan = destination_index(ModDestination::Pan);
constexpr uint8_t kLastDirectDestination = destination_index(ModDestination::Pickup);
constexpr float kLoopCeiling = 0.99f;

// "+" or "-" and |units| / 10^decimals with that many decimals, from a whole number of units.
std::string signed_fixed(long long units, int decimals) {
  // Zero units would read "+", so format_mod_amount handles zero before calling this.
  std::string text = units < 0 ? "-" : "+";
  const long long a = std::llabs(units);
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  text += std::to_string(a / scale);
  if (decimals > 0) {
    const std::string frac = std::to_string(a % scale);
    text += '.';
    // Restores the leading zeros that to_string drops: 5 units with 2 decimals give whole part 0
    // and fraction "5", padded to "+0.05".
    text.append(static_cast<std::size_t>(decimals) - frac.size(), '0');
    text += frac;
  }
  return text;
}

// Rounds halves away from zero; the saturating cast keeps a huge finite amount from overflowing
// the integer.
long long rounded(double v) { return dravik::saturating_cast<long long>(std::round(v)); }

// The position function of a control: a modulation offset → the normalised position it reaches.
using Position = std::function<float(float offset)>;

// What both controls share; `position` maps an offset to the control's normalised position.
ModFields fields_for(const ModulationUiState& state, ModSlots& slots, uint8_t target, const Position& position) {
  ModFields f;
  const SlotSnapshots snapshot = read_slots(slots);
  const uint8_t targets[] = {target};
  f.routes = routes_to_targets(snapshot, targets);
  const uint8_t armed = state.armed_source;
  const uint8_t pressed = state.pressed_source;

  // The ring: every route here, or only the armed source's routes while one is armed.
  ModRing ring;
  // Low and high ends are summed over the routes before the position is taken, so clamping applies
  // once to the total. With v = 0.4 and two routes of [0, 0.5], the ring runs from 0.4 to
  // position(1.0), not through two separately clamped steps.
  float lo = 0.0f, hi = 0.0f;
  bool any = false;
  for (const SlotSnapshot& s : routes_of_armed_source(snapshot, armed)) {
    // Free slots come through the armed filter too, but their destination 0 never equals a target,
    // which starts at 1.
    if (s.destination != target) continue;
    // A bypassed route adds [0, 0] to the span yet still brings its colour and keeps the ring
    // present.
    any = true;
    const ui::Color c = kSourceColours[s.source];
    // Two routes from one source share a colour, which is listed once, in the order of first
    // appearance.
    if (std::find(ring.colours.begin(), ring.colours.end(), c) == ring.colours.end()) ring.colours.push_back(c);
    const auto [a, b] = route_swing_interval(s);
    lo += a;
    hi += b;
  }
  if (any) {
    ring.span_lo = position(lo);
    ring.span_hi = position(hi);
    f.ring = std::move(ring);
  }

  if (armed != kNoSource) {
    // One pass finds both the lowest slot already holding this pair and the lowest free slot. The
    // existing one takes precedence below, so arming does not offer a duplicate route.
    std::optional<std::size_t> existing, free;
    for (std::size_t k = 0; k < kModSlots; ++k) {
      if (!existing && snapshot[k].source == armed && snapshot[k].destination == target) existing = k;
      if (!free && snapshot[k].destination == 0) free = k;
    }
    if (existing) {
      dravik::ModSlotParams& slot = slots[*existing];
      // For an existing route the first change list is empty and the second sets the destination
      // to 0, which frees the slot.
      f.arm = ArmAction{{}, {dravik::enum_param_change(slot.dst, 0)}, &slot.amt};
    } else if (free) {
      dravik::ModSlotParams& slot = slots[*free];
      // Both lists write the same source and destination and differ only in the amount, 0 against
      // 0.5.
      f.arm = ArmAction{route_changes(slot, armed, target, 0.0f), route_changes(slot, armed, target, 0.5f), &slot.amt};
    }
  }

  if (!f.routes.empty()) {
    const TargetRoute& first = f.routes.front();
    // TargetRoute numbers slots from 1, hence the subtraction.
    if (armed == kNoSource) f.ring_param = &slots[first.slot - 1].amt;
    f.caption = "Drag the ring: " + std::string(dravik::mod_source_name(first.source)) + " amount";
    if (state.mod_offsets) f.live_value = position(state.mod_offsets->get(target));
  }

  if (pressed != kNoSource && pressed < kSourceColours.size()) {
    f.arm_colour = kSourceColours[pressed];
  } else if (f.arm && armed < kSourceColours.size()) {
    // Needs f.arm as well, so an armed source gives no colour when it has neither a route here nor
    // a free slot to use.
    f.arm_colour = kSourceColours[armed];
  }
  f.highlighted = control_highlighted(state, target, slots);
  return f;
}

// The element of a knob with its fields: the tooltip, then the hover messages of the target.
ui::Element<M> finish(const ModulationUiState& state, Knob knob, ModFields fields, uint8_t target) {
  // with_mod_fields takes the fields by const reference, so the routes and caption are still
  // intact for mod_knob below.
  ui::Element<M> element = ui::Element<dravik::ParamMessage>(with_mod_fields(std::move(knob), fields))
                               .map([](dravik::ParamMessage m) { return M(M::Param{m}); });
  element = mod_knob<M>(state.pressed_source, state.armed_source, std::move(element), fields.routes,
                        std::move(fields.caption));
  return ui::MouseArea<M>(std::move(element)).on_enter(M::HoverControl{target}).on_exit(M::UnhoverControl{target});
}

}  // namespace

std::string format_mod_amount(bool pitch, float amount) {
  if (!std::isfinite(amount)) return "+0";
  if (pitch) {
    // The unit is chosen from the rounded cents: 0.05 gives 60 and "+60 ct", while 0.083 gives
    // 99.6, rounds to 100 and reads "+1.0 st" instead of "+100 ct".
    const long long cents = rounded(1200.0 * static_cast<double>(amount));
    if (cents == 0) return "+0";
    if (std::llabs(cents) < 100) return signed_fixed(cents, 0) + " ct";
    // 120 units per octave are tenths of a semitone, so 0.5 gives 60 and "+6.0 st".
    return signed_fixed(rounded(120.0 * static_cast<double>(amount)), 1) + " st";
  }
  const long long hundredths = rounded(100.0 * static_cast<double>(amount));
  if (hundredths == 0) return "+0";
  return signed_fixed(hundredths, 2);
}

std::string format_route_amount(uint8_t destination, float amount) {
  return format_mod_amount(destination == kPitch, amount);
}

ModFields mod_control_fields(const ModulationUiState& state, ModSlots& slots, const host::FloatParam& param,
                             uint8_t destination) {
  TOLVAR_CHECK(destination >= 1 && destination <= kLastDirectDestination, "a direct destination is 1..9");
  const float v = param.unmodulated_value();
  // Captures param by reference, which is sound because fields_for only calls the function and
  // does not keep it.
  const Position position = [&param, v, destination](float m) {
    float shown;
    switch (destination) {
      case kPitch:
      // The offset is ignored, so both ring ends and the live value fall on the knob's own
      // position.
      case kPan: shown = v; break;
      case kLevel: shown = std::fmax(v + m, 0.0f); break;
      // The offset scales the value rather than adding to it: v = 0.6 with m = 0.5 gives 0.9, and
      // with m = 1 gives 1.2, held at 0.99. A v of 0 stays at 0 whatever the offset.
      case kLoop: shown = std::clamp(v * (1.0f + m), 0.0f, kLoopCeiling); break;
      default: shown = std::clamp(v + m, 0.0f, 1.0f); break;
    }
    return host::float_range_normalize(param.range(), shown);
  };
  return fields_for(state, slots, destination, position);
}

ModFields fx_mod_control_fields(const ModulationUiState& state, ModSlots& slots, const dravik::FxParams& fx,
                                uint8_t index) {
  TOLVAR_CHECK(index < dravik::kFxModTargetCount, "an effect control index is 0..22");
  const host::FloatParam& param = fx.mod_target_param(index);
  const float u = param.unmodulated_value();
  // fx_modulated_value yields a plain value, so it is normalised again to become a knob position.
  const Position position = [&fx, &param, u, index](float m) {
    return host::float_range_normalize(param.range(), dravik::fx_modulated_value(fx, index, u, m));
  };
  return fields_for(state, slots, static_cast<uint8_t>(index + dravik::kFirstFxDestination), position);
}

Knob with_mod_fields(Knob knob, const ModFields& f) {
  return std::move(knob)
      .ring(f.ring)
      .arm(f.arm)
      .live_value(f.live_value)
      .ring_param(f.ring_param)
      .arm_colour(f.arm_colour)
      .highlighted(f.highlighted);
}

ui::Element<M> mod_control(const ModulationUiState& state, ModSlots& slots, Knob knob, uint8_t destination) {
  TOLVAR_CHECK(knob.kind() == Knob::Kind::Float, "a modulated knob is bound to a float parameter");
  // The kind check above must come first, since as_float() is dereferenced here, and the fields
  // are built before the knob is moved away.
  ModFields fields = mod_control_fields(state, slots, *knob.param().as_float(), destination);
  return finish(state, std::move(knob), std::move(fields), destination);
}

ui::Element<M> fx_mod_control(const ModulationUiState& state, ModSlots& slots, const dravik::FxParams& fx,
                              uint8_t index, Knob knob) {
  TOLVAR_CHECK(index < dravik::kFxModTargetCount, "an effect control index is 0..22");
  // Compares addresses, not values: a knob on another parameter would show this index's routes
  // while its drags changed something else.
  TOLVAR_CHECK(knob.param().param == &fx.mod_target_param(index),
               "an effect control's knob is bound to the parameter its index modulates");
  ModFields fields = fx_mod_control_fields(state, slots, fx, index);
  return finish(state, std::move(knob), std::move(fields), static_cast<uint8_t>(index + dravik::kFirstFxDestination));
}

std::optional<float> modulated_fx_control(const ModulationUiState& state, const ModSlots& slots,
                                          const dravik::FxParams& fx, uint8_t index) {
  TOLVAR_CHECK(index < dravik::kFxModTargetCount, "an effect control index is 0..22");
  if (!state.mod_offsets) return std::nullopt;
  const uint8_t target = static_cast<uint8_t>(index + dravik::kFirstFxDestination);
  const uint8_t targets[] = {target};
  // Bypassed routes count as routes here, so a control whose only route is bypassed still reports
  // a position.
  if (routes_to_targets(read_slots(slots), targets).empty()) return std::nullopt;
  const host::FloatParam& param = fx.mod_target_param(index);
  return host::float_range_normalize(
      param.range(), dravik::fx_modulated_value(fx, index, param.unmodulated_value(), state.mod_offsets->get(target)));
}

}  // namespace ostrel
