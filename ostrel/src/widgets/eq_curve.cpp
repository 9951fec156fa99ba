/*
 * Draws an EQ's response with five draggable handles and turns pointer drags into parameter
 * messages. Values become pixels through eq_frequency_x and eq_level_y, and the two eq_drag
 * functions run those mappings backwards. Drawing builds a fresh scene from the current parameter
 * values, and on_event derives the handle points the same way, so the hit test agrees with the
 * picture and no handle position is stored. A press records its parameters and the sink in
 * EqCurveState, whose destructor uses them to end a drag cut short.
 */
#include "ostrel/src/widgets/eq_curve.hpp"

#include <algorithm>
#include <cmath>

#include "dravik/src/check.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/palette.hpp"

namespace ostrel {
namespace {

constexpr float kLevelRangeDb = 48.0f;  // +24 dB at the top to −24 dB at the bottom

// The frequency parameter of handle i, and its gain parameter when it has one (on a group that
// is read-only or not).
template <class Group>
auto& frequency_param(Group& eq, size_t i) {
  // Without this check the default case would hand out the high cut for an index that is too
  // large. gain_param has no check and answers null instead.
  TOLVAR_CHECK(i < kEqHandleCount, "eq handle");
  switch (i) {
    case 0: return eq.lcut;
    case 1: return eq.lfreq;
    case 2: return eq.mfreq;
    case 3: return eq.hfreq;
    default: return eq.hcut;
  }
}

template <class Group>
auto* gain_param(Group& eq, size_t i) {
  switch (i) {
    case 1: return &eq.lgain;
    case 2: return &eq.mgain;
    case 3: return &eq.hgain;
    // The cast gives null the same pointer type as the other returns, const or not, which the
    // deduced return type requires. Null marks a cut, so callers must test for it.
    default: return static_cast<decltype(&eq.lgain)>(nullptr);
  }
}

}  // namespace

ui::Rect eq_plot(const ui::Rect& bounds) {
  return {bounds.x + 8.0f, bounds.y + 8.0f, std::max(bounds.width - 16.0f, 1.0f), std::max(bounds.height - 16.0f, 1.0f)};
}

float eq_frequency_x(const ui::Rect& plot, float f) { return plot.x + log_axis_position(f) * plot.width; }

// Linear in dB around the middle: +12 dB gives 0.5 − 12/48 = 0.25, a quarter of the way down.
// eq_drag_gain is the inverse, so both have to use the same range.
float eq_level_y(const ui::Rect& plot, float db) {
  return plot.y + std::clamp(0.5f - db / kLevelRangeDb, 0.0f, 1.0f) * plot.height;
}

dravik::EqSettings eq_curve_values(const dravik::EqParams& eq) {
  return {eq.lcut.value(), eq.lfreq.value(), eq.lgain.value(), eq.mfreq.value(), eq.mgain.value(),
          eq.mq.value(),   eq.hfreq.value(), eq.hgain.value(), eq.hcut.value()};
}

std::array<ui::Point, kEqHandleCount> eq_handle_points(const ui::Rect& plot, const dravik::EqParams& eq) {
  std::array<ui::Point, kEqHandleCount> points{};
  for (size_t i = 0; i < kEqHandleCount; ++i) {
    const host::FloatParam* gain = gain_param(eq, i);
    points[i] = {eq_frequency_x(plot, frequency_param(eq, i).value()), eq_level_y(plot, gain ? gain->value() : 0.0f)};
  }
  return points;
}

// A band with a gain is judged by the gain alone, wherever its frequency stands. A cut has none,
// so its normalised frequency must lie strictly between 0.001 and 0.999.
bool eq_band_active(const dravik::EqParams& eq, size_t i) {
  if (const host::FloatParam* gain = gain_param(eq, i)) return std::fabs(gain->value()) > 0.01f;
  const float n = frequency_param(eq, i).normalized();
  return n > 0.001f && n < 0.999f;
}

// The order matters: on_event reads the first entry as the frequency and the second as the gain.
// It also copies the list into the two slots of EqCurveState::grabbed, so a third entry would need
// a larger array.
std::vector<host::FloatParam*> eq_handle_params(dravik::EqParams& eq, size_t i) {
  std::vector<host::FloatParam*> params{&frequency_param(eq, i)};
  if (host::FloatParam* gain = gain_param(eq, i)) params.push_back(gain);
  return params;
}

float eq_drag_frequency(const ui::Rect& plot, ui::Point p) {
  return log_axis_frequency(std::clamp((p.x - plot.x) / plot.width, 0.0f, 1.0f));
}

// A pointer a quarter of the way down gives (0.5 − 0.25) · 48 = +12 dB. The division relies on
// eq_plot keeping the height at 1 px or more.
float eq_drag_gain(const ui::Rect& plot, ui::Point p) {
  return (0.5f - std::clamp((p.y - plot.y) / plot.height, 0.0f, 1.0f)) * kLevelRangeDb;
}

EqCurveScene eq_curve_scene(const dravik::EqParams& eq, const ui::Rect& bounds) {
  EqCurveScene scene;
  const ui::Rect plot = eq_plot(bounds);
  scene.plot = plot;
  static constexpr std::pair<float, const char*> kFrequencies[] = {{100.0f, "100"}, {1000.0f, "1k"}, {10000.0f, "10k"}};
  for (size_t i = 0; i < 3; ++i) {
    scene.frequency_lines[i] = eq_frequency_x(plot, kFrequencies[i].first);
    scene.labels.push_back({kFrequencies[i].second, {scene.frequency_lines[i], plot.y + plot.height - 8.0f},
                            ui::HAlign::Center, DISPLAY_LABEL});
  }
  // Fractions of the plot's height that hold for a 48 dB range only; they must change together
  // with kLevelRangeDb.
  static constexpr std::pair<float, const char*> kLevels[] = {{0.25f, "+12"}, {0.75f, "-12"}};
  for (size_t i = 0; i < 2; ++i) {
    scene.level_lines[i] = plot.y + kLevels[i].first * plot.height;
    // The label sits 7 px above the line's top edge.
    scene.labels.push_back(
        {kLevels[i].second, {plot.x + 4.0f, scene.level_lines[i] - 0.5f - 7.0f}, ui::HAlign::Left, DISPLAY_LABEL});
  }
  scene.zero_y = plot.y + 0.5f * plot.height;

  // The band designs do not depend on the frequency being drawn, so they are made once and shared
  // by all the columns below.
  const dravik::EqCurveBands bands = dravik::eq_curve_bands(eq_curve_values(eq), kDisplayRate);
  const auto columns = static_cast<uint32_t>(plot.width);  // at least 1
  scene.curve.reserve(columns);
  for (uint32_t px = 0; px < columns; ++px) {
    const float f = log_axis_frequency(std::min(static_cast<float>(px) / plot.width, 1.0f));
    const ui::Point p{plot.x + static_cast<float>(px), eq_level_y(plot, dravik::eq_curve_db(bands, f, kDisplayRate))};
    scene.curve.push_back(p);
    // The column starts at whichever is higher on screen, the curve or the 0 dB line. With zero_y
    // at 100, a curve at 75 gives a column from 75, 25 px tall, and a curve at 130 one from 100,
    // 30 px tall. Differences of half a pixel or less get no column.
    if (std::fabs(p.y - scene.zero_y) > 0.5f)
      scene.shade.push_back({p.x, std::min(p.y, scene.zero_y), 1.0f, std::fabs(p.y - scene.zero_y)});
  }
  scene.handles = eq_handle_points(plot, eq);
  for (size_t i = 0; i < kEqHandleCount; ++i) scene.active[i] = eq_band_active(eq, i);
  return scene;
}

std::optional<size_t> EqCurve::handle_at(const ui::Rect& bounds, ui::Point p) const {
  const auto points = eq_handle_points(eq_plot(bounds), *eq_);
  return pick_handle(points, p);
}

ui::LayoutNode EqCurve::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width_, height_, {0, 0}));
}

