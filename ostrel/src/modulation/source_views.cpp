/*
 * Supplies the non-template parts of the small modulation views: destination names, the fill of an
 * amount bar, and a source's tile with its list of destinations. mod_source_tile puts a draggable
 * title and the text from source_route_text into a header over the caller's body. The text comes
 * from the snapshot passed in, so a tile shows the routes as they were when it was built.
 */
#include "ostrel/src/modulation/source_views.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "dravik/src/numeric.hpp"
#include "ui/widgets/mouse_area.hpp"
#include "ui/widgets/test_id.hpp"
#include "ui/widgets/tooltip.hpp"

namespace ostrel {

using M = ModulationMessage;

std::string_view mod_destination_name(uint8_t destination) {
  return destination < kDestinationNames.size() ? kDestinationNames[destination] : kDestinationNames[0];
}

// Sign is ignored and size is capped: -0.5 gives 500, 2.0 gives 1000, and 0.0004 rounds to 0,
// which leaves just the track.
uint16_t amount_bar_share(std::optional<float> value) {
  if (!value) return 1000;
  // std::min keeps a NaN, which the saturating cast turns into 0.
  return dravik::saturating_cast<uint16_t>(std::round(std::min(std::abs(*value), 1.0f) * 1000.0f));
}

std::string source_route_text(const dravik::SlotSnapshots& snapshot, uint8_t source) {
  std::vector<std::string_view> names;
  for (const dravik::SlotSnapshot& s : snapshot) {
    if (s.source != source || s.bypass || s.destination == 0) continue;
    // The finite test is needed as well, because NaN compares unequal to 0 and would pass as a
    // real amount.
    if (!std::isfinite(s.amount) || s.amount == 0.0f) continue;
    const std::string_view name = mod_destination_name(s.destination);
    // Several slots may lead to the same destination; the first one sets its place. Slots to
    // Pitch, Pan and Pitch give "→ Pitch, Pan". The views stay valid because they point into the
    // constant name table.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // Returns before the arrow is added, so a source without routes shows no lone arrow.
  if (names.empty()) return {};
  std::string text = "\u2192 ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text;
}

ui::Container<M> mod_source_tile(const dravik::SlotSnapshots& snapshot, std::string_view title, uint8_t source,
                                 ui::Element<M> body) {
  TOLVAR_CHECK(source < dravik::kModSourceCount, "a source tile needs a source 0..12");
  std::string caps(title);
  // toupper is undefined for negative values other than EOF, and char may be signed, hence the
  // cast to unsigned char first.
  for (char& c : caps) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  auto title_row = ui::Row<M>()
                       .spacing(ui_px_8())
                       .align(ui::Alignment::Center)
                       .push(square_swatch<M>(kSourceColours[source]))
                       .push(mono_label(std::move(caps)));
  // Just the swatch and title form the handle, so a press on the route text or the body does not
  // pick up the source.
  auto handle = ui::MouseArea<M>(ui::Element<M>(std::move(title_row)))
                    .on_press(M::PressSource{source})
                    .on_enter(M::HoverSource{source})
                    .on_exit(M::UnhoverSource{source})
                    .interaction(ui::MouseInteraction::Grab);
  auto tip = ui::Tooltip<M>(ui::test_id("source_tile_handle", ui::Element<M>(std::move(handle))),
                            hint_text<M>("Drag onto a control, or click to arm"), ui::TooltipPosition::Top);

  // The filling space between the two takes up the spare width and pushes the route text to the
  // right edge.
  auto header = ui::Row<M>()
                    .spacing(ui_px_8())
                    .align(ui::Alignment::Center)
                    .push(ui::Element<M>(std::move(tip)))
                    .push(ui::Space(ui::Length::fill(), ui::Length::shrink()))
                    .push(ui::test_id<M>("source_tile_routes", ui::text(source_route_text(snapshot, source))
                                                                   .size(11)
                                                                   .line_height(1.3f)
                                                                   .color(TEXT_FAINT)
                                                                   .wrapping(ui::Wrapping::None)));
  return tile_with_header<M>(ui::Element<M>(std::move(header)), std::move(body));
}

}  // namespace ostrel
