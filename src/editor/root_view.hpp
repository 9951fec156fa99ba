#pragma once
// The editor's view entry: scaled_view fixes the UI scale for the window's size around the build
// of root_view, which turns the application state into the whole element tree: the page chosen by
// the page index, the top card of modes and outputs on every page but Main, the header record, the
// footer of modulation sources and the status line, all handed to the page area, and the chip of
// a pressed source over everything at the pointer + (12, 8).
//
// How a page plugs in: page_content (root_view.cpp) calls the page's builder, a pure function of
// the const TolvarGui that returns ui::Element<GuiMessage> (or its own message type mapped into
// GuiMessage). Test names: "top_card_plot", "top_card_out", "out_<pickup|pickup_mix|spread|gain>",
// "footer_row", "footer_status", "footer_hint", "footer_done", "footer_mod_page", "drag_chip",
// and those of the header and the page area.
#include <cstdint>

#include "src/editor/header.hpp"
#include "src/editor/messages.hpp"
#include "ui/clock.hpp"
#include "ui/ui.hpp"

namespace tolvar {

struct TolvarGui;

// The offset of the pressed source's chip from the pointer.
inline constexpr ui::Vector kDragChipOffset{12.0f, 8.0f};
inline constexpr float kTopCardHeight = 150.0f;
inline constexpr float kOutBlockWidth = 280.0f;
inline constexpr float kFooterHeight = 22.0f;

// The status line shows only while now is strictly before its expiry.
bool status_live(const ostrel::ModulationUiState& modulation, ui::Instant now);

// The header record root_view fills for the current page.
HeaderLayout header_layout(const TolvarGui& gui);

ui::Element<GuiMessage> root_view(const TolvarGui& gui);
ui::Element<GuiMessage> scaled_view(const TolvarGui& gui, ui::Size available);

}  // namespace tolvar
