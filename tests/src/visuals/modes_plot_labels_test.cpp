// The modes plot's axis labels stay readable whatever the modes do: a loud first mode on the left
// edge (level with "10 s" or "1 s") and modes with very short rings piled on the bottom edge over
// the octave labels leave every pixel a label inks on its own as it was, in the straight drawing
// and in the widget's cached one, at scales 1 and 1.75.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ostrel/src/palette.hpp"
#include "src/visuals/modes_plot.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace tolvar {
namespace {

using editor_support::Rgba8;

const ui::Rect kBounds(0, 0, 420, 200);

cairo_surface_t* render(float scale, const std::function<void(ui::Renderer&)>& draw) {
  const int w = static_cast<int>(std::ceil(kBounds.width * scale));
  const int h = static_cast<int>(std::ceil(kBounds.height * scale));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  {
    ui::Renderer r(cr, scale);
    draw(r);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

// Loud (full size, lit: the largest dot and halo) modes at (ratio, ring time); every ratio at most
// 8, so the plot's top ratio stays 9.2 as without modes.
ModesPlotData loud_modes(const std::vector<std::pair<float, float>>& places) {
  ModesPlotData d;
  for (const auto& [ratio, decay] : places) {
    d.modes.push_back({ratio, decay, 1.0f, true});
    d.levels.push_back(1.0f);
  }
  return d;
}

// How many pixels of the margins (left of the plot, below it) that show a label's own colour on an
// empty plot (within 12 of it: the glyphs' cores) show something else (further than 24) with the
// modes.
int hidden_label_pixels(cairo_surface_t* empty, cairo_surface_t* with_modes, float scale) {
  const ModesPlotAxes axes(kBounds, 9.2f);
  const Rgba8 label = editor_support::rgba8(ostrel::DISPLAY_LABEL.r, ostrel::DISPLAY_LABEL.g, ostrel::DISPLAY_LABEL.b);
  const int w = cairo_image_surface_get_width(empty), h = cairo_image_surface_get_height(empty);
  int hidden = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float lx = (static_cast<float>(x) + 0.5f) / scale, ly = (static_cast<float>(y) + 0.5f) / scale;
      const bool margin = lx < axes.plot.x - 3.0f || ly > axes.plot.bottom() + 2.0f;
      if (!margin || !editor_support::near(editor_support::surface_pixel(empty, x, y), label, 12)) continue;
      hidden += !editor_support::near(editor_support::surface_pixel(with_modes, x, y), label, 24);
    }
  }
  return hidden;
}

TEST(ModesPlotLabels, StayReadableUnderModesOnTheLeftAndBottomEdges) {
  ui::apply_settings(editor_support::editor_test_settings());  // the labels' face
  const struct Case {
    const char* name;
    ModesPlotData data;
  } cases[] = {
      {"first mode level with \"10 s\"", loud_modes({{1.0f, 10.0f}})},
      {"first mode level with \"1 s\"", loud_modes({{1.0f, 1.0f}})},
      {"short rings piled on the bottom edge",
       loud_modes({{1.0f, 0.01f}, {1.4f, 0.02f}, {2.0f, 0.001f}, {2.8f, 0.03f}, {4.0f, 0.01f}, {5.7f, 0.0f},
                   {8.0f, 0.04f}})},
  };
  for (const float scale : {1.0f, 1.75f}) {
    cairo_surface_t* empty = render(scale, [](ui::Renderer& r) { modes_plot_draw(r, ModesPlotData{}, kBounds); });
    for (const Case& c : cases) {
      ModesPlotCache cache;
      cairo_surface_t* straight = render(scale, [&](ui::Renderer& r) { modes_plot_draw(r, c.data, kBounds); });
      cairo_surface_t* cached =
          render(scale, [&](ui::Renderer& r) { modes_plot_draw_cached(r, c.data, kBounds, cache); });
      EXPECT_EQ(hidden_label_pixels(empty, straight, scale), 0) << c.name << " at " << scale;
      EXPECT_EQ(hidden_label_pixels(empty, cached, scale), 0) << c.name << " at " << scale << ", cached";
      cairo_surface_destroy(straight);
      cairo_surface_destroy(cached);
    }
    cairo_surface_destroy(empty);
  }
}

}  // namespace
}  // namespace tolvar
