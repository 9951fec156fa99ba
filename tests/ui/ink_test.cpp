// The ink box of a line of text (text_ink_box) against the pixels the renderer inks for the same
// run at the same anchor: left, right, top and bottom within a pixel and a half (the renderer may
// place a small text's raster to a fraction of a device pixel), for each alignment.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "probe.hpp"
#include "ui/renderer.hpp"
#include "ui/text.hpp"

using namespace ui;

namespace {

// The device pixels with ink (an eighth of full coverage or more): x0, y0 inclusive, x1, y1 exclusive.
struct PixelBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

PixelBox inked_pixels(const TextRun& run, Point anchor, float scale, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  {
    Renderer r(cr, scale);
    r.fill_text(run, anchor, Color::kWhite, Rect(0, 0, 1e6f, 1e6f));
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  PixelBox box;
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (data[y * stride + x * 4 + 3] < 32) continue;  // the alpha of a native-endian ARGB32 pixel: faint edges aside
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x + 1);
      box.y1 = std::max(box.y1, y + 1);
    }
  }
  cairo_surface_destroy(s);
  return box;
}

TEST(TextInk, BoxMatchesTheInkedPixelsForEachAlignment) {
  apply_settings(probe::test_settings());
  const struct Case {
    const char* text;
    Font font;
    float size;
    HAlign ax;
    VAlign ay;
  } cases[] = {
      {"Hardness", Font::with_family("Geist"), 11, HAlign::Center, VAlign::Center},
      {"Vel\u2192Hard", Font::with_family("Geist"), 11, HAlign::Center, VAlign::Center},
      {"Pickup mix", Font::with_family("Geist"), 11, HAlign::Left, VAlign::Top},
      {"10 s", Font::with_family("Geist Mono"), 9, HAlign::Right, VAlign::Bottom},
      {"jg", Font::with_family("Geist"), 16, HAlign::Left, VAlign::Center},  // descenders
  };
  const Point anchor{60.3f, 20.6f};
  for (const float scale : {1.0f, 2.0f}) {
    for (const Case& c : cases) {
      TextRun run;
      run.content = c.text;
      run.font = c.font;
      run.size = c.size;
      run.align_x = c.ax;
      run.align_y = c.ay;
      run.wrapping = Wrapping::None;
      const std::optional<Rect> ink = text_ink_box(run, anchor);
      ASSERT_TRUE(ink.has_value()) << c.text;
      const PixelBox px = inked_pixels(run, anchor, scale, static_cast<int>(130 * scale), static_cast<int>(50 * scale));
      EXPECT_NEAR(px.x0, ink->x * scale, 1.5f) << c.text << " at " << scale;
      EXPECT_NEAR(px.x1, ink->right() * scale, 1.5f) << c.text << " at " << scale;
      EXPECT_NEAR(px.y0, ink->y * scale, 1.5f) << c.text << " at " << scale;
      EXPECT_NEAR(px.y1, ink->bottom() * scale, 1.5f) << c.text << " at " << scale;
    }
  }
}

TEST(TextInk, NothingForTextThatInksNothing) {
  apply_settings(probe::test_settings());
  for (const char* text : {"", "   "}) {
    TextRun run;
    run.content = text;
    run.size = 11;
    EXPECT_FALSE(text_ink_box(run, {10, 10}).has_value()) << "\"" << text << "\"";
  }
}

}  // namespace
