// The root view, header and page area as numbers, through the whole application in an offscreen
// window at 1100 × 700 (UI scale 1) and 1925 × 1225 (UI scale 1.75).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "ostrel/src/ui_scale.hpp"
#include "src/editor/header.hpp"
#include "src/editor/page_area.hpp"
#include "src/editor/root_view.hpp"
#include "tests/src/editor/editor_window_fixture.hpp"

using namespace tolvar;
using editor_test::EditorWindow;

namespace {

// The two window sizes the tests run at. Only width and height are handed to the window; ui_scale
// is the scale the application is expected to work out from them, and the tests use it just to
// pick the expected numbers. 1925 / 1100 and 1225 / 700 are both 1.75, so the large window has the
// proportions of the small one.
struct Size {
  float width, height, ui_scale;
};
constexpr Size kSmall{1100, 700, 1.0f};
constexpr Size kLarge{1925, 1225, 1.75f};

// The result, for example "1100x700", labels failures and is also the tail of the reference image
// names in WholeWindowReferences, so a change of format changes which images are looked up.
std::string name_of(const Size& s) { return std::to_string(int(s.width)) + "x" + std::to_string(int(s.height)); }

// Reports a missing element and goes on with an empty rectangle. A fatal ASSERT cannot be used
// here because it needs a function returning void, and value_or keeps an empty optional from being
// dereferenced.
ui::Rect must(const std::optional<ui::Rect>& r, const std::string& what) {
  EXPECT_TRUE(r.has_value()) << what << " is not in the view";
  return r.value_or(ui::Rect{});
}

}  // namespace

TEST(RootView, HeaderKeepsItsFixedWidthsAndScalesOnlyItsGaps) {
  // A new window per size, so nothing carries over from one scale to the next.
  for (const Size& s : {kSmall, kLarge}) {
    SCOPED_TRACE(name_of(s));
    EditorWindow w({s.width, s.height});
    const ui::Rect header = must(w.bounds("header"), "header");
    EXPECT_EQ(header.x, 3.0f);
    EXPECT_EQ(header.y, 0.0f);
    EXPECT_EQ(header.width, s.width - 6.0f);
    EXPECT_EQ(header.height, 52.0f);
    // Expected distances are written out for each scale rather than multiplied, since the side
    // inset does not grow by exactly 1.75: 13 × 1.75 would be 22.75, not 25. The gap does: 12 ×
    // 1.75 = 21.
    const float side = s.ui_scale == 1.0f ? 13.0f : 25.0f;
    const float gap = s.ui_scale == 1.0f ? 12.0f : 21.0f;
    const ui::Rect title = must(w.bounds("header_title_block"), "title block");
    const ui::Rect bar = must(w.bounds("header_preset_bar"), "preset bar");
    const ui::Rect tabs = must(w.bounds("header_tabs"), "tab well");
    const ui::Rect scope = must(w.bounds("header_scope"), "scope");
    const ui::Rect zoom = must(w.bounds("header_zoom"), "zoom");
    EXPECT_EQ(title.x - header.x, side);
    // The right end mirrors the left: the zoom field ends as far from the header's edge as the
    // title block starts from the other one. In the small window the header spans 3 to 1097, so
    // the title starts at 16 and the zoom field ends at 1084.
    EXPECT_EQ(header.x + header.width - (zoom.x + zoom.width), side);
    EXPECT_EQ(title.width, 200.0f);
    EXPECT_EQ(bar.width, 300.0f);
    EXPECT_EQ(bar.x - (title.x + title.width), gap);
    EXPECT_EQ(tabs.width, 260.0f);
    // Tabs, scope and zoom are chained from the right end, title and preset bar from the left. The
    // space between the preset bar and the tab well is not checked, as that is where the spare
    // width goes.
    EXPECT_EQ(scope.x - (tabs.x + tabs.width), gap);
    EXPECT_EQ(zoom.x - (scope.x + scope.width), gap);
    EXPECT_EQ(scope.width, 112.0f);
    EXPECT_EQ(scope.height, 32.0f);
    // Everything is centred in the 52-pixel row.
    for (const ui::Rect& r : {title, bar, tabs, scope, zoom}) EXPECT_FLOAT_EQ(r.y + r.height / 2, 26.0f);
    // Four tabs fill the 260-pixel well at both scales: 2 of padding, four times 62.5, three gaps
    // of 2 and 2 of padding. Tab 3 starts at 2 + 3 × 64.5 = 195.5 and ends at 258.
    for (std::size_t i = 0; i < 4; ++i) {
      const ui::Rect tab = must(w.bounds("header_tab_" + std::to_string(i)), "tab");
      EXPECT_FLOAT_EQ(tab.width, 62.5f) << i;
      EXPECT_EQ(tab.height, 24.0f) << i;
      EXPECT_FLOAT_EQ(tab.x, tabs.x + 2.0f + i * (62.5f + 2.0f)) << i;
    }
  }
}

