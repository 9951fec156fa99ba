// The preset browser of the product's editor as a musician reaches it in a DAW: Tolvar.clap loaded
// by the test host, its editor opened through CLAP gui ("x11") as a child of the host's X11 window,
// and real input through the X server (XTest), so keys go wherever the server's keyboard focus
// is. A click on the preset bar opens the browser and puts the focus in its search field; typing,
// the arrow keys, Enter, Escape and a paste from the CLIPBOARD then do their work, seen from the
// host as the "Preset" parameter's value and the window's keyboard focus.
//
// Beside another client whose window held the focus before the browser opened (a terminal, xev):
// the keys the search field has no use for (a DAW's F-keys and Ctrl shortcuts) reach that window;
// the focus goes back to it when the editor is hidden, closed or destroyed; and once that window
// is gone, the focus and the keys never go to a stranger's window that took over its id. Picking
// a preset tells the host the "Preset" value without a gesture, which hosts may not make on it.
// Skips without an X display or XTest.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "clap_browser_fixture.hpp"
#include "tests/common/x11_clipboard_owner.hpp"

namespace {

using namespace clap_browser_test;

TEST_F(ClapBrowserTest, SearchAuditionKeepGoBackAndPasteWithARealKeyboard) {
  ASSERT_NO_FATAL_FAILURE(open_editor());
  ASSERT_EQ(preset(), 0);
  EXPECT_FALSE(editor_has_focus());

  ASSERT_NO_FATAL_FAILURE(open_browser());
  type("bell dark");
  // The first step lands on the first match, not on the preset after Init: the list is filtered.
  key("Down");
  EXPECT_TRUE(until([&] { return preset() == kTibetanBowl; })) << preset();
  key("Down");
  EXPECT_TRUE(until([&] { return preset() == kTempleBell; })) << preset();
  key("Up");
  EXPECT_TRUE(until([&] { return preset() == kTibetanBowl; })) << preset();
  EXPECT_TRUE(editor_has_focus()) << "auditioning keeps the search field";

  // Enter keeps the auditioned preset; the browser closes and the keyboard goes back to the host.
  key("Return");
  EXPECT_TRUE(until([&] { return !editor_has_focus(); })) << "the browser is still open";
  EXPECT_EQ(preset(), kTibetanBowl);

  // Reopened (the search is still set), stepped, and left with Escape: back to the preset at
  // opening.
  ASSERT_NO_FATAL_FAILURE(open_browser());
  key("Down");
  EXPECT_TRUE(until([&] { return preset() == kTempleBell; })) << preset();
  key("Escape");
  EXPECT_TRUE(until([&] { return preset() == kTibetanBowl && !editor_has_focus(); })) << preset();

  // A search pasted from another client's CLIPBOARD over the selected old one.
  test_support::ClipboardOwner owner(window.display(), "gong");
  ASSERT_TRUE(owner.owns());
  ASSERT_NO_FATAL_FAILURE(open_browser());
  key("a", "Control_L");
  key("v", "Control_L");
  key("Down");
  EXPECT_TRUE(until([&] { return preset() == kGamelanGong; })) << preset();
  key("Escape");
  EXPECT_TRUE(until([&] { return preset() == kTibetanBowl && !editor_has_focus(); })) << preset();
}

// Reopened, the search field goes on after the text it kept.
TEST_F(ClapBrowserTest, TypingAfterReopeningAddsToTheEndOfTheSearch) {
  ASSERT_NO_FATAL_FAILURE(open_editor());
  ASSERT_NO_FATAL_FAILURE(open_browser());
  type("bell");
  key("Escape");
  ASSERT_TRUE(until([&] { return !editor_has_focus(); }));
  ASSERT_NO_FATAL_FAILURE(open_browser());
  type(" dark");  // "bell dark": at the start it would be " darkbell", which nothing matches
  key("Down");
  EXPECT_TRUE(until([&] { return preset() == kTibetanBowl; })) << preset();
}

// A row click loads the preset: every sound parameter comes as the host's gestures, and the
// "Preset" value alone, outside any gesture; the saved state names the preset as before.
TEST_F(ClapBrowserTest, APickedPresetTellsItsIndexWithoutAGesture) {
  ASSERT_NO_FATAL_FAILURE(open_editor());
  ASSERT_NO_FATAL_FAILURE(open_browser());
  plugin_host::EventList none;
  inst->params->flush(plugin(), none.input(), inst->outputs.output());
  inst->outputs.items.clear();

  click(kRowX, kFirstRowY + 2 * kRowHeight);
  ASSERT_TRUE(until([&] { return preset() == 2; })) << preset();
  inst->params->flush(plugin(), none.input(), inst->outputs.output());
  int begins = 0, ends = 0, preset_values = 0;
  for (const auto& item : inst->outputs.items) {
    begins += item.type == clap::kEventParamGestureBegin;
    ends += item.type == clap::kEventParamGestureEnd;
    if (item.param_id != preset_id) continue;
    EXPECT_EQ(item.type, clap::kEventParamValue) << "a gesture on the read-only Preset";
    if (item.type == clap::kEventParamValue) {
      ++preset_values;
      EXPECT_EQ(item.value, 2.0);
    }
  }
  EXPECT_EQ(preset_values, 1);
  EXPECT_GT(begins, 100) << "the sound's parameters still come as gestures";
  EXPECT_EQ(begins, ends);
  const auto saved = nlohmann::json::parse(inst->save());
  EXPECT_EQ(saved.at("params").at("preset"), nlohmann::json({{"string", "upright_pizz"}}));
}

TEST_F(ClapBrowserBesideAnotherClient, HostShortcutsGoOnWhileTheSearchFieldTypes) {
  ASSERT_NO_FATAL_FAILURE(open_search());
  other->keys();
  struct Case {
    const char* keysym;
    const char* modifier;
  };
  for (const Case& c : {Case{"F1", nullptr}, Case{"F12", nullptr}, Case{"s", "Control_L"}, Case{"q", "Control_L"},
                        Case{"x", "Alt_L"}, Case{"Insert", nullptr}, Case{"Pause", nullptr}}) {
    key(c.keysym, c.modifier);
    std::vector<std::string> expected;
    if (c.modifier) expected.push_back(std::string("press ") + c.modifier + " sent");
    expected.push_back(std::string("press ") + c.keysym + " sent");
    expected.push_back(std::string("release ") + c.keysym + " sent");
    if (c.modifier) expected.push_back(std::string("release ") + c.modifier + " sent");
    EXPECT_EQ(other->keys(), expected) << c.keysym << " reaches the window that had the focus";
  }
  EXPECT_TRUE(editor_has_focus()) << "the search field keeps the keyboard";
  EXPECT_EQ(preset(), 0);

  // Letters and Space still type: "bell dark" finds the Tibetan Bowl first.
  expect_typed_search_finds_the_tibetan_bowl();
  EXPECT_TRUE(other->keys().empty()) << "typed keys are the field's";
}

TEST_F(ClapBrowserBesideAnotherClient, TheFocusNeverGoesToAWindowThatTookADestroyedWindowsId) {
  ASSERT_NO_FATAL_FAILURE(open_search());
  const Window old = other->window();
  other.reset();  // the client quits: its window is destroyed
  auto stranger = test_support::OtherClient::with_window_id(old);
  ASSERT_TRUE(stranger) << "no client got the quit client's ids";
  ASSERT_EQ(stranger->window(), old);
  stranger->map();
  ASSERT_TRUE(editor_has_focus());

  key("F1");
  EXPECT_TRUE(stranger->keys().empty()) << "an unused key went to the stranger's window";
  key("Escape");
  EXPECT_TRUE(focus_reaches(window.parent())) << "the focus goes to the host's window";
  EXPECT_NE(focus(), stranger->window());
}

TEST_F(ClapBrowserBesideAnotherClient, HidingClosingOrDestroyingTheEditorGivesTheFocusBack) {
  ASSERT_NO_FATAL_FAILURE(open_search());
  ASSERT_TRUE(gui->hide(plugin()));
  EXPECT_TRUE(focus_reaches(other->window())) << "hidden: back to the window that had it";
  ASSERT_TRUE(gui->show(plugin()));
  EXPECT_TRUE(until([&] { return editor_has_focus(); })) << "shown again with the search field focused";

  gui->destroy(plugin());
  child = 0;
  EXPECT_EQ(focus(), other->window()) << "closed: back at once";

  ASSERT_NO_FATAL_FAILURE(open_search());
  XDestroyWindow(window.display(), std::exchange(child, 0));  // the host destroys the editor's window
  XSync(window.display(), False);
  EXPECT_TRUE(focus_reaches(other->window())) << "destroyed: back to the window that had it";
  gui->destroy(plugin());
  EXPECT_EQ(focus(), other->window());
}

}  // namespace
