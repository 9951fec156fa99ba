#pragma once
// Knobs of modulation destinations: the ring that spans where the routes can drive the value, the
// dot of the engine's live modulated value, the arm action that adds or removes the armed source's
// route, the circle of the source in hand, the highlight, and a tooltip listing the routes.
//
//   mod_control(state, slots, knob, d)        a Main or Body page knob of destination d (1..9)
//   fx_mod_control(state, slots, fx, i, knob) an effect panel knob of FX modulation index i (0..22)
//   modulated_fx_control(state, slots, fx, i) the live modulated position of effect control i
//   make_fx_mod_control<M> / make_modulated_fx_control   the two as callables for the FX page
//   mod_knob<M>(pressed, armed, element, routes, caption)  the route tooltip around any element
//   mod_control_fields / fx_mod_control_fields  what the two give the knob, as data
//   format_mod_amount(pitch, amount)          "+0.50", "-60 ct", "+6.0 st"
//   format_route_amount(d, amount)            the same for a route to destination d
//
// Both controls publish ModulationMessage: the knob's gestures as Param, and HoverControl /
// UnhoverControl (the destination) as the pointer enters and leaves. Everything is read afresh
// from the slots on every build; nothing is kept.
//
//   col.push(ostrel::mod_control(gui.modulation, params.mod_slots,
//                                ostrel::Knob(params.strike).diameter(34).label("Strike"), 2)
//                .map(tolvar::modulation_message));
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dravik/src/params/fx.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "ostrel/src/modulation/source_views.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/knob.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/text.hpp"
#include "ui/widgets/tooltip.hpp"

