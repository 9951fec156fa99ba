// Every style on the toolkit's own elements, rendered by the editor harness at scales 1 and 1.75
// and compared with reference images: the containers, each button style in each status, the
// pick-list field in each status and its open menu with the pointer over an entry.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "ui/ui.hpp"

namespace {

using editor_support::Rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using namespace ostrel;
using M = int;
using ui::ButtonStatus;
using ui::Length;

// Builds three sheets of sample elements (containers, buttons, pick lists) and renders them at two
// device scales. Each test opens a fresh harness per scale, compares the picture with the
// reference image named by the scale's suffix, then finds elements by test id and checks single
// pixels against palette colours. Style functions that take arguments are wrapped in lambdas that
// fix them. For the buttons and three of the four pick lists the lambda also overrides the live
// status, so one render shows states that a single pointer could not produce together.
struct Scale {
  float device;
  const char* suffix;
};
constexpr Scale kScales[] = {{1.0f, "1"}, {1.75f, "1.75"}};

// A backdrop apart from every palette fill, so that each panel shows its edges, and the text colour
// the unstyled elements inherit.
constexpr ui::Color kPage = ui::Color::rgb8(32, 35, 40);
// Sets the text colour and no background, so the page colour given to the harness stays visible
// between the samples.
ui::ContainerStyle page_style() {
  ui::ContainerStyle s;
  s.text_color = TEXT_FAINT;
  return s;
}

// Alpha is dropped here, so a translucent colour has to be blended with what lies under it first,
// as the pick-list test does.
Rgba8 rgb(ui::Color c) { return editor_support::rgba8(c.r, c.g, c.b); }

ui::Element<M> label(std::string s, float size = 11) { return ui::text(std::move(s)).size(size); }

// The test id goes on the outside of the container, so bounds(name) gives the whole w by h box and
// not that of the text centred in it.
ui::Element<M> boxed(std::string name, const char* text, ui::Container<M>::StyleFn style, float w = 96, float h = 26) {
  return ui::test_id(std::move(name), ui::Element<M>(ui::Container<M>(label(text))
                                                         .center_x(Length::fixed(w))
                                                         .center_y(Length::fixed(h))
                                                         .style(std::move(style))));
}

// The widest row takes 4 x 96 + 3 x 8 = 408, or 432 with the padding, of the 460 in the test's
// window. The heights, 4 x 26 + 83 with four gaps of 10 and the padding, come to 251 of 290. A new
// sample has to fit in what remains.
ui::Element<M> container_sheet() {
  // Captured by value below: the lambdas are kept in the returned element and run after this
  // function has returned, when a reference to a local would dangle.
  const ui::Color blue = DISPLAY_BLUE;
  ui::Column<M> col;
  col.spacing(10).padding(ui::Padding(12));
  col.push(ui::Row<M>()
               .spacing(8)
               .push(boxed("row", "row", [] { return routing_row_style(false); }))
               .push(boxed("row_hovered", "row hovered", [] { return routing_row_style(true); }))
               .push(boxed("tooltip_row", "tooltip row", tooltip_row_style))
               .push(boxed("tooltip", "tooltip", tooltip_style)));
  col.push(ui::Row<M>()
               .spacing(8)
               .push(boxed("modes", "modes", [] { return modes_chip_style(std::nullopt, ACCENT, false); }))
               .push(boxed("modes_tint", "modes tint", [blue] { return modes_chip_style(blue, ACCENT, false); }))
               .push(boxed("modes_lit", "modes lit", [blue] { return modes_chip_style(blue, ACCENT, true); }))
               .push(boxed("key_hint", "Enter", key_hint_style, 48, 20)));
  col.push(ui::Row<M>()
               .spacing(8)
               .push(boxed("source", "source", [] { return source_chip_style(std::nullopt); }))
               .push(boxed("source_outlined", "source on", [blue] { return source_chip_style(blue); }))
               .push(boxed("swatch", "", [] { return square_swatch_style(ACCENT); }, 26, 26))
               .push(boxed("dot", "", [] { return dot_swatch_style(DISPLAY_CYAN); }, 5, 5))
               .push(boxed("rule", "", [] { return solid_fill_style(LINE); }, 120, 1)));
  // Both flags in their four combinations, so the picture also shows the look when selected and
  // outlined are set together.
  col.push(ui::Row<M>()
               .spacing(8)
               .push(boxed("fx", "FX", [] { return fx_order_chip_style(ACCENT, false, false); }, 60))
               .push(boxed("fx_selected", "FX sel", [] { return fx_order_chip_style(ACCENT, true, false); }, 60))
               .push(boxed("fx_outlined", "FX drop", [] { return fx_order_chip_style(ACCENT, false, true); }, 60))
               .push(boxed("fx_both", "FX both", [] { return fx_order_chip_style(ACCENT, true, true); }, 60)));
  // A card with its header strip flush on top, a browser panel and a header panel.
  ui::Column<M> card;
  // The column sets no spacing, since the test wants the header's bottom to equal the card's top.
  // Together they are 23 + 60 = 83 high, the height given to the browser panel beside them.
  card.push(boxed("card_header", "CARD HEADER", card_header_style, 140, 23));
  card.push(boxed("card", "card body", card_style, 140, 60));
  col.push(ui::Row<M>()
               .spacing(8)
               .push(std::move(card))
               .push(boxed("browser", "browser panel", browser_panel_style, 120, 83))
               .push(boxed("header", "header panel", header_panel_style, 120, 40)));
  return ui::Container<M>(std::move(col)).width(Length::fill()).height(Length::fill()).style(page_style);
}

TEST(StyleSheets, Containers) {
  constexpr ui::Size kSize{460, 290};
  for (const Scale& s : kScales) {
    ViewHarness<M> h(container_sheet, ViewOptions(kSize, s.device, std::nullopt, kPage));
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, std::string("container_styles_") + s.suffix));
    // The card header strip: square bottom corners, flush on the card body below it.
    const ui::Rect strip = h.bounds("card_header"), body = h.bounds("card");
    EXPECT_EQ(strip.bottom(), body.y);
    // A square corner fills this point, 0.3 inside both edges; a rounded one leaves it at least
    // partly to the page, which is what the next check expects at the top.
    EXPECT_EQ(h.pixel_at({strip.x + 0.3f, strip.bottom() - 0.3f}), rgb(ROW_FILL));
    EXPECT_NE(h.pixel_at({strip.x + 0.3f, strip.y + 0.3f}), rgb(ROW_FILL)) << "rounded top corner";
    // The tooltip's 1 px LINE border and SURFACE_HOVER fill.
    const ui::Rect tip = h.bounds("tooltip");
    EXPECT_EQ(h.pixel_at({tip.center().x, tip.y + 0.5f}), rgb(LINE));
    // 3 in from the left is past the border, and 8 below the centre is still 5 above the bottom of
    // the 26-high box, away from the centred text.
    EXPECT_EQ(h.pixel_at({tip.x + 3, tip.center().y + 8}), rgb(SURFACE_HOVER));
  }
}

