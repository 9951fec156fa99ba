// Input read in one go: what the program does with pointer motion is built into a view only when
// something looks at the view next, while a press, a release, a key or the wheel always meets the
// view as the program's state has it, in order and at its own position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_log.hpp"
#include "probe.hpp"

using namespace ui;
using input_log::InputLog;
using M = input_log::M;

namespace {

struct LogWindow {
  Runtime<InputLog>* runtime = new Runtime<InputLog>(probe::test_settings(), {200, 200});
  OffscreenWindow window{std::unique_ptr<RuntimeBase>(runtime), {200, 200}, 1};
  InputLog& app() { return runtime->app(); }
  void key(const std::string& c) {
    keyboard::KeyPressed k;
    k.key.character = c;
    k.text = c;
    window.inject(k);
  }
  void wheel() { window.inject(mouse::WheelScrolled{{ScrollDelta::Unit::Lines, 0, 1}}); }
};

TEST(InputBatch, MotionIsBuiltOnceWhenLookedAtAndEveryOtherEventMeetsAnUpToDateView) {
  LogWindow w;
  const uint64_t start = w.runtime->view_count();
  for (int i = 0; i < 40; ++i) w.window.move_to({float(i), float(2 * i)});
  EXPECT_EQ(w.app().moves().size(), 40u) << "every motion reaches the program";
  EXPECT_EQ(w.runtime->view_count(), start) << "a run of motion builds no view by itself";
  EXPECT_TRUE(w.runtime->needs_redraw());
  w.window.tick();
  EXPECT_EQ(w.runtime->view_count(), start + 1) << "the frame builds it, once";
  w.window.tick();
  EXPECT_EQ(w.runtime->view_count(), start + 1);

  // A click read at once with motion around it: the release comes after the press changed the
  // program's state, and still meets a view built from that state.
  w.window.move_to({10, 20});
  w.window.move_to({12, 22});
  w.window.press();
  w.window.move_to({30, 40});
  w.window.move_to({35, 45});
  w.window.release();
  w.key("a");
  w.window.move_to({50, 60});
  w.wheel();
  w.window.move_to({70, 80});
  EXPECT_EQ(w.app().others(), (std::vector<M>{"press 12,22", "release 35,45", "key a 35,45", "wheel 50,60"}));
  EXPECT_EQ(w.app().seen_out_of_date(), std::vector<M>{});
  EXPECT_EQ(w.app().moves().back(), "move 70,80");
  // Looking at the view (its laid-out bounds, its drawing) brings it up to date first.
  const uint64_t before = w.runtime->view_count();
  w.window.render();
  EXPECT_EQ(w.runtime->view_count(), before + 1);
  w.window.move_to({71, 80});
  w.runtime->all_bounds_of("anything");
  EXPECT_EQ(w.runtime->view_count(), before + 2);
}

// An update that says it changed nothing shown costs no view, for motion or any other event; a
// message of the same event that does change something still rebuilds.
TEST(InputBatch, AnUpdateThatChangesNothingShownBuildsNoView) {
  LogWindow w;
  w.app().quiet_moves = true;
  w.window.render();
  const uint64_t start = w.runtime->view_count();
  for (int i = 0; i < 10; ++i) w.window.move_to({float(i), 5});
  w.window.tick();
  EXPECT_EQ(w.runtime->view_count(), start);
  EXPECT_FALSE(w.runtime->needs_redraw());
  w.window.press();  // the pad's message is an ordinary one
  EXPECT_EQ(w.runtime->view_count(), start + 1);
  EXPECT_EQ(w.app().others().back(), "press 9,5");
}

TEST(InputBatch, ViewUnchangedSurvivesMapAndBatchOnlyWhenEveryPartSaysIt) {
  auto quiet = [] { return Task<int>::view_unchanged(); };
  EXPECT_TRUE(quiet().leaves_view_unchanged());
  EXPECT_TRUE(quiet().empty());
  EXPECT_FALSE(Task<int>::none().leaves_view_unchanged());
  EXPECT_TRUE(quiet().map([](int v) { return v + 1; }).leaves_view_unchanged());
  EXPECT_TRUE(Task<int>::batch({quiet(), quiet()}).leaves_view_unchanged());
  EXPECT_FALSE(Task<int>::batch({quiet(), Task<int>::none()}).leaves_view_unchanged());
  EXPECT_FALSE(Task<int>::batch({}).leaves_view_unchanged());
}

}  // namespace
