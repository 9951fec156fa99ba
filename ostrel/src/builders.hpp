#pragma once
// The frames every page is built from: caption and label texts, hairline rules and separators, a
// colour dot, a label with a rule beside it and its combinations with content, and cards (a padded
// body under an optional header strip) with or without a title. Each call returns a fresh element
// for the caller's tree; nothing is kept.
//
// A builder draws the text it is given: a caller that shows a title in capitals passes capitals.
// Paddings and gaps go through the UI-scale helpers (ui_px_8, ui_px_6, ui_px_4), so they grow
// with the window; the header strip (23 high, 10 at the sides), the 1-pixel rules, the 8-pixel dot
// and the text sizes (10.5 and 11) never do.
//
//   texts ..................... mono_label, source_badge_label, section_caption, owned_caption_text
//   rules, separators, dots ... hairline_rule, separator_element, full_width_separator, square_swatch
//   labels with a rule ........ label_rule_row, labelled_cell, palette_group, short_title_header,
//                               title_with_subtitle, labelled_selector
//   cards ..................... card_header_strip, card_element (= tile_with_header,
//                               header_tile_element, modes_plot_element), titled_card
//                               (= section_with_header, section_panel, browser_section)
//
// The builders that compose elements are templates over the view's message type M:
//   ostrel::section_panel<Msg>("EXCITE", std::nullopt, std::move(column)).width(ui::Length::fixed(300))
// The card builders return the outer container itself, so the caller can still set its width and
// height; every other builder returns a finished element.
#include <optional>
#include <string>
#include <string_view>

#include "dravik/src/params/mod_types.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/space.hpp"
#include "ui/widgets/text.hpp"

