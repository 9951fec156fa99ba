// The editor state through gui_update: on-screen and computer-keyboard notes, window size and
// zoom, and the hold on a preset chosen in the browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/src/editor/app_fixture.hpp"

using namespace tolvar;
using editor_test::App;
using BM = dravik::PresetBrowserMessage;
using KE = dravik::ComputerKeyEvent;

namespace {

// "+60@0.7", "-60".
std::vector<std::string> show(const std::vector<dravik::GuiNote>& notes) {
  std::vector<std::string> out;
  for (const dravik::GuiNote& n : notes) {
    char buf[32];
    // A note-off is shown without a velocity. %g prints six significant digits, so the float 0.7f
    // reads "0.7".
    if (n.is_note_off()) std::snprintf(buf, sizeof buf, "-%d", n.note());
    else std::snprintf(buf, sizeof buf, "+%d@%g", n.note(), n.velocity());
    out.push_back(buf);
  }
  return out;
}

// Sends the key as the event filter would, with the character as its code number, but without
// going through the filter.
void key(App& app, uint32_t kind, char c) { app.send_editor(EditorMessage::ComputerKey{KE{kind, static_cast<uint32_t>(c)}}); }

}  // namespace

TEST(EditorState, OnScreenKeysQueueNotes) {
  App app;
  app.send_editor(keyboard_press_message(61));
  app.send_editor(keyboard_release_message(61));
  EXPECT_EQ(show(app.drain_notes()), (std::vector<std::string>{"+61@0.7", "-61"}));
}

TEST(EditorState, ComputerKeyboardUnderTheStandaloneInterface) {
  App app(host::PluginApi::Standalone);
  key(app, KE::kKeyDown, 'a');
  // A key that is already held is ignored, so a repeated press starts no second note.
  key(app, KE::kKeyDown, 'a');
  EXPECT_EQ(show(app.drain_notes()), (std::vector<std::string>{"+60@0.7"})) << "no second note-on";
  // The octave goes up while a is held. Its release must still end 60, the note it started, and
  // only the next press gives 72.
  key(app, KE::kKeyDown, 'x');
  key(app, KE::kKeyUp, 'a');
  key(app, KE::kKeyUp, 'a');
  key(app, KE::kKeyDown, 'a');
  EXPECT_EQ(show(app.drain_notes()), (std::vector<std::string>{"-60", "+72@0.7"}));
  EXPECT_EQ(key_labels(app.gui.editor).front(), (std::pair<uint8_t, char>{72, 'A'}));

  // Back down one octave with a still holding 72, so k now plays 72 as well and two keys hold the
  // same pitch.
  key(app, KE::kKeyDown, 'z');
  key(app, KE::kKeyDown, 'k');  // 72 again, at octave 4
  key(app, KE::kKeyDown, 'w');
  key(app, KE::kKeyUp, 'w');
  app.drain_notes();
  // Each held key sends its own note-off, even for a shared pitch; w was released before and sends
  // none.
  app.send_editor(EditorMessage::ComputerKey{KE{KE::kReleaseAll, 0}});
  EXPECT_EQ(show(app.drain_notes()), (std::vector<std::string>{"-72", "-72"}))
      << "focus lost: the held keys a (72) and k (72) in slot order";

  // Octave keys at their limits send nothing.
  for (int i = 0; i < 6; ++i) key(app, KE::kKeyDown, 'x');
  // From octave 4, six steps up would reach 10; the range stops at 8. The ten steps down then stop
  // at 0.
  EXPECT_EQ(app.gui.editor.keyboard->octave(), 8);
  for (int i = 0; i < 10; ++i) key(app, KE::kKeyDown, 'z');
  EXPECT_EQ(app.gui.editor.keyboard->octave(), 0);
  EXPECT_TRUE(app.drain_notes().empty());
  key(app, 7, 'a');  // an unknown kind
  EXPECT_TRUE(app.drain_notes().empty());
}

TEST(EditorState, FocusLostReleasesInSlotOrder) {
  App app(host::PluginApi::Standalone);
  key(app, KE::kKeyDown, 'k');
  // k (72) is pressed before a (60), yet 60 is released first: the order is that of the key slots,
  // not of the presses.
  key(app, KE::kKeyDown, 'a');
  app.drain_notes();
  app.send_editor(EditorMessage::ComputerKey{KE{KE::kReleaseAll, 0}});
  EXPECT_EQ(show(app.drain_notes()), (std::vector<std::string>{"-60", "-72"}));
}

