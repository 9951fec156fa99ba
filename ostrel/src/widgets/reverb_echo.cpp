/*
 * Draws a reverb's response to one click as level bars over time, with a draggable pre-delay
 * handle. In draw the settings are rounded to a key, the cache renders a response only when that
 * key changes, and the response is reduced to one bar per pixel column and channel, each channel
 * being filled as one path. on_event places the handle with the same layout functions as draw, so
 * the handle is hit where it is seen, and turns a drag back into seconds. Both share the
 * ReverbEchoState in the tree, whose destructor ends a drag that is still open.
 */
#include "ostrel/src/widgets/reverb_echo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/widgets/display_common.hpp"

namespace ostrel {
namespace {

// The quantisation of Size, Damp and Width.
constexpr float kSteps = 200.0f;
// The time axis spans two seconds of the inner width.
constexpr float kAxisSeconds = 2.0f;
// The level scale: 54 dB below the peak reach the centre line.
constexpr float kRangeDb = 54.0f;

// One counter per thread, so it needs no lock and counts only the renders made on the calling
// thread.
thread_local uint64_t g_renders = 0;

uint32_t saturate_u32(float v) {
  if (!(v > 0.0f)) return 0;  // below zero and not a number
  // The literal becomes 4294967296 as a float, so whatever passes this test fits in 32 bits.
  // Without it the cast of a larger value would be undefined.
  if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// A setting of 0.5 becomes step 100, and 0.502 rounds to the same step, so such a small move
// causes no new render.
uint32_t steps_of(float v) { return saturate_u32(std::round(std::clamp(v, 0.0f, 1.0f) * kSteps)); }

// A channel's bars, all standing on the centre line `base`, filled as one outline: up and along
// each bar's far edge, back down to the line between runs. One fill of a few edges instead of a
// quad per column, and neighbouring bars that meet between device pixels leave no seams.
void fill_bars(ui::Renderer& r, const std::vector<ui::Rect>& bars, const ui::Rect& area, float base,
               ui::Color colour) {
  if (bars.empty()) return;
  // The frame is drawn at the area's position, so path points are taken relative to the area's
  // corner.
  const ui::Vector o{area.x, area.y};
  ui::PathBuilder b;
  float end = bars.front().x;
  b.move_to(ui::Point{end, base} - o);
  for (const ui::Rect& bar : bars) {
    // A left bar starts above the base and its far edge is its top; a right bar starts on the base
    // and its far edge is its bottom.
    const float edge = bar.y < base ? bar.y : bar.y + bar.height;
    // A gap between bars takes the outline down to the base and along it to the next bar. Bars
    // that touch are joined directly by the step from one edge to the next.
    if (bar.x != end) {
      b.line_to(ui::Point{end, base} - o);
      b.line_to(ui::Point{bar.x, base} - o);
    }
    b.line_to(ui::Point{bar.x, edge} - o);
    b.line_to(ui::Point{bar.x + bar.width, edge} - o);
    end = bar.x + bar.width;
  }
  b.line_to(ui::Point{end, base} - o);
  b.close();
  ui::Frame frame(area.size());
  frame.fill(b.build(), ui::Fill(colour));
  r.draw_frame(frame, area.position());
}

}  // namespace

ReverbEchoKey reverb_echo_key(float size, float damping, float width, float pre_delay_s, uint8_t type) {
  // A pre-delay of 0.0124 s gives 12 ms. Type codes above 2 become 0, so they share the key, and
  // the response, of type 0.
  return {steps_of(size), steps_of(damping), steps_of(width), saturate_u32(std::round(1000.0f * pre_delay_s)),
          type <= 2 ? type : uint8_t{0}};
}

const dravik::ReverbEchoResponse& ReverbEchoCache::response(const ReverbEchoKey& key, float pre_delay_s) {
  if (!response_ || key_ != key) {
    const float width = std::clamp(static_cast<float>(key.width) / kSteps, 0.0f, 1.0f);
    // The response is built before either member changes, so if rendering throws, the old key and
    // response still match. The returned reference holds only until a later call renders again.
    // Pre-delays that round to the same millisecond reuse the response rendered for the first of
    // them.
    auto fresh = std::make_unique<dravik::ReverbEchoResponse>(
        dravik::render_reverb_echo(static_cast<float>(key.size) / kSteps, static_cast<float>(key.damping) / kSteps,
                                   width, pre_delay_s, key.type));
    response_ = std::move(fresh);
    key_ = key;
    ++g_renders;
  }
  return *response_;
}

uint64_t reverb_echo_render_count() { return g_renders; }

// A release clears `dragging`, so the End is sent here only for a drag that has not had one.
ReverbEchoState::~ReverbEchoState() {
  if (drag.dragging && dragged && end_when_gone)
    end_when_gone({dravik::ParamGesture::End, 0.0f, host::ParamHandle(*dragged)});
}

ReverbEchoLayout reverb_echo_layout(const ui::Rect& bounds) {
  ReverbEchoLayout l;
  l.inner = {bounds.x + 8.0f, bounds.y + 8.0f, std::max(bounds.width - 16.0f, 1.0f),
             std::max(bounds.height - 16.0f, 1.0f)};
  l.centre_y = l.inner.y + l.inner.height / 2.0f;
  l.bar_room = l.inner.height / 2.0f - 6.0f;
  return l;
}

float reverb_echo_time_x(const ReverbEchoLayout& layout, float seconds) {
  return layout.inner.x + layout.inner.width * std::clamp(seconds / kAxisSeconds, 0.0f, 1.0f);
}

// The inverse of reverb_echo_time_x inside the axis: with an inner width of 384, a pointer 48 px
// from the left edge gives 0.25 s. There is no upper limit here.
float reverb_echo_drag_seconds(const ReverbEchoLayout& layout, float x) {
  return std::max(kAxisSeconds * (x - layout.inner.x) / layout.inner.width, 0.0f);
}

float reverb_echo_level(float value, float peak) {
  // The negated comparisons also catch values that are not numbers, which would otherwise reach
  // the logarithm.
  if (!(peak > 0.0f) || !(value > 0.0f)) return 0.0f;
  // The peak itself gives 1, half the peak (about -6 dB) gives about 0.89, and -54 dB or less
  // gives 0.
  return std::clamp(20.0f * std::log10(value / peak) / kRangeDb + 1.0f, 0.0f, 1.0f);
}

float reverb_echo_peak(const dravik::ReverbEchoResponse& response) {
  float peak = 0.0f;
  for (const auto& [l, r] : response) {
    if (l > peak) peak = l;
    if (r > peak) peak = r;
  }
  return peak;
}

ReverbEchoBars reverb_echo_bars(const dravik::ReverbEchoResponse& response, const ReverbEchoLayout& layout) {
  ReverbEchoBars bars;
  const float peak = reverb_echo_peak(response);
  const uint64_t columns = saturate_u32(layout.inner.width);
  const uint64_t bins = response.size();
  for (uint64_t j = 0; j < columns; ++j) {
    // Each column samples a single bin and does not combine its neighbours: with 384 columns and
    // 768 bins, column 10 reads bin 20. The product is taken in 64 bits so that it cannot wrap,
    // and the response must hold at least one bin.
    const auto& [l, r] = response[std::min(j * bins / columns, bins - 1)];
    const float x = layout.inner.x + static_cast<float>(j);
    const float hl = reverb_echo_level(l, peak) * layout.bar_room;
    const float hr = reverb_echo_level(r, peak) * layout.bar_room;
    if (hl > 0.5f) bars.left.push_back({x, layout.centre_y - hl, 1.0f, hl});
    if (hr > 0.5f) bars.right.push_back({x, layout.centre_y, 1.0f, hr});
  }
  return bars;
}

ui::LayoutNode ReverbEcho::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width, height, {0, 0}));
}

