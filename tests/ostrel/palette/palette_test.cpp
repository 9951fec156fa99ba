// The palette's values and the records the style functions hand the toolkit, status by status.
#include "ostrel/src/palette.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "ostrel/src/draw.hpp"

namespace {

using namespace ostrel;
using ui::ButtonStatus;
using ui::Color;
using ui::PickListStatus;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr ButtonStatus kAllStatuses[] = {ButtonStatus::Active, ButtonStatus::Hovered, ButtonStatus::Pressed,
                                         ButtonStatus::Disabled};

TEST(Palette, NamedColoursMatchTheirFloatValues) {
  // Four-decimal literals for the first group and byte fractions for the second; both describe the
  // same kind of value, as 0.5412 is 138 / 255 rounded.
  struct Row {
    const char* name;
    Color c;
    float r, g, b;
  } rows[] = {
      {"TEXT", TEXT, 0.9137f, 0.9216f, 0.9333f},
      {"TEXT_DIM", TEXT_DIM, 0.6039f, 0.6275f, 0.6588f},
      {"TEXT_FAINT", TEXT_FAINT, 0.4941f, 0.5176f, 0.5490f},
      {"ACCENT", ACCENT, 1.0f, 0.5412f, 0.2392f},
      {"LINE", LINE, 0.1412f, 0.1569f, 0.1765f},
      {"RAISED_TOP", RAISED_TOP, 0.1490f, 0.1647f, 0.1882f},
      {"RAISED_BOTTOM", RAISED_BOTTOM, 0.1059f, 0.1176f, 0.1333f},
      {"SURFACE_HOVER", SURFACE_HOVER, 0.1098f, 0.1216f, 0.1373f},
      {"SURFACE", SURFACE, 0.0824f, 0.0902f, 0.1020f},
      {"ROW_FILL", ROW_FILL, 0.0667f, 0.0745f, 0.0863f},
      {"HEADER_FILL", HEADER_FILL, 0.0549f, 0.0588f, 0.0667f},
      {"PANEL_DARK", PANEL_DARK, 0.0392f, 0.0431f, 0.0510f},
      {"RULE_DARK", RULE_DARK, 0.0392f, 0.0431f, 0.0471f},
      {"PANEL_EDGE", PANEL_EDGE, 0.0196f, 0.0196f, 0.0235f},
      // The widgets' unnamed greys and the displays' own colours, from their hex values.
      {"MUTED_GREY", MUTED_GREY, 0x3A / 255.f, 0x3F / 255.f, 0x46 / 255.f},
      {"HINT_GREY", HINT_GREY, 0x5A / 255.f, 0x60 / 255.f, 0x68 / 255.f},
      {"DISPLAY_GRID", DISPLAY_GRID, 0x1C / 255.f, 0x1F / 255.f, 0x23 / 255.f},
      {"DISPLAY_GRID_STRONG", DISPLAY_GRID_STRONG, 0x24 / 255.f, 0x28 / 255.f, 0x2D / 255.f},
      {"DISPLAY_FAINT", DISPLAY_FAINT, 0x3A / 255.f, 0x3F / 255.f, 0x46 / 255.f},
      {"DISPLAY_LABEL", DISPLAY_LABEL, 0x5A / 255.f, 0x60 / 255.f, 0x68 / 255.f},
      {"DISPLAY_TITLE", DISPLAY_TITLE, 0x7E / 255.f, 0x84 / 255.f, 0x8C / 255.f},
      {"DISPLAY_NEUTRAL", DISPLAY_NEUTRAL, 0x9A / 255.f, 0xA0 / 255.f, 0xA8 / 255.f},
      {"DISPLAY_BLUE", DISPLAY_BLUE, 0x6A / 255.f, 0x9D / 255.f, 0xEA / 255.f},
      {"DISPLAY_CYAN", DISPLAY_CYAN, 0x22 / 255.f, 0xC9 / 255.f, 0xDC / 255.f},
  };
  for (const Row& row : rows) {
    // A literal with four decimals can be off by 0.00005, so the tolerance sits just above that.
    // One byte step is about 0.0039, so a channel that is wrong by a single step still fails.
    EXPECT_NEAR(row.c.r, row.r, 0.00006f) << row.name;
    EXPECT_NEAR(row.c.g, row.g, 0.00006f) << row.name;
    EXPECT_NEAR(row.c.b, row.b, 0.00006f) << row.name;
    // Exact, because every colour in the table has to be fully opaque.
    EXPECT_EQ(row.c.a, 1.0f) << row.name;
  }
}

// --- Comparable descriptions of the records --------------------------------------------------

std::string describe(const Color& c) {
  // The records are compared as text, so a failure prints readable values and float noise past the
  // printed digits is ignored. TEXT becomes "(0.9137 0.9216 0.9333 1.000)", which is 28 characters
  // and well within the buffer.
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.4f %.4f %.4f %.3f)", c.r, c.g, c.b, c.a);
  return buf;
}
// An absent background reads "none", which differs from a present but transparent colour. Whatever
// is not a plain colour is taken as an angle gradient, and std::get throws if it is something
// else.
std::string describe(const std::optional<ui::Background>& bg) {
  if (!bg) return "none";
  if (auto* c = std::get_if<Color>(&*bg)) return describe(*c);
  const auto& g = std::get<ui::AngleGradient>(*bg);
  char buf[48];
  std::snprintf(buf, sizeof buf, "angle %.5f", g.angle);
  std::string s = buf;
  // Stops are appended in their stored order, so a different order or number of stops makes the
  // texts differ. The buffer can be reused because its content has already been copied into s.
  for (const ui::ColorStop& stop : g.stops) {
    std::snprintf(buf, sizeof buf, " %.4f:", stop.offset);
    s += buf;
    s += describe(stop.color);
  }
  return s;
}
// A border without width paints nothing, so its colour is replaced by "none" and cannot cause a
// mismatch. The radii stay in the text even then, since they also round the background. A 5-pixel
// radius without an edge reads "none w0.0 r5.0/5.0/5.0/5.0", the corners running clockwise from
// the top left.
std::string describe(const ui::Border& b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, " w%.1f r%.1f/%.1f/%.1f/%.1f", b.width, b.radius.top_left, b.radius.top_right,
                b.radius.bottom_right, b.radius.bottom_left);
  return (b.width > 0 ? describe(b.color) : std::string("none")) + buf;
}
// A shadow with zero alpha is invisible, so its offset and blur are ignored. kDrop below reads
// "(0.0000 0.0000 0.0000 0.450) (0,1) blur 2.0".
std::string describe(const ui::Shadow& s) {
  if (s.color.a == 0) return "none";
  char buf[64];
  std::snprintf(buf, sizeof buf, " (%.0f,%.0f) blur %.1f", s.offset.x, s.offset.y, s.blur_radius);
  return describe(s.color) + buf;
}