TEST(EditorState, ComputerKeysDoNothingUnderThePluginFormats) {
  for (const host::PluginApi api : {host::PluginApi::Clap, host::PluginApi::Vst3}) {
    App app(api);
    key(app, KE::kKeyDown, 'a');
    key(app, KE::kKeyUp, 'a');
    app.send_editor(EditorMessage::ComputerKey{KE{KE::kReleaseAll, 0}});
    EXPECT_TRUE(app.drain_notes().empty()) << int(api);
    // The keyboard exists only under the standalone interface, so code that uses it has to check
    // for it; even a release of all keys must cope with its absence.
    EXPECT_FALSE(app.gui.editor.keyboard.has_value());
  }
}

TEST(EditorState, WindowSizeAndZoomReachTheWindowAndTheZoomCell) {
  App app;
  app.send_editor(EditorMessage::StoreWindowState{});
  EXPECT_EQ(app.context->stores, 1);
  app.send_editor(zoom_choice_message(1.25f));
  EXPECT_EQ(app.context->zooms, (std::vector<float>{1.25f}));
  EXPECT_EQ(app.params().ui_zoom->load(), 1.25f);
  // Neither message goes through the parameter calls to the host.
  EXPECT_TRUE(app.fx.gui.calls().empty());
}

TEST(EditorState, RequestedPresetIsHeldForThirtyTicksWhileTheHostDoesNotApplyIt) {
  App app;
  app.fx.gui.set_store_values(false);  // the host never applies the preset
  app.send_editor(EditorMessage::Browser{BM::Select{12}});
  EXPECT_EQ(app.gui.editor.requested_preset, 12);
  EXPECT_EQ(app.gui.editor.request_ticks, 30);
  // The second argument is the parameter's own preset, 0 here; a held request takes precedence
  // over it.
  EXPECT_EQ(displayed_preset(app.gui.editor, 0), 12);
  // While held, the browser steps from the requested preset.
  app.fx.gui.clear();
  app.send_editor(EditorMessage::Browser{BM::Step{true}});
  EXPECT_EQ(app.gui.editor.requested_preset, 13);
  EXPECT_EQ(app.fx.gui.calls().back().id, "preset");

  // The request survives 30 ticks and is dropped by the next one; 255 means that none is held.
  for (int t = 1; t <= 30; ++t) {
    app.tick();
    ASSERT_EQ(app.gui.editor.requested_preset, 13) << "tick " << t;
  }
  app.tick();
  EXPECT_EQ(app.gui.editor.requested_preset, 255) << "gone at the 31st tick";
  EXPECT_EQ(displayed_preset(app.gui.editor, 0), 0) << "the parameter's preset shows again";
}

TEST(EditorState, RequestEndsAtTheFirstTickThatSeesItApplied) {
  App app;
  app.send_editor(EditorMessage::Browser{BM::Select{40}});
  EXPECT_EQ(app.params().preset.value(), 40);
  // The parameter already has the new value, but the request is compared with it only on a tick,
  // so it is still held here.
  EXPECT_EQ(app.gui.editor.requested_preset, 40);
  app.tick();
  EXPECT_EQ(app.gui.editor.requested_preset, 255);
}

TEST(EditorState, BrowserOpeningAsksForTheSearchFieldsFocus) {
  App app;
  ui::Task<GuiMessage> task = app.send_editor(EditorMessage::Browser{BM::Toggle{255}});
  ASSERT_EQ(task.actions().size(), 1u);
  const auto* focus = std::get_if<ui::Task<GuiMessage>::Focus>(&task.actions()[0]);
  ASSERT_NE(focus, nullptr);
  // Focus is given by id, so this string must match the id of the search field.
  EXPECT_EQ(focus->id, "preset-browser-search");
  EXPECT_TRUE(app.gui.editor.browser.open);
  // Closing returns no task, so the focus is moved only on opening.
  EXPECT_TRUE(app.send_editor(EditorMessage::Browser{BM::Toggle{255}}).empty());
  EXPECT_FALSE(app.gui.editor.browser.open);
  EXPECT_TRUE(app.fx.gui.calls().empty()) << "opening and closing load nothing";
}
