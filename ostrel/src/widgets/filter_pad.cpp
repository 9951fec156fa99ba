/*
 * Draws one filter's response with a single handle and turns drags of it into cutoff and resonance
 * messages. The curve and the handle both come from filter_magnitude by way of filter_level_db and
 * filter_level_y, so the handle sits on the curve except where clamping holds it at an edge. The
 * picture uses the values passed to the constructor, while a drag publishes to the parameters
 * themselves. A press must come first: it stores the start values that later drag events measure
 * the resonance from, and what the state's destructor needs to end the gesture.
 */
#include "ostrel/src/widgets/filter_pad.hpp"

#include <algorithm>
#include <cmath>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/display_common.hpp"

namespace ostrel {

FilterPadArea filter_pad_area(const ui::Rect& bounds) {
  return {bounds.x + 8.0f, bounds.y + 8.0f, std::max(bounds.width - 16.0f, 1.0f),
          std::max(bounds.height - 16.0f, 1.0f)};
}

// A second-order response in terms of b, the frequency relative to the cutoff. At the cutoff b = 1
// and c = 0, so d = 1/q: the low-pass and high-pass give q, the band-pass 1 and the notch 0. Full
// resonance makes q = 20, a peak of about +26 dB.
float filter_magnitude(uint8_t mode, float cutoff, float resonance, float f) {
  const float fc = std::max(cutoff, kLogAxisLowHz);
  const float q = std::clamp(resonance, 0.0f, 1.0f) * 19.5f + 0.5f;
  const float b = f / fc;
  const float c = 1.0f - b * b;
  const float d = std::sqrt((b / q) * (b / q) + c * c);
  if (d < 1e-9f) return 0.0f;
  switch (mode) {
    case 1: return b * b / d;
    case 2: return (b / q) / d;
    case 3: return std::fabs(c) / d;
    default: return 1.0f / d;
  }
}

float filter_level_db(uint8_t mode, float cutoff, float resonance, float f) {
  // The floor keeps the logarithm finite where the magnitude is 0, as at the centre of a notch.
  return 20.0f * std::log10(std::max(filter_magnitude(mode, cutoff, resonance, f), 1e-9f));
}

// The scale spans 60 dB from +12 down, so 0 dB lies at 12/60 = 0.2 of the height. draw places its
// 0 dB line with that same 0.2.
float filter_level_y(const FilterPadArea& area, float db) { return area.top + (12.0f - db) / 60.0f * area.height; }

float filter_frequency_x(const FilterPadArea& area, float f) { return area.left + log_axis_position(f) * area.width; }

std::vector<ui::Point> filter_curve(const FilterPadArea& area, uint8_t mode, float cutoff, float resonance) {
  const auto n = static_cast<uint32_t>(area.width);  // the width is at least 1
  std::vector<ui::Point> points;
  points.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const float f = log_axis_frequency(static_cast<float>(i) / area.width);
    const float y = filter_level_y(area, filter_level_db(mode, cutoff, resonance, f));
    points.push_back({area.left + static_cast<float>(i), std::clamp(y, area.top, area.bottom())});
  }
  return points;
}

ui::Point filter_handle_point(const FilterPadArea& area, uint8_t mode, float cutoff, float resonance) {
  // Below 20 Hz the response is that of a 20 Hz filter, read at the cutoff itself.
  const float y = filter_level_y(area, filter_level_db(mode, cutoff, resonance, cutoff));
  // A low-pass at full resonance reaches +26 dB, which maps to (12 − 26)/60 of the height, above
  // the area; the clamp puts the handle on the top edge. A notch lands on the bottom edge.
  return {filter_frequency_x(area, cutoff), std::clamp(y, area.top, area.bottom())};
}

float filter_drag_cutoff(const FilterPadArea& area, ui::Point p) {
  return log_axis_frequency(std::clamp((p.x - area.left) / area.width, 0.0f, 1.0f));
}

