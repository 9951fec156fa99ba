/*
 * Builds the header row as an element tree from the HeaderLayout and EditorState it is handed, and
 * keeps nothing between calls. header_view lays the parts out from left to right, with a
 * stretching space between the preset bar and the tabs. The title and the tabs produce GuiMessage
 * directly, while the preset bar and the zoom list speak EditorMessage and are wrapped by the
 * caller's editor function on their way out. Closures stored in the widgets run after the call has
 * returned, so they capture by value.
 */
#include "src/editor/header.hpp"

#include <cmath>
#include <utility>

#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "src/editor/preset_bar.hpp"
#include "src/visuals/oscilloscope.hpp"
#include "ui/widgets/button.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/pick_list.hpp"
#include "ui/widgets/space.hpp"
#include "ui/widgets/test_id.hpp"
#include "ui/widgets/text.hpp"

namespace tolvar {
namespace {

using ui::Length;

ui::Element<GuiMessage> title_block(const HeaderLayout& layout) {
  ui::Row<GuiMessage> row;
  row.width(Length::fixed(layout.title_width)).spacing(ostrel::ui_px_8()).align(ui::Alignment::Center);
  row.push(ui::text(layout.title)
               .font(ui::Font::with_family("Geist", ui::Weight::Semibold))
               .size(16)
               .line_height(1.3f)
               .color(ostrel::TEXT));
  // Without a subtitle nothing is pushed, so the row gets no empty item and no extra spacing after
  // the title.
  if (layout.subtitle) row.push(ui::text(*layout.subtitle).size(11).line_height(1.3f).color(ostrel::TEXT_FAINT));
  return ui::test_id("header_title_block", ui::Element<GuiMessage>(std::move(row)));
}

// The tabs share the well's width equally because each button fills. With the default 260 and four
// tabs, 4 px of padding and three gaps of 2 leave 250, or 62.5 per tab.
ui::Element<GuiMessage> tab_well(const HeaderLayout& layout) {
  ui::Row<GuiMessage> tabs;
  tabs.spacing(2);
  for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
    // A page index past the last tab matches none of them, so the row is then drawn with no active
    // tab.
    const bool active = i == layout.page;
    ui::Element<GuiMessage> label = ui::text(layout.tabs[i])
                                        .font(ui::Font::with_family("Geist", active ? ui::Weight::Medium : ui::Weight::Normal))
                                        .size(12)
                                        .line_height(1.3f)
                                        .width(Length::fill())
                                        .align_x(ui::HAlign::Center);
    // The press message is made here, at build time, so select_page must hold a function whenever
    // there are tabs: calling an empty std::function throws.
    tabs.push(ui::test_id("header_tab_" + std::to_string(i),
                          ui::Element<GuiMessage>(ui::Button<GuiMessage>(std::move(label))
                                                      .on_press(layout.select_page(i))
                                                      .width(Length::fill())
                                                      .height(Length::fixed(kTabHeight))
                                                      .padding(ui::Padding(5, 8, 5, 8))
                                                      .style([active](ui::ButtonStatus s) {
                                                        return ostrel::tab_button_style(active, s);
                                                      }))));
  }
  return ui::test_id("header_tabs", ui::Element<GuiMessage>(ui::Container<GuiMessage>(std::move(tabs))
                                                                .width(Length::fixed(layout.tab_well_width))
                                                                .padding(ui::Padding(2))
                                                                .style(ostrel::header_panel_style)));
}

// The preset bar at its fixed width.
ui::Element<EditorMessage> preset_bar_slot(const EditorState& state, uint8_t preset, bool modified, float width) {
  // First of two message conversions: browser messages become EditorMessage here, and header_view
  // then turns those into GuiMessage.
  return ui::Element<dravik::PresetBrowserMessage>(preset_bar(state.browser, preset, modified).width(Length::fixed(width)))
      .map(browser_message);
}

}  // namespace

// Rounds to the nearest whole percent instead of cutting off: a factor of 0.666 gives "67%", not
// "66%".
std::string zoom_percent_text(float factor) {
  return std::to_string(static_cast<long>(std::lround(factor * 100.0f))) + "%";
}

ui::Element<EditorMessage> zoom_choice(float current_scale) {
  return ui::PickList<EditorMessage, float>(std::vector<float>(kZoomChoices.begin(), kZoomChoices.end()),
                                            current_scale, zoom_choice_message, zoom_percent_text)
      .font(ui::Font::with_family("Geist Mono"))
      .text_size(11)
      .padding(ui::Padding(8, 10, 8, 10))
      .width(Length::shrink())
      .style([](ui::PickListStatus s) { return ostrel::pick_list_field_style(ostrel::ACCENT, s); })
      .menu_style(ostrel::pick_list_menu_style);
}

ui::Element<GuiMessage> header_view(const EditorState& state, const HeaderLayout& layout, uint8_t preset, bool modified,
                                    const std::function<GuiMessage(EditorMessage)>& editor) {
  // The 3 px come off after scaling, so they are the same at every UI scale while the rest of the
  // padding follows it.
  const float side = ostrel::ui_px_16() - 3.0f;
  ui::Row<GuiMessage> row;
  row.height(Length::fixed(kHeaderHeight))
      .width(Length::fill())
      .padding(ui::Padding(0, side, 0, side))
      .spacing(ostrel::ui_px_12())
      .align(ui::Alignment::Center);
  row.push(title_block(layout));
  // The closure takes its own copy of editor, since the parameter is only a reference and the
  // widget tree outlives this call.
  row.push(ui::test_id("header_preset_bar",
                       preset_bar_slot(state, displayed_preset(state, preset), modified, layout.preset_bar_width)
                           .map([editor](EditorMessage m) { return editor(std::move(m)); })));
  // Takes up the width left over, which keeps the tabs, scope and zoom list at the right edge even
  // when the tabs or the scope are absent.
  row.push(ui::Space(Length::fill(), Length::shrink()));
  if (!layout.tabs.empty()) row.push(tab_well(layout));
  if (layout.scope) {
    Scope scope;
    scope.buffer = layout.scope;
    scope.colour = ostrel::ACCENT;
    scope.width = Length::fixed(kScopeWidth);
    scope.height = Length::fixed(kScopeHeight);
    row.push(ui::test_id<GuiMessage>("header_scope", std::move(scope)));
  }
  // With no window object yet, the list shows 100%.
  const float scale = state.gui ? state.gui->scale() : 1.0f;
  row.push(ui::test_id("header_zoom", zoom_choice(scale).map([editor](EditorMessage m) { return editor(std::move(m)); })));
  return ui::test_id("header", ui::Element<GuiMessage>(std::move(row)));
}

}  // namespace tolvar
