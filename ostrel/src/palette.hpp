// The editor's fixed palette and the style functions of the toolkit's stock elements.
//
//   palette ............ TEXT .. PANEL_EDGE, the two unnamed widget greys, the display palette
//   container styles ... routing_row_style .. fx_order_chip_style (ui::ContainerStyle)
//   button styles ...... ghost_button_style .. step_button_style (ui::ButtonStyle by status)
//   pick lists ......... pick_list_field_style, pick_list_menu_style
//
// Every style is a pure function of the values a view captures when it builds the element and,
// for buttons and pick lists, of the element's status; captured values come first, the status
// last, so a view binds them in a lambda:
//     ui::Button<M>(...).style([sel](ui::ButtonStatus s) { return ostrel::tab_button_style(sel, s); })
// Styles without captured values pass directly: `.style(ostrel::card_style)`. None of them reads
// a toolkit theme: the editor looks the same whatever the toolkit's defaults are. Radii, border
// widths and shadow offsets are logical pixels and never follow the UI scale.
#pragma once
#include <optional>

#include "ui/style.hpp"

namespace ostrel {

// --- Palette (opaque; 8-bit channels / 255) ------------------------------------------------------

inline constexpr ui::Color TEXT = ui::Color::rgb8(233, 235, 238);           // primary text
inline constexpr ui::Color TEXT_DIM = ui::Color::rgb8(154, 160, 168);       // secondary text, idle buttons
inline constexpr ui::Color TEXT_FAINT = ui::Color::rgb8(126, 132, 140);     // captions, small labels
inline constexpr ui::Color ACCENT = ui::Color::rgb8(255, 138, 61);          // the orange accent
inline constexpr ui::Color LINE = ui::Color::rgb8(36, 40, 45);              // 1 px borders and rules
inline constexpr ui::Color RAISED_TOP = ui::Color::rgb8(38, 42, 48);        // top of a raised gradient
inline constexpr ui::Color RAISED_BOTTOM = ui::Color::rgb8(27, 30, 34);     // its bottom, a card's top
inline constexpr ui::Color SURFACE_HOVER = ui::Color::rgb8(28, 31, 35);     // hovered buttons, tooltips
inline constexpr ui::Color SURFACE = ui::Color::rgb8(21, 23, 26);           // idle buttons, cards, menus
inline constexpr ui::Color ROW_FILL = ui::Color::rgb8(17, 19, 22);          // card header strip
inline constexpr ui::Color HEADER_FILL = ui::Color::rgb8(14, 15, 17);       // header panel
inline constexpr ui::Color PANEL_DARK = ui::Color::rgb8(10, 11, 13);        // preset browser panel
inline constexpr ui::Color RULE_DARK = ui::Color::rgb8(10, 11, 12);         // rule under a header strip
inline constexpr ui::Color PANEL_EDGE = ui::Color::rgb8(5, 5, 6);           // preset browser border

// Two greys the widgets share without a role above.
inline constexpr ui::Color MUTED_GREY = ui::Color::rgb8(58, 63, 70);   // idle dots, outlines, dimmed arcs, disabled fills
inline constexpr ui::Color HINT_GREY = ui::Color::rgb8(90, 96, 104);   // disabled text, pointers, hints

// The displays' palette; the main curve, the first channel and the handles use ACCENT.
inline constexpr ui::Color DISPLAY_GRID = ui::Color::rgb8(28, 31, 35);
inline constexpr ui::Color DISPLAY_GRID_STRONG = ui::Color::rgb8(36, 40, 45);  // strong grid, zero and centre lines
inline constexpr ui::Color DISPLAY_FAINT = MUTED_GREY;                         // faint traces, inactive handles
inline constexpr ui::Color DISPLAY_LABEL = HINT_GREY;                          // axis labels
inline constexpr ui::Color DISPLAY_TITLE = TEXT_FAINT;
inline constexpr ui::Color DISPLAY_NEUTRAL = TEXT_DIM;
inline constexpr ui::Color DISPLAY_BLUE = ui::Color::rgb8(106, 157, 234);
inline constexpr ui::Color DISPLAY_CYAN = ui::Color::rgb8(34, 201, 220);       // second channel

// --- Container styles ----------------------------------------------------------------------------

// A row of the routing list; `hovered` when it is the editor's hovered routing row.
ui::ContainerStyle routing_row_style(bool hovered);
// The chips around the Modes section's controls: a 1 px border in `highlight` while lit, else in
// `tint` (the pressed or armed source's colour) when given, else none.
ui::ContainerStyle modes_chip_style(std::optional<ui::Color> tint, ui::Color highlight, bool highlighted);
// A modulation source chip: sunken and outlined when given an outline colour, else raised.
ui::ContainerStyle source_chip_style(std::optional<ui::Color> outline);
ui::ContainerStyle tooltip_row_style();
ui::ContainerStyle tooltip_style();
ui::ContainerStyle square_swatch_style(ui::Color color);
ui::ContainerStyle key_hint_style();
ui::ContainerStyle dot_swatch_style(ui::Color color);
// Rounded at the top corners only, so the strip sits flush on the card body below it.
ui::ContainerStyle card_header_style();
ui::ContainerStyle solid_fill_style(ui::Color color);
ui::ContainerStyle card_style();
ui::ContainerStyle browser_panel_style();
ui::ContainerStyle header_panel_style();
inline ui::ContainerStyle sync_panel_style() { return header_panel_style(); }
// A chip of the effect chain strip: raised while `selected`, outlined while `outlined`.
ui::ContainerStyle fx_order_chip_style(ui::Color outline, bool selected, bool outlined);

// --- Button styles (no style here has a disabled look of its own) ---------------------------------

ui::ButtonStyle ghost_button_style(ui::ButtonStatus status);
ui::ButtonStyle tab_button_style(bool selected, ui::ButtonStatus status);
inline ui::ButtonStyle sync_button_style(bool selected, ui::ButtonStatus status) {
  return tab_button_style(selected, status);
}
ui::ButtonStyle type_chip_style(bool selected, ui::ButtonStatus status);
ui::ButtonStyle preset_list_row_style(bool selected, ui::ButtonStatus status);
ui::ButtonStyle character_chip_style(bool selected, ui::ButtonStatus status);
ui::ButtonStyle step_button_style(ui::ButtonStatus status);

// --- Pick lists ----------------------------------------------------------------------------------

// The closed field; `highlight` gives the red, green and blue of the hovered and opened border
// (its alpha is not read).
ui::PickListStyle pick_list_field_style(ui::Color highlight, ui::PickListStatus status);
ui::MenuStyle pick_list_menu_style();

}  // namespace ostrel
