/*
 * Draws a waveform preview with one sampled point per pixel column, and turns horizontal drags,
 * double clicks and the wheel into changes of a rate parameter or, when synced, of a tempo
 * division. The free functions are pure geometry and waveform maths, which draw combines. On the
 * input side on_event gathers messages in a local vector that the helpers append to, and publishes
 * them at the end. A press copies the target parameters into the tree state, so moves, the release
 * and the state's destructor act on what the drag began on, even if the widget was rebuilt
 * meanwhile.
 */
#include "ostrel/src/widgets/lfo_preview.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/widgets/display_common.hpp"
#include "ostrel/src/gestures.hpp"
#include "ui/clock.hpp"

namespace ostrel {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kFineSpeed = 0.2f;
constexpr float kPixelsPerDivision = 24.0f;
// Normalised rate: 30 px to the right change it by -0.1, and 300 px cross the whole range.
constexpr float kPixelsPerRange = -300.0f;  // moving right lowers the rate
constexpr float kWheelStep = 0.02f;
constexpr float kPixelsPerWheelLine = 20.0f;

// fmax drops a NaN operand, so NaN comes out as 0 instead of spreading into the geometry or a
// published value.
float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

}  // namespace

// Grows by one cycle per doubling of the rate: 0.5 gives 2, 1 gives 3, 32 gives 8, and beyond
// those ends the count stays put. The 0.05 floor keeps the logarithm away from zero and negative
// rates.
float lfo_preview_cycles(float rate) {
  return std::fmin(8.0f, std::fmax(2.0f, std::log2(std::fmax(rate, 0.05f)) + 3.0f));
}

// Hashes the cycle number with wrapping unsigned arithmetic, so a cycle has the same level on each
// redraw without stored state. The result lies in -1..1; cycle 0 hashes to 0 and therefore gives
// -1.
float sample_and_hold_level(uint32_t cycle) {
  uint32_t x = cycle * 0x9E3779B9u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return static_cast<float>(x) / 4294967296.0f * 2.0f - 1.0f;
}

float lfo_preview_value(uint8_t shape, float v) {
  const float whole = std::floor(v);
  const float p = v - whole;
  switch (shape) {
    case 1: return p < 0.25f ? 4 * p : p < 0.75f ? 2 - 4 * p : 4 * p - 4;
    case 2: return 2 * p - 1;
    case 3: return 1 - 2 * p;
    case 4: return p < 0.5f ? 1.0f : -1.0f;
    case 5: return sample_and_hold_level(static_cast<uint32_t>(whole));
    default: return std::sin(kTwoPi * p);
  }
}

// Insets the bounds by 8 px a side. A height of 60 gives a half height of 22 around y + 30; tiny
// bounds still yield a size of at least 1, so the sampling has a column to work on.
LfoPreviewArea lfo_preview_area(const ui::Rect& bounds) {
  LfoPreviewArea a;
  a.left = bounds.x + 8;
  a.inner_width = std::max(bounds.width - 16, 1.0f);
  a.half_height = std::max(bounds.height - 16, 1.0f) * 0.5f;
  a.centre_y = bounds.y + 8 + a.half_height;
  return a;
}

std::vector<ui::Point> lfo_preview_points(const ui::Rect& bounds, float rate, float depth, float polarity,
                                          uint8_t shape) {
  const LfoPreviewArea area = lfo_preview_area(bounds);
  const int n = std::max(static_cast<int>(area.inner_width), 1);
  const float k = lfo_preview_cycles(rate);
  const float amplitude = area.half_height * clamp01(depth);
  const float sign = polarity < 0 ? -1.0f : 1.0f;
  std::vector<ui::Point> points;
  points.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // With 200 columns and 3 cycles, column 100 samples v = 1.5. Dividing by n rather than n - 1
    // keeps v below k.
    const float v = static_cast<float>(i) / static_cast<float>(n) * k;
    const float s = sign * lfo_preview_value(shape, v);
    // Screen y grows downward, hence the subtraction for positive levels.
    points.push_back({area.left + static_cast<float>(i), area.centre_y - s * amplitude});
  }
  return points;
}

