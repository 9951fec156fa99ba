// Every drawing helper on one sheet, rendered by the editor harness at scales 1 and 1.75 and
// compared with its reference image, with probes at the worked coordinates: the half-pixel lines
// at 10, the arc from 7:30 through 12 o'clock to 4:30, the ring's halves, the well's colours.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace {

using editor_support::Rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using namespace ostrel;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr ui::Size kSheet{420, 260};

// A leaf of a fixed size that draws with a function, in its own coordinates.
class Sketch final : public ui::WidgetCore {
 public:
  Sketch(ui::Size size, std::function<void(ui::Renderer&)> fn) : size_(size), fn_(std::move(fn)) {}
  ui::Lengths size() const override { return {ui::Length::fixed(size_.width), ui::Length::fixed(size_.height)}; }
  ui::LayoutNode layout(ui::Tree&, const ui::Limits& l) override {
    return ui::LayoutNode(l.resolve(ui::Length::fixed(size_.width), ui::Length::fixed(size_.height), size_));
  }
  void draw(const ui::Tree&, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
            const ui::Rect&) const override {
    ui::Rect b = layout.bounds();
    r.with_translation({b.x, b.y}, [&] { fn_(r); });
  }

 private:
  ui::Size size_;
  std::function<void(ui::Renderer&)> fn_;
};

float sine(float t) { return std::sin(2 * kPi * t); }
float square(float t) { return t < 0.5f ? 1.0f : -1.0f; }
float saw(float t) { return 1 - 2 * t; }
float triangle(float t) { return t < 0.5f ? 4 * t - 1 : 3 - 4 * t; }

const ui::Rect kInfinite(-1e9f, -1e9f, INFINITY, INFINITY);

void draw_sheet(ui::Renderer& r) {
  const ui::Color ring_grey = MUTED_GREY;
  // Plain fills and the one-pixel lines (at y = 10 and x = 10).
  fill_rect(r, ui::Rect(20, 14, 30, 20), TEXT_DIM);
  fill_rounded_rect(r, ui::Rect(60, 14, 30, 20), 6, TEXT_DIM);
  fill_circle(r, 115, 24, 10, TEXT_DIM);
  fill_hline(r, 20, 10, 110, TEXT);
  fill_vline(r, 10, 14, 46, TEXT);
  // Strokes.
  stroke_line(r, 140, 14, 180, 54, 1.5f, ACCENT);
  stroke_polyline(r, {{190, 54}, {205, 14}, {220, 54}, {235, 14}, {250, 54}}, 2, DISPLAY_BLUE);
  const ui::Point kept[] = {{260, 34}, {280, 14}, {300, 54}, {320, 34}};
  stroke_point_list(r, kept, 1, DISPLAY_CYAN);
  // Rings: the closed 48-gon in grey, its lower half in the accent; an arc over a grey circle.
  stroke_ring(r, 0, 48, 40, 110, 30, 1.5f, ring_grey);
  stroke_ring(r, 0, 24, 40, 110, 22, 2, ACCENT);
  stroke_arc(r, 120, 110, 30, 0, 2 * kPi, 1.5f, ring_grey);
  stroke_arc(r, 120, 110, 30, 3 * kPi / 4, -3 * kPi / 4, 3, ACCENT);
  // Shape icons, 24 × 12, in two rows.
  draw_shape_icon(r, 180, 84, 24, 12, sine, TEXT);
  draw_shape_icon(r, 222, 84, 24, 12, square, TEXT);
  draw_shape_icon(r, 180, 108, 24, 12, saw, TEXT);
  draw_shape_icon(r, 222, 108, 24, 12, triangle, TEXT);
  // The low-pass curve in a display well (2 kHz, the chorus display's 118 points).
  draw_display_well(r, ui::Rect(250, 70, 160, 80));
  stroke_lowpass_curve(r, 0, 118, 118, 2000, 250, 70, 80, 1.5f, ACCENT);
  // Surfaces.
  draw_display_well(r, ui::Rect(10, 160, 90, 50));
  draw_display_well(r, ui::Rect(170, 130, 16, 4));
  draw_raised_panel(r, ui::Rect(110, 160, 90, 50), 6, 1);
  draw_gradient_pill(r, ui::Rect(210, 165, 80, 23), 11.5f, RAISED_TOP, RAISED_BOTTOM, 1);
  draw_gradient_pill(r, ui::Rect(210, 192, 80, 18), 9, ACCENT, lerp_color(ACCENT, ui::Color::kBlack, 0.4f), 0.6f);
  draw_lit_cap(r, ui::Rect(300, 165, 40, 23), 4, lerp_color(ACCENT, ui::Color::kBlack, 0.5f), ACCENT, 1);
  draw_puck_halo(r, ui::Rect(350, 160, 60, 55), 385, 185, false, ACCENT);
  fill_circle(r, 385, 185, 5, ACCENT);
  // Texts: left, centred and right on their anchors (grey marks), centred on y = 232; the last
  // one clipped at x = 400.
  const ui::Font mono = ui::Font::with_family("Geist Mono"), face = ui::Font::with_family("Geist");
  for (float ax : {40.0f, 160.0f, 280.0f}) fill_vline(r, ax, 222, 20, ring_grey);
  fill_hline(r, 20, 232, 300, ring_grey);
  draw_text(r, "100 Hz", mono, 9, 40, 232, ui::HAlign::Left, DISPLAY_LABEL, kInfinite);
  draw_text(r, "Centre 11", face, 11, 160, 232, ui::HAlign::Center, TEXT, kInfinite);
  draw_text(r, "10k", mono, 9, 280, 232, ui::HAlign::Right, DISPLAY_TITLE, kInfinite);
  draw_text(r, "clipped text", face, 11, 360, 232, ui::HAlign::Center, TEXT, ui::Rect(300, 220, 60, 30));
}

