/*
 * Builds the Mod page from the current parameters and modulation state: a row of source tiles over
 * a tile with the routing list and the play knobs. mod_page fetches the parameters and one sink
 * and hands both down to the builders. The inner widgets speak ParamMessage or ModulationMessage,
 * and small adapters lift these to GuiMessage before the parts are joined. Nothing is kept between
 * builds: the slots are read anew each time, and edits come back as messages.
 */
#include "src/editor/mod_page.hpp"

#include <string>
#include <string_view>

#include "ostrel/src/builders.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "ostrel/src/modulation/routing_list.hpp"
#include "ostrel/src/modulation/source_views.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/panels/source_panels.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/knob.hpp"
#include "src/editor/app.hpp"
#include "src/params/params.hpp"
#include "ui/widgets/button.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/space.hpp"
#include "ui/widgets/test_id.hpp"
#include "ui/widgets/text.hpp"

namespace tolvar {

namespace {

using G = GuiMessage;
using Element = ui::Element<G>;
using ostrel::ModulationMessage;

// Three knobs of diameter 36 take 108 of the 180; what is left, less the group's own padding, goes
// to the two gaps.
constexpr float kPlayWidth = 180.0f;
constexpr float kPlayKnobDiameter = 36.0f;

ModulationMessage param_as_modulation(dravik::ParamMessage m) { return ModulationMessage::Param{m}; }

// Two steps, because modulation_message accepts only a ModulationMessage: the gesture is first
// wrapped as its Param. The update unwraps it again and treats it like any other knob's gesture.
Element from_params(ui::Element<dravik::ParamMessage> e) {
  return std::move(e).map(param_as_modulation).map(modulation_message);
}

// The panel is mapped first because the tile publishes ModulationMessage itself and needs a child
// of the same type; the finished tile is then mapped once as a whole. The source index must belong
// to the same source as the title and the panel, as nothing here checks that they agree.
Element source_tile(const dravik::SlotSnapshots& snapshot, std::string_view title, uint8_t source,
                    ostrel::PanelElement panel) {
  return ui::Element<ModulationMessage>(
             ostrel::mod_source_tile(snapshot, title, source, std::move(panel).map(param_as_modulation))
                 .width(ui::Length::fill())
                 .height(ui::Length::fill()))
      .map(modulation_message);
}

Element source_tiles(const TolvarGui& gui, TolvarParams& p, const ostrel::GoneSink& sink) {
  // One snapshot for all four tiles, so they show the same state of the slots.
  const dravik::SlotSnapshots snapshot = ostrel::read_slots(p.mod_slots);
  const ui::Color accent = gui.modulation.accent;
  return ui::Row<G>()
      .spacing(3)
      .width(ui::Length::fill())
      .height(ui::Length::fill())
      .push(source_tile(snapshot, "Env 1", 0, ostrel::envelope_panel_shim(p.env1, accent, sink)))
      .push(source_tile(snapshot, "Env 2", 1, ostrel::envelope_panel_shim(p.env2, accent, sink)))
      .push(source_tile(snapshot, "LFO 1", 2, ostrel::lfo_panel(p.lfo1, accent, sink)))
      .push(source_tile(snapshot, "LFO 2", 3, ostrel::lfo_panel(p.lfo2, accent, sink)));
}

// Takes the knob by value and returns it configured, so a caller can go on chaining, as play_group
// does to make "Vel curve" bipolar.
ostrel::Knob play_knob(ostrel::Knob knob, std::string_view label, const ostrel::GoneSink& sink) {
  return std::move(knob)
      .diameter(kPlayKnobDiameter)
      .label(label)
      .text_size(11)
      .accent(ostrel::ACCENT)
      .end_when_gone(sink);
}

Element play_group(TolvarParams& p, const ostrel::GoneSink& sink) {
  // Spread over the group's width: packed, the labels "Vel sens" and "Vel curve" (wider than a
  // knob of 36) would run into each other.
  auto gap = [] { return ui::Space(ui::Length::fill(), ui::Length::shrink()); };
  // Gaps stand only between the knobs, so the first and the last one keep to the group's edges.
  auto knobs =
      ui::Row<G>()
          .push(ui::test_id("play_knob_0", from_params(play_knob(ostrel::Knob(p.bend), "Bend", sink))))
          .push(gap())
          .push(ui::test_id("play_knob_1", from_params(play_knob(ostrel::Knob(p.vel.sens), "Vel sens", sink))))
          .push(gap())
          .push(ui::test_id("play_knob_2",
                            from_params(play_knob(ostrel::Knob(p.vel.curve), "Vel curve", sink).bipolar(true))));
  return ostrel::palette_group<G>("PLAY", std::move(knobs));
}

Element routing_tile(const TolvarGui& gui, TolvarParams& p, const ostrel::GoneSink& sink) {
  // This one count feeds the text, its colour and the state of the button, so the three cannot
  // disagree within a build.
  const size_t active = ostrel::active_slots(ostrel::read_slots(p.mod_slots)).size();
  const bool full = active >= ostrel::kModSlots;
  const std::string count = route_count_text(active);

  // With 7 active routes the button sends AddRoute; with 8 it is given no message at all, and the
  // count turns to the accent colour.
  auto add =
      ui::Button<G>(Element(ui::text("+ Add").size(11).line_height(1.3f)))
          .padding(ui::Padding(1, 8, 1, 8))
          .style(ostrel::ghost_button_style)
          .on_press_maybe(full ? std::nullopt : std::optional<G>(modulation_message(ModulationMessage::AddRoute{})));
  // The stretching space after the label pushes the count and the button to the right end.
  auto header = ui::Row<G>()
                    .spacing(ostrel::ui_px_8())
                    .align(ui::Alignment::Center)
                    .push(ostrel::mono_label("ROUTING"))
                    .push(ui::Space(ui::Length::fill(), ui::Length::shrink()))
                    .push(ui::test_id<G>("route_count", ui::text(count)
                                                            .font(ui::Font::with_family("Geist Mono"))
                                                            .size(11)
                                                            .line_height(1.3f)
                                                            .color(full ? gui.modulation.accent : ostrel::TEXT_FAINT)))
                    .push(ui::test_id("add_route", std::move(add)));

  // The Play group has a fixed width and the list fills the rest, so a change of the window's
  // width goes to the list alone.
  auto body =
      ui::Row<G>()
          .spacing(ostrel::ui_px_12())
          .push(ui::test_id(
              "routing_list",
              Element(
                  ui::Container<G>(ostrel::routing_columns(gui.modulation, p.mod_slots, sink).map(modulation_message))
                      .width(ui::Length::fill()))))
          .push(ui::test_id("play_group",
                            Element(ui::Container<G>(play_group(p, sink)).width(ui::Length::fixed(kPlayWidth)))));
  return Element(ostrel::header_tile_element<G>(Element(std::move(header)), std::move(body)).width(ui::Length::fill()));
}

}  // namespace

// The total comes from kModSlots, so the text follows the slot array: 3 active routes read "3 / 8
// slots".
std::string route_count_text(std::size_t active) {
  return std::to_string(active) + " / " + std::to_string(ostrel::kModSlots) + " slots";
}

Element mod_page(const TolvarGui& gui) {
  // A const gui still yields a mutable parameter set, which the builders below take by reference.
  TolvarParams& p = gui.params();
  const ostrel::GoneSink sink = gone_sink(gui);
  return ui::Column<G>()
      .spacing(3)
      .width(ui::Length::fill())
      .height(ui::Length::fill())
      .push(ui::test_id("source_tiles", source_tiles(gui, p, sink)))
      .push(ui::test_id("routing_tile", routing_tile(gui, p, sink)));
}

}  // namespace tolvar
