// Pointer motion over the editor: the toolkit builds a new view after a message unless the
// update says nothing shown changed. A move only shows while a source chip is being dragged (the
// chip follows the pointer); every other move over the window leaves the view as it is.
#include <gtest/gtest.h>

#include <string>

#include "tests/src/editor/editor_window_fixture.hpp"

using editor_test::EditorWindow;

TEST(PointerMotion, MovesBuildViewsOnlyWhileASourceChipIsDragged) {
  EditorWindow w;
  const std::optional<ui::Rect> chip = w.bounds("source_chip_2");
  ASSERT_TRUE(chip);
  const ui::Point at{chip->x + 4, chip->y + chip->height / 2};
  w.window->move_to(at);  // entering the chip is a change: its hover
  w.window->tick();
  const uint64_t settled = w.runtime->view_count();
  for (int i = 1; i <= 5; ++i) {
    w.window->move_to({at.x + static_cast<float>(i), at.y});
    w.window->tick();
  }
  EXPECT_EQ(w.runtime->view_count(), settled) << "moves within the chip show nothing new";

  w.window->press();
  ASSERT_EQ(w.gui().modulation.pressed_source, 2);
  std::optional<ui::Vector> offset;
  for (int i = 1; i <= 3; ++i) {
    const ui::Point p{at.x + 60.0f * static_cast<float>(i), at.y - 200};
    const uint64_t before = w.runtime->view_count();
    w.window->move_to(p);
    w.window->tick();
    EXPECT_EQ(w.runtime->view_count(), before + 1) << "the dragged chip follows, a view per frame";
    const std::optional<ui::Rect> dragged = w.bounds("drag_chip");
    ASSERT_TRUE(dragged) << i;
    const ui::Vector d{dragged->x - p.x, dragged->y - p.y};
    if (!offset) offset = d;
    EXPECT_EQ(d, *offset) << "move " << i;
  }
  w.window->release();
  EXPECT_FALSE(w.bounds("drag_chip"));
}
