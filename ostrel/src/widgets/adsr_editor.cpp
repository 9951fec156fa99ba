/*
 * Turns pointer input on three handles into parameter messages and draws the envelope those
 * parameters describe. The geometry sits in free functions: bounds become an inset area, the area
 * and four normalised values become five points, and three of those points become the handles, so
 * drawing and hit testing work from the same shape. on_event collects messages through on_press,
 * on_drag and on_release in one local list and publishes it at the end. The state in the tree
 * carries an open drag together with the parameters taken at the press, so the Ends go to the
 * parameters that got the Begins.
 */
#include "ostrel/src/widgets/adsr_editor.hpp"

#include <algorithm>
#include <cmath>

#include "ostrel/src/draw.hpp"
#include "ui/clock.hpp"

namespace ostrel {

namespace {

constexpr float kInset = 12.0f;
// Three of these and the plateau add up to 1 (3 * 0.26 + 0.22); change one and the other must
// follow, or the shape at full values no longer ends at the area's right edge.
constexpr float kSegment = 0.26f;  // share of the inner width of attack, decay and release at full value
constexpr float kPlateau = 0.22f;  // share of the sustain plateau
// Compared with a difference of squared distances, so the tolerance in pixels shrinks with
// distance: 0 and 1.9 px count as near, and so do 10 and 10.19 px, but not 10 and 10.3 px.
constexpr float kNearTie = 4.0f;   // squared pixels
constexpr float kHandleRadius = 4.5f;
constexpr float kActiveHandleRadius = 6.0f;
constexpr ui::Color kGuide = DISPLAY_GRID;
constexpr ui::Color kBaseline = LINE;
constexpr ui::Color kHandleEdge = PANEL_DARK;

// NaN counts as 0.
float clamp01(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

float squared_distance(ui::Point a, ui::Point b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The parameters a handle moves, in publishing order: attack; decay then sustain; release.
std::span<const uint8_t> handle_params(uint8_t h) {
  // Static, because the returned span only refers to the array and must outlive the call.
  static constexpr uint8_t kAttack[] = {0}, kDecaySustain[] = {1, 2}, kRelease[] = {3};
  switch (h) {
    case kAdsrAttack:
      return kAttack;
    case kAdsrDecaySustain:
      return kDecaySustain;
    case kAdsrRelease:
      return kRelease;
    default:
      // An empty span for kAdsrNone, so loops over its parameters do nothing.
      return {};
  }
}

}  // namespace

AdsrArea adsr_area(const ui::Rect& bounds) {
  // Bounds under 24 px across give a size of 0, which on_drag checks before it divides.
  return {bounds.x + kInset, bounds.y + kInset, std::max(bounds.width - 2 * kInset, 0.0f),
          std::max(bounds.height - 2 * kInset, 0.0f)};
}

std::array<ui::Point, 5> adsr_points(const AdsrArea& area, float attack, float decay, float sustain, float release) {
  const float w = area.width, h = area.height;
  const ui::Point p0{area.left, area.bottom()};
  // Each x builds on the one before, so a longer attack pushes the rest to the right. With left
  // 12, width 100, attack 0.5, decay 1 and release 0.5 the points lie at x 12, 25, 51, 73 and 86.
  const ui::Point p1{area.left + kSegment * clamp01(attack) * w, area.top};
  // Screen y grows downwards, so sustain 1 lies at the top; 0.75 in a height of 20 lies 5 px below
  // it.
  const ui::Point p2{p1.x + kSegment * clamp01(decay) * w, area.top + (1.0f - clamp01(sustain)) * h};
  const ui::Point p3{p2.x + kPlateau * w, p2.y};
  const ui::Point p4{p3.x + kSegment * clamp01(release) * w, area.bottom()};
  return {p0, p1, p2, p3, p4};
}

std::array<ui::Point, 3> adsr_handle_points(const std::array<ui::Point, 5>& shape) {
  return {shape[1], shape[2], shape[4]};
}

uint8_t adsr_handle_at(std::optional<ui::Point> p, std::span<const ui::Point, 3> handles, uint8_t last_released) {
  if (!p) return kAdsrNone;
  struct Candidate {
    float d2;
    uint8_t index;
  };
  std::array<Candidate, 3> found{};
  // Counts the filled entries; the rest stay zeroed and must be kept out of the sort, where their
  // distance of 0 would win.
  size_t n = 0;
  for (uint8_t i = 0; i < 3; ++i) {
    const float d2 = squared_distance(*p, handles[i]);
    if (d2 <= kAdsrHitRadiusSquared) found[n++] = {d2, i};  // a NaN distance never qualifies
  }
  if (n == 0) return kAdsrNone;
  // By distance, ties to the lower index (the candidates are in index order).
  std::stable_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n),
                   [](const Candidate& a, const Candidate& b) { return a.d2 < b.d2; });
  // With attack and decay on one point, the first press takes attack; once that is released the
  // next takes decay, and after that attack again, since the sort still puts attack first but it
  // is no longer the last released.
  if (n >= 2 && found[0].index == last_released && found[1].d2 - found[0].d2 < kNearTie) return found[1].index;
  return found[0].index;
}

// --- Widget ----------------------------------------------------------------------------------------

AdsrEditor::AdsrEditor(dravik::EnvParams& env) : params_{&env.atk, &env.dec, &env.sus, &env.rel} {}

// Without an open drag or a sink there is nothing to send. The messages come from the parameters
// stored at the press, as no editor is at hand here.
AdsrEditorState::~AdsrEditorState() {
  if (dragged == kAdsrNone || !end_when_gone) return;
  ParamMessages out;
  AdsrEditor::end_gestures(*this, dragged, out);
  for (const dravik::ParamMessage& m : out) end_when_gone(m);
}

std::array<ui::Point, 5> AdsrEditor::shape(const ui::Rect& bounds) const {
  return adsr_points(adsr_area(bounds), params_[0]->normalized(), params_[1]->normalized(), params_[2]->normalized(),
                     params_[3]->normalized());
}

uint8_t AdsrEditor::handle_at(std::optional<ui::Point> p, const ui::Rect& bounds, const AdsrEditorState& st) const {
  const std::array<ui::Point, 3> handles = adsr_handle_points(shape(bounds));
  return adsr_handle_at(p, handles, st.last_released);
}

// Static and fed from the state, so the destructor can use it too, and so a drag ends on its own
// parameters even if the editor has since been rebuilt with others.
void AdsrEditor::end_gestures(const AdsrEditorState& st, uint8_t h, ParamMessages& out) {
  for (const uint8_t i : handle_params(h))
    if (st.params[i]) drag_end(out, host::ParamHandle(*st.params[i]));
}

ui::LayoutNode AdsrEditor::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width_, height_, {0, 0}));
}

