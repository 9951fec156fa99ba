// One whole draw of the distortion, EQ and delay displays (each computes its curves on every draw)
// at device scales 1 and 1.75 (the argument is the scale × 100), 600 × 260 logical pixels each.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <optional>

#include "dravik/src/params/fx.hpp"
#include "dravik/src/presets/fx_values.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/delay_taps.hpp"
#include "ostrel/src/widgets/distortion_view.hpp"
#include "ostrel/src/widgets/eq_curve.hpp"
#include "ui/application.hpp"

namespace {

// Each benchmark builds one widget with fixed settings and hands it to draw_widget, which owns the
// cairo surface and the timing loop. Layout happens once before the loop, so the reported time
// covers the draw calls alone. The widget and the parameters it refers to live in the benchmark
// function and so outlast the loop.
constexpr float kWidth = 600, kHeight = 260;

void draw_widget(benchmark::State& state, ui::WidgetCore& widget) {
  // A function-local static, so the fonts are set up on the first call, before any layout or draw,
  // and later cases skip it.
  static const bool fonts = [] {
    ui::Settings s;
    s.fonts = {ui::fonts::geist_regular(), ui::fonts::geist_mono_regular()};
    s.default_font = ui::Font::with_family("Geist");
    ui::apply_settings(s);
    return true;
  }();
  benchmark::DoNotOptimize(fonts);
  const float scale = static_cast<float>(state.range(0)) / 100.0f;
  // The surface is in device pixels: argument 175 gives scale 1.75 and 1050 × 455 pixels, while
  // layout stays at 600 × 260.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth * scale),
                                                  static_cast<int>(kHeight * scale));
  cairo_t* cr = cairo_create(s);
  {
    // The inner scope ends the renderer before the cairo context it draws through is destroyed.
    ui::Renderer r(cr, scale);
    ui::Tree tree = ui::Tree::of(widget);
    // Equal minimum and maximum limits pin the widget to exactly this size.
    const ui::LayoutNode node = widget.layout(tree, ui::Limits({kWidth, kHeight}, {kWidth, kHeight}));
    const ui::Rect viewport(0, 0, kWidth, kHeight);
    // Cleared once, outside the timing, so each draw paints over the previous one.
    r.clear(ostrel::SURFACE);
    for (auto _ : state)
      widget.draw(tree, r, ui::DrawStyle{}, ui::Layout(node), ui::Cursor::unavailable(), viewport);
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

void BM_DistortionViewDraw(benchmark::State& state) {
  ostrel::DistortionView view;
  view.shape = 2;
  view.drive = 8.0f;
  view.bias = 0.3f;
  view.tone = 0.6f;
  view.presence = 6.0f;
  view.low_cut = 120.0f;
  view.keep = 0.5f;
  draw_widget(state, view);
}
BENCHMARK(BM_DistortionViewDraw)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);

void BM_EqCurveDraw(benchmark::State& state) {
  dravik::EqParams eq(dravik::FxValues{}, std::nullopt);
  eq.lgain.set_plain(6.0f, 0.0f);
  eq.mgain.set_plain(-4.0f, 0.0f);
  eq.hgain.set_plain(3.0f, 0.0f);
  eq.hcut.set_plain(12000.0f, 0.0f);
  ostrel::EqCurve curve(eq, ostrel::ACCENT);
  draw_widget(state, curve);
}
BENCHMARK(BM_EqCurveDraw)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);

// The delay at its defaults (0.3 s, feedback 0.35: six taps) with a loop band, and the longest
// train (64 taps: the shortest time at the largest feedback).
void BM_DelayTapsDraw(benchmark::State& state, float time, float feedback) {
  dravik::DelayParams d{dravik::FxValues{}};
  d.lcut.set_plain(150.0f, 0.0f);
  d.hcut.set_plain(6000.0f, 0.0f);
  // The widget takes addresses inside d, so d must be declared first to outlive it.
  ostrel::DelayTaps taps(&d.time, d.fb, &d.lcut, d.hcut, ostrel::ACCENT, time, feedback);
  draw_widget(state, taps);
}
BENCHMARK_CAPTURE(BM_DelayTapsDraw, defaults, 0.3f, 0.35f)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DelayTapsDraw, taps_64, 0.02f, 0.95f)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);

}  // namespace

