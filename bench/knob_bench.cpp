// Drawing a page's 60 knobs (diameter 44, label and value, every third with a modulation ring and
// its live value) at scale 1.75: with the face cache warm (nothing changed since the last frame)
// and cold (every face redrawn, as when all values move at once).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <deque>
#include <string>
#include <vector>

#include "host/param_builders.hpp"
#include "ostrel/src/widgets/knob.hpp"
#include "ui/application.hpp"
#include "ui/fonts.hpp"

namespace {

struct KnobPage {
  static constexpr int kCount = 60, kColumns = 10;
  std::deque<host::FloatParam> params;  // never moves: knobs point at them
  std::vector<ostrel::Knob> knobs;
  std::vector<ui::Tree> trees;
  std::vector<ui::LayoutNode> nodes;

  KnobPage() {
    ui::Settings s;
    s.fonts = {ui::fonts::geist_regular(), ui::fonts::geist_mono_regular()};
    s.default_font = ui::Font::with_family("Geist");
    ui::apply_settings(s);
    for (int i = 0; i < kCount; ++i) {
      params.emplace_back(host::param_with_formatter(
          host::float_param_new("Knob " + std::to_string(i), 0.5f, host::FloatParamRange::linear(0, 1)),
          host::fmt_rounded(2)));
      params.back().set_normalized(static_cast<float>(i) / kCount, 0.0f);
    }
    for (int i = 0; i < kCount; ++i) {
      ostrel::Knob k = ostrel::Knob(params[i]).diameter(44).label("Level");
      if (i % 3 == 0) k.ring(ostrel::ModRing{{ostrel::ACCENT}, 0.2f, 0.7f}).live_value(0.45f);
      knobs.push_back(std::move(k));
    }
    for (auto& k : knobs) {
      trees.push_back(ui::Tree::of(k));
      ui::LayoutNode n = k.layout(trees.back(), ui::Limits());
      const int i = static_cast<int>(nodes.size());
      n.move_to({12.0f + 64.0f * static_cast<float>(i % kColumns), 12.0f + 90.0f * static_cast<float>(i / kColumns)});
      nodes.push_back(n);
    }
  }

  void draw(ui::Renderer& r, bool cold) {
    const ui::Rect viewport(0, 0, 700, 560);
    for (size_t i = 0; i < knobs.size(); ++i) {
      if (cold) trees[i].state_as<ostrel::KnobState>().face_key.reset();
      knobs[i].draw(trees[i], r, ui::DrawStyle{}, ui::Layout(nodes[i]), ui::Cursor::unavailable(), viewport);
    }
  }
};

void knob_page(benchmark::State& state, bool cold) {
  constexpr float kScale = 1.75f;
  KnobPage page;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(700 * kScale),
                                                  static_cast<int>(560 * kScale));
  cairo_t* cr = cairo_create(s);
  {
    ui::Renderer r(cr, kScale);
    page.draw(r, false);  // the caches hold a face from here on
    for (auto _ : state) {
      page.draw(r, cold);
      cairo_surface_flush(s);
    }
  }
  state.counters["knobs"] = KnobPage::kCount;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

void BM_KnobPage60WarmFaces(benchmark::State& state) { knob_page(state, false); }
void BM_KnobPage60ColdFaces(benchmark::State& state) { knob_page(state, true); }
BENCHMARK(BM_KnobPage60WarmFaces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobPage60ColdFaces)->Unit(benchmark::kMicrosecond);

}  // namespace