void EqCurve::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                   const ui::Rect&) const {
  const auto& st = tree.state_as<EqCurveState>();
  const ui::Rect bounds = layout.bounds();
  EqCurveScene scene = eq_curve_scene(*eq_, bounds);
  const ui::Rect& plot = scene.plot;
  draw_display_well(r, bounds);
  for (const float x : scene.frequency_lines) fill_vline(r, x, plot.y, plot.height, DISPLAY_GRID);
  for (const float y : scene.level_lines) fill_hline(r, plot.x, y, plot.width, DISPLAY_GRID);
  draw_display_labels(r, scene.labels, bounds);
  fill_hline(r, plot.x, scene.zero_y, plot.width, DISPLAY_GRID_STRONG);

  fill_rects(r, scene.shade, colour_.with_alpha(0.12f));
  stroke_polyline(r, thin_curve(scene.curve), 1.75f, colour_);

  // An empty optional compares unequal to every index, so with no active handle all of them get
  // the small radius.
  const std::optional<size_t> lit = active_handle(st.drag);
  for (size_t i = 0; i < kEqHandleCount; ++i) {
    const ui::Point c = scene.handles[i];
    fill_circle(r, c.x, c.y, lit == i ? kEqActiveHandleRadius : kEqHandleRadius,
                scene.active[i] ? colour_ : DISPLAY_FAINT);
  }
}

