/*
 * Caches drawings as Cairo images and repaints them until their inputs change. A widget fills a
 * key with the values its picture depends on and hands it to the layer's paint with a drawing
 * callback; paint compares key, size, scale and subpixel position with the last raster, calls back
 * only on a difference, then places the image at whole device pixels. Masks are rebuilt only when
 * build is called. Layers and masks draw their versions from one shared counter.
 */
#include "src/visuals/raster_layer.hpp"

#include <cairo.h>

#include <bit>
#include <cmath>
#include <utility>

namespace tolvar {

namespace {

// Larger rasters are not kept: the layer draws straight onto the renderer instead.
constexpr float kMaxSidePx = 8192.0f;

// One number per raster ever drawn: what the renderer's recording compares instead of pixels.
uint64_t next_version() {
  static uint64_t n = 0;
  return ++n;
}

}  // namespace

// Compares bit patterns, not numbers: 0.0 and -0.0 count as different, while a NaN matches the
// same NaN and so does not force a redraw on each frame.
void LayerKey::add(float v) { words_.push_back(std::bit_cast<uint32_t>(v)); }

void LayerKey::add(const ui::Rect& r) {
  add(r.x);
  add(r.y);
  add(r.width);
  add(r.height);
}

DevicePlace device_place(ui::Renderer& renderer, ui::Point logical) {
  double x = logical.x, y = logical.y;
  cairo_user_to_device(renderer.cairo(), &x, &y);
  // Floor rather than truncation keeps the fraction in 0..1 left of the origin too: -0.25 gives
  // pixel -1 and fraction 0.75.
  const double ix = std::floor(x), iy = std::floor(y);
  return {static_cast<int>(ix), static_cast<int>(iy), static_cast<float>(x - ix), static_cast<float>(y - iy)};
}

RasterLayer::~RasterLayer() { clear(); }

void RasterLayer::clear() {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  size_ = {-1.0f, -1.0f};
}

bool RasterLayer::paint(ui::Renderer& renderer, const ui::Rect& extent, const LayerKey& key,
                        const std::function<void(ui::Renderer&)>& draw) {
  const float scale = renderer.scale_factor();
  const float wpx = extent.width * scale;
  const float hpx = extent.height * scale;
  // The negated comparisons also catch a NaN size, which would pass a plain <= 0 test.
  if (!std::isfinite(extent.x) || !std::isfinite(extent.y) || !(wpx > 0.0f) || !(hpx > 0.0f) || wpx > kMaxSidePx ||
      hpx > kMaxSidePx) {
    clear();
    draw(renderer);
    return true;
  }
  const DevicePlace place = device_place(renderer, extent.position());
  bool redrawn = false;
  if (!surface_ || key != key_ || extent.size() != size_ || scale != scale_ || place.fx != fx_ || place.fy != fy_) {
    clear();
    // The fraction can push the picture into one more pixel: 10 wide starting at 0.5 needs 11.
    const int w = static_cast<int>(std::ceil(wpx + place.fx));
    const int h = static_cast<int>(std::ceil(hpx + place.fy));
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface_);
    cairo_translate(cr, place.fx, place.fy);
    {
      // The inner scope ends the renderer's life before the context it draws with is destroyed.
      ui::Renderer layer(cr, scale);
      layer.set_antialiasing(renderer.antialiasing());
      layer.set_kept_rasters(false);  // this raster is the cache
      cairo_translate(cr, -extent.x, -extent.y);
      draw(layer);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    key_ = key;
    size_ = extent.size();
    scale_ = scale;
    fx_ = place.fx;
    fy_ = place.fy;
    version_ = next_version();
    ++redraws_;
    redrawn = true;
  }
  origin_ = place;
  renderer.draw_image(surface_, place.x, place.y, version_);
  return redrawn;
}

CoverageMask::CoverageMask(CoverageMask&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), version_(other.version_) {}

CoverageMask& CoverageMask::operator=(CoverageMask&& other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
    version_ = other.version_;
  }
  return *this;
}

CoverageMask::~CoverageMask() {
  if (surface_) cairo_surface_destroy(surface_);
}

void CoverageMask::build(int width, int height, float scale, ui::Point origin, float fx, float fy,
                         const std::function<void(ui::Renderer&)>& draw) {
  // Released before the size check, so a refused size leaves the mask empty instead of holding the
  // previous shape.
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (width <= 0 || height <= 0 || width > kMaxSidePx || height > kMaxSidePx) return;
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cr = cairo_create(surface_);
  cairo_translate(cr, fx, fy);
  {
    ui::Renderer mask(cr, scale);
    mask.set_kept_rasters(false);  // this mask is the cache
    cairo_translate(cr, -origin.x, -origin.y);
    draw(mask);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  version_ = next_version();
}

void CoverageMask::paint(ui::Renderer& renderer, int x, int y, ui::Color colour) const {
  renderer.mask_image(surface_, x, y, colour, version_);
}

}  // namespace tolvar
