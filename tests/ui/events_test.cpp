/*
 * Feeds clicks, keys, wheel steps, clock ticks and resizes to views in offscreen windows and
 * compares the messages that come out with exact lists. Input goes to the widgets, a published
 * message goes to the app's update, a task it returns may add more, and then the view is built
 * again. Widgets are therefore short-lived, and what must last sits in the tree or in the app.
 * Click positions follow from the fixed sizes in the views, such as buttons 20 px high and menu
 * rows 13 px high for 10 px text, so a changed size means changed clicks. Geometry, key editing
 * and click counting are called directly from tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "probe.hpp"

using namespace ui;
using namespace std::chrono_literals;

namespace {

using M = std::string;
using probe::Box;
using probe::Harness;
using probe::Scripted;

// --- Click counting ---------------------------------------------------------------------------

TEST(Click, CountsSeriesByTimeDistanceAndButton) {
  // One click of a series. The time is counted from the start of the series, not from the click
  // before it.
  struct Step {
    int ms;
    Point at;
    MouseButton button;
    Click::Kind expected;
  };
  // Starting at 10 s rather than zero leaves room for the click placed 10 ms before it at the end.
  const Instant t0 = Instant(10s);
  // Time and distance are both measured from the previous click, not from the first of the series.
  // The click at 601 ms comes 301 ms after the one at 300 ms and starts anew, and (6, 5.9) is 5.9
  // px from (6, 0), so it continues. After a triple the count goes back to double, not to single.
  const std::vector<std::pair<const char*, std::vector<Step>>> series = {
      {"single, double, triple, double", {{0, {10, 10}, MouseButton::Left, Click::Kind::Single},
                                          {100, {12, 10}, MouseButton::Left, Click::Kind::Double},
                                          {200, {12, 12}, MouseButton::Left, Click::Kind::Triple},
                                          {300, {10, 10}, MouseButton::Left, Click::Kind::Double}}},
      {"300 ms still counts, 301 does not", {{0, {0, 0}, MouseButton::Left, Click::Kind::Single},
                                             {300, {0, 0}, MouseButton::Left, Click::Kind::Double},
                                             {601, {0, 0}, MouseButton::Left, Click::Kind::Single}}},
      {"6 px apart starts anew, 5.9 does not", {{0, {0, 0}, MouseButton::Left, Click::Kind::Single},
                                                {10, {6, 0}, MouseButton::Left, Click::Kind::Single},
                                                {20, {6, 5.9f}, MouseButton::Left, Click::Kind::Double}}},
      {"another button starts anew", {{0, {0, 0}, MouseButton::Left, Click::Kind::Single},
                                      {10, {0, 0}, MouseButton::Right, Click::Kind::Single},
                                      {20, {0, 0}, MouseButton::Right, Click::Kind::Double}}},
  };
  // The steps of one series depend on each other and must run in order. Each series begins with no
  // previous click, so its first click is a single.
  for (const auto& [name, steps] : series) {
    std::optional<Click> last;
    for (size_t i = 0; i < steps.size(); ++i) {
      // The new click works out its kind from the previous one, which carries the count so far.
      // That is why it is stored in `last` straight after the check.
      Click c(steps[i].at, steps[i].button, t0 + std::chrono::milliseconds(steps[i].ms), last);
      EXPECT_EQ(c.kind(), steps[i].expected) << name << " step " << i;
      last = c;
    }
  }
  // A clock that went backwards never continues a series.
  Click first({0, 0}, MouseButton::Left, t0, std::nullopt);
  // Place and button match the first click, so only the negative time difference can make this one
  // a single.
  EXPECT_EQ(Click({0, 0}, MouseButton::Left, t0 - 10ms, first).kind(), Click::Kind::Single);
}

// The window's clock replaces the global one for as long as the window lives, and nested windows
// must be destroyed in reverse order for the right clock to come back.
TEST(Clock, OffscreenWindowsInjectTheClockAndGiveItBack) {
  auto make = [] {
    return std::make_unique<OffscreenWindow>(
        std::make_unique<Runtime<Scripted<M>>>(probe::test_settings(), Size{10, 10},
                                               Scripted<M>([](Size) { return Element<M>(Box(Length::fill(), Length::fill())); })),
        Size{10, 10}, 1);
  };
  // The window must exist before the time is read, so that `t0` comes from its clock. That clock
  // stands still between calls to advance, which is what allows exact equality here and after the
  // step of 1 s.
  auto a = make();
  Instant t0 = clock::now();
  EXPECT_EQ(t0, a->now());
  a->advance(1s);
  EXPECT_EQ(clock::now() - t0, 1s);
  {
    // The second window lives only inside this block. Its 5 s belong to its own clock, and leaving
    // the block must bring back the time of the first window, still at `t0` plus 1 s.
    auto b = make();
    b->advance(5s);
    EXPECT_EQ(clock::now(), b->now());
  }
  EXPECT_EQ(clock::now(), a->now());  // the inner window gave back the outer one's clock
  // Destroying the last window removes the injected clock, so the reading below must no longer be
  // the frozen value.
  a.reset();
  EXPECT_NE(clock::now(), t0 + 1s);   // the system clock again
}

TEST(Cursor, LeftAndTopEdgesAreInsideRightAndBottomAreNot) {
  // The rectangle is given as position and size, so it spans 10 to 30 both ways. 10 is inside,
  // 29.9 is inside and 30 is already out, which means two adjoining rectangles never both claim a
  // point.
  Rect r(10, 10, 20, 20);
  const std::pair<Point, bool> cases[] = {{{10, 10}, true}, {{29.9f, 29.9f}, true}, {{30, 20}, false},
                                          {{20, 30}, false}, {{9.9f, 20}, false}};
  for (auto& [p, inside] : cases) EXPECT_EQ(Cursor::available(p).is_over(r), inside) << p.x << "," << p.y;
  EXPECT_FALSE(Cursor::unavailable().is_over(r));
}

// --- Routing ----------------------------------------------------------------------------------

Element<M> labelled_button(const char* label, std::optional<M> msg, Length w = Length::fixed(80)) {
  // With no padding the button is exactly as high as its 20 px box. The routing cases count on
  // this when they aim at the n-th row or at a button below another widget.
  auto b = Button<M>(Element<M>(Box(Length::fill(), Length::fixed(20)))).width(w).padding(0);
  // A button that is given no press message stays disabled, which is how the callers ask for one.
  if (msg) b.on_press(*msg);
  (void)label;
  return b;
}

TEST(Routing, ButtonPublishesOnReleaseInsideOnly) {
  Harness<M> h(Scripted<M>([](Size) { return labelled_button("a", M("pressed")); }));
  h.window.click({10, 10});
  EXPECT_EQ(h.received(), (std::vector<M>{"pressed"}));
  // The press lands on the button, which is 80 by 20, but the release does not. The count must
  // stay at one, since only a press and a release that are both inside make a message.
  h.window.move_to({10, 10});
  h.window.press();
  h.window.move_to({150, 150});  // dragged off before release
  h.window.release();
  EXPECT_EQ(h.received().size(), 1u);
  h.window.click({150, 150});  // outside
  EXPECT_EQ(h.received().size(), 1u);
}

TEST(Routing, DisabledButtonPublishesNothing) {
  Harness<M> h(Scripted<M>([](Size) { return labelled_button("a", std::nullopt); }));
  // Press and release both land inside the button, so the missing message is the only reason for
  // silence.
  h.window.click({10, 10});
  EXPECT_TRUE(h.received().empty());
}

TEST(Routing, APressTakenByAChildDoesNotReachTheMouseArea) {
  Harness<M> h(Scripted<M>([](Size) {
    // The row puts the button at x 0 to 80 and the plain box at x 80 to 130. A click at x = 10 is
    // thus for the button and one at x = 100 for the box, while the mouse area around them covers
    // both.
    Row<M> row;
    row.push(labelled_button("a", M("button"))).push(Box(Length::fixed(50), Length::fixed(20)));
    return Element<M>(MouseArea<M>(std::move(row)).on_press("area").on_release("area-up"));
  }));
  h.window.click({10, 10});
  // Neither "area" nor "area-up" may appear, so the release is kept from the area as well as the
  // press.
  EXPECT_EQ(h.received(), (std::vector<M>{"button"}));
  h.received().clear();
  h.window.click({100, 10});  // on the plain box: the area gets it
  EXPECT_EQ(h.received(), (std::vector<M>{"area", "area-up"}));
}

TEST(Routing, MouseAreaEnterAndExit) {
  Harness<M> h(Scripted<M>([](Size) {
    return Element<M>(MouseArea<M>(Box(Length::fixed(50), Length::fixed(50))).on_enter("enter").on_exit("exit"));
  }));
  // The area is 50 by 50. The move from (10, 10) to (20, 20) stays inside and must not repeat
  // "enter", and the pointer leaving the window at the end counts as an exit although it never
  // moved off the area.
  h.window.move_to({10, 10});
  h.window.move_to({20, 20});
  h.window.move_to({60, 60});
  h.window.move_to({10, 10});
  h.window.inject(mouse::CursorLeft{});
  EXPECT_EQ(h.received(), (std::vector<M>{"enter", "exit", "enter", "exit"}));
}

TEST(Routing, StackOffersEventsToTheTopLayerFirst) {
  Harness<M> h(Scripted<M>([](Size) {
    Stack<M> st;
    // Both buttons fill the same 100 by 20 px. The one pushed last lies on top and takes the
    // press, so the one under it must stay silent.
    st.push(labelled_button("under", M("under"), Length::fixed(100)));
    st.push(labelled_button("over", M("over"), Length::fixed(100)));
    return Element<M>(std::move(st));
  }));
  h.window.click({10, 10});
  EXPECT_EQ(h.received(), (std::vector<M>{"over"}));
}

TEST(Routing, OverlayGetsEventsFirstAndHidesThePointerBelow) {
  // A pick list whose open menu lies over a button.
  Harness<M> h(Scripted<M>([](Size) {
    Column<M> col;
    // Text of 10 px without padding makes the field 13 px high, so the button after it spans y 13
    // to 33. The open menu starts at y 13 too and lies over that button.
    col.push(PickList<M, std::string>({"a", "b", "c"}, std::string("a"), [](std::string s) { return "pick " + s; },
                                      [](const std::string& s) { return s; })
                 .width(Length::fixed(100)).text_size(10).padding(0));
    col.push(labelled_button("below", M("below"), Length::fixed(100)));
    return Element<M>(std::move(col));
  }));
  h.window.click({10, 5});  // opens the menu below the field
  EXPECT_TRUE(h.received().empty());
  // Items are 13 px high from y = 13: the second item ("b") covers the button.
  h.window.click({10, 13 + 13 + 5});
  // The click at y = 31 falls in the second item, y 26 to 39, and also in the button's area. A
  // single message shows that the menu took it and let nothing through.
  EXPECT_EQ(h.received(), (std::vector<M>{"pick b"}));
  // Closed again: the button is reachable.
  h.received().clear();
  h.window.click({10, 20});
  EXPECT_EQ(h.received(), (std::vector<M>{"below"}));
  // A press outside an open menu only closes it.
  h.received().clear();
  // Open, press far outside, then click the button. Had the menu stayed open, the click at y = 20
  // would have picked "a", and had the outside press counted as a pick there would be a second
  // message.
  h.window.click({10, 5});
  h.window.click({150, 150});
  h.window.click({10, 20});
  EXPECT_EQ(h.received(), (std::vector<M>{"below"}));
}

TEST(Routing, MenuOpensAboveWhenThereIsNoRoomBelow) {
  Harness<M> h(Scripted<M>([](Size) {
    Column<M> col;
    col.push(Box(Length::fill(), Length::fixed(150)));
    col.push(PickList<M, std::string>({"a", "b", "c"}, std::nullopt, [](std::string s) { return "pick " + s; },
                                      [](const std::string& s) { return s; })
                 .width(Length::fixed(100)).text_size(10).padding(0));
    return Element<M>(std::move(col));
  }));
  h.window.click({10, 155});          // the field at y 150..163; the menu (39 high) goes above
  // Opened upward, the menu keeps its items in reading order. It spans y 111 to 150, so the first
  // item is at the top, y 111 to 124, and the click at y = 113 hits it, not the item next to the
  // field.
  h.window.click({10, 150 - 39 + 2});  // its first item
  EXPECT_EQ(h.received(), (std::vector<M>{"pick a"}));
}

// A narrow field whose menu is given a width: the menu takes picks over all of it and stays inside
// the window (a field near the right edge moves its menu left).
TEST(PickList, MenuWidthWidensTheMenuInsideTheWindow) {
  // At 0 the menu can grow to the right from the field. At 160 the field ends at the window's
  // edge, so the menu has to move left.
  for (const float left : {0.0f, 160.0f}) {
    Harness<M> h(Scripted<M>([left](Size) {
      Row<M> row;
      row.push(Box(Length::fixed(left), Length::fixed(13)));
      row.push(PickList<M, std::string>({"a", "b", "c"}, std::nullopt, [](std::string s) { return "pick " + s; },
                                        [](const std::string& s) { return s; })
                   .width(Length::fixed(40)).text_size(10).padding(0).menu_width(120));
      return Element<M>(std::move(row));
    }), {200, 200});
    // A menu 120 px wide in a 200 px window can start at x = 80 at the latest. For a field at 160
    // it therefore spans 80 to 200, and for a field at 0 it spans 0 to 120.
    const float menu_left = std::min(left, 200.0f - 120.0f);
    // A pick closes the menu, so it is opened again before the second one. Together the two picks
    // reach both ends of the menu: x = 115 is past a field of 40 px at 0, and x = 82 is left of a
    // field at 160.
    h.window.click({left + 5, 5});
    h.window.click({menu_left + 115, 13 + 13 + 5});  // the second item, beyond the field's width
    h.window.click({left + 5, 5});
    h.window.click({menu_left + 2, 13 + 5});         // the first item at the menu's left end
    EXPECT_EQ(h.received(), (std::vector<M>{"pick b", "pick a"})) << left;
  }
}

TEST(PickList, MenuGoesBelowAboveOrOnTheRoomierSide) {
  // `content` is the height the menu would like to have, and `expected` is where it goes after a
  // side is chosen and its height is cut to the room there.
  struct Case {
    const char* name;
    Rect field;
    float content;
    Rect expected;
  };
  const Size window{300, 700};
  // Below is preferred when the content fits, even exactly: 120 + 580 = 700. Otherwise the menu
  // goes above if it fits there. If neither side has the room, the larger one wins and limits the
  // height. A field at y 300 to 320 has 380 below and 300 above, so the menu goes below with 380.
  // One at y 650 to 670 has 30 below and 650 above, so it goes above with 650.
  const Case cases[] = {
      {"fits below", Rect(10, 100, 80, 20), 200, Rect(10, 120, 80, 200)},
      {"exactly fits below", Rect(10, 100, 80, 20), 580, Rect(10, 120, 80, 580)},
      {"no room below: above", Rect(10, 600, 80, 20), 300, Rect(10, 300, 80, 300)},
      {"fits neither: below, scrolling", Rect(10, 300, 80, 20), 1000, Rect(10, 320, 80, 380)},
      {"fits neither: above, scrolling", Rect(10, 650, 80, 20), 1000, Rect(10, 0, 80, 650)},
      {"field at the very bottom", Rect(10, 680, 80, 20), 50, Rect(10, 630, 80, 50)},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_bounds(c.field, c.content, window), c.expected) << c.name;
}

TEST(PickList, ScrollToRevealMovesAsLittleAsPossible) {
  // The arguments are the current offset, the entry's top and height, and the height of the view.
  // An entry at 40 to 60 lies within 0 to 100, so the offset stays. One at 100 to 120 needs an
  // offset of 20 to show its bottom. With the offset at 200, an entry at 40 is above the view and
  // becomes its first row.
  EXPECT_FLOAT_EQ(scroll_to_reveal(0, 40, 20, 100), 0);      // already in view
  EXPECT_FLOAT_EQ(scroll_to_reveal(0, 100, 20, 100), 20);    // below: its bottom at the view's bottom
  EXPECT_FLOAT_EQ(scroll_to_reveal(200, 40, 20, 100), 40);   // above: its top at the view's top
}

// A list longer than the window: its menu scrolls to the last entry by wheel and by arrow keys.
TEST(PickList, FortyEntriesInASevenHundredPixelWindowScrollToTheLast) {
  std::vector<std::string> options;
  for (int i = 0; i < 40; ++i) options.push_back("entry " + std::to_string(i));
  for (float field_y : {300.0f, 640.0f}) {  // the menu opens below, then above
    // The app never stores a pick, so the selected value stays "entry 0" and the menu starts from
    // the same place each time it is opened.
    Harness<M> h(Scripted<M>([&](Size) {
      Column<M> col;
      col.push(Box(Length::fill(), Length::fixed(field_y)));
      col.push(PickList<M, std::string>(options, std::string("entry 0"), [](std::string s) { return "pick " + s; },
                                        [](const std::string& s) { return s; })
                   .width(Length::fixed(120)).text_size(12).padding(Padding(5, 10)));
      return Element<M>(std::move(col));
    }), {1100, 700});
    // A row is the text's line height plus 5 px of padding above and below, 15.6 + 10 = 25.6 px.
    // Forty rows take 1024 px, more than the room on either side of the field, so the menu has to
    // scroll in both positions.
    const float item = 12 * 1.3f + 10;
    // The field at 300 leaves 374.4 px below against 300 above, so the menu goes below. The one at
    // 640 leaves only 34.4 px below, so the menu goes above and fills the window from its top edge
    // down to the field.
    const bool below = field_y < 350;
    // The menu's last visible row: just above its bottom edge, the window's or the field's.
    const Point last_row{20, below ? 700 - item / 2 : field_y - item / 2};
    // Aims at the middle of the first visible row. That row follows the field when the menu is
    // below and begins at y = 0 when the menu is above, because the content is higher than the 640
    // px there.
    const Point first_row{20, below ? field_y + item + item / 2 : item / 2};
    auto open = [&] { h.window.click({20, field_y + 5}); };

    open();
    h.window.click(first_row);
    EXPECT_EQ(h.received().back(), "pick entry 0") << field_y;  // not scrolled yet

    open();
    // The click that opened the menu left the pointer on the field, so it is moved onto the menu
    // for the wheel events that follow.
    h.window.move_to(first_row);
    // More steps than the list needs. The scroll has to stop with the last entry at the menu's
    // lower edge, so that the row there is entry 39.
    for (int i = 0; i < 20; ++i) h.window.inject(mouse::WheelScrolled{{ScrollDelta::Unit::Lines, 0, -1}});
    h.window.click(last_row);
    EXPECT_EQ(h.received().back(), "pick entry 39") << "by wheel, field at " << field_y;

    open();
    keyboard::KeyPressed down;
    down.key.named = NamedKey::ArrowDown;
    // From entry 0 the last one is 39 steps away, and the 6 extra must change nothing. A highlight
    // that wrapped round would end at entry 5, and the menu would no longer show entry 39 in its
    // last row.
    for (int i = 0; i < 45; ++i) h.window.inject(down);  // stops at the last entry
    h.window.click(last_row);
    EXPECT_EQ(h.received().back(), "pick entry 39") << "by arrow keys, field at " << field_y;

    open();  // Enter picks the entry the arrows reached; Escape closes without a pick
    keyboard::KeyPressed up;
    up.key.named = NamedKey::ArrowUp;
    keyboard::KeyPressed enter;
    enter.key.named = NamedKey::Enter;
    // The menu is 120 px wide, so at x = 500 the pointer rests on none of its entries, and Enter
    // can only pick what the arrows reached.
    h.window.move_to({500, 20});
    h.window.inject(down);
    h.window.inject(down);
    h.window.inject(up);
    h.window.inject(enter);
    // The arrows start from the selected entry 0: down to 1, down to 2, up to 1.
    EXPECT_EQ(h.received().back(), "pick entry 1") << field_y;
    // The number of messages so far is kept, because a pick wrongly made by Escape or by the click
    // after it would show as one more.
    size_t picks = h.received().size();
    open();
    keyboard::KeyPressed escape;
    escape.key.named = NamedKey::Escape;
    h.window.inject(escape);
    h.window.click(first_row);  // the menu is gone: nothing there to pick
    EXPECT_EQ(h.received().size(), picks) << field_y;
  }
}

TEST(Routing, ListenersSeeEveryEventWithTheCaptureFlag) {
  std::vector<std::string> log;
  Harness<M> h(Scripted<M>(
      [](Size) { return labelled_button("a", M("button")); }, {},
      [] {
        // The listener is told of an event together with whether a widget took it. Pointer moves
        // return nothing here, so they do not appear in the list.
        return Subscription<M>::events_with([](const Event& e, EventStatus s) -> std::optional<M> {
          if (event_as<mouse::ButtonPressed>(e)) return std::string("press ") + (s == EventStatus::Captured ? "captured" : "free");
          if (auto* k = event_as<keyboard::KeyPressed>(e)) return "key " + std::string(key_code_name(k->code));
          return std::nullopt;
        });
      }));
  // The first press is on the button and is captured, the second is off it and free. No release is
  // ever sent, so the button's own message must not turn up among the listener's.
  h.window.move_to({10, 10});
  h.window.press();
  h.window.move_to({150, 150});
  h.window.press();
  keyboard::KeyPressed k;
  k.code = KeyCode::Semicolon;
  h.window.inject(k);
  EXPECT_EQ(h.received(), (std::vector<M>{"press captured", "press free", "key Semicolon"}));
}

TEST(Routing, ModifiersFromPointerEventsArriveFirst) {
  Harness<M> h(Scripted<M>([](Size) { return Element<M>(Box(Length::fill(), Length::fill())); }, {}, [] {
    return Subscription<M>::events_with([](const Event& e, EventStatus) -> std::optional<M> {
      // A message of its own for a modifier change makes its place before the move visible in the
      // list.
      if (auto* m = event_as<keyboard::ModifiersChanged>(e))
        return std::string("mods") + (m->modifiers.shift ? " shift" : "") + (m->modifiers.ctrl ? " ctrl" : "");
      if (event_as<mouse::CursorMoved>(e)) return M("move");
      return std::nullopt;
    });
  }));
  // Four moves give six messages. The first has no modifiers, the second brings Shift and is
  // preceded by a change, the third still has Shift and adds none, and the fourth swaps Shift for
  // Ctrl, which is again one change. The flags stand in the order shift, ctrl, alt.
  h.window.move_to({1, 1});
  h.window.move_to({2, 2}, Modifiers{true, false, false, false});
  h.window.move_to({3, 3}, Modifiers{true, false, false, false});
  h.window.move_to({4, 4}, Modifiers{false, true, false, false});
  EXPECT_EQ(h.received(), (std::vector<M>{"move", "mods shift", "move", "move", "mods ctrl", "move"}));
}

// Records the modifiers it is told about; captures them, as a greedy widget might.
class ModsProbe final : public Widget<M> {
 public:
  // The log is borrowed, not owned. Views are rebuilt and probes with them, so the log has to
  // outlive the harness, which declaring it first ensures.
  ModsProbe(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  Lengths size() const override { return {Length::fixed(20), Length::fixed(20)}; }
  LayoutNode layout(Tree&, const Limits& l) override { return LayoutNode(l.resolve(Length::fixed(20), Length::fixed(20), {})); }
  void draw(const Tree&, Renderer&, const DrawStyle&, Layout, Cursor, const Rect&) const override {}
  void on_event(Tree&, const Event& e, Layout, Cursor, Shell<M>& shell, const Rect&) override {
    if (auto* m = event_as<keyboard::ModifiersChanged>(e)) {
      log_->push_back(name_ + (m->modifiers.shift ? " shift" : "") + (m->modifiers.ctrl ? " ctrl" : ""));
      // The capture comes after the entry in the log. A router that stopped at the first capture
      // would leave the later probes without an entry.
      shell.capture_event();
    }
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Every widget hears a modifier change: not only a focused or pressed one, and not only the
// first of several that capture it, across rows, stacks, scrollables, maps and an open menu.
TEST(Routing, ModifierChangesReachEveryWidget) {
  std::vector<std::string> log;
  Harness<M> h(Scripted<M>([&log](Size) {
    Column<M> col;
    col.push(PickList<M, std::string>({"a", "b"}, std::nullopt, [](std::string s) { return s; },
                                      [](const std::string& s) { return s; })
                 .width(Length::fixed(80)).text_size(10).padding(0));
    col.push(TextInput<M>("", "x").id("field").on_input([](std::string s) { return s; }).width(80));
    Row<M> row;
    row.push(ModsProbe("row 1", &log)).push(ModsProbe("row 2", &log));
    col.push(std::move(row));
    Stack<M> stack;
    stack.push(ModsProbe("under", &log)).push(ModsProbe("over", &log));
    col.push(std::move(stack));
    col.push(Scrollable<M>(ModsProbe("scrolled", &log)).height(Length::fixed(10)));
    // Mapped to int and back to text, the probe sits behind two adapters and still fits the
    // column. An event has to pass through both to reach it.
    col.push(Element<M>(ModsProbe("mapped", &log)).map([](M) { return 0; }).map([](int) { return M("mapped"); }));
    return Element<M>(std::move(col));
  }, [](M m) { return m == "focus" ? Task<M>::focus("field") : Task<M>::none(); }, [] {
    return Subscription<M>::events_with([](const Event& e, EventStatus) -> std::optional<M> {
      if (auto* k = event_as<keyboard::KeyPressed>(e); k && k->key.named == NamedKey::F1) return M("focus");
      return std::nullopt;
    });
  }));
  h.window.click({10, 5});  // the menu opens over the rest
  keyboard::KeyPressed f1;
  f1.key.named = NamedKey::F1;
  h.window.inject(f1);  // the text input takes the focus
  // The rest means something only if a field really has the focus, so the case stops here if it
  // has not.
  ASSERT_TRUE(h.runtime->wants_keyboard());
  // Drops what the probes may have logged while the scene was set up.
  log.clear();
  // The two changes arrive in different ways, first Shift carried by a pointer move and then Ctrl
  // as an event of its own. Both must reach the same widgets.
  h.window.move_to({10, 40}, Modifiers{true, false, false, false});
  h.window.inject(keyboard::ModifiersChanged{Modifiers{false, true, false, false}});
  const std::vector<std::string> expected = {"row 1 shift", "row 2 shift", "under shift", "over shift", "scrolled shift",
                                             "mapped shift", "row 1 ctrl", "row 2 ctrl", "under ctrl", "over ctrl",
                                             "scrolled ctrl", "mapped ctrl"};
  // The order between widgets is left open, so both lists are sorted before they are compared. A
  // probe that is missed or told twice still shows, since the list has exactly one entry for each
  // of the six probes and each change.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(log), sorted(expected));
}

TEST(Runtime, RefreshAndResizeSignals) {
  std::vector<Size> views;
  Harness<M> h(Scripted<M>(
      [&views](Size s) {
        views.push_back(s);
        return Element<M>(Box(Length::fill(), Length::fill()));
      },
      {},
      [] {
        // The two signals are batched, so one harness covers both. Their messages differ in text,
        // which tells the sources apart.
        return Subscription<M>::batch({Subscription<M>::on_refresh([] { return M("tick"); }),
                                       Subscription<M>::on_resize([](Size s) { return "resized " + std::to_string(int(s.width)); })});
      }));
  h.window.run_for(45ms);
  EXPECT_TRUE(h.received().empty());  // no refresh pending: ticks emit nothing
  // The 45 ms above brought ticks without a message because the flag was not set. Now one flag
  // gives one message over the same span, so the tick that reports the flag also uses it up.
  h.window.set_refresh(true);
  h.window.run_for(45ms);
  EXPECT_EQ(h.received(), (std::vector<M>{"tick"}));  // one emission per set flag
  // The view gets the logical size, 300 by 120, while the surface has that size times the scale:
  // 300 × 1.5 = 450 and 120 × 1.5 = 180 pixels.
  h.window.resize({300, 120}, 1.5f);
  EXPECT_EQ(h.received().back(), "resized 300");
  EXPECT_EQ(views.back(), (Size{300, 120}));
  h.window.render();
  EXPECT_EQ(h.window.pixel_width(), 450);
  EXPECT_EQ(h.window.pixel_height(), 180);
}

// A refresh signal that returns nothing sends nothing: no update, no new view, nothing to draw.
TEST(Subscription, RefreshThatReturnsNothingRebuildsNothing) {
  bool wanted = false;
  Harness<M> h(Scripted<M>([](Size) { return Element<M>(Box(Length::fill(), Length::fill())); }, {},
                           [&wanted] {
                             return Subscription<M>::on_refresh([&wanted]() -> std::optional<M> {
                               if (!wanted) return std::nullopt;
                               return M("tick");
                             });
                           }));
  // Drawing the first frame clears the pending redraw. Without it the check below for nothing to
  // draw would not tell anything about the tick.
  h.window.render();
  const uint64_t views = h.window.runtime().view_count();
  h.window.set_refresh(true);
  h.window.tick();
  EXPECT_TRUE(h.received().empty());
  EXPECT_EQ(h.window.runtime().view_count(), views);
  EXPECT_FALSE(h.window.runtime().needs_redraw());
  wanted = true;
  // The tick before has used the flag although no message came of it, so it is set again.
  h.window.set_refresh(true);
  h.window.tick();
  EXPECT_EQ(h.received(), (std::vector<M>{"tick"}));
  EXPECT_EQ(h.window.runtime().view_count(), views + 1);
  EXPECT_TRUE(h.window.runtime().needs_redraw());
}

// The frame signal comes with every tick, told whether the refresh flag was set; what it returns
// is handled like any message.
TEST(Subscription, FrameSignalComesWithEveryTick) {
  std::vector<bool> flags;
  Harness<M> h(Scripted<M>([](Size) { return Element<M>(Box(Length::fill(), Length::fill())); }, {},
                           [&flags] {
                             return Subscription<M>::on_frame([&flags](bool refresh) -> std::optional<M> {
                               flags.push_back(refresh);
                               // Only the second call gives a message, so the ticks before and
                               // after it show that the signal alone causes no rebuild.
                               if (flags.size() != 2) return std::nullopt;
                               return M("due");
                             });
                           }));
  const uint64_t views = h.window.runtime().view_count();
  h.window.tick();
  EXPECT_TRUE(h.received().empty());
  EXPECT_EQ(h.window.runtime().view_count(), views) << "nothing returned: nothing rebuilt";
  h.window.set_refresh(true);
  h.window.tick();
  h.window.tick();
  // Three ticks make three calls, and only the middle one sees the flag, which is cleared again by
  // the third. The view is built once more, for the one message.
  EXPECT_EQ(flags, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(h.received(), (std::vector<M>{"due"}));
  EXPECT_EQ(h.window.runtime().view_count(), views + 1);
}

// A redraw recipe that answers true has the frame drawn again from the same view: no message, no
// new view.
TEST(Subscription, RedrawRecipeDrawsTheSameViewAgain) {
  std::vector<bool> flags;
  Harness<M> h(Scripted<M>([](Size) { return Element<M>(Box(Length::fill(), Length::fill())); }, {},
                           [&flags] {
                             return Subscription<M>::redraw_when([&flags](bool refresh) {
                               flags.push_back(refresh);
                               return refresh;
                             });
                           }));
  // The initial frame has to be drawn first, otherwise a redraw would still be pending after the
  // tick on which the recipe says no.
  h.window.render();
  const uint64_t views = h.window.runtime().view_count();
  h.window.tick();
  EXPECT_FALSE(h.window.runtime().needs_redraw());
  h.window.set_refresh(true);
  h.window.tick();
  // A frame is wanted although the number of views stays the same, which sets this recipe apart
  // from one that sends a message.
  EXPECT_TRUE(h.window.runtime().needs_redraw());
  EXPECT_EQ(flags, (std::vector<bool>{false, true}));
  EXPECT_TRUE(h.received().empty());
  EXPECT_EQ(h.window.runtime().view_count(), views);
}

TEST(Subscription, MapAndBatchKeepEveryStream) {
  // One recipe of each kind, each with its own result, so that a stream lost or exchanged by map
  // or batch can be told from the value.
  auto inner = Subscription<int>::batch({
      Subscription<int>::events_with([](const Event& e, EventStatus s) -> std::optional<int> {
        if (event_as<window::Unfocused>(e)) return s == EventStatus::Captured ? 2 : 1;
        return std::nullopt;
      }),
      Subscription<int>::on_refresh([] { return 7; }),
      Subscription<int>::on_resize([](Size sz) { return int(sz.width); }),
      Subscription<int>::on_frame([](bool refresh) -> std::optional<int> {
        if (!refresh) return std::nullopt;
        return 9;
      }),
      Subscription<int>::redraw_when([](bool refresh) { return !refresh; }),
  });
  // The function is applied to what each recipe returns. An empty answer stays empty and is not
  // passed to it, and the redraw recipe has no message to convert and keeps its answer as it is.
  auto outer = std::move(inner).map([](int v) {
    std::string out = "v";
    out += std::to_string(v);
    return out;
  });
  // The recipes are reached by their place in the batch and called directly, without a runtime. A
  // wrong count has to stop the case before the indexing.
  ASSERT_EQ(outer.recipes.size(), 5u);
  EXPECT_EQ(outer.recipes[0].filter(window::Unfocused{}, EventStatus::Ignored), std::optional<M>("v1"));
  EXPECT_EQ(outer.recipes[0].filter(window::Focused{}, EventStatus::Ignored), std::nullopt);
  EXPECT_EQ(outer.recipes[1].on_refresh(), "v7");
  EXPECT_EQ(outer.recipes[2].on_resize({42, 1}), "v42");
  EXPECT_EQ(outer.recipes[3].on_frame(true), "v9");
  EXPECT_EQ(outer.recipes[3].on_frame(false), std::nullopt);
  EXPECT_TRUE(outer.recipes[4].redraw_when(false));
}

TEST(Task, MapKeepsMessagesAndFocusInOrder) {
  // A batch flattens its parts into one list of actions, each either a message or a focus request.
  // Mapping changes the messages, 3 to "30" and 4 to "40", and hands the focus request over with
  // its id and its place between them.
  auto t = Task<int>::batch({Task<int>::done(3), Task<int>::focus("search"), Task<int>::done(4)});
  auto m = std::move(t).map([](int v) { return std::to_string(v * 10); });
  ASSERT_EQ(m.actions().size(), 3u);
  EXPECT_EQ(std::get<M>(m.actions()[0]), "30");
  EXPECT_EQ(std::get<Task<M>::Focus>(m.actions()[1]).id, "search");
  EXPECT_EQ(std::get<M>(m.actions()[2]), "40");
  EXPECT_TRUE(Task<int>::none().empty());
}

TEST(Runtime, MessagesFromTasksAreHandledInTheSamePass) {
  Harness<M> h(Scripted<M>([](Size) { return labelled_button("a", M("first")); },
                           [](M m) { return m == "first" ? Task<M>::done("second") : Task<M>::none(); }));
  // Counted before the click, so that the difference covers only the work of this one pass.
  uint64_t views = h.runtime->view_count();
  h.window.click({10, 10});
  // The answer to "first" is a finished task with "second", which is handled before the view is
  // rebuilt. The count below goes up by one, not by two.
  EXPECT_EQ(h.received(), (std::vector<M>{"first", "second"}));
  EXPECT_EQ(h.runtime->view_count(), views + 1);  // one rebuild after both
}

// --- Widget state across rebuilds ---------------------------------------------------------------

int g_live_states = 0;
// Raises the global count while it lives, so a state that is leaked or thrown away too early shows
// in a number.
struct Counted {
  int presses = 0;
  Counted() { ++g_live_states; }
  ~Counted() { --g_live_states; }
};

// Counts presses in its own state; publishes the count.
class Counter final : public Widget<M> {
 public:
  Lengths size() const override { return {Length::fixed(20), Length::fixed(20)}; }
  LayoutNode layout(Tree&, const Limits& l) override { return LayoutNode(l.resolve(Length::fixed(20), Length::fixed(20), {})); }
  void draw(const Tree&, Renderer&, const DrawStyle&, Layout, Cursor, const Rect&) const override {}
  // The tag names the type of state the tree has to hold for this widget. On a rebuild a widget
  // with the same tag at the same place finds the old state, and otherwise state() makes a new
  // one.
  Tag tag() const override { return Tag::of<Counted>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<Counted>(); }
  void on_event(Tree& t, const Event& e, Layout l, Cursor c, Shell<M>& shell, const Rect&) override {
    // A press reaches this handler wherever it lands, so the position is checked here. The count
    // is kept in the tree, because the Counter itself is made anew with each view.
    if (event_as<mouse::ButtonPressed>(e) && c.is_over(l.bounds())) {
      shell.publish("count " + std::to_string(++t.state_as<Counted>().presses));
      shell.capture_event();
    }
  }
};

TEST(Tree, StateIsKeptByTagAndPositionAndDroppedWhenReplaced) {
  // The counter is global, so it is reset in case an earlier case left something behind.
  g_live_states = 0;
  bool with_box = false;
  {
    Harness<M> h(Scripted<M>([&with_box](Size) {
      Row<M> row;
      if (with_box) row.push(Box(Length::fixed(20), Length::fixed(20)));
      row.push(Counter());
      return Element<M>(std::move(row));
    }));
    EXPECT_EQ(g_live_states, 1);
    h.window.click({5, 5});
    h.window.click({5, 5});  // each message rebuilds the view; the state survives
    EXPECT_EQ(h.received(), (std::vector<M>{"count 1", "count 2"}));
    // Another widget type at the counter's position: its state goes, a new one follows behind.
    with_box = true;
    // This click is outside the 20 px widget, so it sends no message that would cause a rebuild.
    // The injected resize is what makes the view run again with the box in it.
    h.window.click({100, 100});
    h.window.inject(window::Resized{{200, 201}});
    // The box now takes x 0 to 20 and the counter x 20 to 40. The count starts again at 1 because
    // the place it had before belongs to another type, and there is still one live state since the
    // old one was destroyed.
    h.window.click({25, 5});
    EXPECT_EQ(h.received().back(), "count 1");
    EXPECT_EQ(g_live_states, 1);
  }
  EXPECT_EQ(g_live_states, 0);  // closing the window runs the last destructor
}

TEST(TreeDeathTest, StateOfAnotherTypeStopsTheProgram) {
  Tree t;
  t.state = make_state<int>(3);
  // The statement runs in a child process, so the abort does not end the test program. The second
  // argument is matched against what the child writes to its error output. State is stored without
  // its type, and this check keeps a wrong cast from reading it.
  EXPECT_DEATH(t.state_as<float>(), "state of another widget type");
}

TEST(Map, TurnsMessagesIntoAnotherType) {
  struct Outer {
    int code;
  };
  std::vector<int> got;
  Harness<int> h(Scripted<int>([](Size) {
    Element<M> inner = labelled_button("a", M("hello"));
    // The button inside publishes text, while the app around it knows only numbers. The mapping
    // turns "hello" into its length, 5, on the way out.
    return std::move(inner).map([](M s) { return static_cast<int>(s.size()); });
  }));
  h.window.click({10, 10});
  EXPECT_EQ(h.received(), (std::vector<int>{5}));
}

// --- Text input and focus -----------------------------------------------------------------------

struct InputApp {
  using Message = M;
  std::string value, value_b;
  std::vector<M> received;
  Task<M> update(M m) {
    // Recorded before anything else, so the list also holds messages that change no value.
    received.push_back(m);
    // A message beginning with the prefix carries the whole new text of the field, not only the
    // character typed. It is stored here and handed back by the next view, and without that step
    // the typed text would be lost at the rebuild.
    if (m.rfind("input:", 0) == 0) value = m.substr(6);
    if (m.rfind("b:", 0) == 0) value_b = m.substr(2);
    if (m == "focus-a") return Task<M>::focus("a");
    if (m == "focus-b") return Task<M>::focus("b");
    return Task<M>::none();
  }
  Element<M> view(Size) {
    Column<M> col;
    // The id is what a focus task names. Only this field has a submit message, the second one has
    // none.
    col.push(TextInput<M>("A", value).id("a").on_input([](std::string s) { return "input:" + s; }).on_submit("submit").width(150));
    col.push(TextInput<M>("B", value_b).id("b").on_input([](std::string s) { return "b:" + s; }).width(150));
    return col;
  }
};

TEST(TextInput, FocusTaskTypingAndSubmit) {
  // The window takes over the runtime on the next line. The bare pointer is kept to look into the
  // app and is valid only while the window lives.
  auto* rt = new Runtime<InputApp>(probe::test_settings(), {200, 200});
  OffscreenWindow w(std::unique_ptr<RuntimeBase>(rt), {200, 200}, 1);
  w.type_text("x");
  EXPECT_TRUE(rt->app().received.empty());  // nothing focused: keys go nowhere
  EXPECT_FALSE(rt->wants_keyboard());
  // A focus task, as an update returns it.
  rt->app().update("focus-a");
  w.inject(window::Focused{});  // any event runs the loop; the task is run through update below
  auto* app = &rt->app();
  app->received.clear();
  // Drive the task through the runtime: a listener-free way is a message from a subscription;
  // here a click focuses instead, then a focus task moves the focus to the other input.
  w.click({10, 10});
  EXPECT_TRUE(rt->wants_keyboard());
  // One message for each character, with the full value each time. The "é" is two bytes long but
  // counts as one step.
  w.type_text("hé");
  keyboard::KeyPressed enter;
  enter.key.named = NamedKey::Enter;
  w.inject(enter);
  EXPECT_EQ(app->received, (std::vector<M>{"input:h", "input:hé", "submit"}));
  EXPECT_EQ(app->value, "hé");
  // A press elsewhere, even one another widget would capture, takes the focus away.
  w.click({190, 190});
  EXPECT_FALSE(rt->wants_keyboard());
  w.type_text("y");
  EXPECT_EQ(app->value, "hé");
}

TEST(TextInput, FocusTaskFocusesTheInputWithTheId) {
  // Adds a listener to the same app, so that a key press can start the focus task the regular way:
  // key, message, update, task.
  struct App : InputApp {
    Subscription<M> subscription() {
      return Subscription<M>::events_with([](const Event& e, EventStatus) -> std::optional<M> {
        if (auto* k = event_as<keyboard::KeyPressed>(e); k && k->key.named == NamedKey::F1) return M("focus-a");
        if (auto* k = event_as<keyboard::KeyPressed>(e); k && k->key.named == NamedKey::F2) return M("focus-b");
        return std::nullopt;
      });
    }
  };
  auto* rt = new Runtime<App>(probe::test_settings(), {200, 200});
  OffscreenWindow w(std::unique_ptr<RuntimeBase>(rt), {200, 200}, 1);
  keyboard::KeyPressed f1;
  f1.key.named = NamedKey::F1;
  // No click is made here, so the typing that follows can reach a field only through the task.
  w.inject(f1);
  w.type_text("q");
  keyboard::KeyPressed f2;
  f2.key.named = NamedKey::F2;
  w.inject(f2);
  w.type_text("z");
  // Focused again by the task, the field goes on typing after what it holds.
  w.inject(f1);
  w.type_text("r");
  // The last entry is "input:qr", not "input:rq": regaining the focus puts the caret behind the
  // existing text.
  EXPECT_EQ(rt->app().received, (std::vector<M>{"focus-a", "input:q", "focus-b", "b:z", "focus-a", "input:qr"}));
}

// A focused field takes the keys it edits with, its own keys even where they change nothing
// (Backspace at the start must not reach a host that deletes with it), and leaves every other key
// uncaptured for the program's listeners and the host; no release is the field's.
TEST(TextInput, AFocusedFieldCapturesOnlyItsOwnKeys) {
  auto* rt = new Runtime<InputApp>(probe::test_settings(), {200, 200});
  OffscreenWindow w(std::unique_ptr<RuntimeBase>(rt), {200, 200}, 1);
  w.click({10, 10});
  ASSERT_TRUE(rt->wants_keyboard());
  // The flags stand in the order shift, ctrl, alt.
  const Modifiers ctrl{false, true, false, false}, alt{false, false, true, false};
  const Key f1{NamedKey::F1, ""}, f12{NamedKey::F12, ""}, insert{NamedKey::Insert, ""}, unnamed{}, down{NamedKey::ArrowDown, ""},
      bs{NamedKey::Backspace, ""}, space{NamedKey::Space, ""};
  auto letter = [](const char* c) { return Key{NamedKey::Unnamed, c}; };
  // `text` is what the host says the key types, and it can be present even when the key is not for
  // the field: Alt+X comes with "x" and is still left alone. `used` is whether the field captures
  // the press.
  struct Case {
    const char* name;
    Key key;
    const char* text;
    Modifiers mods;
    bool used;
  };
  // The cases share one field, so their order matters. Backspace has to run while the field is
  // still empty, and the two keys that do type come last.
  const Case cases[] = {
      {"F1", f1, "", {}, false},
      {"F12", f12, "", {}, false},
      {"Ctrl+S", letter("s"), "", ctrl, false},
      {"Ctrl+Q", letter("q"), "", ctrl, false},
      {"Alt+X", letter("x"), "x", alt, false},
      {"Insert", insert, "", {}, false},
      {"Pause (no name, no text)", unnamed, "", {}, false},
      {"Arrow Down", down, "", {}, false},
      {"Backspace in the empty field", bs, "", {}, true},
      {"Ctrl+C without a selection", letter("c"), "", ctrl, true},
      {"Space", space, " ", {}, true},
      {"a letter", letter("k"), "k", {}, true},
  };
  for (const Case& c : cases) {
    keyboard::KeyPressed k;
    k.key = c.key;
    k.text = c.text;
    k.modifiers = c.mods;
    // handle returns whether the event was captured, which is what a host goes by when it decides
    // about its own shortcuts.
    EXPECT_EQ(rt->handle(k), c.used) << c.name;
    EXPECT_FALSE(rt->handle(keyboard::KeyReleased{c.key, KeyCode::Unidentified, c.mods})) << c.name;
    EXPECT_TRUE(rt->wants_keyboard()) << c.name << ": the field keeps the focus";
  }
  EXPECT_EQ(rt->app().value, " k") << "only Space and the letter typed";
}

TEST(TextInput, ClickInALongScrolledValuePlacesTheCaretUnderThePointer) {
  // At 16 px, forty letters and "END" are far wider than the 100 px field, so its text has to
  // scroll. The different ending shows which end of the value was edited.
  std::string value(40, 'm');
  value += "END";
  auto* rt = new Runtime<probe::Scripted<M>>(probe::test_settings(), Size{200, 100}, probe::Scripted<M>([value](Size) {
    return Element<M>(TextInput<M>("", value).on_input([](std::string s) { return s; }).width(100).padding(0).size(16));
  }));
  OffscreenWindow w(std::unique_ptr<RuntimeBase>(rt), {200, 100}, 1);
  // Gives the field the focus, which End needs in order to reach it.
  w.click({50, 10});
  keyboard::KeyPressed end;
  end.key.named = NamedKey::End;
  w.inject(end);  // the field now shows the end of the value
  w.click({99, 10});  // at the right edge: just before the end of the value
  keyboard::KeyPressed bs;
  bs.key.named = NamedKey::Backspace;
  w.inject(bs);
  ASSERT_FALSE(rt->app().received.empty());
  std::string got = rt->app().received.back();
  // One of the 43 characters is gone, and the rest must end in "EN". A click that ignored the
  // scroll would set the caret among the m's, and the ending would still be "END".
  EXPECT_EQ(got.size(), value.size() - 1);
  EXPECT_EQ(got.substr(got.size() - 2), "EN") << got;  // the last character went, not one at the start
}

struct KeyCase {
  const char* name;
  std::string value;
  // A byte offset, not a count of characters: in "aé" the end is at 3.
  size_t caret;
  // The other end of the selection, which may lie before or after the caret. Without it there is
  // no selection.
  std::optional<size_t> anchor;
  Key key;  // named, or the unmodified character of a letter key
  std::string text;
  Modifiers mods;
  std::string expected;
  size_t expected_caret;
  EditResult result;
  // An empty `clipboard_before` starts the case with an empty clipboard, and an empty
  // `clipboard_after` means that the clipboard is not checked.
  std::optional<std::string> clipboard_before = {}, clipboard_after = {};
  // The largest size_t cannot be a real offset, so it marks the cases that leave the selection
  // unchecked.
  std::pair<size_t, size_t> expected_selection = {~size_t{0}, 0};  // checked when set
};

TEST(TextInput, EditingKeys) {
  const Modifiers shift{true, false, false, false}, ctrl{false, true, false, false}, ctrl_shift{true, true, false, false},
      alt{false, false, true, false};
  const Key none{}, f1{NamedKey::F1, ""}, insert{NamedKey::Insert, ""}, bs{NamedKey::Backspace, ""}, del{NamedKey::Delete, ""}, left{NamedKey::ArrowLeft, ""},
      right{NamedKey::ArrowRight, ""}, home{NamedKey::Home, ""}, end{NamedKey::End, ""}, enter{NamedKey::Enter, ""};
  auto letter = [](const char* c) { return Key{NamedKey::Unnamed, c}; };
  // None and Unused both leave the text alone but differ for the host. None is a key of the field
  // that had nothing to do, such as Backspace at the start, and Unused is one the field leaves to
  // others. Word steps count bytes too: from 0 in "tôn é" Ctrl+Right goes to 4, as "ô" takes two.
  // A paste is made into one line, with newline and tab turned into blanks and the control
  // character dropped, so the five characters "a b c" remain.
  const KeyCase cases[] = {
      {"insert in the middle", "ac", 1, {}, letter("b"), "b", {}, "abc", 2, EditResult::Changed},
      {"backspace a two-byte character", "aé", 3, {}, bs, "", {}, "a", 1, EditResult::Changed},
      {"backspace at the start", "ab", 0, {}, bs, "", {}, "ab", 0, EditResult::None},
      {"delete forward", "abc", 1, {}, del, "", {}, "ac", 1, EditResult::Changed},
      {"delete at the end", "abc", 3, {}, del, "", {}, "abc", 3, EditResult::None},
      {"typing replaces a selection", "hello", 4, 1, letter("e"), "E", {}, "hEo", 2, EditResult::Changed},
      {"backspace removes a selection", "hello", 1, 4, bs, "", {}, "ho", 1, EditResult::Changed},
      {"left over a two-byte character", "aé", 3, {}, left, "", {}, "aé", 1, EditResult::Moved},
      {"home", "abc", 2, {}, home, "", {}, "abc", 0, EditResult::Moved},
      {"end", "abc", 1, {}, end, "", {}, "abc", 3, EditResult::Moved},
      {"shift+home selects to the start", "abc", 2, {}, home, "", shift, "abc", 0, EditResult::Moved, {}, {}, {0, 2}},
      {"enter submits", "abc", 1, {}, enter, "", {}, "abc", 1, EditResult::Submit},
      {"control characters are not typed", "ab", 2, {}, none, "\x01\t", {}, "ab", 2, EditResult::Unused},
      // Keys the field has no use for: left to the host's shortcuts.
      {"a function key", "ab", 1, {}, f1, "", {}, "ab", 1, EditResult::Unused},
      {"insert", "ab", 1, {}, insert, "", {}, "ab", 1, EditResult::Unused},
      {"ctrl+s", "ab", 1, {}, letter("s"), "", ctrl, "ab", 1, EditResult::Unused},
      {"alt+x types nothing", "ab", 1, {}, letter("x"), "x", alt, "ab", 1, EditResult::Unused},
      {"alt+backspace edits nothing", "ab", 1, {}, bs, "", alt, "ab", 1, EditResult::Unused},
      {"ctrl+a selects all", "abc", 1, {}, letter("a"), "", ctrl, "abc", 3, EditResult::Moved, {}, {}, {0, 3}},
      {"a caret past the end is clamped", "ab", 9, {}, bs, "", {}, "a", 1, EditResult::Changed},
      // By word: separators are skipped first, then the word.
      {"ctrl+left to the start of the word", "bell tone", 7, {}, left, "", ctrl, "bell tone", 5, EditResult::Moved},
      {"ctrl+left over blanks and punctuation", "bell, tone", 6, {}, left, "", ctrl, "bell, tone", 0, EditResult::Moved},
      {"ctrl+right to the end of the next word", "bell tone", 4, {}, right, "", ctrl, "bell tone", 9, EditResult::Moved},
      {"ctrl+right inside a word", "bell tone", 1, {}, right, "", ctrl, "bell tone", 4, EditResult::Moved},
      {"ctrl+right over accented letters", "tôn é", 0, {}, right, "", ctrl, "tôn é", 4, EditResult::Moved},
      {"ctrl+left at the start", "bell", 0, {}, left, "", ctrl, "bell", 0, EditResult::Moved},
      {"ctrl+shift+left selects a word", "bell tone", 9, {}, left, "", ctrl_shift, "bell tone", 5, EditResult::Moved, {}, {}, {5, 9}},
      {"ctrl+left from a selection moves from the caret", "bell tone", 9, 2, left, "", ctrl, "bell tone", 5, EditResult::Moved, {}, {}, {5, 5}},
      // Clipboard.
      {"ctrl+c copies the selection", "bell tone", 0, 4, letter("c"), "", ctrl, "bell tone", 0, EditResult::None, "old", "bell"},
      {"ctrl+c without a selection keeps the clipboard", "bell", 2, {}, letter("c"), "", ctrl, "bell", 2, EditResult::None, "old", "old"},
      {"ctrl+x cuts the selection", "bell tone", 4, 9, letter("x"), "", ctrl, "bell", 4, EditResult::Changed, {}, " tone"},
      {"ctrl+v pastes at the caret", "bl", 1, {}, letter("v"), "", ctrl, "bell", 3, EditResult::Changed, "el", "el"},
      {"ctrl+v replaces the selection", "bell tone", 5, 9, letter("v"), "", ctrl, "bell chime", 10, EditResult::Changed, "chime"},
      {"ctrl+v makes one line", "", 0, {}, letter("v"), "", ctrl, "a b c", 5, EditResult::Changed, "a\nb\tc\x07"},
      {"ctrl+v of an empty clipboard", "ab", 1, {}, letter("v"), "", ctrl, "ab", 1, EditResult::None},
      {"ctrl+V with Shift held pastes too", "", 0, {}, letter("v"), "", ctrl_shift, "x", 1, EditResult::Changed, "x"},
  };
  for (const auto& c : cases) {
    MemoryClipboard clip;
    clip.text = c.clipboard_before;
    // Puts this case's clipboard in place of the current one until the end of the loop body. It is
    // declared after `clip` and so goes first, which leaves no moment when the backend points to a
    // destroyed clipboard.
    ScopedClipboardBackend scope(&clip);
    TextEditState st;
    st.focused = true;
    st.caret = c.caret;
    st.anchor = c.anchor;
    std::string value = c.value;
    keyboard::KeyPressed k;
    k.key = c.key;
    k.text = c.text;
    k.modifiers = c.mods;
    // The state and the value are both changed in place, so the result has to be taken before
    // either of them is compared.
    EXPECT_EQ(apply_key(st, value, k), c.result) << c.name;
    EXPECT_EQ(value, c.expected) << c.name;
    EXPECT_EQ(st.caret, c.expected_caret) << c.name;
    if (c.clipboard_after) {
      EXPECT_EQ(clip.text, c.clipboard_after) << c.name;
    }
    if (c.expected_selection.first != ~size_t{0}) {
      EXPECT_EQ(st.selection(), c.expected_selection) << c.name;
    }
  }
}

// Through the widget: copy in one field, paste in another, with the offscreen window's clipboard;
// Enter submits and gives the focus up.
TEST(TextInput, CopyPasteAcrossFieldsAndEnterEndsEditing) {
  auto* rt = new Runtime<InputApp>(probe::test_settings(), {200, 200});
  OffscreenWindow w(std::unique_ptr<RuntimeBase>(rt), {200, 200}, 1);
  // Sends only a character and modifiers, without text, with Ctrl as the default. A field that did
  // not know the shortcut would therefore type nothing.
  auto key = [&](const char* c, Modifiers m = {false, true, false, false}) {
    keyboard::KeyPressed k;
    k.key.character = c;
    k.modifiers = m;
    w.inject(k);
  };
  w.click({10, 10});
  w.type_text("bell tone");
  keyboard::KeyPressed left;
  left.key.named = NamedKey::ArrowLeft;
  left.modifiers = {true, true, false, false};
  w.inject(left);  // selects "tone"
  key("c");
  EXPECT_EQ(w.clipboard().text, "tone");
  w.click({10, 40});  // the second field
  // Pasting twice shows that the caret moves behind what was inserted and that the clipboard keeps
  // its text, giving "tonetone".
  key("v");
  key("v");
  EXPECT_EQ(rt->app().received.back(), "b:tonetone");
  keyboard::KeyPressed enter;
  enter.key.named = NamedKey::Enter;
  w.inject(enter);
  // The second field has no submit message, and Enter ends its editing all the same.
  EXPECT_FALSE(rt->wants_keyboard());
}

// --- Scrollable and tooltip -------------------------------------------------------------------

TEST(Scrollable, WheelScrollsWithinBoundsAndShiftsThePointer) {
  Harness<M> h(Scripted<M>([](Size) {
    Column<M> col;
    // Ten buttons of 20 px make 200 px of content in a view 60 px high, so the offset can go from
    // 0 to 140.
    for (int i = 0; i < 10; ++i) col.push(labelled_button("row", "row " + std::to_string(i), Length::fixed(50)));
    return Element<M>(Scrollable<M>(std::move(col)).height(Length::fixed(60)).width(Length::fixed(80)));
  }));
  h.window.click({10, 5});
  EXPECT_EQ(h.received().back(), "row 0");
  // A negative amount moves the content up. With the offset at 45, a click at y = 5 lands at 50 in
  // the content, which is row 2 at 40 to 60.
  h.window.inject(mouse::WheelScrolled{{ScrollDelta::Unit::Pixels, 0, -45}});  // down by 45 px
  h.window.click({10, 5});
  EXPECT_EQ(h.received().back(), "row 2");  // content y = 50
  h.window.inject(mouse::WheelScrolled{{ScrollDelta::Unit::Lines, 0, -100}});  // far past the end
  // The offset stops at 140, so y = 55 is 195 in the content and hits row 9 at 180 to 200.
  h.window.click({10, 55});
  EXPECT_EQ(h.received().back(), "row 9");  // clamped: content 200 high, 60 visible
  h.window.click({10, 100});  // below the scrollable: nothing
  EXPECT_EQ(h.received().size(), 3u);
}

TEST(Scrollable, OverlaysOfScrolledContentMoveWithIt) {
  Harness<M> h(Scripted<M>([](Size) {
    Column<M> col;
    // The field starts 100 px down, just past the view. With the second box the content is 213 px
    // high, so it can scroll by as much as 113 px, enough for the 60 used below.
    col.push(Box(Length::fill(), Length::fixed(100)));
    col.push(PickList<M, std::string>({"a", "b"}, std::nullopt, [](std::string s) { return "pick " + s; },
                                      [](const std::string& s) { return s; })
                 .width(Length::fixed(80)).text_size(10).padding(0));
    col.push(Box(Length::fill(), Length::fixed(100)));
    return Element<M>(Scrollable<M>(std::move(col)).height(Length::fixed(100)).width(Length::fixed(90)));
  }));
  h.window.move_to({10, 10});
  h.window.inject(mouse::WheelScrolled{{ScrollDelta::Unit::Pixels, 0, -60}});  // the field is now at y 40..53
  // The menu has to open where the field is seen, not where it lies in the content. With the field
  // at y 40 to 53 the items are at 53 to 66 and 66 to 79, so y = 71 picks the second.
  h.window.click({10, 45});
  h.window.click({10, 53 + 13 + 5});  // the second item, right under the first
  EXPECT_EQ(h.received(), (std::vector<M>{"pick b"}));
}

TEST(Tooltip, OriginStaysInsideTheWindow) {
  Rect vp(0, 0, 200, 100);
  // Centred over the target, the tooltip starts at 100 - 20 = 80, and its top is 50 - 4 - 20 = 26
  // with the gap of 4.
  EXPECT_EQ(tooltip_origin(TooltipPosition::Top, Rect(90, 50, 20, 10), {40, 20}, 4, std::nullopt, vp), (Point{80, 26}));
  // Here the centred place would be (-10, -19), and both coordinates are held at 0. In the next
  // case it would be (175, 100), which is pulled back to 200 - 40 = 160 and 100 - 20 = 80 so that
  // the whole tooltip fits.
  EXPECT_EQ(tooltip_origin(TooltipPosition::Top, Rect(0, 5, 20, 10), {40, 20}, 4, std::nullopt, vp), (Point{0, 0}));
  EXPECT_EQ(tooltip_origin(TooltipPosition::Bottom, Rect(190, 90, 10, 10), {40, 20}, 0, std::nullopt, vp), (Point{160, 80}));
}

}  // namespace
