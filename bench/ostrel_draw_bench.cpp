// The cost of each drawing helper on the cairo renderer at device scales 1 and 1.75 (the argument
// is the scale × 100), in the sizes the widgets and displays use, and of building the style records.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "ui/application.hpp"

namespace {

using DrawFn = std::function<void(ui::Renderer&)>;

// Shared body of the drawing cases: fn runs once per iteration on a single surface that is cleared
// only before the loop, so each pass draws over the one before. The call through std::function is
// part of each figure.
void BM_Draw(benchmark::State& state, DrawFn fn) {
  float scale = static_cast<float>(state.range(0)) / 100.0f;
  // The surface grows with the scale so that the same 400 × 300 logical area fits: an argument of
  // 175 gives 700 × 525 pixels.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(400 * scale),
                                                  static_cast<int>(300 * scale));
  cairo_t* cr = cairo_create(s);
  {
    // The inner scope ends the renderer before the cairo context it draws through is destroyed.
    ui::Renderer r(cr, scale);
    r.clear(ostrel::SURFACE);
    for (auto _ : state) fn(r);
    // Cairo requires a flush before the pixels are read directly. It comes after the loop, so it
    // is not timed.
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// The points run from x = 20 to 20 + 2 × 117 = 254, with y between 90 and 210, so the whole curve
// lies on the surface.
std::vector<ui::Point> curve_points() {
  std::vector<ui::Point> pts;
  for (int i = 0; i < 118; ++i) pts.push_back({20.0f + 2 * i, 150 + 60 * std::sin(i * 0.08f)});
  return pts;
}

const ui::Rect kWell(20, 20, 300, 160);
const ui::Rect kChip(40, 40, 120, 23);

// The body is one macro argument, so its commas must sit inside parentheses, though it may hold
// several statements separated by semicolons. The lambda captures nothing, so a body can use only
// r, namespace-scope names and its own locals or statics.
#define DRAW_BENCH(name, body)                                                    \
  BENCHMARK_CAPTURE(BM_Draw, name, DrawFn([](ui::Renderer& r) { body; }))      \
      ->Arg(100)                                                                  \
      ->Arg(175)

DRAW_BENCH(fill_rect, ostrel::fill_rect(r, kChip, ostrel::LINE));
DRAW_BENCH(fill_rounded_rect, ostrel::fill_rounded_rect(r, kChip, 6, ostrel::LINE));
DRAW_BENCH(fill_circle, ostrel::fill_circle(r, 100, 100, 5, ostrel::ACCENT));
DRAW_BENCH(fill_hline, ostrel::fill_hline(r, 20, 100, 300, ostrel::DISPLAY_GRID));
DRAW_BENCH(fill_vline, ostrel::fill_vline(r, 100, 20, 160, ostrel::DISPLAY_GRID));
DRAW_BENCH(stroke_line, ostrel::stroke_line(r, 20, 20, 300, 180, 1.5f, ostrel::ACCENT));
// The points are built anew on every iteration, so this figure includes 118 sines and the growth
// of the vector as well as the stroke.
DRAW_BENCH(stroke_polyline_118, ostrel::stroke_polyline(r, curve_points(), 1.5f, ostrel::ACCENT));
// The static list is built on the first call only, so later iterations time the stroke alone.
DRAW_BENCH(stroke_point_list_118, static const std::vector<ui::Point> pts = curve_points();
           ostrel::stroke_point_list(r, pts, 1.5f, ostrel::ACCENT));
DRAW_BENCH(stroke_ring_48, ostrel::stroke_ring(r, 0, 48, 100, 100, 30, 1.5f, ostrel::ACCENT));
// The angles are about three quarters of pi either side of zero, a sweep of 270 degrees.
DRAW_BENCH(stroke_arc, ostrel::stroke_arc(r, 100, 100, 24, -2.356f, 2.356f, 3, ostrel::ACCENT));
DRAW_BENCH(stroke_lowpass_curve_118,
           ostrel::stroke_lowpass_curve(r, 0, 118, 118, 2000, 20, 20, 160, 1.5f, ostrel::ACCENT));
// The shape function gives one full sine cycle as t goes from 0 to 1.
DRAW_BENCH(draw_shape_icon, ostrel::draw_shape_icon(
                                r, 60, 60, 24, 12, [](float t) { return std::sin(6.2831853f * t); }, ostrel::TEXT));
DRAW_BENCH(draw_display_well, ostrel::draw_display_well(r, kWell));
DRAW_BENCH(draw_raised_panel, ostrel::draw_raised_panel(r, kWell, 6, 1));
DRAW_BENCH(draw_gradient_pill,
           ostrel::draw_gradient_pill(r, kChip, 11.5f, ostrel::RAISED_TOP, ostrel::RAISED_BOTTOM, 1));
DRAW_BENCH(draw_lit_cap, ostrel::draw_lit_cap(r, kChip, 4, ostrel::RAISED_BOTTOM, ostrel::ACCENT, 1));
DRAW_BENCH(draw_puck_halo, ostrel::draw_puck_halo(r, kWell, 150, 100, true, ostrel::ACCENT));
DRAW_BENCH(draw_text_mono9, ostrel::draw_text(r, "10k", ui::Font::with_family("Geist Mono"), 9, 200, 170,
                                              ui::HAlign::Center, ostrel::DISPLAY_LABEL,
                                              ui::Rect(0, 0, INFINITY, INFINITY)));

// Fonts for the text case: registered once, before any benchmark runs.
[[maybe_unused]] const bool kFonts = [] {
  ui::Settings s;
  s.fonts = {ui::fonts::geist_regular(), ui::fonts::geist_mono_regular()};
  s.default_font = ui::Font::with_family("Geist");
  ui::apply_settings(s);
  // The value itself carries nothing: initialising the constant is what runs the lambda, during
  // static initialisation.
  return true;
}();

void BM_TextWidthEstimate(benchmark::State& state) {
  // The escaped bytes are a right arrow in UTF-8, so the text has 13 characters in 15 bytes and
  // includes one that is not ASCII.
  for (auto _ : state) benchmark::DoNotOptimize(ostrel::text_width_estimate("Delay \xE2\x86\x92 1/16T", 11));
}
BENCHMARK(BM_TextWidthEstimate);

// Every style record once: what the toolkit asks for on a redraw of a busy view, per element kind.
void BM_StyleRecords(benchmark::State& state) {
  // One iteration builds seven records, so the time is their sum. Each result goes to its own
  // DoNotOptimize, which keeps the compiler from dropping any of them.
  for (auto _ : state) {
    benchmark::DoNotOptimize(ostrel::card_style());
    benchmark::DoNotOptimize(ostrel::browser_panel_style());
    benchmark::DoNotOptimize(ostrel::source_chip_style(std::nullopt));
    benchmark::DoNotOptimize(ostrel::tab_button_style(true, ui::ButtonStatus::Active));
    benchmark::DoNotOptimize(ostrel::character_chip_style(false, ui::ButtonStatus::Hovered));
    benchmark::DoNotOptimize(ostrel::pick_list_field_style(ostrel::ACCENT, ui::PickListStatus::Hovered));
    benchmark::DoNotOptimize(ostrel::pick_list_menu_style());
  }
}
BENCHMARK(BM_StyleRecords);

}  // namespace
