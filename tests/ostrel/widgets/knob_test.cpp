// The knob's interaction through the editor harness: what it publishes for drags, clicks, resets,
// the wheel, the ring and arm mode, how it ends gestures when disabled, its cursor and its size.
// Messages are applied to the recording GUI context as the editor would, so a second gesture sees
// the value the first one left.
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/src/widgets/knob.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/widgets/widget_params.hpp"
#include "ui/widgets.hpp"

using dravik::ParamGesture;
using dravik::ParamMessage;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::Knob;
using ostrel::ModRing;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

constexpr float kPad = 10.0f;  // the knob's top-left corner in the window

// Formats a float as the shortest text that reads back to the same value. Two different floats
// therefore give two different texts, and comparing texts built here is an exact comparison of
// values. Expectations such as number(4.0f / 12.0f) have to round the way the knob's own
// arithmetic does.
std::string number(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the end of the text comes from the returned pointer.
  return std::string(buf, r.ptr);
}

// Fixture that keeps one window open across the cases of a test. A published message goes through
// the harness callback into gui, which writes the parameter in p and records the call. Tests then
// read calls() for the record and p for the value left behind.
class KnobTest : public ::testing::Test {
 protected:
  // Shows the knob the function builds (again at every view build); the first call opens the window.
  ViewHarness<ParamMessage>& show(std::function<Knob()> make, float diameter = 44.0f) {
    // The view callback calls this stored function at each build, so locals that a builder
    // captures by reference have to stay alive until the last rebuild that uses them. Tests rely
    // on that to flip a captured flag and rebuild.
    make_ = std::move(make);
    // This does not size the knob. It feeds centre() and above(), so it has to match the diameter
    // the builder sets, or presses land beside the intended spot.
    d_ = diameter;
    removed_ = false;
    // An open window is rebuilt rather than replaced, so a show in the middle of a press swaps the
    // knob under a running gesture. The arm tests use this to drop the arm action before the
    // release.
    if (h_) {
      h_->advance(std::chrono::seconds(1));  // no click series carries over from an earlier case
      h_->rebuild();
    } else {
      h_ = std::make_unique<ViewHarness<ParamMessage>>(
          [this] {
            if (removed_) return ui::Element<ParamMessage>(ui::Space(ui::Length::fixed(10), ui::Length::fixed(10)));
            return ui::Element<ParamMessage>(
                ui::container(ui::test_id("knob", ui::Element<ParamMessage>(make_()))).padding(kPad));
          },
          ViewOptions({200, 200}), [this](const ParamMessage& m) { gui.apply(m); },
          [this] {
            // Listens to the events together with the status they ended with, and returns no
            // message, so recording leaves the published stream unchanged. Tests clear the list
            // right before the event they want to judge.
            return ui::Subscription<ParamMessage>::events_with(
                [this](const ui::Event&, ui::EventStatus s) -> std::optional<ParamMessage> {
                  statuses.push_back(s);
                  return std::nullopt;
                });
          });
    }
    return *h_;
  }
  ViewHarness<ParamMessage>& h() { return *h_; }

  // Every Begin has its End, in every case of every test.
  void TearDown() override { EXPECT_TRUE(gui.gestures_balanced()); }
  // Closes the window (its widget states go with it); the next show opens a new one.
  void close() { h_.reset(); }
  // Builds the view without the knob (its state goes).
  void remove_knob() {
    removed_ = true;
    h_->rebuild();
  }
  // Checks the case that just ended and empties the recorded calls, so it belongs at the top of a
  // loop body; TearDown checks the last case. Parameter values, statuses and the harness's message
  // list stay as they are, and a case that depends on them has to set or clear them itself.
  void next_case() {
    EXPECT_TRUE(gui.gestures_balanced());
    gui.clear();
  }

  // The knob is 12 px wider than its face, with the face centred across that width and flush with
  // the top. For a diameter of 44 this gives x = 10 + 56 / 2 = 38 and y = 10 + 22 = 32.
  ui::Point centre() const { return {kPad + (d_ + 12.0f) / 2.0f, kPad + d_ / 2.0f}; }
  // The point at distance r straight above the face centre.
  ui::Point above(float r) const { return {centre().x, centre().y - r}; }
  ui::Point at(ui::Point p, ui::Vector v) const { return p + v; }

  // A mouse drag as a locked pointer delivers it: every move is an offset from the press point
  // (the pointer is put back after each one).
  void locked_drag(ui::Point anchor, const std::vector<ui::Vector>& offsets, ui::Modifiers mods = {}) {
    // The offsets are separate motions that add up: thirty of {0, -10} make 300 px of travel
    // although each position handed in is 10 px above the anchor. An empty list gives a press and
    // a release in place, which is a plain click.
    h().press_at(anchor, mods);
    for (ui::Vector v : offsets) h().move_to(anchor + v, mods);
    h().release(ui::MouseButton::Left, mods);
  }