EqCurveState::~EqCurveState() {
  if (!drag.dragging || !end_when_gone) return;
  for (size_t i = 0; i < grabbed_count; ++i)
    end_when_gone({dravik::ParamGesture::End, 0.0f, host::ParamHandle(*grabbed[i])});
}

void EqCurve::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                       ui::Shell<dravik::ParamMessage>& shell, const ui::Rect&) {
  auto& st = tree.state_as<EqCurveState>();
  const ui::Rect bounds = layout.bounds();
  const ui::Rect plot = eq_plot(bounds);
  const auto points = eq_handle_points(plot, *eq_);
  const auto ev = handle_drag_event(st.drag, event, cursor, bounds, points);
  if (!ev) return;
  ParamMessages out;
  // A hover change concerns no parameter: it leaves the message list empty and goes straight to
  // the response at the end.
  if (ev->kind != HandleEvent::Kind::HoverChange) {
    const std::vector<host::FloatParam*> params = eq_handle_params(*eq_, ev->index);
    publish_handle_gestures(out, *ev, params);
    if (ev->kind == HandleEvent::Kind::Press) {
      st.grabbed_count = params.size();
      // The state needs its own copy of the parameters and the sink because its destructor has no
      // access to the widget.
      std::copy(params.begin(), params.end(), st.grabbed.begin());
      st.end_when_gone = end_when_gone_;
    } else if (ev->kind == HandleEvent::Kind::Drag) {
      host::FloatParam& freq = *params[0];
      // The pointer gives Hz and dB, while the message carries a normalised value, so each goes
      // through its own parameter's range.
      publish_set_float(out, freq, host::float_range_normalize(freq.range(), eq_drag_frequency(plot, ev->position)));
      if (params.size() > 1) {
        host::FloatParam& gain = *params[1];
        publish_set_float(out, gain, host::float_range_normalize(gain.range(), eq_drag_gain(plot, ev->position)));
      }
    }
  }
  publish_all(shell, out);
  respond_to_handle_event(shell, *ev);
}

ui::MouseInteraction EqCurve::mouse_interaction(const ui::Tree& tree, ui::Layout, ui::Cursor, const ui::Rect&) const {
  return handle_cursor(tree.state_as<EqCurveState>().drag);
}

}  // namespace ostrel