// From the top: header 52, gap 3, page column, gap 3, footer (22 and its paddings), gap 3,
// keyboard 56, padding 3.
TEST(RootView, VerticalBudgetOfTheMainPage) {
  for (const Size& s : {kSmall, kLarge}) {
    SCOPED_TRACE(name_of(s));
    EditorWindow w({s.width, s.height});
    // The footer's paddings are the only part of the vertical budget that grows with the scale;
    // the bars and the 3-pixel gaps stay the same.
    const float pad_v = s.ui_scale == 1.0f ? 4.0f : 7.0f;
    const float pad_h = s.ui_scale == 1.0f ? 8.0f : 14.0f;
    const float footer_height = 22.0f + 2 * pad_v;
    // What the fixed parts leave goes to the page. At 700 high the footer takes 30 and the page
    // gets 550; at 1225 the footer takes 36 and the page gets 1069.
    const float page_height = s.height - 3 - 52 - 3 - 3 - footer_height - 3 - 56;
    const ui::Rect column = must(w.bounds("page_column"), "page column");
    const ui::Rect page = must(w.bounds("page"), "page");
    const ui::Rect footer = must(w.bounds("footer"), "footer");
    const ui::Rect row = must(w.bounds("footer_row"), "footer row");
    const ui::Rect keys = must(w.bounds("keyboard_strip"), "keyboard");
    EXPECT_FALSE(w.bounds("top_card")) << "no top card on the Main page";
    EXPECT_EQ(column.y, 55.0f);
    EXPECT_EQ(column.height, page_height);
    // Without a top card the page fills its column exactly, so both have the same top and height.
    EXPECT_EQ(page.y, 55.0f);
    EXPECT_EQ(page.height, page_height);
    EXPECT_EQ(column.x, 3.0f);
    EXPECT_EQ(column.width, s.width - 6);
    EXPECT_EQ(footer.y, 55.0f + page_height + 3);
    EXPECT_EQ(footer.height, footer_height);
    EXPECT_EQ(footer.width, s.width - 6);
    EXPECT_EQ(row.y - footer.y, pad_v);
    EXPECT_EQ(row.x - footer.x, pad_h);
    EXPECT_EQ(row.height, 22.0f);
    EXPECT_EQ(keys.y, footer.y + footer_height + 3);
    EXPECT_EQ(keys.height, 56.0f);
    // Closes the sum from the other end. In the small window the footer starts at 608, the
    // keyboard at 641, and it ends at 697, which leaves the bottom padding of 3.
    EXPECT_EQ(keys.y + keys.height, s.height - 3);
    EXPECT_EQ(keys.width, s.width - 6);
  }
}

