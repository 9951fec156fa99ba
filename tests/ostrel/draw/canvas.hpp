// A cairo image surface with the toolkit's renderer on it, for pixel probes of drawing operations.
#pragma once
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "ui/renderer.hpp"

namespace ostrel_test {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class Canvas {
 public:
  // A logical size at a device scale, cleared to an opaque background.
  Canvas(float width, float height, float scale, ui::Color background = ui::Color::kBlack)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(width * scale)),
                                            static_cast<int>(std::lround(height * scale)))),
        cr_(cairo_create(surface_)),
        renderer_(std::make_unique<ui::Renderer>(cr_, scale)) {
    renderer_->clear(background);
  }
  ~Canvas() {
    renderer_.reset();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  ui::Renderer& r() { return *renderer_; }
  // The device pixel at (x, y); the background is opaque, so premultiplied equals straight.
  Rgb at(int x, int y) {
    cairo_surface_flush(surface_);
    const uint8_t* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255), static_cast<int>(p & 255)};
  }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  std::unique_ptr<ui::Renderer> renderer_;
};

}  // namespace ostrel_test
