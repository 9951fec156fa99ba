// The flanger display paints what stays put while its sweep moves (the well, the grids and labels,
// the extreme combs) from a kept raster: pixel for pixel the display drawn afresh, at whole and
// fractional positions and both scales, and again after any setting that changes that part, or
// the size, changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ostrel/src/widgets/flanger_comb.hpp"
#include "ui/renderer.hpp"
#include "tests/common/picture.hpp"

namespace {

using test_support::Picture;

ostrel::FlangerComb swept() {
  ostrel::FlangerComb c;
  c.rate = 0.7f;
  c.depth = 2.0f;
  c.delay = 3.0f;
  c.feedback = 0.6f;
  c.mix = 0.5f;
  c.phase = 0.25f;
  c.damping = 8000.0f;
  return c;
}

struct Change {
  const char* what;
  std::function<void(ostrel::FlangerComb&, ui::Rect&)> apply;
};

TEST(FlangerStillPart, KeptRasterIsTheDisplayDrawnAfreshAndFollowsItsSettings) {
  const Change changes[] = {
      {"as it was", [](ostrel::FlangerComb&, ui::Rect&) {}},
      {"depth", [](ostrel::FlangerComb& c, ui::Rect&) { c.depth = 1.2f; }},
      {"delay", [](ostrel::FlangerComb& c, ui::Rect&) { c.delay = 5.0f; }},
      {"feedback", [](ostrel::FlangerComb& c, ui::Rect&) { c.feedback = -0.8f; }},
      {"mix", [](ostrel::FlangerComb& c, ui::Rect&) { c.mix = 1.0f; }},
      {"damping", [](ostrel::FlangerComb& c, ui::Rect&) { c.damping = 2000.0f; }},
      {"width", [](ostrel::FlangerComb&, ui::Rect& b) { b.width -= 37.0f; }},
      {"height", [](ostrel::FlangerComb&, ui::Rect& b) { b.height -= 23.0f; }},
      // What moves is drawn in every frame: these leave the kept part as it is.
      {"rate, phase, shape and colours",
       [](ostrel::FlangerComb& c, ui::Rect&) {
         c.rate = 3.0f;
         c.phase = 0.5f;
         c.triangle = true;
         c.left_colour = ui::Color::rgb8(0x40, 0xE0, 0x70);
       }},
  };
  const ui::Rect places[] = {{8, 12, 380, 200}, {8.3f, 5.55f, 401.4f, 181.3f}};
  for (const float scale : {1.0f, 1.75f}) {
    for (const ui::Rect& place : places) {
      const int w = static_cast<int>((place.right() + 8) * scale), h = static_cast<int>((place.bottom() + 8) * scale);
      ostrel::FlangerComb comb = swept();
      ui::Rect bounds = place;
      Picture kept(w, h), afresh(w, h);
      // The first drawing makes the raster of the first settings; each change is drawn twice,
      // the second time from whatever raster the first left.
      kept.draw(scale, [&](ui::Renderer& r) { ostrel::draw_flanger_comb(r, comb, bounds, 0.3f, true); });
      for (const Change& change : changes) {
        change.apply(comb, bounds);
        for (const float t : {0.41f, 0.93f}) {
          kept.draw(scale, [&](ui::Renderer& r) { ostrel::draw_flanger_comb(r, comb, bounds, t, true); });
          afresh.draw(scale, [&](ui::Renderer& r) { ostrel::draw_flanger_comb(r, comb, bounds, t, false); });
          EXPECT_EQ(kept.first_difference(afresh), "")
              << change.what << ", scale " << scale << ", at " << place.x << "," << place.y << ", t " << t;
        }
      }
    }
  }
}

}  // namespace
