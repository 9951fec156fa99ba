// The section, card and tile builders: paddings that follow the UI scale and the parts that do
// not (the 23-pixel header strip with 10 at its sides, the 1-pixel rules, the 8-pixel dot, the
// text sizes), where the title and the header element sit, the separators' directions, the
// label rule that always spans its width, the source badges; and galleries of every builder at
// scales 1 and 1.75.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dravik/src/params/mod_types.hpp"
#include "ostrel/src/builders.hpp"
#include "ostrel/src/palette.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace {

using editor_support::Rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ui::Length;
using M = int;
using namespace ostrel;

// At each of these scales the 8- and 4-pixel paddings come to whole numbers: 8, 10 and 14, and 4,
// 5 and 7.
constexpr float kScales[] = {1.0f, 1.25f, 1.75f};

// A fixed box named for the test: content of a card, a header element.
ui::Element<M> box(const char* name, float w, float h) {
  // An empty space draws nothing, but it takes part in the layout, and the name lets a test ask
  // for its bounds.
  return ui::test_id<M>(name, ui::Element<M>(ui::Space(Length::fixed(w), Length::fixed(h))));
}

// The device scale stays 1 and only the UI scale varies, so a change in the measured bounds comes
// from the builders and not from zooming.
ViewOptions at_scale(float scale, ui::Size size = {400, 300}) { return ViewOptions{size, 1.0f, scale}; }

ui::Element<M> at_corner(ui::Element<M> e) {
  // The padding of 10 on both sides leaves 380 of the 400 px to the element, which is the width a
  // filling card must report. It also moves the card away from the origin, so the tests have to
  // measure relative to it.
  return ui::Container<M>(std::move(e)).padding(ui::Padding(10)).width(Length::fixed(400));
}

TEST(Builders, CardBodyPaddingFollowsTheScaleTheStripDoesNot) {
  for (float scale : kScales) {
    const float p = std::round(8 * scale);
    SCOPED_TRACE(scale);
    {  // no header: the content inset by p on every side
      // Without a header nothing in the card asks for more room, so it shrinks to its content: at
      // scale 1.75 that is 100 + 28 by 40 + 28.
      ViewHarness<M> h([] { return at_corner(ui::test_id<M>("card", card_element<M>(std::nullopt, box("content", 100, 40)))); },
                       at_scale(scale));
      const ui::Rect card = h.bounds("card"), content = h.bounds("content");
      EXPECT_EQ(content.x - card.x, p);
      EXPECT_EQ(content.y - card.y, p);
      EXPECT_EQ(card.width, 100 + 2 * p);
      EXPECT_EQ(card.height, 40 + 2 * p);
    }
    {  // a header: the 23-pixel strip with 10 at the sides, the 1-pixel rule, then the body
      // With a header the card grows by a fixed 24 px, whatever the scale: at 1.75 the height is
      // 23 + 1 + 40 + 28 = 92. Only the body's padding follows the scale.
      ViewHarness<M> h(
          [] { return at_corner(ui::test_id<M>("card", card_element<M>(box("hdr", 30, 9), box("content", 100, 40)))); },
          at_scale(scale));
      const ui::Rect card = h.bounds("card"), hdr = h.bounds("hdr"), content = h.bounds("content");
      EXPECT_EQ(hdr.x - card.x, 10);
      // The 9-pixel box leaves 14 px of the strip, 7 above it and 7 below.
      EXPECT_EQ(hdr.y - card.y, (23 - 9) / 2.0f) << "the element centred in the strip";
      EXPECT_EQ(content.x - card.x, p);
      EXPECT_EQ(content.y - card.y, 23 + 1 + p);
      EXPECT_EQ(card.height, 23 + 1 + 40 + 2 * p);
      EXPECT_EQ(card.width, 380) << "the strip fills the width it is given";
    }
  }
}

