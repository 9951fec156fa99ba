/*
 * Places modes on logarithmic axes and paints them with their grid, links, ghosts and labels,
 * either directly or through rasters kept in a ModesPlotCache. Both paths share the same small
 * drawing helpers, so their shapes and colours agree. The cached path depends on three functions
 * staying in step: static_key must hold whatever draw_static reads, and static_extent must cover
 * whatever it paints. Dot masks are rebuilt together with the static raster because their offsets
 * are measured from its origin; halos, dot colours and the caption are worked out anew on each
 * call.
 */
#include "src/visuals/modes_plot.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "src/visuals/oscilloscope.hpp"

namespace tolvar {

namespace {

// log10 of the bottom ring time (0.05 s), negated, and the decades from 0.05 s to 30 s.
constexpr float kLogBottom = 1.30103f;
// log10(30) + 1.30103 = 1.47712 + 1.30103, so 30 s lands exactly on the top edge.
constexpr float kLogSpan = 2.7781513f;
// Paired by index with kRingTimeGrid, so both arrays need the same length and order.
constexpr std::array<const char*, 3> kRingTimeLabels = {".1 s", "1 s", "10 s"};
constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;

// Guards the drawing calls against positions that come out infinite or not a number.
bool finite(ui::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The square root makes the growing part of the dot follow amplitude by area rather than by
// radius: 0 gives 2, 0.25 gives 6.5 and 1 gives 11.
float dot_radius(float amplitude) { return 2.0f + 9.0f * std::sqrt(std::clamp(amplitude, 0.0f, 1.0f)); }

// The display well's fill: what an axis label's halo is drawn in.
constexpr ui::Color kWellFill = ostrel::PANEL_DARK;

// Vertical lines fall on whole octaves: a top ratio of 9.2 gives lines at 1, 2, 4 and 8.
void draw_grid(ui::Renderer& r, const ModesPlotAxes& axes) {
  const ui::Rect& plot = axes.plot;
  for (float m = 1.0f; m <= axes.top_ratio; m *= 2.0f) ostrel::fill_vline(r, axes.x(m), plot.y, plot.height, ostrel::DISPLAY_GRID);
  for (const float f : kRingTimeGrid) ostrel::fill_hline(r, plot.x, plot.y + plot.height * f, plot.width, ostrel::DISPLAY_GRID);
}

// A label over whatever lies beneath it: first a halo of the well's fill (the text moved a pixel
// each way), then the text itself.
void halo_label(ui::Renderer& r, std::string_view text, float x, float y, ui::HAlign align) {
  // Eight shifted copies make the halo; the unshifted position is skipped because the text itself
  // goes there last.
  for (const float dx : {-1.0f, 0.0f, 1.0f})
    for (const float dy : {-1.0f, 0.0f, 1.0f})
      if (dx != 0.0f || dy != 0.0f) display_text(r, text, false, x + dx, y + dy, align, kWellFill);
  display_text(r, text, false, x, y, align, ostrel::DISPLAY_LABEL);
}

// The octave labels in the bottom margin and the ring-time labels in the left margin. Drawn after
// the modes: a mode on the left edge or on the bottom edge reaches over them, and they stay
// readable.
void draw_octave_labels(ui::Renderer& r, const ModesPlotAxes& axes, const ui::Rect& bounds) {
  // Steps through the same powers of two as draw_grid, so each label sits under its line; m stays
  // whole, so the cast loses nothing.
  for (float m = 1.0f; m <= axes.top_ratio; m *= 2.0f) {
    halo_label(r, std::to_string(static_cast<long>(m)) + "\u00D7", axes.x(m), bounds.y + bounds.height - 9.0f,
               ui::HAlign::Center);
  }
}
void draw_ring_time_labels(ui::Renderer& r, const ModesPlotAxes& axes) {
  const ui::Rect& plot = axes.plot;
  for (std::size_t i = 0; i < kRingTimeGrid.size(); ++i) {
    halo_label(r, kRingTimeLabels[i], plot.x - 6.0f, plot.y + plot.height * kRingTimeGrid[i], ui::HAlign::Right);
  }
}
// Used by the direct path only; the cached path calls the two label functions separately, one
// raster for each margin.
void draw_axis_labels(ui::Renderer& r, const ModesPlotAxes& axes, const ui::Rect& bounds) {
  draw_octave_labels(r, axes, bounds);
  draw_ring_time_labels(r, axes);
}

// The margins the labels lie in (with their halos): 18 along the bottom, 34 down the left side.
ui::Rect bottom_margin(const ui::Rect& bounds) { return {bounds.x, bounds.bottom() - 18.0f, bounds.width, 18.0f}; }
// The 34 matches the plot's left margin in ModesPlotAxes, as the 18 above matches its bottom
// margin; change them together.
ui::Rect left_margin(const ui::Rect& bounds) { return {bounds.x, bounds.y, 34.0f, bounds.height}; }

// What the labels are drawn from: the plot's size and its top ratio.
LayerKey labels_key(const ModesPlotAxes& axes, const ui::Rect& bounds) {
  LayerKey key;
  key.add(bounds.width);
  key.add(bounds.height);
  key.add(axes.top_ratio);
  return key;
}

// Draws each pair of neighbouring points as a filled column plus a line on top. A level of 1 rises
// to half the plot height, so on a plot 200 high the curve peaks 100 above the base.
void draw_body_curve(ui::Renderer& r, const ModesPlotAxes& axes, const std::vector<BodyPoint>& curve,
                     bool highlighted) {
  const ui::Color fill = ostrel::TEXT.with_alpha(highlighted ? 0.07f : 0.03f);
  const ui::Color line = ostrel::TEXT.with_alpha(highlighted ? 0.6f : 0.25f);
  const float base = axes.plot.y + axes.plot.height;
  const float lift = axes.plot.height * 0.5f;
  for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
    const float x0 = axes.x(curve[i].ratio);
    const float x1 = axes.x(curve[i + 1].ratio);
    const float y0 = base - curve[i].level * lift;
    const float y1 = base - curve[i + 1].level * lift;
    const float top = std::fmin(y0, y1);
    // The fill starts at the higher of the two points and is at least one unit wide, so tightly
    // packed points still leave a visible column.
    ostrel::fill_rect(r, ui::Rect(x0, top, std::fmax(x1 - x0, 1.0f), base - top), fill);
    ostrel::stroke_line(r, x0, y0, x1, y1, 1.25f, line);
  }
}

// Joins pairs of modes with a curved line whose opacity runs from 0.15 to 0.65 with the link's
// strength. Neither visibility nor the top ratio is tested, so an arch can run past the right
// edge; static_extent measures links for that reason.
void draw_links(ui::Renderer& r, const ModesPlotAxes& axes, const ModesPlotData& data) {
  for (const ModeLink& link : data.links) {
    // Links hold indices into data.modes, and a stale or wrong index is skipped rather than read.
    if (link.first >= data.modes.size() || link.second >= data.modes.size()) continue;
    const ModePoint& ma = data.modes[link.first];
    const ModePoint& mb = data.modes[link.second];
    const ui::Point a{axes.x(ma.ratio), axes.y(ma.decay)};
    const ui::Point c{axes.x(mb.ratio), axes.y(mb.decay)};
    if (!finite(a) || !finite(c)) continue;
    // An arch above the higher of the two modes, taller for modes further apart.
    const ui::Point q{(a.x + c.x) / 2.0f, std::fmin(a.y, c.y) - 18.0f - 0.25f * std::fabs(c.x - a.x)};
    const ui::Color colour = ostrel::TEXT.with_alpha(0.15f + 0.5f * std::clamp(link.strength, 0.0f, 1.0f));
    // A quadratic Bézier curve, which rises only half way to its control point. Two modes level
    // with each other and 40 apart put q 28 above them, so the arch peaks 14 above.
    auto at = [&](float t) {
      const float u = 1.0f - t;
      return ui::Point{u * u * a.x + 2.0f * u * t * q.x + t * t * c.x, u * u * a.y + 2.0f * u * t * q.y + t * t * c.y};
    };
    ui::Point from = a;
    for (int j = 0; j < 16; ++j) {
      const ui::Point to = at(static_cast<float>(j + 1) / 16.0f);
      ostrel::stroke_line(r, from.x, from.y, to.x, to.y, 1.0f, colour);
      from = to;
    }
  }
}

// Where a mode is drawn, or nothing: a ratio above the top or a position that is not a number.
std::optional<ui::Point> mode_place(const ModesPlotAxes& axes, const ModePoint& m) {
  if (m.ratio > axes.top_ratio) return std::nullopt;
  const ui::Point p{axes.x(m.ratio), axes.y(m.decay)};
  if (!finite(p)) return std::nullopt;
  return p;
}

// Shared by draw_modes and draw_static so the direct and cached paths colour silent modes alike.
ui::Color silent_ring_colour(const ModesPlotData& data) {
  return data.count_highlighted ? ostrel::TEXT.with_alpha(0.35f) : ostrel::DISPLAY_FAINT;
}

// The radius is fixed at 2.5 and ignores amplitude; static_extent reserves 4 around the centre for
// it.
void draw_silent_ring(ui::Renderer& r, ui::Point p, ui::Color colour) {
  ostrel::stroke_arc(r, p.x, p.y, 2.5f, 0.0f, kFullTurn, 1.0f, colour);
}

// Draws the ghost as an outline sized by its own amplitude, then ties it to the mode's present
// place p. The ghost's ratio is not held to the top ratio, so the ring may lie beyond the right
// edge.
void draw_ghost(ui::Renderer& r, const ModesPlotAxes& axes, const ModePoint& g, ui::Point p) {
  const ui::Color colour = ostrel::TEXT.with_alpha(0.35f);
  const ui::Point gp{axes.x(g.ratio), axes.y(g.decay)};
  if (!finite(gp)) return;
  ostrel::stroke_arc(r, gp.x, gp.y, dot_radius(g.amplitude), 0.0f, kFullTurn, 1.0f, colour);
  // Centres 3 units apart or less get no connecting line.
  if (gp.distance(p) > 3.0f) ostrel::stroke_line(r, gp.x, gp.y, p.x, p.y, 1.0f, colour);
}

// The level list may be shorter than the mode list; a mode without an entry counts as silent.
float mode_level(const ModesPlotData& data, std::size_t j) {
  return j < data.levels.size() ? std::clamp(data.levels[j], 0.0f, 1.0f) : 0.0f;
}

// A dot of radius 6.5 at level 0.5 gets a halo of 6.5 + 3 + 5 = 14.5.
float halo_radius(float dot, float level) { return dot + 3.0f + 10.0f * level; }
ui::Color halo_colour(float level) { return ostrel::ACCENT.with_alpha(0.18f * level); }
// Full opacity is reached at level 0.5 already; level 0.25 gives 0.55 + 0.45 * 0.5 = 0.775, and a
// silent dot still shows at 0.55.
ui::Color dot_colour(float level) { return ostrel::ACCENT.with_alpha(0.55f + 0.45f * std::fmin(2.0f * level, 1.0f)); }
// At this level a halo's alpha is just 0.0018, less than half of one 8-bit step, so lower levels
// skip the halo.
constexpr float kHaloLevel = 0.01f;

// Paints mode by mode: ghost, halo, then dot. The index j ties together modes, ghost and levels,
// and a later mode covers an earlier one where they overlap.
void draw_modes(ui::Renderer& r, const ModesPlotAxes& axes, const ModesPlotData& data) {
  const ui::Color silent = silent_ring_colour(data);
  for (std::size_t j = 0; j < data.modes.size(); ++j) {
    const ModePoint& m = data.modes[j];
    const auto p = mode_place(axes, m);
    if (!p) continue;
    if (!m.visible) {
      draw_silent_ring(r, *p, silent);
      continue;
    }
    if (data.ghost && j < data.ghost->size()) draw_ghost(r, axes, (*data.ghost)[j], *p);
    const float level = mode_level(data, j);
    const float radius = dot_radius(m.amplitude);
    if (level > kHaloLevel) ostrel::fill_circle(r, p->x, p->y, halo_radius(radius, level), halo_colour(level));
    ostrel::fill_circle(r, p->x, p->y, radius, dot_colour(level));
  }
}

// What does not change with the live levels: the well, the grids, the body curve, the links, the
// ghost rings and the rings of the silent modes (these last two beneath every dot).
void draw_static(ui::Renderer& r, const ModesPlotAxes& axes, const ModesPlotData& data, const ui::Rect& bounds) {
  ostrel::draw_display_well(r, bounds);
  draw_grid(r, axes);
  // A single point makes no segment, so a curve needs at least two.
  if (data.body_curve && data.body_curve->size() >= 2) {
    draw_body_curve(r, axes, *data.body_curve, data.body_highlighted);
  }
  draw_links(r, axes, data);
  const ui::Color silent = silent_ring_colour(data);
  for (std::size_t j = 0; j < data.modes.size(); ++j) {
    const ModePoint& m = data.modes[j];
    const auto p = mode_place(axes, m);
    if (!p) continue;
    if (!m.visible) draw_silent_ring(r, *p, silent);
    else if (data.ghost && j < data.ghost->size()) draw_ghost(r, axes, (*data.ghost)[j], *p);
  }
}

void add_mode(LayerKey& key, const ModePoint& m) {
  key.add(m.ratio);
  key.add(m.decay);
  key.add(m.amplitude);
  key.add(m.visible);
}

// Collects what draw_static depends on. The live levels and the caption are left out on purpose,
// since they would force a redraw whenever they moved. The top ratio needs no entry because it is
// derived from the modes, and list sizes go in before their items so that lists of different
// lengths give different sequences.
LayerKey static_key(const ModesPlotData& data, const ui::Rect& bounds) {
  LayerKey key;
  key.add(bounds.width);
  key.add(bounds.height);
  key.add(static_cast<uint32_t>(data.modes.size()));
  for (const ModePoint& m : data.modes) add_mode(key, m);
  key.add(data.ghost.has_value());
  if (data.ghost) {
    key.add(static_cast<uint32_t>(data.ghost->size()));
    for (const ModePoint& m : *data.ghost) add_mode(key, m);
  }
  key.add(static_cast<uint32_t>(data.links.size()));
  for (const ModeLink& l : data.links) {
    key.add(l.first);
    key.add(l.second);
    key.add(l.strength);
  }
  key.add(data.body_curve.has_value());
  if (data.body_curve) {
    key.add(static_cast<uint32_t>(data.body_curve->size()));
    for (const BodyPoint& b : *data.body_curve) {
      key.add(b.ratio);
      key.add(b.level);
    }
  }
  key.add(data.body_highlighted);
  key.add(data.count_highlighted);
  return key;
}

// A rectangle kept as two corners that only grows. Points that are not finite are ignored, as the
// drawing helpers skip them too.
struct Box {
  float x0, y0, x1, y1;
  void add(ui::Point p, float reach) {
    if (!finite(p)) return;
    x0 = std::fmin(x0, p.x - reach);
    y0 = std::fmin(y0, p.y - reach);
    x1 = std::fmax(x1, p.x + reach);
    y1 = std::fmax(y1, p.y + reach);
  }
};

// The bounds (and the well's highlight line one pixel below them) and whatever the ghosts, silent
// rings and links draw outside them, within 256 pixels.
ui::Rect static_extent(const ModesPlotAxes& axes, const ModesPlotData& data, const ui::Rect& bounds) {
  // Starting from the bounds means the extent covers the well even when nothing reaches outside
  // it.
  Box box{bounds.x, bounds.y, bounds.right(), bounds.bottom() + 1.0f};
  for (std::size_t j = 0; j < data.modes.size(); ++j) {
    const ModePoint& m = data.modes[j];
    const auto p = mode_place(axes, m);
    if (!p) continue;
    if (!m.visible) {
      box.add(*p, 4.0f);
    } else if (data.ghost && j < data.ghost->size()) {
      const ModePoint& g = (*data.ghost)[j];
      // The ring's line is 1 wide, so 0.5 of the added 1.5 is its outer half and the rest is spare
      // for smoothed edges.
      box.add({axes.x(g.ratio), axes.y(g.decay)}, dot_radius(g.amplitude) + 1.5f);
    }
  }
  for (const ModeLink& l : data.links) {
    if (l.first >= data.modes.size() || l.second >= data.modes.size()) continue;
    const ui::Point a{axes.x(data.modes[l.first].ratio), axes.y(data.modes[l.first].decay)};
    const ui::Point c{axes.x(data.modes[l.second].ratio), axes.y(data.modes[l.second].decay)};
    box.add(a, 1.5f);
    box.add(c, 1.5f);
    // Uses the height of draw_links' control point. A Bézier curve stays within its end points and
    // control point, so this covers the arch; its x lies between a and c, which are already in the
    // box. The formula must match the one in draw_links.
    box.add({a.x, std::fmin(a.y, c.y) - 18.0f - 0.25f * std::fabs(c.x - a.x)}, 1.5f);
  }
  // Caps the raster's size, so one mode or ghost far off the plot cannot demand a huge surface.
  const ui::Rect limit = bounds.expand(256.0f);
  const float x0 = std::fmax(box.x0, limit.x), y0 = std::fmax(box.y0, limit.y);
  const float x1 = std::fmin(box.x1, limit.right()), y1 = std::fmin(box.y1, limit.bottom());
  // Rounds outwards to whole units: edges at 10.4 and 20.2 become x 10 and width 11.
  return {std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0), std::ceil(y1) - std::floor(y0)};
}

void draw_caption(ui::Renderer& r, const ModesPlotAxes& axes, const ModesPlotData& data) {
  if (!data.caption) return;
  display_text(r, *data.caption, true, axes.plot.x + 6.0f, axes.plot.y + 6.0f, ui::HAlign::Left,
               ostrel::TEXT.with_alpha(0.7f));
}

// A halo is a faint disc whose radius follows the live level: its masks are shared by radius, in
// steps of half a device pixel, and its centre is placed to the nearest half device pixel.
void paint_halo(ui::Renderer& renderer, ModesPlotCache& cache, ui::Point centre, float radius, ui::Color colour) {
  double cx = centre.x, cy = centre.y;
  cairo_user_to_device(renderer.cairo(), &cx, &cy);
  // Counts the radius in half device pixels, so the key needs no scale factor: radius 14.5 at
  // scale 1 gives 29.
  const long qr = std::lround(radius * renderer.scale_factor() * 2.0f);
  const long qx = std::lround(cx * 2.0), qy = std::lround(cy * 2.0);
  // Nothing to draw at zero, and a radius above 2048 device pixels would need too large a mask.
  if (qr <= 0 || qr > 4096) return;
  // The low bit tells whether the centre falls on a whole or a half pixel; each of the four
  // combinations needs its own mask.
  const int px = static_cast<int>(qx & 1), py = static_cast<int>(qy & 1);
  const int middle = static_cast<int>(qr / 2) + 2;
  const uint64_t key = (static_cast<uint64_t>(qr) << 2) | static_cast<uint64_t>(px << 1 | py);
  auto found = cache.halos.find(key);
  if (found == cache.halos.end()) {
    // The cache is emptied outright when full. That invalidates found, which the emplace below
    // sets again.
    if (cache.halos.size() >= ModesPlotCache::kMaxHalos) cache.halos.clear();
    CoverageMask mask;
    const float c_x = static_cast<float>(middle) + 0.5f * static_cast<float>(px);
    const float c_y = static_cast<float>(middle) + 0.5f * static_cast<float>(py);
    const float r = 0.5f * static_cast<float>(qr);
    // Built at scale 1 because the numbers are device pixels already. The key leaves out the
    // colour, which is given only when painting, so one mask serves different levels.
    mask.build(2 * middle + 1, 2 * middle + 1, 1.0f, {0.0f, 0.0f}, 0.0f, 0.0f,
               [&](ui::Renderer& m) { ostrel::fill_circle(m, c_x, c_y, r, ostrel::ACCENT); });
    found = cache.halos.emplace(key, std::move(mask)).first;
  }
  // Taking off the half-pixel bit first makes the division exact, also for negative positions. A
  // centre at 100.3 gives qx 201 and px 1; with middle 16 the mask starts at 84, and its own
  // centre at 16.5 lands on 100.5.
  found->second.paint(renderer, static_cast<int>((qx - px) / 2) - middle, static_cast<int>((qy - py) / 2) - middle,
                      colour);
}

}  // namespace

