// The resonator displays as the editor draws them, offscreen at scales 1 and 1.75, compared with
// reference images (looked at when they were made), with pixel probes where a fact is visible.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "dravik/src/osc_buffer.hpp"
#include "dravik/src/shared_floats.hpp"
#include "ostrel/src/palette.hpp"
#include "src/params/params.hpp"
#include "src/visuals/modes_plot.hpp"
#include "src/visuals/oscilloscope.hpp"
#include "src/visuals/ring_graph.hpp"
#include "src/visuals/strike_pickup.hpp"
#include "src/visuals/visual_data.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace tolvar {
namespace {

using editor_support::Rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using Msg = int;
namespace code = highlight;

constexpr float kScales[] = {1.0f, 1.75f};
constexpr float kGap = 8.0f;

std::string scale_name(float s) { return s == 1.0f ? "1" : "1.75"; }

// A view of rows of display widgets on a card-coloured background, so that the wells show.
using Build = std::function<ui::Element<Msg>()>;
ViewHarness<Msg> gallery(const Build& view, ui::Size size, float scale) {
  return ViewHarness<Msg>(view, ViewOptions(size, scale, 1.0f, ostrel::SURFACE));
}

ui::Element<Msg> grid(std::vector<std::vector<std::function<ui::Element<Msg>()>>> rows) {
  ui::Column<Msg> column;
  column.spacing(kGap).padding(kGap);
  for (auto& row : rows) {
    ui::Row<Msg> r;
    r.spacing(kGap);
    for (auto& cell : row) r.push(cell());
    column.push(std::move(r));
  }
  return column;
}

// --- The modes plot ------------------------------------------------------------------------------

struct PlotCase {
  std::function<void(TolvarParams&)> set;
  VisualInputs inputs;
  std::vector<float> levels;
};

ModesPlotData plot_data(const PlotCase& c) {
  TolvarParams params;
  c.set(params);
  dravik::SharedFloats levels(64);
  for (std::size_t i = 0; i < c.levels.size(); ++i) levels.set(i, c.levels[i]);
  VisualInputs in = c.inputs;
  in.mode_levels = &levels;
  return resonator_visual_data(params, in);
}

VisualInputs with_code(HighlightCode highlight, std::size_t page = page::kMain) {
  VisualInputs in;
  in.highlight = highlight;
  in.page = page;
  return in;
}

std::vector<ModesPlotData> plot_gallery_data() {
  const PlotCase cases[] = {
      // A sounding String on the Body page: the Glass body's faint curve under lit modes.
      {[](TolvarParams& p) {
         p.shape.set_plain(0);
         p.mode_count.set_plain(8);
         p.body.set_plain(3);
       },
       with_code(code::kNone, page::kBody), {0.9f, 0.5f, 0.25f, 0.06f, 0.02f}},
      // One mode on a Membrane with the count hovered: the plot spans 9.2 and the rings of the silent
      // modes turn light.
      {[](TolvarParams& p) {
         p.shape.set_plain(3);
         p.mode_count.set_plain(1);
       },
       with_code(code::kCount), {0.3f}},
      // Stiffness adjusted on a Bell: ghosts where the unstretched modes would be.
      {[](TolvarParams& p) {
         p.shape.set_plain(7);
         p.mode_count.set_plain(16);
         p.stiffness.set_plain(0.15f, 0.0f);
       },
       with_code(code::kStiffness), {0.4f, 0.3f, 0.2f}},
      // Crash on a Plate: arches between neighbouring modes.
      {[](TolvarParams& p) {
         p.shape.set_plain(4);
         p.mode_count.set_plain(20);
         p.crash.set_plain(0.5f, 0.0f);
       },
       with_code(code::kCrash), {}},
      // The body hovered on a Membrane: the Wood body's response, bright.
      {[](TolvarParams& p) {
         p.shape.set_plain(3);
         p.mode_count.set_plain(32);
         p.body.set_plain(1);
         p.body_damp.set_plain(0.5f, 0.0f);
       },
       with_code(code::kBody), {0.7f}},
      // Decay adjusted on a Steelpan: ghosts at the material's own ring times.
      {[](TolvarParams& p) {
         p.shape.set_plain(9);
         p.mode_count.set_plain(16);
         p.damping.set_plain(0.85f, 0.0f);
         p.material.set_plain(1);
       },
       with_code(code::kDecay), {}},
      // The pickup hovered on a Tube: ghosts at the levels without the pickup window.
      {[](TolvarParams& p) {
         p.shape.set_plain(8);
         p.form.set_plain(0.2f, 0.0f);
         p.mode_count.set_plain(12);
         p.pickup_mix.set_plain(0.9f, 0.0f);
         p.pickup.set_plain(0.5f, 0.0f);
         p.spread.set_plain(0.1f, 0.0f);
       },
       with_code(code::kPickup), {0.5f, 0.1f}},
  };
  std::vector<ModesPlotData> out;
  for (const PlotCase& c : cases) out.push_back(plot_data(c));
  return out;
}

std::function<ui::Element<Msg>()> plot_cell(ModesPlotData data, float w, float h) {
  return [data = std::move(data), w, h] {
    ModesPlot plot(data);
    plot.width = ui::Length::fixed(w);
    plot.height = ui::Length::fixed(h);
    return ui::Element<Msg>(std::move(plot));
  };
}

TEST(VisualsGallery, ModesPlotShapesCountsAndHighlights) {
  const std::vector<ModesPlotData> data = plot_gallery_data();
  ASSERT_EQ(data.size(), 7u);
  EXPECT_EQ(*data[1].caption, "COUNT \u00B7 1 OF 64 MODES SOUND");
  EXPECT_TRUE(data[2].ghost.has_value());
  EXPECT_FALSE(data[3].links.empty());
  EXPECT_TRUE(data[4].body_curve.has_value());
  EXPECT_TRUE(data[0].body_curve.has_value());
  EXPECT_TRUE(data[6].ghost.has_value());
  ModesPlotData empty;
  empty.caption = "ATTACK \u00B7 SEE THE RING GRAPH";
  constexpr float kW = 340, kH = 170;
  const auto view = [&] {
    return grid({{plot_cell(data[0], kW, kH), plot_cell(data[1], kW, kH)},
                 {plot_cell(data[2], kW, kH), plot_cell(data[3], kW, kH)},
                 {plot_cell(data[4], kW, kH), plot_cell(data[5], kW, kH)},
                 {plot_cell(empty, kW, kH), plot_cell(data[6], kW, kH)}});
  };
  for (float scale : kScales) {
    auto h = gallery(view, {2 * kW + 3 * kGap, 4 * kH + 5 * kGap}, scale);
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, "modes_plot_gallery_" + scale_name(scale)));
    if (scale != 1.0f) continue;
    h.render();
    // The octave grid of the empty plot runs to 9.2: lines at 1, 2, 4 and 8 (x = 42 + 294 log2(m) /
    // log2(9.2) in the cell), brighter than the well, which shows between them.
    const float x0 = kGap + 34, width = kW - 46;
    const float y = kGap + 3 * (kH + kGap) + kH - 18 - 2;
    const Rgba8 well = h.pixel_at({x0 + width * std::log2(6.0f) / std::log2(9.2f), y});
    EXPECT_TRUE(editor_support::near(well, editor_support::rgba8(10 / 255.0f, 11 / 255.0f, 13 / 255.0f), 2));
    for (float m : {1.0f, 2.0f, 4.0f, 8.0f}) {
      EXPECT_GE(h.pixel_at({x0 + width * std::log2(m) / std::log2(9.2f), y}).r, well.r + 4) << m;
    }
  }
}