void AdsrEditor::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor cursor,
                      const ui::Rect&) const {
  const auto& st = tree.state_as<AdsrEditorState>();
  const ui::Rect b = layout.bounds();
  const AdsrArea area = adsr_area(b);
  const std::array<ui::Point, 5> pts = shape(b);

  draw_display_well(r, b);
  fill_rect(r, ui::Rect(area.left, area.top - 0.5f, area.width, 1), kGuide);
  fill_rect(r, ui::Rect(area.left, area.bottom() - 0.5f, area.width, 1), kBaseline);

  // The area under the shape in one-pixel columns, each as high as the line at its middle.
  const ui::Color fill = colour_.with_alpha(0.12f);
  for (size_t s = 0; s + 1 < pts.size(); ++s) {
    const ui::Point a = pts[s], c = pts[s + 1];
    // Skips upright pieces such as an attack of 0, which would otherwise divide by zero below; the
    // negated test also skips a width that is NaN.
    if (!(c.x - a.x >= 0.5f)) continue;
    for (float f = a.x; f < c.x;) {
      // The last column may be narrower than a pixel. A piece from x 10 to 12.5 gives columns at
      // 10, 11 and 12, the last 0.5 wide, with t at 0.2, 0.6 and 0.9.
      const float g = std::min(f + 1.0f, c.x);
      const float t = ((f + g) * 0.5f - a.x) / (c.x - a.x);
      const float y = a.y + (c.y - a.y) * t;
      if (y < area.bottom()) fill_rect(r, ui::Rect(f, y, g - f, area.bottom() - y), fill);
      f = g;
    }
  }
  stroke_point_list(r, pts, 2.0f, colour_);

  // The dragged handle stays large even when the pointer has left its reach. Otherwise the handle
  // is looked up afresh; st.hovered serves only to notice changes that need a redraw.
  const uint8_t active = st.dragged != kAdsrNone ? st.dragged : handle_at(cursor.position(), b, st);
  const std::array<ui::Point, 3> handles = adsr_handle_points(pts);
  for (uint8_t i = 0; i < 3; ++i) {
    const float radius = i == active ? kActiveHandleRadius : kHandleRadius;
    const ui::Point c = handles[i];
    // A corner radius of half the square's side turns the quad into a disc.
    ui::Border edge{kHandleEdge, 2.0f, ui::Radius(radius)};
    r.fill_quad(ui::Quad(ui::Rect(c.x - radius, c.y - radius, 2 * radius, 2 * radius), edge, {}, false), colour_);
  }
}

