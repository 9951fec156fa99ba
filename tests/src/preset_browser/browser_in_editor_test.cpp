// The browser inside the whole editor, offscreen: opened from the header's preset bar with the
// search field focused, typed into, stepped with the arrow keys, kept with Enter, left with
// Escape, and a search pasted with Ctrl+V.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "dravik/src/presets/preset_search.hpp"
#include "src/params/params.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/src/editor/editor_window_fixture.hpp"

using namespace tolvar;

namespace {

constexpr uint8_t kTibetanBowl = 52, kTempleBell = 60;  // the two presets "bell dark" finds

struct Editor {
  editor_test::EditorWindow w;

  int preset() { return w.params().preset.value(); }
  const dravik::PresetBrowserState& browser() { return w.gui().editor.browser; }
  void click(const std::string& name) {
    const auto r = w.bounds(name);
    ASSERT_TRUE(r) << name;
    w.window->click(r->center());
  }
  void key(ui::NamedKey named, ui::Modifiers mods = {}) {
    ui::keyboard::KeyPressed k;
    k.key.named = named;
    k.code = editor_support::key_code_of(named);
    k.modifiers = mods;
    w.window->inject(k);
    w.window->inject(ui::keyboard::KeyReleased{ui::Key{named, {}}, k.code, mods});
  }
  void ctrl(const char* character, ui::KeyCode code) {
    ui::keyboard::KeyPressed k;
    k.key.character = character;
    k.code = code;
    k.modifiers.ctrl = true;
    w.window->inject(k);
  }
  std::vector<int> rows() {
    std::vector<int> out;
    for (int p = 0; p < static_cast<int>(dravik::kPresetCount); ++p)
      if (w.bounds("preset_row_" + std::to_string(p))) out.push_back(p);
    return out;
  }
  std::string bar_position() {
    const auto bar = w.bounds("header_preset_bar");
    std::vector<std::string> texts;
    for (const ui::ShownText& t : w.runtime->shown_texts())
      if (bar && bar->contains(t.bounds.center())) texts.push_back(t.content);
    return texts.size() >= 3 ? texts[texts.size() - 3] : "";
  }
};

TEST(BrowserInEditor, SearchStepKeepAndGoBackWithTheKeyboard) {
  Editor e;
  ASSERT_EQ(e.preset(), 0);
  e.click("preset_bar_open");
  ASSERT_TRUE(e.browser().open);
  EXPECT_TRUE(e.w.bounds("browser_search"));
  EXPECT_TRUE(e.w.runtime->wants_keyboard()) << "the search field has the focus";

  e.w.window->type_text("bell dark");
  EXPECT_EQ(e.browser().search, "bell dark");
  EXPECT_EQ(e.rows(), (std::vector<int>{kTibetanBowl, kTempleBell}));

  // The arrows audition through the filtered list; the field keeps the focus.
  e.key(ui::NamedKey::ArrowDown);
  EXPECT_EQ(e.preset(), kTibetanBowl) << "Init is not listed: the first entry";
  EXPECT_EQ(e.bar_position(), "Bell \u00B7 1/2");
  e.key(ui::NamedKey::ArrowDown);
  EXPECT_EQ(e.preset(), kTempleBell);
  e.key(ui::NamedKey::ArrowUp);
  EXPECT_EQ(e.preset(), kTibetanBowl);
  EXPECT_TRUE(e.w.runtime->wants_keyboard());

  // Enter keeps the auditioned preset and closes.
  e.w.fx.gui.clear();
  e.key(ui::NamedKey::Enter);
  EXPECT_FALSE(e.browser().open);
  EXPECT_EQ(e.preset(), kTibetanBowl);
  EXPECT_TRUE(e.w.fx.gui.calls().empty()) << "keeping loads nothing more";
  EXPECT_FALSE(e.w.runtime->wants_keyboard()) << "the field is gone";

  // Reopened, the filters are still set; Escape goes back to the preset at opening.
  e.click("preset_bar_open");
  EXPECT_EQ(e.browser().preset_at_open, kTibetanBowl);
  EXPECT_EQ(e.rows(), (std::vector<int>{kTibetanBowl, kTempleBell}));
  e.key(ui::NamedKey::ArrowDown);
  EXPECT_EQ(e.preset(), kTempleBell);
  e.key(ui::NamedKey::Escape);
  EXPECT_FALSE(e.browser().open);
  EXPECT_EQ(e.preset(), kTibetanBowl);
  EXPECT_TRUE(e.w.fx.gui.gestures_balanced());
}

TEST(BrowserInEditor, CtrlVPastesASearch) {
  Editor e;
  e.click("preset_bar_open");
  e.w.window->type_text("xyz");
  e.w.window->clipboard().text = "gong";
  e.ctrl("a", ui::KeyCode::KeyA);
  e.ctrl("v", ui::KeyCode::KeyV);
  EXPECT_EQ(e.browser().search, "gong");
  const std::vector<int> rows = e.rows();
  ASSERT_FALSE(rows.empty());
  for (int p : rows) {
    std::string text = dravik::preset_search_text(static_cast<uint8_t>(p));
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(text.find("gong"), std::string::npos) << p;
  }
}

}  // namespace
