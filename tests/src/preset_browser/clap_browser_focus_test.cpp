// The keyboard focus the browser's search field takes, tried as hosts and desktops move it:
// - every key release reaches the window that got its press: a key pressed in the host's window
//   and released with the pointer over the editor, a shortcut held while Escape gives the focus
//   back (also to a host's main window that is not the editor's parent), a key already held,
//   repeating, when the field takes the keys or the pointer comes over the editor, and real
//   releases among copies another client sends back;
// - the field looks focused only while typed keys reach it, takes none while the focus is
//   elsewhere, and takes the keys again when clicked, when its window is mapped again by another
//   client or shown again by the host, or when a window manager maps the host's window late;
// - the focus goes back to the window that had it at the last take, never to a stranger that
//   took a destroyed window's id before a busy host hid the editor, nor to the root, and a focus
//   the host set on its own window meanwhile stays there.
// Every key is counted on the window it should reach: each press and each release, none missing
// and none twice. Skips without an X display or XTest.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "clap_browser_fixture.hpp"

#include <X11/XKBlib.h>

namespace {

using namespace clap_browser_test;
using Keys = std::vector<std::string>;

// The search field's middle (it spans x 190..1089, y 88..118), and a point of the editor away
// from every control (below the type list), in the window's pixels.
constexpr int kSearchX = 640, kSearchY = 103;
constexpr int kQuietX = 90, kQuietY = 550;

// The server's autorepeat made quick for a case (a held key repeats after 50 ms, every 20 ms), and
// the connections given report a repeat as a press alone (detectable autorepeat), as the plug-in's
// does: each window's presses and releases can then be counted. Both restored after.
class QuickAutorepeat {
 public:
  explicit QuickAutorepeat(std::vector<Display*> displays) : displays_(std::move(displays)) {
    Display* d = displays_.front();
    XkbGetAutoRepeatRate(d, XkbUseCoreKbd, &delay_, &interval_);
    XKeyboardState state{};
    XGetKeyboardControl(d, &state);
    was_on_ = state.global_auto_repeat == AutoRepeatModeOn;
    XAutoRepeatOn(d);
    XkbSetAutoRepeatRate(d, XkbUseCoreKbd, 50, 20);
    for (Display* each : displays_) {
      Bool supported = False;
      XkbSetDetectableAutoRepeat(each, True, &supported);
      ok_ = ok_ && supported;
      XSync(each, False);
    }
  }
  ~QuickAutorepeat() {
    Display* d = displays_.front();
    XkbSetAutoRepeatRate(d, XkbUseCoreKbd, delay_, interval_);
    if (!was_on_) XAutoRepeatOff(d);
    for (Display* each : displays_) {
      XkbSetDetectableAutoRepeat(each, False, nullptr);
      XSync(each, False);
    }
  }
  QuickAutorepeat(const QuickAutorepeat&) = delete;
  QuickAutorepeat& operator=(const QuickAutorepeat&) = delete;
  bool ok() const { return ok_; }

