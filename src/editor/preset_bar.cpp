/*
 * Builds the preset bar as one fixed-height row: a back arrow, a wide middle button with the
 * preset's name and place, and a forward arrow. Nothing is kept between calls: name, mark and
 * place are worked out afresh from the browser state, the preset and the modified flag. Presses
 * only publish Step or Toggle messages, so the bar changes when the caller passes in new state.
 */
#include "src/editor/preset_bar.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "dravik/src/presets/preset.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ui/widgets/button.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/test_id.hpp"
#include "ui/widgets/text.hpp"

namespace tolvar {
namespace {

using M = dravik::PresetBrowserMessage;

// The toolkit draws this private-use code point as its small downward triangle.
constexpr const char* kDownArrow = "\uE800";

// Returns 0 for a preset that is not in the list, which leaves 0 free as the "not found" value.
// For {3, 7, 9}, preset 7 gives 2.
std::size_t one_based_index(const std::vector<uint8_t>& list, uint8_t preset) {
  const auto it = std::find(list.begin(), list.end(), preset);
  return it == list.end() ? 0 : static_cast<std::size_t>(it - list.begin()) + 1;
}

ui::Element<M> arrow_button(const char* glyph, bool forward) {
  return ui::test_id(forward ? "preset_bar_forward" : "preset_bar_back",
                     ui::Button<M>(ui::text(glyph).size(16).width(ui::Length::fill()).align_x(ui::HAlign::Center))
                         .width(ui::Length::fixed(28))
                         .padding(ui::Padding(2, 0, 2, 0))
                         .style(ostrel::step_button_style)
                         .on_press(M::Step{forward}));
}

}  // namespace

// Position and total come from the same list, so they belong together. With ids {3, 7, 9, 12} and
// a filter that leaves {9, 12}, preset 9 gives 1 of 2, while preset 7, filtered out, gives 2 of 4.
PresetPosition preset_position(const dravik::PresetBrowserState& state, uint8_t preset) {
  const std::vector<uint8_t> filtered = dravik::filter_presets(state);
  if (const std::size_t i = one_based_index(filtered, preset); i != 0) return {i, filtered.size()};
  return {one_based_index(state.ids, preset), state.ids.size()};
}

// The type is taken from the preset itself, not from the type filter. A preset in neither list
// still gets a text, with position 0 over the size of the whole list.
std::string preset_position_text(const dravik::PresetBrowserState& state, uint8_t preset) {
  const PresetPosition p = preset_position(state, preset);
  std::string out(dravik::preset_type_name(static_cast<uint8_t>(dravik::preset_type_of(preset))));
  out += " \u00B7 ";
  out += std::to_string(p.position);
  out += '/';
  out += std::to_string(p.total);
  return out;
}

ui::Container<M> preset_bar(const dravik::PresetBrowserState& state, uint8_t preset, bool modified) {
  ui::Row<M> label;
  label.spacing(ostrel::ui_px_4()).align(ui::Alignment::Center);
  label.push(ui::text(std::string(dravik::preset_name(preset))).size(12).color(ostrel::TEXT));
  if (modified) label.push(ui::text("*").size(12).color(ostrel::ACCENT));
  // This text takes the spare width and is right-aligned, so the name stays at the left and the
  // triangle at the right end.
  label.push(ui::text(preset_position_text(state, preset))
                 .size(11)
                 .color(ostrel::TEXT_FAINT)
                 .width(ui::Length::fill())
                 .align_x(ui::HAlign::Right));
  label.push(ui::text(kDownArrow).size(11).color(ostrel::TEXT_FAINT));

  // An edited sound is no preset to go back to: Escape in the browser then loads nothing.
  ui::Element<M> open = ui::test_id("preset_bar_open", ui::Button<M>(std::move(label))
                                                           .width(ui::Length::fill())
                                                           .padding(ui::Padding(4, 6, 4, 6))
                                                           .style(ostrel::step_button_style)
                                                           .on_press(M::Toggle{modified ? dravik::kNoPreset : preset}));

  // Only the middle button fills; the arrows keep their fixed width of 28, so a long name cannot
  // move them.
  ui::Row<M> row;
  row.spacing(2).align(ui::Alignment::Center).width(ui::Length::fill());
  row.push(arrow_button("\u2039", false)).push(std::move(open)).push(arrow_button("\u203A", true));
  return ui::Container<M>(std::move(row))
      .width(ui::Length::fill())
      .height(ui::Length::fixed(kPresetBarHeight))
      .padding(ui::Padding(2, 4, 2, 4))
      .align_y(ui::Alignment::Center)
      .style(ostrel::browser_panel_style);
}

}  // namespace tolvar
