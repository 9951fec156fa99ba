/*
 * Implements a rotary parameter control: pointer, touch and wheel input become ParamMessages, and
 * the face is drawn from the parameter's value. on_event gathers the messages of one event and
 * hands them over at the end. KnobState holds the open interactions: a value drag, a ring drag on
 * another parameter, and an armed press that becomes a ring drag after enough travel. A Begin
 * needs an End on the same parameter, so the drags remember their targets, and end_all or the
 * state's destructor closes what is still open. Drawing caches the face by its FaceKey and paints
 * the ring afresh.
 */
#include "ostrel/src/widgets/knob.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "dravik/src/check.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"
#include "ui/clock.hpp"

namespace ostrel {

using dravik::ParamGesture;
using dravik::ParamMessage;
using Messages = std::vector<ParamMessage>;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Pixels of vertical travel over the whole range, and the fine factor of Shift.
constexpr float kDragPixels = 300.0f;
// With Shift the whole range takes 300 / 0.2 = 1500 px.
constexpr float kFine = 0.2f;
// Travel after which an arm-mode press becomes a drag.
constexpr float kArmTravel = 3.0f;
constexpr float kFloatLineStep = 0.02f;
constexpr float kRingTolerance = 1.5f;

// The knob's own colours.
constexpr ui::Color kTrack = ui::Color::rgb8(36, 40, 45);
constexpr ui::Color kRim = ui::Color::rgb8(14, 15, 17);
constexpr ui::Color kCapTop = ui::Color::rgb8(38, 42, 48);
constexpr ui::Color kCapBottom = ui::Color::rgb8(27, 30, 34);
constexpr ui::Color kDimmedArc = ui::Color::rgb8(58, 63, 70);
constexpr ui::Color kDim = ui::Color::rgb8(90, 96, 104);
constexpr ui::Color kLight = ui::Color::rgb8(233, 235, 238);
constexpr ui::Color kGrey = ui::Color::rgb8(154, 160, 168);
constexpr ui::Color kShade{0, 0, 0, 0.55f};
constexpr ui::Color kShadow{0, 0, 0, 0.45f};
constexpr ui::Color kBevelTop{1, 1, 1, 0.07f};
constexpr ui::Color kBevelBottom{0, 0, 0, 0.28f};
constexpr ui::Color kClear{0, 0, 0, 0};
constexpr float kLitLift = 0.08f;

// 0..1; a value that is not a number counts as 0.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// The angle of a normalised value, clockwise from 12 o'clock: 0 at 7:30, 1 at 4:30.
float value_angle(float v) { return v * (3.0f * kPi / 2.0f) + 5.0f * kPi / 4.0f; }

// Sine goes with x and minus cosine with y because theta starts at 12 o'clock and y grows
// downwards: pi / 2 gives the point right of the centre. Angles past 2 pi, which value_angle gives
// for v > 0.5, wrap by themselves.
ui::Point at_angle(float cx, float cy, float radius, float theta) {
  return {cx + radius * std::sin(theta), cy - radius * std::cos(theta)};
}

ui::Stroke round_stroke(ui::Color c, float width) {
  return ui::Stroke(c, width).with_cap(ui::LineCap::Round).with_join(ui::LineJoin::Round);
}

ui::LinearGradient vertical(float cx, float top, float bottom, std::initializer_list<ui::ColorStop> stops) {
  ui::LinearGradient g{{cx, top}, {cx, bottom}, {}};
  for (const auto& s : stops) g.add_stop(s.offset, s.color);
  return g;
}

ParamMessage message(ParamGesture g, host::ParamHandle h, float value = 0.0f) { return {g, value, h}; }

void publish_changes(Messages& out, const std::vector<dravik::ParamChange>& changes) {
  for (const auto& c : changes) out.push_back(message(ParamGesture::SetOnce, c.handle, c.normalized));
}

}  // namespace

// Snaps after leaving the normalised scale, because the step is applied to the plain value.
// Without a step size the value stays as converted.
float float_param_plain_snapped(const host::FloatParam& param, float normalized) {
  float p = host::float_range_unnormalize(param.range(), normalized);
  if (const auto step = param.step_size()) p = host::float_range_snap(param.range(), p, *step);
  return p;
}