// Measured from the press rather than from the previous event, so nothing accumulates and
// returning to the starting height restores the starting value. From 0.3, moving 80 px up adds
// 80/160 and gives 0.8.
float filter_drag_resonance(float start_y, float start_resonance, ui::Point p) {
  return std::clamp(start_resonance + (start_y - p.y) / 160.0f, 0.0f, 1.0f);
}

FilterPad::FilterPad(host::FloatParam& cutoff, host::FloatParam& resonance, ui::Color colour, float cutoff_value,
                     float resonance_value, uint8_t mode)
    : cutoff_(&cutoff),
      resonance_(&resonance),
      colour_(colour),
      cutoff_value_(cutoff_value),
      resonance_value_(resonance_value),
      mode_(mode) {}

ui::LayoutNode FilterPad::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width_, height_, {0, 0}));
}

void FilterPad::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                     const ui::Rect&) const {
  const auto& st = tree.state_as<FilterPadState>();
  const ui::Rect bounds = layout.bounds();
  const FilterPadArea area = filter_pad_area(bounds);
  draw_display_well(r, bounds);
  fill_hline(r, area.left, area.top + 0.2f * area.height, area.width, DISPLAY_GRID);  // 0 dB
  const ui::Point handle = filter_handle_point(area, mode_, cutoff_value_, resonance_value_);
  fill_vline(r, handle.x, area.top, area.height, DISPLAY_GRID_STRONG);  // the cutoff
  std::vector<ui::Point> curve = filter_curve(area, mode_, cutoff_value_, resonance_value_);
  const ui::Color fill = colour_.with_alpha(0.12f);
  // The shade has to be filled before the stroke below, which moves the points out of the vector.
  for (const ui::Point p : curve)
    if (area.bottom() - p.y > 0.5f) fill_rect(r, {p.x, p.y, 1.0f, area.bottom() - p.y}, fill);
  stroke_polyline(r, std::move(curve), 1.75f, colour_);
  draw_point_handle(r, handle, colour_, active_handle(st.drag).has_value());
}

FilterPadState::~FilterPadState() {
  if (!drag.dragging || !end_when_gone) return;
  // The slots are null until a press fills them, hence the test.
  for (host::FloatParam* p : grabbed)
    if (p) end_when_gone({dravik::ParamGesture::End, 0.0f, host::ParamHandle(*p)});
}

void FilterPad::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                         ui::Shell<dravik::ParamMessage>& shell, const ui::Rect&) {
  auto& st = tree.state_as<FilterPadState>();
  const ui::Rect bounds = layout.bounds();
  const FilterPadArea area = filter_pad_area(bounds);
  const ui::Point handle = filter_handle_point(area, mode_, cutoff_value_, resonance_value_);
  const auto ev = handle_drag_event(st.drag, event, cursor, bounds, std::span(&handle, 1));
  if (!ev) return;
  ParamMessages out;
  host::FloatParam* const params[] = {cutoff_, resonance_};
  publish_handle_gestures(out, *ev, params);
  if (ev->kind == HandleEvent::Kind::Press) {
    st.start_y = cursor.position()->y;  // a press always comes with a position
    // The unmodulated value is the base because the drag publishes a new setting; starting from
    // the modulated one would write the modulation's momentary offset into the parameter.
    st.start_resonance = resonance_->unmodulated_normalized();
    st.grabbed = {cutoff_, resonance_};
    st.end_when_gone = end_when_gone_;
  } else if (ev->kind == HandleEvent::Kind::Drag) {
    const float hz = filter_drag_cutoff(area, ev->position);
    publish_set_float(out, *cutoff_, host::float_range_normalize(cutoff_->range(), hz));
    // Already normalised, so unlike the cutoff in Hz it needs no conversion through the range.
    publish_set_float(out, *resonance_, filter_drag_resonance(st.start_y, st.start_resonance, ev->position));
  }
  publish_all(shell, out);
  respond_to_handle_event(shell, *ev);
}

ui::MouseInteraction FilterPad::mouse_interaction(const ui::Tree& tree, ui::Layout, ui::Cursor,
                                                  const ui::Rect&) const {
  return handle_cursor(tree.state_as<FilterPadState>().drag);
}

}  // namespace ostrel