// The cached drawing (the widget's) against the straight one, for a record whose silent rings
// touch no dot: only the halos' edges may differ, by their placement to half a device pixel.
TEST(ModesPlotCache, DrawsWhatTheStraightDrawingDraws) {
  ui::apply_settings(editor_support::editor_test_settings());  // the fonts of the caption
  ModesPlotData data = plot_gallery_data()[0];
  for (float scale : kScales) {
    const int w = static_cast<int>(std::ceil(320 * scale)), h = static_cast<int>(std::ceil(200 * scale));
    const ui::Rect bounds(10.3f, 10.6f, 300, 170);
    auto render = [&](const std::function<void(ui::Renderer&)>& draw) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      cairo_t* cr = cairo_create(s);
      {
        ui::Renderer r(cr, scale);
        draw(r);
      }
      cairo_destroy(cr);
      cairo_surface_flush(s);
      return s;
    };
    ModesPlotCache cache;
    cairo_surface_t* straight = render([&](ui::Renderer& r) { modes_plot_draw(r, data, bounds); });
    cairo_surface_t* cached = render([&](ui::Renderer& r) { modes_plot_draw_cached(r, data, bounds, cache); });
    // A second frame with other levels reuses the layer and still matches.
    data.levels[0] = 0.3f;
    data.levels[2] = 0.8f;
    cairo_surface_t* straight2 = render([&](ui::Renderer& r) { modes_plot_draw(r, data, bounds); });
    cairo_surface_t* cached2 = render([&](ui::Renderer& r) { modes_plot_draw_cached(r, data, bounds, cache); });
    EXPECT_EQ(cache.layer.redraw_count(), 1u);
    for (auto [a, b] : {std::pair{straight, cached}, std::pair{straight2, cached2}}) {
      int off = 0, worst = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const Rgba8 p = editor_support::surface_pixel(a, x, y), q = editor_support::surface_pixel(b, x, y);
          off += !editor_support::near(p, q, 2);
          worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
      }
      EXPECT_LT(off, w * h / 200) << scale;
      EXPECT_LE(worst, 24) << scale;  // a halo's edge pixel, a quarter of a pixel off, at alpha 0.16 at most
    }
    for (cairo_surface_t* s : {straight, cached, straight2, cached2}) cairo_surface_destroy(s);
  }
}

