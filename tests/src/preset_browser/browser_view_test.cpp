// The preset browser page on the harness: what it lists and counts under each filter, which chips
// it offers and which can be pressed, the marked row, what its elements publish, its layout, and
// its look at scales 1 and 1.75.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_character.hpp"
#include "dravik/src/presets/preset_search.hpp"
#include "ostrel/src/palette.hpp"
#include "src/editor/preset_browser_view.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/src/preset_browser/browser_test_support.hpp"

using namespace tolvar;
using browser_test::fresh_state;
using browser_test::Msg;
using browser_test::near_colour;
using browser_test::shown;
using editor_support::ViewHarness;
using editor_support::ViewOptions;

namespace {

// The room the page has between the header and the keyboard strip of an 1100 × 700 window.
constexpr ui::Size kPage{1094, 583};

struct Chip {
  uint8_t type;
  const char* label;
  int count;
};
// The factory presets by type; Vocal (9) has none and no chip.
const std::vector<Chip> kFreshChips{{255, "All", 153}, {0, "Init", 1},       {1, "Bass", 8},     {2, "Lead", 11},
                                    {3, "Keys", 13},   {4, "Pluck", 13},     {5, "Bell", 20},    {6, "Percussion", 41},
                                    {7, "Strings", 9}, {8, "Brass", 6},      {10, "Pad", 9},     {11, "Drone", 10},
                                    {12, "FX", 12}};

std::string chip_name(uint8_t type) { return "type_chip_" + std::to_string(type); }
std::string row_name(uint8_t p) { return "preset_row_" + std::to_string(p); }

// The page over a state the test changes between builds; every message is also applied to it,
// as the editor does, so the page follows.
struct Page {
  explicit Page(dravik::PresetBrowserState s = fresh_state(), uint8_t shown_preset = 0, float scale = 1.0f)
      : state(std::move(s)),
        preset(shown_preset),
        h([this] { return preset_browser_view(state, preset); }, ViewOptions{kPage, scale, scale},
          [this](const Msg& m) { dravik::preset_browser_update(state, m, preset); }) {}
  void set(dravik::PresetBrowserState s) {
    state = std::move(s);
    h.rebuild();
  }
  // Clicks the middle of a named element and returns what it published.
  std::vector<std::string> click(const std::string& name) {
    h.take_messages();
    h.click(h.bounds(name).center());
    return shown(h.take_messages());
  }
  // The centre of a chip's dot (5 × 5 after the 8-pixel padding).
  ui::Point dot_of(const std::string& name) {
    const ui::Rect b = h.bounds(name);
    return {b.x + 8 + 2.5f, b.center().y};
  }

  dravik::PresetBrowserState state;
  uint8_t preset;
  ViewHarness<Msg> h;
};

dravik::PresetBrowserState with(std::string search, uint8_t type = dravik::kAllTypes, uint16_t mask = 0) {
  dravik::PresetBrowserState s = fresh_state();
  s.search = std::move(search);
  s.type_filter = type;
  s.character_mask = mask;
  return s;
}

// Counted here from the search primitive, not from the browser's own lists.
int matches_of_type(const dravik::PresetBrowserState& s, std::optional<uint8_t> type) {
  int n = 0;
  for (int p = 0; p < static_cast<int>(dravik::kPresetCount); ++p) {
    const auto i = static_cast<uint8_t>(p);
    if (type && dravik::preset_type(i) != *type) continue;
    if (dravik::preset_matches(s.search, s.character_mask, i)) ++n;
  }
  return n;
}

std::vector<uint8_t> listed_rows(Page& page) {
  std::vector<uint8_t> out;
  for (int p = 0; p < static_cast<int>(dravik::kPresetCount); ++p)
    if (page.h.bounds_of(row_name(static_cast<uint8_t>(p)))) out.push_back(static_cast<uint8_t>(p));
  return out;
}

TEST(PresetBrowserView, FreshStateListsAndCountsEverything) {
  Page page;
  auto& h = page.h;
  EXPECT_EQ(h.texts_in("browser_count"), (std::vector<std::string>{"153 of 153"}));

  // "All" and one chip per type with presets, in type order, each with its count.
  float previous_y = -1;
  for (const Chip& c : kFreshChips) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(h.texts_in(chip_name(c.type)), (std::vector<std::string>{c.label, std::to_string(c.count)}));
    EXPECT_GT(h.bounds(chip_name(c.type)).y, previous_y);
    previous_y = h.bounds(chip_name(c.type)).y;
  }
  EXPECT_FALSE(h.bounds_of(chip_name(9))) << "Vocal has no preset and no chip";