// The expected values are built here from palette colours, separately from the style functions
// under test. Raised runs from the lighter colour at the top to the darker one.
const ui::Background kRaised = vertical_gradient({{0, RAISED_TOP}, {1, RAISED_BOTTOM}});
// The same two stops with their colours swapped, which makes a control look pressed in.
const ui::Background kSunken = vertical_gradient({{0, RAISED_BOTTOM}, {1, RAISED_TOP}});
const Color kWhite{1, 1, 1, 1};
// Works on gradients only: std::get throws if the background holds a plain colour. It changes a
// copy, blending each stop towards white by t and leaving the angle and offsets alone, so the
// shared kRaised and kSunken stay intact.
ui::Background lightened(const ui::Background& g, float t) {
  ui::AngleGradient out = std::get<ui::AngleGradient>(g);
  for (ui::ColorStop& s : out.stops) s.color = lerp_color(s.color, kWhite, t);
  return out;
}
const ui::Shadow kDrop{Color{0, 0, 0, 0.45f}, {0, 1}, 2};
// Has no edge but still carries the radius, because the describe text for a border compares the
// corners even at width zero.
ui::Border none(float radius) { return ui::Border{Color::kTransparent, 0, ui::Radius(radius)}; }
ui::Border edge(Color c, float radius) { return ui::Border{c, 1, ui::Radius(radius)}; }
Color black(float a) { return {0, 0, 0, a}; }
Color white(float a) { return {1, 1, 1, a}; }

// --- Container styles --------------------------------------------------------------------------

struct ContainerCase {
  const char* what;
  ui::ContainerStyle got;
  // Empty means that the style must leave the text colour unset, not that the colour goes
  // unchecked.
  std::optional<Color> text;
  std::optional<ui::Background> background;
  ui::Border border;
  ui::Shadow shadow;
  // Compared for each case. The rows, chips, swatches, hints and tooltips expect true, while the
  // cards, panels and the solid fill expect false.
  bool snap;
};

