// The point-handle rule on its own: which handle a press takes, when a drag starts and ends, what
// counts as a double click and when the hover highlight changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/src/widgets/point_handles.hpp"
#include "ui/clock.hpp"

using namespace std::chrono_literals;
using ostrel::HandleDragState;
using ostrel::HandleEvent;
using Kind = HandleEvent::Kind;

namespace {

// Drives the rule as a display would: a pointer the toolkit may or may not know, a clock that
// moves only when told.
class HandleRule : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ui::clock::set_source([this] { return now_; });
  }
  void TearDown() override { ui::clock::set_source(std::move(previous_)); }

  std::optional<HandleEvent> send(const ui::Event& e) {
    return ostrel::handle_drag_event(state, e, cursor, bounds, points);
  }
  std::optional<HandleEvent> move(ui::Point p) {
    cursor = ui::Cursor::available(p);
    return send(ui::mouse::CursorMoved{p});
  }
  std::optional<HandleEvent> press(ui::MouseButton b = ui::MouseButton::Left) {
    return send(ui::mouse::ButtonPressed{b});
  }
  std::optional<HandleEvent> release(ui::MouseButton b = ui::MouseButton::Left) {
    return send(ui::mouse::ButtonReleased{b});
  }
  // Moves there and presses, as a click starts.
  std::optional<HandleEvent> press_at(ui::Point p) {
    move(p);
    return press();
  }
  void wait(std::chrono::milliseconds ms) { now_ += ms; }

  HandleDragState state;
  ui::Cursor cursor = ui::Cursor::unavailable();
  ui::Rect bounds{0, 0, 200, 100};
  std::vector<ui::Point> points;

 private:
  ui::Instant now_ = ui::Instant(100s);
  std::function<ui::Instant()> previous_;
};

std::optional<HandleEvent> hover_change() { return HandleEvent{Kind::HoverChange, 0, {}}; }

