// The reverb echo display drawn at scale 1.75 through its kept state: on a frame after a setting
// moved by a step (the offline render of 48000 samples at 24 kHz plus the drawing), and on a frame
// with nothing changed (the drawing from the kept response). Arg: the type (0 Room, 1 Hall,
// 2 Plate).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>

#include "ostrel/src/widgets/reverb_echo.hpp"
#include "ui/application.hpp"

namespace {

void draw_echo(benchmark::State& state, bool new_key) {
  ui::Settings s;
  s.fonts = {ui::fonts::geist_mono_regular()};
  ui::apply_settings(s);
  constexpr float kScale = 1.75f;
  const ui::Rect bounds(0.3f, 0.6f, 560, 200);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 990, 360);
  cairo_t* cr = cairo_create(surface);
  {
    ui::Renderer r(cr, kScale);
    ostrel::ReverbEcho echo;
    echo.type = static_cast<uint8_t>(state.range(0));
    echo.size_value = 0.6f;
    echo.pre_delay = 0.03f;
    ui::Tree tree = ui::Tree::of(echo);
    ui::LayoutNode node(bounds.size());
    node.move_to(bounds.position());
    int step = 0;
    const uint64_t renders = ostrel::reverb_echo_render_count();
    for (auto _ : state) {
      // One size step up and down: every frame sees a new key.
      if (new_key) echo.size_value = (++step % 2) ? 0.605f : 0.6f;
      echo.draw(tree, r, ui::DrawStyle{}, ui::Layout(node), ui::Cursor::unavailable(), bounds);
      cairo_surface_flush(surface);
    }
    state.counters["renders"] = static_cast<double>(ostrel::reverb_echo_render_count() - renders);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_DrawReverbEchoNewKey(benchmark::State& state) { draw_echo(state, true); }
BENCHMARK(BM_DrawReverbEchoNewKey)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_DrawReverbEchoKept(benchmark::State& state) { draw_echo(state, false); }
BENCHMARK(BM_DrawReverbEchoKept)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