TEST(RootView, TopCardOnEveryPageButMain) {
  struct Case {
    std::size_t page;
    bool top_card;
    int active_tab;  // -1: none
  };
  for (const Size& s : {kSmall, kLarge}) {
    EditorWindow w({s.width, s.height});
    // The pages are visited one after another in the same window, so this also covers the card
    // appearing when page 0 is left. Page 7 stands for a page that has no tab of its own.
    for (const Case& c : {Case{0, false, 0}, Case{1, true, 1}, Case{2, true, 2}, Case{3, true, 3}, Case{7, true, -1}}) {
      SCOPED_TRACE(name_of(s) + " page " + std::to_string(c.page));
      w.send(GuiMessage::SelectPage{c.page});
      const auto card = w.bounds("top_card");
      // Fatal on a mismatch, because the checks below dereference the card.
      ASSERT_EQ(card.has_value(), c.top_card);
      if (!c.top_card) continue;
      EXPECT_EQ(card->y, 55.0f);
      EXPECT_EQ(card->height, 150.0f);
      EXPECT_EQ(card->width, s.width - 6);
      const ui::Rect page = must(w.bounds("page"), "page");
      // The card and one gap push the page down from 55 to 208.
      EXPECT_EQ(page.y, 55.0f + 150 + 3);
      const ui::Rect out = must(w.bounds("top_card_out"), "Out block");
      const ui::Rect plot = must(w.bounds("top_card_plot"), "modes plot");
      EXPECT_EQ(out.width, 280.0f);
      // The plot ends one scaled gap before the Out block, whose own width stays 280 at both
      // scales.
      EXPECT_EQ(out.x - (plot.x + plot.width), s.ui_scale == 1.0f ? 12.0f : 21.0f);
      // The Out knobs in one row, left to right.
      float x = out.x;
      // Each knob has to start where the one before it ends, so the list must be in display order.
      // Four knobs of 56 take 224 of the block's 280 pixels.
      for (const char* k : {"out_pickup", "out_pickup_mix", "out_spread", "out_gain"}) {
        const ui::Rect r = must(w.bounds(k), k);
        EXPECT_EQ(r.x, x) << k;
        EXPECT_EQ(r.width, 56.0f) << k;
        x += r.width;
      }
    }
  }
}

TEST(RootView, TabsChangeThePageAndPressingTheActiveTabSendsItAgain) {
  EditorWindow w;
  // The second 0 presses the tab that is already active; the page must stay 0 and still show no
  // top card.
  for (std::size_t i : {1u, 2u, 3u, 0u, 0u}) {
    // The bounds are read again on each round, since the view may have been laid out anew after
    // the previous click.
    const ui::Rect tab = must(w.bounds("header_tab_" + std::to_string(i)), "tab");
    w.window->click({tab.x + tab.width / 2, tab.y + tab.height / 2});
    EXPECT_EQ(w.gui().page, i);
    EXPECT_EQ(w.bounds("top_card").has_value(), i != 0) << i;
  }
}

TEST(RootView, BrowserReplacesPageTopCardAndFooter) {
  for (const Size& s : {kSmall, kLarge}) {
    SCOPED_TRACE(name_of(s));
    EditorWindow w({s.width, s.height});
    // Page 1 has a top card, so its absence below is due to the browser and not to the page.
    w.send(GuiMessage::SelectPage{1});
    w.gui().editor.browser.open = true;
    // The flag is written straight into the state, not sent as a message, so the view has to be
    // rebuilt before its bounds are read.
    w.rebuild();
    for (const char* gone : {"page", "top_card", "footer", "page_column"}) EXPECT_FALSE(w.bounds(gone)) << gone;
    const ui::Rect browser = must(w.bounds("browser"), "browser");
    const ui::Rect keys = must(w.bounds("keyboard_strip"), "keyboard");
    EXPECT_TRUE(w.bounds("header"));
    EXPECT_EQ(browser.y, 55.0f);
    // The browser takes the whole space from the header to the keyboard. In the small window it
    // runs from 55 to 638, which is 583 pixels: the 550 of the page, a gap of 3 and the footer's
    // 30.
    EXPECT_EQ(browser.y + browser.height + 3, keys.y);
    EXPECT_EQ(keys.height, 56.0f);
    EXPECT_EQ(browser.width, s.width - 6);

    w.gui().editor.browser.open = false;
    w.rebuild();
    // The page was not changed by opening the browser, so closing it brings back page 1 with its
    // top card.
    for (const char* back : {"page", "top_card", "footer"}) EXPECT_TRUE(w.bounds(back)) << back;
    EXPECT_FALSE(w.bounds("browser"));
  }
}

