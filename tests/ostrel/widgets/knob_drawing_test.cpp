// How the knob draws: two gallery images per scale (the face's states and the ring and circles),
// each a grid of cells with one knob per cell in rows of diameter 24, 34 and 44, and pixel probes
// of the facts the pictures show (arc ends, clamped host modulation, ring colours, disabled).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ostrel/src/widgets/knob.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/widgets/widget_params.hpp"
#include "ui/widgets.hpp"

using dravik::ParamMessage;
using editor_support::Rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::Knob;
using ostrel::ModRing;

namespace {

// 80 × 1.75 = 140 and 84 × 1.75 = 147, so neighbouring cells meet in the gallery without a
// fractional seam. Keep this true when changing either size.
constexpr float kCellW = 80.0f, kCellH = 84.0f;  // both give whole device pixels at 1.75
constexpr float kTop = 4.0f;                     // the knob's top in its cell
constexpr ui::Color kSourceA = ui::Color::rgb8(106, 157, 234);
constexpr ui::Color kSourceB = ui::Color::rgb8(34, 201, 220);
constexpr float kPi = std::numbers::pi_v<float>;

// One knob in a cell: what the view builds (from the cell's own parameters) and what happens to it
// before the picture is taken (the face centre is given).
struct Cell {
  const char* name;
  // Runs before the view is built, so the first build already sees these values. May be empty.
  std::function<void(widget_tests::WidgetParams&)> set;
  // Called whenever the view is built, so it has to return a fresh knob each time and must not use
  // up anything it captured.
  std::function<Knob(widget_tests::WidgetParams&, float d)> make;
  // Runs after the build and before the render. May be empty, and may leave the button pressed,
  // because CellView releases it.
  std::function<void(ViewHarness<ParamMessage>&, ui::Point centre, float d)> act;
};

// A cell's window with its knob at the top, centred.
class CellView {
 public:
  // The order matters: parameters are set, the view is built, the cell's action runs, and only
  // then is the picture rendered. The view builder keeps a reference to the cell and a pointer to
  // this object, so the cell must outlive the view.
  CellView(const Cell& cell, float d, float scale) {
    if (cell.set) cell.set(p_);
    h_ = std::make_unique<ViewHarness<ParamMessage>>(
        [this, &cell, d] {
          return ui::Element<ParamMessage>(ui::container(ui::Element<ParamMessage>(cell.make(p_, d)))
                                               .width(ui::Length::fill())
                                               .align_x(ui::Alignment::Center)
                                               .padding(ui::Padding(kTop, 0, 0, 0)));
        },
        ViewOptions({kCellW, kCellH}, scale, 1.0f, ostrel::SURFACE), [this](const ParamMessage& m) { gui_.apply(m); });
    if (cell.act) cell.act(*h_, centre(d), d);
    h_->render();
  }
  // The picture is taken mid-gesture; the release then closes what the cell opened.
  ~CellView() {
    // This runs while the harness, the context and the parameters still exist, so the end of the
    // gesture reaches the recorder before the balance check.
    h_->release();
    EXPECT_TRUE(gui_.gestures_balanced());
  }
  // The container centres the knob across the cell and pads it from the top; diameter 44 gives
  // (40, 26). Actions and probes both rely on this point, so it must follow any change to the
  // layout.
  static ui::Point centre(float d) { return {kCellW / 2.0f, kTop + d / 2.0f}; }
  ViewHarness<ParamMessage>& harness() { return *h_; }

