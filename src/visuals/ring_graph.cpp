/*
 * Computes and draws two displays: mode levels over three seconds, and a short trace of the
 * excitation signal. For each, a main_page function turns the parameters into a graph object
 * holding plain data, and the draw function turns that data into geometry within the bounds it is
 * given. Both graphs are layered displays, so add_key has to cover each field the drawing reads; a
 * field left out would leave a stale raster on screen. The geometry helpers take no renderer and
 * keep no state.
 */
#include "src/visuals/ring_graph.hpp"

#include <algorithm>
#include <cmath>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "src/engine/exciter.hpp"
#include "src/engine/previews.hpp"
#include "src/params/params.hpp"
#include "src/visuals/oscilloscope.hpp"

namespace tolvar {

namespace {

constexpr float kSpanSeconds = 3.0f;
constexpr float kKeyUpSeconds = 1.5f;
constexpr float kFloorDb = -48.0f;

}  // namespace

// Bounds of 200 by 100 give a plot of 184 by 78. The minimum of 1 keeps the plot from turning
// inside out when the bounds are smaller than the margins.
ui::Rect ring_plot_area(const ui::Rect& bounds) {
  return {bounds.x + 8.0f, bounds.y + 8.0f, std::fmax(bounds.width - 16.0f, 1.0f),
          std::fmax(bounds.height - 22.0f, 1.0f)};
}

float ring_time_label_x(const ui::Rect& bounds, int k) {
  const ui::Rect plot = ring_plot_area(bounds);
  // With bounds at x 0 and 200 wide, second 3 falls at 192 but is held at 178, so its label starts
  // at 181; seconds 0 to 2 stay below the limit.
  return std::fmin(plot.x + plot.width * static_cast<float>(k) / 3.0f, bounds.x + bounds.width - 22.0f) + 3.0f;
}

std::vector<ui::Point> ring_curve(const RingPoint& point, float relative, float release_rate, const ui::Rect& plot) {
  // A plot 184 wide gives 92 steps. At least 2 steps remain on a tiny plot, so the division by
  // steps below is defined.
  const uint32_t steps = static_cast<uint32_t>(std::fmax(plot.width * 0.5f, 2.0f));
  const float d1 = std::fmax(point.decay, 1e-4f);
  const bool released = release_rate > 0.0f;
  // Rates add, not times: a decay of 2 s with a release rate of 0.5 per second gives 1 / (0.5 +
  // 0.5) = 1 s. The decay is the time to fall 60 dB, hence the factor 3 in the powers of ten.
  const float d2 = released ? std::fmax(1.0f / (1.0f / d1 + release_rate), 1e-4f) : d1;
  // Level reached at key-up, from which the released part continues so that the curve has no jump
  // there. A decay of 3 s gives 10^-1.5, or -30 dB.
  const float held_part = std::pow(10.0f, -kKeyUpSeconds * 3.0f / d1);

  std::vector<ui::Point> out;
  out.reserve(steps + 1);
  bool previous_above = false;
  for (uint32_t j = 0; j <= steps; ++j) {
    const float t = kSpanSeconds * static_cast<float>(j) / static_cast<float>(steps);
    // An attack of 0 starts at full level and avoids dividing by zero.
    const float onset = point.attack > 0.0f ? std::pow(1.0f - std::exp(-t / point.attack), point.curve) : 1.0f;
    const float fade = released && t > kKeyUpSeconds ? held_part * std::pow(10.0f, -3.0f * (t - kKeyUpSeconds) / d2)
                                                     : std::pow(10.0f, -3.0f * t / d1);
    // The lower bound of 1e-6 keeps the logarithm finite at silence; it equals -120 dB, well under
    // the floor.
    const float db = 20.0f * std::log10(std::fmax(onset * fade * relative, 1e-6f));
    // Dividing by the negative floor turns level into depth: -24 dB lands halfway down, and
    // anything above 0 dB is held at the top edge.
    out.push_back({plot.x + plot.width * t / kSpanSeconds, plot.y + plot.height * std::clamp(db / kFloorDb, 0.0f, 1.0f)});
    const bool above = db >= kFloorDb;
    // Stops only after the curve has been above the floor, so a slow attack that starts below it
    // is still followed upwards. The point is stored before this test, which lets the line reach
    // the bottom edge.
    if (!above && j > 0 && previous_above) break;
    previous_above = above;
  }
  return out;
}

RingGraph main_page_ring_graph(const TolvarParams& params, float pitch, HighlightCode code) {
  RingGraph graph;
  graph.points = ring_graph_data(params, pitch);
  graph.release_rate = params.release_damp.value() / 0.05f;
  graph.decay_highlighted = code == highlight::kDecay;
  return graph;
}

// The number of points needs no entry of its own: the key holds four words per point plus two, so
// its length already tells different counts apart.
void RingGraph::add_key(LayerKey& key) const {
  for (const RingPoint& p : points) {
    key.add(p.amplitude);
    key.add(p.attack);
    key.add(p.curve);
    key.add(p.decay);
  }
  key.add(release_rate);
  key.add(decay_highlighted);
}

void RingGraph::draw_display(ui::Renderer& renderer, const ui::Rect& bounds) const {
  ring_graph_draw(renderer, *this, bounds);
}

// The "key up" label may run past the right edge of a narrow graph.
ui::Rect RingGraph::extent(const ui::Rect& bounds) const {
  ui::Rect out = display_extent(bounds);
  if (release_rate > 0.0f) {
    const ui::Rect plot = ring_plot_area(bounds);
    // Follows the label position used in ring_graph_draw: the marker at half the plot width (1.5
    // of 3 s) plus 4. The two must change together, or the raster may cut the label off.
    const float label_end = plot.x + plot.width * 0.5f + 4.0f + ostrel::text_width_estimate("key up", 9.0f) + 2.0f;
    out.width = std::fmax(out.width, std::ceil(label_end - out.x));
  }
  return out;
}

void ring_graph_draw(ui::Renderer& renderer, const RingGraph& graph, const ui::Rect& bounds) {
  ostrel::draw_display_well(renderer, bounds);
  const ui::Rect plot = ring_plot_area(bounds);
  ostrel::fill_vline(renderer, plot.x + plot.width / 3.0f, plot.y, plot.height, ostrel::DISPLAY_GRID);
  ostrel::fill_vline(renderer, plot.x + 2.0f * plot.width / 3.0f, plot.y, plot.height, ostrel::DISPLAY_GRID);
  static const std::array<const char*, 4> kLabels = {"0 s", "1 s", "2 s", "3 s"};
  for (int k = 0; k < 4; ++k) {
    display_text(renderer, kLabels[static_cast<std::size_t>(k)], false, ring_time_label_x(bounds, k),
                 bounds.y + bounds.height - 7.0f, ui::HAlign::Left, ostrel::DISPLAY_LABEL);
  }

  if (graph.release_rate > 0.0f) {
    const ui::Color colour = ostrel::TEXT.with_alpha(graph.decay_highlighted ? 0.5f : 0.25f);
    const float x = plot.x + plot.width * (kKeyUpSeconds / kSpanSeconds);
    // Dashes of 3 with gaps of 3.
    for (float y = plot.y; y < plot.y + plot.height; y += 6.0f) ostrel::fill_vline(renderer, x, y, 3.0f, colour);
    display_text(renderer, "key up", false, x + 4.0f, plot.y + 6.0f, ui::HAlign::Left, ostrel::DISPLAY_LABEL);
  }

  if (graph.points.empty()) return;
  // Starting above zero keeps the division below defined when all amplitudes are 0.
  float peak = 1e-6f;
  for (const RingPoint& p : graph.points) peak = std::fmax(peak, p.amplitude);
  for (std::size_t i = 0; i < graph.points.size(); ++i) {
    // The loudest mode gets 1 and full opacity; one at half its amplitude gets an alpha of 0.625
    // and also starts 6 dB lower.
    const float relative = graph.points[i].amplitude / peak;
    stroke_points(renderer, ring_curve(graph.points[i], relative, graph.release_rate, plot), i == 0 ? 1.75f : 1.0f,
                  ostrel::ACCENT.with_alpha(0.25f + 0.75f * relative));
  }
}

namespace {

// The generators' preview state starts from this seed, so the same settings draw the same noise.
constexpr uint32_t kPreviewSeed = 0x5eedcafeu;
constexpr float kPreviewVelocity = 0.8f;

float peak_of(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float x : samples) peak = std::fmax(peak, std::fabs(x));
  return peak;
}

}  // namespace