 private:
  std::vector<Display*> displays_;
  unsigned delay_ = 660, interval_ = 40;
  bool was_on_ = true;
  bool ok_ = true;
};

// Keys as a window received them, with the repeats of a held key (the same press again) left out.
Keys without_repeats(const Keys& keys) {
  Keys out;
  for (const std::string& k : keys)
    if (out.empty() || k != out.back() || k.rfind("press ", 0) != 0) out.push_back(k);
  return out;
}
// How long a case holds a key once its events reach the editor: several repeats.
constexpr std::chrono::milliseconds kHeld{250};

// A key pressed in the host's window and released over the editor, and a shortcut held while
// Escape closes the browser, released over the editor once the focus is back on the host's window:
// each release reaches the host's window, which got the press. The editor's own Escape stays its.
TEST_F(ClapBrowserTest, EveryReleaseReachesTheWindowThatGotItsPress) {
  ASSERT_NO_FATAL_FAILURE(open_editor());
  watch_host_keys();
  host_keys();

  // The pointer on the host's window beside the editor (its menu bar), the key held, then the
  // pointer over the editor for the release.
  window.pointer_to(window.parent(), 1150, 850);
  key_down("s");
  window.pointer_to(child, kQuietX, kQuietY);
  key_up("s");
  EXPECT_EQ(host_keys(), (Keys{"press s", "release s sent"}));

  ASSERT_NO_FATAL_FAILURE(open_browser());
  window.pointer_to(child, kQuietX, kQuietY);
  key_down("Control_L");
  key_down("s");
  key_down("Escape");
  ASSERT_TRUE(until([&] { return focus() == window.parent(); })) << "Escape gives the focus back";
  key_up("Escape");
  key_up("s");
  key_up("Control_L");
  EXPECT_EQ(host_keys(), (Keys{"press Control_L sent", "press s sent", "release s sent", "release Control_L sent"}));
}

// The host's main window holds the focus and the editor's parent is a window inside it, as in
// hosts whose plug-in windows are widgets of their main window: a shortcut held in the field while
// Escape gives the focus back to the main window, released over the editor, is released on the
// main window, which got its press.
TEST_F(ClapBrowserTest, ReleasesAfterEscapeReachTheMainWindowThatGotThePresses) {
  Display* d = window.display();
  const NestedHostWindow windows(*this);
  const Window main = windows.outer, host = windows.host;
  for (Window w : {main, host}) XSelectInput(d, w, KeyPressMask | KeyReleaseMask);
  ASSERT_TRUE(until([&] { return window.attributes(main).map_state == IsViewable; }));
  XSetInputFocus(d, main, RevertToParent, CurrentTime);
  child = open(host);
  ASSERT_NE(child, 0u);
  ASSERT_TRUE(until([&] { return window.colours(child) >= 2; }));
  ASSERT_NO_FATAL_FAILURE(open_browser());

  window.pointer_to(child, kQuietX, kQuietY);
  key_down("Control_L");
  key_down("s");
  key_down("Escape");
  ASSERT_TRUE(until([&] { return focus() == main; })) << "Escape gives the focus back";
  key_up("Escape");
  key_up("s");
  key_up("Control_L");
  EXPECT_EQ(test_support::key_events(d, main),
            (Keys{"press Control_L sent", "press s sent", "release s sent", "release Control_L sent"}));
  EXPECT_TRUE(test_support::key_events(d, host).empty()) << "a release went to the editor's parent";
}

// A key held in the host's window, repeating, while the pointer comes over the editor (the host's
// window keeps the focus): its repeats reach the editor, which uses Escape, and its release goes
// to the host's window, which got the press.
TEST_F(ClapBrowserTest, AKeyHeldWhenThePointerComesOverTheEditorIsReleasedWhereItWasPressed) {
  QuickAutorepeat quick({window.display()});
  ASSERT_TRUE(quick.ok()) << "no detectable autorepeat";
  ASSERT_NO_FATAL_FAILURE(open_editor());
  watch_host_keys();
  host_keys();
  window.pointer_to(window.parent(), 1150, 850);
  key_down("Escape");
  window.pointer_to(child, kQuietX, kQuietY);
  run_for(kHeld);
  key_up("Escape");
  EXPECT_EQ(without_repeats(host_keys()), (Keys{"press Escape", "release Escape sent"}));
}

// The same when the search field takes the keys while a letter is held in another client's
// window: the field may type its repeats, but its release goes to the client that got the press.
TEST_F(ClapBrowserBesideAnotherClient, AKeyHeldWhenTheFieldTakesTheKeysIsReleasedWhereItWasPressed) {
  QuickAutorepeat quick({window.display(), other->display()});
  ASSERT_TRUE(quick.ok()) << "no detectable autorepeat";
  ASSERT_NO_FATAL_FAILURE(open_editor());
  other->keys();
  key_down("x");
  ASSERT_NO_FATAL_FAILURE(open_browser());
  run_for(kHeld);
  key_up("x");
  EXPECT_EQ(without_repeats(other->keys()), (Keys{"press x", "release x sent"}));
  EXPECT_TRUE(editor_has_focus());
}

// Another client sends back every key it gets, as a host returns those it has no use for: the
// copies change nothing of what the editor sends on. Each key goes down, up and down again before
// the copies come back, so a copy of the first release lands between the second press and its
// release.
TEST_F(ClapBrowserBesideAnotherClient, KeysSentBackByAnotherClientLoseNoRelease) {
  ASSERT_NO_FATAL_FAILURE(open_search());
  other->keys();
  Keys echoed;
  for (const char* k : {"Shift_L", "Control_L", "F1", "Shift_L"}) {
    key_down(k);
    key_up(k);
    key_down(k);
    for (const std::string& e : other->echo_keys_to(child)) echoed.push_back(e);
    window.handled(child);
    key_up(k);
    for (const std::string& e : other->echo_keys_to(child)) echoed.push_back(e);
    window.handled(child);
    const std::string sent = std::string(k) + " sent";
    const Keys expected{"press " + sent, "release " + sent, "press " + sent, "release " + sent};
    EXPECT_EQ(echoed, expected) << k;
    echoed.clear();
  }
  EXPECT_TRUE(other->echo_keys_to(child).empty()) << "the copies are never sent on again";
  EXPECT_TRUE(editor_has_focus());
}

// The pixels of the field's left part (its border, caret and first characters) as the server
// shows them.
std::vector<unsigned long> field_pixels(Display* d, Window child) {
  constexpr int kX = 186, kY = 85, kW = 420, kH = 38;
  std::vector<unsigned long> out;
  XSync(d, False);
  XImage* img = XGetImage(d, child, kX, kY, kW, kH, AllPlanes, ZPixmap);
  if (img == nullptr) return out;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) out.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return out;
}