TEST(RootView, WindowBackgroundShowsInTheGaps) {
  for (const Size& s : {kSmall, kLarge}) {
    SCOPED_TRACE(name_of(s));
    EditorWindow w({s.width, s.height});
    const ui::Rect footer = must(w.bounds("footer"), "footer");
    // The left padding and the gap above the footer.
    for (const ui::Point p : {ui::Point{1, s.height / 2}, ui::Point{s.width / 2, footer.y - 1.5f},
                              ui::Point{s.width - 1.5f, s.height - 1.5f}})
      EXPECT_EQ(w.pixel_at(p), editor_support::rgba8(0x08 / 255.0f, 0x09 / 255.0f, 0x0A / 255.0f))
          << p.x << ", " << p.y;
  }
}

TEST(RootView, StatusShowsOnlyBeforeItsExpiry) {
  EditorWindow w;
  // Read once, so every expiry below is relative to the same instant. The case with one nanosecond
  // left depends on the view's clock not moving on before the rebuild.
  const ui::Instant now = w.window->now();
  struct Case {
    ui::Duration left;
    bool shown;
  };
  // The expiry itself is already too late: a status with zero time left is not shown, one with a
  // nanosecond left is.
  for (const Case& c : {Case{std::chrono::seconds(4), true}, Case{std::chrono::nanoseconds(1), true},
                        Case{ui::Duration::zero(), false}, Case{-std::chrono::seconds(1), false}}) {
    SCOPED_TRACE(c.left.count());
    w.gui().modulation.status = ostrel::StatusLine{"All 8 slots are in use: clear one first", now + c.left, true, true};
    w.rebuild();
    const std::vector<std::string> texts = w.texts_in("footer_row");
    if (c.shown) {
      // Guards the index below: size() is unsigned, so size() - 2 on a shorter list would wrap
      // round to a huge number.
      ASSERT_GE(texts.size(), 2u);
      EXPECT_EQ(texts[texts.size() - 2], "All 8 slots are in use: clear one first");
      EXPECT_EQ(texts.back(), "Mod page");
    } else {
      EXPECT_EQ(texts.back(), "Click to arm, or drag onto a control");
    }
    // The helper and the view have to agree on the same instant. The status and its link appear
    // together and take the place of the hint.
    EXPECT_EQ(status_live(w.gui().modulation, now), c.shown);
    EXPECT_EQ(w.bounds("footer_status").has_value(), c.shown);
    EXPECT_EQ(w.bounds("footer_mod_page").has_value(), c.shown);
    EXPECT_EQ(w.bounds("footer_hint").has_value(), !c.shown);
  }
  // The link button opens the Mod page and clears the status.
  w.gui().modulation.status = ostrel::StatusLine{"All 8 slots are in use: clear one first",
                                                 now + std::chrono::seconds(4), true, true};
  w.rebuild();
  const ui::Rect link = must(w.bounds("footer_mod_page"), "Mod page link");
  w.window->click({link.x + link.width / 2, link.y + link.height / 2});
  EXPECT_EQ(w.gui().page, page::kMod);
  EXPECT_FALSE(w.bounds("footer_status"));
}

