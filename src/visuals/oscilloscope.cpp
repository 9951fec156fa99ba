/*
 * Provides the drawing helpers the displays share, the base behaviour of layered displays, and the
 * oscilloscope itself. A layered display paints through a raster in its widget state, guarded by a
 * key of its size and whatever the subclass adds. The scope has no such raster: each draw takes a
 * snapshot, reduces it to one bar per column and fills the bars over a centre line.
 */
#include "src/visuals/oscilloscope.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/display_common.hpp"

namespace tolvar {

// Takes over the caller's points; an empty list draws nothing.
void stroke_points(ui::Renderer& renderer, std::vector<ui::Point>&& points, float width, ui::Color colour) {
  if (points.empty()) return;
  ostrel::stroke_polyline(renderer, std::move(points), width, colour);
}

// Spreads values along x by their place in a run of count: with first 10, count 100, span 200 and
// x0 8, the first value lies at 28. Values are clamped to 0..1 and rise from bottom, and count
// must not be 0.
void stroke_values(ui::Renderer& renderer, const std::vector<float>& values, float first, float x0, float count,
                   float span, float bottom, float height, float width, ui::Color colour) {
  std::vector<ui::Point> points;
  points.reserve(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    points.push_back({x0 + (first + static_cast<float>(k)) / count * span,
                      bottom - std::clamp(values[k], 0.0f, 1.0f) * height});
  }
  stroke_points(renderer, std::move(points), width, colour);
}

void display_text(ui::Renderer& renderer, std::string_view text, bool medium, float x, float y, ui::HAlign align,
                  ui::Color colour) {
  // Built on the first call and kept, so later calls do not create the fonts again.
  static const ui::Font kRegular = ui::Font::with_family("Geist Mono");
  static const ui::Font kMedium = ui::Font::with_family("Geist Mono", ui::Weight::Medium);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  ostrel::draw_text(renderer, text, medium ? kMedium : kRegular, 9.0f, x, y, align, colour,
                    ui::Rect(0.0f, 0.0f, kInf, kInf));
}

// The extra unit takes in the well's highlight line just below the bounds.
ui::Rect display_extent(const ui::Rect& bounds) {
  return {bounds.x, bounds.y, bounds.width, bounds.height + 1.0f};
}

// The zero size says that a display has no natural size of its own to offer.
ui::LayoutNode DisplayWidget::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width, height, ui::Size{0.0f, 0.0f}));
}

ui::Tag LayeredDisplay::tag() const { return ui::Tag::of<LayeredDisplay>(); }

std::unique_ptr<ui::StateBase> LayeredDisplay::state() const { return ui::make_state<DrawCache<RasterLayer>>(); }

void LayeredDisplay::draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle&, ui::Layout layout,
                          ui::Cursor, const ui::Rect&) const {
  const ui::Rect bounds = layout.bounds();
  LayerKey key;
  key.add(bounds.width);
  key.add(bounds.height);
  // A subclass must add everything its draw_display reads, or a change would leave the old raster
  // showing.
  add_key(key);
  tree.state_as<DrawCache<RasterLayer>>().value.paint(renderer, extent(bounds), key,
                                                      [&](ui::Renderer& r) { draw_display(r, bounds); });
}

// Must agree with the centre in scope_columns, or the trace would sit off its line.
float scope_centre(const ui::Rect& bounds) { return bounds.y + 8.0f + 0.5f * std::fmax(bounds.height - 16.0f, 1.0f); }

std::vector<ui::Rect> scope_columns(const ScopeSnapshot& samples, const ui::Rect& bounds) {
  constexpr std::size_t kCount = dravik::OscBuffer::kWindow;
  const float inner_width = std::fmax(bounds.width - 16.0f, 1.0f);
  const float inner_height = std::fmax(bounds.height - 16.0f, 1.0f);
  const float centre = bounds.y + 8.0f + 0.5f * inner_height;
  const std::size_t columns = static_cast<std::size_t>(inner_width);
  const float amplitude = 0.45f * inner_height;

  std::vector<ui::Rect> bars;
  bars.reserve(columns);
  float previous_top = 0.0f;
  float previous_bottom = 0.0f;
  for (std::size_t i = 0; i < columns; ++i) {
    // Neighbouring columns share a boundary, so no sample is lost or counted twice: 100 samples
    // over 40 columns give 0..1, then 2..4.
    const std::size_t start = i * kCount / columns;
    const std::size_t end = std::min((i + 1) * kCount / columns, kCount);
    float top = centre;
    float bottom = centre;
    if (start < end) {
      // Starts at the opposite ends of the clamped range so that the first sample replaces both.
      float lo = 1.0f;
      float hi = -1.0f;
      for (std::size_t k = start; k < end; ++k) {
        const float x = std::clamp(samples[k], -1.0f, 1.0f);
        lo = std::fmin(lo, x);
        hi = std::fmax(hi, x);
      }
      top = centre - hi * amplitude;
      bottom = centre - lo * amplitude;
    }
    if (i == 0) {
      previous_top = top;
      previous_bottom = bottom;
    }
    // Stretches the bar to meet its neighbour, keeping steep traces unbroken: after 40..45, a
    // column of 60..70 becomes 45..70.
    const float y0 = std::fmin(top, previous_bottom);
    const float y1 = std::fmax(bottom, previous_top);
    // The minimum height keeps a flat signal visible.
    bars.push_back({bounds.x + 8.0f + static_cast<float>(i), y0, 1.0f, std::fmax(y1 - y0, 1.5f)});
    // Stores the column's own range, not the stretched one, so stretching does not pile up.
    previous_top = top;
    previous_bottom = bottom;
  }
  return bars;
}

void Scope::draw(const ui::Tree&, ui::Renderer& renderer, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                 const ui::Rect&) const {
  scope_draw(renderer, *this, layout.bounds());
}

void scope_draw(ui::Renderer& renderer, const Scope& scope, const ui::Rect& bounds) {
  ostrel::draw_display_well(renderer, bounds);
  const float centre = scope_centre(bounds);
  ostrel::fill_rect(renderer, ui::Rect(bounds.x + 8.0f, centre - 0.5f, std::fmax(bounds.width - 16.0f, 1.0f), 1.0f),
                    ostrel::DISPLAY_GRID);
  // Without a buffer the samples stay zero and the trace is a flat line.
  ScopeSnapshot samples{};
  if (scope.buffer) samples = scope.buffer->snapshot();
  ostrel::fill_rects(renderer, scope_columns(samples, bounds), scope.colour);
}

}  // namespace tolvar
