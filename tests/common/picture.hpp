#pragma once
// An ARGB picture drawn through the toolkit's renderer, for tests that compare two ways of drawing
// the same thing pixel for pixel.
#include <cairo.h>

#include <cstring>
#include <string>

#include "ui/renderer.hpp"

namespace test_support {

struct Picture {
  cairo_surface_t* surface;
  Picture(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
  ~Picture() { cairo_surface_destroy(surface); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  // Draws through a renderer at `scale` on a grey panel.
  template <class Fn>
  void draw(float scale, Fn fn) {
    cairo_t* cr = cairo_create(surface);
    {
      ui::Renderer r(cr, scale);
      r.clear(ui::Color::rgb8(40, 44, 50));
      fn(r);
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

}  // namespace test_support