// With the focus on another client's window the field looks exactly as it does unfocused, and a
// key that reaches the editor while the host's window has the focus (the pointer over the editor)
// is not typed there but goes on to the host; a click on the field takes the keys again.
TEST_F(ClapBrowserBesideAnotherClient, TheFieldLooksFocusedOnlyWhileTypedKeysReachIt) {
  ASSERT_NO_FATAL_FAILURE(open_search());
  window.pointer_to(child, kQuietX, kQuietY);
  window.handled(child);
  const std::vector<unsigned long> focused = field_pixels(window.display(), child);

  other->take_focus();
  ASSERT_TRUE(until([&] { return field_pixels(window.display(), child) != focused; })) << "the field still looks focused";
  const std::vector<unsigned long> elsewhere = field_pixels(window.display(), child);

  // A row click takes the keyboard again and the focus out of the field: how it looks unfocused.
  click(kRowX, kFirstRowY + 2 * kRowHeight);
  ASSERT_TRUE(until([&] { return preset() == 2 && editor_has_focus(); }));
  window.pointer_to(child, kQuietX, kQuietY);
  window.handled(child);
  EXPECT_EQ(field_pixels(window.display(), child), elsewhere) << "with the focus elsewhere the field looks unfocused";

  // Focused again; the host takes the keyboard; "x" typed with the pointer over the editor.
  click(kSearchX, kSearchY);
  ASSERT_TRUE(until([&] { return editor_has_focus(); }));
  window.pointer_to(child, kQuietX, kQuietY);
  EXPECT_TRUE(until([&] { return field_pixels(window.display(), child) == focused; }));
  watch_host_keys();
  host_takes_focus();
  EXPECT_TRUE(until([&] { return field_pixels(window.display(), child) == elsewhere; }));
  key("x");
  EXPECT_EQ(host_keys(), (Keys{"press x sent", "release x sent"})) << "the key goes on to the host";

  // A click on the field takes the keys again: "bell dark" finds the Tibetan Bowl, which "xbell
  // dark" would not.
  click(kSearchX, kSearchY);
  ASSERT_TRUE(until([&] { return editor_has_focus(); }));
  expect_typed_search_finds_the_tibetan_bowl();
  EXPECT_TRUE(host_keys().empty());
  EXPECT_TRUE(other->keys().empty());
}

