/*
 * Compares a rendered cairo image with a stored PNG, pixel by pixel, and reports the outcome as a
 * gtest assertion result. Both sides go through surface_pixel, which turns cairo's premultiplied
 * words into straight channels, so the tolerance applies to the colours themselves. With the
 * update variable set to 1, the image is written as the new reference and nothing is compared.
 * Otherwise the reference is loaded, its size checked, and a difference image built in the same
 * pass that counts differing pixels; it reaches the disk only when the count is too high.
 */
#include "tests/editor_support/reference.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace editor_support {

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Rounds to nearest by adding half the alpha: c = 64 at alpha 128 gives (16320 + 64) / 128 = 128.
// Alpha 0 has no colour to recover, and the cap holds a channel larger than its alpha to 255.
uint8_t unpremultiply(uint32_t c, uint32_t a) {
  if (a == 0) return 0;
  return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
}

// The reference as an ARGB32 surface (a PNG may load as RGB24).
Surface load_argb(const std::string& path) {
  Surface png(cairo_image_surface_create_from_png(path.c_str()));
  // Cairo hands back an error surface rather than null for a missing or unreadable file, so the
  // status is what tells; the caller gets null instead.
  if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  const int w = cairo_image_surface_get_width(png.get()), h = cairo_image_surface_get_height(png.get());
  Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  cairo_t* cr = cairo_create(out.get());
  cairo_set_source_surface(cr, png.get(), 0, 0);
  // SOURCE copies alpha along with colour instead of blending; an RGB24 reference comes out with
  // alpha 255 everywhere.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  return out;
}

uint32_t raw_pixel(cairo_surface_t* s, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // The stride counts bytes, so the row offset is added before the cast; x then counts whole
  // 32-bit pixels.
  return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
}

void put_raw(cairo_surface_t* s, int x, int y, uint32_t v) {
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  reinterpret_cast<uint32_t*>(data + y * stride)[x] = v;
}

bool update_requested() {
  const char* u = std::getenv("TOLVAR_UPDATE_UI_REFERENCES");
  return u && std::string(u) == "1";
}

}  // namespace

void PrintTo(const Rgba8& p, std::ostream* os) {
  *os << "rgba(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

bool near(Rgba8 a, Rgba8 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
         std::abs(a.a - b.a) <= tolerance;
}

Rgba8 rgba8(float r, float g, float b, float a) {
  auto c = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return {c(r), c(g), c(b), c(a)};
}

Rgba8 surface_pixel(cairo_surface_t* s, int x, int y) {
  // Checked before any pixel access, since raw_pixel does no bounds test of its own.
  if (!s || x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
    return {};
  cairo_surface_flush(s);
  const uint32_t v = raw_pixel(s, x, y);
  const uint32_t a = v >> 24;
  return {unpremultiply(v >> 16 & 255, a), unpremultiply(v >> 8 & 255, a), unpremultiply(v & 255, a),
          static_cast<uint8_t>(a)};
}

::testing::AssertionResult matches_reference(cairo_surface_t* image, const ReferenceDirs& dirs,
                                             const std::string& name, ReferenceTolerance tolerance) {
  namespace fs = std::filesystem;
  if (!image) return ::testing::AssertionFailure() << name << ": nothing was rendered";
  cairo_surface_flush(image);
  const fs::path ref = fs::path(dirs.references) / (name + ".png");
  if (update_requested()) {
    fs::create_directories(ref.parent_path());
    if (cairo_surface_write_to_png(image, ref.c_str()) != CAIRO_STATUS_SUCCESS)
      return ::testing::AssertionFailure() << "cannot write " << ref;
    std::fprintf(stderr, "wrote %s: look at it before committing\n", ref.c_str());
    return ::testing::AssertionSuccess();
  }
  fs::create_directories(dirs.output);
  const fs::path actual = fs::path(dirs.output) / (name + ".actual.png");
  const fs::path diff_path = fs::path(dirs.output) / (name + ".diff.png");
  Surface expected = load_argb(ref.string());
  if (!expected) {
    cairo_surface_write_to_png(image, actual.c_str());
    return ::testing::AssertionFailure() << "missing reference " << ref << " (the new image is " << actual
                                         << "; TOLVAR_UPDATE_UI_REFERENCES=1 writes it)";
  }
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  // With unequal sizes the loop below would read transparent black past a smaller reference's edge
  // and report colour differences instead of the real cause.
  if (w != cairo_image_surface_get_width(expected.get()) || h != cairo_image_surface_get_height(expected.get())) {
    cairo_surface_write_to_png(image, actual.c_str());
    return ::testing::AssertionFailure() << name << ": size " << w << " x " << h << ", reference "
                                         << cairo_image_surface_get_width(expected.get()) << " x "
                                         << cairo_image_surface_get_height(expected.get()) << " (see " << actual << ")";
  }
  Surface diff(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  cairo_surface_flush(diff.get());
  int differing = 0, worst = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba8 a = surface_pixel(image, x, y), b = surface_pixel(expected.get(), x, y);
      // The worst channel decides: with the default tolerance of 4, a difference of 4 still
      // matches and 5 counts as differing.
      const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
      worst = std::max(worst, d);
      if (d > tolerance.channel) {
        if (differing++ == 0) first_x = x, first_y = y;
        put_raw(diff.get(), x, y, 0xFFFF0000u);
      } else {
        // A faded grey copy of the reference, opaque so the red stands out.
        const uint32_t g = 24 + (b.r + b.g + b.b) / 3 * 64 / 255;
        // A white reference pixel becomes 24 + 64 = 88 and a black one 24.
        put_raw(diff.get(), x, y, 0xFF000000u | g << 16 | g << 8 | g);
      }
    }
  }
  // The pixels were written straight into memory, so cairo must be told before it reads the
  // surface for the PNG.
  cairo_surface_mark_dirty(diff.get());
  if (differing <= tolerance.max_pixels) return ::testing::AssertionSuccess();
  cairo_surface_write_to_png(image, actual.c_str());
  cairo_surface_write_to_png(diff.get(), diff_path.c_str());
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ (first at " << first_x << ", "
                                       << first_y << "; largest channel difference " << worst << "); see " << actual
                                       << " and " << diff_path;
}

}  // namespace editor_support