void ReverbEcho::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                      const ui::Rect&) const {
  const auto& st = tree.state_as<ReverbEchoState>();
  const ui::Rect bounds = layout.bounds();
  const ReverbEchoLayout l = reverb_echo_layout(bounds);
  const ui::Rect& inner = l.inner;
  draw_display_well(r, bounds);

  static constexpr struct {
    float fraction;
    const char* text;
  } kGrid[] = {{0.25f, "0.5 s"}, {0.5f, "1.0 s"}, {0.75f, "1.5 s"}};
  for (const auto& g : kGrid) {
    const float x = inner.x + g.fraction * inner.width;
    fill_vline(r, x, inner.y, inner.height, DISPLAY_GRID);
    draw_display_label(r, g.text, x, l.bottom() - 8.0f, ui::HAlign::Center, DISPLAY_LABEL, bounds);
  }
  fill_hline(r, inner.x, l.centre_y, inner.width, DISPLAY_GRID_STRONG);

  // The tree is const here, but the cache is a mutable member, so a changed key can render during
  // the draw.
  const auto& response = st.cache.response(reverb_echo_key(size_value, damping, width_value, pre_delay, type),
                                           pre_delay);
  const ReverbEchoBars bars = reverb_echo_bars(response, l);
  fill_bars(r, bars.left, inner, l.centre_y, colour_l.with_alpha(0.85f));
  fill_bars(r, bars.right, inner, l.centre_y, colour_r.with_alpha(0.85f));

  const float label_x = inner.x + inner.width - 4.0f;
  draw_display_label(r, "L", label_x, inner.y + 8.0f, ui::HAlign::Right, colour_l, bounds);
  draw_display_label(r, "R", label_x, l.bottom() - 22.0f, ui::HAlign::Right, colour_r, bounds);

  const float xp = reverb_echo_time_x(l, pre_delay);
  fill_vline(r, xp, inner.y, inner.height, DISPLAY_NEUTRAL.with_alpha(0.5f));
  if (pre_delay_param) draw_point_handle(r, {xp, l.centre_y}, colour_l, active_handle(st.drag).has_value());
}

