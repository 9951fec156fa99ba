// The parameter slider: its size, what press, drag, fine drag, reset, touch and the wheel publish
// (one table of input scripts, every Begin with its End), the hidden pointer of the fine drag, the
// cursor, disabling mid-drag, and where the value fill lies.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "host/param_builders.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/param_slider.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace {

using editor_support::RecordingGuiContext;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::ParamSlider;
using Strings = std::vector<std::string>;
using Msg = std::variant<dravik::ParamMessage, std::string>;
using namespace std::chrono_literals;

// Drives a parameter slider with scripted pointer, touch and modifier input and checks what it
// publishes. Input goes to the ViewHarness, the slider answers with ParamMessages, and
// SliderHarness hands these to a RecordingGuiContext, whose log of Begin, Set and End calls is
// compared with expected texts. The harness's pointer tells whether the slider hid it or put it
// back. Input that the slider leaves alone reaches a probe, which reports it as a string. A
// parameter changed directly, without a message, needs a rebuild before the slider is used.
constexpr ui::ScreenPoint kScreen{700, 400};  // the pointer on the screen
constexpr ui::Modifiers kShift{true, false, false, false};
constexpr ui::Modifiers kCtrl{false, true, false, false};

// The defaults matter to the scripts: a reset takes level back to 0.25. Expected calls hold
// normalised values, so a plain 5 on the 0 to 10 range of steps is 0.5, and so is a plain 0 on the
// -1 to 1 range of amount.
struct Params {
  host::FloatParam level{host::float_param_new("Level", 0.25f, host::FloatParamRange::linear(0, 1))};
  host::FloatParam steps{
      host::param_with_step_size(host::float_param_new("Steps", 5.0f, host::FloatParamRange::linear(0, 10)), 1.0f)};
  host::FloatParam amount{host::float_param_new("Amount", 0.0f, host::FloatParamRange::linear(-1, 1))};
};

// A slider at (10, 10) in a 300 × 100 window, then a probe of what it lets through.
struct SliderHarness {
  using Make = std::function<ParamSlider(Params&)>;
  // Member order counts: gui is set up from the parameters in p, and h builds its view from make_
  // and p, so these three are declared, and thus initialised, before h. They are also destroyed
  // after it, so a slider that ends its gesture on the way out still finds gui alive.
  explicit SliderHarness(Make make, ViewOptions options = ViewOptions{{300, 100}})
      : gui({{"level", p.level, ""}, {"steps", p.steps, ""}, {"amount", p.amount, ""}}),
        make_(std::move(make)),
        h([this] { return view(); }, options,
          [this](const Msg& m) {
            // The probe's strings are not forwarded; they stay in the harness's message list for
            // uncaptured() to read.
            if (const auto* pm = std::get_if<dravik::ParamMessage>(&m)) gui.apply(*pm);
          }) {
    // With a known screen position the fine drag can hide the pointer and put it back here; one
    // script removes the position to test the other path.
    h.pointer().place(kScreen);
  }
  // Makes a new slider through make_ each time the view is built, so set_make can change its
  // settings while a gesture is open. The slider's messages are wrapped in Msg because the same
  // row carries the probe's strings.
  ui::Element<Msg> view() {
    ui::Element<Msg> slider =
        ui::Element<dravik::ParamMessage>(make_(p)).map([](dravik::ParamMessage m) { return Msg(m); });
    return ui::Row<Msg>()
        .padding(ui::Padding(10, 0, 0, 10))
        .push(ui::test_id("slider", std::move(slider)))
        .push(editor_support::UncapturedProbe<Msg>());
  }
  void set_make(Make make) {
    make_ = std::move(make);
    h.rebuild();
  }
  Strings uncaptured() {
    Strings out;
    for (const Msg& m : h.messages())
      if (const auto* s = std::get_if<std::string>(&m)) out.push_back(*s);
    return out;
  }
  ui::MouseInteraction cursor() { return h.window().runtime().mouse_interaction(); }

  Params p;
  RecordingGuiContext gui;
  Make make_;
  ViewHarness<Msg> h;
};

// The 52-wide slider without a label: 12 high, its track from x + 6 = 16 to x + 46 = 56.
ParamSlider narrow(host::FloatParam& param) { return ParamSlider(param).width(ui::Length::fixed(52)); }
// u runs along the 40-unit track, so at_u(0.5f) is x = 36 and one pixel is worth 0.025. y = 16 is
// the middle of the 12-high slider.
ui::Point at_u(float u) { return {16 + 40 * u, 16}; }
ui::Point right_of(ui::Point p, float dx) { return {p.x + dx, p.y}; }