struct Scale {
  float device;
  const char* suffix;
};
constexpr Scale kScales[] = {{1.0f, "1"}, {1.75f, "1.75"}};

Rgba8 rgb(ui::Color c) { return editor_support::rgba8(c.r, c.g, c.b); }
// The blend of a colour over the background at a coverage.
Rgba8 over(ui::Color c, ui::Color back, float k) {
  return editor_support::rgba8(back.r + (c.r - back.r) * k, back.g + (c.g - back.g) * k, back.b + (c.b - back.b) * k);
}

TEST(DrawSheet, EveryHelperAtBothScales) {
  for (const Scale& s : kScales) {
    ViewHarness<int> h([] { return ui::Element<int>(Sketch(kSheet, draw_sheet)); },
                       ViewOptions(kSheet, s.device, std::nullopt, SURFACE));
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, std::string("draw_sheet_") + s.suffix));
    const float k = s.device;
    auto device = [&](float logical) { return static_cast<int>(std::floor(logical * k)); };

    // fill_hline at y = 10 covers 9.5 to 10.5; fill_vline at x = 10 likewise.
    if (k == 1.0f) {
      for (int i : {9, 10}) {
        EXPECT_TRUE(near(h.pixel(60, i), over(TEXT, SURFACE, 0.5f), 3)) << "hline row " << i;
        EXPECT_TRUE(near(h.pixel(i, 40), over(TEXT, SURFACE, 0.5f), 3)) << "vline column " << i;
      }
      for (int i : {8, 11}) {
        EXPECT_EQ(h.pixel(60, i), rgb(SURFACE)) << "hline row " << i;
        EXPECT_EQ(h.pixel(i, 40), rgb(SURFACE)) << "vline column " << i;
      }
    } else {  // 16.625 to 18.375 device pixels
      EXPECT_TRUE(near(h.pixel(105, 17), rgb(TEXT), 2));
      EXPECT_TRUE(near(h.pixel(105, 16), over(TEXT, SURFACE, 0.375f), 3));
      EXPECT_TRUE(near(h.pixel(105, 18), over(TEXT, SURFACE, 0.375f), 3));
      EXPECT_EQ(h.pixel(105, 15), rgb(SURFACE));
      EXPECT_TRUE(near(h.pixel(17, 70), rgb(TEXT), 2));
      EXPECT_TRUE(near(h.pixel(16, 70), over(TEXT, SURFACE, 0.375f), 3));
    }

    // The arc: 12, 9 and 3 o'clock in the accent, 6 o'clock only the grey circle below it.
    for (ui::Point p : {ui::Point{120, 80}, ui::Point{90, 110}, ui::Point{150, 110}})
      EXPECT_TRUE(near(h.pixel_at(p), rgb(ACCENT), 40)) << p.x << "," << p.y;
    EXPECT_FALSE(near(h.pixel_at({120, 140}), rgb(ACCENT), 60));
    EXPECT_GT(h.pixel_at({120, 140}).r, rgb(SURFACE).r + 15);

    // The ring's steps 0..24: the lower half from 3 o'clock through 6 to 9; the grey 0..48 closes.
    for (ui::Point p : {ui::Point{62, 110}, ui::Point{40, 132}, ui::Point{18, 110}})
      EXPECT_TRUE(near(h.pixel_at(p), rgb(ACCENT), 60)) << p.x << "," << p.y;
    EXPECT_EQ(h.pixel_at({40, 88}), rgb(SURFACE));
    EXPECT_GT(h.pixel_at({40, 80}).r, rgb(SURFACE).r + 15) << "grey ring at 12 o'clock";

    // The display well's fill and edge, and its highlight one pixel below, inset 4 at both ends.
    EXPECT_EQ(h.pixel_at({55, 190}), rgb(PANEL_DARK));
    EXPECT_TRUE(near(h.pixel(device(55), device(160)), rgb(PANEL_EDGE), 1));
    const Rgba8 lit = over(ui::Color::kWhite, SURFACE, 0.07f);
    EXPECT_TRUE(near(h.pixel(device(55), device(210.5f)), lit, 1));
    EXPECT_EQ(h.pixel(device(13.5f), device(210.5f)), rgb(SURFACE));
    EXPECT_EQ(h.pixel(device(96.5f), device(210.5f)), rgb(SURFACE));
    // Text clipped at x = 360: nothing of it to the right.
    for (float y = 226; y < 238; y += 0.5f) EXPECT_EQ(h.pixel_at({362, y}), rgb(SURFACE)) << y;
    // The 16 × 4 well: shade over the first inner row only, highlight 8 wide.
    if (k == 1.0f) {
      EXPECT_EQ(h.pixel(178, 132), rgb(PANEL_DARK));
      EXPECT_TRUE(near(h.pixel(178, 131), over(ui::Color::kBlack, PANEL_DARK, 0.275f), 1));
      EXPECT_TRUE(near(h.pixel(174, 134), lit, 1));
      EXPECT_TRUE(near(h.pixel(181, 134), lit, 1));
      EXPECT_EQ(h.pixel(173, 134), rgb(SURFACE));
      EXPECT_EQ(h.pixel(182, 134), rgb(SURFACE));
    }
  }
}

}  // namespace