 private:
  widget_tests::WidgetParams p_;
  // Declaration order matters: the context is built from the parameters' entries, and the harness,
  // declared last, is destroyed first, while what its callbacks use is still alive.
  editor_support::RecordingGuiContext gui_{p_.entries()};
  std::unique_ptr<ViewHarness<ParamMessage>> h_;
};

// Rows of diameters 24, 34, 44; one column per cell.
::testing::AssertionResult gallery_matches(const std::string& name, const std::vector<Cell>& cells, float scale) {
  const float ds[] = {24.0f, 34.0f, 44.0f};
  // Rounded rather than truncated, so a product that lands just below a whole number does not lose
  // a pixel. At 1.75 a cell is 140 × 147.
  const int cw = static_cast<int>(std::lround(kCellW * scale)), ch = static_cast<int>(std::lround(kCellH * scale));
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw * static_cast<int>(cells.size()), ch * 3);
  cairo_t* cr = cairo_create(out);
  for (int row = 0; row < 3; ++row) {
    for (size_t col = 0; col < cells.size(); ++col) {
      // A new view per cell gives it its own parameters, so a drag in one cell cannot change the
      // next. It lives until the end of the loop body, after its surface has been painted into the
      // sheet.
      CellView v(cells[col], ds[row], scale);
      cairo_set_source_surface(cr, v.harness().surface(), static_cast<double>(cw * static_cast<int>(col)),
                               static_cast<double>(ch * row));
      cairo_paint(cr);
    }
  }
  // The drawing context goes first, but the sheet itself must stay until the comparison has read
  // it; the result is kept in a local so the sheet can be freed before returning.
  cairo_destroy(cr);
  auto result = editor_support::matches_reference(out, TOLVAR_REFERENCES, name);
  cairo_surface_destroy(out);
  return result;
}

Knob labelled(host::FloatParam& p, float d, const char* label = "Level") {
  return Knob(p).diameter(d).label(label);
}

// The unused diameter is there to fit the signature of Cell::act, as the ring helpers need it.
void hover(ViewHarness<ParamMessage>& h, ui::Point c, float) { h.move_to(c); }
// The button stays down so that the picture shows the dragged state; from 0.3 the level goes to
// 0.4.
void drag_up(ViewHarness<ParamMessage>& h, ui::Point c, float) {
  h.press_at(c);
  h.move_to(c + ui::Vector{0, -30});  // + 0.1
}
// The ring lies 6 inside the knob's edge, at radius 16 for diameter 44 and 6 for 24. Straight up
// is value 0.5, which falls inside the 0.3 to 0.8 arc of the cells that use this.
void hover_ring(ViewHarness<ParamMessage>& h, ui::Point c, float d) { h.move_to(c + ui::Vector{0, -(d / 2.0f - 6.0f)}); }
void drag_ring(ViewHarness<ParamMessage>& h, ui::Point c, float d) {
  h.press_at(c + ui::Vector{0, -(d / 2.0f - 6.0f)});
  h.move_to(c + ui::Vector{0, -(d / 2.0f - 6.0f) - 15.0f});
}

std::vector<Cell> face_cells() {
  using P = widget_tests::WidgetParams;
  // The inner lambda copies v, because the cell calls it long after this helper has returned.
  auto at = [](float v) { return [v](P& p) { p.level.set_normalized(v, 0.0f); }; };
  auto label = [](P& p, float d) { return labelled(p.level, d); };
  return {
      {"idle", at(0.3f), label, {}},
      {"hover", at(0.3f), label, hover},
      {"drag", at(0.3f), label, drag_up},
      {"zero", at(0.0f), label, {}},
      {"full", at(1.0f), label, {}},
      {"bipolar 0.25", at(0.25f), [](P& p, float d) { return labelled(p.level, d).bipolar(true); }, {}},
      {"bipolar 0.5", at(0.5f), [](P& p, float d) { return labelled(p.level, d).bipolar(true); }, {}},
      {"host modulation above 1",
       [](P& p) {
         // 0.7 + 0.5 = 1.2, past the top of the range; the next cell goes to 0.2 - 0.5 = -0.3,
         // below the bottom.
         p.level.set_normalized(0.7f, 0.0f);
         p.level.set_modulation(0.5f, 0.0f);
       },
       label, {}},
      {"host modulation below 0",
       [](P& p) {
         p.level.set_normalized(0.2f, 0.0f);
         p.level.set_modulation(-0.5f, 0.0f);
       },
       label, {}},
      {"disabled", at(0.6f),
       [](P& p, float d) {
         // Ring, live value, highlight and arm colour are set together, and the cell is hovered
         // too, so the picture shows how disabling treats them at once.
         return labelled(p.level, d)
             .disabled(true)
             .ring(ModRing{{kSourceA}, 0.3f, 0.9f})
             .live_value(0.5f)
             .highlighted(true)
             .arm_colour(kSourceA);
       },
       hover},
      {"value only", at(0.3f), [](P& p, float d) { return Knob(p.level).diameter(d).show_value(true); }, {}},
      {"face only", at(0.3f), [](P& p, float d) { return Knob(p.level).diameter(d); }, {}},
      {"sync text", [](P& p) { p.division.set_plain(11); }, [](P& p, float d) { return Knob(p.division).diameter(d).label("Rate"); },
       {}},
  };
}