TEST(HandlePick, TheNearestWithinTenPixelsLowerIndexOnTies) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<ui::Point> points;
    ui::Point at;
    std::optional<size_t> expected;
  };
  const std::vector<Case> cases = {
      {"exactly 10 px along an axis", {{50, 50}}, {60, 50}, 0},
      {"exactly 10 px on a diagonal (6, 8)", {{50, 50}}, {56, 58}, 0},
      {"10.001 px", {{50, 50}}, {60.001f, 50}, std::nullopt},
      {"no handles", {}, {0, 0}, std::nullopt},
      {"two handles at one point", {{20, 20}, {20, 20}}, {22, 20}, 0},
      {"equal distances either side", {{10, 20}, {30, 20}}, {20, 20}, 0},
      {"a later, nearer handle", {{10, 20}, {25, 20}}, {20, 20}, 1},
      {"the nearest of three, not the first in reach", {{0, 0}, {5, 0}, {8, 0}}, {7, 0}, 2},
      {"a handle that is not a number", {{nan, 0}, {3, 0}}, {0, 0}, 1},
      {"only a handle that is not a number", {{nan, nan}}, {0, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ostrel::pick_handle(c.points, c.at), c.expected) << c.name;
}

TEST(HandlePick, NearestHandleContinuesAScanFromItsFirstCandidate) {
  const std::vector<ui::Point> rest = {{14, 0}, {12, 0}, {12, 0}};
  // Starting at index 3 with distance 3 (a point at x = 7 seen from x = 10): index 5 is nearer
  // (2 px), index 6 ties with it and loses, index 4 (4 px) never wins.
  EXPECT_EQ(ostrel::nearest_handle(rest, 3, 3.0f, {10, 0}), 5u);
  EXPECT_EQ(ostrel::nearest_handle(rest, 3, 1.0f, {10, 0}), 3u);
  EXPECT_EQ(ostrel::nearest_handle({}, 7, 9.0f, {10, 0}), 7u);
}

TEST_F(HandleRule, PressDragsAndReleaseEndsAnywhere) {
  points = {{50, 50}, {150, 50}};
  EXPECT_EQ(press_at({148, 52}), (HandleEvent{Kind::Press, 1, {}}));
  EXPECT_TRUE(state.dragging);
  EXPECT_EQ(ostrel::handle_cursor(state), ui::MouseInteraction::Grabbing);
  // Every move drags, inside the bounds or far outside them; the hover fields stay as they were.
  EXPECT_EQ(move({120, 60}), (HandleEvent{Kind::Drag, 1, {120, 60}}));
  EXPECT_EQ(move({-300, 900}), (HandleEvent{Kind::Drag, 1, {-300, 900}}));
  EXPECT_TRUE(state.hovered) << "as it was when the press came";
  EXPECT_EQ(state.hover_index, 1u);
  // Other buttons and the wheel neither end nor disturb it.
  EXPECT_EQ(release(ui::MouseButton::Right), std::nullopt);
  EXPECT_EQ(press(ui::MouseButton::Middle), std::nullopt);
  EXPECT_EQ(send(ui::mouse::WheelScrolled{}), std::nullopt);
  EXPECT_TRUE(state.dragging);
  EXPECT_EQ(release(), (HandleEvent{Kind::Release, 1, {}}));
  EXPECT_FALSE(state.dragging);
  EXPECT_EQ(release(), std::nullopt);
}

TEST_F(HandleRule, ReleaseWithoutAPointerPositionStillEndsTheDrag) {
  points = {{50, 50}};
  EXPECT_EQ(press_at({50, 50}), (HandleEvent{Kind::Press, 0, {}}));
  // The pointer left the window, or an overlay hides it from the display.
  cursor = ui::Cursor::unavailable();
  EXPECT_EQ(send(ui::mouse::CursorLeft{}), std::nullopt);
  EXPECT_EQ(send(ui::mouse::CursorMoved{{60, 60}}), std::nullopt) << "the event's own position is not used";
  EXPECT_EQ(release(), (HandleEvent{Kind::Release, 0, {}}));
  EXPECT_FALSE(state.dragging);
  // Presses without a position take nothing.
  EXPECT_EQ(press(), std::nullopt);
  EXPECT_FALSE(state.dragging);
}

TEST_F(HandleRule, ASecondPressDuringADragStartsNothing) {
  points = {{50, 50}, {150, 50}};
  ASSERT_EQ(press_at({50, 50}), (HandleEvent{Kind::Press, 0, {}}));
  wait(1s);
  EXPECT_EQ(press_at({150, 50}), std::nullopt);
  EXPECT_EQ(state.drag_index, 0u);
  EXPECT_EQ(release(), (HandleEvent{Kind::Release, 0, {}}));
}

TEST_F(HandleRule, PressMissingEveryHandleChangesNothing) {
  points = {{50, 50}};
  ASSERT_EQ(press_at({50, 50}), (HandleEvent{Kind::Press, 0, {}}));
  ASSERT_EQ(release(), (HandleEvent{Kind::Release, 0, {}}));
  // A miss keeps the last click, so a quick press back on the handle is still a double click.
  EXPECT_EQ(press_at({80, 50}), std::nullopt);
  EXPECT_EQ(release(), std::nullopt);
  wait(100ms);
  EXPECT_EQ(press_at({51, 50}), (HandleEvent{Kind::DoubleClick, 0, {}}));
}

TEST_F(HandleRule, AnEmptyListYieldsNothingAndStaysIdle) {
  for (ui::Point p : {ui::Point{0, 0}, ui::Point{50, 50}}) {
    EXPECT_EQ(move(p), std::nullopt);
    EXPECT_EQ(press(), std::nullopt);
    EXPECT_EQ(release(), std::nullopt);
  }
  EXPECT_FALSE(state.dragging);
  EXPECT_FALSE(state.hovered);
  EXPECT_FALSE(state.last_click.has_value());
}

TEST_F(HandleRule, PressJustOutsideTheBoundsDragsButRestingThereDoesNotLight) {
  points = {{195, 50}};
  // 8 px right of the handle and 3 px outside the bounds (right edge at x = 200 is outside).
  EXPECT_EQ(move({203, 50}), std::nullopt);
  EXPECT_FALSE(state.hovered);
  EXPECT_EQ(move({200, 50}), std::nullopt) << "the right edge counts as outside";
  EXPECT_EQ(press(), (HandleEvent{Kind::Press, 0, {}}));
  EXPECT_EQ(release(), (HandleEvent{Kind::Release, 0, {}}));
  // The left and top edges are inside.
  points = {{5, 5}};
  EXPECT_EQ(move({0, 0}), hover_change());
  EXPECT_TRUE(state.hovered);
  EXPECT_EQ(move({-1, 0}), hover_change()) << "leaving the bounds switches the light off";
  EXPECT_FALSE(state.hovered);
}

TEST_F(HandleRule, DoubleClickResetsWithoutDragAndAThirdPressDrags) {
  points = {{50, 50}};
  EXPECT_EQ(press_at({50, 50}), (HandleEvent{Kind::Press, 0, {}}));
  EXPECT_EQ(release(), (HandleEvent{Kind::Release, 0, {}}));
  wait(150ms);
  EXPECT_EQ(press_at({53, 53}), (HandleEvent{Kind::DoubleClick, 0, {}}));
  EXPECT_FALSE(state.dragging);
  EXPECT_EQ(move({60, 60}), hover_change()) << "no drag after a double click, only hover";
  EXPECT_EQ(release(), std::nullopt);
  wait(150ms);
  EXPECT_EQ(press_at({52, 52}), (HandleEvent{Kind::Press, 0, {}})) << "the triple click drags";
  EXPECT_TRUE(state.dragging);
  EXPECT_EQ(release(), (HandleEvent{Kind::Release, 0, {}}));
}

TEST_F(HandleRule, SlowOrDistantSecondPressIsASinglePress) {
  points = {{50, 50}};
  struct Case {
    const char* name;
    std::chrono::milliseconds gap;
    ui::Point second;
  };
  for (const Case& c : {Case{"301 ms later", 301ms, {50, 50}}, Case{"6 px away", 10ms, {56, 50}}}) {
    state = {};
    wait(1s);
    ASSERT_EQ(press_at({50, 50}), (HandleEvent{Kind::Press, 0, {}})) << c.name;
    ASSERT_EQ(release(), (HandleEvent{Kind::Release, 0, {}})) << c.name;
    wait(c.gap);
    EXPECT_EQ(press_at(c.second), (HandleEvent{Kind::Press, 0, {}})) << c.name;
    EXPECT_EQ(release(), (HandleEvent{Kind::Release, 0, {}})) << c.name;
  }
}

TEST_F(HandleRule, HoverChangesOnlyWhenTheLitHandleChanges) {
  points = {{50, 50}, {64, 50}};
  EXPECT_EQ(move({30, 50}), std::nullopt);
  EXPECT_EQ(move({41, 50}), hover_change()) << "into handle 0's circle";
  EXPECT_EQ(ostrel::active_handle(state), 0u);
  EXPECT_EQ(ostrel::handle_cursor(state), ui::MouseInteraction::Grab);
  EXPECT_EQ(move({45, 52}), std::nullopt) << "within the same circle";
  EXPECT_EQ(move({56, 50}), std::nullopt) << "in both circles, still nearer handle 0";
  // Straight into handle 1's circle: exactly one change, on the move where it becomes nearest.
  int changes = 0;
  for (float x = 56.5f; x <= 72.0f; x += 0.5f) changes += move({x, 50}).has_value();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ostrel::active_handle(state), 1u);
  EXPECT_EQ(move({57, 50}), hover_change()) << "at equal distance the lower index is lit";
  EXPECT_EQ(ostrel::active_handle(state), 0u);
  EXPECT_EQ(move({90, 50}), hover_change()) << "out of every circle";
  EXPECT_EQ(ostrel::active_handle(state), std::nullopt);
  EXPECT_EQ(ostrel::handle_cursor(state), ui::MouseInteraction::Inherit);
  EXPECT_EQ(move({95, 50}), std::nullopt);
}

