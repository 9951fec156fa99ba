/*
 * Builds one draggable row of the effect chain from scratch on each call. The effect number picks
 * the On and Mix parameters, whose current values decide the texts and colours. The toggle and the
 * knob speak ParamMessage, so both are mapped to FxRackMessage before they join the row. A styled
 * container holds the row, and a mouse area around it turns presses and pointer crossings into
 * messages; the rack state is only read here.
 */
#include "ostrel/src/fx_rack/chain_chip.hpp"

#include <string>

#include "dravik/src/check.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/knob.hpp"
#include "ostrel/src/widgets/pill_toggle.hpp"

namespace ostrel {
namespace {

using M = FxRackMessage;

constexpr float kChipHeight = 30.0f;
constexpr float kValueWidth = 36.0f;
constexpr float kMixKnobDiameter = 24.0f;

// Wraps the gesture unchanged, because an element tree has a single message type.
FxRackMessage pass_through(dravik::ParamMessage m) { return M::Param{m}; }

}  // namespace

// The reference points into `fx`, so it is valid only as long as that object.
host::FloatParam& fx_mix_param(dravik::FxParams& fx, dravik::FxKind kind) {
  switch (kind) {
    case dravik::FxKind::Filter: return fx.filter.mix;
    case dravik::FxKind::Distortion: return fx.dist.mix;
    case dravik::FxKind::Chorus: return fx.chorus.mix;
    case dravik::FxKind::Flanger: return fx.flanger.mix;
    case dravik::FxKind::Delay: return fx.delay.mix;
    case dravik::FxKind::Reverb: return fx.reverb.mix;
    case dravik::FxKind::Eq: return fx.eq.mix;
    case dravik::FxKind::Rotary: return fx.rotary.mix;
  }
  TOLVAR_CHECK(false, "effect kind out of range");
  return fx.filter.mix;
}

ui::Element<FxRackMessage> fx_chain_chip(const FxRackState& state, std::size_t slot, uint8_t effect,
                                         dravik::FxParams& fx, const GoneSink& end_when_gone) {
  // Must come before the cast and before `effect` indexes kFxChipNames, since neither checks its
  // range.
  TOLVAR_CHECK(effect < dravik::kFxCount, "effect kind out of range");
  const auto kind = static_cast<dravik::FxKind>(effect);
  host::BoolParam& on_param = fx.on(kind);
  host::FloatParam& mix = fx_mix_param(fx, kind);
  const bool on = on_param.value();

  ui::Element<M> handle = ui::test_id<M>("fx_chip_handle", ui::text("\u283F").size(12).color(HINT_GREY));
  ui::Element<M> toggle = ui::test_id(
      "fx_chip_toggle", ui::Element<dravik::ParamMessage>(PillToggle(on_param, "On").colour(state.accent)).map(pass_through));
  ui::Element<M> name = ui::test_id<M>("fx_chip_name", ui::text(std::string(kFxChipNames[effect])).size(12).color(on ? TEXT : HINT_GREY));
  // Off, the knob is dimmed and takes no press, so a press on it grabs the effect.
  ui::Element<M> knob = ui::test_id(
      "fx_chip_knob",
      ui::Element<dravik::ParamMessage>(Knob(mix)
                                            .diameter(kMixKnobDiameter)
                                            .accent(state.accent)
                                            .disabled(!on)
                                            .end_when_gone(end_when_gone))
          .map(pass_through));
  // Right-aligned in a fixed width, so the right edge of the text stays put as the number of
  // characters changes.
  ui::Element<M> value = ui::test_id<M>("fx_chip_value", ui::text(host::param_value_text(mix))
                                                             .font(ui::Font::with_family("Geist Mono"))
                                                             .size(11)
                                                             .color(on ? TEXT_DIM : HINT_GREY)
                                                             .width(ui::Length::fixed(kValueWidth))
                                                             .align_x(ui::HAlign::Right));

  auto row = ui::Row<M>()
                 .spacing(ui_px_6())
                 .align(ui::Alignment::Center)
                 .push(std::move(handle))
                 .push(std::move(toggle))
                 .push(std::move(name))
                 .push(std::move(knob))
                 .push(std::move(value));

  // With effect 5 in slot 3, dragging effect 2 over the slot marks it as a drop target; dragging
  // effect 5 over its own slot does not, nor does hovering with nothing grabbed.
  const bool selected = state.selected_effect == effect;
  const bool drop_target = state.hovered_slot == slot && state.grabbed_effect != kNoEffect &&
                           state.grabbed_effect != effect;
  const ui::Color accent = state.accent;
  // The style function outlives this call, so it captures copies of the colour and the two flags,
  // not `state`.
  auto frame = ui::Container<M>(ui::Element<M>(std::move(row)))
                   .width(ui::Length::fill())
                   .height(ui::Length::fixed(kChipHeight))
                   .padding(ui::Padding(0, 8, 0, 8))
                   .align_y(ui::Alignment::Center)
                   .style([accent, selected, drop_target] { return fx_order_chip_style(accent, selected, drop_target); });

  // Grab carries the effect, while the enter and leave messages carry the slot: the dragged thing
  // is an effect, the places it passes are positions in the chain.
  return ui::test_id("fx_chip_" + std::to_string(slot),
                     ui::Element<M>(ui::MouseArea<M>(ui::Element<M>(std::move(frame)))
                                        .on_press(M::Grab{effect})
                                        .on_enter(M::EnterSlot{slot})
                                        .on_exit(M::LeaveSlot{slot})
                                        .interaction(ui::MouseInteraction::Grab)));
}

}  // namespace ostrel
