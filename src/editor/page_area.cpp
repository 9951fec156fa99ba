#include "src/editor/page_area.hpp"

#include <utility>
#include <vector>

#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/keyboard.hpp"
#include "src/editor/preset_browser_view.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/test_id.hpp"

namespace tolvar {
namespace {

using ui::Length;

// The browser marks the preset it shows in the preset bar: a held request, else the current one.
ui::Element<EditorMessage> browser_slot(const EditorState& state, uint8_t preset) {
  return preset_browser_view(state.browser, displayed_preset(state, preset)).map(browser_message);
}

ui::Element<EditorMessage> keyboard_strip(const EditorState& state) {
  std::vector<ostrel::KeyHint> hints;
  for (const auto& [note, label] : key_labels(state))
    hints.push_back({note, static_cast<char32_t>(static_cast<unsigned char>(label))});
  ostrel::Keyboard<EditorMessage> keyboard;
  keyboard.key_hints(std::move(hints))
      .held(state.held)
      .accent(ostrel::ACCENT)
      .width(Length::fill())
      .height(Length::fixed(state.strip_height))
      .on_press(keyboard_press_message)
      .on_release(keyboard_release_message);
  if (state.notes) keyboard.release_when_gone(ostrel::held_notes_release(state.notes));
  return ui::Element<EditorMessage>(std::move(keyboard));
}

}  // namespace

ui::Element<GuiMessage> page_body_view(const EditorState& state, PageParts parts, uint8_t preset,
                                       const std::function<GuiMessage(EditorMessage)>& editor) {
  const auto wrap = [editor](EditorMessage m) { return editor(std::move(m)); };
  // Between the header and the keyboard: the browser, or the page column over the footer. One
  // element in one place either way, so the keyboard keeps its place (and its state) in the tree.
  ui::Element<GuiMessage> middle;
  if (state.browser.open) {
    middle = ui::test_id("browser", browser_slot(state, preset).map(wrap));
  } else {
    ui::Column<GuiMessage> page_column;
    page_column.spacing(kPartGap).height(Length::fill());
    if (parts.top_card) page_column.push(ui::test_id("top_card", std::move(*parts.top_card)));
    page_column.push(ui::test_id(
        "page", ui::Element<GuiMessage>(ui::Container<GuiMessage>(std::move(parts.page)).height(Length::fill()))));
    const float v = ostrel::ui_px_4(), h = ostrel::ui_px_8();
    middle = ui::Column<GuiMessage>()
                 .spacing(kPartGap)
                 .height(Length::fill())
                 .push(ui::test_id("page_column", ui::Element<GuiMessage>(std::move(page_column))))
                 .push(ui::test_id("footer", ui::Element<GuiMessage>(ui::Container<GuiMessage>(std::move(parts.footer))
                                                                        .width(Length::fill())
                                                                        .padding(ui::Padding(v, h, v, h))
                                                                        .style(ostrel::card_style))));
  }
  ui::Column<GuiMessage> body;
  body.spacing(kPartGap)
      .height(Length::fill())
      .padding(ui::Padding(0, kPartGap, kPartGap, kPartGap))
      .push(std::move(parts.header))
      .push(std::move(middle))
      .push(ui::test_id("keyboard_strip", keyboard_strip(state).map(wrap)));
  // No fill of its own: the window's background shows through (see kWindowBackground).
  return ui::test_id("page_area", ui::Element<GuiMessage>(
                                      ui::Container<GuiMessage>(std::move(body)).width(Length::fill()).height(Length::fill())));
}

}  // namespace tolvar
