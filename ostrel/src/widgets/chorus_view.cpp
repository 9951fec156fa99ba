/*
 * Computes the chorus display for one moment as a ChorusScene and then paints it. chorus_scene
 * holds the geometry and needs no renderer: it places the plot, limits the swing and the drift,
 * and makes one trace per voice. draw passes it the seconds since the state was made and paints
 * well, grid, band, traces and inset in that order, later ones on top. The traces are worked out
 * from the settings and that time in each frame, so no history is stored.
 */
#include "ostrel/src/widgets/chorus_view.hpp"

#include <algorithm>

#include "dravik/src/effects/chorus.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/display_common.hpp"
#include "ostrel/src/widgets/flanger_comb.hpp"

namespace ostrel {
namespace {

// Gives a at c 0 and b at c 1, alpha included. c is not limited here; the caller clamps it.
ui::Color mix_colour(const ui::Color& a, const ui::Color& b, float c) {
  return {a.r + c * (b.r - a.r), a.g + c * (b.g - a.g), a.b + c * (b.b - a.b), a.a + c * (b.a - a.a)};
}

}  // namespace

// Not clamped: a delay outside 0..40 ms lands outside the plot. In a plot 80 px high, 10 ms lies
// 60 px below the top.
float chorus_delay_y(const ui::Rect& plot, float delay_ms) {
  return plot.y + plot.height * (1.0f - delay_ms / 40.0f);
}

ChorusScene chorus_scene(const ChorusView& view, const ui::Rect& bounds, float t) {
  ChorusScene scene;
  scene.inner = {bounds.x + 8.0f, bounds.y + 8.0f, std::max(bounds.width - 16.0f, 1.0f),
                 std::max(bounds.height - 16.0f, 1.0f)};
  // Leaves 30 px on the left for the ms labels and 14 px on top for the titles, then 4 px on the
  // right and 8 px below.
  scene.plot = {scene.inner.x + 30.0f, scene.inner.y + 14.0f, std::max(scene.inner.width - 34.0f, 1.0f),
                std::max(scene.inner.height - 22.0f, 1.0f)};
  const ui::Rect& plot = scene.plot;

  // The depth never takes a voice below 1 ms.
  const float dc = std::min(view.depth, std::max(view.delay - 1.0f, 0.0f));
  if (view.drift > 0.0f) {
    // The drift gets only the room the depth leaves above 1 ms. Delay 3, depth 1.5 and drift 1 ask
    // for 1.6 ms but get 0.5, a band from 2.5 to 3.5 ms.
    const float e = std::min(view.drift * 1.6f, std::max(view.delay - 1.0f - dc, 0.0f));
    const float top = chorus_delay_y(plot, view.delay + e);
    // The longer delay is the upper edge, so this difference is the positive height.
    scene.drift_band = ui::Rect(plot.x, top, plot.width, chorus_delay_y(plot, view.delay - e) - top);
  }

  const uint8_t n = std::clamp<uint8_t>(view.voices, 1, 4);
  const uint32_t last = static_cast<uint32_t>(plot.width) / 3;  // one point every 3 px
  const ChorusSweep sweep{view.rate, view.phase, view.triangle, view.delay, dc};
  for (uint8_t i = 0; i < n; ++i) {
    const float position = dravik::chorus_voice_position(n, i, view.spread);
    // Maps a position of -1..1 to a colour share of 0..1; the middle, 0, gets an even mix.
    const float c = std::clamp((position + 1.0f) * 0.5f, 0.0f, 1.0f);
    scene.traces.push_back({mix_colour(view.colour_a, view.colour_b, c), chorus_traces(t, plot, sweep, i, 0, last)});
  }
  scene.voice_label = std::to_string(n) + (n == 1 ? " voice" : " voices");
  if (view.tone < 20000.0f) scene.tone_box = ui::Rect(plot.x + plot.width - 138.0f, plot.y + 6.0f, 130.0f, 50.0f);
  return scene;
}

ui::LayoutNode ChorusView::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width, height, {0, 0}));
}

