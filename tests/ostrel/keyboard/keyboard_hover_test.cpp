// The hovered keyboard, painted from the kept raster of the whole keyboard and a small hovered
// raster of the columns around the key, is pixel for pixel the keyboard drawn in one pass.
#include <gtest/gtest.h>

#include <string>

#include "ostrel/src/widgets/keyboard.hpp"
#include "tests/common/picture.hpp"

namespace {

using ostrel::KeyboardLayout;
using ostrel::KeyboardLook;
using ostrel::KeyboardState;

using test_support::Picture;

TEST(KeyboardHover, EqualsTheWholeDrawing) {
  KeyboardLook look;
  look.zones = {{ostrel::DISPLAY_CYAN, 61, 70, "Lead"}, {ostrel::DISPLAY_BLUE, 48, 59, "Bass"}};
  look.key_hints = {{60, U'A'}, {61, U'W'}, {62, U'S'}, {63, U'E'}, {64, U'D'}};
  look.held[67] = true;
  KeyboardState state;
  int drawings = 0;
  // Whole and fractional device positions; white keys beside black ones, at the ends, in a zone,
  // with a letter; black keys in a zone and outside one; a held key, which shows no hover.
  const ui::Rect boards[] = {{8, 80, 704, 64}, {8.3f, 5.5f, 701.4f, 63.3f}, {0, 0, 1100, 64}};
  for (float scale : {1.0f, 1.75f}) {
    for (const ui::Rect& b : boards) {
      const KeyboardLayout k = KeyboardLayout::compute(b, look.range);
      for (int note : {k.low + 0, 59, 60, 61, 62, 64, 65, 66, 67, 70, 71, k.high + 0}) {
        const float mid = (k.key_left(note) + k.key_right(note)) / 2;
        const float py = b.y + (ostrel::is_black_key(note) ? k.bh / 2 : b.height - 8);
        ASSERT_EQ(k.key_at(mid, py), std::optional<uint8_t>(static_cast<uint8_t>(note)));
        const int w = static_cast<int>((b.right() + 4) * scale), h = static_cast<int>((b.bottom() + 4) * scale);
        Picture kept(w, h), whole(w, h);
        // Drawn twice: the second frame paints from the kept rasters.
        for (int i = 0; i < 2; ++i)
          kept.draw(scale, [&](ui::Renderer& r) {
            ostrel::draw_keyboard(r, look, state, b, ui::Cursor::available({mid, py}));
          });
        whole.draw(scale, [&](ui::Renderer& r) {
          // As one kept raster of the whole, as the keyboard was painted before its hover was split off.
          const ui::Rect extent(b.x - 2, b.y - 2, b.width + 4, b.height + 4);
          r.draw_kept(0x5eed0000u + static_cast<uint64_t>(++drawings), extent, [&](ui::Renderer& inner) {
            ostrel::draw_keyboard_whole(inner, look, state, b, note == 67 ? -1 : note);
          });
        });
        EXPECT_EQ(kept.first_difference(whole), "") << "scale " << scale << " board " << b.x << " note " << note;
      }
    }
  }
}

}  // namespace