  // The published messages as "SetOnce dest 0.25", "Begin amount", ...
  Strings message_texts() {
    // Reads the messages as published, which keeps SetOnce apart from a Begin, Set, End sequence.
    // The harness list keeps growing until take_messages empties it, so a test with several cases
    // has to drain it first.
    Strings out;
    for (const ParamMessage& m : h().messages()) {
      const char* g = m.gesture == ParamGesture::Begin ? "Begin"
                      : m.gesture == ParamGesture::Set ? "Set"
                      : m.gesture == ParamGesture::End ? "End"
                                                       : "SetOnce";
      std::string t = g;
      t += ' ';
      t += gui.id_of(m.param);
      // Begin and End are printed without a value; the two kinds of set carry one.
      if (m.gesture == ParamGesture::Set || m.gesture == ParamGesture::SetOnce) {
        t += ' ';
        t += number(m.value);
      }
      out.push_back(t);
    }
    return out;
  }
  Strings calls() const { return gui.call_texts(); }
  // A knob in arm mode: the click list sets the destination and amount 0.75 (plain 0.5), the drag
  // list (when asked for) sets the destination and amount 0.5 (plain 0).
  Knob armed(bool with_drag_list) {
    // The knob itself stands on level while both lists and the amount pointer name other
    // parameters, so a test can tell arm traffic from a value drag by checking that level did not
    // move. Without the drag list, on_drag stays empty and a drag starts from the amount's present
    // value.
    ostrel::ArmAction a;
    if (with_drag_list) a.on_drag = {{p.dest, 0.25f}, {p.amount, 0.5f}};
    a.on_click = {{p.dest, 0.25f}, {p.amount, 0.75f}};
    a.amount = &p.amount;
    return Knob(p.level).arm(std::move(a)).arm_colour(ostrel::ACCENT);
  }
  // Hiding lowers the counter and showing raises it. It reads -1 during a mouse gesture, and 0
  // afterwards proves that hides and shows were equal in number, which a plain visible flag could
  // not.
  int display_count() { return h().pointer().display_count; }
  ui::MouseInteraction cursor() { return h().window().runtime().mouse_interaction(); }

  // Declared before gui, which is built from its entries and writes into these parameters, so p
  // has to be constructed first and destroyed last.
  widget_tests::WidgetParams p;
  editor_support::RecordingGuiContext gui{p.entries()};
  std::vector<ui::EventStatus> statuses;

 private:
  std::function<Knob()> make_;
  float d_ = 44.0f;
  bool removed_ = false;
  // Declared last so that it is destroyed first: its callbacks capture this fixture, and a knob
  // that goes away with the window may still send an End into gui.
  std::unique_ptr<ViewHarness<ParamMessage>> h_;
};

// --- Value drags ---------------------------------------------------------------------------------

