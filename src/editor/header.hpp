#pragma once
// The header strip at the top of every page: the title block, the preset bar, the page tabs, the
// oscilloscope and the zoom choice, one row 52 high. root_view describes it in a HeaderLayout; the
// page area puts the row above the page.
//
// Only the row's side paddings and spacings and the title block's inner spacing follow the UI
// scale; the title block (200), the preset bar (300), the tab well (260, tabs 24 high) and the
// scope (112 × 32) keep their sizes.
//
// Test names: "header", "header_title_block", "header_preset_bar", "header_tabs", "header_tab_<i>",
// "header_scope", "header_zoom".
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/src/osc_buffer.hpp"
#include "src/editor/messages.hpp"
#include "src/editor/state.hpp"
#include "ui/widget.hpp"

namespace tolvar {

inline constexpr float kHeaderHeight = 52.0f;
inline constexpr float kTabHeight = 24.0f;
inline constexpr float kScopeWidth = 112.0f;
inline constexpr float kScopeHeight = 32.0f;

// The zoom factors offered, in menu order.
inline constexpr std::array<float, 5> kZoomChoices{0.5f, 0.75f, 0.9f, 1.0f, 1.25f};

struct HeaderLayout {
  std::optional<std::string> subtitle;
  std::string title;
  std::vector<std::string> tabs;
  std::function<GuiMessage(std::size_t)> select_page;
  std::size_t page = 0;
  float tab_well_width = 260.0f;
  std::shared_ptr<dravik::OscBuffer> scope;  // none: no oscilloscope
  float title_width = 200.0f;
  float preset_bar_width = 300.0f;
};

// "{}%" with round(factor × 100): 1.1 gives "110%".
std::string zoom_percent_text(float factor);

// The zoom pick list showing the window's current scale, which need not be one of the choices.
ui::Element<EditorMessage> zoom_choice(float current_scale);

// The header row. preset: 0..152 (the "preset" parameter when in 1..152, else 0); modified: the
// sound differs from it.
ui::Element<GuiMessage> header_view(const EditorState& state, const HeaderLayout& layout, uint8_t preset, bool modified,
                                    const std::function<GuiMessage(EditorMessage)>& editor);

}  // namespace tolvar
