/*
 * Turns the modulation slots' parameters into rows of widgets and turns what the user does in a
 * row into messages. routing_columns reads the slots, keeps the active ones and splits their
 * indices over two calls of routing_rows, which builds a row per index. A row first takes a
 * snapshot of its slot through routing_row_look, draws from that copy, and binds its controls to
 * the live parameters. Nothing here writes a parameter or the UI state: a click or pick becomes a
 * ModulationMessage, and its result shows when the list is built again.
 */
#include "ostrel/src/modulation/routing_list.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "dravik/src/check.hpp"
#include "ostrel/src/builders.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/modulation/ring_controls.hpp"
#include "ostrel/src/modulation/source_views.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/param_slider.hpp"
#include "ui/widgets/button.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/mouse_area.hpp"
#include "ui/widgets/pick_list.hpp"
#include "ui/widgets/test_id.hpp"
#include "ui/widgets/text.hpp"
#include "ui/widgets/tooltip.hpp"

namespace ostrel {

using M = ModulationMessage;

namespace {

// Fixed cell widths keep the pickers, sliders and amounts of different rows aligned, whatever
// their texts are.
constexpr float kSourceWidth = 84.0f;
constexpr float kDestinationWidth = 96.0f;
constexpr float kViaWidth = 50.0f;
constexpr float kSliderWidth = 52.0f;
constexpr float kAmountWidth = 56.0f;
constexpr float kCodeWidth = 16.0f;

ui::Font mono(ui::Weight w = ui::Weight::Normal) { return ui::Font::with_family("Geist Mono", w); }

// Wraps a complete one-message gesture, so no Begin or End has to go with it. The badge and the
// polarity button use it with 0 or 1 for their on/off parameters.
M set_once(host::ParamHandle handle, float normalized) {
  return M::Param{dravik::ParamMessage{dravik::ParamGesture::SetOnce, normalized, handle}};
}

// A picker of the row: text 11, padded 2 and 6, the accent's highlight. Its open menu is wide
// enough for the longest option (the field is not: long destination names are cut there).
template <class T>
ui::Element<M> picker(std::vector<T> options, T selected, float width, std::function<M(T)> on_select,
                      std::function<std::string(const T&)> label, ui::Color accent) {
  constexpr float kTextSize = 11.0f;
  const ui::Padding padding(2, 6);
  float widest = 0.0f;
  // Measured before the return statement, which moves options and label away. An empty list leaves
  // widest at 0, so the menu is then just as wide as its padding.
  for (const T& o : options) widest = std::max(widest, text_width_estimate(label(o), kTextSize));
  return ui::PickList<M, T>(std::move(options), selected, std::move(on_select), std::move(label))
      .menu_width(widest + padding.horizontal())
      .text_size(kTextSize)
      .width(ui::Length::fixed(width))
      .padding(padding)
      .style([accent](ui::PickListStatus s) { return pick_list_field_style(accent, s); })
      .menu_style(pick_list_menu_style);
}

ui::Element<M> with_hint(ui::Element<M> content, std::string_view hint) {
  return ui::Tooltip<M>(std::move(content), hint_text<M>(std::string(hint)), ui::TooltipPosition::Top);
}

// k is the slot index, not the place in the column; it goes into the test names and the remove and
// hover messages, so these stay right when other routes come or go. The pickers' callbacks hold a
// reference to slot, so the slot parameters must outlive the returned element.
ui::Element<M> routing_row(std::size_t k, const ModulationUiState& state, dravik::ModSlotParams& slot,
                           const GoneSink& end_when_gone) {
  const RoutingRowLook look = routing_row_look(slot);
  const std::string index = std::to_string(k);

  // Without a value amount_bar fills completely, so this is a plain stripe in the route's colour
  // and does not show the amount.
  auto badge_content = ui::Row<M>()
                           .spacing(ui_px_6())
                           .align(ui::Alignment::Center)
                           .height(ui::Length::fixed(kRoutingRowHeight))
                           .push(amount_bar<M>(look.colour, std::nullopt, 4))
                           .push(ui::text(std::string(look.code))
                                     .size(10.5f)
                                     .line_height(1.3f)
                                     .font(mono(ui::Weight::Medium))
                                     .width(ui::Length::fixed(kCodeWidth))
                                     .color(look.code_colour));
  // The value to send is fixed when the row is built: a bypassed row carries 0, an active one 1. A
  // second press before the next build sends the same value again and does not toggle back.
  auto badge = ui::Button<M>(ui::Element<M>(std::move(badge_content)))
                   .padding(ui::Padding(0))
                   .style(ghost_button_style)
                   .on_press(set_once(host::ParamHandle(slot.byp), look.bypass ? 0.0f : 1.0f));

  // The options are the source numbers themselves, 0 up to kModSourceCount - 1, and the label
  // function turns them into names.
  auto source = picker<uint8_t>(
      [] {
        std::vector<uint8_t> all(dravik::kModSourceCount);
        for (uint8_t s = 0; s < dravik::kModSourceCount; ++s) all[s] = s;
        return all;
      }(),
      look.source, kSourceWidth, [&slot](uint8_t s) { return M(M::Param{enum_pick_message(slot.src, s)}); },
      [](const uint8_t& s) { return std::string(dravik::mod_source_name(s)); }, state.accent);
  // target_choices drops 0, so the menu offers 1 to 32 and a pick cannot free the slot; that is
  // left to the remove button.
  auto destination = picker<uint8_t>(
      target_choices(0, dravik::kModDestinationCount), look.destination, kDestinationWidth,
      [&slot](uint8_t d) { return M(M::Param{enum_pick_message(slot.dst, d)}); },
      [](const uint8_t& d) { return std::string(mod_destination_name(d)); }, state.accent);
  // These are source numbers, while the picker works with via values, which are one higher because
  // 0 means none. The end is therefore kModSourceCount + 1: source 12 appears as via 13. The array
  // may be local, since via_choices returns a new vector and keeps no view of it.
  const uint8_t all_sources[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  auto via = picker<uint8_t>(
      via_choices(all_sources, 0, dravik::kModSourceCount + 1), look.via, kViaWidth,
      [&slot](uint8_t v) { return M(M::Param{enum_pick_message(slot.via, v)}); },
      [](const uint8_t& v) { return dravik::via_short_name(v); }, state.accent);

  // ParamSlider publishes ParamMessage, so map wraps its gestures to fit the row's message type. A
  // bypassed route keeps its slider but disabled. end_when_gone is handed on because a drag can be
  // under way when its row disappears, and the gesture still needs its End.
  auto slider = ui::Element<dravik::ParamMessage>(ParamSlider(slot.amt)
                                                      .width(ui::Length::fixed(kSliderWidth))
                                                      .colour(look.colour)
                                                      .bipolar(true)
                                                      .text_size(11)
                                                      .font(ui::Font::with_family("Geist"))
                                                      .disabled(look.bypass)
                                                      .end_when_gone(end_when_gone))
                    .map([](dravik::ParamMessage m) { return M(M::Param{m}); });

  // The fixed width without wrapping keeps the buttons to the right in place while the number
  // changes length during a drag.
  auto amount = ui::text(look.amount_text)
                    .size(11)
                    .line_height(1.3f)
                    .font(mono())
                    .width(ui::Length::fixed(kAmountWidth))
                    .wrapping(ui::Wrapping::None)
                    .color(look.amount_colour);

  // The label shows the resulting swing, but the press changes flip. For a bipolar source with
  // flip off it reads ±, and a press sends 1, after which it reads +. For a one-way source the
  // same press leads from + to ±.
  auto polarity = ui::Button<M>(ui::text(std::string(look.polarity)).size(11).line_height(1.3f).font(mono(ui::Weight::Medium)))
                      .padding(ui::Padding(0, 5))
                      .style([](ui::ButtonStatus s) { return tab_button_style(true, s); })
                      .on_press(set_once(host::ParamHandle(slot.flip), look.flip ? 0.0f : 1.0f));

  auto remove = ui::Button<M>(ui::text("\u00D7").size(12).line_height(1.3f))
                    .padding(ui::Padding(0, 6))
                    .style(ghost_button_style)
                    .on_press(M::RemoveRoute{k});

  auto row = ui::Row<M>()
                 .height(ui::Length::fixed(kRoutingRowHeight))
                 .spacing(ui_px_4())
                 .align(ui::Alignment::Center)
                 .push(ui::test_id("routing_badge_" + index, with_hint(std::move(badge), look.bypass_hint)))
                 .push(ui::test_id("routing_source_" + index, std::move(source)))
                 .push(ui::test_id("routing_destination_" + index, std::move(destination)))
                 .push(ui::test_id("routing_via_" + index, std::move(via)))
                 .push(ui::test_id("routing_amount_" + index, std::move(slider)))
                 .push(ui::test_id<M>("routing_amount_text_" + index, std::move(amount)))
                 .push(ui::test_id("routing_polarity_" + index, with_hint(std::move(polarity), look.polarity_hint)))
                 .push(ui::test_id("routing_remove_" + index, std::move(remove)));
  // Compared by slot index, the same k that the mouse area below publishes, so the highlight
  // follows the route and not its position. The style callback gets a copy of the result and does
  // not refer to state later.
  const bool hovered = state.hovered_row == k;
  auto box = ui::Container<M>(ui::Element<M>(std::move(row)))
                 .width(ui::Length::fill())
                 .padding(ui::Padding(0, 4, 0, 0))
                 .style([hovered] { return routing_row_style(hovered); });
  return ui::test_id("routing_row_" + index, ui::Element<M>(ui::MouseArea<M>(ui::Element<M>(std::move(box)))
                                                               .on_enter(M::HoverRow{k})
                                                               .on_exit(M::UnhoverRow{k})));
}

}  // namespace

// Reads the slot once and derives every field from that snapshot, so colours, texts and flags of a
// row agree even if a parameter moves meanwhile. The source indexes kSourceColours directly and
// must therefore be in range in the snapshot.
RoutingRowLook routing_row_look(const dravik::ModSlotParams& slot) {
  const dravik::SlotSnapshot s = dravik::read_slot_snapshot(slot);
  RoutingRowLook look;
  look.source = s.source;
  look.destination = s.destination;
  // Shifts the source by one to make room for 0 as none: source 4 becomes 5. via_choices undoes
  // the same shift with v - 1, so the two must change together.
  look.via = s.via == dravik::kNoSource ? 0 : static_cast<uint8_t>(s.via + 1);
  look.amount = s.amount;
  look.flip = s.flip;
  look.bypass = s.bypass;
  look.both_ways = route_swings_both_ways(s);
  look.colour = s.bypass ? HINT_GREY : kSourceColours[s.source];
  look.code_colour = s.bypass ? HINT_GREY : TEXT_DIM;
  look.amount_colour = s.bypass ? HINT_GREY : TEXT;
  look.code = dravik::mod_source_code(s.source);
  look.amount_text = format_route_amount(s.destination, s.amount);
  look.polarity = look.both_ways ? "\u00B1" : "+";
  look.bypass_hint = s.bypass ? "Bypassed: click to turn on" : "Click to bypass";
  look.polarity_hint = look.both_ways ? "Swings both ways: click for one way" : "Swings one way: click for both";
  return look;
}

// The range is cut to 1..32 whatever the arguments: (0, 33) gives 1 to 32, (30, 40) gives 30, 31,
// 32, and start at or above end gives an empty list.
std::vector<uint8_t> target_choices(uint8_t start, uint8_t end) {
  std::vector<uint8_t> out;
  for (unsigned d = start; d < end; ++d)
    if (d >= 1 && d <= 32) out.push_back(static_cast<uint8_t>(d));
  return out;
}

// With sources {0, 4} and the range [0, 6) the result is 0, 1, 5. The order of sources and repeats
// in it do not matter, as it is only searched.
std::vector<uint8_t> via_choices(std::span<const uint8_t> sources, uint8_t start, uint8_t end) {
  std::vector<uint8_t> out;
  for (unsigned v = start; v < end; ++v) {
    // The test for 0 must come first: v - 1 would otherwise wrap and be looked up as source 255.
    if (v == 0 || std::find(sources.begin(), sources.end(), static_cast<uint8_t>(v - 1)) != sources.end())
      out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

// The height follows rows_per_column, not the number of indices, so a short or empty column stays
// as high as a full one. It counts a gap per row, one more than lies between the rows. More
// indices than rows_per_column are not cut off here; the caller has to split them.
ui::Element<M> routing_rows(std::size_t rows_per_column, const ModulationUiState& state, ModSlots& slots,
                            std::span<const std::size_t> indices, GoneSink end_when_gone) {
  const float gap = ui_px_4();
  ui::Column<M> column;
  column.width(ui::Length::fill())
      .height(ui::Length::fixed(static_cast<float>(rows_per_column) * (kRoutingRowHeight + gap)))
      .spacing(gap);
  for (const std::size_t k : indices) {
    // Must come before slots[k], which is indexed without a further test.
    TOLVAR_CHECK(k < kModSlots, "a routing row's slot index is 0..7");
    column.push(routing_row(k, state, slots[k], end_when_gone));
  }
  return column;
}

ui::Element<M> routing_columns(const ModulationUiState& state, ModSlots& slots, GoneSink end_when_gone) {
  constexpr std::size_t kRowsPerColumn = 4;
  // The same formula as in routing_rows. Keep both equal, or the page will shift when the first
  // route is added or the last one removed.
  const float height = static_cast<float>(kRowsPerColumn) * (kRoutingRowHeight + ui_px_4());
  const std::vector<std::size_t> active = active_slots(read_slots(slots));
  if (active.empty())
    return ui::test_id("routing_empty",
                       ui::Element<M>(ui::Container<M>(ui::text("Nothing routed. Drag a source onto a control, click "
                                                                "one to arm it, or Add.")
                                                           .size(11)
                                                           .line_height(1.3f)
                                                           .color(TEXT_FAINT))
                                          .width(ui::Length::fill())
                                          .height(ui::Length::fixed(height))));
  // subspan must not reach past the end, so the first part is limited to what exists. Six active
  // slots split into 4 and 2; three split into 3 and 0, and the second column is then empty but
  // still takes its place beside the rule.
  const std::size_t first = std::min(kRowsPerColumn, active.size());
  const std::span<const std::size_t> all(active);
  return ui::Row<M>()
      .spacing(ui_px_12())
      .width(ui::Length::fill())
      .height(ui::Length::fixed(height))
      .push(ui::test_id("routing_column_0",
                        routing_rows(kRowsPerColumn, state, slots, all.subspan(0, first), end_when_gone)))
      .push(separator_element<M>())
      .push(ui::test_id("routing_column_1",
                        routing_rows(kRowsPerColumn, state, slots, all.subspan(first), end_when_gone)));
}

}  // namespace ostrel
