/*
 * Builds the line above the modes plot and the target chips that stand in for knobs on
 * destinations without one. A chip is assembled from the inside out: route stripes and label, the
 * styled box, the modulation wrapper, then a click area and a hover area around it. Its routes and
 * colours are read from the slots and the modulation state on each build. Its messages lead to the
 * update, which edits the slots, and the next build shows the result.
 */
#include "src/editor/modes_section.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "dravik/src/params/mod_types.hpp"
#include "ostrel/src/builders.hpp"
#include "ostrel/src/modulation/ring_controls.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "ostrel/src/modulation/source_views.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "src/editor/app.hpp"
#include "src/params/params.hpp"

namespace tolvar {
namespace {

using ModMsg = ostrel::ModulationMessage;

// Taken from the enum at compile time, so the chips keep naming the same destinations as the slots
// if the enum's order changes.
constexpr uint8_t kPitch = dravik::destination_index(dravik::ModDestination::Pitch);
constexpr uint8_t kPan = dravik::destination_index(dravik::ModDestination::Pan);
constexpr float kStripeHeight = 16;
constexpr float kStripeWidth = 3;
constexpr float kStripeGap = 2;
constexpr ui::Color kLabelRouted = ostrel::TEXT_DIM;    // at least one route
constexpr ui::Color kLabelIdle = ostrel::HINT_GREY;     // no route

// Another destination gets an empty label, yet its chip is still built and still takes clicks and
// drops.
std::string_view chip_label(uint8_t destination) {
  return destination == kPitch ? "Pitch" : destination == kPan ? "Pan" : "";
}

}  // namespace

// A count of 64 gives "64 modes · ↑ rings longer · → higher".
std::string modes_caption(int32_t mode_count) {
  return std::to_string(mode_count) + " modes \u00B7 \u2191 rings longer \u00B7 \u2192 higher";
}

ui::Element<GuiMessage> modes_controls(const TolvarGui& gui, uint8_t destination) {
  const ostrel::ModulationUiState& m = gui.modulation;
  const ostrel::ModSlots& slots = gui.params().mod_slots;
  const dravik::SlotSnapshots snapshot = read_slot_snapshots(gui.params());
  // The list of targets is this one destination, viewed in place as a span of length 1; no array
  // is needed.
  const std::vector<ostrel::TargetRoute> routes = ostrel::routes_to_targets(snapshot, std::span(&destination, 1));
  const bool lit = ostrel::control_highlighted(m, destination, slots);
  const std::string tag = std::to_string(destination);

  ui::Row<ModMsg> stripes;
  // The height is fixed, so a chip without routes is as tall as one with several.
  stripes.height(ui::Length::fixed(kStripeHeight)).spacing(kStripeGap).align(ui::Alignment::Center);
  for (const ostrel::TargetRoute& r : routes) {
    // A source index past the end of the colour table takes the last colour instead of reading out
    // of bounds.
    const ui::Color colour = r.source < ostrel::kSourceColours.size() ? ostrel::kSourceColours[r.source]
                                                                        : ostrel::kSourceColours.back();
    stripes.push(ui::test_id("modes_stripe_" + tag, ostrel::amount_bar<ModMsg>(colour, std::nullopt, kStripeWidth)));
  }
  stripes.push(ui::Space(ui::Length::fixed(ostrel::ui_px_4()), ui::Length::shrink()));
  // Lit wins over routed, and routed over idle: a highlighted chip shows the accent even when no
  // route reaches it.
  const ui::Color label_colour = lit ? m.accent : !routes.empty() ? kLabelRouted : kLabelIdle;
  stripes.push(ui::test_id<ModMsg>("modes_label_" + tag, ui::text(std::string(chip_label(destination)))
                                                             .size(11)
                                                             .line_height(1.3f)
                                                             .color(label_colour)));

  // The source in hand, else the armed one, tints the border.
  const uint8_t active = m.pressed_source != ostrel::kNoSource ? m.pressed_source : m.armed_source;
  // Stays empty when the index lies outside the colour table; the style then receives no tint.
  std::optional<ui::Color> tint;
  if (active < ostrel::kSourceColours.size()) tint = ostrel::kSourceColours[active];
  const ui::Color accent = m.accent;
  auto chip = ui::test_id("modes_chip_" + tag, ui::Container<ModMsg>(std::move(stripes))
                                                   .padding(ui::Padding(0, 6, 0, 0))
                                                   .clip(true)
                                                   .style([tint, accent, lit] {
                                                     // The style closure can outlive this call, so it
                                                     // holds copies of tint, accent and lit rather than
                                                     // references to locals.
                                                     return ostrel::modes_chip_style(tint, accent, lit);
                                                   }));
  auto summary = ostrel::mod_knob<ModMsg>(m.pressed_source, m.armed_source, std::move(chip), routes, std::nullopt);
  // The click is sent whether or not a source is armed; the update ignores it when none is.
  auto click = ui::MouseArea<ModMsg>(std::move(summary))
                   .on_press(ModMsg::ClickControl{destination})
                   .interaction(ui::MouseInteraction::Pointer);
  // Hovering is what makes the chip a drop target: it stores the destination that a release of a
  // dragged source is routed to. Without it only clicks with an armed source would reach the chip.
  auto hover = ui::MouseArea<ModMsg>(std::move(click))
                   .on_enter(ModMsg::HoverControl{destination})
                   .on_exit(ModMsg::UnhoverControl{destination});
  ui::Element<ModMsg> row = ui::Row<ModMsg>().spacing(ostrel::ui_px_6()).align(ui::Alignment::Center).push(std::move(hover));
  return std::move(row).map(modulation_message);
}

ui::Element<GuiMessage> modes_section(const TolvarGui& gui) {
  // The stretching space keeps the caption at the right end, whatever width the chip takes as its
  // stripes come and go.
  return ui::Row<GuiMessage>()
      .spacing(ostrel::ui_px_6())
      .align(ui::Alignment::Center)
      .push(ostrel::mono_label("MODES"))
      .push(modes_controls(gui, kPitch))
      .push(ui::Space(ui::Length::fill(), ui::Length::shrink()))
      .push(ui::test_id<GuiMessage>("modes_caption",
                                    ostrel::owned_caption_text(modes_caption(gui.params().mode_count.value()))));
}

}  // namespace tolvar