TEST(Builders, TitledCardPlacesTitleLeftAndHeaderRight) {
  struct Case {
    const char* name;
    std::optional<std::string> title;
    bool header;
    bool strip;
  };
  // All four combinations of title and header element. Either one alone is enough to bring the
  // strip and its rule; only the card with neither goes without.
  const std::vector<Case> cases = {
      {"neither: a plain padded card, no strip, no rule", std::nullopt, false, false},
      {"a header element only: at the right end of the strip", std::nullopt, true, true},
      {"a title only", "LOOP", false, true},
      {"both", "CHAIN", true, true},
  };
  for (float scale : {1.0f, 1.75f}) {
    const float p = std::round(8 * scale);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
      ViewHarness<M> h(
          [&c] {
            // The element is moved into the card, so it is made inside the view function: each run
            // of the view then has a fresh one to give away.
            std::optional<ui::Element<M>> hdr;
            if (c.header) hdr = box("hdr", 30, 9);
            return at_corner(ui::test_id<M>("card", titled_card<M>(c.title, std::move(hdr), box("content", 100, 40))));
          },
          at_scale(scale));
      const ui::Rect card = h.bounds("card"), content = h.bounds("content");
      // 24 is the strip of 23 plus the rule of 1. The offset is the same for a title, a header
      // element or both.
      EXPECT_EQ(content.y - card.y, (c.strip ? 24 : 0) + p);
      EXPECT_EQ(content.x - card.x, p);
      if (c.header) {
        const ui::Rect hdr = h.bounds("hdr");
        // Measured from the card's right edge, so it also shows that a header element without a
        // title is not pulled to the left.
        EXPECT_EQ(card.x + card.width - (hdr.x + hdr.width), 10);
        EXPECT_EQ(hdr.y - card.y, 7);
      }
    }
  }
}

TEST(Builders, TheCallerSetsTheCardsSize) {
  ViewHarness<M> h(
      [] {
        // The builder returns something that still accepts a width. The 330 is taken as it stands:
        // it is neither multiplied by the scale of 1.75 nor stretched to the 380 px available.
        return at_corner(ui::test_id<M>(
            "card", section_panel<M>("EXCITE", std::nullopt, box("content", 100, 40)).width(Length::fixed(330))));
      },
      at_scale(1.75f));
  EXPECT_EQ(h.bounds("card").width, 330);
}

// Texts keep their sizes at every scale: 10.5 and 11 with line height 1.3.
TEST(Builders, TextSizesDoNotFollowTheScale) {
  // Empty until the first scale has been measured, then holding the heights of the scale before.
  std::optional<float> mono_height, caption_height;
  for (float scale : kScales) {
    ViewHarness<M> h(
        [] {
          // The badge is paired with the mono label and the owned caption with the section
          // caption, so each pair can be compared within one layout.
          return ui::Element<M>(ui::Column<M>()
                                    .push(ui::test_id<M>("mono", ui::Element<M>(mono_label("MODES"))))
                                    .push(ui::test_id<M>("badge", ui::Element<M>(source_badge_label(
                                                                      dravik::ModSource::Env1, ACCENT))))
                                    .push(ui::test_id<M>("caption", ui::Element<M>(section_caption("what rings"))))
                                    .push(ui::test_id<M>("owned", ui::Element<M>(owned_caption_text("first 3 s")))));
        },
        at_scale(scale));
    const float mono = h.bounds("mono").height, caption = h.bounds("caption").height;
    // 10.5 × 1.3 is 13.65 and 11 × 1.3 is 14.3. Half a pixel of tolerance leaves room for rounding
    // in the text layout, while a text that followed the scale to 1.25 would be more than 3 px
    // taller.
    EXPECT_NEAR(mono, 10.5f * 1.3f, 0.5f) << scale;
    EXPECT_NEAR(caption, 11.0f * 1.3f, 0.5f) << scale;
    EXPECT_EQ(h.bounds("badge").height, mono) << scale;
    EXPECT_EQ(h.bounds("owned").height, caption) << scale;
    // In the first round value_or returns the measured height itself and the check passes
    // trivially; later rounds must match the previous scale exactly.
    EXPECT_EQ(mono, mono_height.value_or(mono)) << scale;
    EXPECT_EQ(caption, caption_height.value_or(caption)) << scale;
    mono_height = mono;
    caption_height = caption;
  }
}