// Uses the same depth limit as chorus_scene and must change with it: at a delay of 1 ms or less no
// swing is left, whatever the depth.
bool ChorusView::moves() const { return std::min(depth, std::max(delay - 1.0f, 0.0f)) > 0.0f && rate != 0.0f; }

std::unique_ptr<ui::StateBase> ChorusView::state() const {
  return ui::make_state<ChorusViewState>(ChorusViewState{ui::clock::now()});
}

void ChorusView::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                      const ui::Rect&) const {
  const ui::Rect bounds = layout.bounds();
  ChorusScene scene = chorus_scene(*this, bounds, seconds_since(tree.state_as<ChorusViewState>().start));
  const ui::Rect& plot = scene.plot;
  const auto label = [&](std::string_view text, float x, float y, ui::HAlign align, ui::Color colour) {
    draw_display_label(r, text, x, y, align, colour, bounds);
  };
  draw_display_well(r, bounds);
  if (moves()) {
    // The traces and their dots stay within the plot's width and the delays the voices swing
    // between: the dot's radius and a pixel of antialiasing round that band.
    const float dc = std::min(depth, std::max(delay - 1.0f, 0.0f));
    const float top = chorus_delay_y(plot, delay + dc), bottom = chorus_delay_y(plot, delay - dc);
    // The 3.5 is the radius of the dot drawn at the end of each trace below; the two must change
    // together, or dots would reach outside the announced area.
    constexpr float kReach = 3.5f + 1.0f;
    r.moves_within({plot.x - kReach, top - kReach, plot.width + 2.0f * kReach, bottom - top + 2.0f * kReach});
  }

  static constexpr const char* kMs[] = {"0", "10", "20", "30", "40"};
  for (int k = 0; k <= 4; ++k) {
    const float y = chorus_delay_y(plot, 10.0f * static_cast<float>(k));
    fill_hline(r, plot.x, y, plot.width, DISPLAY_GRID);
    label(kMs[k], plot.x - 6.0f, y, ui::HAlign::Right, DISPLAY_LABEL);
  }
  label("delay (ms)", scene.inner.x, scene.inner.y + 4.0f, ui::HAlign::Left, DISPLAY_TITLE);
  label("now", plot.x + plot.width, scene.inner.y + 4.0f, ui::HAlign::Right, DISPLAY_TITLE);
  if (scene.drift_band) fill_rect(r, *scene.drift_band, DISPLAY_NEUTRAL.with_alpha(0.1f));
  fill_hline(r, plot.x, chorus_delay_y(plot, delay), plot.width, DISPLAY_FAINT);

  // The traces move in every frame: a raster kept for each would be drawn, used once and evict
  // rasters that do last. Their edges are smoothed on the coarser grid, which takes most of the
  // cost of such a frame off.
  const bool kept = r.kept_rasters();
  r.set_kept_rasters(false);
  for (ChorusTrace& trace : scene.traces) {
    if (trace.points.empty()) continue;
    // Copied before the points are moved into the stroke, as the dot needs it afterwards.
    const ui::Point now = trace.points.back();
    r.set_coarse_antialiasing(true);
    stroke_polyline(r, std::move(trace.points), 1.8f, trace.colour);
    r.set_coarse_antialiasing(false);
    fill_circle(r, now.x, now.y, 3.5f, trace.colour);
  }
  // Puts back the setting found on entry, so whatever is drawn next with this renderer is not
  // affected.
  r.set_kept_rasters(kept);
  label(scene.voice_label, plot.x + 8.0f, plot.y + 8.0f, ui::HAlign::Left, DISPLAY_NEUTRAL);

  if (scene.tone_box) {
    const ui::Rect box = *scene.tone_box;
    fill_rounded_rect(r, box, 4.0f, PANEL_DARK.with_alpha(0.9f));
    stroke_lowpass_curve(r, 0, 118, 118, tone, box.x, box.y, box.height, 1.5f, colour_a);
    label("wet tone", box.x + 6.0f, box.y + 42.0f, ui::HAlign::Left, DISPLAY_TITLE);
  }
}

}  // namespace ostrel