void trim_preview_tail(std::vector<float>& samples) {
  const float threshold = 0.01f * peak_of(samples);
  // The size serves as the "not found" mark, since no valid index can equal it.
  std::size_t last = samples.size();
  for (std::size_t i = samples.size(); i-- > 0;) {
    if (std::fabs(samples[i]) > threshold) {
      last = i;
      break;
    }
  }
  if (last == samples.size()) return;  // nothing above the threshold: an all-zero signal
  // A last loud sample at 400 keeps 400 + 100 + 8 = 508; one at 40 would keep 58 and is raised to
  // 96. The outer minimum stops resize from lengthening a short signal with zeros.
  const std::size_t length = std::min(std::max(last + last / 4 + 8, kMinPreviewSamples), samples.size());
  samples.resize(length);
}

// A negative duration counts as 0 samples. Trimming runs last for both kinds of exciter, after any
// scaling; as its threshold is relative to the peak, scaling does not move the cut.
std::vector<float> excite_preview(const TolvarParams& params, float milliseconds) {
  // Whole samples at 48 per millisecond, rounded so that 20 ms is exactly 960.
  const std::size_t count = static_cast<std::size_t>(std::lround(std::fmax(milliseconds, 0.0f) * 48.0f));
  const int32_t index = params.exciter.index();
  const ExciterKind kind = exciter_kind_from_index(index);

  std::vector<float> samples;
  if (is_contact_exciter(kind)) {
    samples = render_ring_preview(params, count, kDisplayRate);
    const float peak = peak_of(samples);
    // A silent signal stays as it is instead of being divided by zero.
    if (peak > 0.0f) {
      for (float& x : samples) x /= peak;
    }
  } else {
    const float hardness = params.hardness.value();
    const float colour = params.colour.value();
    const float level = params.level.value();
    ExciterState state;
    state.noise_seed = kPreviewSeed;
    exciter_setup(state, kind, hardness, kPreviewVelocity, params.vel_hardness.value(), kDisplayRate);
    samples.resize(count);
    for (float& x : samples) x = preview_excitation_sample(state, kind, hardness, colour, level);
  }
  trim_preview_tail(samples);
  return samples;
}