namespace ostrel {

inline constexpr float kCardHeaderHeight = 23.0f;
inline constexpr float kCardHeaderSidePadding = 10.0f;
inline constexpr float kMonoLabelSize = 10.5f;
inline constexpr float kCaptionSize = 11.0f;

// --- Texts (passive: they fit a view of any message type) -----------------------------------------

// "Geist Mono" Medium 10.5 in TEXT.
ui::Text mono_label(std::string text);
// The source's two-letter tag ("E1" … "PL") in "Geist Mono" Medium 10.5 in the given colour.
ui::Text source_badge_label(dravik::ModSource source, ui::Color colour);
// The default face at 11 in TEXT_FAINT.
ui::Text section_caption(std::string_view text);
ui::Text owned_caption_text(std::string text);
// The small label before a rule: "Geist Mono" Medium 10.5 in TEXT_FAINT, on one line.
ui::Text rule_label(std::string text);

// --- Rules, separators and dots -----------------------------------------------------------------------

// A horizontal 1-pixel line across the available width.
template <class M>
ui::Element<M> hairline_rule(ui::Color colour) {
  return ui::Container<M>(ui::Space(ui::Length::fill(), ui::Length::fixed(1)))
      .width(ui::Length::fill())
      .height(ui::Length::fixed(1))
      .style([colour] { return solid_fill_style(colour); });
}

// A vertical 1-pixel line in LINE over the available height.
template <class M>
ui::Element<M> separator_element() {
  return ui::Container<M>(ui::Space(ui::Length::fixed(1), ui::Length::fill()))
      .width(ui::Length::fixed(1))
      .height(ui::Length::fill())
      .style([] { return solid_fill_style(LINE); });
}

// A horizontal 1-pixel line in LINE across the full width, in a row of its own.
template <class M>
ui::Element<M> full_width_separator() {
  return ui::Row<M>().push(ui::Container<M>(ui::Space(ui::Length::fill_portion(1), ui::Length::fixed(1)))
                               .width(ui::Length::fill_portion(1))
                               .height(ui::Length::fixed(1))
                               .style([] { return solid_fill_style(LINE); }));
}

// An 8 × 8 dot (radius 4) in the colour.
template <class M>
ui::Element<M> square_swatch(ui::Color colour) {
  return ui::Container<M>(ui::Space(ui::Length::fixed(8), ui::Length::fixed(8)))
      .width(ui::Length::fixed(8))
      .height(ui::Length::fixed(8))
      .style([colour] { return square_swatch_style(colour); });
}

// --- Labels with a rule ----------------------------------------------------------------------------

// The label, then a LINE rule filling the rest of the width level with the label's middle: the
// row always spans the width it is given, and a long label shortens the rule.
template <class M>
ui::Element<M> label_rule_row(std::string text) {
  return ui::Row<M>()
      .spacing(ui_px_8())
      .align(ui::Alignment::Center)
      .push(rule_label(std::move(text)))
      .push(hairline_rule<M>(LINE));
}

// label_rule_row(text) above the element.
template <class M>
ui::Element<M> labelled_cell(std::string text, ui::Element<M> element) {
  return ui::Column<M>().spacing(ui_px_8()).push(label_rule_row<M>(std::move(text))).push(std::move(element));
}
template <class M>
ui::Element<M> palette_group(std::string text, ui::Element<M> element) {
  return labelled_cell<M>(std::move(text), std::move(element));
}
template <class M>
ui::Element<M> short_title_header(std::string text, ui::Element<M> row) {
  return labelled_cell<M>(std::move(text), std::move(row));
}

// label_rule_row(title) filling the width, the subtitle caption at the right end.
template <class M>
ui::Element<M> title_with_subtitle(std::string title, std::string_view subtitle) {
  return ui::Row<M>()
      .spacing(ui_px_8())
      .align(ui::Alignment::Center)
      .push(ui::Container<M>(label_rule_row<M>(std::move(title))).width(ui::Length::fill()))
      .push(section_caption(subtitle));
}

// The name (default face 11, TEXT_FAINT) above the element.
template <class M>
ui::Element<M> labelled_selector(std::string name, ui::Element<M> element) {
  return ui::Column<M>()
      .spacing(ui_px_4())
      .push(ui::text(std::move(name)).size(kCaptionSize).line_height(1.3f).color(TEXT_FAINT))
      .push(std::move(element));
}

// --- Cards ---------------------------------------------------------------------------------------------

// The 23-pixel strip in ROW_FILL (10 at the sides, the element centred vertically) over a
// RULE_DARK rule.
template <class M>
ui::Element<M> card_header_strip(ui::Element<M> element) {
  return ui::Column<M>()
      .push(ui::Container<M>(std::move(element))
                .width(ui::Length::fill())
                .height(ui::Length::fixed(kCardHeaderHeight))
                .padding(ui::Padding(0, kCardHeaderSidePadding, 0, kCardHeaderSidePadding))
                .align_y(ui::Alignment::Center)
                .style(card_header_style))
      .push(hairline_rule<M>(RULE_DARK));
}

// The content inset by ui_px_8 on every side, under the header strip when a header is given, in
// card_style. Returns the card's outer container, sized by its content until the caller says.
template <class M>
ui::Container<M> card_element(std::optional<ui::Element<M>> header, ui::Element<M> content) {
  ui::Element<M> body = ui::Container<M>(std::move(content)).padding(ui::Padding(ui_px_8()));
  if (header) body = ui::Column<M>().push(card_header_strip<M>(std::move(*header))).push(std::move(body));
  return ui::Container<M>(std::move(body)).style(card_style);
}
// The same card under the names its callers know it by.
template <class M>
ui::Container<M> tile_with_header(std::optional<ui::Element<M>> header, ui::Element<M> content) {
  return card_element<M>(std::move(header), std::move(content));
}
template <class M>
ui::Container<M> header_tile_element(std::optional<ui::Element<M>> header, ui::Element<M> body) {
  return card_element<M>(std::move(header), std::move(body));
}
template <class M>
ui::Container<M> modes_plot_element(std::optional<ui::Element<M>> header, ui::Element<M> plot) {
  return card_element<M>(std::move(header), std::move(plot));
}

// A card whose header strip holds the title (mono_label) at the left and the header element at the
// right end; with neither it is a plain padded card.
template <class M>
ui::Container<M> titled_card(std::optional<std::string> title, std::optional<ui::Element<M>> header,
                             ui::Element<M> content) {
  std::optional<ui::Element<M>> strip;
  if (title || header) {
    ui::Row<M> row;
    row.spacing(ui_px_6()).align(ui::Alignment::Center);
    if (title) row.push(mono_label(std::move(*title)));
    row.push(ui::Space(ui::Length::fill(), ui::Length::shrink()));
    if (header) row.push(std::move(*header));
    strip = std::move(row);
  }
  return card_element<M>(std::move(strip), std::move(content));
}
template <class M>
ui::Container<M> section_with_header(std::optional<std::string> title, std::optional<ui::Element<M>> header,
                                     ui::Element<M> row) {
  return titled_card<M>(std::move(title), std::move(header), std::move(row));
}
template <class M>
ui::Container<M> section_panel(std::optional<std::string> title, std::optional<ui::Element<M>> header,
                               ui::Element<M> column) {
  return titled_card<M>(std::move(title), std::move(header), std::move(column));
}
template <class M>
ui::Container<M> browser_section(std::optional<std::string> title, std::optional<ui::Element<M>> header,
                                 ui::Element<M> content) {
  return titled_card<M>(std::move(title), std::move(header), std::move(content));
}

}  // namespace ostrel
