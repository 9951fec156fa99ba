/*
 * Checks how the free functions in os reach whichever pointer backend is current: the count they
 * return, the window they act on, and a show made from a destructor. The first tests install
 * PointerRecorder objects through ScopedPointerBackend, call the os functions and then read the
 * recorders. Scopes nest, and leaving the inner one makes the outer recorder current again. The
 * last test uses a whole OffscreenWindow, whose own recorder must still be current while its
 * widget state is torn down.
 */
#include <gtest/gtest.h>

#include "probe.hpp"
#include "ui/pointer.hpp"

using namespace ui;

namespace {

TEST(Pointer, ShowCursorCountsLikeADisplayCounter) {
  PointerRecorder rec;
  ScopedPointerBackend scope(&rec);
  struct Step {
    bool show;
    int count;
    bool hidden;
  };
  // The count starts at 0 and the pointer is hidden while it is negative. After two hides, one
  // show only raises -2 to -1, so it stays hidden until the next show reaches 0. The count may
  // also rise to 1, and then it takes two hides to hide the pointer.
  const Step steps[] = {{false, -1, true}, {false, -2, true}, {true, -1, true}, {true, 0, false}, {true, 1, false},
                        {false, 0, false}, {false, -1, true}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(os::show_cursor(steps[i].show), steps[i].count) << i;
    EXPECT_EQ(rec.hidden, steps[i].hidden) << i;
  }
}

TEST(Pointer, ServicesGoToTheCurrentWindowOnly) {
  EXPECT_FALSE(os::get_cursor_pos());
  os::set_cursor_pos(1, 2);  // no window: nothing happens
  PointerRecorder a, b;
  a.place(ScreenPoint{10, 20});
  b.place(std::nullopt);  // the pointer is on another screen
  {
    ScopedPointerBackend sa(&a);
    EXPECT_EQ(os::get_cursor_pos(), (ScreenPoint{10, 20}));
    os::show_cursor(false);
    {
      ScopedPointerBackend sb(&b);
      EXPECT_FALSE(os::get_cursor_pos());
      os::set_cursor_pos(3, 4);
      EXPECT_EQ(os::show_cursor(false), -1);  // each window keeps its own count
    }
    // The outer recorder is current again, so this warp lands in a alone, and its count goes from
    // -1 to 0 untouched by the hide made on b.
    os::set_cursor_pos(7, 8);
    EXPECT_EQ(os::show_cursor(true), 0);
  }
  EXPECT_EQ(a.warps, (std::vector<ScreenPoint>{{7, 8}}));
  EXPECT_EQ(b.warps, (std::vector<ScreenPoint>{{3, 4}}));
  EXPECT_FALSE(a.hidden);
  EXPECT_TRUE(b.hidden);
}

// A drag state that hides the pointer and shows it again when it is dropped.
int g_count_after_show = 99;
struct HiddenWhileHeld {
  bool hiding = false;
  ~HiddenWhileHeld() {
    // Without the flag, a state that never hid the pointer would add a show with no matching hide.
    if (hiding) g_count_after_show = os::show_cursor(true);
  }
};
class Grip final : public Widget<int> {
 public:
  Lengths size() const override { return {Length::fixed(20), Length::fixed(20)}; }
  LayoutNode layout(Tree&, const Limits& l) override { return LayoutNode(l.resolve(Length::fixed(20), Length::fixed(20), {})); }
  void draw(const Tree&, Renderer&, const DrawStyle&, Layout, Cursor, const Rect&) const override {}
  Tag tag() const override { return Tag::of<HiddenWhileHeld>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<HiddenWhileHeld>(); }
  void on_event(Tree& t, const Event& e, Layout l, Cursor c, Shell<int>& shell, const Rect&) override {
    auto& st = t.state_as<HiddenWhileHeld>();
    // Ignoring a press while already hiding keeps the pair balanced, since the destructor shows
    // only once.
    if (event_as<mouse::ButtonPressed>(e) && c.is_over(l.bounds()) && !st.hiding) {
      st.hiding = true;
      os::show_cursor(false);
      shell.capture_event();
    }
  }
};

TEST(Pointer, AStateDroppedWithItsWindowShowsThePointerOnThatWindow) {
  auto* rt = new Runtime<probe::Scripted<int>>(probe::test_settings(), Size{50, 50},
                                               probe::Scripted<int>([](Size) { return Element<int>(Grip()); }));
  auto w = std::make_unique<OffscreenWindow>(std::unique_ptr<RuntimeBase>(rt), Size{50, 50}, 1);
  PointerRecorder& rec = w->pointer();
  w->move_to({5, 5});
  w->press();
  EXPECT_TRUE(rec.hidden);
  EXPECT_EQ(rec.display_count, -1);
  // Closing the window drops the state while the window's pointer is current: the show balances
  // that window's hide (a stray one would count 1 on no window).
  w.reset();
  // The value 99 would mean that the destructor made no show at all; 0 is the hide's -1 plus one
  // show.
  EXPECT_EQ(g_count_after_show, 0);
}

}  // namespace
