// The event filters and the subscription batch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/editor/subscriptions.hpp"
#include "tests/src/editor/app_fixture.hpp"

using namespace tolvar;
using editor_test::App;
using ui::EventStatus;

namespace {

// The status tells a filter whether a widget has already used the event. Some filters ignore it,
// so the tables below try both.
constexpr EventStatus kFree = EventStatus::Ignored;
constexpr EventStatus kTaken = EventStatus::Captured;

// A key known by its name only: character and text stay empty, as for Escape or the arrows.
ui::Event named_press(ui::NamedKey key, ui::Modifiers mods = {}) {
  ui::keyboard::KeyPressed k;
  k.key.named = key;
  k.modifiers = mods;
  return k;
}
// The position (code) and the character are given separately, so a test can pair KeyA with "q" as
// another keyboard layout does.
ui::Event key_press(ui::KeyCode code, std::string character, ui::Modifiers mods = {}, bool repeat = false) {
  ui::keyboard::KeyPressed k;
  k.key.character = character;
  k.code = code;
  k.modifiers = mods;
  k.repeat = repeat;
  k.text = character;
  return k;
}
ui::Event key_release(ui::KeyCode code, std::string character, ui::Modifiers mods = {}) {
  return ui::keyboard::KeyReleased{ui::Key{ui::NamedKey::Unnamed, std::move(character)}, code, mods};
}
ui::Event released(ui::MouseButton b) { return ui::mouse::ButtonReleased{b}; }

// The fields are set by position, in the order shift, ctrl, alt, logo.
constexpr ui::Modifiers kShift{true, false, false, false};
constexpr ui::Modifiers kCtrl{false, true, false, false};
constexpr ui::Modifiers kAlt{false, false, true, false};
constexpr ui::Modifiers kLogo{false, false, false, true};

// A message as text, for tables.
std::string show(const std::optional<ostrel::ModulationMessage>& m) {
  // An empty string means that the filter let the event go, which lets the tables write "no
  // message" as "". "?" marks a message that the table does not expect.
  if (!m) return "";
  using M = ostrel::ModulationMessage;
  if (std::holds_alternative<M::EscapePressed>(m->v)) return "EscapePressed";
  if (std::holds_alternative<M::CancelPress>(m->v)) return "CancelPress";
  if (std::holds_alternative<M::LeftReleased>(m->v)) return "LeftReleased";
  if (const auto* c = std::get_if<M::CursorMoved>(&m->v)) {
    char buf[48];
    // The coordinates are cut to whole numbers, so 312.5 reads "312"; the exact values are checked
    // apart from the table.
    std::snprintf(buf, sizeof buf, "CursorMoved %d %d", int(c->x), int(c->y));
    return buf;
  }
  return "?";
}
std::string show(const std::optional<dravik::PresetBrowserMessage>& m) {
  if (!m) return "";
  using M = dravik::PresetBrowserMessage;
  if (std::holds_alternative<M::Keep>(m->v)) return "Keep";
  if (std::holds_alternative<M::Escape>(m->v)) return "Escape";
  if (const auto* s = std::get_if<M::Step>(&m->v)) return s->forward ? "Step forward" : "Step back";
  return "?";
}
std::string show(const std::optional<dravik::ComputerKeyEvent>& e) {
  if (!e) return "";
  char buf[16];
  // The kind as a number, then the character, or "-" when there is none: "0 a" is a press, "1 a" a
  // release and "2 -" the loss of focus.
  std::snprintf(buf, sizeof buf, "%u %c", e->kind, e->character ? char(e->character) : '-');
  return buf;
}

}  // namespace

