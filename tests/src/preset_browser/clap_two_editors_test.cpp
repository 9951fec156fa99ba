// Two editors of the plug-in open, each with its browser: A, the other one, in a host window of
// its own (in this process, or in another as hosts that run each plug-in apart have it), and B,
// the fixture's, in the host's window. Another client's window had the focus before either field
// took it. A's field takes the keys first, then B's; then A's window is hidden and shown again,
// and A's field takes them back from B. Whichever field holds the keys, those it does not use
// reach the other client's window, press and release, and none ends on an editor's window (an
// editor drops keys another client sends it); Escape gives the focus to the other client's window.
// Skips without an X display or XTest.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clap_browser_fixture.hpp"
// Xlib-based helpers last.
#include "clap_editor_host.hpp"
#include "editor_process.hpp"

namespace {

using namespace clap_browser_test;
using Keys = std::vector<std::string>;

// A's host window, as large as its editor, at the screen's lower right: over the host's window's
// lower right corner, clear of B's preset bar and search field and of the other client's window.
constexpr int kOtherEditorX = 800, kOtherEditorY = 380;

class TwoEditors : public ClapBrowserBesideAnotherClient {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ClapBrowserBesideAnotherClient::SetUp());
    if (IsSkipped()) return;
    window.turn = [this] {
      run_loop();
      if (in_process) in_process->run_loop();
    };
  }
  void TearDown() override {
    in_process.reset();
    ClapBrowserBesideAnotherClient::TearDown();
  }

  // A open in `a_window`, its editor `a`: the case.
  void fields_take_the_keys_from_each_other(Window a_window, Window a) {
    ASSERT_NE(a, 0u) << "the other editor did not open";
    ASSERT_TRUE(until([&] { return window.colours(a) >= 2; })) << "the other editor drew nothing";
    ASSERT_NO_FATAL_FAILURE(open_editor());
    Display* d = window.display();
    // The editors' windows as the test sees them: any key sent to one is lost.
    for (Window w : {a, child}) XSelectInput(d, w, KeyPressMask | KeyReleaseMask);
    XSync(d, False);

    click_in(a, kBarNameX, kBarNameY);
    ASSERT_TRUE(until([&] { return focus() == a; })) << "A's search field did not take the keyboard";
    ASSERT_NO_FATAL_FAILURE(open_browser());
    other->keys();
    expect_unused_keys_reach_the_other_client(child);

    XUnmapWindow(d, a_window);
    XSync(d, False);
    window.handled(a);
    XMapWindow(d, a_window);
    XSync(d, False);
    ASSERT_TRUE(until([&] { return focus() == a; })) << "A's field did not take the keys again";
    expect_unused_keys_reach_the_other_client(a);

    key("Escape");
    window.handled(a);
    EXPECT_TRUE(focus_reaches(other->window())) << "Escape gives the focus to the window that had it";
    Keys sent_to_editors;
    for (Window w : {a, child})
      for (const std::string& k : test_support::key_events(d, w))
        if (k.ends_with(" sent")) sent_to_editors.push_back(k);
    EXPECT_EQ(sent_to_editors, Keys{}) << "keys sent to an editor's window are lost";
  }

  // Ctrl+S, F1 and Tab typed into the field of `editor`, which holds the keys.
  void expect_unused_keys_reach_the_other_client(Window editor) {
    key("s", "Control_L");
    key("F1");
    key("Tab");
    window.handled(editor);
    EXPECT_EQ(other->keys(), (Keys{"press Control_L sent", "press s sent", "release s sent", "release Control_L sent",
                                   "press F1 sent", "release F1 sent", "press Tab sent", "release Tab sent"}));
  }

  std::unique_ptr<plugin_host::ClapEditorHost> in_process;
};

TEST_F(TwoEditors, InOneProcess) {
  in_process = std::make_unique<plugin_host::ClapEditorHost>(*module, window.display(), kOtherEditorX, kOtherEditorY);
  ASSERT_TRUE(in_process->ok());
  const Window a = in_process->open();
  fields_take_the_keys_from_each_other(in_process->window(), a);
}

TEST_F(TwoEditors, InTwoProcesses) {
  plugin_host::EditorProcess a(TOLVAR_TEST_EDITOR_PROCESS, kOtherEditorX, kOtherEditorY);
  fields_take_the_keys_from_each_other(a.window(), a.editor());
}

}  // namespace
