#pragma once
// The FX page: the "Chain" card (330 wide) with the eight chain chips in chain order and the hint
// "Drag to reorder" at its foot, beside the selected effect's card, titled with the effect's name,
// its "On" toggle in the card's header and the effect's panel as its content. A pure function of
// the rack state, the effect parameters and the rotor phases; the editor rebuilds it on every view
// pass and handles what its children publish (chip presses select and grab an effect).
//
//   tolvar: ostrel::fx_rack_view<GuiMessage>(gui.fx_rack, fx, fx_rack_message,
//               ostrel::make_fx_mod_control<GuiMessage>(gui.modulation, slots, fx, fx_modulation_message),
//               ostrel::make_modulated_fx_control(gui.modulation, slots, fx), fx_param_message, gone_sink(gui))
//
// Test names: "fx_page", "fx_chain_card", "fx_chain_column", "fx_chain_hint", "fx_mix_label",
// "fx_effect_card", "fx_toggle", the chips' own ("fx_chip_<slot>", ...) and the panel's.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dravik/src/check.hpp"
#include "dravik/src/params/fx.hpp"
#include "ostrel/src/builders.hpp"
#include "ostrel/src/fx_rack/chain_chip.hpp"
#include "ostrel/src/fx_rack/effect_panel.hpp"
#include "ostrel/src/fx_rack/rack_state.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/pill_toggle.hpp"
#include "ui/widgets/test_id.hpp"

namespace ostrel {

inline constexpr float kChainCardWidth = 330.0f;

template <class M>
ui::Element<M> fx_rack_view(const FxRackState& state, dravik::FxParams& fx,
                            const std::function<M(FxRackMessage)>& rack_message, const FxModControl<M>& mod_control,
                            const ModulatedFxControl& modulated,
                            const std::function<M(dravik::ParamMessage)>& param_message,
                            const GoneSink& end_when_gone) {
  TOLVAR_CHECK(state.selected_effect < dravik::kFxCount, "the selected effect is 0..7");
  const auto selected = static_cast<dravik::FxKind>(state.selected_effect);
  const dravik::FxOrder order = fx.chain_order();

  ui::Column<FxRackMessage> chain;
  chain.spacing(3);
  for (std::size_t i = 0; i < order.size(); ++i) chain.push(fx_chain_chip(state, i, order[i], fx, end_when_gone));
  chain.push(ui::Space(ui::Length::shrink(), ui::Length::fill()));
  chain.push(ui::test_id<FxRackMessage>("fx_chain_hint",
                                        ui::text("Drag to reorder").size(11).line_height(1.3f).color(HINT_GREY)));
  ui::Element<M> chain_column =
      ui::test_id("fx_chain_column", ui::Element<FxRackMessage>(std::move(chain))).map(rack_message);
  ui::Element<M> mix_label = ui::test_id<M>(
      "fx_mix_label", ui::text("Mix").size(11).line_height(1.3f).color(TEXT_FAINT).width(ui::Length::fixed(68)));
  ui::Element<M> chain_card = titled_card<M>(std::string("Chain"), std::move(mix_label), std::move(chain_column))
                                  .width(ui::Length::fixed(kChainCardWidth))
                                  .height(ui::Length::fill());

  ui::Element<M> toggle =
      ui::test_id("fx_toggle", ParamElement(PillToggle(fx.on(selected), "On").colour(state.accent).compact(true))
                                   .map(param_message));
  ui::Element<M> panel = fx_panel<M>(selected, fx, state.accent, mod_control, modulated, param_message,
                                     read_rotor_phases(fx.rotor_phases.get()), end_when_gone);
  ui::Element<M> effect_card =
      titled_card<M>(std::string(kFxChipNames[state.selected_effect]), std::move(toggle), std::move(panel))
          .width(ui::Length::fill())
          .height(ui::Length::fill());

  return ui::test_id("fx_page", ui::Element<M>(ui::Row<M>()
                                                   .spacing(3)
                                                   .height(ui::Length::fill())
                                                   .push(ui::test_id("fx_chain_card", std::move(chain_card)))
                                                   .push(ui::test_id("fx_effect_card", std::move(effect_card)))));
}

}  // namespace ostrel
