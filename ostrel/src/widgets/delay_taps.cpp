/*
 * Draws a delay's repeats as a row of shrinking taps, with the feedback loop's filter curves below
 * when there are cuts, and lets handles edit both. values() reads the parameters into plain
 * numbers, delay_taps_layout turns them into geometry, and the scene, the handle points and the
 * delay_drag functions, which map a pointer back to a value, all start from that layout. on_event
 * works it out again for the current values, so handles are hit where they are drawn. The state
 * keeps the parameters grabbed at the press, so a drag can be ended even after the time parameter
 * has come or gone.
 */
#include "ostrel/src/widgets/delay_taps.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "dravik/src/check.hpp"
#include "dravik/src/effects/delay.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/flanger_comb.hpp"

namespace ostrel {
namespace {

// Bounds the work for very short times: 1 ms on a 0.6 s span would otherwise ask for about 600
// taps at high feedback.
constexpr size_t kMaxTaps = 64;
constexpr float kEchoRangeDb = 48.0f;
// Kept below 1 so that each repeat is lower than the last.
constexpr float kMaxFeedback = 0.99f;

// NaN-safe clamps: a value that is not a number takes the lower end.
float clamp_feedback(float f) { return std::fmin(std::fmax(f, 0.0f), kMaxFeedback); }

// A level on the echo area's 48 dB scale, 0..1.
float echo_level(float gain) {
  // A gain of 0.5 is about -6 dB and gives 0.875; -48 dB and below give 0, as does a gain of 0,
  // whose logarithm is minus infinity.
  return std::clamp(20.0f * std::log10(gain) / kEchoRangeDb + 1.0f, 0.0f, 1.0f);
}

float strip_level_y(const ui::Rect& strip, float magnitude) {
  const float db = 20.0f * std::log10(std::max(magnitude, 1e-6f));
  // The strip runs from +6 dB at the top to -36 dB at the bottom, which puts 0 dB at 6/42, one
  // seventh of the way down; draw places its 0 dB line by that same seventh.
  return strip.y + strip.height * std::clamp((6.0f - db) / 42.0f, 0.0f, 1.0f);
}

std::pair<float, float> loop_coeffs(const std::pair<float, float>& cuts) {
  return dravik::one_pole_cut_coeffs(cuts.first, cuts.second, kDisplayRate);
}

float inner_right(const ui::Rect& inner) { return inner.x + inner.width; }

}  // namespace

DelayTapsLayout delay_taps_layout(const DelayTapsValues& values, const ui::Rect& bounds) {
  DelayTapsLayout l;
  l.inner = {bounds.x + 8.0f, bounds.y + 8.0f, std::max(bounds.width - 16.0f, 1.0f),
             std::max(bounds.height - 16.0f, 1.0f)};
  const ui::Rect& in = l.inner;
  if (values.cuts) {
    // An inner height of 200 gives an echo area of 116, a gap of 32 for the captions, and a strip
    // of 48 with 4 px left below it.
    l.echo_height = std::round(0.58f * in.height);
    l.echo_bottom = in.y + l.echo_height;
    const float strip_top = l.echo_bottom + 32.0f;
    l.strip = ui::Rect(in.x, strip_top, in.width, std::max(in.y + in.height - strip_top - 4.0f, 1.0f));
  } else {
    l.echo_height = in.height;
    l.echo_bottom = in.y + in.height;
  }
  // The floor of 1 ms also catches NaN, since fmax returns the other operand.
  l.time = std::fmax(values.time, 0.001f);
  // With a time parameter the axis is fixed by its maximum, so it does not rescale while the
  // handle is dragged. Without one it fits about six repeats, within 0.6 to 8 s: a time of 0.5
  // shows 3.25 s.
  l.span = values.time_max ? std::max(*values.time_max, 0.6f) : std::min(std::max(0.6f, 6.5f * l.time), 8.0f);
  return l;
}

// The inverse of the order in which delay_handles and delay_handle_points add their entries; the
// three must agree. With an echo handle index 1 is the low cut, without one it is the high cut.
DelayHandle delay_handle_at(size_t i, bool has_echo, bool has_loop) {
  if (has_echo && i == 0) return DelayHandle::Echo;
  const size_t loop_index = has_echo ? i - 1 : i;
  TOLVAR_CHECK(has_loop && loop_index < 2, "loop point");
  return loop_index == 0 ? DelayHandle::LowCut : DelayHandle::HighCut;
}

std::vector<DelayHandle> delay_handles(const DelayTapsValues& values) {
  std::vector<DelayHandle> kinds;
  if (values.time_max) kinds.push_back(DelayHandle::Echo);
  if (values.cuts) {
    kinds.push_back(DelayHandle::LowCut);
    kinds.push_back(DelayHandle::HighCut);
  }
  return kinds;
}

std::vector<ui::Point> delay_handle_points(const DelayTapsLayout& layout, const DelayTapsValues& values) {
  std::vector<ui::Point> points;
  const ui::Rect& in = layout.inner;
  if (values.time_max) {
    // The divisor equals the layout's span whenever time_max is set, so this x is that of the
    // first repeat.
    const float x = in.x + in.width * layout.time / std::max(*values.time_max, 0.6f);
    const float f = clamp_feedback(values.feedback);
    const float m = f <= 0.0f ? 0.0f : echo_level(f);
    // The same height formula as for the taps in delay_taps_scene, so the handle sits on the tip
    // of the first repeat. With no feedback it rests 1 px above the base line, still there to be
    // grabbed.
    points.push_back({x, layout.echo_bottom - std::max(m * layout.echo_height * 0.9f, 1.0f)});
  }
  if (values.cuts && layout.strip) {
    const auto coeffs = loop_coeffs(*values.cuts);
    for (const float v : {values.cuts->first, values.cuts->second}) {
      // Each cut's handle lies at the level the pair of filters passes at that frequency, so
      // moving one cut can also shift the other's handle vertically.
      const float g = dravik::cut_pair_magnitude(coeffs, v, kDisplayRate);
      points.push_back({in.x + in.width * log_axis_position(v), strip_level_y(*layout.strip, g)});
    }
  }
  return points;
}

// Undoes the x of the echo handle and must use the same 0.6 s minimum. Halfway across with a
// maximum of 2 s gives 1 s. Only the lower end is limited here.
float delay_drag_time(const DelayTapsLayout& layout, float time_max, ui::Point p) {
  const float u = (p.x - layout.inner.x) / layout.inner.width;
  return std::max(u * std::max(time_max, 0.6f), 0.0f);
}

// Undoes the handle's height, including the factor 0.9. The result runs from about 0.004 at the
// base line (-48 dB) through 0.063 halfway up (-24 dB) to 1 at the top.
float delay_drag_feedback(const DelayTapsLayout& layout, ui::Point p) {
  const float c = std::clamp((layout.echo_bottom - p.y) / (0.9f * layout.echo_height), 0.0f, 1.0f);
  return std::pow(10.0f, kEchoRangeDb * (c - 1.0f) / 20.0f);
}

// The position is held to 0..1, so a pointer beyond either side gives the frequency at that end of
// the axis.
float delay_drag_frequency(const DelayTapsLayout& layout, ui::Point p) {
  const float u = (p.x - layout.inner.x) / layout.inner.width;
  return log_axis_frequency(std::clamp(u, 0.0f, 1.0f));
}

DelayTapsScene delay_taps_scene(const DelayTapsValues& values, const ui::Rect& bounds, ui::Color colour) {
  DelayTapsScene scene;
  scene.layout = delay_taps_layout(values, bounds);
  const DelayTapsLayout& l = scene.layout;
  const ui::Rect& in = l.inner;
  const float right = inner_right(in);
  const auto time_x = [&](float seconds) { return in.x + in.width * seconds / l.span; };

  // Quarter seconds; whole seconds stronger.
  for (int i = 1;; ++i) {
    const float c = 0.25f * static_cast<float>(i);
    // The loop's only way out; a span of 0.6 gets lines at 0.25 and 0.5.
    if (!(c < l.span)) break;
    scene.time_lines.push_back({time_x(c), std::fabs(c - std::round(c)) <= 0.001f});
  }

  // A narrow loop band tints the later echoes more.
  scene.tint = 0.12f;
  if (values.cuts) {
    // The floor of 20 keeps the divisor above zero. Cuts at 20 and 20000 give a ratio of 1000 and
    // the least tint, 0.12; 200 and 2000 give a ratio of 10 and about 0.45.
    const float ratio = values.cuts->second / std::max(values.cuts->first, 20.0f);
    scene.tint = std::clamp(1.0f - std::log(ratio) / std::log(1000.0f), 0.0f, 1.0f) * 0.5f + 0.12f;
  }

  const float fb = clamp_feedback(values.feedback);
  float level = 1.0f;
  // Starts at full level with the undelayed sound at time 0 and multiplies by the feedback each
  // round. Besides the cap it stops at the right edge or once a level falls to -48 dB: feedback
  // 0.5 gives at most 8 taps, and feedback 0 only the first.
  for (size_t j = 0; j < kMaxTaps && level > 0.0f; ++j) {
    const float x = in.x + in.width * static_cast<float>(j) * l.time / l.span;
    if (x > right) break;
    const float e = echo_level(level);
    if (e <= 0.0f) break;
    const float height = std::max(l.echo_height * e * 0.9f, 1.0f);
    const float top = l.echo_bottom - height;
    ui::Color c = DISPLAY_NEUTRAL;
    // Only the repeats take the widget's colour, shifted further towards blue with each one and
    // more transparent as they fade; they alone make up the line that joins the tips.
    if (j > 0) {
      const float m = std::clamp(static_cast<float>(j) * scene.tint * 0.4f, 0.0f, 1.0f);
      c = ui::Color{colour.r + m * (DISPLAY_BLUE.r - colour.r), colour.g + m * (DISPLAY_BLUE.g - colour.g),
                    colour.b + m * (DISPLAY_BLUE.b - colour.b), 0.35f + 0.65f * e};
      scene.train.push_back({x, top});
    }
    scene.taps.push_back({x, top, height, e, c});
    level *= fb;
  }

  if (values.cuts && l.strip) {
    const ui::Rect& strip = *l.strip;
    const float text_y = strip.y - 14.0f;
    scene.labels.push_back({"Feedback loop filter", {in.x, text_y}, ui::HAlign::Left, DISPLAY_TITLE});
    scene.labels.push_back({"three passes", {right, text_y}, ui::HAlign::Right, DISPLAY_BLUE});
    // Left of "three passes" by its estimated width (12 characters of 0.6 em) and a 12 px gap.
    scene.labels.push_back({"one pass", {right - 12.0f * 9.0f * 0.6f - 12.0f, text_y}, ui::HAlign::Right, colour});
    static constexpr std::pair<float, const char*> kLines[] = {{100.0f, "100"}, {1000.0f, "1k"}, {10000.0f, "10k"}};
    for (size_t i = 0; i < 3; ++i) {
      scene.frequency_lines[i] = in.x + in.width * log_axis_position(kLines[i].first);
      scene.labels.push_back(
          {kLines[i].second, {scene.frequency_lines[i], strip.y + strip.height + 8.0f}, ui::HAlign::Center, DISPLAY_LABEL});
    }
    const auto coeffs = loop_coeffs(*values.cuts);
    const auto n = static_cast<uint32_t>(in.width);  // at least 1
    scene.three_passes = loop_filter_curve(strip, 3.0f, coeffs, 0, n);
    scene.one_pass = loop_filter_curve(strip, 1.0f, coeffs, 0, n);
  }

  scene.handle_kinds = delay_handles(values);
  scene.handles = delay_handle_points(l, values);
  return scene;
}

// A null time means no echo handle and a null low cut means no loop strip, even though the
// feedback and the high cut are always given. The parameters are held by pointer and not owned.
DelayTaps::DelayTaps(host::FloatParam* time, host::FloatParam& feedback, host::FloatParam* low_cut,
                     host::FloatParam& high_cut, ui::Color colour, float time_value, float feedback_value)
    : time_(time),
      feedback_(&feedback),
      low_cut_(low_cut),
      high_cut_(&high_cut),
      colour_(colour),
      time_value_(time_value),
      feedback_value_(feedback_value) {}

DelayTapsValues DelayTaps::values() const {
  DelayTapsValues v;
  if (time_) {
    float top = host::float_range_unnormalize(time_->range(), 1.0f);
    // Snapped like the parameter's own values, so the axis ends at a time that can really be set.
    if (const auto step = time_->step_size()) top = host::float_range_snap(time_->range(), top, *step);
    v.time_max = top;
  }
  if (low_cut_) v.cuts = std::pair(low_cut_->value(), high_cut_->value());
  // The value handed to the constructor, not one read from time_, so the taps can also be drawn
  // when there is no time parameter.
  v.time = time_value_;
  v.feedback = feedback_value_;
  return v;
}

// For the echo handle, time comes before feedback; the press stores and begins them in this order,
// and the Ends follow it too.
std::vector<host::FloatParam*> DelayTaps::params_of(DelayHandle handle) const {
  switch (handle) {
    case DelayHandle::Echo:
      TOLVAR_CHECK(time_ != nullptr, "echo point");
      return {time_, feedback_};
    case DelayHandle::LowCut:
      TOLVAR_CHECK(low_cut_ != nullptr, "loop point");
      return {low_cut_};
    case DelayHandle::HighCut:
      TOLVAR_CHECK(low_cut_ != nullptr, "loop point");
      return {high_cut_};
  }
  return {};
}

ui::LayoutNode DelayTaps::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width_, height_, {0, 0}));
}

