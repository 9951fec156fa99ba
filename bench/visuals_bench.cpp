// The resonator visuals, rebuilt with the Main page on every frame tick while a note sounds: the
// whole visual data of the page (64 modes, the ghost list, every graph's data and the excitation
// preview), and each display widget drawn at UI scale 1.75.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>

#include "dravik/src/osc_buffer.hpp"
#include "dravik/src/shared_floats.hpp"
#include "src/params/params.hpp"
#include "src/visuals/modes_plot.hpp"
#include "src/visuals/oscilloscope.hpp"
#include "src/visuals/ring_graph.hpp"
#include "src/visuals/strike_pickup.hpp"
#include "src/visuals/visual_data.hpp"
#include "ui/application.hpp"

namespace tolvar {
namespace {

// Exciter parameter indices: Impulse, Mallet, Bow, Reed, Noise.
constexpr int32_t kExciters[] = {0, 1, 3, 5, 7};

std::unique_ptr<TolvarParams> sounding_params(int32_t exciter) {
  auto p = std::make_unique<TolvarParams>();
  p->exciter.set_plain(exciter);
  p->shape.set_plain(7);  // Bell
  p->mode_count.set_plain(64);
  p->stiffness.set_plain(0.3f, 0.0f);
  p->tone.set_plain(0.2f, 0.0f);
  p->pickup_mix.set_plain(0.6f, 0.0f);
  p->attack.set_plain(0.05f, 0.0f);
  p->attack_stagger.set_plain(0.5f, 0.0f);
  p->release_damp.set_plain(0.3f, 0.0f);
  p->body.set_plain(2);
  p->crash.set_plain(0.4f, 0.0f);
  return p;
}

void fill_levels(dravik::SharedFloats& levels) {
  for (std::size_t i = 0; i < 64; ++i) levels.set(i, 0.8f / static_cast<float>(i + 1));
}

// Everything the Main page builds from the resonator per view: the plot's record (with the
// stiffness ghost), the strike and pickup curves, the ring graph and the excitation preview.
void BM_MainPageVisualData(benchmark::State& state) {
  const int32_t exciter = kExciters[state.range(0)];
  auto p = sounding_params(exciter);
  dravik::SharedFloats levels(64);
  fill_levels(levels);
  VisualInputs in;
  in.held[60] = true;
  in.highlight = highlight::kStiffness;
  in.mode_levels = &levels;
  const float pitch = display_pitch(in.held, in.held_pitch);
  for (auto _ : state) {
    ModesPlotData data = resonator_visual_data(*p, in);
    StrikePickupGraph strike = main_page_strike_pickup_graph(*p);
    RingGraph ring = main_page_ring_graph(*p, pitch, display_code(in.highlight, in.hovered_section));
    ExciteGraph excite = main_page_excite_graph(*p);
    benchmark::DoNotOptimize(data.modes.data());
    benchmark::DoNotOptimize(strike.curves.data());
    benchmark::DoNotOptimize(ring.points.data());
    benchmark::DoNotOptimize(excite.samples.data());
  }
  state.SetLabel(p->exciter.variant_name(exciter).data());
}
BENCHMARK(BM_MainPageVisualData)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_ExcitePreview(benchmark::State& state) {
  const int32_t exciter = kExciters[state.range(0)];
  auto p = sounding_params(exciter);
  for (auto _ : state) benchmark::DoNotOptimize(excite_preview(*p, 20.0f).data());
  state.SetLabel(p->exciter.variant_name(exciter).data());
}
BENCHMARK(BM_ExcitePreview)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void bench_settings() {
  ui::Settings s;
  s.fonts = {ui::fonts::geist_regular(), ui::fonts::geist_medium(), ui::fonts::geist_semibold(),
             ui::fonts::geist_mono_regular(), ui::fonts::geist_mono_medium()};
  s.default_font = ui::Font::with_family("Geist");
  ui::apply_settings(s);
}

// Draws into a surface of the logical size at scale 1.75, as the editor does at its largest zoom.
void draw_at_175(benchmark::State& state, ui::Size size, const std::function<void(ui::Renderer&, ui::Rect)>& draw) {
  bench_settings();
  constexpr float kScale = 1.75f;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size.width * kScale) + 4,
                                                  static_cast<int>(size.height * kScale) + 4);
  cairo_t* cr = cairo_create(s);
  {
    ui::Renderer r(cr, kScale);
    // Not on a whole device pixel, as a widget inside the page seldom is.
    const ui::Rect bounds(0.3f, 0.6f, size.width, size.height);
    for (auto _ : state) {
      draw(r, bounds);
      cairo_surface_flush(s);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// A widget as the toolkit draws it on every frame: through its kept state.
struct WidgetDraw {
  explicit WidgetDraw(ui::WidgetCore& w) : widget(w), tree(ui::Tree::of(w)) {}
  void operator()(ui::Renderer& r, ui::Rect bounds) {
    ui::LayoutNode node(bounds.size());
    node.move_to(bounds.position());
    widget.draw(tree, r, ui::DrawStyle{}, ui::Layout(node), ui::Cursor::unavailable(), bounds);
  }
  ui::WidgetCore& widget;
  ui::Tree tree;
};

const char* plot_label(int64_t code) {
  return code == highlight::kStiffness ? "ghost" : code == highlight::kCrash ? "links" : "body curve";
}

ModesPlotData sounding_plot(uint8_t code, dravik::SharedFloats& levels) {
  auto p = sounding_params(1);
  fill_levels(levels);
  VisualInputs in;
  in.held[60] = true;
  in.highlight = code;
  in.mode_levels = &levels;
  return resonator_visual_data(*p, in);
}

// The Main page's modes plot of 64 sounding modes with the ghost of the stiffness, the crash
// links or the body curve, all drawn: what a frame costs when the record changed.
void BM_DrawModesPlotWhole(benchmark::State& state) {
  dravik::SharedFloats levels(64);
  const ModesPlotData data = sounding_plot(static_cast<uint8_t>(state.range(0)), levels);
  draw_at_175(state, {560, 220}, [&](ui::Renderer& r, ui::Rect b) { modes_plot_draw(r, data, b); });
  state.SetLabel(plot_label(state.range(0)));
}
BENCHMARK(BM_DrawModesPlotWhole)
    ->Arg(highlight::kStiffness)
    ->Arg(highlight::kCrash)
    ->Arg(highlight::kBody)
    ->Unit(benchmark::kMicrosecond);

// The same plot on the frame ticks of a sounding note: only the live levels change (all 64 modes
// lit and fading), the widget draws from what it kept.
void BM_DrawModesPlotTick(benchmark::State& state) {
  dravik::SharedFloats levels(64);
  ModesPlot plot(sounding_plot(static_cast<uint8_t>(state.range(0)), levels));
  WidgetDraw draw(plot);
  int tick = 0;
  draw_at_175(state, {560, 220}, [&](ui::Renderer& r, ui::Rect b) {
    ++tick;
    for (std::size_t i = 0; i < plot.data.levels.size(); ++i) {
      plot.data.levels[i] = 0.8f * std::exp(-0.002f * static_cast<float>((tick % 500) * (i + 1)));
    }
    draw(r, b);
  });
  state.SetLabel(plot_label(state.range(0)));
}
BENCHMARK(BM_DrawModesPlotTick)
    ->Arg(highlight::kStiffness)
    ->Arg(highlight::kCrash)
    ->Arg(highlight::kBody)
    ->Unit(benchmark::kMicrosecond);

// The three graphs below the modes: arg 0 draws everything every time, arg 1 draws through the
// widget's kept raster, as on the ticks of a sounding note.
template <class Graph, class Draw>
void draw_graph(benchmark::State& state, Graph& graph, ui::Size size, Draw direct) {
  if (state.range(0) == 0) {
    draw_at_175(state, size, [&](ui::Renderer& r, ui::Rect b) { direct(r, graph, b); });
    state.SetLabel("whole");
  } else {
    WidgetDraw draw(graph);
    draw_at_175(state, size, [&](ui::Renderer& r, ui::Rect b) { draw(r, b); });
    state.SetLabel("tick");
  }
}

void BM_DrawStrikePickupGraph(benchmark::State& state) {
  auto p = sounding_params(1);
  StrikePickupGraph graph = main_page_strike_pickup_graph(*p);
  draw_graph(state, graph, {340, 52}, strike_pickup_graph_draw);
}
BENCHMARK(BM_DrawStrikePickupGraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 64 sounding modes with onsets and the release: one curve each, a point every 2 pixels.
void BM_DrawRingGraph(benchmark::State& state) {
  auto p = sounding_params(1);
  RingGraph graph = main_page_ring_graph(*p, 261.63f, highlight::kDecay);
  draw_graph(state, graph, {560, 300}, ring_graph_draw);
}
BENCHMARK(BM_DrawRingGraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DrawExciteGraph(benchmark::State& state) {
  auto p = sounding_params(1);
  ExciteGraph graph = main_page_excite_graph(*p);
  draw_graph(state, graph, {340, 36}, excite_graph_draw);
}
BENCHMARK(BM_DrawExciteGraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The header's scope over a full-scale sine: a fresh snapshot on every draw.
void BM_DrawScope(benchmark::State& state) {
  Scope scope;
  scope.buffer = std::make_shared<dravik::OscBuffer>();
  for (int i = 0; i < 4096; ++i) scope.buffer->push(std::sin(static_cast<float>(i) * 0.05f));
  draw_at_175(state, {112, 32}, [&](ui::Renderer& r, ui::Rect b) { scope_draw(r, scope, b); });
}
BENCHMARK(BM_DrawScope)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvar
