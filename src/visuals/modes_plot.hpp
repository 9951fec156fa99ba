#pragma once
// The modes plot: every mode of the current shape as a dot placed by its frequency ratio
// (horizontal, octaves above the played pitch) and its ring time (vertical, logarithmic from
// 0.05 s at the bottom to 30 s at the top), sized by its level and lit by its live level; with
// the ghost of what the adjusted control changes, the crash links, the body filter's response
// and a caption.
//
//   ModesPlotAxes   the plot area inside a widget's bounds and the two axis mappings
//   ModesPlot       the display widget (no input) over a ModesPlotData record
//   modes_plot_draw          everything drawn in order, straight onto the renderer
//   modes_plot_draw_cached   the same from rasters kept between frames (the widget's draw): only
//                            the halos, the dots' brightness and the caption follow each frame's
//                            live levels; the rest is redrawn when the record changes. The ghost
//                            rings and the rings of the silent modes lie beneath every dot there.
// In both the axis labels come after the modes, each on a halo of the well's colour, so a mode on
// the plot's left or bottom edge never hides them; the cached drawing keeps them as a raster per
// margin.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "src/visuals/oscilloscope.hpp"
#include "src/visuals/raster_layer.hpp"
#include "src/visuals/visual_data.hpp"
#include "ui/geometry.hpp"
#include "ui/widget.hpp"

namespace tolvar {

// y of the ring-time grid lines ".1 s", "1 s" and "10 s" as fractions of the plot height.
inline constexpr std::array<float, 3> kRingTimeGrid = {0.8916438f, 0.5316921f, 0.1717405f};

struct ModesPlotAxes {
  ui::Rect plot;           // margins 34 left, 12 right, 12 top, 18 bottom; at least 1 × 1
  float top_ratio = 9.2f;  // the ratio at the right edge

  ModesPlotAxes(const ui::Rect& bounds, float top_ratio);
  // A ratio of 1 (the played pitch) or less sits on the left edge.
  float x(float ratio) const;
  // Ring times are clamped to 0.05 .. 30 s.
  float y(float seconds) const;
};

// What a modes plot keeps between frames (its per-widget state).
struct ModesPlotCache {
  struct Dot {
    CoverageMask mask;
    int dx = 0, dy = 0;  // device pixels from the layer's corner
  };
  static constexpr std::size_t kMaxHalos = 512;
  RasterLayer layer;
  RasterLayer octave_labels, ring_time_labels;  // over the modes, in the margins
  std::vector<Dot> dots;                      // by mode index; empty masks for modes without a dot
  std::map<uint64_t, CoverageMask> halos;     // by radius and half-pixel phase
};

class ModesPlot final : public DisplayWidget {
 public:
  explicit ModesPlot(ModesPlotData d = {}) : DisplayWidget(ui::Length::fill(), ui::Length::fill()), data(std::move(d)) {}
  ModesPlotData data;

  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override;
  std::unique_ptr<ui::StateBase> state() const override;
};

void modes_plot_draw(ui::Renderer& renderer, const ModesPlotData& data, const ui::Rect& bounds);
// The cache is the widget's state; it is only ever read and written on the editor's thread.
void modes_plot_draw_cached(ui::Renderer& renderer, const ModesPlotData& data, const ui::Rect& bounds,
                            ModesPlotCache& cache);

}  // namespace tolvar