void ReverbEcho::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                          ui::Shell<dravik::ParamMessage>& shell, const ui::Rect&) {
  if (!pre_delay_param) return;
  auto& st = tree.state_as<ReverbEchoState>();
  const ui::Rect bounds = layout.bounds();
  const ReverbEchoLayout l = reverb_echo_layout(bounds);
  const ui::Point handle{reverb_echo_time_x(l, pre_delay), l.centre_y};
  const auto ev = handle_drag_event(st.drag, event, cursor, bounds, std::span(&handle, 1));
  if (!ev) return;
  ParamMessages out;
  // The list has one handle, so the event's index needs no look: its gestures go to this one
  // parameter.
  host::FloatParam* const params[] = {pre_delay_param};
  publish_handle_gestures(out, *ev, params);
  if (ev->kind == HandleEvent::Kind::Press) {
    // The destructor has only the state to work with, so the parameter and the sink are stored at
    // the press.
    st.dragged = pre_delay_param;
    st.end_when_gone = end_when_gone;
  } else if (ev->kind == HandleEvent::Kind::Drag) {
    // The value comes from the pointer's absolute x, not from its movement, so a handle gripped
    // off its centre jumps to the pointer on the first move.
    const float seconds = reverb_echo_drag_seconds(l, ev->position.x);
    publish_set_float(out, *pre_delay_param, host::float_range_normalize(pre_delay_param->range(), seconds));
  }
  publish_all(shell, out);
  respond_to_handle_event(shell, *ev);
}

ui::MouseInteraction ReverbEcho::mouse_interaction(const ui::Tree& tree, ui::Layout, ui::Cursor,
                                                   const ui::Rect&) const {
  return handle_cursor(tree.state_as<ReverbEchoState>().drag);
}

}  // namespace ostrel