// --- The graphs of the Main page -----------------------------------------------------------------

std::function<ui::Element<Msg>()> strike_cell(const std::function<void(TolvarParams&)>& set) {
  TolvarParams p;
  set(p);
  StrikePickupGraph graph = main_page_strike_pickup_graph(p);
  graph.width = ui::Length::fixed(300);
  return [graph] { return ui::Element<Msg>(StrikePickupGraph(graph)); };
}

std::function<ui::Element<Msg>()> ring_cell(const std::function<void(TolvarParams&)>& set, HighlightCode highlight) {
  TolvarParams p;
  set(p);
  RingGraph graph = main_page_ring_graph(p, kDefaultDisplayPitch, highlight);
  graph.width = ui::Length::fixed(300);
  graph.height = ui::Length::fixed(110);
  return [graph] { return ui::Element<Msg>(RingGraph(graph)); };
}

std::function<ui::Element<Msg>()> excite_cell(const std::function<void(TolvarParams&)>& set) {
  TolvarParams p;
  set(p);
  ExciteGraph graph = main_page_excite_graph(p);
  graph.width = ui::Length::fixed(300);
  return [graph] { return ui::Element<Msg>(ExciteGraph(graph)); };
}

TEST(VisualsGallery, StrikePickupRingAndExciteGraphs) {
  const auto view = [] {
    return grid({
        {strike_cell([](TolvarParams&) {}),  // Bar, strike 0.15, no pickup
         strike_cell([](TolvarParams& p) {   // String: the second mode has its node under the strike
           p.shape.set_plain(0);
           p.strike.set_plain(0.5f, 0.0f);
           p.pickup_mix.set_plain(0.7f, 0.0f);
           p.pickup.set_plain(0.3f, 0.0f);
           p.spread.set_plain(0.4f, 0.0f);
         })},
        {strike_cell([](TolvarParams& p) {  // Tube: a wide window clamped at the end, strike at the end
           p.shape.set_plain(8);
           p.form.set_plain(0.2f, 0.0f);
           p.strike.set_plain(1.0f, 0.0f);
           p.pickup_mix.set_plain(1.0f, 0.0f);
           p.pickup.set_plain(0.95f, 0.0f);
           p.spread.set_plain(1.0f, 0.0f);
         }),
         strike_cell([](TolvarParams& p) {  // Membrane, pickup at the centre
           p.shape.set_plain(3);
           p.strike.set_plain(0.3f, 0.0f);
           p.pickup_mix.set_plain(0.3f, 0.0f);
           p.pickup.set_plain(0.5f, 0.0f);
           p.spread.set_plain(0.2f, 0.0f);
         })},
        {ring_cell(
             [](TolvarParams& p) {  // String, instant onsets, no release
               p.shape.set_plain(0);
             },
             code::kNone),
         ring_cell(
             [](TolvarParams& p) {  // Bell: staggered onsets, release damping, decay hovered
               p.shape.set_plain(7);
               p.mode_count.set_plain(12);
               p.attack.set_plain(0.2f, 0.0f);
               p.attack_curve.set_plain(0.5f, 0.0f);
               p.attack_stagger.set_plain(0.5f, 0.0f);
               p.release_damp.set_plain(0.3f, 0.0f);
             },
             code::kDecay)},
        {excite_cell([](TolvarParams& p) { p.exciter.set_plain(1); }),  // Mallet
         excite_cell([](TolvarParams& p) {                               // Noise at level 0
           p.exciter.set_plain(7);
           p.level.set_plain(0.0f, 0.0f);
         })},
        {excite_cell([](TolvarParams& p) { p.exciter.set_plain(3); }),  // Bow
         excite_cell([](TolvarParams& p) {                               // a quiet Impulse
           p.exciter.set_plain(0);
           p.level.set_plain(0.15f, 0.0f);
         })},
    });
  };
  for (float scale : kScales) {
    auto h = gallery(view, {2 * 300 + 3 * kGap, 2 * 52 + 110 + 2 * 36 + 6 * kGap}, scale);
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, "graphs_gallery_" + scale_name(scale)));
    if (scale != 1.0f) continue;
    h.render();
    // The key-up marker's first dash (x = 8 + 8 + 142, from the plot top at 8 + 52 + 8 + 52 + 8 + 8)
    // on the graph with release damping only.
    const float top = kGap + 52 + kGap + 52 + kGap + 8;
    const Rgba8 with_release = h.pixel_at({kGap + 300 + kGap + 8 + 142, top + 1});
    const Rgba8 without = h.pixel_at({kGap + 8 + 142, top + 1});
    EXPECT_GT(with_release.r, without.r + 20);
  }
}

