// The preset browser's state: its list, filters, and what each message loads.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_browser.hpp"
#include "dravik/src/presets/preset_character.hpp"
#include "dravik/src/presets/preset_search.hpp"

using namespace dravik;
using M = PresetBrowserMessage;

namespace {

// These cases send messages through preset_browser_update and check the state's fields, the list
// filter_presets derives from them, and the preset that the result asks the caller to load. The
// current preset is an argument of each update, so a case that auditions presets must carry it
// from one call to the next. The value 255 stands for none throughout: no type filter, no preset
// remembered at opening, nothing to load. Filters and the open flag are independent, since closing
// keeps the filters and stepping works while closed.
std::vector<uint8_t> range(int first, int last) {
  std::vector<uint8_t> v;
  // With last below first the loop never runs, so range(1, 0) is the empty list the type 9 case
  // expects.
  for (int i = first; i <= last; ++i) v.push_back(static_cast<uint8_t>(i));
  return v;
}

PresetBrowserState fresh() { return PresetBrowserState(range(0, 152)); }

// Changes only A to Z and leaves other bytes alone, so the result doesn't depend on the locale and
// multi-byte characters stay intact.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

TEST(PresetBrowser, FreshStateListsEveryPresetInIndexOrder) {
  const PresetBrowserState s = fresh();
  EXPECT_EQ(s.ids, range(0, 152));
  EXPECT_EQ(filter_presets(s), range(0, 152));
  EXPECT_EQ(filter_presets_any_type(s), range(0, 152));
  EXPECT_TRUE(s.is_unfiltered());
  EXPECT_FALSE(s.open);
  // Zero can't mean "none" here, because preset 0 and type 0 are both real; 255 lies beyond the
  // last of each.
  EXPECT_EQ(s.preset_at_open, 255);
  EXPECT_EQ(s.type_filter, 255);
  EXPECT_EQ(s.character_mask, 0);
}

TEST(PresetBrowser, IdsAreGroupedByTypeWhateverTheInputOrder) {
  // Bell 46, Bass 2, Init 0, Lead 9, Bass 1: types first, ascending within a type.
  EXPECT_EQ(collect_preset_ids({46, 2, 0, 9, 1}), (std::vector<uint8_t>{0, 1, 2, 9, 46}));
}

TEST(PresetBrowser, TypeFilterKeepsEachTypesRange) {
  struct Case {
    uint8_t type;
    int first, last;  // last < first: none
  };
  // The ranges adjoin: each non-empty one starts right after the previous one ends, and together
  // they cover 0 to 152. Type 9 has no presets, so 121 is followed directly by 122 of type 10.
  const Case cases[] = {{0, 0, 0},       {1, 1, 8},       {2, 9, 19},      {3, 20, 32},   {4, 33, 45},
                        {5, 46, 65},     {6, 66, 106},    {7, 107, 115},   {8, 116, 121}, {9, 1, 0},
                        {10, 122, 130},  {11, 131, 140},  {12, 141, 152}};
  for (const Case& c : cases) {
    PresetBrowserState s = fresh();
    preset_browser_update(s, M::SetType{c.type}, 0);
    EXPECT_EQ(filter_presets(s), range(c.first, c.last)) << int(c.type);
    // The counts on the type chips ignore the type filter.
    EXPECT_EQ(filter_presets_any_type(s).size(), 153u) << int(c.type);
    EXPECT_FALSE(s.is_unfiltered());
    for (int p = c.first; p <= c.last; ++p) EXPECT_EQ(static_cast<uint8_t>(preset_type_of(static_cast<uint8_t>(p))), c.type);
  }
  // Indices past the last preset fall back to Init: 153 is the first such index, 255 the "none"
  // value.
  EXPECT_EQ(preset_type_of(153), PresetType::Init);
  EXPECT_EQ(preset_type_of(255), PresetType::Init);
}

TEST(PresetBrowser, BlankSearchFiltersNothing) {
  PresetBrowserState s = fresh();
  // The no-break space must count as blank too; kept as a search word, it would make the search a
  // filter.
  preset_browser_update(s, M::SetSearch{" \t\u00A0 "}, 0);
  EXPECT_TRUE(s.is_unfiltered());
  EXPECT_EQ(filter_presets(s).size(), 153u);
}

TEST(PresetBrowser, SearchWordsIgnoreCaseAndOrder) {
  PresetBrowserState s = fresh();
  preset_browser_update(s, M::SetSearch{"BELL dark"}, 0);
  const std::vector<uint8_t> found = filter_presets(s);

  // Every preset whose name, type and tags hold both words, counted independently.
  std::vector<uint8_t> expected;
  bool bell_type_dark = false;
  for (uint8_t p = 0; p < kPresetCount; ++p) {
    const std::string text = ascii_lower(preset_search_text(p));
    if (text.find("bell") != std::string::npos && text.find("dark") != std::string::npos) expected.push_back(p);
  }
  EXPECT_EQ(found, expected);
  // Equal lists alone would also pass if both were empty, so this demands a real match. Bit value
  // 2 is Dark, the second tag.
  for (const uint8_t p : found)
    if (preset_type(p) == static_cast<uint8_t>(PresetType::Bell) && (preset_characters(p) & 2)) bell_type_dark = true;
  EXPECT_TRUE(bell_type_dark) << "a Bell-type preset tagged Dark is among the matches";

  // A run of spaces separates two words and adds no empty one, and the new search replaces the
  // old.
  preset_browser_update(s, M::SetSearch{"dark   bell"}, 0);
  EXPECT_EQ(filter_presets(s), expected);
}

TEST(PresetBrowser, CharacterMaskNeedsEveryTag) {
  PresetBrowserState s = fresh();
  preset_browser_update(s, M::ToggleCharacter{0}, 0);
  preset_browser_update(s, M::ToggleCharacter{1}, 0);
  EXPECT_EQ(s.character_mask, 3);
  std::vector<uint8_t> expected;
  // Comparing with 3 demands both tags: a preset that is only Dark gives 2 and stays out, though a
  // non-zero test would let it in.
  for (uint8_t p = 0; p < kPresetCount; ++p)
    if ((preset_characters(p) & 3) == 3) expected.push_back(p);
  EXPECT_EQ(filter_presets(s), expected);

  // Toggling again clears a bit; a bit past the tags is ignored, also one past the mask's width.
  preset_browser_update(s, M::ToggleCharacter{0}, 0);
  EXPECT_EQ(s.character_mask, 2);
  // Tags use bits 0 to 6, so 7 is the first to be refused. The range check has to come before any
  // shift, since shifting a 32-bit integer by 200 is undefined in C++.
  for (const uint8_t bit : {7, 15, 16, 31, 200}) preset_browser_update(s, M::ToggleCharacter{bit}, 0);
  EXPECT_EQ(s.character_mask, 2);

  // The mask still holds 2 from above, so ClearFilters has a search, a type and a tag to reset at
  // once.
  preset_browser_update(s, M::SetSearch{"x"}, 0);
  preset_browser_update(s, M::SetType{4}, 0);
  preset_browser_update(s, M::ClearFilters{}, 0);
  EXPECT_TRUE(s.is_unfiltered());
  EXPECT_TRUE(s.search.empty());
}

TEST(PresetBrowser, StepWrapsWithinTheFilteredList) {
  struct Case {
    uint8_t type;
    uint8_t current;
    bool forward;
    uint8_t expected;
  };
  // When the filter matches nothing, the step moves from the current preset within the whole list,
  // so 60 goes to 61 and not to the first entry.
  const Case cases[] = {
      {1, 8, true, 1},       // last of Bass → first
      {1, 1, false, 8},      // first → last
      {1, 4, true, 5},       {1, 4, false, 3},
      {1, 20, true, 1},      // outside the list → its first entry, both ways
      {1, 20, false, 1},
      {0, 0, true, 0},       // one-element list
      {0, 0, false, 0},
      {9, 152, true, 0},     // Vocal is empty: the whole list
      {9, 0, false, 152},    {9, 60, true, 61},
      {255, 152, true, 0},   {255, 0, false, 152},
  };
  for (const Case& c : cases) {
    PresetBrowserState s = fresh();
    preset_browser_update(s, M::SetType{c.type}, 0);
    const PresetBrowserResult r = preset_browser_update(s, M::Step{c.forward}, c.current);
    EXPECT_EQ(r.preset, c.expected) << "type " << int(c.type) << " from " << int(c.current) << " forward " << c.forward;
    EXPECT_FALSE(r.focus.has_value());
    EXPECT_FALSE(s.open);  // a step neither needs nor changes the open flag
  }
}

TEST(PresetBrowser, ToggleOpensWithTheFocusTaskAndClosesWithout) {
  PresetBrowserState s = fresh();
  preset_browser_update(s, M::SetType{5}, 0);
  PresetBrowserResult r = preset_browser_update(s, M::Toggle{7}, 7);
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.preset_at_open, 7);
  EXPECT_EQ(r.preset, 255);
  ASSERT_TRUE(r.focus.has_value());
  EXPECT_EQ(*r.focus, "preset-browser-search");

