#pragma once
// Rasters the resonator displays keep between frames, in their per-widget state. The displays are
// drawn on every frame tick while a note sounds, but most of what they draw only changes when a
// parameter does; those parts are drawn once into a raster at the renderer's scale and at the
// same fraction of a device pixel as on screen, so that painting the raster gives the pixels a
// direct drawing would.
//
//   LayerKey       the inputs a raster was drawn from, compared word by word
//   RasterLayer    a colour raster over a logical rectangle, redrawn when its key changes
//   CoverageMask   an 8-bit coverage raster (one filled shape), painted in any colour
//   DrawCache      per-widget state that a widget's (const) draw may update
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/geometry.hpp"
#include "ui/renderer.hpp"

namespace tolvar {

class LayerKey {
 public:
  void add(float v);
  void add(uint32_t v) { words_.push_back(v); }
  void add(bool v) { words_.push_back(v ? 1u : 0u); }
  void add(const ui::Rect& r);
  void clear() { words_.clear(); }
  friend bool operator==(const LayerKey&, const LayerKey&) = default;

 private:
  std::vector<uint32_t> words_;
};

// Where a logical point falls on the device: the whole device pixel at or left of / above it
// and the fraction beyond.
struct DevicePlace {
  int x = 0, y = 0;
  float fx = 0.0f, fy = 0.0f;
};
DevicePlace device_place(ui::Renderer& renderer, ui::Point logical);

class RasterLayer {
 public:
  RasterLayer() = default;
  RasterLayer(const RasterLayer&) = delete;
  RasterLayer& operator=(const RasterLayer&) = delete;
  ~RasterLayer();

  // Paints the raster of `extent` (logical) with its top-left corner where `extent` falls now;
  // first redraws it through `draw` when the key, the extent's size, the scale or the fraction
  // of a device pixel changed. `draw` gets a renderer that maps logical coordinates as the real
  // one does, less whole device pixels. Returns whether it redrew.
  bool paint(ui::Renderer& renderer, const ui::Rect& extent, const LayerKey& key,
             const std::function<void(ui::Renderer&)>& draw);
  // Device pixel of the raster's top-left corner at the last paint (for masks placed with it).
  DevicePlace origin() const { return origin_; }
  uint64_t redraw_count() const { return redraws_; }
  void clear();

 private:
  cairo_surface_t* surface_ = nullptr;
  LayerKey key_;
  ui::Size size_{-1.0f, -1.0f};
  float scale_ = 0.0f;
  float fx_ = -1.0f, fy_ = -1.0f;
  DevicePlace origin_;
  uint64_t version_ = 0;  // of the raster's content, for the renderer's recording
  uint64_t redraws_ = 0;
};

class CoverageMask {
 public:
  CoverageMask() = default;
  CoverageMask(CoverageMask&& other) noexcept;
  CoverageMask& operator=(CoverageMask&& other) noexcept;
  CoverageMask(const CoverageMask&) = delete;
  CoverageMask& operator=(const CoverageMask&) = delete;
  ~CoverageMask();

  // Draws the shape (any opaque colour) through `draw`, on a renderer of `scale` whose logical
  // point `origin` lands `fx`, `fy` into the mask's first device pixel; the mask spans `size`
  // device pixels.
  void build(int width, int height, float scale, ui::Point origin, float fx, float fy,
             const std::function<void(ui::Renderer&)>& draw);
  // Fills the colour through the mask, its first pixel at device pixel (x, y).
  void paint(ui::Renderer& renderer, int x, int y, ui::Color colour) const;
  bool empty() const { return surface_ == nullptr; }

 private:
  cairo_surface_t* surface_ = nullptr;
  uint64_t version_ = 0;  // of the mask's content, for the renderer's recording
};

// The toolkit hands a widget's state to its draw as const; what the draw keeps is its own business.
template <class T>
struct DrawCache {
  mutable T value;
};

}  // namespace tolvar