namespace ostrel {

// A route amount as text. Pitch: amount × 12 semitones, "+6.0 st", or in cents below one
// semitone, "+60 ct"; otherwise the amount with two decimals, "-0.25". The amount is rounded to
// what is shown before the unit is chosen, and an amount shown as zero reads "+0".
std::string format_mod_amount(bool pitch, float amount);
// The amount of a route to destination d as text: the pitch form for Pitch only.
std::string format_route_amount(uint8_t destination, float amount);

// What a modulated control hands its knob, and the routes its tooltip lists.
struct ModFields {
  std::optional<ModRing> ring;           // none: no route of the ring's set
  std::optional<ArmAction> arm;          // a source is armed and a slot is there for it
  std::optional<float> live_value;       // normalised live position
  host::FloatParam* ring_param = nullptr;  // first route's amount, while nothing is armed
  std::optional<ui::Color> arm_colour;   // the pressed source's, else the armed one's
  bool highlighted = false;
  std::vector<TargetRoute> routes;       // every route to the control, bypassed ones too
  std::optional<std::string> caption;    // "Drag the ring: {} amount"
};

// The fields of a knob on destination d (1..9) bound to `param`. The ring's ends come from the
// destination's rule: Strike, Damping, Stiffness, Form and Pickup clamp(v + m, 0, 1); Level
// max(v + m, 0); Loop clamp(v × (1 + m), 0, 0.99); Pitch and Pan show v.
ModFields mod_control_fields(const ModulationUiState& state, ModSlots& slots, const host::FloatParam& param,
                             uint8_t destination);
// The fields of effect control i (destination i + 10): the offsets move the normalised value of
// the effect parameter, clamped to its range and snapped to its step.
ModFields fx_mod_control_fields(const ModulationUiState& state, ModSlots& slots, const dravik::FxParams& fx,
                                uint8_t index);

// The knob with its modulation options set from the fields.
Knob with_mod_fields(Knob knob, const ModFields& fields);

// The element with the routes' tooltip above it (gap 4): per route the source's stripe and badge,
// "{source} → {destination}", the amount and "slot {n}", then the caption. Unchanged while a
// source is pressed or armed, or without routes.
template <class M>
ui::Element<M> mod_knob(uint8_t pressed, uint8_t armed, ui::Element<M> element, const std::vector<TargetRoute>& routes,
                        std::optional<std::string> caption) {
  if (pressed != kNoSource || armed != kNoSource || routes.empty()) return element;
  const ui::Font mono = ui::Font::with_family("Geist Mono");
  ui::Column<M> column;
  column.spacing(ui_px_4());
  for (const TargetRoute& r : routes) {
    TOLVAR_CHECK(r.source < dravik::kModSourceCount, "a route's source is 0..12");
    auto badge_row = ui::Row<M>()
                         .spacing(ui_px_4())
                         .align(ui::Alignment::Center)
                         .height(ui::Length::fill())
                         .push(amount_bar<M>(kSourceColours[r.source], std::nullopt, 3))
                         .push(source_badge_label(static_cast<dravik::ModSource>(r.source), TEXT_DIM));
    auto badge = ui::Container<M>(ui::Element<M>(std::move(badge_row)))
                     .height(ui::Length::fixed(16))
                     .padding(ui::Padding(0, 4, 0, 0))
                     .style(tooltip_row_style);
    const std::string pair =
        std::string(dravik::mod_source_name(r.source)) + " \u2192 " + std::string(mod_destination_name(r.destination));
    column.push(ui::Row<M>()
                    .spacing(ui_px_8())
                    .align(ui::Alignment::Center)
                    .push(ui::Element<M>(std::move(badge)))
                    .push(ui::text(pair).size(11).line_height(1.3f).color(TEXT))
                    .push(ui::text(format_route_amount(r.destination, r.amount))
                              .font(mono)
                              .size(11)
                              .line_height(1.3f)
                              .color(TEXT))
                    .push(ui::text("slot " + std::to_string(r.slot)).size(11).line_height(1.3f).color(TEXT_FAINT)));
  }
  if (caption) column.push(ui::text(std::move(*caption)).size(11).line_height(1.3f).color(TEXT_FAINT));
  auto tip = ui::Container<M>(ui::Element<M>(std::move(column))).padding(ui::Padding(6, 8)).style(tooltip_style);
  return ui::Tooltip<M>(std::move(element), ui::Element<M>(std::move(tip)), ui::TooltipPosition::Top).gap(4).padding(5);
}

// A float knob of destination d (1..9) with its ring, arm action, tooltip and hover messages.
ui::Element<ModulationMessage> mod_control(const ModulationUiState& state, ModSlots& slots, Knob knob,
                                           uint8_t destination);
// The knob of effect control i (0..22), bound to that control's parameter, the same way.
ui::Element<ModulationMessage> fx_mod_control(const ModulationUiState& state, ModSlots& slots,
                                              const dravik::FxParams& fx, uint8_t index, Knob knob);
// The live modulated position of effect control i, normalised; none without the engine's offsets
// or without a route to it.
std::optional<float> modulated_fx_control(const ModulationUiState& state, const ModSlots& slots,
                                          const dravik::FxParams& fx, uint8_t index);

// The two for the FX page, capturing the state, slots and effect parameters by reference (build
// them anew on every view pass); the control's messages are mapped through `wrap`.
template <class M>
using FxModControl = std::function<ui::Element<M>(uint8_t index, Knob knob)>;
using ModulatedFxControl = std::function<std::optional<float>(uint8_t index)>;

template <class M>
FxModControl<M> make_fx_mod_control(const ModulationUiState& state, ModSlots& slots, const dravik::FxParams& fx,
                                    std::function<M(ModulationMessage)> wrap) {
  return [&state, &slots, &fx, wrap = std::move(wrap)](uint8_t index, Knob knob) {
    return fx_mod_control(state, slots, fx, index, std::move(knob)).map(wrap);
  };
}
inline ModulatedFxControl make_modulated_fx_control(const ModulationUiState& state, const ModSlots& slots,
                                                    const dravik::FxParams& fx) {
  return [&state, &slots, &fx](uint8_t index) { return modulated_fx_control(state, slots, fx, index); };
}

}  // namespace ostrel
