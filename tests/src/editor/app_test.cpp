// The editor application's start: the start page, the boot state and the toolkit settings.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/src/editor/app_fixture.hpp"
#include "ui/fonts.hpp"

using namespace tolvar;
using editor_test::App;
using editor_test::ScopedEnv;

// Checks what a newly built editor holds before any message reaches it. The start page is followed
// from parsing text, through the SYNTH_PAGE environment variable, to the page field of a booted
// application. The boot tests then read the state straight from the App fixture's gui and compare
// its shared handles with those of the fixture. The environment is set before each App whose page
// is checked, because the page is chosen while the application boots. The toolkit settings are
// checked without booting anything.
TEST(StartPage, FromText) {
  struct Case {
    const char* text;
    std::size_t page;
  };
  // Both strings must outlive the table below, which keeps only their c_str() pointers.
  const std::string max = std::to_string(std::numeric_limits<std::size_t>::max());
  const std::string over = "18446744073709551616";  // one past 64 bits
  // One leading plus is optional and the rest must be decimal digits that fit in size_t. Anything
  // else gives page 0: "2x" does not become 2, and an overflowing number neither wraps nor clamps.
  const Case cases[] = {
      {"+2", 2},  {"2", 2},   {"7", 7},    {"0", 0},      {"+0", 0},     {"001", 1},
      {nullptr, 0}, {"", 0},  {"+", 0},    {"-1", 0},     {"2x", 0},     {" 2", 0},
      {"2 ", 0},  {"++2", 0}, {"0x2", 0},  {max.c_str(), std::numeric_limits<std::size_t>::max()},
      {over.c_str(), 0},      {"99999999999999999999999", 0},
  };
  // The fallback text matters because a null char pointer must not be streamed into the failure
  // message.
  for (const Case& c : cases) EXPECT_EQ(parse_start_page(c.text), c.page) << (c.text ? c.text : "(unset)");
}

TEST(StartPage, FromTheEnvironmentAtEveryBoot) {
  {
    ScopedEnv env("SYNTH_PAGE", "+2");
    EXPECT_EQ(initial_page_from_env(), 2u);
    App app;
    EXPECT_EQ(app.gui.page, 2u);
  }
  {
    // A number beyond the existing pages is kept as it is, so code that reads the page has to cope
    // with it.
    ScopedEnv env("SYNTH_PAGE", "7");
    App app;
    EXPECT_EQ(app.gui.page, 7u) << "stored unchanged; it shows the FX page";
  }
  ScopedEnv env("SYNTH_PAGE", nullptr);
  App app;
  EXPECT_EQ(app.gui.page, 0u);
}

TEST(EditorBoot, FreshState) {
  ScopedEnv env("SYNTH_PAGE", nullptr);
  App app;
  const TolvarGui& g = app.gui;

  EXPECT_FALSE(g.fx_rack.hovered_slot.has_value());
  EXPECT_EQ(g.fx_rack.selected_effect, 1) << "Distortion";
  EXPECT_EQ(g.fx_rack.grabbed_effect, 255);
  EXPECT_EQ(g.fx_rack.accent, (ui::Color{1.0f, 0.5412f, 0.2392f, 1.0f}));

  const ostrel::ModulationUiState& m = g.modulation;
  EXPECT_FALSE(m.hovered_row.has_value());
  EXPECT_FALSE(m.status.has_value());
  EXPECT_FALSE(m.flash_until.has_value());
  EXPECT_EQ(m.press_pos, (ui::Point{0, 0}));
  EXPECT_EQ(m.cursor_pos, (ui::Point{0, 0}));
  EXPECT_EQ(m.accent, (ui::Color{1.0f, 0.5412f, 0.2392f, 1.0f}));
  EXPECT_EQ(m.pressed_source, 255);
  EXPECT_EQ(m.armed_source, 255);
  EXPECT_EQ(m.hovered_source, 255);
  EXPECT_EQ(m.hovered_control, 255);
  // These are handles, so equality means the editor reads the very objects the engine side writes,
  // not copies with equal contents.
  EXPECT_EQ(m.source_values, app.fx.shared.mod_source_values);
  EXPECT_EQ(m.mod_offsets, app.fx.shared.mod_offsets);

  const EditorState& e = g.editor;
  EXPECT_EQ(e.browser.ids.size(), 153u);
  EXPECT_FALSE(e.browser.open);
  EXPECT_TRUE(e.browser.is_unfiltered());
  EXPECT_EQ(e.browser.preset_at_open, 255);
  EXPECT_FALSE(e.keyboard.has_value()) << "no computer keyboard under CLAP";
  EXPECT_TRUE(key_labels(e).empty());
  EXPECT_EQ(e.strip_height, 56.0f);
  EXPECT_EQ(e.requested_preset, 255);
  EXPECT_EQ(e.notes, app.fx.shared.held_notes);
  EXPECT_EQ(e.zoom, app.fx.shared.params->ui_zoom);
  for (bool h : e.held) EXPECT_FALSE(h);

  EXPECT_FALSE(g.held_pitch.has_value());
  EXPECT_EQ(g.page, 0u);
  EXPECT_FALSE(g.modified);
  EXPECT_EQ(g.highlight, 255);
  EXPECT_EQ(g.hovered_section, 255);
  EXPECT_EQ(g.shared.params, app.fx.shared.params);
}

TEST(EditorBoot, ComputerKeyboardOnlyUnderTheStandaloneInterface) {
  struct Case {
    host::PluginApi api;
    bool keyboard;
  };
  // Each interface gets its own App, since the keyboard is decided at boot.
  for (const Case c : {Case{host::PluginApi::Clap, false}, Case{host::PluginApi::Vst3, false},
                       Case{host::PluginApi::Standalone, true}}) {
    App app(c.api);
    EXPECT_EQ(app.gui.editor.keyboard.has_value(), c.keyboard) << int(c.api);
    EXPECT_EQ(key_labels(app.gui.editor).size(), c.keyboard ? 18u : 0u);
  }
}

TEST(EditorBoot, Settings) {
  const ui::Settings s = TolvarGui::settings({{1100, 700}, 1.0f});
  const ui::FontBlob expected[] = {ui::fonts::geist_regular(), ui::fonts::geist_medium(), ui::fonts::geist_semibold(),
                                   ui::fonts::geist_mono_regular(), ui::fonts::geist_mono_medium()};
  // Fatal on a mismatch, because the loop below indexes five entries. The order of the fonts is
  // checked too.
  ASSERT_EQ(s.fonts.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.fonts[i].data, expected[i].data) << i;
    EXPECT_EQ(s.fonts[i].size, expected[i].size) << i;
  }
  EXPECT_EQ(s.default_font.family, "Geist");
  EXPECT_EQ(s.default_font.weight, ui::Weight::Normal);
  EXPECT_EQ(s.default_font.stretch, ui::Stretch::Normal);
  EXPECT_EQ(s.default_font.style, ui::FontStyle::Normal);
  EXPECT_EQ(s.default_text_size, 16.0f);
  EXPECT_TRUE(s.antialiasing);
}