  // "All" is the selected chip: its dot is lit, the others' are not.
  h.render();
  EXPECT_TRUE(near_colour(h.pixel_at(page.dot_of(chip_name(255))), ostrel::ACCENT, 40));
  EXPECT_TRUE(near_colour(h.pixel_at(page.dot_of(chip_name(1))), ostrel::MUTED_GREY, 20));

  // Every preset in index order, one 26-pixel row after the other.
  const std::vector<uint8_t> rows = listed_rows(page);
  ASSERT_EQ(rows.size(), 153u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], rows[i - 1] + 1);
    EXPECT_FLOAT_EQ(h.bounds(row_name(rows[i])).y, h.bounds(row_name(rows[i - 1])).y + kPresetRowHeight);
    EXPECT_FLOAT_EQ(h.bounds(row_name(rows[i])).height, kPresetRowHeight);
  }
  EXPECT_EQ(page.click("browser_clear"), std::vector<std::string>{}) << "nothing to clear";
}

TEST(PresetBrowserView, RowsShowNameTypeAndCharactersAndMarkTheShownPreset) {
  Page page(fresh_state(), 3);
  auto& h = page.h;
  for (uint8_t p : {uint8_t{0}, uint8_t{3}, uint8_t{70}, uint8_t{152}}) {
    SCOPED_TRACE(int(p));
    std::string tags;
    for (std::string_view n : dravik::character_names(dravik::preset_characters(p)))
      tags += (tags.empty() ? "" : " \u00B7 ") + std::string(n);
    EXPECT_EQ(h.texts_in(row_name(p)),
              (std::vector<std::string>{std::string(dravik::preset_name(p)),
                                        std::string(dravik::preset_type_name(dravik::preset_type(p))), tags}));
  }
  // A preset without tags shows an empty character column.
  EXPECT_EQ(dravik::preset_characters(0), 0);
  EXPECT_EQ(h.texts_in(row_name(0)).back(), "");

  // The marker bar at the row's left edge is lit on the shown preset's row only, and its name is in
  // the accent.
  h.render();
  auto marker = [&](uint8_t p) {
    const ui::Rect r = h.bounds(row_name(p));
    return h.pixel_at({r.x + 1.5f, r.center().y});
  };
  EXPECT_TRUE(near_colour(marker(3), ostrel::ACCENT, 4));
  EXPECT_FALSE(near_colour(marker(2), ostrel::ACCENT, 60));
  EXPECT_FALSE(near_colour(marker(4), ostrel::ACCENT, 60));
  const auto lit_pixels = [&](uint8_t p) {
    const ui::Rect r = h.bounds(row_name(p));
    int n = 0;
    for (float x = r.x + 13; x < r.x + 233; x += 1)
      for (float y = r.y + 6; y < r.bottom() - 6; y += 1)
        if (near_colour(h.pixel_at({x, y}), ostrel::ACCENT, 30)) ++n;
    return n;
  };
  EXPECT_GT(lit_pixels(3), 20) << "the shown preset's name is in the accent";
  EXPECT_EQ(lit_pixels(4), 0);
}

