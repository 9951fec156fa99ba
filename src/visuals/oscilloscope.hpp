#pragma once
// The header's oscilloscope, and the path and text helpers that the resonator graphs share.
//
//   scope_columns   the oscilloscope's bars inside a widget's bounds: one per pixel column from the
//                   column's lowest to its highest sample, joined to the previous column so that
//                   steep edges stay continuous
//   Scope           the display widget (no state, no input); reads a fresh snapshot per draw
//   stroke_points   one open path through a list of points
//   stroke_values   one open path through values spread across a width, 0 at the bottom, 1 at the top
//   display_text    a single line of "Geist Mono" 9 centred vertically on its anchor
//   display_extent  what a display covers: its bounds and one pixel below
//   DisplayWidget   what every display shares: its lengths and the leaf layout
//   LayeredDisplay  a display drawn once into a raster and painted from it until its data changes
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "dravik/src/osc_buffer.hpp"
#include "src/visuals/raster_layer.hpp"
#include "ui/geometry.hpp"
#include "ui/layout.hpp"
#include "ui/renderer.hpp"
#include "ui/widget.hpp"

namespace tolvar {

// Takes the points over; an empty list draws nothing.
void stroke_points(ui::Renderer& renderer, std::vector<ui::Point>&& points, float width, ui::Color colour);

// Value k (clamped to 0..1) at (x0 + (first + k) / count × span, bottom − v × height). With
// first 0 and count = values − 1 the values span exactly the width.
void stroke_values(ui::Renderer& renderer, const std::vector<float>& values, float first, float x0, float count,
                   float span, float bottom, float height, float width, ui::Color colour);

void display_text(ui::Renderer& renderer, std::string_view text, bool medium, float x, float y, ui::HAlign align,
                  ui::Color colour);

// The rectangle a display draws on: its bounds and the well's highlight line one pixel below.
ui::Rect display_extent(const ui::Rect& bounds);

// A display without input or children, laid out as a leaf: its lengths resolved against the
// limits, with no intrinsic size.
class DisplayWidget : public ui::WidgetCore {
 public:
  DisplayWidget(ui::Length w, ui::Length h) : width(w), height(h) {}
  ui::Length width;
  ui::Length height;

  ui::Lengths size() const override { return {width, height}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
};

// A display whose picture depends only on its data and size: it is kept as a raster in the
// widget's state and drawn again only when the key of its data changes.
class LayeredDisplay : public DisplayWidget {
 public:
  using DisplayWidget::DisplayWidget;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const final;
  ui::Tag tag() const final;
  std::unique_ptr<ui::StateBase> state() const final;

 protected:
  // Everything the picture is drawn from, besides the bounds' size.
  virtual void add_key(LayerKey& key) const = 0;
  // The picture, straight onto the renderer.
  virtual void draw_display(ui::Renderer& renderer, const ui::Rect& bounds) const = 0;
  // What the picture covers; the bounds and one pixel below unless something reaches further.
  virtual ui::Rect extent(const ui::Rect& bounds) const { return display_extent(bounds); }
};

using ScopeSnapshot = std::array<float, dravik::OscBuffer::kWindow>;

// One bar per whole pixel of the inner width (the bounds less 8 on each side, at least 1): a
// full-scale sample reaches 45 % of the inner height from the centre, samples beyond ±1 count as
// ±1, and no bar is thinner than 1.5 pixels.
std::vector<ui::Rect> scope_columns(const ScopeSnapshot& samples, const ui::Rect& bounds);

// y of the centre line.
float scope_centre(const ui::Rect& bounds);

class Scope final : public DisplayWidget {
 public:
  Scope() : DisplayWidget(ui::Length::fixed(112), ui::Length::fixed(32)) {}
  std::shared_ptr<dravik::OscBuffer> buffer;
  ui::Color colour{1.0f, 0.5412f, 0.2392f, 1.0f};

  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
};

void scope_draw(ui::Renderer& renderer, const Scope& scope, const ui::Rect& bounds);

}  // namespace tolvar