// The calls against "Begin level", "Set level 0.3", "End level", values within 1e-5.
::testing::AssertionResult calls_are(const RecordingGuiContext& gui, const Strings& expected) {
  const auto& calls = gui.calls();
  auto listing = [&] {
    std::string s;
    for (const auto& t : gui.call_texts()) s += "\n  " + t;
    return s;
  };
  // Checked first, so that the loop can index both lists; a missing or extra call fails with the
  // whole log shown.
  if (calls.size() != expected.size())
    return ::testing::AssertionFailure() << calls.size() << " calls, expected " << expected.size() << ":" << listing();
  for (size_t i = 0; i < calls.size(); ++i) {
    // "Set level 0.3" splits into Set, level and 0.3. Begin and End carry no number, so value
    // stays 0 and is not compared.
    std::istringstream in(expected[i]);
    std::string kind, id;
    float value = 0.0f;
    in >> kind >> id >> value;
    const std::string got = editor_support::to_string(calls[i]);
    // The recorded text has to begin with kind and id. The number is compared as a float further
    // on, so its printed form does not matter.
    const bool same_head = got.rfind(kind + " " + id, 0) == 0;
    const bool value_ok = kind != "Set" || std::abs(calls[i].value - value) < 1e-5f;
    if (!same_head || !value_ok)
      return ::testing::AssertionFailure() << "call " << i << " is " << got << ", expected " << expected[i] << ":"
                                           << listing();
  }
  return ::testing::AssertionSuccess();
}

// --- Size ----------------------------------------------------------------------------------------------

TEST(ParamSlider, Size) {
  struct Case {
    const char* name;
    std::function<ParamSlider(Params&)> make;
    ui::Size size;
  };
  // The fill width is 300 less 10 of padding and 1 left to the probe, 289. The height of 500 is
  // cut to the 100 - 10 = 90 below the top padding.
  const std::vector<Case> cases = {
      {"no label: 12 high", [](Params& p) { return narrow(p.level); }, {52, 12}},
      {"a label row: 31 high", [](Params& p) { return narrow(p.level).label("Level"); }, {52, 31}},
      {"a fixed height", [](Params& p) { return narrow(p.level).height(ui::Length::fixed(20)); }, {52, 20}},
      {"a fill height means the default", [](Params& p) { return narrow(p.level).height(ui::Length::fill()); }, {52, 12}},
      {"fill width takes what the row leaves", [](Params& p) { return ParamSlider(p.level); }, {289, 12}},
      {"a fixed height above the window's is cut to it",
       [](Params& p) { return narrow(p.level).height(ui::Length::fixed(500)); }, {52, 90}},
  };
  for (const Case& c : cases) {
    SliderHarness s(c.make);
    EXPECT_EQ(s.h.bounds("slider"), (ui::Rect{10, 10, c.size.width, c.size.height})) << c.name;
  }
}

// --- Input scripts ---------------------------------------------------------------------------------