TEST(Builders, SeparatorsDirectionsAndTheDot) {
  for (float scale : {1.0f, 1.75f}) {
    ViewHarness<M> h(
        [] {
          // The row's fixed height gives the vertical separator something to fill. The separator
          // has no length of its own, only a thickness of 1.
          ui::Row<M> tall;
          tall.height(Length::fixed(50));
          tall.push(ui::test_id<M>("vertical", separator_element<M>()));
          tall.push(ui::test_id<M>("dot", square_swatch<M>(ACCENT)));
          return ui::Element<M>(ui::Column<M>()
                                    .width(Length::fixed(200))
                                    .push(std::move(tall))
                                    .push(ui::test_id<M>("hairline", hairline_rule<M>(LINE)))
                                    .push(ui::test_id<M>("full", full_width_separator<M>())));
        },
        at_scale(scale));
    // The rectangles are exact and the same at both scales. They also follow from one another: the
    // dot starts at x = 1, right after the separator, and the second horizontal rule at y = 51,
    // right below the first.
    EXPECT_EQ(h.bounds("vertical"), (ui::Rect{0, 0, 1, 50}));
    EXPECT_EQ(h.bounds("dot"), (ui::Rect{1, 0, 8, 8}));
    EXPECT_EQ(h.bounds("hairline"), (ui::Rect{0, 50, 200, 1}));
    EXPECT_EQ(h.bounds("full"), (ui::Rect{0, 51, 200, 1}));
  }
}

// How much of a colour the column x holds between y0 and y1, in rows of that colour over black:
// a 1-pixel rule shows 1 wherever it falls between device pixels (device scale 1).
float rows_of(ViewHarness<M>& h, float x, float y0, float y1, ui::Color c) {
  // Only the green channel is read, so the colour needs some green and the background has to be
  // black. A rule lying half on each of two pixel rows adds two halves and still counts as 1. The
  // row at y1 is not included, so neighbouring ranges do not count a row twice.
  float sum = 0;
  for (float y = y0; y < y1; y += 1) sum += h.pixel_at({x, y}).g;
  return sum / (c.g * 255.0f);
}

// The label's rule fills what the label leaves: the row spans its width whatever the label's
// length, the rule level with the label's middle.
TEST(Builders, LabelRuleRowSpansItsWidth) {
  // A short and a long label: the rule has to give up width to the long one and still reach the
  // right end.
  for (const char* label : {"OUT", "A MUCH LONGER SECTION TITLE"}) {
    // The black background is what rows_of relies on; any other colour would be counted as part of
    // the rule.
    ViewHarness<M> h(
        [label] {
          return ui::Element<M>(
              ui::Column<M>().width(Length::fixed(240)).push(ui::test_id<M>("row", label_rule_row<M>(label))));
        },
        ViewOptions{{300, 40}, 1.0f, 1.0f, ui::Color::kBlack});
    const ui::Rect row = h.bounds("row");
    EXPECT_EQ(row.width, 240) << label;
    // The bounds come from the layout alone, but the pixel checks below need a drawn picture.
    h.render();
    const float middle = row.y + row.height / 2;
    // The column sampled is 2 px from the right end of the 240-pixel row. The 4-pixel band around
    // the middle must hold one full row of the rule, and the two checks after it find nothing
    // above or below the band.
    EXPECT_NEAR(rows_of(h, row.x + 238, middle - 2, middle + 2, LINE), 1.0f, 0.1f) << label << ": the rule reaches the end";
    EXPECT_EQ(rows_of(h, row.x + 238, row.y, middle - 2, LINE), 0.0f) << label;
    EXPECT_EQ(rows_of(h, row.x + 238, middle + 2, row.y + row.height, LINE), 0.0f) << label;
  }
}