// Another client unmaps the host's window with the browser open, and maps it again.
TEST_F(ClapBrowserBesideAnotherClient, TheHostsWindowUnmappedAndMappedAgainByAnotherClient) {
  ASSERT_NO_FATAL_FAILURE(open_search());
  XUnmapWindow(other->display(), window.parent());
  XSync(other->display(), False);
  EXPECT_TRUE(focus_reaches(other->window())) << "not viewable: back to the window that had it";

  XMapWindow(other->display(), window.parent());
  XSync(other->display(), False);
  EXPECT_TRUE(until([&] { return editor_has_focus(); })) << "viewable again: the search field takes the keys";
  other->keys();
  expect_typed_search_finds_the_tibetan_bowl();
  EXPECT_TRUE(other->keys().empty()) << "typed keys are the field's";
}

// As Ardour closes and reopens its plug-in window: the host focuses its own window, hides it, and
// shows it again. The focus it set was the host's when it hid the window, and is not moved; shown
// again with the browser open, the search field takes the keys.
TEST_F(ClapBrowserBesideAnotherClient, TheHostFocusesHidesAndShowsItsWindow) {
  ASSERT_NO_FATAL_FAILURE(open_search());
  host_takes_focus();
  XUnmapWindow(window.display(), window.parent());
  XSync(window.display(), False);
  window.handled(child);
  EXPECT_NE(focus(), other->window()) << "the focus the host had is no longer ours to give back";

  XMapWindow(window.display(), window.parent());
  XSync(window.display(), False);
  EXPECT_TRUE(until([&] { return editor_has_focus(); })) << "shown again: the search field takes the keys";
  other->keys();
  expect_typed_search_finds_the_tibetan_bowl();
  EXPECT_TRUE(other->keys().empty()) << "typed keys are the field's";
}

// The host's window sits in a frame whose window manager maps it 20 ms after the host asks.
TEST_F(ClapBrowserBesideAnotherClient, AWindowManagerThatMapsTheHostsWindowLate) {
  Display* d = window.display();
  const NestedHostWindow windows(*this);
  const Window frame = windows.outer, host = windows.host;
  test_support::LateMapper manager(frame);
  ASSERT_TRUE(manager.ok());

  child = open(host);
  ASSERT_NE(child, 0u);
  ASSERT_TRUE(until([&] { return window.colours(child) >= 2; }));
  ASSERT_NO_FATAL_FAILURE(open_browser());

  ASSERT_TRUE(gui->hide(plugin()));
  XUnmapWindow(d, host);
  XSync(d, False);
  ASSERT_TRUE(focus_reaches(other->window()));
  XMapWindow(d, host);  // goes to the window manager
  XSync(d, False);
  ASSERT_TRUE(gui->show(plugin()));
  run_for(std::chrono::milliseconds(20));
  ASSERT_EQ(manager.map_requested(), 1);
  EXPECT_TRUE(until([&] { return editor_has_focus(); })) << "mapped late: the search field takes the keys";

  other->keys();
  type("xy");
  key("Escape");
  EXPECT_TRUE(focus_reaches(other->window())) << "Escape gives the focus back";
  EXPECT_TRUE(other->keys().empty()) << "x, y and Escape were the editor's";
}

// The host takes the focus on its own window while the browser is open, and the field is clicked
// again: the host's window is the one the focus goes back to now, and unused keys go there.
TEST_F(ClapBrowserBesideAnotherClient, TheFocusGoesBackToTheWindowThatHadItAtTheLastTake) {
  ASSERT_NO_FATAL_FAILURE(open_search());
  host_takes_focus();
  click(kSearchX, kSearchY);
  ASSERT_TRUE(until([&] { return editor_has_focus(); }));
  watch_host_keys();
  other->keys();
  key("F1");
  EXPECT_EQ(host_keys(), (Keys{"press F1 sent", "release F1 sent"}));
  key("Escape");
  EXPECT_TRUE(focus_reaches(window.parent())) << "Escape gives the focus to the host's window";
  EXPECT_TRUE(other->keys().empty()) << "nothing goes to the window that had the focus before";
}