void AdsrEditor::on_press(AdsrEditorState& st, const ui::Rect& b, ui::Point p, ui::ShellBase& shell,
                          ParamMessages& out) const {
  const uint8_t h = handle_at(p, b, st);
  if (h == kAdsrNone) return;
  // A drag whose release never came is ended first, so that its Begin keeps its one End.
  if (st.dragged != kAdsrNone) on_release(st, shell, out);

  // Built from the previous click, which is how a second press can come out as a double one.
  // Presses out of reach returned earlier and leave last_click alone.
  const ui::Click click(p, ui::MouseButton::Left, ui::clock::now(), st.last_click);
  st.last_click = click;
  // Must follow the on_release above, which still needs the old drag's parameters, and come before
  // end_gestures below, which reads these.
  st.params = params_;
  st.end_when_gone = end_when_gone_;
  for (const uint8_t i : handle_params(h)) drag_begin(out, host::ParamHandle(*params_[i]));
  // A reset is a whole gesture within one press: Begin, default value, End. No drag is opened, so
  // the button's release finds nothing to end.
  if (click.kind() == ui::Click::Kind::Double || st.modifiers.ctrl) {
    for (const uint8_t i : handle_params(h)) {
      host::FloatParam& param = *params_[i];
      publish_set_float(out, param, host::float_range_normalize(param.range(), param.default_value()));
    }
    end_gestures(st, h, out);
  } else {
    st.dragged = h;
    st.press = p;
    // Unmodulated, although the shape shows modulated values; otherwise the first move would write
    // the host's modulation into the parameter.
    for (size_t i = 0; i < 4; ++i) st.start[i] = params_[i]->unmodulated_normalized();
  }
  shell.request_redraw();
  shell.capture_event();
}

// Works from the total offset since the press, not from step to step, so a pointer that overshoots
// the range and comes back finds the same value at the same place. With an inner width of 200 the
// span is 52 px, and 26 px to the right take 0.2 to 0.7.
void AdsrEditor::on_drag(AdsrEditorState& st, const ui::Rect& b, ui::Point p, ParamMessages& out) const {
  const AdsrArea area = adsr_area(b);
  const float span = kSegment * area.width;
  if (!(span > 0.0f) || !(area.height > 0.0f)) return;
  const float dx = p.x - st.press.x, dy = p.y - st.press.y;
  auto set = [&](size_t i, float v) {
    if (st.params[i]) publish_set_float(out, *st.params[i], std::clamp(v, 0.0f, 1.0f));
  };
  switch (st.dragged) {
    case kAdsrAttack:
      set(0, st.start[0] + dx / span);
      break;
    // The sustain subtracts dy because moving up makes y smaller.
    case kAdsrDecaySustain:
      set(1, st.start[1] + dx / span);
      set(2, st.start[2] - dy / area.height);
      break;
    case kAdsrRelease:
      set(3, st.start[3] + dx / span);
      break;
    default:
      break;
  }
}