void DelayTaps::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                     const ui::Rect&) const {
  const auto& st = tree.state_as<DelayTapsState>();
  const ui::Rect bounds = layout.bounds();
  const DelayTapsValues v = values();
  DelayTapsScene scene = delay_taps_scene(v, bounds, colour_);
  const DelayTapsLayout& l = scene.layout;
  const ui::Rect& in = l.inner;
  draw_display_well(r, bounds);

  for (const auto& [x, strong] : scene.time_lines)
    fill_vline(r, x, in.y, l.echo_height, strong ? DISPLAY_GRID_STRONG : DISPLAY_GRID);
  fill_rect(r, {in.x, l.echo_bottom - 1.0f, in.width, 1.0f}, DISPLAY_GRID_STRONG);
  for (const DelayTap& tap : scene.taps) {
    fill_rounded_rect(r, {tap.x - 1.5f, tap.top, 3.0f, tap.height}, 1.5f, tap.colour);
    fill_circle(r, tap.x, tap.top, 3.0f, tap.colour);
  }
  // A line needs two points. The scene is local to this call, so its points can be moved out.
  if (scene.train.size() >= 2) stroke_polyline(r, std::move(scene.train), 1.0f, colour_.with_alpha(0.5f));

  if (l.strip) {
    const ui::Rect& strip = *l.strip;
    draw_display_labels(r, scene.labels, bounds);
    for (const float x : scene.frequency_lines) fill_vline(r, x, strip.y, strip.height, DISPLAY_GRID);
    fill_hline(r, strip.x, strip.y + strip.height / 7.0f, strip.width, DISPLAY_GRID_STRONG);  // 0 dB
    stroke_polyline(r, thin_curve(scene.three_passes), 1.5f, DISPLAY_BLUE.with_alpha(0.9f));
    stroke_polyline(r, thin_curve(scene.one_pass), 1.75f, colour_);
  }

  // A drag whose handles changed under it (it ends at the next event) lights nothing.
  const bool stale = st.drag.dragging && st.echo_at_press != v.time_max.has_value();
  const std::optional<size_t> lit = stale ? std::nullopt : active_handle(st.drag);
  // An empty optional equals no index, so with nothing lit no handle matches.
  for (size_t i = 0; i < scene.handles.size(); ++i) draw_point_handle(r, scene.handles[i], colour_, lit == i);
}

