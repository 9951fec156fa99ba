/*
 * Lays out the preset browser from three readings of its state: the presets that pass every
 * filter, those that pass when the type filter is left out, and the character tags carried by the
 * whole list. The first fills the rows and the count, the second the numbers on the type chips,
 * the third decides which character chips exist. No selection or text is held here: each press or
 * keystroke publishes a message, and the change shows when the view is built again from the
 * updated state.
 */
#include "src/editor/preset_browser_view.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_character.hpp"
#include "ostrel/src/builders.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ui/widgets/button.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/scrollable.hpp"
#include "ui/widgets/space.hpp"
#include "ui/widgets/test_id.hpp"
#include "ui/widgets/text.hpp"
#include "ui/widgets/text_input.hpp"

namespace tolvar {
namespace {

using M = dravik::PresetBrowserMessage;
using ostrel::ACCENT;
using ostrel::HINT_GREY;
using ostrel::MUTED_GREY;
using ostrel::TEXT;
using ostrel::TEXT_DIM;
using ostrel::TEXT_FAINT;

// The weight is what sets a chosen chip's label or the current row's name apart, along with the
// colour; both callers pass Medium for those and Normal otherwise.
ui::Font geist(ui::Weight weight = ui::Weight::Normal) { return ui::Font::with_family("Geist", weight); }
ui::Font geist_mono() { return ui::Font::with_family("Geist Mono"); }

std::string type_name(uint8_t type) { return std::string(dravik::preset_type_name(type)); }

// The separator goes in front of every name but the first, so one name stands alone, two give "a ·
// b", and a mask without names gives an empty string.
std::string joined_characters(uint16_t mask) {
  std::string out;
  for (std::string_view name : dravik::character_names(mask)) {
    if (!out.empty()) out += " \u00B7 ";
    out += name;
  }
  return out;
}

// The "Clear" button: only pressable while some filter is set.
ui::Element<M> clear_button(const dravik::PresetBrowserState& state) {
  // An empty optional leaves the button without a press message, which is how the toolkit is told
  // that it is disabled.
  std::optional<M> press;
  if (!state.is_unfiltered()) press = M::ClearFilters{};
  return ui::test_id("browser_clear",
                     ui::Button<M>(ui::text("Clear").size(11))
                         .padding(ui::Padding(1, 7, 1, 7))
                         .style([](ui::ButtonStatus s) { return ostrel::character_chip_style(false, s); })
                         .on_press_maybe(std::move(press)));
}

// "All" with every match, then one chip per type that lists any preset, counting matches of
// every type whatever the type filter says.
ui::Element<M> type_list(const dravik::PresetBrowserState& state, const std::vector<uint8_t>& any_type) {
  // A chip exists when the whole list holds its type, but its number comes from the current
  // matches. If the list has two presets of type 2 and the search matches neither, chip 2 stays
  // with a count of 0, so chips do not appear and vanish while the user types.
  ui::Column<M> chips;
  chips.spacing(3).width(ui::Length::fill());
  // "All" counts any_type rather than the shown rows; otherwise its number would drop to that of
  // the chosen type as soon as one is picked.
  chips.push(type_chip(state.type_filter, "All", any_type.size(), dravik::kAllTypes));
  for (uint8_t t = 0; t < dravik::kPresetTypeCount; ++t) {
    const auto of_type = [t](uint8_t p) { return static_cast<uint8_t>(dravik::preset_type_of(p)) == t; };
    if (std::none_of(state.ids.begin(), state.ids.end(), of_type)) continue;
    const auto count = static_cast<std::size_t>(std::count_if(any_type.begin(), any_type.end(), of_type));
    chips.push(type_chip(state.type_filter, type_name(t), count, t));
  }
  return ui::Scrollable<M>(std::move(chips)).width(ui::Length::fill()).height(ui::Length::fill());
}

// The field is given its text from the state, so a typed character has to come back through
// SetSearch to stay. Enter publishes Keep, the action the key hints name. The id is the shared
// constant, so code outside this view can address the same field.
ui::Element<M> search_field(const dravik::PresetBrowserState& state) {
  return ui::test_id("browser_search",
                     ui::TextInput<M>(std::string(kSearchPlaceholder), state.search)
                         .id(std::string(dravik::kPresetSearchInputId))
                         .size(12)
                         .padding(ui::Padding(8, 10, 8, 10))
                         .width(ui::Length::fill())
                         .style(search_input_style)
                         .on_input([](std::string text) -> M { return M::SetSearch{std::move(text)}; })
                         .on_submit(M::Keep{}));
}

// The bit is an index into kPresetCharacterNames and has to be below kPresetCharacterCount;
// character_row's loop keeps to that. The message carries only the bit, so whoever handles it
// turns the tag on or off, not the chip.
ui::Element<M> character_chip(uint8_t bit, bool selected) {
  ui::Row<M> content;
  content.spacing(ostrel::ui_px_6()).align(ui::Alignment::Center);
  content.push(dot_swatch(selected ? ACCENT : MUTED_GREY));
  content.push(ui::text(std::string(dravik::kPresetCharacterNames[bit])).size(11));
  return ui::test_id("character_chip_" + std::to_string(bit),
                     ui::Button<M>(std::move(content))
                         .padding(ui::Padding(2, 8, 2, 8))
                         .style([selected](ui::ButtonStatus s) { return ostrel::character_chip_style(selected, s); })
                         .on_press(M::ToggleCharacter{bit}));
}

// Chips only for the tags some listed preset carries.
ui::Element<M> character_row(const dravik::PresetBrowserState& state, uint16_t carried) {
  ui::Row<M> row;
  row.spacing(ostrel::ui_px_4()).align(ui::Alignment::Center);
  row.push(ui::text("Character").size(11).color(TEXT_FAINT));
  // Bit b in carried decides whether the chip is there, the same bit in character_mask whether it
  // is lit. With carried 0b101 and character_mask 0b100, chips 0 and 2 appear and only chip 2 is
  // selected.
  for (uint8_t b = 0; b < dravik::kPresetCharacterCount; ++b)
    if ((carried >> b) & 1u) row.push(character_chip(b, ((state.character_mask >> b) & 1u) != 0));
  return ui::test_id("browser_characters", std::move(row));
}

// One line of the list in four columns: marker, name, type and characters. The fixed widths of the
// first three keep the columns aligned from row to row, since each row is laid out by itself.
// Wrapping is off because a second line would not fit the fixed row height.
ui::Element<M> preset_row(uint8_t p, bool current) {
  ui::Row<M> content;
  content.spacing(ostrel::ui_px_10()).align(ui::Alignment::Center).height(ui::Length::fill());
  // The marker takes its 3 units in every row and is merely transparent when the row is not
  // current; leaving it out would shift the other columns.
  content.push(ui::Container<M>(ui::Space(ui::Length::fixed(3), ui::Length::fill()))
                   .width(ui::Length::fixed(3))
                   .height(ui::Length::fill())
                   .style([current] { return ostrel::solid_fill_style(current ? ACCENT : ui::Color::kTransparent); }));
  content.push(ui::text(std::string(dravik::preset_name(p)))
                   .width(ui::Length::fixed(220))
                   .size(12)
                   .font(geist(current ? ui::Weight::Medium : ui::Weight::Normal))
                   .color(current ? ACCENT : TEXT_DIM)
                   .wrapping(ui::Wrapping::None));
  content.push(ui::text(type_name(static_cast<uint8_t>(dravik::preset_type_of(p))))
                   .width(ui::Length::fixed(90))
                   .font(geist_mono())
                   .size(10.5f)
                   .color(current ? TEXT_DIM : HINT_GREY)
                   .wrapping(ui::Wrapping::None));
  content.push(ui::text(joined_characters(dravik::preset_characters(p)))
                   .width(ui::Length::fill())
                   .size(11)
                   .color(current ? TEXT_DIM : TEXT_FAINT)
                   .wrapping(ui::Wrapping::None));
  return ui::test_id("preset_row_" + std::to_string(p),
                     ui::Button<M>(std::move(content))
                         .width(ui::Length::fill())
                         .height(ui::Length::fixed(kPresetRowHeight))
                         .padding(ui::Padding(0, ostrel::ui_px_10(), 0, 0))
                         .style([current](ui::ButtonStatus s) { return ostrel::preset_list_row_style(current, s); })
                         .on_press(M::Select{p}));
}

// The rows in a scrolling panel that takes the height left above the key hints (so they scroll
// and the hints stay in view), or, as tall as it needs, the text that says nothing matches.
ui::Element<M> list_box(const std::vector<uint8_t>& shown, uint8_t preset) {
  // Both cases come out as one container, so the width, padding, panel style and test name below
  // are applied once and hold for the empty text as well.
  ui::Container<M> box = [&] {
    if (shown.empty())
      return ui::Container<M>(
          ui::Element<M>(ui::Container<M>(ui::text(std::string(kNoPresetsText)).size(12).color(TEXT_FAINT))
                             .padding(ui::Padding(ostrel::ui_px_12()))));
    ui::Column<M> rows;
    rows.width(ui::Length::fill());
    // When the shown preset has been filtered out, no row equals it and none is marked.
    for (uint8_t p : shown) rows.push(preset_row(p, p == preset));
    return ui::Container<M>(ui::Scrollable<M>(std::move(rows)).width(ui::Length::fill()).height(ui::Length::fill()));
  }();
  return ui::test_id("browser_list", std::move(box)
                                         .width(ui::Length::fill())
                                         .padding(ui::Padding(ostrel::ui_px_4(), 0, ostrel::ui_px_4(), 0))
                                         .style(ostrel::browser_panel_style));
}

// These are labels only: nothing here listens for keys, so a change to the key handling has to be
// matched in these words.
ui::Element<M> key_hints() {
  return ui::test_id("browser_key_hints", ui::Row<M>()
                                              .spacing(ostrel::ui_px_12())
                                              .align(ui::Alignment::Center)
                                              .push(key_hint_row({"\u2191", "\u2193"}, "audition"))
                                              .push(key_hint_row({"Enter"}, "keep"))
                                              .push(key_hint_row({"Esc"}, "go back")));
}

}  // namespace

// The second number is the unfiltered list's size: 12 matches among 40 presets read "12 of 40".
std::string preset_count_text(std::size_t shown, std::size_t listed) {
  return std::to_string(shown) + " of " + std::to_string(listed);
}

// The space and the container both carry the size, and the colour is captured by value because the
// style function is called after this one has returned.
ui::Element<M> dot_swatch(ui::Color colour) {
  return ui::Container<M>(ui::Space(ui::Length::fixed(5), ui::Length::fixed(5)))
      .width(ui::Length::fixed(5))
      .height(ui::Length::fixed(5))
      .style([colour] { return ostrel::dot_swatch_style(colour); });
}

// The caller supplies the count, so the chip knows nothing of the filters. A count of 0 greys the
// label even when the chip is selected, while the dot and the weight still show the selection.
// "All" takes the same path with kAllTypes as its type.
ui::Element<M> type_chip(uint8_t selected, std::string label, std::size_t count, uint8_t chip_type) {
  const bool s = chip_type == selected;
  ui::Row<M> content;
  content.spacing(ostrel::ui_px_6()).align(ui::Alignment::Center).width(ui::Length::fill());
  content.push(dot_swatch(s ? ACCENT : MUTED_GREY));
  content.push(ui::text(std::move(label))
                   .size(12)
                   .font(geist(s ? ui::Weight::Medium : ui::Weight::Normal))
                   .width(ui::Length::fill())
                   .color(count > 0 ? TEXT : HINT_GREY)
                   .wrapping(ui::Wrapping::None));
  content.push(ui::text(std::to_string(count)).font(geist_mono()).size(11).color(TEXT_FAINT));
  // An empty type cannot be chosen; the chosen one stays pressable even when empty (it sends its
  // own type again and changes nothing).
  std::optional<M> press;
  // With count 0 and type 4 selected, chip 4 can be pressed but chip 5 cannot; with count 3 both
  // can.
  if (count > 0 || s) press = M::SetType{chip_type};
  return ui::test_id("type_chip_" + std::to_string(chip_type),
                     ui::Button<M>(std::move(content))
                         .width(ui::Length::fill())
                         .padding(ui::Padding(5, 8, 5, 8))
                         .style([s](ui::ButtonStatus st) { return ostrel::type_chip_style(s, st); })
                         .on_press_maybe(std::move(press)));
}

// Every key gets a cap of its own and the label follows once, so two keys that share an action,
// such as the arrows, make a single hint.
ui::Element<M> key_hint_row(const std::vector<std::string>& keys, std::string label) {
  ui::Row<M> row;
  row.spacing(ostrel::ui_px_4()).align(ui::Alignment::Center);
  for (const std::string& key : keys)
    row.push(ui::Container<M>(ui::text(key).font(geist_mono()).size(10.5f).color(TEXT_DIM))
                 .padding(ui::Padding(1, 5, 1, 5))
                 .style(ostrel::key_hint_style));
  row.push(ui::text(std::move(label)).size(11).color(TEXT_FAINT));
  return row;
}

// Focus has two states, with and without the pointer over the field; both must be tested, or the
// accent border would go out when the pointer enters a focused field.
ui::TextInputStyle search_input_style(ui::TextInputStatus status) {
  const bool focused = status == ui::TextInputStatus::Focused || status == ui::TextInputStatus::FocusedHovered;
  ui::TextInputStyle s;
  // The darkening is confined to the top 12 percent of the height, which makes the field look
  // sunken; below that the fill is plain PANEL_DARK.
  s.background = ostrel::vertical_gradient(
      {{0.0f, ostrel::lerp_color(ostrel::PANEL_DARK, ui::Color{0, 0, 0, 1}, 0.55f)}, {0.12f, ostrel::PANEL_DARK}});
  s.border = ui::Border{focused ? ACCENT.with_alpha(0.5f) : ostrel::PANEL_EDGE, 1, ui::Radius(4)};
  s.icon = TEXT_FAINT;
  s.placeholder = TEXT_FAINT;
  s.value = TEXT;
  s.selection = ACCENT.with_alpha(0.35f);
  return s;
}

// Computes the three lists once and hands them down, so the rows and the "shown of listed" count
// cannot disagree within one build.
ui::Element<M> preset_browser_view(const dravik::PresetBrowserState& state, uint8_t preset) {
  const std::vector<uint8_t> shown = dravik::filter_presets(state);
  const std::vector<uint8_t> any_type = dravik::filter_presets_any_type(state);
  // Taken from the whole list, not from the matches: a character chip therefore stays in place
  // when other filters hide every preset that carries its tag, and can still be turned off.
  const uint16_t carried = dravik::characters_in_list(state.ids);

  ui::Element<M> type_card = ui::test_id(
      "browser_type_card",
      ostrel::browser_section<M>("TYPE", clear_button(state), type_list(state, any_type))
          .width(ui::Length::fixed(kTypeCardWidth))
          .height(ui::Length::fill()));

  ui::Column<M> right;
  right.spacing(ostrel::ui_px_8()).width(ui::Length::fill()).height(ui::Length::fill());
  right.push(search_field(state));
  // Without this test a list with no tags would show the "Character" caption with nothing after
  // it.
  if (carried != 0) right.push(character_row(state, carried));
  right.push(list_box(shown, preset));
  right.push(key_hints());
  // The test_id call names its message type because plain text publishes nothing from which it
  // could be deduced.
  ui::Element<M> count = ui::test_id<M>(
      "browser_count",
      ui::text(preset_count_text(shown.size(), state.ids.size())).font(geist_mono()).size(11).color(TEXT_FAINT));
  ui::Element<M> presets_card = ui::test_id(
      "browser_presets_card", ostrel::browser_section<M>("PRESETS", std::move(count), std::move(right))
                                  .width(ui::Length::fill())
                                  .height(ui::Length::fill()));

  return ui::Row<M>()
      .spacing(3)
      .width(ui::Length::fill())
      .height(ui::Length::fill())
      .push(std::move(type_card))
      .push(std::move(presets_card));
}

}  // namespace tolvar