TEST(ParamSlider, InputTable) {
  struct Case {
    const char* name;
    float start;  // the parameter's normalised value before the script
    std::function<void(SliderHarness&)> script;
    Strings calls;
    // How many times the slider puts the pointer back during the script. A case that sets on_steps
    // has to write this out too, as it comes first.
    size_t warps = 0;
    bool on_steps = false;
  };
  // An absolute drag covers 0 to 1 in 40 pixels, 0.025 a pixel; with Shift a pixel is worth a
  // tenth of that, 0.0025. Points on the slider but beside the track clamp: x = 12 lies before 16
  // and gives 0, x = 60 lies after 56 and gives 1.
  const std::vector<Case> cases = {
      {"a press jumps to the pointer, the release ends",
       0.25f, [](SliderHarness& s) { s.h.click(at_u(0.5f)); }, {"Begin level", "Set level 0.5", "End level"}},
      {"a press at x + 2 sets 0", 0.25f, [](SliderHarness& s) { s.h.click({12, 16}); },
       {"Begin level", "Set level 0", "End level"}},
      {"a press at x + 50 sets 1", 0.25f, [](SliderHarness& s) { s.h.click({60, 16}); },
       {"Begin level", "Set level 1", "End level"}},
      {"a drag follows the pointer and clamps outside the track", 0.25f,
       [](SliderHarness& s) { s.h.drag(at_u(0.5f), {90, 30}, 1); },
       {"Begin level", "Set level 0.5", "Set level 1", "End level"}},
      {"Shift: 40 pixels right raise the value by 0.1, the pointer put back after every move", 0.25f,
       [](SliderHarness& s) {
         // A press with Shift does not jump to the pointer: the value stays 0.25 and no Set
         // follows the Begin.
         s.h.press_at(at_u(0.5f), kShift);
         for (int i = 0; i < 4; ++i) {
           s.h.move_to(right_of(at_u(0.5f), 10), kShift);
           EXPECT_TRUE(s.h.pointer().hidden);
           // Counted as a movement, this report would cancel the step just made; the expected
           // calls hold no Set for it.
           s.h.move_to(at_u(0.5f), kShift);  // where the server reports the pointer after the warp
         }
         s.h.release(ui::MouseButton::Left, kShift);
       },
       {"Begin level", "Set level 0.275", "Set level 0.3", "Set level 0.325", "Set level 0.35", "End level"}, 4},
      {"releasing Shift mid fine drag goes on from the reached value", 0.25f,
       [](SliderHarness& s) {
         s.h.press_at(at_u(0.5f), kShift);
         // 20 x 0.0025 = 0.05 takes the value from 0.25 to 0.3, with one warp.
         s.h.move_to(right_of(at_u(0.5f), 20), kShift);
         s.h.move_to(at_u(0.5f), kShift);
         s.h.modifiers({});
         EXPECT_FALSE(s.h.pointer().hidden) << "Shift released: the pointer is back at once";
         // The drag goes on from the reached value, so the result is 0.4; a jump to the pointer
         // would give 0.6.
         s.h.move_to(at_u(0.6f));  // 4 pixels right of the press: 0.3 + 0.1
         s.h.release();
       },
       {"Begin level", "Set level 0.3", "Set level 0.4", "End level"}, 1},
      {"Shift pressed mid drag: the fine law from the next move, no jump", 0.25f,
       [](SliderHarness& s) {
         s.h.press_at(at_u(0.5f));
         s.h.move_to(at_u(0.6f));
         s.h.modifiers(kShift);
         // An absolute drag would give 0.7 here. With Shift down this move just sets the point to
         // measure from, and the next 10 pixels add 0.025 to 0.6.
         s.h.move_to(at_u(0.7f), kShift);  // the lock starts here; the value stays 0.6
         EXPECT_TRUE(s.h.pointer().hidden);
         s.h.move_to(right_of(at_u(0.7f), 10), kShift);
         s.h.release(ui::MouseButton::Left, kShift);
       },
       {"Begin level", "Set level 0.5", "Set level 0.6", "Set level 0.625", "End level"}, 1},
      {"a Ctrl-press resets and starts no drag", 0.7f,
       [](SliderHarness& s) {
         s.h.press_at(at_u(0.5f), kCtrl);
         // The reset leaves no drag open, so this move to 0.9 publishes nothing.
         s.h.move_to(at_u(0.9f), kCtrl);
         s.h.release(ui::MouseButton::Left, kCtrl);
       },
       {"Begin level", "Set level 0.25", "End level"}},
      {"a Ctrl-press at the default: Begin, End", 0.25f,
       [](SliderHarness& s) { s.h.click(at_u(0.8f), kCtrl); }, {"Begin level", "End level"}},
      {"a double click resets; a third quick click drags like a single one", 0.7f,
       [](SliderHarness& s) {
         // The first click sets 0.5 and the second resets to 0.25. The reset uses up the pair, so
         // the quick third press is not taken for another double click and sets 0.5 again.
         s.h.double_click(at_u(0.5f));
         s.h.advance(50ms);
         s.h.click(at_u(0.5f));
       },
       {"Begin level", "Set level 0.5", "End level", "Begin level", "Set level 0.25", "End level", "Begin level",
        "Set level 0.5", "End level"}},
      {"clicks 400 ms apart are two single clicks", 0.25f,
       [](SliderHarness& s) {
         s.h.click(at_u(0.5f));
         // Past the double-click time, so the second press jumps to 0.75 and does not reset.
         s.h.advance(400ms);
         s.h.click(at_u(0.75f));
       },
       {"Begin level", "Set level 0.5", "End level", "Begin level", "Set level 0.75", "End level"}},
      {"stepped: a Set only when the snapped value changes; on the current value Begin alone", 0.5f,
       [](SliderHarness& s) {
         // u = 0.5 is 5, the current value, so there is no Set. 0.52 is 5.2 and snaps to 5, 0.6 is
         // 6 and is published, and 0.61 snaps to 6 again and is not.
         s.h.press_at(at_u(0.5f));
         s.h.move_to(at_u(0.52f));
         s.h.move_to(at_u(0.6f));
         s.h.move_to(at_u(0.61f));
         s.h.release();
       },
       {"Begin steps", "Set steps 0.6", "End steps"}, 0, true},
      {"a second press before any release closes the first gesture", 0.25f,
       [](SliderHarness& s) {
         s.h.press_at(at_u(0.5f));
         s.h.move_to(at_u(0.75f));
         // Keeps the next press from being a double click, which would reset the value. The
         // pointer is still at 0.75, so the new gesture has no Set.
         s.h.advance(400ms);
         s.h.press();
         s.h.release();
       },
       {"Begin level", "Set level 0.5", "Set level 0.75", "End level", "Begin level", "End level"}},
      {"touch drags, fine with Shift, never hides the pointer", 0.25f,
       [](SliderHarness& s) {
         s.h.touch_press(1, at_u(0.5f));
         s.h.modifiers(kShift);
         s.h.touch_move(1, at_u(0.7f));  // tracking starts here
         // Adds 10 x 0.0025 = 0.025 to 0.5. A finger cannot be put back, so its movement is
         // tracked and the case expects no warps.
         s.h.touch_move(1, right_of(at_u(0.7f), 10));
         EXPECT_FALSE(s.h.pointer().hidden);
         s.h.touch_lift(1, right_of(at_u(0.7f), 10));
       },
       {"Begin level", "Set level 0.5", "Set level 0.525", "End level"}},
      {"a lost finger ends the gesture", 0.25f,
       [](SliderHarness& s) {
         s.h.touch_press(1, at_u(0.5f));
         // No lift follows a lost finger, so the End has to come from this event.
         s.h.touch_lost(1, at_u(0.5f));
       },
       {"Begin level", "Set level 0.5", "End level"}},
      {"without a screen position the fine drag tracks the pointer", 0.25f,
       [](SliderHarness& s) {
         // There is now no place to put the pointer back to, so it stays visible and each move
         // counts from the one before: two moves of 10 pixels give 0.275 and 0.3.
         s.h.pointer().place(std::nullopt);
         s.h.press_at(at_u(0.5f), kShift);
         s.h.move_to(right_of(at_u(0.5f), 10), kShift);
         s.h.move_to(right_of(at_u(0.5f), 20), kShift);
         EXPECT_FALSE(s.h.pointer().hidden);
         s.h.release(ui::MouseButton::Left, kShift);
       },
       {"Begin level", "Set level 0.275", "Set level 0.3", "End level"}},
      {"the wheel and other buttons do nothing", 0.25f,
       [](SliderHarness& s) {
         s.h.move_to(at_u(0.5f));
         s.h.wheel_lines(0, 3);
         s.h.wheel_pixels(0, 40);
         s.h.press(ui::MouseButton::Right);
         s.h.release(ui::MouseButton::Right);
       },
       {}},
      {"a press outside, released inside: nothing", 0.25f,
       [](SliderHarness& s) {
         // Beyond the slider's right edge at x = 62. A press that began elsewhere must not turn
         // into a drag when the pointer comes over the slider.
         s.h.press_at({150, 16});
         s.h.move_to(at_u(0.5f));
         s.h.release();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SliderHarness s([on = c.on_steps](Params& p) { return narrow(on ? p.steps : p.level); });
    (c.on_steps ? s.p.steps : s.p.level).set_normalized(c.start, 0.0f);
    // The start value was set on the parameter itself, so it is not in the log; the rebuild gives
    // it to the slider before the script runs.
    s.h.rebuild();
    c.script(s);
    EXPECT_TRUE(calls_are(s.gui, c.calls));
    EXPECT_TRUE(s.gui.gestures_balanced());
    // Back at 0, so every hide had its show; the counter stands at -1 while a fine drag hides the
    // pointer.
    EXPECT_EQ(s.h.pointer().display_count, 0);
    EXPECT_FALSE(s.h.pointer().hidden);
    EXPECT_EQ(s.h.pointer().warps.size(), c.warps);
    for (const ui::ScreenPoint& w : s.h.pointer().warps) EXPECT_EQ(w, kScreen);
  }
}

// What the slider captures: its presses and releases, and the moves of its drag; nothing else.
TEST(ParamSlider, CapturesOnlyItsOwnGesture) {
  SliderHarness s([](Params& p) { return narrow(p.level); });
  s.h.click(at_u(0.5f));
  s.h.move_to(at_u(0.6f));
  s.h.wheel_lines(0, 1);
  EXPECT_EQ(s.uncaptured(), (Strings{"uncaptured wheel"}));
  // Drops the messages so far, so that the second check sees just the press and release outside.
  s.h.take_messages();
  s.h.press_at({150, 16});  // outside: neither the press nor its release is the slider's
  s.h.release();
  EXPECT_EQ(s.uncaptured(), (Strings{"uncaptured press", "uncaptured release"}));
}

// The cursor depends on the gesture as well as the place: outside the slider it is Inherit with no
// drag, but stays Pointer while an absolute drag is held.
TEST(ParamSlider, Cursor) {
  SliderHarness s([](Params& p) { return narrow(p.level); });
  s.h.move_to(at_u(0.5f));
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Pointer);
  s.h.move_to({150, 16});
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Inherit);
  s.h.press_at(at_u(0.5f));
  s.h.move_to({150, 60});  // an absolute drag far outside
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Pointer);
  s.h.release();
  s.h.advance(400ms);  // not a double click
  s.h.press_at(at_u(0.5f), kShift);
  s.h.move_to(right_of(at_u(0.5f), 3), kShift);
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Hidden);
  s.h.release(ui::MouseButton::Left, kShift);
  s.set_make([](Params& p) { return narrow(p.level).disabled(true); });
  s.h.move_to(at_u(0.5f));
  EXPECT_EQ(s.cursor(), ui::MouseInteraction::Inherit);
}