  // The closing message carries 9, not 7, so that a write on closing would show in preset_at_open.
  r = preset_browser_update(s, M::Toggle{9}, 7);
  EXPECT_FALSE(s.open);
  EXPECT_EQ(r.preset, 255);
  EXPECT_FALSE(r.focus.has_value());
  EXPECT_EQ(s.preset_at_open, 7);  // only an opening writes it
  EXPECT_EQ(s.type_filter, 5);     // filters survive closing
}

// Escape reloads the preset from opening only if there was one and it differs from the current
// one. After auditioning 12 from 5 it returns 5; back on 5 it returns 255, as nothing needs
// loading. It also resets preset_at_open, which closing by Toggle leaves alone.
TEST(PresetBrowser, EscapeReturnsToThePresetAtOpening) {
  struct Case {
    const char* what;
    uint8_t at_open;
    std::vector<uint8_t> auditioned;
    uint8_t expected;
  };
  const std::vector<Case> cases = {
      {"no audition", 5, {}, 255},
      {"auditioned 12 from 5", 5, {12}, 5},
      {"auditioned 12 then back to 5", 5, {12, 5}, 255},
      {"opened on an edited sound", 255, {12}, 255},
  };
  for (const Case& c : cases) {
    PresetBrowserState s = fresh();
    uint8_t current = 5;
    // The opening preset comes from the message, not from current: the edited-sound case sends 255
    // while current is 5, and Escape then has nothing to go back to.
    preset_browser_update(s, M::Toggle{c.at_open}, current);
    for (const uint8_t p : c.auditioned) {
      const PresetBrowserResult r = preset_browser_update(s, M::Select{p}, current);
      EXPECT_EQ(r.preset, p);
      EXPECT_TRUE(s.open) << "clicking rows keeps the browser open";
      // Plays the caller's part: the preset just loaded is the current one for the next message.
      current = r.preset;
    }
    const PresetBrowserResult r = preset_browser_update(s, M::Escape{}, current);
    EXPECT_EQ(r.preset, c.expected) << c.what;
    EXPECT_FALSE(s.open) << c.what;
    EXPECT_EQ(s.preset_at_open, 255) << c.what;
  }
}

