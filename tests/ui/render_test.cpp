/*
 * Draws shapes, gradients, text and widgets into small Cairo image surfaces and judges the result
 * mostly by reading single pixels back. A Canvas owns the surface, context and Renderer and starts
 * out white; drawing takes logical coordinates while at() takes device pixels, and the two differ
 * when the scale is not 1. Expected colours follow from the geometry, so changing a shape means
 * working out its sample points again. Later tests cover what is reused between draws: the
 * geometry held by a Cache and the renderer's kept rasters, which are compared channel by channel
 * with a straight drawing.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "probe.hpp"
#include "ui/renderer.hpp"

using namespace ui;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// A small ARGB surface drawn through a Renderer at a given scale.
struct Canvas {
  cairo_surface_t* surface;
  cairo_t* cr;
  Renderer* r;
  float scale;
  Canvas(int logical_w, int logical_h, float s = 1) : scale(s) {
    // The surface is sized in device pixels, so a 40 by 40 canvas at scale 1.75 becomes 70 by 70.
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::lround(logical_w * s)), int(std::lround(logical_h * s)));
    cr = cairo_create(surface);
    r = new Renderer(cr, s);
    r->clear(Color::kWhite);
  }
  ~Canvas() {
    // The renderer draws through the context, and the context draws on the surface, so they are
    // released in the reverse order of their creation.
    delete r;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // The pixel at a device position as 8-bit RGBA (the surface is opaque where drawn on white).
  std::array<int, 4> at(int x, int y) {
    // Cairo may hold back drawing; the flush makes the pixel memory current before it is read
    // directly.
    cairo_surface_flush(surface);
    // The stride is in bytes and may include padding, so the row is found with byte arithmetic
    // before the cast to 32-bit pixels.
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t p = reinterpret_cast<uint32_t*>(row)[x];
    // ARGB32 keeps alpha in the top byte and blue in the lowest. Colours are premultiplied by
    // alpha, which makes no difference where the pixel is opaque.
    return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255), int(p >> 24)};
  }
};

void expect_rgb(std::array<int, 4> px, int r, int g, int b, int tol, const char* what) {
  EXPECT_NEAR(px[0], r, tol) << what;
  EXPECT_NEAR(px[1], g, tol) << what;
  EXPECT_NEAR(px[2], b, tol) << what;
}

TEST(Quad, FillBorderInsideAndPerCornerRadii) {
  Canvas c(60, 60);
  // The second radius belongs to the top-right corner and the first to the top-left. The border
  // lies inside the bounds, so its 4 pixels on the left are x 10 to 13.
  Quad q(Rect(10, 10, 40, 40), Border{Color{0, 0, 1, 1}, 4, Radius(0, 12, 0, 0)});
  c.r->fill_quad(q, Color{1, 0, 0, 1});
  expect_rgb(c.at(30, 30), 255, 0, 0, 0, "background in the middle");
  expect_rgb(c.at(11, 30), 0, 0, 255, 0, "border inside the left edge");
  expect_rgb(c.at(13, 30), 0, 0, 255, 0, "border is 4 px wide");
  expect_rgb(c.at(14, 30), 255, 0, 0, 0, "background after the border");
  expect_rgb(c.at(9, 30), 255, 255, 255, 0, "nothing outside the bounds");
  expect_rgb(c.at(10, 10), 0, 0, 255, 0, "square top-left corner");
  // The corner's arc has its centre at (38, 22) and radius 12. The centre of this pixel, (49.5,
  // 10.5), is about 16 away from it, so the pixel stays white although it lies within the quad's
  // bounds.
  expect_rgb(c.at(49, 10), 255, 255, 255, 0, "rounded top-right corner");
}

TEST(Quad, ShadowIsBlurredAndOffset) {
  Canvas c(100, 100);
  // The quad covers y 30 to 70 and its shadow, moved down by 10, covers 40 to 80 before blurring.
  // The sample at y 75 is therefore inside the shadow's edge and the one at 90 is past it.
  Quad q(Rect(30, 30, 40, 40), Border{Color::kTransparent, 0, Radius(4)}, Shadow{Color{0, 0, 0, 1}, {0, 10}, 8});
  c.r->fill_quad(q, Color::kWhite);
  int near = c.at(50, 75)[0];   // just below the quad, inside the offset shadow
  int far = c.at(50, 90)[0];    // at the blur's end
  EXPECT_LT(near, 100);
  EXPECT_GT(far, near);
  EXPECT_GT(c.at(50, 99)[0], 240);
  EXPECT_EQ(c.at(50, 50)[0], 255);  // the quad covers its own shadow
  EXPECT_GT(c.at(50, 25)[0], 200);  // little shadow above: it is offset down
}

TEST(Gradient, AngleGeometry) {
  struct Case {
    float angle;
    Point start, end;
  };
  Rect b(0, 0, 100, 50);
  // For the diagonal, both direction components are about 0.707, so d is the larger of 0.707 * 50
  // and 0.707 * 25, or 35.4. Going d along the direction moves 25 on each axis from the centre
  // (50, 25), which gives (25, 50) and (75, 0).
  const Case cases[] = {
      {kPi / 2, {0, 25}, {100, 25}},   // left to right
      {kPi, {50, 0}, {50, 50}},        // top to bottom
      {0, {50, 50}, {50, 0}},          // bottom to top
      {kPi / 4, {25, 50}, {75, 0}},    // diagonal: d = max(|rx|·w/2, |ry|·h/2)
  };
  for (auto& c : cases) {
    LinearGradient g = AngleGradient(c.angle).to_linear(b);
    EXPECT_NEAR(g.start.x, c.start.x, 1e-3) << c.angle;
    EXPECT_NEAR(g.start.y, c.start.y, 1e-3) << c.angle;
    EXPECT_NEAR(g.end.x, c.end.x, 1e-3) << c.angle;
    EXPECT_NEAR(g.end.y, c.end.y, 1e-3) << c.angle;
  }
  AngleGradient many(0);
  // The offsets i / 11 run from 0 to 1 and so are all in range; what is tested is the number of
  // stops held, not the rejection of a bad offset.
  for (int i = 0; i < 12; ++i) many.add_stop(i / 11.0f, Color::kBlack);
  EXPECT_EQ(many.stops.size(), AngleGradient::kMaxStops);
}

TEST(Gradient, QuadBackgroundRunsAlongTheAngle) {
  Canvas c(100, 20);
  c.r->fill_quad(Quad(Rect(0, 0, 100, 20)), AngleGradient(kPi / 2).add_stop(0, Color{1, 0, 0, 1}).add_stop(1, Color{0, 0, 1, 1}));
  expect_rgb(c.at(0, 10), 255, 0, 0, 4, "left end");
  expect_rgb(c.at(99, 10), 0, 0, 255, 4, "right end");
  // The centre of pixel 50 is at 50.5 of 100, so red is about 126 and blue about 129; the
  // tolerance of 4 covers this half-pixel shift as well as rounding.
  expect_rgb(c.at(50, 10), 127, 0, 127, 4, "middle");
}

TEST(Layer, ClipsEnclosedDrawing) {
  Canvas c(40, 40);
  // The quad covers the whole canvas, so only the layer can keep the pixel at (25, 15) white.
  c.r->with_layer(Rect(10, 10, 10, 10), [&] { c.r->fill_quad(Quad(Rect(0, 0, 40, 40), {}, {}, false), Color::kBlack); });
  expect_rgb(c.at(15, 15), 0, 0, 0, 0, "inside the clip");
  expect_rgb(c.at(25, 15), 255, 255, 255, 0, "outside the clip");
  // The quad lands at 20 to 25 on both axes, outside the earlier layer, so this also shows that
  // the clip ended with its callback.
  c.r->with_translation({20, 20}, [&] { c.r->fill_quad(Quad(Rect(0, 0, 5, 5)), Color{1, 0, 0, 1}); });
  expect_rgb(c.at(22, 22), 255, 0, 0, 0, "translated");
}

TEST(Scale, LogicalUnitsAtAnyScale) {
  Canvas c(40, 40, 1.75f);
  c.r->fill_quad(Quad(Rect(10, 10, 10, 10)), Color::kBlack);
  // Snapped to device pixels: 17.5 → 18 .. 35.
  expect_rgb(c.at(18, 18), 0, 0, 0, 0, "first covered pixel");
  expect_rgb(c.at(34, 34), 0, 0, 0, 0, "last covered pixel");
  expect_rgb(c.at(35, 20), 255, 255, 255, 0, "past the right edge");
  expect_rgb(c.at(17, 20), 255, 255, 255, 0, "before the left edge");
}

TEST(Frame, DashedStrokeStartsWithADash) {
  Canvas c(40, 10);
  Frame f({40, 10});
  f.stroke(Path::line({0, 5}, {40, 5}), Stroke(Color::kBlack, 2).with_dash({3, 2}));
  c.r->draw_frame(f, {0, 0});
  std::string pattern;
  // Width 2 around y 5 fills pixel rows 4 and 5 completely, so row 5 is either black or white.
  // Eleven columns hold two full periods of 3 on and 2 off, plus the first pixel of the third
  // dash.
  for (int x = 0; x < 11; ++x) pattern += c.at(x, 5)[0] < 128 ? '#' : '.';
  EXPECT_EQ(pattern, "###..###..#");
}

TEST(Frame, InvalidDashPatternsDrawSolid) {
  for (std::vector<float> dash : {std::vector<float>{0, 0}, std::vector<float>{-1, 2}, std::vector<float>{NAN}}) {
    Canvas c(20, 10);
    Frame f({20, 10});
    f.stroke(Path::line({0, 5}, {20, 5}), Stroke(Color::kBlack, 2).with_dash(dash));
    c.r->draw_frame(f, {0, 0});
    // Cairo puts a context into a lasting error state when given a negative or all-zero dash
    // pattern, so a clean status shows that no such pattern reached it.
    EXPECT_EQ(cairo_status(c.cr), CAIRO_STATUS_SUCCESS);
    for (int x = 1; x < 19; ++x) EXPECT_LT(c.at(x, 5)[0], 128) << x;
  }
}

// Cairo stops drawing for good once a context meets an invalid number; what comes after a
// widget's NaN geometry must still draw.
TEST(Renderer, NonFiniteGeometryLeavesTheRestIntact) {
  Canvas c(40, 40);
  Frame f({40, 40});
  f.fill(Path::circle({NAN, 5}, 3), Color::kBlack);
  f.stroke(Path::line({0, 0}, {INFINITY, 10}), Stroke(Color::kBlack, 2));
  f.stroke(PathBuilder().arc({10, 10}, NAN, 0, 1).build(), Stroke(Color::kBlack, 2));
  f.stroke(Path::line({0, 0}, {10, 10}), Stroke(Color::kBlack, NAN));
  FrameText t;
  t.content = "x";
  t.size = NAN;
  f.fill_text(t);
  c.r->draw_frame(f, {0, 0});
  c.r->fill_quad(Quad(Rect(NAN, 0, 10, 10), {}, Shadow{Color::kBlack, {NAN, 0}, 4}), Color::kBlack);
  // This blur is finite but enormous, so a check for NaN and infinity alone would let it through.
  c.r->fill_quad(Quad(Rect(0, 0, 10, 10), {}, Shadow{Color::kBlack, {0, 0}, 1e9f}), Color::kWhite);
  // The black quad would cover the whole canvas if the layer with the NaN width were ignored; the
  // last check reads (35, 5), which no other shape here is placed over, to show that it was not.
  c.r->with_layer(Rect(0, 0, NAN, 5), [&] { c.r->fill_quad(Quad(Rect(0, 0, 40, 40)), Color::kBlack); });
  c.r->fill_quad(Quad(Rect(20, 20, 10, 10)), Color{0, 1, 0, 1});
  EXPECT_EQ(cairo_status(c.cr), CAIRO_STATUS_SUCCESS);
  expect_rgb(c.at(25, 25), 0, 255, 0, 0, "drawn after the invalid ones");
  expect_rgb(c.at(35, 5), 255, 255, 255, 0, "the undefined clip showed nothing");
}

TEST(Renderer, AntialiasingOffLeavesNoPartialPixels) {
  for (bool on : {true, false}) {
    Canvas c(20, 20);
    c.r->set_antialiasing(on);
    Frame f({20, 20});
    // A radius of 7.3 makes the circle's edge cut through pixels, so smoothing has something to
    // act on. The text drawn below must obey the same switch.
    f.fill(Path::circle({10, 10}, 7.3f), Color::kBlack);
    c.r->draw_frame(f, {0, 0});
    TextRun t;
    t.content = "o";
    t.size = 12;
    c.r->fill_text(t, {2, 2}, Color::kBlack, Rect(0, 0, 20, 20));
    int partial = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) partial += c.at(x, y)[0] != 0 && c.at(x, y)[0] != 255;
    // Without smoothing each pixel is fully black or fully white; the run with smoothing on proves
    // that the count can detect partial ones.
    if (on) EXPECT_GT(partial, 0);
    else EXPECT_EQ(partial, 0);
  }
}

TEST(Frame, CapsJoinsAndGradientFills) {
  Canvas c(60, 30);
  Frame f({60, 30});
  // A round cap adds half the stroke width, here 3, so this line reaches x 7 and covers pixel 8.
  // The butt-capped line below stops at x 10.
  f.stroke(Path::line({10, 5}, {20, 5}), Stroke(Color::kBlack, 6).with_cap(LineCap::Round));
  f.stroke(Path::line({10, 20}, {20, 20}), Stroke(Color::kBlack, 6).with_cap(LineCap::Butt));
  LinearGradient g{{30, 0}, {30, 30}, {}};
  g.add_stop(0, Color{1, 0, 0, 1}).add_stop(1, Color{0, 0, 1, 1});
  f.fill(Path::rectangle({30, 0}, {30, 30}), g);
  c.r->draw_frame(f, {0, 0});
  EXPECT_LT(c.at(8, 5)[0], 128);     // a round cap reaches past the end point
  EXPECT_GT(c.at(8, 20)[0], 200);    // a butt cap does not
  // The centre of the top row is half a pixel into a 30-pixel gradient, so red is about 251 and
  // blue about 4; the bottom row mirrors this.
  expect_rgb(c.at(45, 0), 250, 0, 4, 8, "gradient top");
  expect_rgb(c.at(45, 29), 4, 0, 250, 8, "gradient bottom");
}

TEST(Cache, RedrawsOnlyWhenSizeScaleOrClearChanges) {
  Cache cache;
  int draws = 0;
  auto paint = [&](Frame& f) {
    ++draws;
    f.fill(Path::circle(f.center(), 5), Color::kBlack);
  };
  {
    Canvas c(40, 40);
    // The three calls share size and scale, so paint runs only for the first. The circle's centre
    // (10, 10) in the frame, placed at (10, 10), ends up at (20, 20).
    for (int i = 0; i < 3; ++i) c.r->draw_geometry(cache.draw(*c.r, {20, 20}, paint), {10, 10});
    EXPECT_EQ(draws, 1);
    expect_rgb(c.at(20, 20), 0, 0, 0, 0, "cached circle drawn at its place");
    cache.draw(*c.r, {21, 20}, paint);
    EXPECT_EQ(draws, 2);
    // The size stays 21 by 20 around this call, so the next repaint can only come from the clear.
    cache.clear();
    cache.draw(*c.r, {21, 20}, paint);
    EXPECT_EQ(draws, 3);
  }
  Canvas scaled(40, 40, 1.5f);
  // The size is again 21 by 20, so the changed scale is what forces the repaint. The cache has
  // also outlived the canvas and renderer it was first drawn with.
  cache.draw(*scaled.r, {21, 20}, paint);
  EXPECT_EQ(draws, 4);
  EXPECT_EQ(cache.redraw_count(), 4u);
}

// Draws a red line one pixel high just below its bounds, where a panel's highlight sits.
class LineBelow final : public WidgetCore {
 public:
  explicit LineBelow(float height) : height_(height) {}
  Lengths size() const override { return {Length::fixed(40), Length::fixed(height_)}; }
  LayoutNode layout(Tree&, const Limits& l) override { return LayoutNode(l.resolve(size().width, size().height, {})); }
  void draw(const Tree&, Renderer& r, const DrawStyle&, Layout layout, Cursor, const Rect&) const override {
    Rect b = layout.bounds();
    // The line starts at the bottom edge, so all of it lies outside the widget's own bounds, and a
    // widget of height 0 still has something to show.
    r.fill_quad(Quad(Rect(b.x, b.bottom(), b.width, 1)), Color{1, 0, 0, 1});
  }

 private:
  float height_;
};

// A widget's drawing is not clipped to its bounds (nor culled when it has no height); a
// container clips only when asked to.
TEST(Layer, WidgetsDrawOutsideTheirBoundsUnlessAContainerClips) {
  using S = std::string;
  for (float scale : {1.0f, 1.75f}) {
    for (bool clip : {false, true}) {
      probe::Harness<S> h(probe::Scripted<S>([clip](Size) {
        Column<S> col;
        col.push(Container<S>(LineBelow(20)).clip(clip).style([] {
          ContainerStyle cs;
          cs.background = Color{0, 0, 1, 1};
          return cs;
        }));
        // This box paints nothing, so the panel's line at y 20 to 21 stays visible, and it puts
        // the separator at y 30. Something painted here would cover the line and hide the effect
        // of clip.
        col.push(probe::Box(Length::fixed(40), Length::fixed(10)));
        col.push(LineBelow(0));  // a zero-height separator at y 30, drawing its line below it
        col.push(probe::Box(Length::fixed(40), Length::fixed(20)));
        return Element<S>(std::move(col));
      }), {60, 60}, scale);
      h.window.render();
      auto red = [&](float logical_y) {
        // Samples the middle of the 40-wide column. At scale 1.75, y 20.5 becomes row 35, where
        // the panel's line begins, and y 30.5 becomes row 53, where the separator's edge at 52.5
        // is snapped.
        uint32_t p = h.window.pixel(int(20 * scale), int(logical_y * scale));
        // The blue check is needed because white also has full red; the panel's blue background
        // fails the red check.
        return (p >> 16 & 255) == 255 && (p & 255) == 0;
      };
      EXPECT_EQ(red(20.5f), !clip) << "the line below the panel, scale " << scale << " clip " << clip;
      EXPECT_FALSE(red(19.5f)) << "the panel itself, scale " << scale;
      EXPECT_TRUE(red(30.5f)) << "the separator's line, scale " << scale;
    }
  }
}

// Small primitives (and groups drawn with draw_kept) are painted from rasters kept between frames, and a large top-to-bottom
// gradient is filled as its gradient rows plus a flat part: neither may change what is seen. Each
// scene sits at fractional places and partly under fractional clip edges (where painting a
// finished raster would cut its edge pixels twice), drawn twice with rasters (the second time
// from the kept ones) and once straight.
TEST(KeptRasters, LookLikeStraightDrawing) {
  // No Runtime is created here to bring in settings, so they are applied directly, before the
  // scenes that draw text.
  apply_settings(probe::test_settings());
  constexpr float kInf = TextRun::kInfinityF();
  AngleGradient card(kPi);
  // The last stop is at 0.4, so the colour is constant below it. On the 50.2-high card of the
  // second scene, the gradient ends about 20 units down and the rest is the flat part.
  card.add_stop(0, Color::rgb8(30, 32, 36)).add_stop(0.4f, Color::rgb8(18, 19, 22));
  struct Scene {
    const char* name;
    std::function<void(Renderer&)> draw;
  };
  const Scene scenes[] = {
      {"quads with borders, shadows and a gradient",
       [&](Renderer& r) {
         r.fill_quad(Quad(Rect(3.3f, 4.6f, 30.2f, 18.7f), Border{Color{0.2f, 0.6f, 0.9f, 1}, 1, Radius(6)},
                          Shadow{Color{0, 0, 0, 0.45f}, {0, 1}, 2}, false),
                     card);
         r.fill_quad(Quad(Rect(40.15f, 6.4f, 9.3f, 9.3f), Border{Color{1, 1, 1, 0.8f}, 2, Radius(4.65f)}, {}, false),
                     Color{0.9f, 0.4f, 0.1f, 0.6f});
       }},
      {"a card whose flat part is filled apart", [&](Renderer& r) {
         r.fill_quad(Quad(Rect(2.4f, 2.7f, 70.5f, 50.2f), Border{Color::kTransparent, 0, Radius(3)}, {}, false), card);
       }},
      {"a group of quads and a text through one kept raster",
       [&](Renderer& r) {
         // Each pass draws key 42 twice, once plainly and once translated under a clip, so one key
         // has to serve both places.
         r.draw_kept(42, Rect(2.5f, 2.5f, 60, 30), [&](Renderer& g) {
           for (int i = 0; i < 5; ++i)
             g.fill_quad(Quad(Rect(3.7f + 11.3f * static_cast<float>(i), 3.2f, 10.4f, 27.6f),
                              Border{Color::kTransparent, 0, Radius(0, 0, 3, 3)}, {}, false),
                         card);
           TextRun run;
           run.content = "C4";
           run.size = 9;
           run.align_y = VAlign::Center;
           g.fill_text(run, {8.9f, 24.3f}, Color{0.5f, 0.5f, 0.5f, 1}, Rect(0, 0, kInf, kInf));
         });
       }},
      {"text and a stroked frame",
       [&](Renderer& r) {
         TextRun run;
         run.content = "Damping 0.50";
         run.size = 11;
         r.fill_text(run, {4.3f, 30.45f}, Color{0.1f, 0.1f, 0.1f, 1}, Rect(0, 0, kInf, kInf));
         Frame f({30, 20});
         f.stroke(Path::build([](PathBuilder& b) { b.move_to({1, 18}).line_to({10, 2}).line_to({28, 12}); }),
                  Stroke(Color{0.8f, 0.2f, 0.5f, 1}, 1.75f).with_cap(LineCap::Round).with_join(LineJoin::Round));
         r.draw_frame(f, {40.6f, 28.3f});
       }},
  };
  for (float scale : {1.0f, 1.75f}) {
    for (const Scene& scene : scenes) {
      SCOPED_TRACE(std::string(scene.name) + ", scale " + std::to_string(scale));
      auto draw = [&](Renderer& r) {
        scene.draw(r);
        // A shift of 60 units is 105 whole pixels at scale 1.75, so both copies sit at the same
        // fraction of a pixel and the second differs only by its clip.
        r.with_translation({0, 60}, [&] { r.with_layer(Rect(5.45f, 6.3f, 50.3f, 30.35f), [&] { scene.draw(r); }); });
      };
      Canvas kept(80, 120, scale), straight(80, 120, scale);
      draw(*kept.r);
      // The scenes contain translucent colours, so a second pass over the first would come out
      // darker than the single straight pass. The clear removes the pixels between them.
      kept.r->clear(Color::kWhite);
      draw(*kept.r);
      // The switch has to come before the drawing, or this canvas would use rasters too and the
      // comparison would prove nothing.
      straight.r->set_kept_rasters(false);
      draw(*straight.r);
      int worst = 0;
      const int w = cairo_image_surface_get_width(kept.surface), h = cairo_image_surface_get_height(kept.surface);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int ch = 0; ch < 4; ++ch) worst = std::max(worst, std::abs(kept.at(x, y)[ch] - straight.at(x, y)[ch]));
      // Two steps out of 255 leave room for rounding when a raster is composited, while a doubly
      // cut edge pixel would differ by far more.
      EXPECT_LE(worst, 2);
    }
  }
  // The card drawn straight matches one gradient fill of the whole shape.
  for (float scale : {1.0f, 1.75f}) {
    Canvas split(80, 60, scale), whole(80, 60, scale);
    split.r->set_kept_rasters(false);
    // Picks the card scene by its index, so reordering the table breaks this check. The rectangle
    // and the corner radius of 3 used below must also match that scene's quad.
    scenes[1].draw(*split.r);
    cairo_save(whole.cr);  // the renderer has scaled the context to logical units
    const Rect b(2.4f, 2.7f, 70.5f, 50.2f);
    const LinearGradient line = card.to_linear(b);
    cairo_pattern_t* p = cairo_pattern_create_linear(line.start.x, line.start.y, line.end.x, line.end.y);
    for (const ColorStop& stop : line.stops)
      cairo_pattern_add_color_stop_rgba(p, stop.offset, stop.color.r, stop.color.g, stop.color.b, stop.color.a);
    // An arc is joined by a line to the current point if there is one; starting a new subpath
    // avoids a stray line. The four arcs then run clockwise from the top-left, and Cairo adds the
    // straight sides between them.
    cairo_new_sub_path(whole.cr);
    cairo_arc(whole.cr, b.x + 3, b.y + 3, 3, kPi, 1.5 * kPi);
    cairo_arc(whole.cr, b.right() - 3, b.y + 3, 3, 1.5 * kPi, 2 * kPi);
    cairo_arc(whole.cr, b.right() - 3, b.bottom() - 3, 3, 0, 0.5 * kPi);
    cairo_arc(whole.cr, b.x + 3, b.bottom() - 3, 3, 0.5 * kPi, kPi);
    cairo_close_path(whole.cr);
    cairo_set_source(whole.cr, p);
    cairo_fill(whole.cr);
    // The context holds its own reference to the pattern from cairo_set_source, so this drops only
    // the local one.
    cairo_pattern_destroy(p);
    cairo_restore(whole.cr);
    int worst = 0;
    for (int y = 0; y < int(60 * scale); ++y)
      for (int x = 0; x < int(80 * scale); ++x)
        for (int ch = 0; ch < 4; ++ch) worst = std::max(worst, std::abs(split.at(x, y)[ch] - whole.at(x, y)[ch]));
    EXPECT_LE(worst, 2) << "scale " << scale;
  }
}

}  // namespace