TEST(Builders, LabelledElementsAndTheirGaps) {
  for (float scale : kScales) {
    // The gaps expected at the three scales are 8, 10 and 14 below a cell's label, and 4, 5 and 7
    // below a selector's.
    const float p8 = std::round(8 * scale), p4 = std::round(4 * scale);
    ViewHarness<M> h(
        [] {
          return ui::Element<M>(
              ui::Column<M>()
                  .width(Length::fixed(300))
                  .push(ui::test_id<M>("cell", labelled_cell<M>("DECAY", box("cell_content", 50, 20))))
                  .push(ui::test_id<M>("selector", labelled_selector<M>("Shape", box("selector_content", 50, 20))))
                  .push(ui::test_id<M>("mono", ui::Element<M>(mono_label("X"))))
                  .push(ui::test_id<M>("caption", ui::Element<M>(section_caption("x")))));
        },
        at_scale(scale));
    // The label heights are taken from a lone label and a lone caption in the same layout, so the
    // gap checks do not depend on how the font's line height is rounded.
    const float mono = h.bounds("mono").height, caption = h.bounds("caption").height;
    EXPECT_FLOAT_EQ(h.bounds("cell_content").y - h.bounds("cell").y, mono + p8) << scale;
    // The content is only 50 px wide, so the width of 300 can only come from the label's row.
    EXPECT_EQ(h.bounds("cell").width, 300) << scale << ": the label's rule fills the width";
    EXPECT_FLOAT_EQ(h.bounds("selector_content").y - h.bounds("selector").y, caption + p4) << scale;
  }
}

TEST(Builders, SourceBadges) {
  // The position in this list is the source's number, so the order matters. The loop runs to
  // kModSourceCount and indexes without a bounds check: a new source needs its tag added here as
  // well.
  const std::vector<std::string> tags = {"E1", "E2", "L1", "L2", "VL", "KT", "MW", "PB", "AT", "RN", "BR", "PD", "PL"};
  for (uint8_t s = 0; s < dravik::kModSourceCount; ++s) EXPECT_EQ(dravik::mod_source_code(s), tags[s]);
  // 13 is the first number past the listed sources, and the answer there is an empty text instead
  // of a failure.
  EXPECT_EQ(dravik::mod_source_code(13), "");
}

// --- Galleries ----------------------------------------------------------------------------------------

ui::Element<M> caption_row(std::initializer_list<const char*> texts) {
  ui::Row<M> row;
  // The spacing functions take no scale. The galleries are therefore handed to the harness as
  // functions and not as finished elements, so that they are built under its UI scale.
  row.spacing(ui_px_8());
  for (const char* t : texts) row.push(section_caption(t));
  return row;
}

// Shows a card with each kind of top: a title only, a free header element, a header element in a
// titled card without a title, nothing at all, and title and header together.
ui::Element<M> cards_gallery() {
  ui::Column<M> col;
  col.spacing(ui_px_8()).padding(ui::Padding(ui_px_8()));
  col.push(section_panel<M>("EXCITE", std::nullopt,
                            ui::Element<M>(ui::Column<M>()
                                               .spacing(ui_px_8())
                                               .push(labelled_cell<M>("DECAY", caption_row({"1.2 s", "soft"})))
                                               .push(labelled_selector<M>("Shape", caption_row({"String", "Bar"})))))
               .width(Length::fixed(280)));
  col.push(card_element<M>(mono_label("MODES"), owned_caption_text("how each mode rises and fades"))
               .width(Length::fixed(280)));
  col.push(titled_card<M>(std::nullopt, ui::Element<M>(section_caption("header only")), caption_row({"content"}))
               .width(Length::fixed(280)));
  // The one card without a set width: it shrinks to its content, as a card without a strip has
  // nothing that fills.
  col.push(titled_card<M>(std::nullopt, std::nullopt, caption_row({"a plain padded card"})));
  col.push(
      titled_card<M>("CHAIN",
                     ui::Element<M>(ui::Row<M>()
                                        .spacing(ui_px_4())
                                        .align(ui::Alignment::Center)
                                        .push(square_swatch<M>(DISPLAY_CYAN))
                                        .push(source_badge_label(dravik::ModSource::Lfo1, DISPLAY_CYAN))),
                     caption_row({"title and header"}))
          .width(Length::fixed(280)));
  return col;
}