TEST_F(KnobTest, VerticalDragLaw) {
  struct Case {
    const char* name;
    float start;
    std::vector<ui::Vector> moves;  // offsets from the press point
    bool shift;
    float end;
    size_t sets;
  };
  const std::vector<ui::Vector> tens(30, ui::Vector{0, -10});
  // The full range is 300 px of vertical travel, and Shift scales that by 0.2, so 300 px with
  // Shift gives 0.2. From 1, 150 px down gives 1 - 150 / 300 = 0.5. Moves that leave the value
  // unchanged publish no Set, which is why the two moves past the top and all the horizontal ones
  // are missing from the counts.
  const Case cases[] = {
      {"300 px up in one move", 0.0f, {{0, -300}}, false, 1.0f, 1},
      {"300 px up in 30 moves", 0.0f, tens, false, 1.0f, 30},
      {"300 px up with Shift", 0.0f, {{0, -300}}, true, 0.2f, 1},
      {"beyond the top stays at 1", 0.0f, {{0, -300}, {0, -60}, {0, -1}}, false, 1.0f, 1},
      {"150 px down from 1", 1.0f, {{0, 150}}, false, 0.5f, 1},
      {"horizontal motion", 0.5f, {{100, 0}, {-100, 0}, {37, 0}}, false, 0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    p.level.set_normalized(c.start, 0.0f);
    show([this] { return Knob(p.level); });
    locked_drag(centre(), c.moves, {.shift = c.shift});
    const Strings got = calls();
    // The two extra calls are Begin and End. A wrong count stops the test here, so front() and
    // back() are not reached with an empty list.
    ASSERT_EQ(got.size(), c.sets + 2) << ::testing::PrintToString(got);
    EXPECT_EQ(got.front(), "Begin level");
    EXPECT_EQ(got.back(), "End level");
    // A tolerant comparison would hide a drag that stops a rounding error short of the top, which
    // thirty float steps of 1 / 30 could leave.
    if (c.end == 1.0f)
      EXPECT_EQ(p.level.unmodulated_normalized(), 1.0f);  // exactly
    else
      EXPECT_FLOAT_EQ(p.level.unmodulated_normalized(), c.end);
    EXPECT_TRUE(gui.gestures_balanced());
    EXPECT_EQ(display_count(), 0);  // hidden once, shown once
  }
}

TEST_F(KnobTest, MouseDragHidesThePointerAndPutsItBack) {
  show([this] { return Knob(p.level); });
  h().press_at(centre());
  // The press hides the pointer at once, before there is any motion.
  EXPECT_EQ(display_count(), -1);
  EXPECT_EQ(cursor(), ui::MouseInteraction::Hidden);
  h().move_to(at(centre(), {0, -3}));
  // The same position as the move before still counts as another 3 px up, because the pointer was
  // put back to the press point in between. Hence two warps are expected, one for each move.
  h().move_to(at(centre(), {0, -3}));
  EXPECT_EQ(h().pointer().warps.size(), 2u);
  h().release();
  EXPECT_EQ(display_count(), 0);
  EXPECT_EQ(cursor(), ui::MouseInteraction::Pointer);
  EXPECT_TRUE(gui.gestures_balanced());
}

TEST_F(KnobTest, SteppedFloatPublishesOncePerStep) {
  // Steps of 1 over 0..10: 30 px per step. drag_value keeps the unsnapped travel, so 90 one-pixel
  // moves reach 3 even though each single move is far below half a step.
  show([this] { return Knob(p.steps); });
  // With rounding to the nearest step, the changes come near 15, 45 and 75 px of travel. The other
  // moves land on the step already set and publish nothing, so 90 moves give three Sets.
  locked_drag(centre(), std::vector<ui::Vector>(90, ui::Vector{0, -1}));
  EXPECT_EQ(calls(), (Strings{"Begin steps", "Set steps 0.1", "Set steps 0.2", "Set steps 0.3", "End steps"}));
}

TEST_F(KnobTest, IntegerAndSyncDragsRoundToTheirSteps) {
  struct Case {
    const char* name;
    std::function<Knob()> make;
    std::vector<ui::Vector> moves;
    Strings calls;
  };
  // Both parameters spread their steps over the same 300 px. The integer has 10 steps, so 30 px
  // each. The division has 12, so each 25 px move is 25 / 300 × 12 = 1 step down. The expected
  // values are normalised: 4 of 10 is 0.4, and 4 of 12 is 4 / 12.
  const Case cases[] = {
      // From 3, 15 px is half a step: 3.5 goes to 4; 30 px more give 4.5, which goes to 5.
      {"integer", [this] { return Knob(p.count); }, {{0, -15}, {0, -30}}, {"Begin count", "Set count 0.4", "Set count 0.5", "End count"}},
      // 5 down by 5/12 of the range: 4, 3, 2, 1, then 0 "Hz".
      {"sync down to Hz", [this] { return Knob(p.division); }, std::vector<ui::Vector>(5, {0, 25}),
       {"Begin division", "Set division " + number(4.0f / 12.0f), "Set division 0.25",
        "Set division " + number(2.0f / 12.0f), "Set division " + number(1.0f / 12.0f), "Set division 0",
        "End division"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    show(c.make);
    locked_drag(centre(), c.moves);
    EXPECT_EQ(calls(), c.calls);
  }
  // The division case ran last and its messages were applied to the parameter, so it now stands at
  // 0.
  EXPECT_EQ(host::param_value_text(p.division), "Hz");
}

// --- Clicks and resets ---------------------------------------------------------------------------

TEST_F(KnobTest, ClickSeriesAndCtrlReset) {
  // Level's default is 0.5; each tap waits, presses, moves up and releases.
  struct Tap {
    // Time passed between the release of the previous tap and this press.
    std::chrono::milliseconds wait;
    float rise;  // pixels moved up while pressed
    bool ctrl = false;
    ui::Vector offset{};  // from the centre
  };
  struct Case {
    const char* name;
    float start;
    std::vector<Tap> taps;
    Strings calls;
  };
  // A rise of 30 px is worth 0.1. A press close enough in time and place to the one before it
  // resets on the press itself, and the rise that follows publishes nothing. The reset also ends
  // the pair: a third quick press drags from 0.5 to 0.6 and a fourth resets again. A gap of 301 ms
  // or a distance of 6 px breaks the series, so those taps drag from 0.2 to 0.3. A reset that
  // finds the default already set sends Begin and End without a Set.
  const Case cases[] = {
      {"double click resets and starts no drag", 0.2f, {{0ms, 0}, {50ms, 30}},
       {"Begin level", "End level", "Begin level", "Set level 0.5", "End level"}},
      {"a third quick click drags", 0.2f, {{0ms, 0}, {50ms, 0}, {50ms, 30}},
       {"Begin level", "End level", "Begin level", "Set level 0.5", "End level", "Begin level", "Set level 0.6",
        "End level"}},
      {"a fourth quick click resets again", 0.2f, {{0ms, 0}, {50ms, 0}, {50ms, 30}, {50ms, 0}},
       {"Begin level", "End level", "Begin level", "Set level 0.5", "End level", "Begin level", "Set level 0.6",
        "End level", "Begin level", "Set level 0.5", "End level"}},
      {"a slow second click drags", 0.2f, {{0ms, 0}, {301ms, 30}},
       {"Begin level", "End level", "Begin level", "Set level 0.3", "End level"}},
      {"a second click 6 px away drags", 0.2f, {{0ms, 0}, {50ms, 30, false, {6, 0}}},
       {"Begin level", "End level", "Begin level", "Set level 0.3", "End level"}},
      {"Ctrl-press resets at once", 0.2f, {{0ms, 30, true}}, {"Begin level", "Set level 0.5", "End level"}},
      {"reset at the default", 0.5f, {{0ms, 30, true}}, {"Begin level", "End level"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    p.level.set_normalized(c.start, 0.0f);
    show([this] { return Knob(p.level); });
    h().advance(1s);  // nothing left of an earlier case's series
    for (const Tap& t : c.taps) {
      h().advance(t.wait);
      const ui::Point a = at(centre(), t.offset);
      // A tap without rise gets an empty list instead of a zero offset, so no motion event comes
      // between its press and release.
      locked_drag(a, t.rise != 0.0f ? std::vector<ui::Vector>{{0, -t.rise}} : std::vector<ui::Vector>{},
                  {.ctrl = t.ctrl});
    }
    EXPECT_EQ(calls(), c.calls);
    EXPECT_TRUE(gui.gestures_balanced());
    EXPECT_EQ(display_count(), 0);
  }
}

TEST_F(KnobTest, ResetsFollowTheParameterKind) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<Knob()> make;
    Strings calls;
  };
  // Each case starts away from the default, so that the first reset has something to set. The
  // defaults show up normalised: 3 of 10 for the integer, 5 of 12 for the division and 0 for the
  // stepped float.
  const Case cases[] = {
      {"integer", [this] { p.count.set_plain(7); }, [this] { return Knob(p.count); },
       {"Begin count", "Set count 0.3", "End count"}},
      {"sync", [this] { p.division.set_plain(8); }, [this] { return Knob(p.division); },
       {"Begin division", "Set division " + number(5.0f / 12.0f), "End division"}},
      {"stepped float", [this] { p.steps.set_plain(4, 0.0f); }, [this] { return Knob(p.steps); },
       {"Begin steps", "Set steps 0", "End steps"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    c.set();
    show(c.make);
    h().click(centre(), {.ctrl = true});
    h().click(centre(), {.ctrl = true});  // now at the default: Begin, End
    Strings want = c.calls;
    // Both texts are copied before the list grows: after the first push_back, back() would return
    // the Begin just added, and references into the vector could dangle once it reallocates.
    const std::string begin = want.front(), end = want.back();
    want.push_back(begin);
    want.push_back(end);
    EXPECT_EQ(calls(), want);
  }
}

// --- Touch ---------------------------------------------------------------------------------------

TEST_F(KnobTest, TouchDragsWithoutHidingThePointer) {
  p.level.set_normalized(0.2f, 0.0f);
  show([this] { return Knob(p.level); });
  const ui::Point c = centre();
  h().touch_press(1, c);
  EXPECT_EQ(cursor(), ui::MouseInteraction::Pointer);  // a tracking drag shows the hand
  // Touch positions are absolute and the finger is not put back, so -30 followed by -60 is 30 px
  // twice: 0.2 to 0.3 to 0.4. The lift repeats the last position and adds no travel.
  h().touch_move(1, at(c, {0, -30}));  // tracking: motion since the last position
  h().touch_move(1, at(c, {0, -60}));
  h().touch_lift(1, at(c, {0, -60}));
  EXPECT_EQ(calls(), (Strings{"Begin level", "Set level 0.3", "Set level 0.4", "End level"}));
  EXPECT_EQ(display_count(), 0);
  EXPECT_TRUE(h().pointer().warps.empty());
  EXPECT_FALSE(h().pointer().hidden);
}

TEST_F(KnobTest, TouchResetsAndLostFingers) {
  struct Case {
    const char* name;
    std::function<void(ViewHarness<ParamMessage>&, ui::Point)> gesture;
    Strings calls;
  };
  // The second tap of the double tap uses another finger id, so the series must not depend on the
  // id. A lost finger ends the drag like a lift does: End is sent and the value reached, 0.2 + 30
  // / 300 = 0.3, stays.
  const Case cases[] = {
      {"double tap resets",
       [](ViewHarness<ParamMessage>& h, ui::Point c) {
         h.touch_press(1, c);
         h.touch_lift(1, c);
         h.advance(40ms);
         h.touch_press(2, c);
         h.touch_lift(2, c);
       },
       {"Begin level", "End level", "Begin level", "Set level 0.5", "End level"}},
      {"Ctrl-tap resets",
       [](ViewHarness<ParamMessage>& h, ui::Point c) {
         // The touch calls carry no modifiers, so Ctrl is set by a separate event. It is cleared
         // again at the end because the window, and the modifier state with it, carries over to
         // the next case.
         h.modifiers({.ctrl = true});
         h.touch_press(1, c);
         h.touch_lift(1, c);
         h.modifiers({});
       },
       {"Begin level", "Set level 0.5", "End level"}},
      {"a lost finger ends the drag",
       [](ViewHarness<ParamMessage>& h, ui::Point c) {
         h.touch_press(1, c);
         h.touch_move(1, c + ui::Vector{0, -30});
         h.touch_lost(1, c + ui::Vector{0, -30});
       },
       {"Begin level", "Set level 0.3", "End level"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    p.level.set_normalized(0.2f, 0.0f);
    show([this] { return Knob(p.level); });
    h().advance(1s);
    c.gesture(h(), centre());
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(display_count(), 0);
  }
}

// --- Wheel ---------------------------------------------------------------------------------------

TEST_F(KnobTest, WheelLinesAndPixels) {
  enum class Which { Level, Steps, Count, Division };
  struct Case {
    const char* name;
    Which which;
    float start;  // plain
    std::vector<ui::ScrollDelta> deltas;
    bool shift;
    Strings calls;
    const char* text = nullptr;  // the value text afterwards, when given
  };
  using U = ui::ScrollDelta::Unit;
  const std::string twelfth6 = number(6.0f / 12.0f), twelfth4 = number(4.0f / 12.0f);
  // Starts are plain values and expected Sets are normalised. For floats one line is 0.02 of the
  // range, or 0.02 × 0.2 = 0.004 with Shift, and pixels follow the drag law of 300 for the full
  // range. For integers and divisions one line is a whole step with or without Shift, so the count
  // goes from 3 to 4, sent as 0.4. Each event that changes the value is a complete gesture of its
  // own, and one that changes nothing publishes nothing, not even a Begin.
  const Case cases[] = {
      {"float line up", Which::Level, 0.5f, {{U::Lines, 0, 1}}, false, {"Begin level", "Set level 0.52", "End level"}},
      {"float line down", Which::Level, 0.5f, {{U::Lines, 0, -1}}, false, {"Begin level", "Set level 0.48", "End level"}},
      {"float line with Shift", Which::Level, 0.5f, {{U::Lines, 0, 1}}, true,
       {"Begin level", "Set level 0.504", "End level"}},
      {"float 300 pixels", Which::Level, 0.0f, {{U::Pixels, 0, 300}}, false, {"Begin level", "Set level 1", "End level"}},
      {"float -150 pixels", Which::Level, 1.0f, {{U::Pixels, 0, -150}}, false,
       {"Begin level", "Set level 0.5", "End level"}},
      {"horizontal wheel", Which::Level, 0.5f, {{U::Lines, 3, 0}}, false, {}},
      // 0.02 per line is a fifth of a step: nothing until the third line rounds to 1.
      {"stepped float adds up", Which::Steps, 0.0f,
       {{U::Lines, 0, 1}, {U::Lines, 0, 1}, {U::Lines, 0, 1}, {U::Lines, 0, 1}}, false,
       {"Begin steps", "Set steps 0.1", "End steps"}},
      {"integer line", Which::Count, 3.0f, {{U::Lines, 0, 1}}, false, {"Begin count", "Set count 0.4", "End count"}},
      {"integer ignores Shift", Which::Count, 3.0f, {{U::Lines, 0, -1}}, true,
       {"Begin count", "Set count 0.2", "End count"}},
      {"integer 30 pixels", Which::Count, 3.0f, {{U::Pixels, 0, 30}}, false,
       {"Begin count", "Set count 0.4", "End count"}},
      {"sync line", Which::Division, 5.0f, {{U::Lines, 0, 1}}, false,
       {"Begin division", "Set division " + twelfth6, "End division"}},
      {"sync ignores Shift", Which::Division, 5.0f, {{U::Lines, 0, -1}}, true,
       {"Begin division", "Set division " + twelfth4, "End division"}},
      {"sync down to Hz", Which::Division, 1.0f, {{U::Lines, 0, -1}}, false,
       {"Begin division", "Set division 0", "End division"}, "Hz"},
      // Lines past the end are not stored: the first line back moves at once.
      {"past the bottom and back", Which::Division, 0.0f,
       {{U::Lines, 0, -1}, {U::Lines, 0, -1}, {U::Lines, 0, -1}, {U::Lines, 0, 1}}, false,
       {"Begin division", "Set division " + number(1.0f / 12.0f), "End division"}},
      {"float past the top and back", Which::Level, 1.0f, {{U::Lines, 0, 5}, {U::Lines, 0, -1}}, false,
       {"Begin level", "Set level 0.98", "End level"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    std::function<Knob()> make;
    switch (c.which) {
      case Which::Level: p.level.set_plain(c.start, 0.0f); make = [this] { return Knob(p.level); }; break;
      case Which::Steps: p.steps.set_plain(c.start, 0.0f); make = [this] { return Knob(p.steps); }; break;
      case Which::Count: p.count.set_plain(static_cast<int32_t>(c.start)); make = [this] { return Knob(p.count); }; break;
      case Which::Division:
        p.division.set_plain(static_cast<int32_t>(c.start));
        make = [this] { return Knob(p.division); };
        break;
    }
    show(make);
    // The wheel calls take no position or modifiers. This move puts the pointer over the knob and
    // sets Shift for the wheel events that follow.
    h().move_to(centre(), {.shift = c.shift});
    for (const ui::ScrollDelta& dlt : c.deltas) {
      if (dlt.unit == U::Lines) h().wheel_lines(dlt.x, dlt.y);
      else h().wheel_pixels(dlt.x, dlt.y);
    }
    EXPECT_EQ(calls(), c.calls);
    if (c.text) {
      host::ParamHandle handle = c.which == Which::Division ? host::ParamHandle(p.division) : host::ParamHandle(p.level);
      EXPECT_EQ(host::param_value_text(handle), c.text);
    }
  }
}

TEST_F(KnobTest, WheelIsIgnoredWhileDraggingAndOutside) {
  show([this] { return Knob(p.level); });
  h().press_at(centre());
  h().wheel_lines(0, 1);
  h().release();
  h().move_to({kPad + 56.0f, centre().y});  // the right edge lies outside
  // Drops the statuses of the press, the release and the moves, so that the single entry checked
  // below belongs to the second wheel event.
  statuses.clear();
  h().wheel_lines(0, 1);
  EXPECT_EQ(calls(), (Strings{"Begin level", "End level"}));
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0], ui::EventStatus::Ignored);
}

// --- Ring ----------------------------------------------------------------------------------------

TEST_F(KnobTest, RingHitAtTheRingRadiusWithinOneAndAHalfPixels) {
  struct Case {
    float offset;  // from the ring radius d / 2 - 6
    bool ring;
  };
  // The band includes both of its edges. The radius is 16 px for a diameter of 44 and 6 px for 24,
  // so the smallest knob is hit between 4.5 and 7.5 px from the centre. Just outside the band the
  // press falls on the body and drags the value.
  const Case cases[] = {{-1.6f, false}, {-1.5f, true}, {0.0f, true}, {1.5f, true}, {1.6f, false}};
  for (float d : {24.0f, 34.0f, 44.0f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "d " << d << " offset " << c.offset);
      next_case();
      show(
          [this, d] {
            return Knob(p.level).diameter(d).ring(ostrel::ModRing{{ostrel::ACCENT}, 0.2f, 0.6f}).ring_param(&p.amount);
          },
          d);
      // The horizontal move tells the two targets apart beyond the parameter name: the ring
      // publishes a Set even though the amount stays at 0.5, while the body publishes none.
      locked_drag(above(d / 2.0f - 6.0f + c.offset), {{5, 0}});
      if (c.ring)  // a ring drag publishes a Set on every move, horizontal ones too
        EXPECT_EQ(calls(), (Strings{"Begin amount", "Set amount 0.5", "End amount"}));
      else
        EXPECT_EQ(calls(), (Strings{"Begin level", "End level"}));
    }
  }
}

TEST_F(KnobTest, RingNeedsRingAndRingParameter) {
  struct Case {
    const char* name;
    std::function<Knob()> make;
  };
  // With either half missing, a press at the ring radius of 16 px has to act as a press on the
  // body, and the cursor must not promise a ring drag.
  const Case cases[] = {
      {"no ring parameter", [this] { return Knob(p.level).ring(ostrel::ModRing{{}, 0.2f, 0.6f}); }},
      {"no ring", [this] { return Knob(p.level).ring_param(&p.amount); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    show(c.make);
    h().move_to(above(16.0f));
    EXPECT_EQ(cursor(), ui::MouseInteraction::Pointer);
    locked_drag(above(16.0f), {});
    EXPECT_EQ(calls(), (Strings{"Begin level", "End level"}));
  }
}

TEST_F(KnobTest, RingDragMovesTheRouteAmount) {
  p.amount.set_plain(0.5f, 0.0f);  // normalised 0.75
  show([this] { return Knob(p.level).ring(ostrel::ModRing{{ostrel::ACCENT}, 0.5f, 0.9f}).ring_param(&p.amount); });
  // The hover comes first because the cursor has to announce the ring before any press; the press
  // then replaces it with the hidden pointer.
  h().move_to(above(16.0f));
  EXPECT_EQ(cursor(), ui::MouseInteraction::ResizingVertically);
  h().press();
  EXPECT_EQ(cursor(), ui::MouseInteraction::Hidden);
  EXPECT_EQ(display_count(), -1);
  // Each move is scaled by the modifiers it arrives with, so Shift can change in the middle of a
  // drag without a jump. The amount goes from 0.75 to 0.77 and then, at full speed, down by 0.5 to
  // 0.27.
  h().move_to(at(above(16.0f), {0, -30}), {.shift = true});  // fine: 0.02
  h().move_to(at(above(16.0f), {0, 150}), {});
  h().release();
  // 0.75 + 30 / 300 × 0.2, then 150 px down.
  const float fine = 0.75f - (-30.0f / 300.0f * 0.2f);
  EXPECT_EQ(calls(), (Strings{"Begin amount", "Set amount " + number(fine), "Set amount " + number(fine - 150.0f / 300.0f),
                              "End amount"}));
  EXPECT_EQ(display_count(), 0);
  EXPECT_EQ(p.level.unmodulated_normalized(), 0.5f);
}

// --- Arm mode ------------------------------------------------------------------------------------

TEST_F(KnobTest, ArmClickAndDragLists) {
  struct Case {
    const char* name;
    bool drag_list;
    std::vector<ui::Vector> moves;
    Strings messages;
  };
  // Travel is the length of the path, not the distance from the press: the first case ends 1 px
  // from its start but has used 3 px, which still counts as a click. Past that the gesture is a
  // drag. The drag list goes out before the Begin, so the drag continues from the amount that the
  // list has just set. The travel before the crossing move is not added to the amount.
  const Case cases[] = {
      {"3 px of travel is a click", true, {{0, 1}, {-1, 0}, {0, -1}},
       {"SetOnce dest 0.25", "SetOnce amount 0.75"}},
      {"no travel is a click", true, {}, {"SetOnce dest 0.25", "SetOnce amount 0.75"}},
      // The crossing move already moves the amount: 0.5 + 0.5 / 300, then 0.5 + 30.5 / 300.
      {"3.5 px starts the drag list", true, {{0, -1}, {0, -1}, {0, -1}, {0, -0.5f}, {0, -30.5f}},
       {"SetOnce dest 0.25", "SetOnce amount 0.5", "Begin amount", "Set amount " + number(0.5f + 0.5f / 300.0f),
        "Set amount " + number(0.5f + 0.5f / 300.0f + 30.5f / 300.0f), "End amount"}},
      // Without a drag list the drag starts from the amount's value (0.75).
      {"empty drag list", false, {{0, -4}}, {"Begin amount", "Set amount " + number(0.75f + 4.0f / 300.0f), "End amount"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    // The lists of the case before changed both parameters through gui, so they are put back here.
    // Plain 0.5 is normalised 0.75, the value from which the case without a drag list starts.
    p.amount.set_plain(0.5f, 0.0f);
    p.dest.set_plain(0);
    show([this, &c] { return armed(c.drag_list); });
    // Empties the harness's own list, which next_case does not touch.
    h().take_messages();
    h().press_at(centre());
    EXPECT_EQ(display_count(), -1);
    EXPECT_EQ(cursor(), ui::MouseInteraction::Hidden);
    for (ui::Vector v : c.moves) h().move_to(centre() + v);
    h().release();
    EXPECT_EQ(message_texts(), c.messages);
    EXPECT_TRUE(gui.gestures_balanced());
    EXPECT_EQ(display_count(), 0);
    EXPECT_EQ(p.level.unmodulated_normalized(), 0.5f);  // arm mode never drags the value
  }
}

TEST_F(KnobTest, ArmPressesNeverResetOrDragTheValue) {
  p.level.set_normalized(0.2f, 0.0f);
  show([this] { return armed(true); });
  h().press_at({kPad + 60.0f, centre().y});  // outside
  h().release();
  EXPECT_TRUE(h().messages().empty());
  h().move_to(centre());
  // An armed body shows the vertical resize cursor, where an ordinary knob shows the hand.
  EXPECT_EQ(cursor(), ui::MouseInteraction::ResizingVertically);
  // A Ctrl double click is two clicks on an armed knob, not a reset.
  h().double_click(centre(), {.ctrl = true});
  EXPECT_EQ(message_texts(),
            (Strings{"SetOnce dest 0.25", "SetOnce amount 0.75", "SetOnce dest 0.25", "SetOnce amount 0.75"}));
  EXPECT_EQ(p.level.unmodulated_normalized(), 0.2f);
  // A release after the view dropped the arm action publishes no click list.
  h().take_messages();
  h().press_at(centre());
  // Replaces the armed knob by a plain one while the button is down. The release must still show
  // the pointer again, although there is no longer a list to send.
  show([this] { return Knob(p.level); });
  h().release();
  EXPECT_TRUE(h().messages().empty());
  EXPECT_EQ(display_count(), 0);
  EXPECT_TRUE(gui.gestures_balanced());
}

// --- Disabled ------------------------------------------------------------------------------------

TEST_F(KnobTest, DisabledMidGestureEndsItAtTheNextEvent) {
  struct Case {
    const char* name;
    std::function<Knob()> make;
    ui::Point press;
    std::vector<ui::Vector> moves;  // before the knob is disabled
    Strings calls;
  };
  // In the two drags 30 px up moves 0.5 to 0.6. The arm press has travelled 1 px, which is still
  // within a click, so nothing has been published. Ending it must restore the pointer without
  // sending the click list.
  const Case cases[] = {
      {"value drag", [this] { return Knob(p.level); }, centre(), {{0, -30}},
       {"Begin level", "Set level 0.6", "End level"}},
      {"ring drag", [this] { return Knob(p.level).ring(ostrel::ModRing{{}, 0.1f, 0.2f}).ring_param(&p.amount); },
       above(16.0f), {{0, -30}}, {"Begin amount", "Set amount 0.6", "End amount"}},
      {"arm press", [this] { return armed(true); }, centre(), {{0, -1}}, {}},
  };
  bool disabled = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    p.level.set_normalized(0.5f, 0.0f);
    p.amount.set_normalized(0.5f, 0.0f);
    disabled = false;
    // The flag is captured by reference, so setting it and rebuilding yields the same knob
    // disabled while its gesture is still open.
    show([&c, &disabled] { return c.make().disabled(disabled); });
    h().press_at(c.press);
    for (ui::Vector v : c.moves) h().move_to(at(c.press, v));
    EXPECT_EQ(display_count(), -1);
    disabled = true;
    h().rebuild();
    statuses.clear();
    // Had the drag gone on, this move would have published another Set. The expected calls hold
    // just the closing End, and the event itself is left uncaptured for others.
    h().move_to(at(c.press, {0, -60}));
    EXPECT_EQ(calls(), c.calls);
    EXPECT_TRUE(gui.gestures_balanced());
    EXPECT_EQ(display_count(), 0);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], ui::EventStatus::Ignored);
    EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
    // And it stays inert: presses, wheel and release publish nothing and capture nothing.
    h().press_at(centre());
    h().wheel_lines(0, 1);
    h().release();
    EXPECT_EQ(calls(), c.calls);
    // The list now holds the move from above as well as the press, wheel and release.
    for (ui::EventStatus s : statuses) EXPECT_EQ(s, ui::EventStatus::Ignored);
  }
}

// --- Other ends of a gesture ---------------------------------------------------------------------

TEST_F(KnobTest, PressWhileADragIsOpenClosesItFirst) {
  // A release that never reached the knob (taken by something above it) must not leave a Begin open.
  show([this] { return Knob(p.level); });
  h().press_at(centre());
  h().move_to(at(centre(), {0, -30}));
  // Without the pause the second press would count as a double click and reset the value to 0.5
  // instead of starting a new drag.
  h().advance(1s);
  h().press_at(centre());  // no release in between
  h().release();
  EXPECT_EQ(calls(), (Strings{"Begin level", "Set level 0.6", "End level", "Begin level", "End level"}));
  // Both presses hid the pointer, so a count of 0 also proves that closing the first drag showed
  // it again.
  EXPECT_EQ(display_count(), 0);
}

TEST_F(KnobTest, GoneMidGestureEndsItThroughTheSinkAndShowsThePointer) {
  struct Case {
    const char* name;
    std::function<Knob()> make;
    ui::Point press;
    bool moves;
    bool released;
    bool close_window;  // else the view is rebuilt without the knob
    Strings calls;
  };
  // A knob that is being destroyed hands its End to this function instead of publishing it as a
  // message. The sink feeds the same gui, so calls() shows one continuous sequence whichever way
  // the End came.
  auto sink = [this](const ParamMessage& m) { gui.apply(m); };
  // The arm press has no open Begin and so must send nothing, and the drag that was already
  // released must not send a second End.
  const Case cases[] = {
      {"value drag", [=, this] { return Knob(p.level).end_when_gone(sink); }, centre(), true, false, false,
       {"Begin level", "Set level 0.6", "End level"}},
      {"window closed", [=, this] { return Knob(p.level).end_when_gone(sink); }, centre(), true, false, true,
       {"Begin level", "Set level 0.6", "End level"}},
      {"ring drag",
       [=, this] {
         return Knob(p.level).ring(ModRing{{}, 0.1f, 0.2f}).ring_param(&p.amount).end_when_gone(sink);
       },
       above(16.0f), true, false, false, {"Begin amount", "Set amount 0.6", "End amount"}},
      {"arm press", [=, this] { return armed(true).end_when_gone(sink); }, centre(), false, false, false, {}},
      {"after the release", [=, this] { return Knob(p.level).end_when_gone(sink); }, centre(), true, true, false,
       {"Begin level", "Set level 0.6", "End level"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    p.level.set_normalized(0.5f, 0.0f);
    p.amount.set_normalized(0.5f, 0.0f);
    show(c.make);
    h().press_at(c.press);
    if (c.moves) h().move_to(at(c.press, {0, -30}));
    if (c.released) h().release();
    if (c.close_window) {
      // After this there is no harness to ask, so the pointer checks stay in the other branch and
      // the next show opens a fresh window.
      close();
    } else {
      EXPECT_EQ(display_count(), c.released ? 0 : -1);
      remove_knob();
      EXPECT_EQ(display_count(), 0);
      EXPECT_FALSE(h().pointer().hidden);
    }
    EXPECT_EQ(calls(), c.calls);
  }
}

TEST_F(KnobTest, RebuiltOverAnotherParameterMidDrag) {
  // A rate knob that becomes a division knob while it is dragged ends the drag on the rate.
  bool division = false;
  show([this, &division] { return division ? Knob(p.division) : Knob(p.level); });
  h().press_at(centre());
  h().move_to(at(centre(), {0, -30}));
  division = true;
  h().rebuild();
  // The drag does not pass to the new parameter: this move and the release publish nothing for
  // division, and the End goes to level, where the Begin was sent.
  h().move_to(at(centre(), {0, -60}));
  h().release();
  EXPECT_EQ(calls(), (Strings{"Begin level", "Set level 0.6", "End level"}));
  EXPECT_EQ(display_count(), 0);
}

// --- Cursor and size -----------------------------------------------------------------------------

TEST_F(KnobTest, CursorOverBodyAndOutside) {
  show([this] { return Knob(p.level); });
  h().move_to(centre());
  EXPECT_EQ(cursor(), ui::MouseInteraction::Pointer);
  h().move_to({kPad + 56.0f, centre().y});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
}

TEST_F(KnobTest, SizeByRows) {
  struct Case {
    const char* name;
    std::optional<std::string_view> label;
    bool show_value;
    float d, w, h;
  };
  // The width is the diameter plus 12. A label adds 33 px to the height whether or not the value
  // is always shown, so 44 becomes 77 and 24 becomes 57. The value alone adds 18 px, and with
  // neither the height is the diameter.
  const Case cases[] = {
      {"label and value", "Cutoff", false, 44, 56, 77},
      {"label, value shown too", "Cutoff", true, 44, 56, 77},
      {"value only", std::nullopt, true, 44, 56, 62},
      {"face only", std::nullopt, false, 44, 56, 44},
      {"small with label", "Mix", false, 24, 36, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show([this, &c] { return Knob(p.level).diameter(c.d).label(c.label).show_value(c.show_value); }, c.d);
    // The id wraps the knob inside the padded container, so the rectangle excludes the padding and
    // starts at kPad on both axes.
    const ui::Rect r = h().bounds("knob");
    EXPECT_EQ(r.x, kPad);
    EXPECT_EQ(r.y, kPad);
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
  }
}

}  // namespace