std::optional<ui::Rect> lfo_preview_bar(ui::Point point, float centre_y) {
  const float distance = std::abs(point.y - centre_y);
  // Written as a negation so that a NaN distance also yields no bar.
  if (!(distance > 0.5f)) return std::nullopt;
  return ui::Rect(point.x, std::min(point.y, centre_y), 1, distance);
}

// --- Widget ----------------------------------------------------------------------------------------

bool LfoPreview::synced() const {
  // Decides whether drags and the wheel move the division or the rate; division 0 counts as
  // unsynced.
  if (!sync_param_) return false;
  const int32_t d = sync_param_->value();
  return d >= 1 && d <= 12;
}

ui::LayoutNode LfoPreview::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width_, height_, {0, 0}));
}

void LfoPreview::draw(const ui::Tree&, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                      const ui::Rect&) const {
  const ui::Rect b = layout.bounds();
  draw_display_well(r, b);
  const LfoPreviewArea area = lfo_preview_area(b);
  fill_rect(r, ui::Rect(area.left, area.centre_y - 0.5f, area.inner_width, 1), DISPLAY_GRID);
  std::vector<ui::Point> points = lfo_preview_points(b, rate_, depth_, polarity_, shape_);
  // The bars under the curve, as one outline per run of columns.
  std::vector<ui::Rect> bars;
  bars.reserve(points.size());
  for (const ui::Point& p : points)
    if (const auto bar = lfo_preview_bar(p, area.centre_y)) bars.push_back(*bar);
  fill_rects(r, bars, colour_.with_alpha(0.12f));
  // Moves the points away, so the bars have to be built before this.
  stroke_polyline(r, std::move(points), 1.75f, colour_);
}

// Only a rate drag opens a gesture, so only that one owes an End. It goes to the sink because a
// state being destroyed has no shell to publish through.
LfoPreviewState::~LfoPreviewState() {
  if (lock.dragging() && target == LfoDragTarget::Rate && rate_param && end_when_gone)
    end_when_gone({dravik::ParamGesture::End, 0.0f, host::ParamHandle(*rate_param)});
}

// Does nothing when no drag is open. Ending the lock also keeps the destructor from sending a
// second End.
void end_lfo_drag(LfoPreviewState& st, std::vector<dravik::ParamMessage>& out) {
  if (!st.lock.dragging()) return;
  st.lock.end();
  if (st.target == LfoDragTarget::Rate && st.rate_param) drag_end(out, host::ParamHandle(*st.rate_param));
}

// Requires a rate parameter, which on_event checks first. Closing the old drag must precede the
// assignments below, since its End is addressed through the stored target and parameter.
void LfoPreview::on_press(LfoPreviewState& st, ui::Point p, std::vector<dravik::ParamMessage>& out) const {
  // A press while a drag is still open (its release never came) ends that drag first.
  end_lfo_drag(st, out);
  const ui::Click click(p, ui::MouseButton::Left, ui::clock::now(), st.last_click);
  st.last_click = click;
  // The reset opens no drag, so the release that follows finds the lock idle and publishes
  // nothing.
  if (click.kind() == ui::Click::Kind::Double) {
    reset_float_to_default(out, *rate_param_);
    return;
  }
  st.rate_param = rate_param_;
  st.sync_param = sync_param_;
  st.end_when_gone = end_when_gone_;
  if (synced()) {
    st.target = LfoDragTarget::Division;
    // The accumulator's unit depends on the target: divisions here, the normalised rate in the
    // other branch.
    st.accumulator = static_cast<float>(sync_param_->value());
  } else {
    st.target = LfoDragTarget::Rate;
    drag_begin(out, host::ParamHandle(*rate_param_));
    // Starts from the unmodulated value, so that host modulation is not written into the
    // parameter.
    st.accumulator = rate_param_->unmodulated_normalized();
  }
  st.lock.begin(p.x, p.y, true);
}