// 46 is the left plus the right margin and 30 the top plus the bottom: bounds of 400 × 200 give a
// plot of 354 × 170.
ModesPlotAxes::ModesPlotAxes(const ui::Rect& bounds, float top)
    : plot(bounds.x + 34.0f, bounds.y + 12.0f, std::fmax(bounds.width - 46.0f, 1.0f),
           std::fmax(bounds.height - 30.0f, 1.0f)),
      top_ratio(top) {}

// Equal ratios take equal widths: with a top ratio of 8, a ratio of 2 lies one third across. The
// top ratio must be above 1, or the divisor is not positive.
float ModesPlotAxes::x(float ratio) const {
  return plot.x + plot.width * std::log2(std::fmax(ratio, 1.0f)) / std::log2(top_ratio);
}

// Screen y grows downwards, hence the 1 minus: 1 s gives 1 - 1.30103 / 2.77815 = 0.5317, the
// middle entry of kRingTimeGrid.
float ModesPlotAxes::y(float seconds) const {
  return plot.y + plot.height * (1.0f - (std::log10(std::clamp(seconds, 0.05f, 30.0f)) + kLogBottom) / kLogSpan);
}

ui::Tag ModesPlot::tag() const { return ui::Tag::of<ModesPlot>(); }

// The type made here must be the one draw asks for through state_as.
std::unique_ptr<ui::StateBase> ModesPlot::state() const { return ui::make_state<DrawCache<ModesPlotCache>>(); }