// --- Buttons: each style in each status, forced, so one picture holds them all --------------------

constexpr ButtonStatus kStatuses[] = {ButtonStatus::Active, ButtonStatus::Hovered, ButtonStatus::Pressed,
                                      ButtonStatus::Disabled};
// Paired with kStatuses by index and used as the second half of the test ids, so the two arrays
// change together, along with the count of 4 in button_sheet.
constexpr const char* kStatusNames[] = {"Idle", "Hover", "Press", "Off"};

using ButtonFn = ui::ButtonStyle (*)(bool, ButtonStatus);
// The name is the caption at the left and the first half of the test ids: "tab selected" and
// "Press" give "tab selected/Press".
struct ButtonRow {
  const char* name;
  ButtonFn fn;
  bool selected;
};
// Gives a style without a selected state the signature of ButtonFn, so that it fits the table; the
// flag is ignored. The same goes for step.
ui::ButtonStyle ghost(bool, ButtonStatus s) { return ghost_button_style(s); }
ui::ButtonStyle step(bool, ButtonStatus s) { return step_button_style(s); }
const ButtonRow kButtonRows[] = {
    {"ghost", ghost, false},
    {"tab", tab_button_style, false},
    {"tab selected", tab_button_style, true},
    {"type chip", type_chip_style, false},
    {"type chip selected", type_chip_style, true},
    {"preset row", preset_list_row_style, false},
    {"preset row selected", preset_list_row_style, true},
    {"character", character_chip_style, false},
    {"character selected", character_chip_style, true},
    {"step", step, false},
};

// A row takes 120 + 4 x (8 + 64) = 408, or 432 with the padding, of the 440 in the test's window.
ui::Element<M> button_sheet() {
  ui::Column<M> col;
  col.spacing(6).padding(ui::Padding(12));
  for (const ButtonRow& row : kButtonRows) {
    ui::Row<M> r;
    r.spacing(8).align(ui::Alignment::Center);
    r.push(ui::Container<M>(label(row.name, 10.5f)).width(Length::fixed(120)));
    for (int i = 0; i < 4; ++i) {
      ButtonFn fn = row.fn;
      bool selected = row.selected;
      // The style lambda ignores the status the button reports and passes this one, so a button
      // looks pressed or disabled without any input. It holds copies, as it outlives this pass of
      // the loop.
      ButtonStatus status = kStatuses[i];
      r.push(ui::test_id(std::string(row.name) + "/" + kStatusNames[i],
                         ui::Element<M>(ui::Button<M>(label(kStatusNames[i]))
                                            .on_press(1)
                                            .padding(ui::Padding(4, 10))
                                            .width(Length::fixed(64))
                                            .style([fn, selected, status](ButtonStatus) { return fn(selected, status); }))));
    }
    col.push(std::move(r));
  }
  return ui::Container<M>(std::move(col)).width(Length::fill()).height(Length::fill()).style(page_style);
}

