#pragma once
// The page area: the whole window content below the drag chip. The header on top; then either the
// preset browser (while it is open) or the page with its top card and the footer; and at the
// bottom the on-screen keyboard strip, always there, so the preset bar and the keyboard stay in
// reach while presets are auditioned.
//
// The 3-pixel gaps and side paddings of the body column and the strip's 56-pixel height never
// follow the UI scale; the footer's paddings do.
//
// Test names: "page_area", "page_column", "page", "top_card", "footer", "browser", "keyboard_strip".
#include <cstdint>
#include <functional>
#include <optional>

#include "src/editor/messages.hpp"
#include "src/editor/state.hpp"
#include "ui/widget.hpp"

namespace tolvar {

// The editor's background, behind every part: the window's own background (gui_settings), which
// the toolkit paints first on every frame.
inline constexpr ui::Color kWindowBackground = ui::Color::rgb8(0x08, 0x09, 0x0A);
// Gaps between the parts and the padding at the sides and bottom of the body column.
inline constexpr float kPartGap = 3.0f;

// What root_view hands over, in this order.
struct PageParts {
  ui::Element<GuiMessage> header;
  ui::Element<GuiMessage> page;
  std::optional<ui::Element<GuiMessage>> top_card;  // every page but Main
  ui::Element<GuiMessage> footer;
};

// preset: the "preset" parameter when in 1..152, else 0.
ui::Element<GuiMessage> page_body_view(const EditorState& state, PageParts parts, uint8_t preset,
                                       const std::function<GuiMessage(EditorMessage)>& editor);

}  // namespace tolvar