// Closes gestures still open when the state goes away, through the callback stored at the press,
// as there is no shell to publish to here. An armed press needs nothing, since it has sent no
// Begin.
KnobState::~KnobState() {
  if (!end_when_gone) return;
  if (drag.dragging()) end_when_gone(message(ParamGesture::End, drag_param));
  if (ring_drag) end_when_gone(message(ParamGesture::End, ring_drag->target));
}

// --- Construction and size ---------------------------------------------------------------------

Knob::Knob(host::ParamHandle param, Kind kind) : param_(param), kind_(kind) {}

Knob::Knob(host::FloatParam& param) : Knob(host::ParamHandle(param), Kind::Float) {}

// An integer parameter that reports the Enum kind becomes a sync knob, so from then on it is read
// through as_enum() and stepped by variant.
Knob::Knob(host::IntParam& param)
    : Knob(int_handle(param), param.kind() == host::ParamKind::Enum ? Kind::Sync : Kind::Integer) {}

Knob::Knob(host::EnumParam& param) : Knob(host::ParamHandle(param), Kind::Sync) {}

// A label brings the value row with it, as draw() shows the value whenever either is asked for.
// Rows are 15 px high below a 3 px gap: a 40 px knob is 52 wide and 73, 58 or 40 high.
ui::Size Knob::measured_size() const {
  const float d = diameter_;
  const float h = label_ ? d + 33.0f : show_value_ ? d + 18.0f : d;
  return {d + 12.0f, h};
}

ui::Point Knob::face_centre(const ui::Rect& bounds) const {
  return {bounds.x + (diameter_ + 12.0f) / 2.0f, bounds.y + diameter_ / 2.0f};
}

ui::Lengths Knob::size() const {
  const ui::Size s = measured_size();
  return {ui::Length::fixed(s.width), ui::Length::fixed(s.height)};
}

ui::LayoutNode Knob::layout(ui::Tree&, const ui::Limits&) { return ui::LayoutNode(measured_size()); }

// --- Parameter access ----------------------------------------------------------------------------

float Knob::unmodulated_normalized() const { return param_.param->unmodulated_normalized(); }

// The normalised change for one wheel line, which is one step on a stepped parameter: 1/10 for ten
// integer steps, 1/7 for eight variants. A parameter with a single value falls back to the float
// step, which avoids dividing by zero.
float Knob::line_step() const {
  switch (kind_) {
    case Kind::Float:
      return kFloatLineStep;
    case Kind::Integer: {
      const auto& r = param_.as_int()->range();
      const int32_t steps = host::int_range_step_count(r);
      return steps > 0 ? 1.0f / static_cast<float>(steps) : kFloatLineStep;
    }
    case Kind::Sync: {
      const int32_t n = param_.as_enum()->variant_count();
      return n > 1 ? 1.0f / static_cast<float>(n - 1) : kFloatLineStep;
    }
  }
  return kFloatLineStep;
}

// Compares plain values, after snapping or conversion, instead of normalised ones. on_wheel relies
// on this to tell a movement that reaches a new value from one still too small for a step.
bool Knob::changes_value(float target) const {
  switch (kind_) {
    case Kind::Float: {
      const host::FloatParam& p = *param_.as_float();
      return float_param_plain_snapped(p, target) != p.unmodulated_value();
    }
    case Kind::Integer: {
      const host::IntParam& p = *param_.as_int();
      return host::int_range_unnormalize(p.range(), target) != p.unmodulated_value();
    }
    case Kind::Sync: {
      const host::EnumParam& p = *param_.as_enum();
      return sync_variant(host::int_range_unnormalize(p.range(), target)) != sync_variant(p.unmodulated_value());
    }
  }
  return false;
}

void Knob::publish_set(Messages& out, float normalized) const {
  switch (kind_) {
    case Kind::Float: publish_set_float(out, *param_.as_float(), normalized); break;
    case Kind::Integer: publish_set_int(out, *param_.as_int(), normalized); break;
    case Kind::Sync: publish_set_sync(out, *param_.as_enum(), normalized); break;
  }
}

