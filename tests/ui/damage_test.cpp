// Drawing only what changed: the damage found by recording two frames, and a frame drawn inside
// its damage only, which must come out pixel for pixel as the whole frame drawn afresh.
#include <gtest/gtest.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "probe.hpp"
#include "ui/damage.hpp"

using namespace ui;
using probe::Scripted;

namespace {

DrawRecord rec(uint64_t f, DeviceBox b) { return {f, b}; }

TEST(Damage, BetweenTwoRecordings) {
  const DeviceBox a{0, 0, 10, 10}, b{100, 0, 110, 10}, c{200, 0, 210, 10}, d{300, 0, 310, 10};
  struct Case {
    const char* what;
    FrameRecording before, after;
    std::vector<DeviceBox> damage;
  };
  const Case cases[] = {
      {"the same", {{rec(1, a), rec(2, b)}, {}, {}}, {{rec(1, a), rec(2, b)}, {}, {}}, {}},
      {"one changed in place", {{rec(1, a), rec(2, b), rec(3, c)}, {}, {}}, {{rec(1, a), rec(9, b), rec(3, c)}, {}, {}}, {b}},
      {"one moved", {{rec(1, a), rec(2, b)}, {}, {}}, {{rec(1, a), rec(7, d)}, {}, {}}, {b, d}},
      {"one added in the middle", {{rec(1, a), rec(3, c)}, {}, {}}, {{rec(1, a), rec(2, b), rec(3, c)}, {}, {}}, {b}},
      {"one removed", {{rec(1, a), rec(2, b), rec(3, c)}, {}, {}}, {{rec(1, a), rec(3, c)}, {}, {}}, {b}},
      {"raw drawing, before and now", {{rec(1, a)}, c, {}}, {{rec(1, a)}, d, {}}, {c, d}},
      {"overlapping boxes merge", {{rec(1, a), rec(2, DeviceBox{5, 5, 20, 20})}, {}, {}},
       {{rec(8, a), rec(9, DeviceBox{5, 5, 20, 20})}, {}, {}}, {DeviceBox{0, 0, 20, 20}}},
  };
  for (const Case& k : cases) EXPECT_EQ(damage_between(k.before, k.after), k.damage) << k.what;
}

// Draws a box straight on cairo, as some displays do.
class RawBox final : public WidgetCore {
 public:
  explicit RawBox(float x) : x_(x) {}
  Lengths size() const override { return {Length::fixed(60), Length::fixed(20)}; }
  LayoutNode layout(Tree&, const Limits& l) override { return LayoutNode(l.resolve(size().width, size().height, {})); }
  void draw(const Tree&, Renderer& r, const DrawStyle&, Layout layout, Cursor, const Rect&) const override {
    cairo_t* cr = r.cairo();
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.2, 0.8, 0.3);
    cairo_rectangle(cr, layout.bounds().x + x_, layout.bounds().y + 4, 12, 12);
    cairo_fill(cr);
    cairo_restore(cr);
  }

 private:
  float x_;
};

// A circle kept as a cached raster; it grows with the step.
class CachedDot final : public WidgetCore {
 public:
  explicit CachedDot(float radius) : radius_(radius) {}
  struct State {
    Cache cache;
  };
  Lengths size() const override { return {Length::fixed(40), Length::fixed(40)}; }
  LayoutNode layout(Tree&, const Limits& l) override { return LayoutNode(l.resolve(size().width, size().height, {})); }
  Tag tag() const override { return Tag::of<State>(); }
  std::unique_ptr<StateBase> state() const override { return make_state<State>(); }
  void draw(const Tree& tree, Renderer& r, const DrawStyle&, Layout layout, Cursor, const Rect&) const override {
    auto& st = const_cast<Tree&>(tree).state_as<State>();
    const float rad = radius_;
    const Size size{rad * 2 + 2, rad * 2 + 2};
    r.draw_geometry(st.cache.draw(r, size, [rad](Frame& f) { f.fill(Path::circle(f.center(), rad), Color::rgb8(200, 60, 60)); }),
                    layout.bounds().position());
  }

 private:
  float radius_;
};

ContainerStyle panel(Color c, bool shadow) {
  ContainerStyle s;
  AngleGradient g(3.14159265f);
  g.add_stop(0, c).add_stop(1, Color::rgb8(20, 22, 26));
  s.background = g;
  s.border = Border{Color::rgb8(60, 64, 70), 1, Radius(6)};
  if (shadow) s.shadow = Shadow{Color{0, 0, 0, 0.5f}, {0, 2}, 6};
  return s;
}