TEST(RootView, ArmedAndUnarmedFooters) {
  EditorWindow w;
  EXPECT_TRUE(w.bounds("footer_hint"));
  EXPECT_FALSE(w.bounds("footer_done"));
  const std::vector<std::string> unarmed = w.texts_in("footer_row");
  ASSERT_FALSE(unarmed.empty());
  // Unarmed, the row runs from the "Voice" text to the hint; "Play" is searched for because its
  // position between them is not fixed here.
  EXPECT_EQ(unarmed.front(), "Voice");
  EXPECT_EQ(unarmed.back(), "Click to arm, or drag onto a control");
  EXPECT_NE(std::find(unarmed.begin(), unarmed.end(), "Play"), unarmed.end());
  w.gui().modulation.armed_source = 2;
  w.rebuild();
  EXPECT_FALSE(w.bounds("footer_hint"));
  // The armed row is compared as a whole, so its order counts too: the chip's short name, the
  // source's full name, the instruction built with that name, then the button.
  EXPECT_EQ(w.texts_in("footer_row"),
            (std::vector<std::string>{"L1", "LFO 1", "Drag a control to set its LFO 1 amount; click to add or remove it",
                                      "Done"}));
  const ui::Rect chip = must(w.bounds("footer_armed_chip"), "armed chip");
  const ui::Rect done = must(w.bounds("footer_done"), "Done");
  EXPECT_EQ(chip.height, 22.0f);
  // A press on the armed chip picks the source up again.
  w.window->move_to({chip.x + 5, chip.y + 11});
  w.window->press();
  // Checked between press and release, while the source is still in hand. That is why the test
  // does not use click() here.
  EXPECT_EQ(w.gui().modulation.pressed_source, 2);
  w.window->release();
  const ui::Rect row = must(w.bounds("footer_row"), "footer row");
  EXPECT_FLOAT_EQ(done.x + done.width, row.x + row.width) << "Done sits at the right end";
  // "Done" disarms.
  w.window->click({done.x + done.width / 2, done.y + done.height / 2});
  // The bounds of "Done" were read before the chip was pressed; they still hold because picking
  // the source up and letting it go leaves it armed.
  EXPECT_EQ(w.gui().modulation.armed_source, ostrel::kNoSource);
  EXPECT_TRUE(w.bounds("footer_hint"));
}

TEST(RootView, DragChipFollowsTheStoredPointer) {
  for (const Size& s : {kSmall, kLarge}) {
    SCOPED_TRACE(name_of(s));
    EditorWindow w({s.width, s.height});
    EXPECT_FALSE(w.bounds("drag_chip"));
    w.gui().modulation.pressed_source = 3;
    w.gui().modulation.armed_source = 1;  // the footer keeps the armed source's chip
    w.gui().modulation.cursor_pos = {300, 200};
    w.rebuild();
    const ui::Rect chip = must(w.bounds("drag_chip"), "drag chip");
    // The chip sits 12 to the right of and 8 below the stored pointer, (300, 200) giving (312,
    // 208). The offset is the same at both scales.
    EXPECT_EQ(chip.x, 312.0f);
    EXPECT_EQ(chip.y, 208.0f);
    EXPECT_TRUE(w.bounds("footer_done"));
  }
}

TEST(RootView, ViewLeavesTheThreadsUiScaleAsItFoundIt) {
  EditorWindow w;
  // A value that differs from the scales of 1 and 1.75 used elsewhere, so a view that left its own
  // scale behind, or reset it to 1, would be noticed.
  ostrel::ScopedUiScale outer(1.3f);
  // The sizes include twice the small window, one that is only wider, and one smaller than it, so
  // the scale is put back whatever the size asks for.
  for (ui::Size size : {ui::Size{1100, 700}, ui::Size{2200, 1400}, ui::Size{1650, 700}, ui::Size{500, 300}}) {
    (void)scaled_view(w.gui(), size);
    EXPECT_EQ(ostrel::ui_scale(), 1.3f);
  }
}

TEST(Header, ZoomTexts) {
  struct Case {
    float factor;
    const char* text;
  };
  // 1.1 and 1.75 are not among the list's choices, so the text must come from the factor itself.
  // 0.9f is stored slightly below 0.9, which makes it a check on rounding: the text must be "90%",
  // not "89%".
  for (const Case& c : {Case{0.5f, "50%"}, Case{0.75f, "75%"}, Case{0.9f, "90%"}, Case{1.0f, "100%"},
                        Case{1.25f, "125%"}, Case{1.1f, "110%"}, Case{1.75f, "175%"}})
    EXPECT_EQ(zoom_percent_text(c.factor), c.text) << c.factor;
}