void Knob::publish_reset(Messages& out) const {
  switch (kind_) {
    case Kind::Float: reset_float_to_default(out, *param_.as_float()); break;
    case Kind::Integer: reset_int_to_default(out, *param_.as_int()); break;
    case Kind::Sync: reset_sync_to_default(out, *param_.as_enum()); break;
  }
}

// --- Hit tests -----------------------------------------------------------------------------------

bool Knob::on_ring(const ui::Rect& bounds, std::optional<ui::Point> p) const {
  // Without ring_param_ the ring is display only and cannot be grabbed. For a diameter of 40 its
  // radius is 14, and points 12.5 to 15.5 px from the centre hit it.
  if (!ring_ || !ring_param_ || !p) return false;
  const ui::Point c = face_centre(bounds);
  return std::abs(p->distance(c) - (diameter_ / 2.0f - 6.0f)) <= kRingTolerance;
}

bool Knob::ring_hit(const ui::Rect& bounds, ui::Cursor pointer) const {
  return !disabled_ && on_ring(bounds, pointer.position());
}

// --- Events --------------------------------------------------------------------------------------

void Knob::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                    ui::Shell<ParamMessage>& shell, const ui::Rect&) {
  KnobState& st = tree.state_as<KnobState>();
  const ui::Rect b = layout.bounds();
  Messages out;
  // The view rebuilt this knob over another parameter during a value drag (a rate knob that became
  // a division knob): the drag ends on the parameter it began on, and goes no further.
  if (st.drag.dragging() && !(st.drag_param == param_)) {
    drag_end(out, st.drag_param);
    st.drag.end();
    shell.request_redraw();
  }
  // A knob disabled in mid-drag still owes an End, so open interactions are closed before the
  // event is dropped.
  if (disabled_) {
    end_all(st, out);
    if (st.hovered) {
      st.hovered = false;
      shell.request_redraw();
    }
  } else if (const auto* m = ui::event_as<ui::keyboard::ModifiersChanged>(event)) {
    st.modifiers = m->modifiers;
  } else if (const auto* p = ui::event_as<ui::mouse::ButtonPressed>(event)) {
    if (p->button == ui::MouseButton::Left && cursor.position()) on_press(st, b, *cursor.position(), true, shell, out);
  } else if (const auto* f = ui::event_as<ui::touch::FingerPressed>(event)) {
    // Passing false keeps a finger away from arm mode and the ring. It can start only a value
    // drag, which is why the finger releases below call end_value_drag alone.
    on_press(st, b, f->position, false, shell, out);
  } else if (const auto* mv = ui::event_as<ui::mouse::CursorMoved>(event)) {
    // The cursor's position, which may be missing, decides the hover, while the event's own
    // position drives the drags, so a drag goes on when the cursor has none.
    on_move(st, b, cursor.position(), mv->position, shell, out);
  } else if (const auto* fm = ui::event_as<ui::touch::FingerMoved>(event)) {
    on_move(st, b, fm->position, fm->position, shell, out);
  } else if (const auto* r = ui::event_as<ui::mouse::ButtonReleased>(event)) {
    if (r->button == ui::MouseButton::Left) on_left_release(st, b, cursor, shell, out);
  } else if (const auto* fl = ui::event_as<ui::touch::FingerLifted>(event)) {
    end_value_drag(st, b, ui::Cursor::available(fl->position), shell, out);
  } else if (const auto* lost = ui::event_as<ui::touch::FingerLost>(event)) {
    end_value_drag(st, b, ui::Cursor::available(lost->position), shell, out);
  } else if (const auto* w = ui::event_as<ui::mouse::WheelScrolled>(event)) {
    on_wheel(st, b, cursor, w->delta, shell, out);
  }
  publish_all(shell, out);
}

// Ends every open interaction: End for an open value or ring drag, the pointer shown where a lock
// hid it. Nothing is captured. A press that starts something new on the knob calls it too, in case
// the release of an earlier press never reached the knob: no Begin is left without its End.
void Knob::end_all(KnobState& st, Messages& out) const {
  if (st.drag.dragging()) {
    drag_end(out, st.drag_param);
    st.drag.end();
  }
  if (st.ring_drag) {
    drag_end(out, st.ring_drag->target);
    st.ring_drag.reset();
  }
  st.arm_press.end();
}