TEST(ParamSlider, DisablingMidDragEndsTheGestureAndShowsThePointer) {
  SliderHarness s([](Params& p) { return narrow(p.level); });
  s.h.press_at(at_u(0.5f), kShift);
  // 8 x 0.0025 = 0.02, hence the Set of 0.27 expected below.
  s.h.move_to(right_of(at_u(0.5f), 8), kShift);
  ASSERT_TRUE(s.h.pointer().hidden);
  s.set_make([](Params& p) { return narrow(p.level).disabled(true); });  // the rebuild is its next event
  EXPECT_TRUE(calls_are(s.gui, {"Begin level", "Set level 0.27", "End level"}));
  EXPECT_EQ(s.h.pointer().display_count, 0);
  EXPECT_FALSE(s.h.pointer().hidden);
  s.h.move_to(right_of(at_u(0.5f), 20), kShift);
  s.h.release(ui::MouseButton::Left, kShift);
  s.h.click(at_u(0.9f));
  // Still the three calls from before: the move, the release of the old press and a new click add
  // nothing.
  EXPECT_EQ(s.gui.calls().size(), 3u) << "a disabled slider takes no input";
  EXPECT_TRUE(s.gui.gestures_balanced());
}

// A slider that goes away mid-drag (a page rebuilt, the window closed) sends the End of its open
// gesture to its sink and shows the pointer again; one gone without a gesture sends nothing.
TEST(ParamSlider, GoingAwayMidDragEndsTheGestureThroughItsSink) {
  for (const bool fine : {true, false}) {
    SCOPED_TRACE(fine ? "fine drag" : "absolute drag");
    // The sink is made before s.gui exists, so it refers to this pointer, which is filled in once
    // the harness stands. Declared ahead of the harness, the pointer also outlives the slider that
    // uses it.
    RecordingGuiContext* gui = nullptr;
    SliderHarness s([&gui](Params& p) {
      return narrow(p.level).end_when_gone([&gui](const dravik::ParamMessage& m) { gui->apply(m); });
    });
    gui = &s.gui;
    const ui::Modifiers mods = fine ? kShift : ui::Modifiers{};
    s.h.press_at(at_u(0.5f), mods);
    s.h.move_to(right_of(at_u(0.5f), 8), mods);
    // -1 is one hide without its show; an absolute drag leaves the counter alone. Without this
    // check, the 0 after removal would not prove that the pointer was given back.
    ASSERT_EQ(s.h.pointer().display_count, fine ? -1 : 0);
    // Puts a plain space in place of the whole view, so the slider goes while its gesture is still
    // open.
    s.h.set_view([] { return ui::Element<Msg>(ui::Space::with_width(ui::Length::fixed(10))); });
    EXPECT_EQ(s.gui.call_texts().back(), "End level");
    EXPECT_TRUE(s.gui.gestures_balanced());
    EXPECT_EQ(s.h.pointer().display_count, 0);
    EXPECT_FALSE(s.h.pointer().hidden);
  }
  RecordingGuiContext* gui = nullptr;
  SliderHarness idle([&gui](Params& p) {
    return narrow(p.level).end_when_gone([&gui](const dravik::ParamMessage& m) { gui->apply(m); });
  });
  gui = &idle.gui;
  idle.h.click(at_u(0.5f));
  idle.h.set_view([] { return ui::Element<Msg>(ui::Space::with_width(ui::Length::fixed(10))); });
  // The release has already sent the End, so the removal must not add a second one.
  EXPECT_EQ(idle.gui.call_texts(), (Strings{"Begin level", "Set level 0.5", "End level"}));
}