// The type filter picks the rows; the chip counts ignore it but follow the search and characters.
TEST(PresetBrowserView, TypeFilterKeepsTheOtherChipsCounts) {
  struct Case {
    const char* search;
    uint16_t mask;
  };
  for (const Case& c : {Case{"", 0}, Case{"dark", 0}, Case{"", 8}, Case{"bass", 2}}) {
    SCOPED_TRACE(std::string("search '") + c.search + "' mask " + std::to_string(c.mask));
    Page page(with(c.search, 1, c.mask));
    auto& h = page.h;
    const int bass = matches_of_type(page.state, uint8_t{1});
    EXPECT_EQ(h.texts_in("browser_count"), (std::vector<std::string>{std::to_string(bass) + " of 153"}));
    for (const Chip& chip : kFreshChips) {
      const std::optional<uint8_t> type = chip.type == 255 ? std::nullopt : std::optional<uint8_t>(chip.type);
      EXPECT_EQ(h.texts_in(chip_name(chip.type)),
                (std::vector<std::string>{chip.label, std::to_string(matches_of_type(page.state, type))}))
          << chip.label;
    }
    for (uint8_t p : listed_rows(page)) EXPECT_EQ(dravik::preset_type(p), 1) << int(p);
    EXPECT_EQ(listed_rows(page).size(), static_cast<std::size_t>(bass));
    h.render();
    EXPECT_TRUE(near_colour(h.pixel_at(page.dot_of(chip_name(1))), ostrel::ACCENT, 40)) << "Bass is selected";
    EXPECT_TRUE(near_colour(h.pixel_at(page.dot_of(chip_name(255))), ostrel::MUTED_GREY, 20));
  }
  // The plain type filter, as numbers: 8 of 153, Bass rows 1..8.
  Page bass(with("", 1));
  EXPECT_EQ(bass.h.texts_in("browser_count"), (std::vector<std::string>{"8 of 153"}));
  EXPECT_EQ(bass.h.texts_in(chip_name(1)), (std::vector<std::string>{"Bass", "8"}));
  EXPECT_EQ(listed_rows(bass), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(PresetBrowserView, SearchMatchingNothingShowsTheEmptyTextAndDisablesEmptyTypes) {
  struct Case {
    uint8_t type;       // the selected type
    const char* label;  // its chip's label
  };
  for (const Case& c : {Case{255, "All"}, Case{1, "Bass"}}) {
    SCOPED_TRACE(c.label);
    Page page(with("zzqx", c.type));
    auto& h = page.h;
    EXPECT_EQ(h.texts_in("browser_list"), (std::vector<std::string>{std::string(kNoPresetsText)}));
    // Inset by scaled 12 inside the panel's scaled-4 padding; the panel is as tall as the text needs.
    const ui::Rect list = h.bounds("browser_list");
    for (const ui::ShownText& t : h.texts())
      if (t.content == kNoPresetsText) {
        EXPECT_FLOAT_EQ(t.bounds.x, list.x + 12);
        EXPECT_FLOAT_EQ(t.bounds.y, list.y + 4 + 12);
        EXPECT_FLOAT_EQ(list.bottom(), t.bounds.bottom() + 12 + 4);
      }
    EXPECT_EQ(h.texts_in("browser_count"), (std::vector<std::string>{"0 of 153"}));
    EXPECT_TRUE(listed_rows(page).empty());
    for (const Chip& chip : kFreshChips) {
      SCOPED_TRACE(chip.label);
      EXPECT_EQ(h.texts_in(chip_name(chip.type)), (std::vector<std::string>{chip.label, "0"}));
      // Only the selected chip can be pressed; it sends its own type again.
      const std::vector<std::string> expected =
          chip.type == c.type ? std::vector<std::string>{"SetType " + std::to_string(chip.type)}
                              : std::vector<std::string>{};
      EXPECT_EQ(page.click(chip_name(chip.type)), expected);
      page.state.type_filter = c.type;  // a press of the selected chip changes nothing; keep it so
      h.rebuild();
    }
    EXPECT_EQ(page.click("browser_clear"), std::vector<std::string>{"ClearFilters"});
    EXPECT_EQ(h.texts_in("browser_count"), (std::vector<std::string>{"153 of 153"})) << "cleared";
  }
}

// "Clear" is pressable exactly while a filter is set; a search of blanks is no filter.
TEST(PresetBrowserView, ClearIsEnabledOnlyWhileFiltered) {
  struct Case {
    const char* search;
    uint8_t type;
    uint16_t mask;
    bool filtered;
  };
  for (const Case& c : {Case{"", 255, 0, false}, Case{"   \t ", 255, 0, false}, Case{" bell ", 255, 0, true},
                        Case{"", 4, 0, true}, Case{"", 255, 1, true}, Case{"  ", 9, 0, true}}) {
    SCOPED_TRACE(std::string("'") + c.search + "' type " + std::to_string(c.type) + " mask " + std::to_string(c.mask));
    Page page(with(c.search, c.type, c.mask));
    EXPECT_EQ(page.click("browser_clear"),
              c.filtered ? std::vector<std::string>{"ClearFilters"} : std::vector<std::string>{});
  }
  Page blanks(with("   "));
  EXPECT_EQ(blanks.h.texts_in("browser_count"), (std::vector<std::string>{"153 of 153"})) << "blanks filter nothing";
}

// A chip for each tag some preset carries, in bit order, never "Inharmonic"; a chip toggles its
// tag, and a set tag keeps only the presets that carry it.
TEST(PresetBrowserView, CharacterChipsForCarriedTagsOnly) {
  uint16_t carried = 0;
  for (int p = 0; p < static_cast<int>(dravik::kPresetCount); ++p)
    carried |= dravik::preset_characters(static_cast<uint8_t>(p));
  Page page;
  auto& h = page.h;
  float previous_x = h.bounds("browser_characters").x;
  for (uint8_t b = 0; b < dravik::kPresetCharacterCount; ++b) {
    SCOPED_TRACE(int(b));
    const std::string name = "character_chip_" + std::to_string(b);
    ASSERT_EQ(h.bounds_of(name).has_value(), ((carried >> b) & 1) != 0);
    if (!h.bounds_of(name)) continue;
    EXPECT_EQ(h.texts_in(name), (std::vector<std::string>{std::string(dravik::kPresetCharacterNames[b])}));
    EXPECT_GT(h.bounds(name).x, previous_x);
    previous_x = h.bounds(name).x;
    EXPECT_EQ(page.click(name), (std::vector<std::string>{"ToggleCharacter " + std::to_string(b)}));
    EXPECT_EQ(page.state.character_mask, 1u << b);
    page.state.character_mask = 0;
    h.rebuild();
  }
  EXPECT_FALSE(h.bounds_of("character_chip_6")) << "no preset is Inharmonic";
  EXPECT_EQ(h.texts_in("browser_characters").front(), "Character");

  // Dark (bit 1) set: its dot is lit and every row carries it.
  page.set(with("", 255, 2));
  h.render();
  const ui::Rect dark = h.bounds("character_chip_1");
  EXPECT_TRUE(near_colour(h.pixel_at({dark.x + 8 + 2.5f, dark.center().y}), ostrel::ACCENT, 40));
  const std::vector<uint8_t> rows = listed_rows(page);
  EXPECT_EQ(static_cast<int>(rows.size()), matches_of_type(page.state, std::nullopt));
  for (uint8_t p : rows) EXPECT_TRUE(dravik::preset_characters(p) & 2) << int(p);
}

// The shown preset hidden by the filters marks no row, and the list still scrolls and works.
TEST(PresetBrowserView, HiddenShownPresetMarksNoRowAndTheListScrolls) {
  Page page(fresh_state(), 20);
  auto& h = page.h;
  const ui::Rect list = h.bounds("browser_list");
  const float first = h.bounds(row_name(0)).y;
  h.move_to(list.center());
  h.wheel_lines(0, -2);
  EXPECT_LT(h.bounds(row_name(0)).y, first) << "the rows moved up";
  EXPECT_GE(h.bounds(row_name(20)).y, list.y) << "two lines do not hide the 21st row";
  EXPECT_EQ(page.click(row_name(20)), (std::vector<std::string>{"Select 20"}));

  page.set(with("", 1));  // Bass only: preset 20 (Keys) is not listed
  h.render();
  for (uint8_t p : listed_rows(page)) {
    const ui::Rect r = h.bounds(row_name(p));
    EXPECT_FALSE(near_colour(h.pixel_at({r.x + 1.5f, r.center().y}), ostrel::ACCENT, 60)) << int(p);
  }
  EXPECT_EQ(page.click(row_name(5)), (std::vector<std::string>{"Select 5"}));
}

// The search field sends its whole text on every edit and Keep on Enter; type chips send their
// type; rows send Select.
TEST(PresetBrowserView, ElementsPublishBrowserMessages) {
  Page page;
  auto& h = page.h;
  h.click(h.bounds("browser_search").center());
  h.take_messages();
  h.type_text("bel");
  h.key_press(ui::NamedKey::Backspace);
  h.key_press(ui::NamedKey::Enter);
  EXPECT_EQ(shown(h.take_messages()),
            (std::vector<std::string>{"SetSearch 'b'", "SetSearch 'be'", "SetSearch 'bel'", "SetSearch 'be'", "Keep"}));
  page.state.search.clear();
  h.rebuild();
  EXPECT_EQ(page.click(chip_name(5)), (std::vector<std::string>{"SetType 5"}));
  EXPECT_EQ(page.click(chip_name(255)), (std::vector<std::string>{"SetType 255"}));
  EXPECT_EQ(page.click(row_name(7)), (std::vector<std::string>{"Select 7"}));
  EXPECT_TRUE(h.texts_in("browser_key_hints") ==
              (std::vector<std::string>{"\u2191", "\u2193", "audition", "Enter", "keep", "Esc", "go back"}));
}

// Cards side by side 3 apart, the type card 176 wide; the right column's parts in order with gaps
// of scaled 8, the key hints at the card's bottom; paddings grow with the UI scale.
TEST(PresetBrowserView, Layout) {
  struct Case {
    float scale;
    float gap;  // scaled 8
  };
  for (const Case& c : {Case{1.0f, 8}, Case{1.75f, 14}}) {
    SCOPED_TRACE(c.scale);
    Page page(fresh_state(), 0, c.scale);
    auto& h = page.h;
    const ui::Rect type = h.bounds("browser_type_card"), presets = h.bounds("browser_presets_card");
    EXPECT_EQ(type, (ui::Rect{0, 0, kTypeCardWidth, kPage.height}));
    EXPECT_EQ(presets, (ui::Rect{kTypeCardWidth + 3, 0, kPage.width - kTypeCardWidth - 3, kPage.height}));
    const ui::Rect search = h.bounds("browser_search"), characters = h.bounds("browser_characters"),
                   list = h.bounds("browser_list"), hints = h.bounds("browser_key_hints");
    // Header strip 23 and its 1-pixel rule, then the padded content.
    EXPECT_FLOAT_EQ(search.y, 24 + c.gap);
    EXPECT_FLOAT_EQ(search.x, presets.x + c.gap);
    EXPECT_FLOAT_EQ(search.width, presets.width - 2 * c.gap);
    EXPECT_NEAR(search.height, 12 * 1.3f + 16, 0.01);
    EXPECT_FLOAT_EQ(characters.y, search.bottom() + c.gap);
    EXPECT_FLOAT_EQ(list.y, characters.bottom() + c.gap);
    EXPECT_FLOAT_EQ(hints.y, list.bottom() + c.gap);
    EXPECT_FLOAT_EQ(hints.bottom(), presets.bottom() - c.gap);
    EXPECT_FLOAT_EQ(list.width, search.width);
    // The rows start inside the list's scaled-4 padding and span its width.
    const ui::Rect row = h.bounds(row_name(0));
    EXPECT_FLOAT_EQ(row.y, list.y + std::round(4 * c.scale));
    EXPECT_FLOAT_EQ(row.x, list.x);
    EXPECT_FLOAT_EQ(row.width, list.width);
    // The type chips fill the card's content width.
    EXPECT_FLOAT_EQ(h.bounds(chip_name(255)).width, kTypeCardWidth - 2 * c.gap);
    EXPECT_FLOAT_EQ(h.bounds(chip_name(0)).y, h.bounds(chip_name(255)).bottom() + 3);
  }
}

// Reference pictures: fresh, by type, by search, by character, and with nothing to list.
TEST(PresetBrowserView, Pictures) {
  struct Case {
    const char* name;
    dravik::PresetBrowserState state;
    uint8_t preset;
  };
  const std::vector<Case> cases{{"browser_fresh", fresh_state(), 0},
                                {"browser_type_bass", with("", 1), 3},
                                {"browser_search", with("bell dark"), 52},
                                {"browser_character", with("", 255, 2 | 16), 1},
                                {"browser_empty", with("no such sound", 5), 0}};
  for (const Case& c : cases) {
    for (float scale : {1.0f, 1.75f}) {
      Page page(c.state, c.preset, scale);
      const std::string name = std::string(c.name) + (scale == 1.0f ? "_1" : "_1.75");
      EXPECT_TRUE(page.h.matches_reference(TOLVAR_REFERENCES, name)) << name;
    }
  }
}

}  // namespace