void Knob::on_press(KnobState& st, const ui::Rect& b, ui::Point p, bool mouse, ui::ShellBase& shell,
                    Messages& out) const {
  const ui::Cursor pointer = ui::Cursor::available(p);
  // In arm mode the press is undecided: no new gesture is published until on_move sees enough
  // travel for a drag or on_left_release treats it as a click. Returning here also keeps it out of
  // the double-click test in body_press.
  if (mouse && arm_) {
    if (!b.contains(p) && !ring_hit(b, pointer)) return;
    end_all(st, out);
    st.end_when_gone = end_when_gone_;
    st.arm_press.begin(p.x, p.y, true);
    st.arm_travel = 0.0f;
    shell.request_redraw();
    shell.capture_event();
    return;
  }
  // The ring lies within the face, so it has to be tested before the body, which would otherwise
  // take the press.
  if (mouse && ring_hit(b, pointer)) {
    end_all(st, out);
    st.end_when_gone = end_when_gone_;
    const host::ParamHandle target(*ring_param_);
    drag_begin(out, target);
    st.ring_drag.emplace();
    st.ring_drag->lock.begin(p.x, p.y, true);
    st.ring_drag->value = ring_param_->unmodulated_normalized();
    st.ring_drag->target = target;
    shell.request_redraw();
    shell.capture_event();
    return;
  }
  body_press(st, b, p, mouse, shell, out);
}

void Knob::body_press(KnobState& st, const ui::Rect& b, ui::Point p, bool mouse, ui::ShellBase& shell,
                      Messages& out) const {
  if (!b.contains(p)) return;
  end_all(st, out);
  const ui::Click click(p, ui::MouseButton::Left, ui::clock::now(), st.last_click);
  st.last_click = click;
  // A reset starts no drag, so the button release that follows finds nothing open and does
  // nothing.
  if (st.modifiers.ctrl || click.kind() == ui::Click::Kind::Double) {
    publish_reset(out);
    shell.capture_event();
    return;
  }
  drag_begin(out, param_);
  st.end_when_gone = end_when_gone_;
  st.drag_param = param_;
  st.drag.begin(p.x, p.y, mouse);
  // The drag counts from the unmodulated value; starting at the modulated one would write the
  // modulation into the parameter.
  st.drag_value = unmodulated_normalized();
  shell.capture_event();
}

void Knob::on_move(KnobState& st, const ui::Rect& b, std::optional<ui::Point> pointer, ui::Point at,
                   ui::ShellBase& shell, Messages& out) const {
  const bool over = pointer && b.contains(*pointer);
  if (over != st.hovered) {
    st.hovered = over;
    shell.request_redraw();
  }
  const bool on = on_ring(b, pointer);
  if (on != st.ring_hovered) {
    st.ring_hovered = on;
    shell.request_redraw();
  }
  const float f = st.modifiers.shift ? kFine : 1.0f;

  if (st.arm_press.dragging() && arm_) {
    const ui::Vector d = st.arm_press.delta(at.x, at.y);
    // Adds up the path, not the distance from the start: 2 px right and 2 px back make 4, which is
    // past the limit of 3.
    st.arm_travel += std::abs(d.x) + std::abs(d.y);
    if (st.arm_travel > kArmTravel) {
      TOLVAR_CHECK(arm_->amount != nullptr, "an armed knob needs the route amount parameter");
      host::FloatParam& amount = *arm_->amount;
      float start;
      // The on_drag changes are still waiting in `out`, so the amount parameter cannot reflect
      // them yet; the drag starts from plain 0 instead of reading it. Without such changes it
      // carries on from the present amount.
      if (!arm_->on_drag.empty()) {
        publish_changes(out, arm_->on_drag);
        start = host::float_range_normalize(amount.range(), 0.0f);
      } else {
        start = amount.unmodulated_normalized();
      }
      const host::ParamHandle target(amount);
      drag_begin(out, target);
      st.ring_drag.reset();
      st.ring_drag.emplace();
      // The lock moves over from the armed press, so the pointer is followed as one drag. Control
      // then falls through to the block below, which sends the first Set after this Begin.
      st.ring_drag->lock = std::move(st.arm_press);
      st.ring_drag->value = start;
      st.ring_drag->target = target;
    }
    shell.capture_event();
  }
  if (st.ring_drag) {
    RingDrag& rd = *st.ring_drag;
    const ui::Vector d = rd.lock.delta(at.x, at.y);
    // y grows downwards, so moving up raises the value: 30 px up adds 0.1, or 0.02 with Shift.
    // Clamping the running value makes a reversal at either end take effect at once.
    rd.value = clamp01(rd.value - d.y / kDragPixels * f);
    out.push_back(message(ParamGesture::Set, rd.target, rd.value));
    shell.capture_event();
  }
  if (st.drag.dragging()) {
    const ui::Vector d = st.drag.delta(at.x, at.y);
    // drag_value keeps the unrounded sum. Re-reading the parameter here would lose movements
    // smaller than a step, and a slow drag on a stepped knob would stand still.
    st.drag_value = clamp01(st.drag_value - d.y / kDragPixels * f);
    publish_set(out, st.drag_value);
    shell.capture_event();
  }
}