ExciteTrace excite_trace(const std::vector<float>& samples, float peak_floor, const ui::Rect& bounds) {
  ExciteTrace trace;
  const float left = bounds.x + 8.0f;
  const float width = std::fmax(bounds.width - 16.0f, 1.0f);
  const float height = std::fmax(bounds.height - 16.0f, 1.0f);
  trace.centre = bounds.y + 8.0f + 0.5f * height;
  const std::size_t n = samples.size();
  if (n < 2) return trace;

  // The floor keeps quiet signals looking quiet: with a floor of 0.25, a peak of 0.1 reaches 40 %
  // of the half height, while a peak of 0.5 fills it.
  const float scale = 0.5f * height / std::fmax(peak_floor, peak_of(samples));
  const std::size_t columns = static_cast<std::size_t>(width);
  trace.points.reserve(columns + 1);
  trace.bars.reserve(columns);
  for (std::size_t j = 0; j <= columns; ++j) {
    // Spreads the whole signal across the columns, so the first point reads sample 0 and the last
    // reads sample n - 1.
    const float f = static_cast<float>(j) / static_cast<float>(columns) * static_cast<float>(n - 1);
    // Held at n - 2 so that i + 1 exists at the right end: with 960 samples f is 959, i is 958 and
    // t is 1, which yields the last sample exactly.
    const std::size_t i = std::min(static_cast<std::size_t>(f), n - 2);
    const float t = f - static_cast<float>(i);
    const float v = samples[i] + (samples[i + 1] - samples[i]) * t;
    const float y = trace.centre - scale * v;
    const float x = left + static_cast<float>(j);
    // Bars within half a pixel of the centre are left out, as is one for the extra point at the
    // right end, which has no column of its own.
    if (j < columns && std::fabs(y - trace.centre) > 0.5f) {
      trace.bars.push_back({x, std::fmin(y, trace.centre), 1.0f, std::fabs(y - trace.centre)});
    }
    trace.points.push_back({x, y});
  }
  return trace;
}

void ExciteGraph::add_key(LayerKey& key) const {
  key.add(static_cast<uint32_t>(samples.size()));
  for (float x : samples) key.add(x);
  key.add(grid_divisions);
  key.add(colour.r);
  key.add(colour.g);
  key.add(colour.b);
  key.add(colour.a);
  key.add(peak_floor);
}

void ExciteGraph::draw_display(ui::Renderer& renderer, const ui::Rect& bounds) const {
  excite_graph_draw(renderer, *this, bounds);
}

ExciteGraph main_page_excite_graph(const TolvarParams& params) {
  ExciteGraph graph;
  graph.samples = excite_preview(params, 20.0f);
  return graph;
}

void excite_graph_draw(ui::Renderer& renderer, const ExciteGraph& graph, const ui::Rect& bounds) {
  ostrel::draw_display_well(renderer, bounds);
  const float left = bounds.x + 8.0f;
  const float width = std::fmax(bounds.width - 16.0f, 1.0f);
  const float height = std::fmax(bounds.height - 16.0f, 1.0f);
  // Has to match the centre that excite_trace computes, or the trace would swing about a different
  // line from the one drawn.
  const float centre = bounds.y + 8.0f + 0.5f * height;
  ostrel::fill_hline(renderer, left, centre, width, ostrel::DISPLAY_GRID);
  const float divisions = static_cast<float>(graph.grid_divisions);
  // A division count of 1 or 0 draws no lines, so a zero divisor is never used.
  for (uint32_t i = 1; i < graph.grid_divisions; ++i) {
    ostrel::fill_vline(renderer, left + static_cast<float>(i) * width / divisions, bounds.y + 8.0f, height,
                       ostrel::DISPLAY_GRID_STRONG);
  }
  ExciteTrace trace = excite_trace(graph.samples, graph.peak_floor, bounds);
  if (trace.points.empty()) return;
  const ui::Color bar_colour = graph.colour.with_alpha(0.12f);
  for (const ui::Rect& bar : trace.bars) ostrel::fill_rect(renderer, bar, bar_colour);
  // The points are handed over rather than copied; the trace is local and its bars are already
  // drawn.
  stroke_points(renderer, std::move(trace.points), 1.75f, graph.colour);
}

}  // namespace tolvar