// The open list offers the five choices in order (also while the window's scale is none of
// them), each as high as the field, and a choice becomes SetZoom with its factor, which the
// editor also stores in the zoom cell.
TEST(Header, ZoomChoiceSetsTheWindowScale) {
  EditorWindow w;
  w.context->state.scale = 1.1f;
  w.rebuild();
  for (std::size_t i = 0; i < kZoomChoices.size(); ++i) {
    SCOPED_TRACE(i);
    // Set again before each choice, so that every round starts from a scale that is not in the
    // list, whatever the last choice did.
    w.context->state.scale = 1.1f;
    w.rebuild();
    const ui::Rect zoom = must(w.bounds("header_zoom"), "zoom");
    w.window->click({zoom.x + zoom.width / 2, zoom.y + zoom.height / 2});
    // The items hang below the field, each of the field's height h, so the middle of item i is at
    // (i + 1.5) × h from the field's top: 1.5 h for the first and 5.5 h for the fifth.
    w.window->click({zoom.x + zoom.width / 2, zoom.y + zoom.height * (i + 1.5f)});
    // Exactly one zoom request per choice; opening the list must not send one.
    ASSERT_EQ(w.context->zooms.size(), i + 1);
    EXPECT_EQ(w.context->zooms.back(), kZoomChoices[i]);
    EXPECT_EQ(w.gui().params().ui_zoom->load(), kZoomChoices[i]);
  }
  // The loop compares against kZoomChoices itself, so the values and their order are pinned down
  // here.
  EXPECT_EQ(kZoomChoices, (std::array<float, 5>{0.5f, 0.75f, 0.9f, 1.0f, 1.25f}));
  // Below the fifth item there is no sixth.
  const ui::Rect zoom = must(w.bounds("header_zoom"), "zoom");
  w.window->click({zoom.x + zoom.width / 2, zoom.y + zoom.height / 2});
  // 6.5 h is where the middle of a sixth item would be; the number of requests must stay at five.
  w.window->click({zoom.x + zoom.width / 2, zoom.y + zoom.height * 6.5f});
  EXPECT_EQ(w.context->zooms.size(), kZoomChoices.size());
}

// The closed list shows a scale that is none of the choices as it is ("110%").
TEST(Header, ZoomFieldShowsTheWindowScale) {
  for (float device : {1.0f, 1.75f}) {
    // Draws the control alone in a 72 × 30 view, once per device scale. The two rasters differ in
    // size, so each has its own reference image.
    editor_support::ViewHarness<EditorMessage> h([] { return zoom_choice(1.1f); }, {{72, 30}, device});
    const std::string name = device == 1.0f ? "zoom_field_110_1" : "zoom_field_110_1.75";
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, name));
  }
}


// The whole window of every page and of the browser, at 1100 × 700 and at 1925 × 1225 (the UI
// scale of 1.75), with an armed source (LFO 1) and a source in hand (Key track, its chip beside the
// pointer) on the FX page.
TEST(RootView, WholeWindowReferences) {
  struct Case {
    const char* name;
    std::size_t page;
    bool browser;
    bool sources;
  };
  for (const Size& s : {kSmall, kLarge}) {
    for (const Case& c : {Case{"main", 0, false, false}, Case{"body", 1, false, false}, Case{"mod", 2, false, false},
                          Case{"fx", 3, false, true}, Case{"browser", 0, true, false}}) {
      SCOPED_TRACE(c.name);
      // Each picture gets its own window, so no armed source or open browser leaks into the next.
      // Five cases at two sizes make ten images, named like "window_fx_1925x1225".
      EditorWindow w({s.width, s.height});
      w.gui().page = c.page;
      w.gui().editor.browser.open = c.browser;
      if (c.sources) {
        w.gui().modulation.armed_source = 2;
        w.gui().modulation.pressed_source = 5;
        // The chip of the source in hand follows the pointer; it rests over the empty foot of the
        // chain list, where the chip hides nothing of the page.
        w.gui().modulation.cursor_pos = {s.width * 0.04f, s.height * 0.76f};
      }
      w.rebuild();
      // The surface is compared below, so the rebuilt view has to be drawn first.
      w.window->render();
      EXPECT_TRUE(editor_support::matches_reference(w.window->surface(), TOLVAR_REFERENCES,
                                                    std::string("window_") + c.name + "_" + name_of(s)));
    }
  }
}
