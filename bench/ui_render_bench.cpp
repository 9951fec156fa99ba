// The toolkit's per-frame work: text shaping and measurement, quads with shadows, a whole view
// rebuilt, laid out and drawn.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>

#include "ui/application.hpp"
#include "ui/window.hpp"

namespace {

// Shared by the text and view benchmarks. The families they ask for by name, Geist and Geist Mono,
// both have faces in this list.
ui::Settings bench_settings() {
  ui::Settings s;
  s.fonts = {ui::fonts::geist_regular(), ui::fonts::geist_medium(), ui::fonts::geist_semibold(),
             ui::fonts::geist_mono_regular(), ui::fonts::geist_mono_medium()};
  s.default_font = ui::Font::with_family("Geist");
  return s;
}

void BM_UiShapeText(benchmark::State& state) {
  ui::apply_settings(bench_settings());
  auto& fs = ui::FontSystem::instance();
  ui::Font f = ui::Font::with_family("Geist");
  for (auto _ : state) {
    // The wrap width of 120 is far less than this text needs at size 11, so each pass covers word
    // wrapping as well as shaping.
    auto st = fs.shape("Modal resonator: Bell, Steel, 64 modes — 440 Hz", f, 11, 1.3f, 120, ui::Wrapping::Word);
    benchmark::DoNotOptimize(st.lines.data());
  }
}
BENCHMARK(BM_UiShapeText);

void BM_UiMeasureTextCached(benchmark::State& state) {
  ui::apply_settings(bench_settings());
  auto& fs = ui::FontSystem::instance();
  ui::Font f = ui::Font::with_family("Geist Mono", ui::Weight::Medium);
  for (auto _ : state) benchmark::DoNotOptimize(fs.measure("DECAY", f, 10.5f, 1.3f));
}
BENCHMARK(BM_UiMeasureTextCached);

void BM_UiQuadWithShadow(benchmark::State& state) {
  // The argument is the scale in percent, as benchmark arguments are integers: 175 gives 1.75 and
  // a surface of 700 by 525 pixels.
  float scale = static_cast<float>(state.range(0)) / 100.0f;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(400 * scale), int(300 * scale));
  cairo_t* cr = cairo_create(s);
  {
    // The inner scope ends the renderer before the cairo context it draws into is destroyed.
    ui::Renderer r(cr, scale);
    ui::Quad q(ui::Rect(40, 40, 120, 60), ui::Border{ui::Color{1, 1, 1, 0.1f}, 1, ui::Radius(6)},
               ui::Shadow{ui::Color{0, 0, 0, 0.5f}, {0, 2}, 8});
    for (auto _ : state) r.fill_quad(q, ui::Color::rgb8(40, 44, 50));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}
BENCHMARK(BM_UiQuadWithShadow)->Arg(100)->Arg(175);

// A grid of labelled buttons: every pass rebuilds the view, diffs the tree, lays out and draws.
struct Grid {
  using Message = int;
  // Holds the last message, but view() doesn't read it, so each rebuild yields the same tree and
  // the diff meets no changed content.
  int pressed = 0;
  void update(int m) { pressed = m; }
  ui::Element<int> view(ui::Size) {
    ui::Column<int> col;
    col.spacing(4).padding(8);
    for (int r = 0; r < 12; ++r) {
      ui::Row<int> row;
      row.spacing(4);
      // Row and column give each button its own message, 0 to 95: row 2, column 3 sends 19.
      for (int c = 0; c < 8; ++c)
        row.push(ui::Button<int>(ui::text("Knob " + std::to_string(r * 8 + c)).size(11)).on_press(r * 8 + c).width(ui::Length::fill()));
      col.push(std::move(row));
    }
    return col;
  }
};

void BM_UiViewRebuildAndDraw(benchmark::State& state) {
  ui::OffscreenWindow w(std::make_unique<ui::Runtime<Grid>>(bench_settings(), ui::Size{1100, 700}), {1100, 700}, 1.0f);
  for (auto _ : state) {
    // With padding 8 and seven gaps of 4, eight equal buttons are (1100 - 16 - 28) / 8 = 132 wide,
    // so x = 60 falls within the first one, whose message is 0.
    w.click({60, 20});  // a message: rebuild, diff, layout
    w.render();
  }
}
BENCHMARK(BM_UiViewRebuildAndDraw)->Unit(benchmark::kMillisecond);

}  // namespace