ui::Element<M> labels_gallery() {
  ui::Row<M> badges;
  badges.spacing(ui_px_6()).align(ui::Alignment::Center);
  // Four colours go round the sources by s % 4, so neighbouring badges always differ in colour.
  const ui::Color colours[] = {ACCENT, DISPLAY_BLUE, DISPLAY_CYAN, TEXT_DIM};
  for (uint8_t s = 0; s < dravik::kModSourceCount; ++s)
    badges.push(source_badge_label(static_cast<dravik::ModSource>(s), colours[s % 4]));
  ui::Row<M> separated;
  // The fixed height gives the vertical separator between the two captions its length.
  separated.spacing(ui_px_8()).height(Length::fixed(24)).align(ui::Alignment::Center);
  separated.push(section_caption("box it radiates through"))
      .push(separator_element<M>())
      .push(section_caption("output back into the exciter"));
  // The fixed width gives the rules and full-width separators an end to reach, so the picture
  // shows whether they span the gallery.
  return ui::Column<M>()
      .spacing(ui_px_8())
      .padding(ui::Padding(ui_px_8()))
      .width(Length::fixed(340))
      .push(title_with_subtitle<M>("STRIKE & PICKUP", "where it is hit and heard"))
      .push(label_rule_row<M>("OUT"))
      .push(short_title_header<M>("OUT", caption_row({"Gain", "Pan"})))
      .push(palette_group<M>("PLAY", caption_row({"Velocity", "Key track"})))
      .push(std::move(separated))
      .push(full_width_separator<M>())
      .push(ui::Row<M>()
                .spacing(ui_px_6())
                .align(ui::Alignment::Center)
                .push(square_swatch<M>(ACCENT))
                .push(mono_label("ROUTING"))
                .push(square_swatch<M>(DISPLAY_BLUE)))
      .push(std::move(badges));
}

TEST(BuildersSheet, Galleries) {
  struct Scale {
    float value;
    const char* suffix;
    float cards_height, labels_height;  // the paddings grow with the scale, the windows with them
  };
  // The window heights grow by less than 1.75 times, 360 to 470 and 236 to 320, because only the
  // paddings follow the UI scale while texts, strips and rules keep their sizes.
  for (const Scale& s : {Scale{1.0f, "1", 360, 236}, Scale{1.75f, "1.75", 470, 320}}) {
    // The UI scale drives the paddings; the device scale shows the texts as a zoomed window would.
    ViewHarness<M> cards(cards_gallery, ViewOptions{{300, s.cards_height}, s.value, s.value, SURFACE_HOVER});
    // The suffix is written out by hand because std::to_string would turn 1.75 into 1.750000, and
    // the name has to match the stored reference picture.
    EXPECT_TRUE(cards.matches_reference(TOLVAR_REFERENCES, std::string("builders_cards_") + s.suffix));
    ViewHarness<M> labels(labels_gallery, ViewOptions{{360, s.labels_height}, s.value, s.value, SURFACE});
    EXPECT_TRUE(labels.matches_reference(TOLVAR_REFERENCES, std::string("builders_labels_") + s.suffix));
  }
}

}  // namespace