std::vector<Cell> ring_cells() {
  using P = widget_tests::WidgetParams;
  // At 0.5 the pointer stands straight up, the same in all these cells, so the pictures differ by
  // ring and circle and not by the level set.
  auto half = [](P& p) {
    p.level.set_normalized(0.5f, 0.0f);
    p.amount.set_normalized(0.75f, 0.0f);
  };
  auto ring = [](ModRing r, std::optional<float> live = std::nullopt) {
    return [r, live](P& p, float d) { return labelled(p.level, d).ring(r).live_value(live).ring_param(&p.amount); };
  };
  auto armed = [](bool highlighted) {
    return [highlighted](P& p, float d) {
      // The action is moved into the knob, so a new one is made per call; a captured one would be
      // empty on a second build. It points to the cell's own amount parameter, which outlives the
      // view.
      ostrel::ArmAction a;
      a.amount = &p.amount;
      return labelled(p.level, d)
          .ring(ModRing{{kSourceB}, 0.45f, 0.6f})
          .arm(std::move(a))
          .arm_colour(kSourceB)
          .highlighted(highlighted);
    };
  };
  // The odd spans are deliberate: swapped ends repeat the first cell's arc backwards, the dot
  // spans 0.0005 of the 270 degree sweep, about 0.14 degrees, and the last span and its live value
  // lie outside 0 to 1.
  return {
      {"arc and live value", half, ring(ModRing{{kSourceA}, 0.3f, 0.8f}, 0.62f), {}},
      {"swapped ends", half, ring(ModRing{{kSourceA}, 0.8f, 0.3f}, 0.62f), {}},
      {"dot", half, ring(ModRing{{kSourceA}, 0.4f, 0.4005f}), {}},
      {"two colours", half, ring(ModRing{{kSourceA, kSourceB}, 0.2f, 0.7f}), {}},
      {"span beyond the ends", half, ring(ModRing{{kSourceB}, -0.3f, 1.4f}, 1.2f), {}},
      {"live value without ring", half, [](P& p, float d) { return labelled(p.level, d).live_value(0.8f); }, {}},
      {"ring hovered", half, ring(ModRing{{kSourceA}, 0.3f, 0.8f}), hover_ring},
      {"ring dragged", half, ring(ModRing{{kSourceA}, 0.3f, 0.8f}), drag_ring},
      {"armed", half, armed(false), {}},
      {"armed and hovered", half, armed(false), hover},
      {"highlighted over armed", half, armed(true), {}},
      {"highlighted", half, [](P& p, float d) { return labelled(p.level, d).highlighted(true); }, {}},
  };
}

TEST(KnobDrawing, FaceGallery) {
  // The same cells serve both scales, because parameter state lives in each CellView and not in
  // the cell.
  const auto cells = face_cells();
  EXPECT_TRUE(gallery_matches("knob_faces_1", cells, 1.0f));
  EXPECT_TRUE(gallery_matches("knob_faces_1.75", cells, 1.75f));
}

TEST(KnobDrawing, RingGallery) {
  const auto cells = ring_cells();
  EXPECT_TRUE(gallery_matches("knob_rings_1", cells, 1.0f));
  EXPECT_TRUE(gallery_matches("knob_rings_1.75", cells, 1.75f));
}