TEST(EventFilters, Modulation) {
  struct Case {
    ui::Event event;
    EventStatus status;
    std::string expected;
  };
  // Escape, pointer moves and the left release count even when a widget has taken them, so a drag
  // can follow the pointer and end over any control. The pointer leaving the window cancels the
  // press.
  const Case cases[] = {
      {named_press(ui::NamedKey::Escape), kFree, "EscapePressed"},
      {named_press(ui::NamedKey::Escape), kTaken, "EscapePressed"},
      {named_press(ui::NamedKey::Enter), kFree, ""},
      {ui::mouse::CursorLeft{}, kFree, "CancelPress"},
      {ui::mouse::CursorMoved{{312.5f, 40.0f}}, kTaken, "CursorMoved 312 40"},
      {released(ui::MouseButton::Left), kTaken, "LeftReleased"},
      {released(ui::MouseButton::Right), kFree, ""},
      {ui::mouse::ButtonPressed{ui::MouseButton::Left}, kFree, ""},
      {ui::mouse::CursorEntered{}, kFree, ""},
      {key_press(ui::KeyCode::KeyA, "a"), kFree, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(show(modulation_event_filter(c.event, c.status)), c.expected) << c.expected;
  // The table shows whole numbers only, so this checks that the message keeps the fractions.
  const auto moved = modulation_event_filter(ui::mouse::CursorMoved{{312.5f, 40.25f}}, kFree);
  const auto* m = std::get_if<ostrel::ModulationMessage::CursorMoved>(&moved->v);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->x, 312.5f);
  EXPECT_EQ(m->y, 40.25f);
}

TEST(EventFilters, BrowserKeys) {
  struct Case {
    ui::Event event;
    EventStatus status;
    std::string expected;
  };
  // Enter counts only when no widget has taken it, whereas the arrows and Escape pass even when
  // taken, so they work while the search field has the focus. A release of Enter does nothing.
  const Case cases[] = {
      {named_press(ui::NamedKey::Enter), kFree, "Keep"},
      {named_press(ui::NamedKey::Enter), kTaken, ""},
      {named_press(ui::NamedKey::ArrowDown), kTaken, "Step forward"},
      {named_press(ui::NamedKey::ArrowUp), kTaken, "Step back"},
      {named_press(ui::NamedKey::ArrowUp), kFree, "Step back"},
      {named_press(ui::NamedKey::Escape), kTaken, "Escape"},
      {named_press(ui::NamedKey::ArrowLeft), kFree, ""},
      {ui::keyboard::KeyReleased{ui::Key{ui::NamedKey::Enter, {}}, ui::KeyCode::Enter, {}}, kFree, ""},
      {key_press(ui::KeyCode::KeyK, "k"), kFree, ""},
      {released(ui::MouseButton::Left), kFree, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(show(browser_key_filter(c.event, c.status)), c.expected) << c.expected;
}

TEST(EventFilters, RackDropOnTheLeftReleaseOnly) {
  EXPECT_TRUE(fx_rack_event_filter(released(ui::MouseButton::Left), kFree).has_value());
  // The drop must also arrive when a widget under the pointer has taken the release, or the
  // dragged item would stay in hand.
  EXPECT_TRUE(fx_rack_event_filter(released(ui::MouseButton::Left), kTaken).has_value());
  for (const ui::MouseButton b : {ui::MouseButton::Right, ui::MouseButton::Middle, ui::MouseButton::Back,
                                  ui::MouseButton::Forward, ui::MouseButton::Other})
    EXPECT_FALSE(fx_rack_event_filter(released(b), kFree).has_value()) << int(b);
  EXPECT_FALSE(fx_rack_event_filter(ui::mouse::ButtonPressed{ui::MouseButton::Left}, kFree).has_value());
  EXPECT_FALSE(fx_rack_event_filter(ui::mouse::CursorLeft{}, kFree).has_value());
}

TEST(EventFilters, ComputerKeysByPosition) {
  struct Case {
    const char* what;
    ui::Event event;
    EventStatus status;
    std::string expected;
  };
  // Presses are strict: repeats, Ctrl, Alt and events taken by a widget are dropped, while Shift
  // and logo are let through. Releases pass whatever the modifiers or status, since a lost release
  // would leave its note sounding. The character comes from the key's position, so KeyA gives "a"
  // even where the layout types "q".
  const Case cases[] = {
      {"KeyA", key_press(ui::KeyCode::KeyA, "a"), kFree, "0 a"},
      {"KeyA on a French layout", key_press(ui::KeyCode::KeyA, "q"), kFree, "0 a"},
      {"Shift", key_press(ui::KeyCode::KeyA, "A", kShift), kFree, "0 a"},
      {"logo", key_press(ui::KeyCode::KeyA, "a", kLogo), kFree, "0 a"},
      {"Ctrl", key_press(ui::KeyCode::KeyA, "a", kCtrl), kFree, ""},
      {"Alt", key_press(ui::KeyCode::KeyA, "a", kAlt), kFree, ""},
      {"repeat", key_press(ui::KeyCode::KeyA, "a", {}, true), kFree, ""},
      {"taken by a widget", key_press(ui::KeyCode::KeyA, "a"), kTaken, ""},
      {"release", key_release(ui::KeyCode::KeyA, "a"), kFree, "1 a"},
      {"release with Ctrl, taken", key_release(ui::KeyCode::KeyA, "a", kCtrl), kTaken, "1 a"},
      {"focus lost", ui::window::Unfocused{}, kFree, "2 -"},
      {"focus gained", ui::window::Focused{}, kFree, ""},
      {"Semicolon", key_press(ui::KeyCode::Semicolon, ";"), kFree, "0 ;"},
      {"Quote", key_press(ui::KeyCode::Quote, "'"), kFree, "0 '"},
      {"KeyZ", key_press(ui::KeyCode::KeyZ, "z"), kFree, "0 z"},
      {"KeyX release", key_release(ui::KeyCode::KeyX, "x"), kFree, "1 x"},
      {"KeyQ", key_press(ui::KeyCode::KeyQ, "q"), kFree, ""},
      {"Escape", named_press(ui::NamedKey::Escape), kFree, ""},
      {"pointer", released(ui::MouseButton::Left), kFree, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(show(computer_key_filter(c.event, c.status)), c.expected) << c.what;

  // This string and the codes below run in parallel, so they have to be changed together.
  const char keys[] = "awsedftgyhujkolp;'xz";
  const ui::KeyCode codes[] = {ui::KeyCode::KeyA, ui::KeyCode::KeyW, ui::KeyCode::KeyS, ui::KeyCode::KeyE,
                               ui::KeyCode::KeyD, ui::KeyCode::KeyF, ui::KeyCode::KeyT, ui::KeyCode::KeyG,
                               ui::KeyCode::KeyY, ui::KeyCode::KeyH, ui::KeyCode::KeyU, ui::KeyCode::KeyJ,
                               ui::KeyCode::KeyK, ui::KeyCode::KeyO, ui::KeyCode::KeyL, ui::KeyCode::KeyP,
                               ui::KeyCode::Semicolon, ui::KeyCode::Quote, ui::KeyCode::KeyX, ui::KeyCode::KeyZ};
  // 20 is the number of keys; the string array is one longer because of its closing zero.
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(computer_key_character(codes[i]), uint32_t(keys[i])) << keys[i];
}

namespace {

// Runs an event through every listener of the batch, as the runtime does.
std::vector<GuiMessage> through(const ui::Subscription<GuiMessage>& sub, const ui::Event& e, EventStatus s) {
  std::vector<GuiMessage> out;
  // Recipes without a filter, such as the refresh and resize signals, are skipped. The messages
  // come out in the order of the recipes, which the tests below rely on.
  for (const auto& r : sub.recipes)
    if (r.filter)
      if (auto m = r.filter(e, s)) out.push_back(std::move(*m));
  return out;
}

// "Editor/Browser", "Editor/ComputerKey", "Modulation", "FxRack", ...
std::vector<std::string> kinds(const std::vector<GuiMessage>& ms) {
  std::vector<std::string> out;
  for (const GuiMessage& m : ms) {
    if (const auto* e = std::get_if<GuiMessage::Editor>(&m.v)) {
      // Indexed by the position of the alternative in EditorMessage's variant, so the names must
      // follow its order, and a new alternative needs a name in the same place.
      const char* names[] = {"Tick", "StoreWindowState", "SetZoom", "Browser", "KeyPress", "KeyRelease", "ComputerKey"};
      out.push_back(std::string("Editor/") + names[e->message.v.index()]);
    } else if (std::holds_alternative<GuiMessage::Modulation>(m.v)) {
      out.push_back("Modulation");
    } else if (std::holds_alternative<GuiMessage::FxRack>(m.v)) {
      out.push_back("FxRack");
    } else {
      out.push_back("?");
    }
  }
  return out;
}

using Kinds = std::vector<std::string>;

}  // namespace

TEST(EditorSubscription, StreamsFollowTheState) {
  App plugin;
  App standalone(host::PluginApi::Standalone);
  const ui::Event escape = named_press(ui::NamedKey::Escape);
  const ui::Event key_a = key_press(ui::KeyCode::KeyA, "a");

  // Under a plug-in format: no computer keys; the browser keys only while it is open.
  EXPECT_EQ(kinds(through(editor_subscription(plugin.gui.editor), escape, kTaken)), (Kinds{"Modulation"}));
  // The same key gives a ComputerKey message under the standalone interface below; here there is
  // no keyboard to play.
  EXPECT_TRUE(through(editor_subscription(plugin.gui.editor), key_a, kFree).empty());
  plugin.gui.editor.browser.open = true;
  EXPECT_EQ(kinds(through(editor_subscription(plugin.gui.editor), escape, kTaken)),
            (Kinds{"Editor/Browser", "Modulation"}))
      << "Escape in the focused search field reaches the browser and the modulation interface";

  EXPECT_EQ(kinds(through(editor_subscription(standalone.gui.editor), key_a, kFree)), (Kinds{"Editor/ComputerKey"}));
  // One left release reaches two listeners: it ends a modulation drag and drops a rack item.
  // Neither filter uses it up for the other.
  EXPECT_EQ(kinds(through(editor_subscription(standalone.gui.editor), released(ui::MouseButton::Left), kFree)),
            (Kinds{"Modulation", "FxRack"}));

  // The shell's signals: one refresh and one resize recipe, mapped to Tick and StoreWindowState.
  const auto sub = editor_subscription(plugin.gui.editor);
  // Calls the signals by hand instead of waiting for a window. The exact list also shows that
  // there is only one of each, the refresh coming before the resize.
  std::vector<GuiMessage> signals;
  for (const auto& r : sub.recipes) {
    if (r.on_refresh) signals.push_back(r.on_refresh().value());
    if (r.on_resize) signals.push_back(r.on_resize({900, 600}));
  }
  EXPECT_EQ(kinds(signals), (Kinds{"Editor/Tick", "Editor/StoreWindowState"}));
}

TEST(EditorSubscription, TheRunningApplicationHearsKeysAndSignals) {
  // The application in an offscreen window, as the toolkit runs it.
  editor_support::EditorFixture fx;
  auto context = std::make_shared<editor_test::FakeWindowContext>(fx.gui, host::PluginApi::Standalone);
  auto runtime = std::make_unique<ui::Runtime<TolvarGui>>(editor_support::editor_test_settings(), ui::Size{1100, 700},
                                                           host::EditorBoot<EditorShared>{fx.shared, context});
  // Kept because the window takes ownership of the runtime on the next line; the pointer is valid
  // only as long as the window lives.
  ui::Runtime<TolvarGui>* rt = runtime.get();
  ui::OffscreenWindow window(std::move(runtime), {1100, 700}, 1.0f);

  // A press, its repeat and the loss of focus: only the first starts a note, and the last ends it,
  // although the key itself was never released.
  window.inject(key_press(ui::KeyCode::KeyA, "a"));
  window.inject(key_press(ui::KeyCode::KeyA, "a", {}, true));
  window.inject(ui::window::Unfocused{});
  std::vector<std::string> notes;
  // Reads the notes from the queue shared with the audio side of the fixture, so the whole path
  // from window event to note is covered.
  fx.shared.held_notes->drain([&](dravik::GuiNote n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%c%d", n.is_note_off() ? '-' : '+', n.note());
    notes.push_back(buf);
  });
  // Two entries, not three: the repeat was dropped by the filter before it reached the editor.
  EXPECT_EQ(notes, (std::vector<std::string>{"+60", "-60"}));

  window.resize({1000, 650}, 1.0f);
  EXPECT_EQ(context->stores, 1) << "one StoreWindowState per resize";

  // Set before the tick, because the application picks the held note up when the refresh signal
  // arrives.
  fx.shared.held_notes->set_held(57);
  // Refresh has to be on for the tick below to be delivered as a Tick message.
  window.set_refresh(true);
  window.tick();
  // Fatal when empty, as the next line dereferences it.
  ASSERT_TRUE(rt->app().held_pitch.has_value());
  // Note 57 is an octave below the A of 440 Hz (note 69): 440 × 2^((57 − 69) / 12) = 220.
  EXPECT_EQ(*rt->app().held_pitch, 220.0f);
}