TEST(ContainerStyles, Records) {
  // Pure red and green match no palette colour, so a style that mixes up its two colour arguments
  // or falls back to a fixed colour shows up in the border or background.
  const Color red{1, 0, 0, 1}, green{0, 1, 0, 1};
  // The shaded top: the panel colour at 45 % at the top edge, flat from the second stop.
  const ui::Background browser_bg = vertical_gradient({{0, Color{0.45f * PANEL_DARK.r, 0.45f * PANEL_DARK.g, 0.45f * PANEL_DARK.b, 1}}, {0.12f, PANEL_DARK}});
  // Same shading from the header colour, but it runs to 0.15 instead of 0.12. The header and sync
  // panels both expect it.
  const ui::Background header_bg = vertical_gradient({{0, Color{0.45f * HEADER_FILL.r, 0.45f * HEADER_FILL.g, 0.45f * HEADER_FILL.b, 1}}, {0.15f, HEADER_FILL}});
  // The modes chip rows fix a priority: lit takes the second colour even when a tint is given, and
  // the tint shows only when unlit. For the fx chip the two flags are independent, the first
  // choosing background and shadow and the second the outline. An outlined source chip turns
  // sunken and loses its drop shadow.
  const ContainerCase cases[] = {
      {"routing row hovered", routing_row_style(true), {}, white(0.035f), none(5), {}, true},
      {"routing row", routing_row_style(false), {}, black(0.16f), none(5), {}, true},
      {"modes chip lit, tinted", modes_chip_style(red, green, true), {}, black(0.25f), edge(green, 3), {}, true},
      {"modes chip lit", modes_chip_style(std::nullopt, green, true), {}, black(0.25f), edge(green, 3), {}, true},
      {"modes chip tinted", modes_chip_style(red, green, false), {}, black(0.25f), edge(red, 3), {}, true},
      {"modes chip plain", modes_chip_style(std::nullopt, green, false), {}, black(0.25f), none(3), {}, true},
      {"source chip outlined", source_chip_style(red), {}, kSunken, edge(red, 4), {}, true},
      {"source chip", source_chip_style(std::nullopt), {}, kRaised, none(4), kDrop, true},
      {"tooltip row", tooltip_row_style(), {}, black(0.25f), none(3), {}, true},
      {"tooltip", tooltip_style(), {}, SURFACE_HOVER, edge(LINE, 4), {}, true},
      {"square swatch", square_swatch_style(red), {}, red, none(4), {}, true},
      {"key hint", key_hint_style(), {}, kRaised, none(3), kDrop, true},
      {"dot swatch", dot_swatch_style(green), {}, green, none(2.5f), {}, true},
      {"card header", card_header_style(), TEXT, ROW_FILL, ui::Border{Color::kTransparent, 0, ui::Radius(3, 3, 0, 0)}, {}, false},
      {"solid fill", solid_fill_style(red), {}, red, none(0), {}, false},
      {"card", card_style(), TEXT, vertical_gradient({{0, RAISED_BOTTOM}, {0.4f, SURFACE}}), none(3), {}, false},
      {"browser panel", browser_panel_style(), TEXT, browser_bg, edge(PANEL_EDGE, 4), {}, false},
      {"header panel", header_panel_style(), TEXT_DIM, header_bg, none(8), {}, false},
      {"sync panel", sync_panel_style(), TEXT_DIM, header_bg, none(8), {}, false},
      {"fx chip selected, outlined", fx_order_chip_style(red, true, true), {}, kRaised, edge(red, 6), kDrop, true},
      {"fx chip outlined", fx_order_chip_style(red, false, true), {}, black(0.18f), edge(red, 6), {}, true},
      {"fx chip", fx_order_chip_style(red, false, false), {}, black(0.18f), none(6), {}, true},
  };
  for (const ContainerCase& c : cases) {
    // Presence is compared first, so a colour on one side only is reported here. The values are
    // read only when both exist, which avoids dereferencing an empty optional.
    EXPECT_EQ(c.got.text_color.has_value(), c.text.has_value()) << c.what;
    if (c.text && c.got.text_color) {
      EXPECT_EQ(*c.got.text_color, *c.text) << c.what;
    }
    // A plain colour in the table has been converted to a background by now, so solid fills and
    // gradients pass through the same text form.
    EXPECT_EQ(describe(c.got.background), describe(c.background)) << c.what;
    EXPECT_EQ(describe(c.got.border), describe(c.border)) << c.what;
    EXPECT_EQ(describe(c.got.shadow), describe(c.shadow)) << c.what;
    EXPECT_EQ(c.got.snap, c.snap) << c.what;
  }
}

// --- Button styles -----------------------------------------------------------------------------

