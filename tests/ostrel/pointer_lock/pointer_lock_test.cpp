// The pointer lock against the toolkit's recording pointer: hides, shows and warps, counted.
#include <gtest/gtest.h>

#include <limits>

#include "dragger.hpp"
#include "tests/editor_support/editor_support.hpp"

using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::DragLock;
using pointer_lock_test::Dragger;
using Strings = std::vector<std::string>;

namespace {

constexpr ui::ScreenPoint kScreen{700, 400};  // where the pointer is on the screen at the press

struct LockHarness : ViewHarness<std::string> {
  LockHarness() : ViewHarness([] { return ui::Element<std::string>(Dragger()); }, ViewOptions{{200, 200}}) {
    pointer().place(kScreen);
  }
};

TEST(DragLock, AMouseDragHidesOnceShowsOnceAndPutsThePointerBack) {
  LockHarness h;
  ui::PointerRecorder& rec = h.pointer();
  for (int drag = 0; drag < 2; ++drag) {
    h.press_at({50, 50});
    EXPECT_EQ(rec.display_count, -1);
    EXPECT_TRUE(rec.hidden);
    h.move_to({62, 45});  // the motion since the press; the pointer goes back to the screen point
    h.move_to({50, 50});  // what the server reports after the warp: no motion, no warp
    h.move_to({47, 58});
    EXPECT_EQ(rec.display_count, -1);
    h.release();
    EXPECT_EQ(rec.display_count, 0) << drag;
    EXPECT_FALSE(rec.hidden);
  }
  EXPECT_EQ(rec.warps, (std::vector<ui::ScreenPoint>(4, kScreen)));
  EXPECT_EQ(h.messages(), (Strings{"press locked", "move 12,-5", "move 0,0", "move -3,8", "release", "press locked",
                                   "move 12,-5", "move 0,0", "move -3,8", "release"}));
}

TEST(DragLock, NoWarpForADragWithoutMotion) {
  LockHarness h;
  h.press_at({50, 50});
  h.move_to({50, 50});
  h.release();
  EXPECT_TRUE(h.pointer().warps.empty());
  EXPECT_EQ(h.pointer().display_count, 0);
}

TEST(DragLock, TouchNeverHidesThePointer) {
  LockHarness h;
  h.touch_press(3, {50, 50});
  h.touch_move(3, {60, 50});
  h.touch_move(3, {65, 40});
  h.touch_lift(3, {65, 40});
  h.touch_press(4, {50, 50});
  h.touch_lost(4, {50, 50});
  EXPECT_EQ(h.messages(), (Strings{"finger tracking", "move 10,0", "move 5,-10", "lift", "finger tracking", "lift"}));
  EXPECT_EQ(h.pointer().display_count, 0);
  EXPECT_FALSE(h.pointer().hidden);
  EXPECT_TRUE(h.pointer().warps.empty());
}

TEST(DragLock, AWidgetGoneMidDragShowsThePointer) {
  LockHarness h;
  h.press_at({50, 50});
  h.move_to({70, 50});
  ASSERT_TRUE(h.pointer().hidden);
  h.set_view([] { return ui::Element<std::string>(ui::Space::with_width(ui::Length::fixed(10))); });
  EXPECT_EQ(h.pointer().display_count, 0);
  EXPECT_FALSE(h.pointer().hidden);
  h.release();
  EXPECT_EQ(h.pointer().display_count, 0);
}

TEST(DragLock, WithoutAScreenPositionTheDragTracks) {
  LockHarness h;
  h.pointer().place(std::nullopt);  // the pointer is on another screen
  h.press_at({50, 50});
  h.move_to({60, 50});
  h.move_to({65, 52});
  h.release();
  EXPECT_EQ(h.messages(), (Strings{"press tracking", "move 10,0", "move 5,2", "release"}));
  EXPECT_EQ(h.pointer().display_count, 0);
  EXPECT_FALSE(h.pointer().hidden);
  EXPECT_TRUE(h.pointer().warps.empty());
}

// The lock itself, on the recording pointer: every hide matched by exactly one show, whatever
// ends the lock.
TEST(DragLock, EveryHideHasExactlyOneShow) {
  ui::PointerRecorder rec;
  ui::ScopedPointerBackend scope(&rec);
  rec.place(kScreen);
  {
    DragLock lock;
    EXPECT_EQ(lock.mode(), DragLock::Mode::Idle);
    lock.end();  // idle: nothing
    EXPECT_EQ(rec.display_count, 0);
    lock.begin(10, 10, true);
    lock.begin(20, 20, true);  // a new drag while locked: shown once, hidden again
    EXPECT_EQ(rec.display_count, -1);
    EXPECT_EQ(lock.anchor(), (ui::Point{20, 20}));
    lock.begin(30, 30, false);  // from locked to tracking
    EXPECT_EQ(rec.display_count, 0);
    EXPECT_EQ(lock.mode(), DragLock::Mode::Tracking);
    lock.begin(30, 30, true);
    DragLock moved(std::move(lock));  // the hidden pointer goes with the lock
    EXPECT_EQ(lock.mode(), DragLock::Mode::Idle);
    EXPECT_EQ(moved.mode(), DragLock::Mode::Locked);
    DragLock other;
    other.begin(1, 1, true);
    EXPECT_EQ(rec.display_count, -2);
    other = std::move(moved);  // other's own lock is released first
    EXPECT_EQ(rec.display_count, -1);
    other.end();
    other.end();
    EXPECT_EQ(rec.display_count, 0);
    other.begin(5, 5, true);
  }  // destroyed while locked
  EXPECT_EQ(rec.display_count, 0);
  EXPECT_FALSE(rec.hidden);
}

TEST(DragLock, DeltasFromTheAnchorWhenLockedFromTheLastPointOtherwise) {
  ui::PointerRecorder rec;
  ui::ScopedPointerBackend scope(&rec);
  rec.place(kScreen);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DragLock locked, tracking, idle;
  locked.begin(10, 10, true);
  tracking.begin(10, 10, false);
  EXPECT_EQ(locked.delta(15, 12), (ui::Vector{5, 2}));
  EXPECT_EQ(locked.delta(15, 12), (ui::Vector{5, 2}));  // the anchor never moves
  EXPECT_EQ(tracking.delta(15, 12), (ui::Vector{5, 2}));
  EXPECT_EQ(tracking.delta(15, 12), (ui::Vector{0, 0}));
  EXPECT_EQ(idle.delta(3, 4), (ui::Vector{3, 4}));  // idle reports motion from the last point
  EXPECT_EQ(idle.delta(4, 4), (ui::Vector{1, 0}));
  EXPECT_EQ(rec.warps.size(), 2u);
  locked.delta(10, 10);
  EXPECT_EQ(rec.warps.size(), 2u);
  locked.delta(nan, 10);  // not a number counts as motion
  EXPECT_EQ(rec.warps.size(), 3u);
  locked.end();
  tracking.end();
}

}  // namespace
