/*
 * Turns palette colours and a view's flags into the style records the toolkit draws with.
 * Container and button functions pick a background, border and shadow and pass them through
 * container() or button(), while the pick list functions fill their records directly. Where
 * several states can apply at once, the tests run in order and the first match returns, so
 * reordering them changes which state wins. Depth is a shared convention: raised() for resting or
 * selected parts, sunken() for pressed, opened or outlined ones.
 */
#include "ostrel/src/palette.hpp"

#include "ostrel/src/draw.hpp"

namespace ostrel {

namespace {

using ui::ButtonStatus;
using ui::Color;

constexpr Color kWhite{1, 1, 1, 1};

Color black(float alpha) { return Color{0, 0, 0, alpha}; }
Color white(float alpha) { return Color{1, 1, 1, alpha}; }

// Lighter at the top than at the bottom, which reads as lit from above. `lighten` is the share of
// the way to white for both stops: 0.08 takes the top's red from 38 to about 55.
ui::AngleGradient raised(float lighten = 0) {
  return vertical_gradient({{0, lerp_color(RAISED_TOP, kWhite, lighten)}, {1, lerp_color(RAISED_BOTTOM, kWhite, lighten)}});
}
// The stops of raised() swapped, so the dark end is on top and the surface looks pressed in.
ui::AngleGradient sunken(float lighten = 0) {
  return vertical_gradient({{0, lerp_color(RAISED_BOTTOM, kWhite, lighten)}, {1, lerp_color(RAISED_TOP, kWhite, lighten)}});
}
// The panel colour darkened to 45 % at the top edge, reaching the flat colour at `offset`.
ui::AngleGradient shaded_top(Color panel, float offset) {
  return vertical_gradient({{0, lerp_color(panel, Color{0, 0, 0, 1}, 0.55f)}, {offset, panel}});
}
constexpr ui::Shadow kDropShadow{Color{0, 0, 0, 0.45f}, {0, 1}, 2};

// Width 0 draws no line, but the radius is still passed on to round the background's corners.
ui::Border no_border(float radius) { return ui::Border{Color::kTransparent, 0, ui::Radius(radius)}; }
ui::Border border(Color c, float width, float radius) { return ui::Border{c, width, ui::Radius(radius)}; }

// The container record; `snap` stays as in the toolkit's default only where asked.
ui::ContainerStyle container(std::optional<ui::Background> bg, ui::Border b, ui::Shadow sh = {}, bool snap = false,
                             std::optional<Color> text = std::nullopt) {
  ui::ContainerStyle s;
  s.text_color = text;
  s.background = std::move(bg);
  s.border = b;
  s.shadow = sh;
  s.snap = snap;
  return s;
}

// A text colour is required here, whereas container() may leave it unset; an empty background is
// how callers ask for no fill.
ui::ButtonStyle button(std::optional<ui::Background> bg, Color text, ui::Border b, ui::Shadow sh = {}) {
  ui::ButtonStyle s;
  s.background = std::move(bg);
  s.text_color = text;
  s.border = b;
  s.shadow = sh;
  s.snap = false;
  return s;
}

bool hovered_or_pressed(ButtonStatus s) { return s == ButtonStatus::Hovered || s == ButtonStatus::Pressed; }

}  // namespace

// --- Container styles ----------------------------------------------------------------------------

ui::ContainerStyle routing_row_style(bool hovered) {
  return container(hovered ? white(0.035f) : black(0.16f), no_border(5), {}, true);
}

ui::ContainerStyle modes_chip_style(std::optional<Color> tint, Color highlight, bool highlighted) {
  // The highlight is tested before the tint, so a lit chip that also has a tint shows just the
  // highlight colour.
  ui::Border b = highlighted ? border(highlight, 1, 3) : tint ? border(*tint, 1, 3) : no_border(3);
  return container(black(0.25f), b, {}, true);
}

ui::ContainerStyle source_chip_style(std::optional<Color> outline) {
  // An outlined chip drops the shadow along with the raised gradient, since a shadow would lift
  // what should look pressed in.
  if (outline) return container(sunken(), border(*outline, 1, 4), {}, true);
  return container(raised(), no_border(4), kDropShadow, true);
}

ui::ContainerStyle tooltip_row_style() { return container(black(0.25f), no_border(3), {}, true); }

ui::ContainerStyle tooltip_style() { return container(SURFACE_HOVER, border(LINE, 1, 4), {}, true); }

ui::ContainerStyle square_swatch_style(Color color) { return container(color, no_border(4), {}, true); }

ui::ContainerStyle key_hint_style() { return container(raised(), no_border(3), kDropShadow, true); }

ui::ContainerStyle dot_swatch_style(Color color) { return container(color, no_border(2.5f), {}, true); }

ui::ContainerStyle card_header_style() {
  return container(ROW_FILL, ui::Border{Color::kTransparent, 0, ui::Radius(3, 3, 0, 0)}, {}, false, TEXT);
}

ui::ContainerStyle solid_fill_style(Color color) { return container(color, no_border(0)); }

ui::ContainerStyle card_style() {
  return container(vertical_gradient({{0, RAISED_BOTTOM}, {0.4f, SURFACE}}), no_border(3), {}, false, TEXT);
}

ui::ContainerStyle browser_panel_style() {
  return container(shaded_top(PANEL_DARK, 0.12f), border(PANEL_EDGE, 1, 4), {}, false, TEXT);
}

ui::ContainerStyle header_panel_style() {
  // sync_panel_style() forwards here, so a change also alters the frame around the Sync toggle.
  return container(shaded_top(HEADER_FILL, 0.15f), no_border(8), {}, false, TEXT_DIM);
}

ui::ContainerStyle fx_order_chip_style(Color outline, bool selected, bool outlined) {
  // Outline and selection combine freely, so the border is settled before the fill; `outline` is
  // read only when `outlined` is set.
  ui::Border b = outlined ? border(outline, 1, 6) : no_border(6);
  if (selected) return container(raised(), b, kDropShadow, true);
  return container(black(0.18f), b, {}, true);
}

// --- Button styles -------------------------------------------------------------------------------

ui::ButtonStyle ghost_button_style(ButtonStatus status) {
  if (hovered_or_pressed(status)) return button(SURFACE_HOVER, TEXT, border(LINE, 1, 8));
  return button(SURFACE, TEXT_DIM, border(LINE, 1, 8));
}

ui::ButtonStyle tab_button_style(bool selected, ButtonStatus status) {
  // Pressed comes first so that even the selected tab sinks; selected precedes hovered, so
  // hovering the selected tab changes nothing.
  if (status == ButtonStatus::Pressed) return button(sunken(), TEXT, no_border(6));
  if (selected) return button(raised(), TEXT, no_border(6), kDropShadow);
  if (status == ButtonStatus::Hovered) return button(white(0.035f), TEXT, no_border(6));
  return button(std::nullopt, TEXT_DIM, no_border(6));
}

ui::ButtonStyle type_chip_style(bool selected, ButtonStatus status) {
  // Unlike the tabs, selected wins over pressed here, so pressing the chosen chip leaves its look
  // unchanged.
  if (selected) return button(raised(), TEXT, no_border(6), kDropShadow);
  if (hovered_or_pressed(status)) return button(white(0.035f), TEXT, no_border(6));
  return button(black(0.18f), TEXT_DIM, no_border(6));
}

ui::ButtonStyle preset_list_row_style(bool selected, ButtonStatus status) {
  if (selected)
    return button(horizontal_gradient({{0, ACCENT.with_alpha(0.14f)}, {1, ACCENT.with_alpha(0.03f)}}), TEXT,
                  no_border(0));
  if (hovered_or_pressed(status)) return button(white(0.03f), TEXT, no_border(0));
  return button(std::nullopt, TEXT, no_border(0));
}

ui::ButtonStyle character_chip_style(bool selected, ButtonStatus status) {
  // Only Hovered lightens, in either shape. A selected chip under the pointer gets sunken(0.08)
  // with TEXT; an unselected one being pressed gets sunken(0) and keeps TEXT_DIM, so the text
  // brightens only with the selection.
  float t = status == ButtonStatus::Hovered ? 0.08f : 0.0f;
  if (selected || status == ButtonStatus::Pressed) return button(sunken(t), selected ? TEXT : TEXT_DIM, no_border(5));
  return button(raised(t), TEXT_DIM, no_border(5), kDropShadow);
}

ui::ButtonStyle step_button_style(ButtonStatus status) {
  if (hovered_or_pressed(status)) return button(SURFACE_HOVER, TEXT, no_border(6));
  return button(std::nullopt, TEXT_DIM, no_border(6));
}

// --- Pick lists ----------------------------------------------------------------------------------

ui::PickListStyle pick_list_field_style(Color highlight, ui::PickListStatus status) {
  ui::PickListStyle s;
  s.text_color = TEXT;
  s.placeholder_color = TEXT_FAINT;
  s.handle_color = TEXT_DIM;
  Color lit = highlight.with_alpha(0.6f);
  // There is no default case: a status added to the enum needs its own case, or background and
  // border keep the record's initial values.
  switch (status) {
    case ui::PickListStatus::Active:
      s.background = raised();
      s.border = border(RULE_DARK, 1, 6);
      break;
    case ui::PickListStatus::Hovered:
      s.background = raised(0.08f);
      s.border = border(lit, 1, 6);
      break;
    case ui::PickListStatus::Opened:
    case ui::PickListStatus::OpenedHovered:
      s.background = sunken();
      s.border = border(lit, 1, 6);
      break;
  }
  return s;
}

ui::MenuStyle pick_list_menu_style() {
  ui::MenuStyle s;
  s.background = SURFACE;
  s.border = border(LINE, 1, 8);
  s.text_color = TEXT_DIM;
  s.selected_text_color = TEXT;
  s.selected_background = LINE;
  s.shadow = {};
  return s;
}

}  // namespace ostrel