// Pixel deltas become lines first: 40 px count as 2 lines and raise the normalised rate by 0.04.
// When synced, an event moves one division however large its delta.
void LfoPreview::on_wheel(const ui::ScrollDelta& delta, std::vector<dravik::ParamMessage>& out) const {
  const float dy = delta.unit == ui::ScrollDelta::Unit::Lines ? delta.y : delta.y / kPixelsPerWheelLine;
  if (synced()) {
    if (!(dy > 0.0f || dy < 0.0f)) return;
    // Up (positive) toward "4/1", the lower indices.
    const float step = dy > 0.0f ? 1.0f : -1.0f;
    publish_sync_division_once(out, *sync_param_, static_cast<float>(sync_param_->value()) - step);
    return;
  }
  const host::ParamHandle h(*rate_param_);
  // A wheel event has no release, so the gesture opens and closes around this single change.
  drag_begin(out, h);
  publish_set_float(out, *rate_param_, clamp01(rate_param_->unmodulated_normalized() + kWheelStep * dy));
  drag_end(out, h);
}

// Moves and releases are handled ahead of the rate parameter check, so a drag already open can
// still finish. The press and wheel branches after it may rely on a non-null rate_param_.
void LfoPreview::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                          ui::Shell<dravik::ParamMessage>& shell, const ui::Rect&) {
  auto& st = tree.state_as<LfoPreviewState>();
  const ui::Rect b = layout.bounds();
  std::vector<dravik::ParamMessage> out;

  if (const auto* m = ui::event_as<ui::keyboard::ModifiersChanged>(event)) {
    st.modifiers = m->modifiers;
  } else if (const auto* m = ui::event_as<ui::mouse::CursorMoved>(event)) {
    // An open drag goes on even when this build has no rate parameter: its release must come.
    if (st.lock.dragging()) {
      const float dx = st.lock.delta(m->position.x, m->position.y).x;
      const float speed = st.modifiers.shift ? kFineSpeed : 1.0f;
      if (st.target == LfoDragTarget::Division && st.sync_param) {
        // The fraction is kept between moves, so slow drags add up: from division 4, 13 px right
        // give about 4.54, published as 5. With Shift a division takes 120 px instead of 24.
        st.accumulator += speed * dx / kPixelsPerDivision;
        publish_sync_division_once(out, *st.sync_param, std::round(st.accumulator));
      } else if (st.target == LfoDragTarget::Rate && st.rate_param) {
        // Clamping the stored value at each move means that reversing at either end takes effect
        // at once, with no overshoot to drag back.
        st.accumulator = clamp01(st.accumulator + speed * dx / kPixelsPerRange);
        publish_set_float(out, *st.rate_param, st.accumulator);
      }
      shell.capture_event();
    }
  } else if (const auto* btn = ui::event_as<ui::mouse::ButtonReleased>(event)) {
    // The cursor position is not tested, so a release outside the bounds ends the drag too.
    if (btn->button == ui::MouseButton::Left && st.lock.dragging()) {
      end_lfo_drag(st, out);
      shell.capture_event();
    }
  } else if (!rate_param_) {
    // Without a rate parameter the preview only draws.
  } else if (const auto* btn = ui::event_as<ui::mouse::ButtonPressed>(event)) {
    if (btn->button == ui::MouseButton::Left && cursor.is_over(b)) {
      on_press(st, *cursor.position(), out);
      shell.capture_event();
    }
  } else if (const auto* w = ui::event_as<ui::mouse::WheelScrolled>(event)) {
    // Ignored during a drag, as on_wheel would otherwise open and close a second gesture inside
    // the drag's own.
    if (!st.lock.dragging() && cursor.is_over(b)) {
      on_wheel(w->delta, out);
      shell.capture_event();
    }
  }
  if (!out.empty()) shell.request_redraw();
  publish_all(shell, out);
}

ui::MouseInteraction LfoPreview::mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                                   const ui::Rect&) const {
  const auto& st = tree.state_as<LfoPreviewState>();
  // Tested in this order because a locked drag hides the pointer, while an unlocked one keeps the
  // resize cursor even outside the bounds.
  if (st.lock.locked()) return ui::MouseInteraction::Hidden;
  if (st.lock.dragging()) return ui::MouseInteraction::ResizingHorizontally;
  if (rate_param_ && cursor.is_over(layout.bounds())) return ui::MouseInteraction::ResizingHorizontally;
  return ui::MouseInteraction::Inherit;
}

}  // namespace ostrel