// A view whose parts change with the step: a text, a moving shadowed card, a gradient, a clipped
// child sliding out of its container, a cached raster that grows, an element that comes and goes
// in the middle of a row, and a box drawn straight on cairo.
Element<int> stepped_view(int step) {
  Column<int> col;
  col.spacing(6).padding(Padding(8));
  col.push(text("Step " + std::to_string(step)).size(13 + step % 3));
  Row<int> row;
  row.spacing(4);
  row.push(Container<int>(text("A").size(11)).padding(Padding(4)).style([] { return panel(Color::rgb8(90, 90, 90), false); }));
  if (step % 2 == 1) row.push(Container<int>(text("middle").size(11)).padding(Padding(4)).style([] {
    return panel(Color::rgb8(40, 90, 160), true);
  }));
  row.push(Container<int>(text("B").size(11)).padding(Padding(4)).style([] { return panel(Color::rgb8(90, 90, 90), false); }));
  col.push(std::move(row));
  col.push(Container<int>(Space(Length::fixed(40), Length::fixed(24)))
               .padding(Padding(0, 0, 0, 10.0f + 13.5f * static_cast<float>(step)))
               .style([step] { return panel(Color::rgb8(120, 40 + 20 * step, 80), true); }));
  col.push(Container<int>(Container<int>(text("slides away").size(12)).padding(Padding(0, 0, 0, 20.0f * static_cast<float>(step))))
               .width(Length::fixed(90))
               .clip(true)
               .style([] { return panel(Color::rgb8(50, 50, 50), false); }));
  col.push(Element<int>(CachedDot(6.0f + static_cast<float>(step % 3) * 3)));
  col.push(Element<int>(RawBox(static_cast<float>(step * 7 % 40))));
  col.push(text("unchanged below").size(11));
  return Element<int>(std::move(col));
}

bool same_pixels(cairo_surface_t* a, cairo_surface_t* b) {
  const int h = cairo_image_surface_get_height(a);
  const int w = cairo_image_surface_get_width(a);
  for (int y = 0; y < h; ++y)
    if (std::memcmp(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a),
                    cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b), static_cast<size_t>(w) * 4) != 0)
      return false;
  return true;
}

TEST(Damage, DrawingOnlyTheDamageGivesTheWholeFrame) {
  for (float scale : {1.0f, 1.5f}) {
    int step = 0;
    auto view = [&step](Size) { return stepped_view(step); };
    probe::Harness<int> partial(Scripted<int>(view), {220, 260}, scale);
    probe::Harness<int> whole(Scripted<int>(view), {220, 260}, scale);
    partial.window.render_damaged();
    for (step = 1; step < 8; ++step) {
      SCOPED_TRACE(std::to_string(scale) + " step " + std::to_string(step));
      partial.window.inject(window::Resized{{220, 260}});
      whole.window.inject(window::Resized{{220, 260}});
      const std::vector<DeviceBox> damage = partial.window.render_damaged();
      whole.window.render();
      EXPECT_FALSE(damage.empty());
      EXPECT_TRUE(same_pixels(partial.window.surface(), whole.window.surface()));
    }
    // The same view again: only what is drawn straight on cairo is drawn again.
    step = 7;
    partial.window.inject(window::Resized{{220, 260}});
    const std::vector<DeviceBox> again = partial.window.render_damaged();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_LE(again[0].x1 - again[0].x0, std::ceil(12 * scale) + 4);
    EXPECT_LE(again[0].y1 - again[0].y0, std::ceil(12 * scale) + 4);
  }
}

// A change of one text damages that text's neighbourhood, not the window.
TEST(Damage, SmallChangeSmallDamage) {
  int step = 0;
  auto view = [&step](Size) {
    return Element<int>(Column<int>()
                            .padding(Padding(10))
                            .spacing(10)
                            .push(text("fixed title").size(14))
                            .push(text(std::to_string(step)).size(12))
                            .push(Container<int>(Space(Length::fill(), Length::fixed(200))).style([] {
                              return panel(Color::rgb8(70, 70, 70), true);
                            })));
  };
  probe::Harness<int> h(Scripted<int>(view), {400, 300}, 1.0f);
  h.window.render_damaged();
  step = 1;
  h.window.inject(window::Resized{{400, 300}});
  const std::vector<DeviceBox> damage = h.window.render_damaged();
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_LT((damage[0].x1 - damage[0].x0) * (damage[0].y1 - damage[0].y0), 40 * 40);
  EXPECT_GT(damage[0].y0, 20);  // below the title
}

