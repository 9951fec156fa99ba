#pragma once
// Two small displays of the Main page.
//
// The ring graph: for the first 3 s of a note, the level in dB (0 at the top, -48 at the bottom)
// of every sounding mode as it rises and fades, with the key-up marker at 1.5 s when release
// damping is in use.
//
//   ring_plot_area     the plot inside a widget's bounds
//   ring_curve         one mode's curve, ending at its first step below -48 dB
//   ring_time_label_x  where "0 s" .. "3 s" start
//   RingGraph          the display widget (no input; keeps its drawing as a raster)
//
// The excitation preview: the first milliseconds of what the chosen exciter puts into the
// resonator, drawn as a trace over faint bars.
//
//   excite_preview     the signal, at the display rate of 48000 Hz, trimmed after it dies out
//   excite_trace       where the trace and its bars go inside a widget's bounds
//   ExciteGraph        the display widget (no input; keeps its drawing as a raster)
#include <cstdint>
#include <vector>

#include "src/visuals/oscilloscope.hpp"
#include "src/visuals/visual_data.hpp"
#include "ui/geometry.hpp"

namespace tolvar {

// Left, top, width and height of the plot: the bounds inset by 8 on three sides and by 14 at the
// bottom for the time labels.
ui::Rect ring_plot_area(const ui::Rect& bounds);

// The curve of one mode at amplitude `relative` (its amplitude over the loudest), one point every
// 2 pixels of the plot width. After the key is released at 1.5 s the level falls faster by
// `release_rate` per second (0 or less: no release).
std::vector<ui::Point> ring_curve(const RingPoint& point, float relative, float release_rate, const ui::Rect& plot);

// x where the label of second k (0..3) starts: kept 19 pixels inside the right edge at most.
float ring_time_label_x(const ui::Rect& bounds, int k);

class RingGraph final : public LayeredDisplay {
 public:
  RingGraph() : LayeredDisplay(ui::Length::fill(), ui::Length::fill()) {}
  std::vector<RingPoint> points;
  float release_rate = 0.0f;  // per second after key-up; 0 or less: no marker, no release
  bool decay_highlighted = false;

 private:
  void add_key(LayerKey& key) const override;
  void draw_display(ui::Renderer& renderer, const ui::Rect& bounds) const override;
  ui::Rect extent(const ui::Rect& bounds) const override;
};

// What the Main page shows: the ring data for the display pitch, the release rate of "release_damp"
// and the decay highlight for display code 7.
RingGraph main_page_ring_graph(const TolvarParams& params, float pitch, HighlightCode code);

void ring_graph_draw(ui::Renderer& renderer, const RingGraph& graph, const ui::Rect& bounds);

class TolvarParams;

inline constexpr float kDisplayRate = 48000.0f;
// A preview is never trimmed below this many samples (2 ms).
inline constexpr std::size_t kMinPreviewSamples = 96;

// The contact exciters (Mallet, Pluck, Bow, Scrape, Reed) as they drive a small bank at middle C,
// scaled to a peak of 1; the generators (Impulse, Noise, Air) as they are, so the level shows as
// size. A signal that dies out is cut a little after its last sample above 1 % of its peak.
std::vector<float> excite_preview(const TolvarParams& params, float milliseconds);

// Cuts `samples` after the last one above 1 % of the peak, plus a quarter of that length and 8,
// keeping at least 96 samples; an all-zero signal is kept whole.
void trim_preview_tail(std::vector<float>& samples);

struct ExciteTrace {
  float centre = 0.0f;           // y of the centre line
  std::vector<ui::Point> points; // one per pixel column and one at the right end
  std::vector<ui::Rect> bars;    // faint bars from the centre to the trace
};

// The trace of `samples` in a plot of the bounds inset by 8, scaled to max(peak floor, peak).
// Fewer than 2 samples give no points and no bars.
ExciteTrace excite_trace(const std::vector<float>& samples, float peak_floor, const ui::Rect& bounds);

class ExciteGraph final : public LayeredDisplay {
 public:
  ExciteGraph() : LayeredDisplay(ui::Length::fill(), ui::Length::fixed(36)) {}
  std::vector<float> samples;
  uint32_t grid_divisions = 1;
  ui::Color colour{1.0f, 0.5412f, 0.2392f, 1.0f};
  float peak_floor = 0.25f;

 private:
  void add_key(LayerKey& key) const override;
  void draw_display(ui::Renderer& renderer, const ui::Rect& bounds) const override;
};

// What the Main page shows: the preview of 20 ms in a fill-wide, 36-high graph in the accent.
ExciteGraph main_page_excite_graph(const TolvarParams& params);

void excite_graph_draw(ui::Renderer& renderer, const ExciteGraph& graph, const ui::Rect& bounds);

}  // namespace tolvar