bool Knob::end_value_drag(KnobState& st, const ui::Rect& b, ui::Cursor pointer, ui::ShellBase& shell,
                          Messages& out) const {
  if (!st.drag.dragging()) return false;
  drag_end(out, st.drag_param);
  st.drag.end();
  // The pointer may have come up outside the knob, so the hover is worked out again.
  st.hovered = pointer.is_over(b);
  shell.request_redraw();
  shell.capture_event();
  return true;
}

void Knob::on_left_release(KnobState& st, const ui::Rect& b, ui::Cursor pointer, ui::ShellBase& shell,
                           Messages& out) const {
  if (!st.ring_drag && !st.arm_press.dragging()) {
    end_value_drag(st, b, pointer, shell, out);
    return;
  }
  if (st.ring_drag) {
    // Copied out first, because reset() destroys the RingDrag that holds it.
    const host::ParamHandle target = st.ring_drag->target;
    st.ring_drag.reset();
    drag_end(out, target);
  } else {
    // The press did not travel far enough to become a ring drag, so it counts as a click. If the
    // knob has lost its arm mode since the press, the click publishes nothing.
    st.arm_press.end();
    if (arm_) publish_changes(out, arm_->on_click);
  }
  st.ring_hovered = ring_hit(b, pointer);
  shell.request_redraw();
  shell.capture_event();
}

void Knob::on_wheel(KnobState& st, const ui::Rect& b, ui::Cursor pointer, const ui::ScrollDelta& delta,
                    ui::ShellBase& shell, Messages& out) const {
  if (st.drag.dragging() || !pointer.is_over(b)) return;
  // Pixel deltas use the drag scale, 300 px for the whole range; line deltas move by line_step()
  // per line.
  float s = delta.unit == ui::ScrollDelta::Unit::Pixels ? delta.y / kDragPixels : delta.y * line_step();
  if (kind_ == Kind::Float && st.modifiers.shift) s *= kFine;
  // Small deltas add up here until the target lands on a new plain value. Then a complete Begin,
  // Set, End goes out and the sum starts again at 0.
  st.wheel_acc += s;
  const float current = unmodulated_normalized();
  const float raw = current + st.wheel_acc;
  const float target = clamp01(raw);
  if (changes_value(target)) {
    drag_begin(out, param_);
    publish_set(out, target);
    drag_end(out, param_);
    st.wheel_acc = 0.0f;
  } else if (raw != target) {
    // Movement past an end of the range is not kept, so the first step back moves the value.
    st.wheel_acc = target - current;
  }
  // Captured even when the value stayed put, so a page around the knob does not scroll between two
  // steps.
  shell.capture_event();
}

ui::MouseInteraction Knob::mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                             const ui::Rect&) const {
  using MI = ui::MouseInteraction;
  if (disabled_) return MI::Inherit;
  const KnobState& st = tree.state_as<KnobState>();
  const ui::Rect b = layout.bounds();
  // An open ring drag or a locked armed press decides the pointer's shape before the hit tests,
  // since the pointer may have left the knob by then.
  if (st.ring_drag) return st.ring_drag->lock.locked() ? MI::Hidden : MI::ResizingVertically;
  if (st.arm_press.locked()) return MI::Hidden;
  if (arm_ && cursor.is_over(b)) return MI::ResizingVertically;
  if (on_ring(b, cursor.position())) return MI::ResizingVertically;
  if (st.drag.dragging()) return st.drag.locked() ? MI::Hidden : MI::Pointer;
  return cursor.is_over(b) ? MI::Pointer : MI::Inherit;
}