// Stands for a display that moves with the time: a rounded bar whose place comes from *at (the
// time, for the test), at fractions of a pixel; it counts its draws.
class MovingBar final : public WidgetCore {
 public:
  MovingBar(const int* at, int* draws) : at_(at), draws_(draws) {}
  Lengths size() const override { return {Length::fixed(80), Length::fixed(30)}; }
  LayoutNode layout(Tree&, const Limits& l) override { return LayoutNode(l.resolve(size().width, size().height, {})); }
  void draw(const Tree&, Renderer& r, const DrawStyle&, Layout layout, Cursor, const Rect&) const override {
    ++*draws_;
    const Rect b = layout.bounds();
    r.moves_within(b);
    const Rect bar(b.x + 1.5f + 9.3f * static_cast<float>(*at_ % 4), b.y + 2.5f, 30, 25);
    r.fill_quad(Quad(bar, Border{Color::rgb8(240, 240, 240), 1.5f, Radius(6)}, {}, false), Color::rgb8(40, 160, 220));
  }

 private:
  const int* at_;
  int* draws_;
};

// A frame that only redraws the same view for a display that moves with the time is drawn once
// (not recorded first), only around that display, and comes out as the whole frame drawn afresh.
// So does the next recorded frame, also where it looks as the last recording did but not as the
// screen does (the display came back to where it was recorded).
TEST(Damage, SameViewDrawnAgainOnlyWhereItMoves) {
  for (float scale : {1.0f, 1.75f}) {
    SCOPED_TRACE(scale);
    int at = 0, draws = 0, whole_draws = 0;
    std::string title = "Title";
    auto view_counting = [&](int* counter) {
      return [&at, &title, counter](Size) {
        Column<int> col;
        col.spacing(6).padding(Padding(8.5f));
        col.push(text(title).size(13));
        col.push(Row<int>().spacing(5).push(text("left").size(11)).push(test_id("bar", Element<int>(MovingBar(&at, counter)))).push(text("right").size(11)));
        col.push(Container<int>(text("below").size(11)).padding(Padding(4)).style([] { return panel(Color::rgb8(90, 90, 90), true); }));
        return Element<int>(std::move(col));
      };
    };
    auto again = [] { return Subscription<int>::redraw_when([](bool) { return true; }); };
    probe::Harness<int> partial(Scripted<int>(view_counting(&draws), {}, again), {240, 130}, scale);
    probe::Harness<int> whole(Scripted<int>(view_counting(&whole_draws)), {240, 130}, scale);
    partial.window.render_damaged();
    EXPECT_FALSE(partial.runtime->same_view_again());  // drawn, and nothing asked for since
    const Rect bar = *partial.runtime->bounds_of("bar");
    for (at = 1; at <= 3; ++at) {
      SCOPED_TRACE("at " + std::to_string(at));
      partial.window.tick();
      ASSERT_TRUE(partial.runtime->same_view_again());
      draws = 0;
      const std::vector<DeviceBox> damage = partial.window.render_damaged();
      EXPECT_EQ(draws, 1);
      ASSERT_EQ(damage.size(), 1u);
      EXPECT_LE(damage[0].x0, bar.x * scale);
      EXPECT_GE(damage[0].x1, (bar.x + bar.width) * scale);
      EXPECT_LE(damage[0].x1 - damage[0].x0, std::ceil(bar.width * scale) + 6);
      EXPECT_LE(damage[0].y1 - damage[0].y0, std::ceil(bar.height * scale) + 6);
      whole.window.render();
      EXPECT_TRUE(same_pixels(partial.window.surface(), whole.window.surface()));
    }
    // A new view, the bar back where the last recording had it.
    at = 4;
    title = "Title 2";
    partial.window.inject(window::Resized{{240, 130}});
    whole.window.inject(window::Resized{{240, 130}});
    partial.window.render_damaged();
    whole.window.render();
    EXPECT_TRUE(same_pixels(partial.window.surface(), whole.window.surface()));
    EXPECT_TRUE(partial.window.render_damaged().empty());  // nothing asked for, nothing drawn
  }
}

}  // namespace