// Callers make sure a drag is open. Its handle is kept as last_released, which lets the next press
// reach another handle on the same point.
void AdsrEditor::on_release(AdsrEditorState& st, ui::ShellBase& shell, ParamMessages& out) const {
  const uint8_t h = st.dragged;
  st.dragged = kAdsrNone;
  end_gestures(st, h, out);
  st.last_released = h;
  shell.request_redraw();
}

void AdsrEditor::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                          ui::Shell<dravik::ParamMessage>& shell, const ui::Rect&) {
  auto& st = tree.state_as<AdsrEditorState>();
  const ui::Rect b = layout.bounds();
  ParamMessages out;
  // Read before the handlers run, so it tells whether a drag was open when the event arrived.
  const bool dragging = st.dragged != kAdsrNone;

  if (const auto* m = ui::event_as<ui::keyboard::ModifiersChanged>(event)) {
    // Remembered here because on_press reads Ctrl from the state, not from the press event.
    st.modifiers = m->modifiers;
  } else if (const auto* p = ui::event_as<ui::mouse::ButtonPressed>(event)) {
    if (p->button == ui::MouseButton::Left && cursor.position()) on_press(st, b, *cursor.position(), shell, out);
  } else if (const auto* f = ui::event_as<ui::touch::FingerPressed>(event)) {
    on_press(st, b, f->position, shell, out);
  } else if (const auto* mv = ui::event_as<ui::mouse::CursorMoved>(event)) {
    if (dragging) {
      // Follows the event's own position and does not test the bounds, so a drag goes on outside
      // the widget.
      on_drag(st, b, mv->position, out);
      shell.capture_event();
    } else {
      const uint8_t h = handle_at(cursor.position(), b, st);
      if (h != st.hovered) {
        st.hovered = h;
        shell.request_redraw();
      }
    }
  } else if (const auto* fm = ui::event_as<ui::touch::FingerMoved>(event)) {
    if (dragging) {
      on_drag(st, b, fm->position, out);
      shell.capture_event();
    }
  } else if (ui::event_as<ui::mouse::CursorLeft>(event)) {
    // Leaving clears the hover but does not end an open drag.
    if (!dragging && st.hovered != kAdsrNone) {
      st.hovered = kAdsrNone;
      shell.request_redraw();
    }
  } else if (const auto* r = ui::event_as<ui::mouse::ButtonReleased>(event)) {
    if (r->button == ui::MouseButton::Left && dragging) {
      on_release(st, shell, out);
      shell.capture_event();
    }
  } else if (ui::event_as<ui::touch::FingerLifted>(event) || ui::event_as<ui::touch::FingerLost>(event)) {
    if (dragging) {
      on_release(st, shell, out);
      shell.capture_event();
    }
  }
  publish_all(shell, out);
}

ui::MouseInteraction AdsrEditor::mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                                   const ui::Rect&) const {
  const auto& st = tree.state_as<AdsrEditorState>();
  if (st.dragged != kAdsrNone) return ui::MouseInteraction::Grabbing;
  switch (handle_at(cursor.position(), layout.bounds(), st)) {
    case kAdsrAttack:
    case kAdsrRelease:
      return ui::MouseInteraction::ResizingHorizontally;
    case kAdsrDecaySustain:
      return ui::MouseInteraction::Crosshair;
    default:
      return ui::MouseInteraction::Inherit;
  }
}

}  // namespace ostrel