TEST(PresetBrowser, KeepClosesAndLoadsTheFirstMatchOnlyWhenTheCurrentPresetFails) {
  struct Case {
    const char* what;
    bool open;
    uint8_t type;
    uint8_t current;
    uint8_t expected;
  };
  // Type 1 spans 1 to 8, so 4 passes and stays, while 0 fails and gives way to 1. With type 9
  // there is no first match, so the current sound is kept.
  const Case cases[] = {
      {"closed: nothing", false, 1, 0, 255},
      {"current passes", true, 1, 4, 255},
      {"current fails", true, 1, 0, 1},
      {"nothing passes", true, 9, 0, 255},
  };
  for (const Case& c : cases) {
    PresetBrowserState s = fresh();
    preset_browser_update(s, M::SetType{c.type}, 0);
    if (c.open) preset_browser_update(s, M::Toggle{c.current}, c.current);
    const PresetBrowserResult r = preset_browser_update(s, M::Keep{}, c.current);
    EXPECT_EQ(r.preset, c.expected) << c.what;
    EXPECT_FALSE(s.open) << c.what;
    // Unlike Escape, Keep leaves the value written at opening, or 255 if the browser was never
    // opened.
    EXPECT_EQ(s.preset_at_open, c.open ? c.current : 255) << c.what;
  }
}

TEST(PresetBrowser, CharacterNamesInBitOrder) {
  EXPECT_EQ(character_names(0x7F), (std::vector<std::string_view>{"Bright", "Dark", "Short", "Sustained", "Evolving",
                                                                   "Wide", "Inharmonic"}));
  // Bits 2 and 4 are set, counting from Bright as bit 0.
  EXPECT_EQ(character_names(0b10100), (std::vector<std::string_view>{"Short", "Evolving"}));
  // Only bits 7 to 15 are set here, all past the last tag, so they yield no names.
  EXPECT_TRUE(character_names(0xFF80).empty());
}