struct ButtonCase {
  const char* what;
  // There is no snap field next to this, unlike in the container cases, because expect_button
  // demands false for every button.
  ui::ButtonStyle got;
  std::optional<ui::Background> background;
  // Not optional, since each button style is expected to set a text colour in every status.
  Color text;
  ui::Border border;
  ui::Shadow shadow;
};

// The label is passed apart from c.what so that a caller can extend it, as the disabled test does
// with ", selected".
void expect_button(const ButtonCase& c, const std::string& where) {
  EXPECT_EQ(describe(c.got.background), describe(c.background)) << where;
  // Compared exactly rather than as text, because the expected value is a palette constant that
  // the style should hand over unchanged.
  EXPECT_EQ(c.got.text_color, c.text) << where;
  EXPECT_EQ(describe(c.got.border), describe(c.border)) << where;
  EXPECT_EQ(describe(c.got.shadow), describe(c.shadow)) << where;
  EXPECT_FALSE(c.got.snap) << where;
}

TEST(ButtonStyles, RecordsByStatus) {
  using S = ButtonStatus;
  // The accent colour fades from 14 % alpha at the left to 3 % at the right.
  const ui::Background accent_rows = horizontal_gradient({{0, ACCENT.with_alpha(0.14f)}, {1, ACCENT.with_alpha(0.03f)}});
  // Which state wins differs by control. On tabs pressed beats selected, so a selected tab still
  // turns sunken and drops its shadow. On type chips and preset rows selected beats both hovered
  // and pressed. Character chips combine them: selection decides the text colour, pressing or
  // selecting gives the sunken gradient, and hovering lightens the current gradient by 8 %. Only
  // raised backgrounds carry the drop shadow.
  const ButtonCase cases[] = {
      {"ghost hovered", ghost_button_style(S::Hovered), SURFACE_HOVER, TEXT, edge(LINE, 8), {}},
      {"ghost pressed", ghost_button_style(S::Pressed), SURFACE_HOVER, TEXT, edge(LINE, 8), {}},
      {"ghost idle", ghost_button_style(S::Active), SURFACE, TEXT_DIM, edge(LINE, 8), {}},
      {"tab pressed, selected", tab_button_style(true, S::Pressed), kSunken, TEXT, none(6), {}},
      {"tab pressed", tab_button_style(false, S::Pressed), kSunken, TEXT, none(6), {}},
      {"tab selected, hovered", tab_button_style(true, S::Hovered), kRaised, TEXT, none(6), kDrop},
      {"tab selected", tab_button_style(true, S::Active), kRaised, TEXT, none(6), kDrop},
      {"tab hovered", tab_button_style(false, S::Hovered), white(0.035f), TEXT, none(6), {}},
      {"tab idle", tab_button_style(false, S::Active), std::nullopt, TEXT_DIM, none(6), {}},
      {"sync pressed, selected", sync_button_style(true, S::Pressed), kSunken, TEXT, none(6), {}},
      {"type chip selected, pressed", type_chip_style(true, S::Pressed), kRaised, TEXT, none(6), kDrop},
      {"type chip selected, hovered", type_chip_style(true, S::Hovered), kRaised, TEXT, none(6), kDrop},
      {"type chip hovered", type_chip_style(false, S::Hovered), white(0.035f), TEXT, none(6), {}},
      {"type chip pressed", type_chip_style(false, S::Pressed), white(0.035f), TEXT, none(6), {}},
      {"type chip idle", type_chip_style(false, S::Active), black(0.18f), TEXT_DIM, none(6), {}},
      {"preset row selected, hovered", preset_list_row_style(true, S::Hovered), accent_rows, TEXT, none(0), {}},
      {"preset row selected, pressed", preset_list_row_style(true, S::Pressed), accent_rows, TEXT, none(0), {}},
      {"preset row hovered", preset_list_row_style(false, S::Hovered), white(0.03f), TEXT, none(0), {}},
      {"preset row idle", preset_list_row_style(false, S::Active), std::nullopt, TEXT, none(0), {}},
      {"step hovered", step_button_style(S::Hovered), SURFACE_HOVER, TEXT, none(6), {}},
      {"step pressed", step_button_style(S::Pressed), SURFACE_HOVER, TEXT, none(6), {}},
      {"step idle", step_button_style(S::Active), std::nullopt, TEXT_DIM, none(6), {}},
      {"character selected, hovered", character_chip_style(true, S::Hovered), lightened(kSunken, 0.08f), TEXT, none(5), {}},
      {"character selected", character_chip_style(true, S::Active), kSunken, TEXT, none(5), {}},
      {"character pressed (and Clear)", character_chip_style(false, S::Pressed), kSunken, TEXT_DIM, none(5), {}},
      {"character hovered", character_chip_style(false, S::Hovered), lightened(kRaised, 0.08f), TEXT_DIM, none(5), kDrop},
      {"character idle", character_chip_style(false, S::Active), kRaised, TEXT_DIM, none(5), kDrop},
  };
  for (const ButtonCase& c : cases) expect_button(c, c.what);
}