void ModesPlot::draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                     const ui::Rect&) const {
  modes_plot_draw_cached(renderer, data, layout.bounds(), tree.state_as<DrawCache<ModesPlotCache>>().value);
}

// Keeps nothing between calls, so it needs no cache. The call order is the stacking order, from
// the well at the back to the caption in front.
void modes_plot_draw(ui::Renderer& renderer, const ModesPlotData& data, const ui::Rect& bounds) {
  ostrel::draw_display_well(renderer, bounds);
  const ModesPlotAxes axes(bounds, plot_top_ratio(data.modes.data(), data.modes.size()));
  draw_grid(renderer, axes);
  if (data.body_curve && data.body_curve->size() >= 2) {
    draw_body_curve(renderer, axes, *data.body_curve, data.body_highlighted);
  }
  draw_links(renderer, axes, data);
  draw_modes(renderer, axes, data);
  draw_axis_labels(renderer, axes, bounds);
  draw_caption(renderer, axes, data);
}

void modes_plot_draw_cached(ui::Renderer& renderer, const ModesPlotData& data, const ui::Rect& bounds,
                            ModesPlotCache& cache) {
  const ModesPlotAxes axes(bounds, plot_top_ratio(data.modes.data(), data.modes.size()));
  const ui::Rect extent = static_extent(axes, data, bounds);
  const bool redrawn = cache.layer.paint(renderer, extent, static_key(data, bounds),
                                         [&](ui::Renderer& r) { draw_static(r, axes, data, bounds); });
  const DevicePlace origin = cache.layer.origin();
  const float scale = renderer.scale_factor();
  // Offsets and masks belong to the raster just painted, so both are renewed whenever it is.
  if (redrawn) {
    // One coverage mask per dot, at the dot's own fraction of a device pixel.
    cache.dots.clear();
    cache.dots.resize(data.modes.size());
    for (std::size_t j = 0; j < data.modes.size(); ++j) {
      const auto p = mode_place(axes, data.modes[j]);
      // Modes that are silent or have no place keep an empty mask, which the paint loop below
      // passes over.
      if (!p || !data.modes[j].visible) continue;
      const float radius = dot_radius(data.modes[j].amplitude);
      const ui::Point corner{p->x - radius, p->y - radius};
      const DevicePlace at = device_place(renderer, corner);
      // The diameter in device pixels, plus room for the fractional offset and a spare pixel:
      // radius 6.5 at scale 2 gives 28.
      const int side = static_cast<int>(std::ceil(2.0f * radius * scale)) + 2;
      ModesPlotCache::Dot& dot = cache.dots[j];
      dot.mask.build(side, side, scale, corner, at.fx, at.fy,
                     [&](ui::Renderer& r) { ostrel::fill_circle(r, p->x, p->y, radius, ostrel::ACCENT); });
      dot.dx = at.x - origin.x;
      dot.dy = at.y - origin.y;
    }
  }
  for (std::size_t j = 0; j < data.modes.size() && j < cache.dots.size(); ++j) {
    const ModesPlotCache::Dot& dot = cache.dots[j];
    if (dot.mask.empty()) continue;
    const float level = mode_level(data, j);
    if (level > kHaloLevel) {
      // A filled mask means the mode had a place when it was built, and a change to its ratio or
      // decay changes static_key, so p is used without a test.
      const auto p = mode_place(axes, data.modes[j]);
      paint_halo(renderer, cache, *p, halo_radius(dot_radius(data.modes[j].amplitude), level), halo_colour(level));
    }
    // Colour is applied at paint time, so a changing level needs no new mask.
    dot.mask.paint(renderer, origin.x + dot.dx, origin.y + dot.dy, dot_colour(level));
  }
  const LayerKey key = labels_key(axes, bounds);
  cache.octave_labels.paint(renderer, bottom_margin(bounds), key,
                            [&](ui::Renderer& r) { draw_octave_labels(r, axes, bounds); });
  cache.ring_time_labels.paint(renderer, left_margin(bounds), key,
                               [&](ui::Renderer& r) { draw_ring_time_labels(r, axes); });
  draw_caption(renderer, axes, data);
}

}  // namespace tolvar