// --- Drawing -------------------------------------------------------------------------------------

FaceKey Knob::face_key(const KnobState& st) const {
  // Whatever draw_face takes from the knob or its state has to be copied here, or a change to it
  // would not clear the cached face.
  FaceKey k;
  k.accent = accent_;
  k.value = clamp01(param_.param->normalized());
  k.dragging = !disabled_ && st.drag.dragging();
  k.lit = !disabled_ && (st.drag.dragging() || st.hovered);
  k.disabled = disabled_;
  k.bipolar = bipolar_;
  return k;
}

void Knob::draw_face(ui::Frame& frame, const FaceKey& key, float cx, float cy, float r, float c) {
  // Track and value arc.
  frame.stroke(arc_path(cx, cy, r, value_angle(0.0f), value_angle(1.0f)), round_stroke(kTrack, 3.0f));
  // A bipolar arc grows from the middle of the range: value_angle(0.5) is 2 pi, straight up.
  const float start = key.bipolar ? 0.5f : 0.0f;
  if (std::abs(key.value - start) > 0.001f)
    frame.stroke(arc_path(cx, cy, r, value_angle(start), value_angle(key.value)),
                 round_stroke(key.disabled ? kDimmedArc : key.accent, 3.0f));
  // Rim and its shade.
  const float rim = c + 1.5f;
  const ui::Path rim_circle = ui::Path::circle({cx, cy}, rim);
  frame.fill(rim_circle, kRim);
  frame.fill(rim_circle, vertical(cx, cy - rim, cy + rim, {{0.0f, kShade}, {0.3f, kClear}}));
  // Drop shadow; a dragged cap sits flat.
  if (!key.dragging) frame.fill(ui::Path::circle({cx, cy + 1.0f}, c), kShadow);
  // Cap, lightened while lit.
  const float lift = key.lit ? kLitLift : 0.0f;
  const ui::Color top = lerp_color(kCapTop, ui::Color::kWhite, lift);
  const ui::Color bottom = lerp_color(kCapBottom, ui::Color::kWhite, lift);
  frame.fill(ui::Path::circle({cx, cy}, c), vertical(cx, cy - c, cy + c, {{0.0f, top}, {1.0f, bottom}}));
  // Bevel.
  ui::Stroke bevel(kClear, 1.0f);
  bevel.with_gradient(vertical(cx, cy - c, cy + c, {{0.0f, kBevelTop}, {0.5f, kClear}, {1.0f, kBevelBottom}}));
  frame.stroke(ui::Path::circle({cx, cy}, c - 0.5f), bevel);
  // Pointer.
  const ui::Color pointer = key.disabled ? kDim : key.dragging ? key.accent : kLight;
  frame.stroke(ui::Path::line({cx, cy}, at_angle(cx, cy, 0.7f * c, value_angle(key.value))),
               round_stroke(pointer, 2.0f));
}