// Sends one End for each parameter stored at the press, through the sink stored with them. Without
// an open drag or a sink there is nothing to do.
DelayTapsState::~DelayTapsState() {
  if (!drag.dragging || !end_when_gone) return;
  for (size_t i = 0; i < grabbed_count; ++i)
    end_when_gone({dravik::ParamGesture::End, 0.0f, host::ParamHandle(*grabbed_params[i])});
}

void DelayTaps::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                         ui::Shell<dravik::ParamMessage>& shell, const ui::Rect&) {
  auto& st = tree.state_as<DelayTapsState>();
  const bool has_echo = time_ != nullptr, has_loop = low_cut_ != nullptr;
  ParamMessages out;

  // The delay was synced or freed while a drag was open: the handles are no longer those of the
  // press, so the drag ends here, on the parameters it began.
  if (st.drag.dragging && st.echo_at_press != has_echo) {
    // Takes the stored parameters, since time_ may be null by now and params_of would no longer
    // fit the press.
    for (size_t i = 0; i < st.grabbed_count; ++i) drag_end(out, *st.grabbed_params[i]);
    st.drag.dragging = false;
    st.grabbed_count = 0;
    // Published here because the returns below would skip the call at the end.
    publish_all(shell, out);
    shell.request_redraw();
  }
  if (!has_echo && !has_loop) return;

  const DelayTapsValues v = values();
  const DelayTapsLayout l = delay_taps_layout(v, layout.bounds());
  const std::vector<ui::Point> points = delay_handle_points(l, v);
  const auto ev = handle_drag_event(st.drag, event, cursor, layout.bounds(), points);
  // Most of what follows applies only to events the handles respond to; the rest leave without
  // publishing.
  if (!ev) return;

  using Kind = HandleEvent::Kind;
  switch (ev->kind) {
    case Kind::Press: {
      // The index counts the handles present now, so it is turned into a kind at once, and whether
      // an echo handle existed is noted for the check at the top.
      st.grabbed = delay_handle_at(ev->index, has_echo, has_loop);
      st.echo_at_press = has_echo;
      const std::vector<host::FloatParam*> params = params_of(st.grabbed);
      st.grabbed_count = params.size();
      for (size_t i = 0; i < params.size(); ++i) st.grabbed_params[i] = params[i];
      st.end_when_gone = end_when_gone_;
      publish_handle_gestures(out, *ev, params);
      break;
    }
    case Kind::DoubleClick:
      // The parameters are not stored, as a double click opens no drag that would need ending
      // later.
      publish_handle_gestures(out, *ev, params_of(delay_handle_at(ev->index, has_echo, has_loop)));
      break;
    case Kind::Drag:
      if (st.grabbed == DelayHandle::Echo) {
        // time_max is set here: an echo drag whose time parameter has gone was already ended
        // above.
        const float t = delay_drag_time(l, *v.time_max, ev->position);
        publish_set_float(out, *time_, host::float_range_normalize(time_->range(), t));
        const float fb = delay_drag_feedback(l, ev->position);
        publish_set_float(out, *feedback_, host::float_range_normalize(feedback_->range(), fb));
      } else {
        // A cut's handle moves a single parameter, and only sideways; its height follows from the
        // filter.
        host::FloatParam& cut = *params_of(st.grabbed).front();
        publish_set_float(out, cut, host::float_range_normalize(cut.range(), delay_drag_frequency(l, ev->position)));
      }
      break;
    case Kind::Release:
      // Ends what the press stored, in the order it was begun. Clearing the count keeps these
      // parameters from being ended again.
      for (size_t i = 0; i < st.grabbed_count; ++i) drag_end(out, *st.grabbed_params[i]);
      st.grabbed_count = 0;
      break;
    case Kind::HoverChange: break;
  }
  publish_all(shell, out);
  respond_to_handle_event(shell, *ev);
}

ui::MouseInteraction DelayTaps::mouse_interaction(const ui::Tree& tree, ui::Layout, ui::Cursor,
                                                  const ui::Rect&) const {
  return handle_cursor(tree.state_as<DelayTapsState>().drag);
}

}  // namespace ostrel
