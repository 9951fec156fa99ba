// The Main page, the modes header, the clip chips and the voice strip in the whole editor window:
// the page fills the room the page area leaves it, and the footer and the other pages' top card
// show the strip, the header and the output's clip chip.
#include <gtest/gtest.h>

#include <string>

#include "tests/src/editor/editor_window_fixture.hpp"
#include "tests/src/main_page/page_rig.hpp"

namespace main_page_test {
namespace {

TEST(MainPageInWindow, FillsThePageRoomAtBothScales) {
  for (const ui::Size window : {kBaseWindow, kLargeWindow}) {
    SCOPED_TRACE(window.width);
    editor_test::EditorWindow w(window);
    const ui::Size room = page_size(window);
    const ui::Rect page = w.bounds("page").value_or(ui::Rect{});
    EXPECT_EQ(page.size(), room);
    EXPECT_EQ(w.bounds("top_row").value_or(ui::Rect{}), ui::Rect(page.x, page.y, room.width, 272));
    const ui::Rect bottom = w.bounds("bottom_row").value_or(ui::Rect{});
    EXPECT_EQ(bottom.bottom(), page.bottom());
    EXPECT_TRUE(w.bounds("clip_voices").has_value());
    EXPECT_TRUE(w.bounds("clip_output").has_value());
    // The footer's two groups: thirteen chips, one per source.
    for (int s = 0; s < 13; ++s) EXPECT_EQ(w.all_bounds("source_chip_" + std::to_string(s)).size(), 1u) << s;
  }
}

TEST(MainPageInWindow, OtherPagesShowTheModesHeaderAndTheOutputClip) {
  editor_test::EditorWindow w(kBaseWindow);
  EXPECT_FALSE(w.bounds("top_card").has_value());  // Main has its own Modes card and Out
  EXPECT_EQ(w.all_bounds("modes_caption").size(), 1u);
  w.send(tolvar::page_message(tolvar::page::kBody));
  EXPECT_FALSE(w.bounds("top_row").has_value());
  const ui::Rect card = w.bounds("top_card").value_or(ui::Rect{});
  const ui::Rect caption = w.bounds("modes_caption").value_or(ui::Rect{});
  const ui::Rect clip = w.bounds("top_card_clip").value_or(ui::Rect{});
  EXPECT_TRUE(card.contains(caption.center()));
  EXPECT_TRUE(card.contains(clip.center()));
  EXPECT_EQ(clip.width, 44);
  EXPECT_TRUE(w.bounds("modes_chip_1").has_value());  // the Pitch chip
  EXPECT_FALSE(w.bounds("modes_chip_8").has_value());  // Pan is the Main page's
}

}  // namespace
}  // namespace main_page_test