// --- Probes --------------------------------------------------------------------------------------

// The point at normalised value v on a circle of radius r round the face centre.
ui::Point on_circle(ui::Point c, float r, float v) {
  // The angle runs clockwise from 12 o'clock over 270 degrees: 0 is at 225 degrees (lower left),
  // 0.5 at the top, and 1 at 135 degrees (lower right).
  const float theta = v * 1.5f * kPi + 1.25f * kPi;
  // Cosine is subtracted because y grows downwards on the screen.
  return {c.x + r * std::sin(theta), c.y - r * std::cos(theta)};
}

Rgba8 rgb(ui::Color c) { return editor_support::rgba8(c.r, c.g, c.b, c.a); }

TEST(KnobDrawing, ArcsRingsAndCirclesWhereTheyBelong) {
  using P = widget_tests::WidgetParams;
  const Rgba8 track = rgb(ui::Color::rgb8(36, 40, 45)), accent = rgb(ostrel::ACCENT);
  const Rgba8 grey = rgb(ui::Color::rgb8(154, 160, 168)), surface = rgb(ostrel::SURFACE);
  struct Probe {
    // At diameter 44, 3 is the value arc at radius 19, 6 the modulation ring at 16, and 0.5 the
    // outer highlight or arm circle at 21.5.
    float radius_from_edge;  // the circle: d / 2 minus this
    float value;             // where on it
    Rgba8 colour;
  };
  struct Case {
    const char* name;
    Cell cell;
    std::vector<Probe> probes;
  };
  auto at = [](float v) { return [v](P& p) { p.level.set_normalized(v, 0.0f); }; };
  // Probes sit 0.02 either side of an arc's end where the end matters: for 0.6, accent at 0.58 and
  // track at 0.62. That is 5.4 degrees, about 1.8 units at radius 19, enough to stay clear of the
  // edge.
  const Case cases[] = {
      {"unipolar arc from 0 to the value",
       {"", at(0.6f), [](P& p, float d) { return Knob(p.level).diameter(d); }, {}},
       {{3, 0.02f, accent}, {3, 0.58f, accent}, {3, 0.62f, track}, {3, 0.98f, track}}},
      {"bipolar 0.25 grows from 12 o'clock to the left",
       {"", at(0.25f), [](P& p, float d) { return Knob(p.level).diameter(d).bipolar(true); }, {}},
       {{3, 0.2f, track}, {3, 0.3f, accent}, {3, 0.45f, accent}, {3, 0.55f, track}}},
      {"host modulation above 1 is drawn at 1",
       {"",
        [](P& p) {
          // 0.7 + 0.6 = 1.3, so an arc held to the range must reach the probe at 0.98.
          p.level.set_normalized(0.7f, 0.0f);
          p.level.set_modulation(0.6f, 0.0f);
        },
        [](P& p, float d) { return Knob(p.level).diameter(d); }, {}},
       {{3, 0.98f, accent}}},
      {"host modulation below 0 leaves no arc",
       {"",
        [](P& p) {
          p.level.set_normalized(0.2f, 0.0f);
          p.level.set_modulation(-0.5f, 0.0f);
        },
        [](P& p, float d) { return Knob(p.level).diameter(d); }, {}},
       {{3, 0.02f, track}, {3, 0.15f, track}}},
      {"two source colours make a grey ring",
       {"", at(0.5f),
        [](P& p, float d) { return Knob(p.level).diameter(d).ring(ModRing{{kSourceA, kSourceB}, 0.3f, 0.6f}); }, {}},
       {{6, 0.45f, grey}}},
      {"one source colour keeps it",
       {"", at(0.5f), [](P& p, float d) { return Knob(p.level).diameter(d).ring(ModRing{{kSourceA}, 0.6f, 0.3f}); },
        {}},
       {{6, 0.45f, rgb(kSourceA)}}},
      {"a disabled knob shows no ring and a dimmed arc",
       {"", at(0.5f),
        [](P& p, float d) {
          // The probe at 0.2 is under the value 0.5, so it must find the dimmed arc and not the
          // track; the one on the outer circle must find bare surface although the highlight is
          // on.
          return Knob(p.level).diameter(d).disabled(true).ring(ModRing{{kSourceA}, 0.3f, 0.6f}).highlighted(true);
        },
        {}},
       {{3, 0.2f, rgb(ui::Color::rgb8(58, 63, 70))}, {0.5f, 0.5f, surface}}},
      {"the highlight wins over the arm circle",
       {"", at(0.5f), [](P& p, float d) { return Knob(p.level).diameter(d).highlighted(true).arm_colour(kSourceA); },
        {}},
       {{0.5f, 0.5f, accent}}},
      {"a changed accent redraws the face",
       {"", at(0.6f), [](P& p, float d) { return Knob(p.level).diameter(d).accent(kSourceB); }, {}},
       {{3, 0.3f, rgb(kSourceB)}}},
  };
  const float d = 44.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Device scale 4, so a probe never lands on an anti-aliased edge of a 1-pixel circle.
    CellView v(c.cell, d, 4.0f);
    // The view was rendered once when it was built, so the probes read the same picture and their
    // order does not matter.
    for (const Probe& pr : c.probes) {
      const ui::Point pt = on_circle(CellView::centre(d), d / 2.0f - pr.radius_from_edge, pr.value);
      EXPECT_TRUE(editor_support::near(v.harness().pixel_at(pt), pr.colour, 6))
          << "at " << pr.value << " radius d/2 - " << pr.radius_from_edge << ": "
          << ::testing::PrintToString(v.harness().pixel_at(pt));
    }
  }
}