// Checks equality between two results of the same function, not concrete values. The Active values
// themselves are pinned by the cases above, so a change to an idle look needs an edit only there.
TEST(ButtonStyles, DisabledLooksLikeActive) {
  // The ghost and step styles take no selected flag, so their pairs are simply checked twice with
  // the same values.
  for (bool selected : {false, true}) {
    struct Pair {
      const char* what;
      ui::ButtonStyle disabled, active;
    } pairs[] = {
        {"ghost", ghost_button_style(ButtonStatus::Disabled), ghost_button_style(ButtonStatus::Active)},
        {"step", step_button_style(ButtonStatus::Disabled), step_button_style(ButtonStatus::Active)},
        {"tab", tab_button_style(selected, ButtonStatus::Disabled), tab_button_style(selected, ButtonStatus::Active)},
        {"type", type_chip_style(selected, ButtonStatus::Disabled), type_chip_style(selected, ButtonStatus::Active)},
        {"preset row", preset_list_row_style(selected, ButtonStatus::Disabled), preset_list_row_style(selected, ButtonStatus::Active)},
        {"character", character_chip_style(selected, ButtonStatus::Disabled), character_chip_style(selected, ButtonStatus::Active)},
    };
    for (const Pair& p : pairs) {
      std::string where = std::string(p.what) + (selected ? ", selected" : "");
      // The Active result is unpacked into the expected fields and the Disabled one is put in as
      // the result under test. Snap is not copied across, yet it is still required to be false for
      // the disabled style.
      expect_button({p.what, p.disabled, p.active.background, p.active.text_color, p.active.border, p.active.shadow}, where);
    }
  }
}

// --- Pick lists ----------------------------------------------------------------------------------

TEST(PickListStyles, FieldByStatusAndMenu) {
  // The field style receives the opaque accent and has to apply the 60 % alpha itself.
  const Color lit = ACCENT.with_alpha(0.6f);
  struct Case {
    PickListStatus status;
    ui::Background background;
    Color border;
  } cases[] = {
      {PickListStatus::Active, kRaised, RULE_DARK},
      {PickListStatus::Hovered, lightened(kRaised, 0.08f), lit},
      {PickListStatus::Opened, kSunken, lit},         // not lightened,
      {PickListStatus::OpenedHovered, kSunken, lit},  // whether or not the pointer is over it
  };
  // An idle field keeps the dark rule as its border and shows no highlight; hovering or opening
  // switches to the lit border. Opened wins over hovered for the background, so the sunken
  // gradient stays as it is under the pointer.
  for (const Case& c : cases) {
    ui::PickListStyle s = pick_list_field_style(ACCENT, c.status);
    // A scoped enum cannot be streamed into a failure message, so its number is printed instead.
    int k = static_cast<int>(c.status);
    EXPECT_EQ(describe(s.background), describe(c.background)) << k;
    // Width 1 and radius 6 are the same in all four statuses; only the border colour varies.
    EXPECT_EQ(describe(s.border), describe(edge(c.border, 6))) << k;
    EXPECT_EQ(s.text_color, TEXT) << k;
    EXPECT_EQ(s.placeholder_color, TEXT_FAINT) << k;
    EXPECT_EQ(s.handle_color, TEXT_DIM) << k;
  }
  // The highlight's own alpha is not read.
  EXPECT_EQ(pick_list_field_style(ACCENT.with_alpha(0.1f), PickListStatus::Hovered).border.color, lit);

  // The menu style takes neither a highlight nor a status, so one record covers it and the accent
  // colour has no part in it.
  ui::MenuStyle m = pick_list_menu_style();
  EXPECT_EQ(describe(m.background), describe(SURFACE));
  EXPECT_EQ(describe(m.border), describe(edge(LINE, 8)));
  EXPECT_EQ(m.text_color, TEXT_DIM);
  EXPECT_EQ(m.selected_text_color, TEXT);
  // The selected entry is marked by the same grey that draws the menu's border, together with the
  // brighter text colour.
  EXPECT_EQ(describe(m.selected_background), describe(LINE));
  // Passes for any shadow whose alpha is zero, whatever its offset or blur.
  EXPECT_EQ(describe(m.shadow), "none");
}

}  // namespace