void Knob::draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle&, ui::Layout layout,
                ui::Cursor, const ui::Rect& viewport) const {
  const KnobState& st = tree.state_as<KnobState>();
  const ui::Rect b = layout.bounds();
  const float d = diameter_;
  const ui::Point centre = face_centre(b);
  const ui::Point corner{centre.x - d / 2.0f, b.y};
  // For a diameter of 40 the track has radius 17 and, being 3 px wide, begins at 15.5; the cap has
  // radius 11.5 and its rim 13. The ring at radius 14 fits between rim and track.
  const float r = d / 2.0f - 3.0f;
  const float c = r - 5.5f;

  // 1, 2: the face through its cache.
  const FaceKey key = face_key(st);
  if (!st.face_key || *st.face_key != key) {
    st.face_cache.clear();
    st.face_key = key;
  }
  renderer.draw_geometry(
      st.face_cache.draw(renderer, {d, d}, [&](ui::Frame& f) { draw_face(f, key, d / 2.0f, d / 2.0f, r, c); }),
      corner);

  // 3: ring, live value and circles, drawn every frame.
  if (!disabled_ && (ring_ || highlighted_ || arm_colour_)) {
    // Kept apart from the cached face, because the ring and live value can change without touching
    // the FaceKey.
    ui::Frame f({d, d});
    const float fx = d / 2.0f, fy = d / 2.0f;
    const float ring_r = d / 2.0f - 6.0f;
    if (ring_) {
      const ui::Color colour = ring_->colours.size() == 1 ? ring_->colours.front() : kGrey;
      float lo = ring_->span_lo, hi = ring_->span_hi;
      // A NaN upper end marks a single point, drawn as a dot below. The swap lets a span be given
      // in either direction.
      if (std::isnan(hi)) hi = lo;
      if (lo > hi) std::swap(lo, hi);
      const bool emphasised =
          (st.ring_drag || st.ring_hovered || (arm_ && st.hovered)) && (ring_param_ != nullptr || arm_.has_value());
      if (hi - lo > 0.001f) {
        f.stroke(arc_path(fx, fy, ring_r, value_angle(clamp01(lo)), value_angle(clamp01(hi))),
                 round_stroke(colour, emphasised ? 3.0f : 2.0f));
      } else {
        f.fill(ui::Path::circle(at_angle(fx, fy, ring_r, value_angle(clamp01(lo))), 2.0f), colour);
      }
      if (live_value_)
        f.fill(ui::Path::circle(at_angle(fx, fy, ring_r, value_angle(clamp01(*live_value_))), 2.5f), kLight);
    }
    // Inset by half the stroke width so that the outline stays within the d x d frame.
    const ui::Path circle = ui::Path::circle({fx, fy}, d / 2.0f - 0.5f);
    if (highlighted_) {
      f.stroke(circle, round_stroke(accent_, 1.0f));
    } else if (arm_colour_) {
      f.stroke(circle, round_stroke(*arm_colour_, 1.0f).with_dash({3.0f, 2.5f}));
    }
    renderer.draw_frame(f, corner);
  }

  // 4: value and label rows.
  if (!label_ && !show_value_) return;
  const ui::Color value_colour = disabled_ ? kDim : st.drag.dragging() ? accent_ : kLight;
  const ui::Color label_colour = disabled_ ? kDim : kGrey;
  const std::string value_text = host::param_value_text(param_);
  ui::TextRun run = row_run();
  run.content = value_text;
  run.font = ui::Font::with_family("Geist Mono");
  renderer.fill_text(run, value_anchor(b), value_colour, viewport);
  if (label_) {
    run.content = *label_;
    run.font = label_font_;
    renderer.fill_text(run, label_anchor(b), label_colour, viewport);
  }
}

// Shared by draw() and operate(), so both describe the label alike. The box is twice the knob's
// width, 104 px for a diameter of 40, so a long label can stick out evenly on both sides.
ui::TextRun Knob::row_run() const {
  ui::TextRun run;
  run.font = label_font_;
  run.size = text_size_;
  run.line_height = 1.3f;
  run.bounds = {2.0f * (diameter_ + 12.0f), 15.0f};
  run.align_x = ui::HAlign::Center;
  run.align_y = ui::VAlign::Center;
  run.wrapping = ui::Wrapping::None;
  return run;
}

// The middle of the first 15 px row below the 3 px gap: bounds.y + 50.5 for a diameter of 40.
// label_anchor lies one row lower, at 65.5.
ui::Point Knob::value_anchor(const ui::Rect& bounds) const {
  return {face_centre(bounds).x, bounds.y + diameter_ + 3.0f + 7.5f};
}

ui::Point Knob::label_anchor(const ui::Rect& bounds) const {
  return {face_centre(bounds).x, bounds.y + diameter_ + 3.0f + 22.5f};
}

// Reports the label where draw() paints it; the value text is not reported.
void Knob::operate(ui::Tree&, ui::Layout layout, ui::Operation& op) {
  if (!label_) return;
  ui::TextRun run = row_run();
  run.content = *label_;
  op.drawn_label(run, label_anchor(layout.bounds()));
}

}  // namespace ostrel