TEST_F(HandleRule, HoverIsFrozenWhileDragging) {
  points = {{50, 50}, {100, 50}};
  EXPECT_EQ(move({50, 50}), hover_change());
  EXPECT_EQ(press(), (HandleEvent{Kind::Press, 0, {}}));
  EXPECT_EQ(move({100, 50}), (HandleEvent{Kind::Drag, 0, {100, 50}}));
  EXPECT_EQ(state.hover_index, 0u);
  EXPECT_EQ(ostrel::active_handle(state), 0u) << "the dragged handle stays the active one";
  EXPECT_EQ(release(), (HandleEvent{Kind::Release, 0, {}}));
  // The first move after the drag finds handle 1 under the pointer.
  EXPECT_EQ(move({101, 50}), hover_change());
  EXPECT_EQ(ostrel::active_handle(state), 1u);
}

TEST(HandleResponse, EveryEventRedrawsOnlyHoverLeavesTheEventFree) {
  for (Kind kind : {Kind::Press, Kind::DoubleClick, Kind::Drag, Kind::Release, Kind::HoverChange}) {
    ui::ShellBase shell;
    ostrel::respond_to_handle_event(shell, HandleEvent{kind, 0, {}});
    EXPECT_TRUE(shell.redraw_requested()) << int(kind);
    EXPECT_EQ(shell.is_event_captured(), kind != Kind::HoverChange) << int(kind);
  }
}

}  // namespace