// --- The oscilloscope ----------------------------------------------------------------------------

std::shared_ptr<dravik::OscBuffer> scope_buffer(const std::function<float(int)>& signal) {
  auto buffer = std::make_shared<dravik::OscBuffer>();
  for (int i = 0; i < 4096; ++i) buffer->push(signal(i));
  return buffer;
}

std::function<ui::Element<Msg>()> scope_cell(std::shared_ptr<dravik::OscBuffer> buffer, float width) {
  return [buffer, width] {
    Scope scope;
    scope.buffer = buffer;
    scope.width = ui::Length::fixed(width);
    return ui::Element<Msg>(std::move(scope));
  };
}

TEST(VisualsGallery, ScopeSilenceSineAndSquare) {
  const auto silence = scope_buffer([](int) { return 0.0f; });
  const auto sine = scope_buffer([](int i) { return 0.8f * std::sin(2.0f * std::numbers::pi_v<float> * i / 240.0f); });
  const auto square = scope_buffer([](int i) { return (i / 150) % 2 == 0 ? 1.0f : -1.0f; });
  const auto loud = scope_buffer([](int i) { return 3.0f * std::sin(2.0f * std::numbers::pi_v<float> * i / 300.0f); });
  const auto view = [&] {
    return grid({{scope_cell(silence, 112), scope_cell(sine, 112), scope_cell(square, 112), scope_cell(loud, 112)},
                 {scope_cell(sine, 240), scope_cell(square, 240)}});
  };
  for (float scale : kScales) {
    auto h = gallery(view, {4 * 112 + 5 * kGap, 2 * 32 + 3 * kGap}, scale);
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, "scope_gallery_" + scale_name(scale)));
    if (scale != 1.0f) continue;
    h.render();
    // Silence: the accent bar from the centre down 1.5 pixels (y 24 to 25.5 in the first scope).
    const Rgba8 accent = editor_support::rgba8(1.0f, 0.5412f, 0.2392f);
    EXPECT_TRUE(editor_support::near(h.pixel_at({kGap + 50, kGap + 16.5f}), accent, 6));
    EXPECT_FALSE(editor_support::near(h.pixel_at({kGap + 50, kGap + 14.5f}), accent, 60));
    // The square reaches 45 % of the inner height on both sides of the centre, 24 -+ 7.2: its high
    // bars start at 16.8, its low ones at 31.2 (1.5 high); nothing is drawn above.
    const float x0 = kGap + 2 * (112 + kGap);
    int high = 0, low = 0, above = 0;
    for (float x = x0 + 8.5f; x < x0 + 104; x += 1.0f) {
      high += editor_support::near(h.pixel_at({x, 17.5f}), accent, 6);
      low += h.pixel_at({x, 31.5f}).r > 180;
      above += h.pixel_at({x, 15.5f}).r > 40;
    }
    EXPECT_GT(high, 30);
    EXPECT_GT(low, 30);
    EXPECT_EQ(above, 0);
  }
}

}  // namespace
}  // namespace tolvar
