#pragma once
// The small views of the modulation interface: the level bar in a source's colour, the text box of
// every modulation tooltip, the chip that stands for a source in hand, and the Mod page tile of an
// envelope or LFO (a draggable header with the source's destinations over the source's panel).
// They keep no state; the tile's header publishes the source messages of ModulationMessage.
//
//   amount_bar<M>(colour, value, width)   fills from the bottom by min(|value|, 1); none: full
//   hint_text<M>(text)                    tooltip text in tooltip_style
//   source_chip<M>(s)                     stripe, badge and name in a source_chip_style box 22 high
//   mod_source_tile(snapshot, title, s, body)   the Mod page tile; source_route_text its header text
//   mod_destination_name(d)               "Pitch" … "FX EQ High Gain", "None" for 0
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dravik/src/check.hpp"
#include "dravik/src/params/matrix.hpp"
#include "ostrel/src/builders.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/space.hpp"
#include "ui/widgets/text.hpp"

namespace ostrel {

// The display names of destinations 0 (none) to 32, effect destinations by their long names.
inline constexpr std::array<std::string_view, dravik::kModDestinationCount> kDestinationNames{
    "None",           "Pitch",          "Strike",           "Level",           "Damping",
    "Stiffness",      "Loop",           "Form",             "Pan",             "Pickup",
    "FX Filter Cutoff", "FX Filter Resonance", "FX Filter Mix", "FX Distortion Drive", "FX Distortion Tone",
    "FX Distortion Mix", "FX Chorus Rate", "FX Chorus Depth", "FX Chorus Mix", "FX Flanger Rate",
    "FX Flanger Depth", "FX Flanger Feedback", "FX Flanger Mix", "FX Delay Time", "FX Delay Feedback",
    "FX Delay Mix",   "FX Reverb Size", "FX Reverb Damp",   "FX Reverb Mix",   "FX EQ Low Gain",
    "FX EQ Mid Freq", "FX EQ Mid Gain", "FX EQ High Gain"};
static_assert(!kDestinationNames.back().empty(), "a name for every destination");

// The name of destination d; above 32 it is "None", as a slot holding such a value is free.
std::string_view mod_destination_name(uint8_t destination);

// The filled share of an amount bar in thousandths: 1000 without a value, else
// round(min(|v|, 1) × 1000); a value that is not a number fills nothing.
uint16_t amount_bar_share(std::optional<float> value);

// A bar of fixed width and the full height it is given, filled from the bottom in the colour by
// amount_bar_share, over a track of the colour at half brightness.
template <class M>
ui::Element<M> amount_bar(ui::Color colour, std::optional<float> value, float width) {
  const uint16_t share = amount_bar_share(value);
  ui::Column<M> column;
  column.width(ui::Length::fixed(width)).height(ui::Length::fill());
  if (share < 1000) column.push(ui::Space(ui::Length::fill(), ui::Length::fill_portion(1000 - share)));
  if (share > 0)
    column.push(ui::Container<M>(ui::Space(ui::Length::fill(), ui::Length::fill()))
                    .width(ui::Length::fill())
                    .height(ui::Length::fill_portion(share))
                    .style([colour] { return solid_fill_style(colour); }));
  const ui::Color track = lerp_color(colour, ui::Color::kBlack, 0.5f);
  return ui::Container<M>(ui::Element<M>(std::move(column)))
      .width(ui::Length::fixed(width))
      .height(ui::Length::fill())
      .style([track] { return solid_fill_style(track); });
}

// The content of every modulation tooltip: the text at 11 in TEXT, padded 4 and 8.
template <class M>
ui::Element<M> hint_text(std::string text) {
  return ui::Container<M>(ui::text(std::move(text)).size(11).line_height(1.3f).color(TEXT))
      .padding(ui::Padding(4, 8))
      .style(tooltip_style);
}

// The chip of source s (the source in hand, or armed): a full stripe in its colour, its badge and
// its name, outlined in its colour, 22 high and as wide as its content. It publishes nothing.
template <class M>
ui::Element<M> source_chip(uint8_t source) {
  TOLVAR_CHECK(source < dravik::kModSourceCount, "a source chip needs a source 0..12");
  const ui::Color colour = kSourceColours[source];
  auto inner = ui::Row<M>()
                   .spacing(ui_px_6())
                   .align(ui::Alignment::Center)
                   .push(source_badge_label(static_cast<dravik::ModSource>(source), TEXT))
                   .push(ui::text(std::string(dravik::mod_source_name(source))).size(11).line_height(1.3f).color(TEXT));
  auto outer = ui::Row<M>()
                   .width(ui::Length::shrink())
                   .height(ui::Length::fill())
                   .align(ui::Alignment::Center)
                   .push(amount_bar<M>(colour, std::nullopt, 4))
                   .push(ui::Container<M>(ui::Element<M>(std::move(inner))).padding(ui::Padding(0, 7)));
  return ui::Container<M>(ui::Element<M>(std::move(outer)))
      .height(ui::Length::fixed(22))
      .style([colour] { return source_chip_style(colour); });
}

// "→ " and the names of the distinct destinations source s reaches in the snapshot, in slot order;
// bypassed routes and amounts of 0 or not finite are left out. Empty when nothing is left.
std::string source_route_text(const dravik::SlotSnapshots& snapshot, uint8_t source);

// The Mod page tile of source s: its colour dot and title (the drag handle: press, hover, grab
// cursor, a tooltip) with source_route_text at the right, over the body. The title is shown in
// capitals. Returns the card's outer container, so the caller can size it.
// Test names: "source_tile_handle", "source_tile_routes".
ui::Container<ModulationMessage> mod_source_tile(const dravik::SlotSnapshots& snapshot, std::string_view title,
                                                 uint8_t source, ui::Element<ModulationMessage> body);

}  // namespace ostrel