// --- Drawing ------------------------------------------------------------------------------------------

// A 212-wide slider (track 200 from x = 16) without a label: the fill runs from its start to the
// value, 4 high around the track's centre line y = 16, and the thumb covers 6 pixels either side
// of the value.
TEST(ParamSlider, FillRunsFromItsStartToTheValue) {
  const ui::Color cyan = ostrel::DISPLAY_CYAN;
  const auto fill = editor_support::rgba8(cyan.r, cyan.g, cyan.b);
  const auto grey = editor_support::rgba8(ostrel::MUTED_GREY.r, ostrel::MUTED_GREY.g, ostrel::MUTED_GREY.b);
  struct Case {
    const char* name;
    bool bipolar;
    bool disabled;
    float value;                 // normalised
    std::vector<float> filled;   // x on the centre line
    std::vector<float> unfilled;
  };
  // 0.25 lies at x = 16 + 50 = 66 with its thumb from 60 to 72, the centre at 116 and 0.75 at 166.
  // The samples keep clear of the thumb: a bipolar 0.25 shows its fill from 72 to 116, hence 78,
  // 90 and 114 inside and 120 outside.
  const std::vector<Case> cases = {
      {"from the left end to a quarter", false, false, 0.25f, {18, 40, 55}, {74, 90, 200}},
      {"bipolar: from the quarter point to the centre", true, false, 0.25f, {78, 90, 114}, {40, 120, 150}},
      {"bipolar: three quarters, from the centre", true, false, 0.75f, {118, 140, 155}, {112, 175, 200}},
      {"disabled: a grey fill", false, true, 0.25f, {40}, {90}},
  };
  for (const Case& c : cases) {
    // Capturing c by reference holds because the harness is destroyed at the end of each pass,
    // before c moves on.
    SliderHarness s([&c](Params& p) {
      return ParamSlider(p.amount)
          .width(ui::Length::fixed(212))
          .colour(ostrel::DISPLAY_CYAN)
          .bipolar(c.bipolar)
          .disabled(c.disabled);
    });
    s.p.amount.set_normalized(c.value, 0.0f);
    // Builds the slider with the value just set; render then draws the picture that pixel_at
    // reads.
    s.h.rebuild();
    s.h.render();
    // Every case asks for cyan, so the disabled one also shows that the grey overrides the chosen
    // colour.
    const auto want = c.disabled ? grey : fill;
    for (float x : c.filled) EXPECT_TRUE(editor_support::near(s.h.pixel_at({x, 16}), want)) << c.name << " at " << x;
    for (float x : c.unfilled) {
      const auto px = s.h.pixel_at({x, 16});
      // An unfilled point may show neither fill colour. The wide tolerance of 30 makes the cyan
      // check stricter, since a shade merely close to it also counts as filled.
      EXPECT_FALSE(editor_support::near(px, fill, 30) || editor_support::near(px, grey, 3)) << c.name << " at " << x;
    }
  }
}

}  // namespace