// A busy host: the window that had the focus is destroyed and a new client's window takes its id,
// and the host hides the editor before the editor has read of it. Neither the focus nor, once
// shown again, an unused key goes to the stranger.
TEST_F(ClapBrowserBesideAnotherClient, ABusyHostHidesTheEditorAfterTheFocusedWindowsIdWasTaken) {
  ASSERT_NO_FATAL_FAILURE(open_search());
  const Window old = other->window();
  other.reset();
  auto stranger = test_support::OtherClient::with_window_id(old);
  ASSERT_TRUE(stranger) << "no client got the quit client's ids";
  stranger->map();
  ASSERT_TRUE(gui->hide(plugin()));  // no frame since the window went
  EXPECT_NE(focus(), stranger->window()) << "the focus went to the stranger";
  EXPECT_TRUE(focus_reaches(window.parent()));

  ASSERT_TRUE(gui->show(plugin()));
  ASSERT_TRUE(until([&] { return editor_has_focus(); }));
  key("F1");
  key("Escape");
  EXPECT_TRUE(focus_reaches(window.parent()));
  EXPECT_TRUE(stranger->keys().empty()) << "an unused key went to the stranger";
}

// The host unmaps the editor's window and gives its own window the focus before the editor has
// read of the unmap: that focus is the host's, and stays.
TEST_F(ClapBrowserBesideAnotherClient, AFocusTheHostSetWhileTheEditorWasUnmappedStaysThere) {
  ASSERT_NO_FATAL_FAILURE(open_search());
  Display* d = window.display();
  XUnmapWindow(d, child);
  XSetInputFocus(d, window.parent(), RevertToParent, CurrentTime);
  XSync(d, False);
  window.handled(child);
  EXPECT_EQ(focus(), window.parent());

  // Mapped again with the browser open: the field takes the keys, and gives them back to the host.
  XMapWindow(d, child);
  XSync(d, False);
  EXPECT_TRUE(until([&] { return editor_has_focus(); }));
  key("Escape");
  EXPECT_TRUE(focus_reaches(window.parent()));
}

// The host unmaps its window and then hides the editor: the focus the editor gives back cannot
// go to an unmapped window and stays on the root. Shown again with the browser open, the field
// takes the keys from the root, which never counts as the window that had the focus: unused keys
// go to the host's window, and so does the focus on Escape.
TEST_F(ClapBrowserTest, TheRootIsNeverTheWindowThatHadTheFocus) {
  ASSERT_NO_FATAL_FAILURE(open_editor());
  ASSERT_NO_FATAL_FAILURE(open_browser());
  Display* d = window.display();
  XUnmapWindow(d, window.parent());
  XSync(d, False);
  window.handled(child);
  ASSERT_TRUE(gui->hide(plugin()));
  ASSERT_TRUE(until([&] { return focus() == DefaultRootWindow(d); })) << focus();

  XMapWindow(d, window.parent());
  XSync(d, False);
  ASSERT_TRUE(gui->show(plugin()));
  ASSERT_TRUE(until([&] { return editor_has_focus(); })) << "shown again: the search field takes the keys";
  watch_host_keys();
  host_keys();
  key("F1");
  key("s", "Control_L");
  EXPECT_EQ(host_keys(), (Keys{"press F1 sent", "release F1 sent", "press Control_L sent", "press s sent",
                               "release s sent", "release Control_L sent"}));
  key("Escape");
  EXPECT_TRUE(until([&] { return focus() == window.parent(); })) << focus();
}

}  // namespace