TEST(StyleSheets, ButtonsByStatus) {
  constexpr ui::Size kSize{440, 330};
  for (const Scale& s : kScales) {
    ViewHarness<M> h(button_sheet, ViewOptions(kSize, s.device, std::nullopt, kPage));
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, std::string("button_styles_") + s.suffix));
    // A pressed selected tab is sunken (its top darker than its bottom), a selected idle one raised.
    for (auto [name, sunken] : {std::pair{"tab selected/Press", true}, std::pair{"tab selected/Idle", false}}) {
      const ui::Rect b = h.bounds(name);
      // 6 from the left lies in the padding beside the caption, and 2.5 from the top and bottom is
      // inside a 1-unit border, so both samples read the fill.
      const Rgba8 top = h.pixel_at({b.x + 6, b.y + 2.5f}), bottom = h.pixel_at({b.x + 6, b.bottom() - 2.5f});
      // The blue channel stands for brightness. For the idle tab the comparison has to be false:
      // the top not darker than the bottom.
      EXPECT_EQ(top.b < bottom.b, sunken) << name << ": " << testing::PrintToString(top) << " over "
                                          << testing::PrintToString(bottom);
    }
    // The ghost button's LINE border, its fill by status.
    const ui::Rect idle = h.bounds("ghost/Idle"), hover = h.bounds("ghost/Hover");
    EXPECT_EQ(h.pixel_at({idle.center().x, idle.y + 0.5f}), rgb(LINE));
    EXPECT_EQ(h.pixel_at({idle.x + 4, idle.center().y + 6}), rgb(SURFACE));
    EXPECT_EQ(h.pixel_at({hover.x + 4, hover.center().y + 6}), rgb(SURFACE_HOVER));
  }
}

// --- Pick list: the field in each status, and the open menu -------------------------------------------

ui::Element<M> pick(std::string name, std::optional<ui::PickListStatus> forced, std::optional<std::string> chosen) {
  std::vector<std::string> options = {"Low pass", "Band pass", "High pass", "Notch"};
  // A forced status replaces the widget's own. With nullopt the field follows its real status,
  // which the live one needs so that its look changes with the click.
  auto style = [forced](ui::PickListStatus s) { return pick_list_field_style(ACCENT, forced.value_or(s)); };
  return ui::test_id(std::move(name), ui::Element<M>(ui::PickList<M, std::string>(
                                                         options, chosen, [](std::string) { return 1; },
                                                         [](const std::string& o) { return o; })
                                                         .placeholder("Choose")
                                                         .text_size(11)
                                                         .width(Length::fixed(110))
                                                         .style(style)
                                                         .menu_style(pick_list_menu_style)));
}

// The forced status changes a field's style and not the widget's state, so the "opened" field has
// no menu. The live one sits in the last row, with room below it for the menu that the test opens.
ui::Element<M> pick_sheet() {
  using S = ui::PickListStatus;
  ui::Row<M> fields;
  fields.spacing(8)
      .push(pick("active", S::Active, "Low pass"))
      .push(pick("hovered", S::Hovered, "Band pass"))
      .push(pick("opened", S::Opened, std::nullopt));
  ui::Column<M> col;
  col.spacing(10).padding(ui::Padding(12)).push(std::move(fields)).push(pick("live", std::nullopt, "Notch"));
  return ui::Container<M>(std::move(col)).width(Length::fill()).height(Length::fill()).style(page_style);
}

TEST(StyleSheets, PickListFieldAndMenu) {
  constexpr ui::Size kSize{380, 200};
  for (const Scale& s : kScales) {
    ViewHarness<M> h(pick_sheet, ViewOptions(kSize, s.device, std::nullopt, kPage));
    const ui::Rect live = h.bounds("live");
    // A real click opens the menu; the pointer moves afterwards, so that it lands on an entry
    // already shown.
    h.click(live.center());
    // The pointer over the second entry of the menu below the field.
    h.move_to({live.center().x, live.bottom() + live.height * 1.5f});
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, std::string("pick_list_styles_") + s.suffix));
    // Borders: RULE_DARK when idle, the accent at 0.6 when hovered or open.
    const ui::Rect active = h.bounds("active"), opened = h.bounds("opened");
    EXPECT_EQ(h.pixel_at({active.center().x, active.y + 0.5f}), rgb(RULE_DARK));
    const ui::Color lit = ACCENT.with_alpha(0.6f);
    // The middle of the left border, at the height where the gradient behind it is halfway between
    // its two colours; the expected value counts on that.
    const Rgba8 edge = h.pixel_at({opened.x + 0.5f, opened.center().y});
    // Over the middle of the sunken fill.
    const ui::Color fill = lerp_color(RAISED_BOTTOM, RAISED_TOP, 0.5f);
    // The translucent border lies over the fill, so the result is 0.4 x fill + 0.6 x accent. The
    // accent enters opaque, because its 0.6 is already the blend factor. The tolerance of 3 takes
    // up rounding.
    EXPECT_TRUE(near(edge, rgb(lerp_color(fill, ui::Color{lit.r, lit.g, lit.b, 1}, 0.6f)), 3))
        << testing::PrintToString(edge);
  }
}

}  // namespace