TEST(KnobDrawing, FaceFollowsAccentAndDragState) {
  // The same knob, first idle, then with another accent, then dragged: the face is redrawn each
  // time (the pointer's colour shows it).
  widget_tests::WidgetParams p;
  editor_support::RecordingGuiContext gui{p.entries()};
  p.level.set_normalized(0.5f, 0.0f);  // the pointer stands straight up
  // The view captures this variable by reference, so a later rebuild picks up the new colour.
  ui::Color accent = ostrel::ACCENT;
  ViewHarness<ParamMessage> h(
      [&] {
        return ui::Element<ParamMessage>(ui::container(ui::Element<ParamMessage>(Knob(p.level).accent(accent)))
                                             .padding(ui::Padding(kTop, 0, 0, 0)));
      },
      ViewOptions({56, 50}, 4.0f, 1.0f, ostrel::SURFACE), [&](const ParamMessage& m) { gui.apply(m); });
  // The knob is not centred here: its default width of 44 + 12 fills the 56 wide window, which
  // puts the face centre at (28, 26). The point is about 4.7 above it, on the upright pointer.
  const ui::Point pointer_mid{28.0f, kTop + 22.0f - 0.35f * 13.5f};
  h.render();
  EXPECT_TRUE(editor_support::near(h.pixel_at(pointer_mid), rgb(ui::Color::rgb8(233, 235, 238)), 6));
  accent = kSourceA;
  // Changing the variable is not enough: the knob holds the colour it was built with until the
  // view is built again.
  h.rebuild();
  h.render();
  // Value 0.25 is at the upper left, inside the arc that runs from 0 to 0.5, so it shows the
  // accent.
  const ui::Point arc_left = on_circle({28.0f, kTop + 22.0f}, 19.0f, 0.25f);
  EXPECT_TRUE(editor_support::near(h.pixel_at(arc_left), rgb(kSourceA), 6));
  // The press is 8 below the centre, and the mouse does not move. The level stays at 0.5, so the
  // pointer is still upright under the same probe and only its colour can change.
  h.press_at({28.0f, kTop + 30.0f});
  h.render();
  EXPECT_TRUE(editor_support::near(h.pixel_at(pointer_mid), rgb(kSourceA), 6));
  h.release();
  EXPECT_TRUE(gui.gestures_balanced());
}

}  // namespace
