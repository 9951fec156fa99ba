// The flanger display paints what stays put while its sweep moves (the well, the grids and labels,
// the extreme combs) from a kept raster: pixel for pixel the display drawn afresh, at whole and
// fractional positions and both scales, and again after any setting that changes that part, or
// the size, changes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>
#include <string>

#include "ostrel/src/widgets/flanger_comb.hpp"
#include "ui/renderer.hpp"

namespace {

struct Picture {
  cairo_surface_t* surface;
  Picture(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
  ~Picture() { cairo_surface_destroy(surface); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  // Draws the display through a renderer at `scale` on a grey panel.
  void draw(float scale, const ostrel::FlangerComb& comb, const ui::Rect& bounds, float t, bool keep_frame) {
    cairo_t* cr = cairo_create(surface);
    {
      ui::Renderer r(cr, scale);
      r.clear(ui::Color::rgb8(40, 44, 50));
      ostrel::draw_flanger_comb(r, comb, bounds, t, keep_frame);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  // The first differing pixel as "x,y", empty when none.
  std::string first_difference(const Picture& o) const {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* a = cairo_image_surface_get_data(surface);
    const unsigned char* b = cairo_image_surface_get_data(o.surface);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (std::memcmp(a + y * stride + 4 * x, b + y * stride + 4 * x, 4) != 0)
          return std::to_string(x) + "," + std::to_string(y);
    return {};
  }
};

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
      kept.draw(scale, comb, bounds, 0.3f, true);
      for (const Change& change : changes) {
        change.apply(comb, bounds);
        for (const float t : {0.41f, 0.93f}) {
          kept.draw(scale, comb, bounds, t, true);
          afresh.draw(scale, comb, bounds, t, false);
          EXPECT_EQ(kept.first_difference(afresh), "")
              << change.what << ", scale " << scale << ", at " << place.x << "," << place.y << ", t " << t;
        }
      }
    }
  }
}

}  // namespace
